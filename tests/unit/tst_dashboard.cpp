// The manager's dashboard: the periods and their titles, the figures of a
// period, the kiosk's answer as the dashboard reads it, the CSV export, and
// the controller's loads against a real kiosk server (and a fake one for
// failures and slow answers) on loopback.

#include "fakes/fake_kiosk_http.h"
#include "models/money.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/restaurant/dashboard_stats.h"
#include "screens/restaurant/orders_csv.h"
#include "screens/restaurant/restaurant_dashboard_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_detection_service.h"
#include "support/orders.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using velmo::test::FakeKioskHttp;
namespace db = velmo::dashboard;

namespace {

// Tuesday 15 December 2026, 14:30.
const QDateTime kNow(QDate(2026, 12, 15), QTime(14, 30));

// The product id is built from the name, so two lines with the same name are the same product:
// Cola in two orders of figures() adds up to one entry of 2 in the top list. The price is per
// unit; line("Tacos", 5, 2) is worth 10.
CartItem line(const QString &name, double unitPrice, int quantity)
{
    return CartItem{Product::lineProduct(QStringLiteral("prod_") + name, name, unitPrice),
                    quantity};
}

// A short form of test::kioskOrder with the arguments in the order the tests read best. The list
// is taken by value and moved on. No kiosk is passed here, yet tableRows_data() and csvTable()
// expect "kiosk_1" of these orders, so tests about a missing kiosk must reset kioskId themselves.
Order order(const QString &id, OrderStatus status, const QDateTime &createdAt,
            QList<CartItem> items)
{
    return test::kioskOrder(id, std::move(items), createdAt, status);
}

// The body of a fake /api/statistics answer. The four figures are taken as given and need not
// agree with each other or with the order list served beside them; the whole revenue is put at
// hour 13, and the one product is fixed.
QByteArray statisticsBody(double revenue, int orders, double average, int pending)
{
    return QJsonDocument(QJsonObject{{"totalRevenue", revenue},
                                     {"totalOrders", orders},
                                     {"averageOrderValue", average},
                                     {"pendingOrders", pending},
                                     {"hourlySales", QJsonObject{{"13", revenue}}},
                                     {"topProducts", QJsonArray{QJsonObject{{"name", "Burger"},
                                                                            {"quantity", 3}}}}})
        .toJson(QJsonDocument::Compact);
}

// Goes through the application's own toKioskJson(), so the fake kiosk's list keeps the form that
// the order model writes. The body is a bare array; an empty list gives [].
QByteArray ordersBody(const QList<Order> &orders)
{
    QJsonArray list;
    for (const Order &o : orders)
        list.append(o.toKioskJson());
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Cuts an exported file into its rows. The split is on CR LF, so a lone line feed inside a quoted
// cell would not start a new row. The file's last CR LF leaves one empty piece, which is dropped:
// "a\r\nb\r\n" splits into three pieces and returns two.
QStringList csvLines(const QByteArray &bytes)
{
    QByteArray text = bytes;
    // The byte-order mark is three bytes in UTF-8. Left in place, it would become an invisible
    // character at the start of the first row and the comparison with the header would fail.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each row of a
// _data() table, so every case starts with fresh databases, settings and clock. Tests that need a
// kiosk call startKiosk() or useFakeKiosk() before the controller connects; the controller is a
// local of the test and is gone before cleanup() takes away the objects it points to.
class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Pure rules.
    void periodFilter_data();
    void periodFilter();
    void titles_data();
    void titles();
    void figures();
    void figuresWithoutCompletedOrders();
    void kioskAnswer_data();
    void kioskAnswer();
    void tableRows_data();
    void tableRows();
    void wholeAmounts_data();
    void wholeAmounts();
    void csvCells_data();
    void csvCells();
    void csvTable();
    void csvToAnUnwritablePlace();

    // The controller.
    void kioskFiguresOfThePeriod();
    void failedFetchKeepsFiguresUntilTheNextSuccess();
    void firstFetchFailingShowsNoFigures();
    void newestLoadWins();
    void localFiguresWithoutKioskAddress();
    void refreshTimerIsReplacedNotDuplicated();
    void exportWritesEveryOrderOfThePeriod();
    void exportFailures();

private:
    // A kiosk server on its own database, on loopback; the controller's
    // client and discovery point at it.
    void startKiosk();
    // A fake kiosk instead, listening: its statistics of 450 DZD in 3
    // orders, its order list answered with `ordersStatus` and `orders`.
    void useFakeKiosk(FakeKioskHttp &kiosk, int ordersStatus, const QByteArray &orders);
    // The controller is given raw pointers to this device's database, the client and the
    // discovery, so it must be destroyed before cleanup() resets them. It does nothing on the
    // network until checkNetworkAndConnect() is called.
    std::unique_ptr<RestaurantDashboardController> makeController();
    void storeAt(const QDateTime &time, const QString &id, OrderStatus status,
                 QList<CartItem> items);

    // Holds the settings file, both databases and the exported files, so it has to outlive
    // whatever has them open.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Installed as the application's clock through a plain pointer; this member keeps the
    // ownership. Time stands still until a test moves it.
    std::unique_ptr<ManualClock> m_clock;
    // What the real kiosk serves; storeAt() fills it. KioskServer is built on a reference to it,
    // so it must outlive m_server.
    std::unique_ptr<DatabaseService> m_kioskDatabase;
    // The orders of the device the dashboard runs on, kept apart from the kiosk's so that a test
    // can tell from the figures which of the two was read.
    std::unique_ptr<DatabaseService> m_ownDatabase;
    // Stays null in tests that use a fake kiosk or none at all.
    std::unique_ptr<KioskServer> m_server;
    std::unique_ptr<HttpClientService> m_client;
    std::unique_ptr<NetworkDetectionService> m_detection;
};

void TestDashboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings store is a single shared instance, so it is pointed at a new file each time;
    // otherwise a value saved by one test would be read by the next.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_clock = std::make_unique<ManualClock>(kNow);
    // Must come before the databases and the controller are used, because "now", the period limits
    // and the last update are all read from this clock.
    Clock::setInstance(m_clock.get());
    m_kioskDatabase =
        std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("kiosk.db")));
    m_ownDatabase = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("own.db")));
    m_client = std::make_unique<HttpClientService>();
    // Keeps an unanswered request well below the five seconds that the QTRY macros wait by
    // default, so a test sees the failure of the load and not its own time limit.
    m_client->setRequestTimeoutMs(1500);
    m_detection = std::make_unique<NetworkDetectionService>();
}

// Takes things down from user to used: the server before the database it refers to, the databases
// before the folder with their files, and the clock is uninstalled before it is destroyed, so that
// nobody can read through a dangling pointer. Members a test never set are null, and resetting
// them does nothing.
void TestDashboard::cleanup()
{
    m_server.reset();
    m_detection.reset();
    m_client.reset();
    m_ownDatabase.reset();
    m_kioskDatabase.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
    m_dir.reset();
}

void TestDashboard::startKiosk()
{
    m_server = std::make_unique<KioskServer>(*m_kioskDatabase);
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // real number is known only after the start, which is why the client gets its port on the next
    // line.
    QVERIFY(m_server->startServer(QHostAddress::LocalHost, 0));
    m_client->setPort(m_server->serverPort());
    // The client itself is not given the address here. The controller takes it from the discovery
    // in checkNetworkAndConnect(), as kioskFiguresOfThePeriod() checks through kioskIp().
    m_detection->useKioskAddress(QStringLiteral("127.0.0.1"));
}

// The fake must be listening already, because its port is read here. Figures and order list are
// separate answers: with "[]" as the orders the statistics still say 3 orders, and a failing
// ordersStatus leaves the statistics at 200.
void TestDashboard::useFakeKiosk(FakeKioskHttp &kiosk, int ordersStatus, const QByteArray &orders)
{
    kiosk.setAnswer("GET", "/api/statistics", 200, statisticsBody(450, 3, 150, 1));
    kiosk.setAnswer("GET", "/api/orders", ordersStatus, orders);
    m_client->setPort(kiosk.port());
    m_detection->useKioskAddress(kiosk.host());
}

std::unique_ptr<RestaurantDashboardController> TestDashboard::makeController()
{
    return std::make_unique<RestaurantDashboardController>(m_ownDatabase.get(), m_client.get(),
                                                           m_detection.get());
}

void TestDashboard::storeAt(const QDateTime &time, const QString &id, OrderStatus status,
                            QList<CartItem> items)
{
    // The clock stands at the order's own time while it is stored and then goes back, so an order
    // of yesterday is also stored "yesterday" and the test carries on at the time it had before.
    const QDateTime before = m_clock->now();
    m_clock->set(time);
    m_kioskDatabase->storeOrder(order(id, status, time, std::move(items)));
    m_clock->set(before);
}

// ---- Pure rules -------------------------------------------------------------

void TestDashboard::periodFilter_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("createdAt");
    QTest::addColumn<bool>("kept");

    // 14 December 2026 is a Monday and the 20th is the Sunday of the same week, the two ends of a
    // week that starts on Monday.
    const QDate monday(2026, 12, 14);
    const QDate sunday(2026, 12, 20);
    const QDateTime mondayStart = monday.startOfDay();
    // The start of a period is excluded: an order must be later than midnight, so 00:00:00.000 is
    // dropped and one millisecond more is kept.
    QTest::newRow("today: midnight exactly is out")
        << "today" << kNow << kNow.date().startOfDay() << false;
    QTest::newRow("today: a millisecond later is in")
        << "today" << kNow << kNow.date().startOfDay().addMSecs(1) << true;
    QTest::newRow("today: yesterday evening is out")
        << "today" << kNow << kNow.addDays(-1) << false;
    QTest::newRow("on a Monday the week starts that day")
        << "week" << QDateTime(monday, QTime(9, 0)) << mondayStart.addSecs(1) << true;
    QTest::newRow("on a Monday, Sunday is last week")
        << "week" << QDateTime(monday, QTime(9, 0)) << mondayStart.addSecs(-1) << false;
    // Sunday counts as the seventh day, not the first: from the 20th the start goes back six days
    // to the 14th. With a week starting on Sunday this order would be lost.
    QTest::newRow("on a Sunday the week began six days earlier")
        << "week" << QDateTime(sunday, QTime(22, 0)) << mondayStart.addSecs(1) << true;
    QTest::newRow("on a Sunday, Monday midnight exactly is out")
        << "week" << QDateTime(sunday, QTime(22, 0)) << mondayStart << false;
    QTest::newRow("month: the 1st just after midnight")
        << "month" << kNow << QDateTime(QDate(2026, 12, 1), QTime(0, 0, 1)) << true;
    QTest::newRow("month: the last evening of November")
        << "month" << kNow << QDateTime(QDate(2026, 11, 30), QTime(23, 59)) << false;
    // The order is exactly one day old, 14 December at 14:30, so it would be kept by any reading
    // of "year" and is dropped only because the filter falls back to today.
    QTest::newRow("an unknown period counts as today")
        << "year" << kNow << kNow.addDays(-1) << false;
    QTest::newRow("no end bound: later today is in")
        << "today" << kNow << kNow.addSecs(3600) << true;
}

// Each row filters a list of one order, so the size of the result, 1 or 0, says whether it was
// kept. The order has no items, since only its creation time matters here. The second check ties
// the device's own filter to the kiosk server: if the two starts drifted apart, the figures would
// change with their source.
void TestDashboard::periodFilter()
{
    QFETCH(QString, period);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, createdAt);
    QFETCH(bool, kept);

    const Order o = order(QStringLiteral("order_1"), OrderStatus::completed, createdAt, {});
    QCOMPARE(db::filterOrdersByPeriod({o}, period, now).size(), kept ? 1 : 0);
    // The kiosk answers the same period from the same start.
    if (const auto start = KioskServer::periodStart(period, now))
        QCOMPARE(db::periodStart(period, now), *start);
}

void TestDashboard::titles_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("title");

    QTest::newRow("today") << "today" << kNow << "Aujourd'hui - 15/12/2026";
    // The range ends on the current day, not on the coming Sunday, so on Tuesday the 15th it reads
    // 14 to 15.
    QTest::newRow("week on a Tuesday")
        << "week" << kNow << "Cette semaine - 14/12/2026 à 15/12/2026";
    // 1 March 2026 is a Sunday; six days back crosses into February, which has 28 days that year,
    // and gives the 23rd.
    QTest::newRow("week on a Sunday across months")
        << "week" << QDateTime(QDate(2026, 3, 1), QTime(8, 0))
        << "Cette semaine - 23/02/2026 à 01/03/2026";
    QTest::newRow("week on a Monday") << "week" << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1))
                                      << "Cette semaine - 14/12/2026 à 14/12/2026";
    QTest::newRow("December") << "month" << kNow << "Ce mois - Décembre 2026";
    QTest::newRow("February") << "month" << QDateTime(QDate(2027, 2, 3), QTime(8, 0))
                              << "Ce mois - Février 2027";
    QTest::newRow("August") << "month" << QDateTime(QDate(2026, 8, 31), QTime(8, 0))
                            << "Ce mois - Août 2026";
    // Unlike the filter, which treats an unknown period as today, the title of one is empty.
    QTest::newRow("another name") << "year" << kNow << "";
}

void TestDashboard::titles()
{
    QFETCH(QString, period);
    QFETCH(QDateTime, now);
    QFETCH(QString, title);
    QCOMPARE(db::periodTitle(period, now), title);
}

// Worked by hand from the completed orders: order_1 is 2 x 5 + 1.5 = 11.5, order_2 is 12 + 6 = 18,
// order_3 is 4 + 4.5 + 1.5 + 4 = 14, together 43.5 and 14.5 on average. The nine burgers of the
// pending order would put Burger first if open orders were counted as sales.
void TestDashboard::figures()
{
    const QDate day = kNow.date();
    const QList<Order> orders = {
        order("order_1", OrderStatus::completed, QDateTime(day, QTime(11, 5)),
              {line("Tacos", 5, 2), line("Cola", 1.5, 1)}),
        order("order_2", OrderStatus::completed, QDateTime(day, QTime(11, 40)),
              {line("Burger", 6, 2), line("Frites", 2, 3)}),
        order("order_3", OrderStatus::completed, QDateTime(day, QTime(13, 0)),
              {line("Salade", 4, 1), line("Wrap", 4.5, 1), line("Cola", 1.5, 1),
               line("Glace", 2, 2)}),
        // Open orders count as pending whatever their stage, and sell nothing.
        order("order_4", OrderStatus::pending, QDateTime(day, QTime(14, 0)),
              {line("Burger", 6, 9)}),
        order("order_5", OrderStatus::preparing, QDateTime(day, QTime(14, 5)),
              {line("Tacos", 5, 1)}),
        order("order_6", OrderStatus::ready, QDateTime(day, QTime(14, 10)), {line("Wrap", 4.5, 1)}),
    };
    const db::Statistics stats = db::calculateStats(orders);
    QCOMPARE(stats.totalOrders, 3);
    QCOMPARE(stats.totalRevenue, 11.5 + 18 + 14);
    QCOMPARE(stats.averageOrderValue, (11.5 + 18 + 14) / 3);
    QCOMPARE(stats.pendingOrders, 3);
    // Sales are grouped by the hour of creation: 11.5 + 18 fall in hour 11 and 14 in hour 13. An
    // hour without sales has no key, so hour 14, with only open orders, is absent and not zero.
    // The sums are exact in binary, so comparing whole maps is fine.
    QCOMPARE(stats.hourlySales, (QMap<int, double>{{11, 29.5}, {13, 14}}));
    // Frites 3; Tacos, Cola, Burger and Glace 2 each, in the order first met;
    // Salade and Wrap (1) are sixth and seventh: left out.
    const QList<std::pair<QString, int>> top = {
        {"Frites", 3}, {"Tacos", 2}, {"Cola", 2}, {"Burger", 2}, {"Glace", 2}};
    // Quantities are added across orders, which is how Cola gets its 2 from order_1 and order_3.
    // The list is compared as a whole, so the order among equal quantities is part of the rule.
    QCOMPARE(stats.topProducts, top);
}

void TestDashboard::figuresWithoutCompletedOrders()
{
    const QList<Order> orders = {
        order("order_1", OrderStatus::pending, kNow, {line("Tacos", 5, 2)}),
        order("order_2", OrderStatus::ready, kNow, {line("Tacos", 5, 1)}),
    };
    const db::Statistics stats = db::calculateStats(orders);
    QCOMPARE(stats.totalOrders, 0);
    QCOMPARE(stats.totalRevenue, 0.0);
    // With no completed order the average is a plain 0; dividing by the count would give "not a
    // number".
    QCOMPARE(stats.averageOrderValue, 0.0);
    QCOMPARE(stats.pendingOrders, 2);
    QVERIFY(stats.hourlySales.isEmpty());
    QVERIFY(stats.topProducts.isEmpty());
    QCOMPARE(db::calculateStats({}), db::Statistics{});
}

void TestDashboard::kioskAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("revenue");
    QTest::addColumn<int>("orders");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QList<int>>("hours");
    QTest::addColumn<QStringList>("names");

    // Hours arrive as text keys and are kept as numbers, so 9 comes before 13, whereas as text
    // "13" would sort first.
    QTest::newRow("the six keys")
        << QByteArray(R"({"totalRevenue": 450.5, "totalOrders": 3, "averageOrderValue": 150.17,
            "pendingOrders": 2, "hourlySales": {"13": 450.5, "9": 0.4},
            "topProducts": [{"name": "Burger", "quantity": 4}, {"name": "Cola", "quantity": 1}]})")
        << 450.5 << 3 << 2 << QList<int>{9, 13} << QStringList{"Burger", "Cola"};
    QTest::newRow("all keys absent")
        << QByteArray("{}") << 0.0 << 0 << 0 << QList<int>{} << QStringList{};
    // A value of the wrong type is not converted: the text "12" counts as 0, not as 12, and an
    // array or object in the other's place gives an empty result. One bad key does not spoil the
    // reading of the whole answer.
    QTest::newRow("mistyped keys read as none")
        << QByteArray(R"({"totalRevenue": "12", "totalOrders": null, "hourlySales": [1, 2],
            "topProducts": {"name": "Burger"}})")
        << 0.0 << 0 << 0 << QList<int>{} << QStringList{};
    // Valid hours run from 0 to 23, so 23 is the last one kept, while 24, -1 and the non-number x
    // are dropped one by one without losing the others.
    QTest::newRow("hours outside the day and nameless products left out")
        << QByteArray(R"({"hourlySales": {"24": 5, "-1": 5, "x": 5, "23": 7},
            "topProducts": [{"quantity": 9}, {"name": "Wrap", "quantity": 2}]})")
        << 0.0 << 0 << 0 << QList<int>{23} << QStringList{"Wrap"};
    QTest::newRow("at most five products")
        << QByteArray(
               R"({"topProducts": [{"name": "A", "quantity": 6}, {"name": "B", "quantity": 5},
            {"name": "C", "quantity": 4}, {"name": "D", "quantity": 3}, {"name": "E", "quantity": 2},
            {"name": "F", "quantity": 1}]})")
        << 0.0 << 0 << 0 << QList<int>{} << QStringList{"A", "B", "C", "D", "E"};
}

// Runs the text through the same JSON parsing as a real body, then compares the figures. The hours
// are read from the keys of a sorted map, and the names in list order, so the ranking sent by the
// kiosk must be kept.
void TestDashboard::kioskAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(double, revenue);
    QFETCH(int, orders);
    QFETCH(int, pending);
    QFETCH(QList<int>, hours);
    QFETCH(QStringList, names);

    const db::Statistics stats =
        db::Statistics::fromKioskJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(stats.totalRevenue, revenue);
    QCOMPARE(stats.totalOrders, orders);
    QCOMPARE(stats.pendingOrders, pending);
    QCOMPARE(stats.hourlySales.keys(), hours);
    QStringList read;
    for (const auto &[name, quantity] : stats.topProducts)
        read << name;
    QCOMPARE(read, names);
}

void TestDashboard::tableRows_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kiosk");
    QTest::addColumn<QString>("status");

    Order numbered = order("order_1765800000000", OrderStatus::preparing,
                           QDateTime(kNow.date(), QTime(9, 5)), {line("Tacos", 5, 2)});
    // When the order has a number of the day, it is shown in place of the id.
    numbered.number = 42;
    QTest::newRow("short number of the day") << numbered << "42"
                                             << "kiosk_1"
                                             << "En préparation";
    // The rows from here on are copies of this one, so they share the 09:05 time and the two Tacos
    // that tableRows() counts on.
    Order plain = numbered;
    plain.number.reset();
    plain.kioskId.reset();
    plain.status = OrderStatus::completed;
    QTest::newRow("no number: the id after the last _, no kiosk") << plain << "1765800000000"
                                                                  << "-"
                                                                  << "Terminé";
    Order emptyKiosk = plain;
    // An optional that holds an empty text is a different state from one that holds nothing; both
    // must show "-".
    emptyKiosk.kioskId = QString();
    emptyKiosk.status = OrderStatus::ready;
    QTest::newRow("empty kiosk") << emptyKiosk << "1765800000000"
                                 << "-"
                                 << "Prêt";
    Order waiting = plain;
    waiting.status = OrderStatus::pending;
    QTest::newRow("pending") << waiting << "1765800000000"
                             << "-"
                             << "En attente";
}

void TestDashboard::tableRows()
{
    QFETCH(Order, order);
    QFETCH(QString, number);
    QFETCH(QString, kiosk);
    QFETCH(QString, status);

    // Works on a copy with a second line added. Two Tacos and three Colas make 5 articles, so the
    // column adds up quantities and does not count lines, which would give 2.
    Order withLines = order;
    withLines.items.append(line("Cola", 1.5, 3));
    // Deliberately not the sum of the lines, which is 10 + 4.50 = 14.50: the row must show the
    // total stored with the order and not work it out again.
    withLines.totalPrice = 11.5;
    const QVariantMap row = db::recentOrderRow(withLines);
    QCOMPARE(row.value("number").toString(), number);
    QCOMPARE(row.value("time").toString(), QStringLiteral("09:05"));
    QCOMPARE(row.value("articles").toInt(), 5);
    QCOMPARE(row.value("total").toString(), QStringLiteral("11.50 DZD"));
    QCOMPARE(row.value("statusText").toString(), status);
    // The row carries both the status name, for code, and the French text, for display.
    QCOMPARE(row.value("status").toString(), statusName(order.status));
    QCOMPARE(row.value("kiosk").toString(), kiosk);
}

void TestDashboard::wholeAmounts_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.4") << 0.4 << "0 DZD";
    QTest::newRow("a half goes up") << 449.5 << "450 DZD";
    QTest::newRow("decimals dropped") << 1234.44 << "1234 DZD";
    // Rounding -0.2 gives a negative zero, which would print as "-0"; the formatter must drop the
    // sign.
    QTest::newRow("small negative: no minus zero") << -0.2 << "0 DZD";
    QTest::newRow("not a number") << qQNaN() << "NaN DZD";
}

void TestDashboard::wholeAmounts()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(formatWholePrice(amount), text);
}

// Two rules meet here. A text that a spreadsheet would take for a formula, by its first character,
// gets an apostrophe in front; a text with a semicolon, quote or line break is put in quotes, with
// inner quotes doubled. The apostrophe comes first and so ends up inside the quotes: =1;2 becomes
// "'=1;2".
void TestDashboard::csvCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "Burger"
                           << "Burger";
    QTest::newRow("accents stay") << "Crème brûlée"
                                  << "Crème brûlée";
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    // Harmless texts such as a phone number get the apostrophe too, since the rule looks at the
    // first character alone. No quotes are added, as nothing in the text would break the row.
    QTest::newRow("plus") << "+33 1"
                          << "'+33 1";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\tcmd"
                         << "'\tcmd";
    QTest::newRow("inside is harmless") << "a=b"
                                        << "a=b";
    // The semicolon is the column separator of the export, so unquoted it would push the rest of
    // the row one column to the right.
    QTest::newRow("semicolon") << "Menu; grand"
                               << "\"Menu; grand\"";
    QTest::newRow("quotes doubled") << "Le \"Géant\""
                                    << "\"Le \"\"Géant\"\"\"";
    QTest::newRow("line break") << "deux\nlignes"
                                << "\"deux\nlignes\"";
    QTest::newRow("formula with a semicolon") << "=1;2"
                                              << "\"'=1;2\"";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDashboard::csvCells()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(db::csvCell(text), cell);
}

// Checks the layout of the file: one row per order line, with the order's columns repeated on
// each, and a single row for an order without lines. In the byte check, brûlée is written as two
// literals because a hex escape swallows every hex digit after it, and the final e is one.
void TestDashboard::csvTable()
{
    // The order total 6.25 is 2 x 2.50 + 1 x 1.25 and appears on both rows, so adding up that
    // column would count it twice; the line total column is the one that can be summed.
    Order first =
        order("order_1765800000000", OrderStatus::completed, QDateTime(kNow.date(), QTime(9, 5, 7)),
              {line("Crème brûlée", 2.5, 2), line("=cmd|' /C calc'!A0", 1.25, 1)});
    first.number = 7;
    Order second = order("order_1765800000001", OrderStatus::pending,
                         QDateTime(kNow.date(), QTime(10, 0)), {});
    // Without a kiosk the cell stays empty, unlike the "-" of the table on screen. The order has
    // no number either, so the first column shows the part of the id after the underscore.
    second.kioskId.reset();
    // In binary this is slightly more than 0.3; the file must show two decimals, 0.30. With no
    // lines, the four product columns are empty but still there, so the total stays in the
    // eleventh column.
    second.totalPrice = 0.1 + 0.2;

    const QByteArray bytes = db::ordersCsv({first, second});
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), "a byte-order mark for spreadsheets");
    // UTF-8, not Latin-1: "è" is two bytes.
    QVERIFY(bytes.contains("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                           "e"));
    const QStringList lines = csvLines(bytes);
    QCOMPARE(lines,
             (QStringList{
                 "N°;Commande;Date;Heure;Borne;Statut;Produit;Quantité;Prix unitaire;Total "
                 "ligne;Total commande",
                 "7;order_1765800000000;2026-12-15;09:05:07;kiosk_1;Terminé;Crème "
                 "brûlée;2;2.50;5.00;6.25",
                 "7;order_1765800000000;2026-12-15;09:05:07;kiosk_1;Terminé;'=cmd|' /C "
                 "calc'!A0;1;1.25;1.25;6.25",
                 "1765800000001;order_1765800000001;2026-12-15;10:00:00;;En attente;;;;;0.30",
             }));
}

void TestDashboard::csvToAnUnwritablePlace()
{
    const QString path = m_dir->filePath(QStringLiteral("missing/folder/out.csv"));
    // The writer returns the error text, and an empty text means success. Missing folders are not
    // created.
    QVERIFY(!db::writeOrdersCsv(path, {}).isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!db::writeOrdersCsv(QString(), {}).isEmpty());
    const QString good = m_dir->filePath(QStringLiteral("out.csv"));
    QCOMPARE(db::writeOrdersCsv(good, {}), QString());
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An export without orders is still a valid file: the header row alone.
    QCOMPARE(csvLines(file.readAll()).size(), 1);
}

// ---- The controller ----------------------------------------------------------

void TestDashboard::kioskFiguresOfThePeriod()
{
    const QDate today = kNow.date();
    // Yesterday (Monday) is in the week, not today; the 1st is in the month only.
    storeAt(QDateTime(QDate(2026, 12, 1), QTime(12, 0)), "order_m", OrderStatus::completed,
            {line("Pizza", 9, 1)});
    storeAt(QDateTime(today.addDays(-1), QTime(12, 0)), "order_w", OrderStatus::completed,
            {line("Wrap", 4, 2)});
    storeAt(QDateTime(today, QTime(13, 10)), "order_t1", OrderStatus::completed,
            {line("Burger", 6, 2)});
    storeAt(QDateTime(today, QTime(13, 40)), "order_t2", OrderStatus::completed,
            {line("Burger", 6, 1), line("Cola", 0.4, 1)});
    storeAt(QDateTime(today, QTime(14, 0)), "order_t3", OrderStatus::preparing,
            {line("Tacos", 5, 1)});
    // The orders are stored first, so the first answer of the server already has them all.
    startKiosk();

    auto controller = makeController();
    QSignalSpy finished(controller.get(), &RestaurantDashboardController::loadFinished);
    // The controller counts as loading from its construction, before anything is asked, so the
    // screen does not show an empty result for a moment.
    QVERIFY(controller->isLoading());
    controller->checkNetworkAndConnect();
    QCOMPARE(m_client->kioskIp(), QStringLiteral("127.0.0.1"));
    QVERIFY(controller->isRefreshActive());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!controller->isLoading());
    QVERIFY(!controller->isOffline());
    QCOMPARE(controller->lastUpdate(), kNow);
    // The kiosk's figures, not the empty database of this device.
    QCOMPARE(controller->totalRevenueText(), QStringLiteral("18.40 DZD"));
    // Revenue 18.40 is 12 from order_t1 and 6.40 from order_t2; the order in preparation is in
    // neither the revenue nor this count, hence 2 and an average of 9.20.
    QCOMPARE(controller->totalOrders(), 2);
    QCOMPARE(controller->averageOrderValueText(), QStringLiteral("9.20 DZD"));
    QCOMPARE(controller->pendingOrders(), 1);
    QCOMPARE(controller->hourlySales(), (QVariantMap{{"13", 18.4}}));
    QCOMPARE(controller->topProducts().size(), 2);
    QCOMPARE(controller->topProducts().at(0).toMap().value("name").toString(), "Burger");
    QCOMPARE(controller->topProducts().at(0).toMap().value("quantity").toInt(), 3);
    QStringList numbers;
    for (const QVariant &row : controller->recentOrders())
        numbers << row.toMap().value("id").toString();
    // Newest first, and with the open order: the list shows every stage, while the figures above
    // count completed orders.
    QCOMPARE(numbers, (QStringList{"order_t3", "order_t2", "order_t1"}));
    QCOMPARE(controller->periodTitle(), QStringLiteral("Aujourd'hui - 15/12/2026"));

    // Changing the period starts a load by itself. The week adds the two wraps of Monday: 18.40 +
    // 8 = 26.40, from 3 completed orders, with 4 in the list because of the open one.
    controller->setPeriod(QStringLiteral("week"));
    QVERIFY(controller->isLoading());
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(controller->totalOrders(), 3);
    QCOMPARE(controller->totalRevenueText(), QStringLiteral("26.40 DZD"));
    QCOMPARE(controller->recentOrders().size(), 4);
    QCOMPARE(controller->periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));

    controller->setPeriod(QStringLiteral("month"));
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(controller->totalOrders(), 4);
    QCOMPARE(controller->recentOrders().size(), 5);
    QCOMPARE(controller->periodTitle(), QStringLiteral("Ce mois - Décembre 2026"));
}

void TestDashboard::failedFetchKeepsFiguresUntilTheNextSuccess()
{
    // Declared before the controller, so it is destroyed after it and the controller never
    // outlives the server it talks to.
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    const Order recent =
        order("order_1", OrderStatus::pending, kNow.addSecs(-60), {line("Burger", 6, 1)});
    // One order in the list against 3 in the statistics: the two numbers checked below can only
    // come from their own answers.
    useFakeKiosk(kiosk, 200, ordersBody({recent}));

    auto controller = makeController();
    QSignalSpy finished(controller.get(), &RestaurantDashboardController::loadFinished);
    controller->checkNetworkAndConnect();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(controller->totalRevenueText(), QStringLiteral("450.00 DZD"));
    // Not constant, because each round ends with a good load that moves it on.
    QDateTime goodUpdate = controller->lastUpdate();
    QCOMPARE(goodUpdate, kNow);

    struct Fault
    {
        const char *path;
        int status;
    };
    // The number of finished loads expected so far. Each load must end in one signal, good or bad,
    // so waiting for this exact number also notices one too many.
    int loads = 1;
    // A load needs both answers. Each round breaks one of them while the other still gives 200,
    // and the load must fail as a whole and not show half-new data.
    for (const Fault fault : {Fault{"/api/statistics", 500}, Fault{"/api/orders", 503}}) {
        // Moves time before the failure, so that a last update wrongly set by a failed load would
        // differ from goodUpdate.
        m_clock->advance(15'000);
        kiosk.setAnswer("GET", fault.path, fault.status, "{}");
        controller->loadData();
        loads += 1;
        QTRY_COMPARE(finished.count(), loads);
        QCOMPARE(finished.last().at(0).toBool(), false);
        QVERIFY2(controller->isOffline(), fault.path);
        QCOMPARE(controller->lastUpdate(), goodUpdate);
        QCOMPARE(controller->totalRevenueText(), QStringLiteral("450.00 DZD"));
        QCOMPARE(controller->totalOrders(), 3);
        QCOMPARE(controller->recentOrders().size(), 1);
        QVERIFY(controller->hasData());

        // The next success clears the badge.
        kiosk.setAnswer("GET", "/api/statistics", 200, statisticsBody(500, 4, 125, 0));
        kiosk.setAnswer("GET", "/api/orders", 200, ordersBody({recent}));
        controller->loadData();
        loads += 1;
        QTRY_COMPARE(finished.count(), loads);
        QCOMPARE(finished.last().at(0).toBool(), true);
        QVERIFY(!controller->isOffline());
        QCOMPARE(controller->lastUpdate(), m_clock->now());
        QCOMPARE(controller->totalRevenueText(), QStringLiteral("500.00 DZD"));
        // Back to the 450 DZD of the start, so the second round can check that its own failure
        // keeps the same figures.
        kiosk.setAnswer("GET", "/api/statistics", 200, statisticsBody(450, 3, 150, 1));
        controller->loadData();
        loads += 1;
        QTRY_COMPARE(finished.count(), loads);
        goodUpdate = controller->lastUpdate();
    }
}

void TestDashboard::firstFetchFailingShowsNoFigures()
{
    // A kiosk address with nothing behind it, and orders in this device's
    // database: they must not stand in for the kiosk's figures.
    FakeKioskHttp probe;
    QVERIFY(probe.listen());
    const quint16 deadPort = probe.port();
    probe.setSilent(true);
    m_client->setPort(deadPort);
    // Shorter than the limit of init(), so that a request left without an answer fails soon.
    m_client->setRequestTimeoutMs(300);
    // Completed and dated now, so it would show up as one order today if the device's own database
    // were used as a fallback.
    m_ownDatabase->storeOrder(
        order("order_local", OrderStatus::completed, kNow, {line("Burger", 6, 1)}));
    m_detection->useKioskAddress(QStringLiteral("127.0.0.1"));

    auto controller = makeController();
    QSignalSpy finished(controller.get(), &RestaurantDashboardController::loadFinished);
    controller->checkNetworkAndConnect();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!controller->hasData());
    QVERIFY(!controller->isLoading());
    QVERIFY(controller->isOffline());
    // An invalid time stands for "never updated"; it is set only by a good load.
    QVERIFY(!controller->lastUpdate().isValid());
    QCOMPARE(controller->totalOrders(), 0);
    QVERIFY(controller->recentOrders().isEmpty());
}

// Two loads overlap and the older one is answered last. The controller has to tell them apart, or
// the late figures of "today" would be shown under the title of the week.
void TestDashboard::newestLoadWins()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    useFakeKiosk(kiosk, 200, "[]");

    auto controller = makeController();
    QSignalSpy finished(controller.get(), &RestaurantDashboardController::loadFinished);
    // The first load ("today") is answered late, after the one of "week".
    kiosk.setDelayMs(400);
    controller->checkNetworkAndConnect();
    // The delay may be taken away only once the first request has reached the fake; lifted
    // earlier, it would not hold that request back and the two loads would not overlap.
    QTRY_COMPARE(kiosk.inFlight(), 1);
    kiosk.setDelayMs(0);
    controller->setPeriod(QStringLiteral("week"));
    // Just one signal for two loads: the one overtaken by the newer must not report an end.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(controller->periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));
    // The late answer of "today" arrives and changes nothing.
    QTRY_COMPARE(kiosk.inFlight(), 0);
    // The fake being done does not mean that the client has handled the answer; this lets the
    // event loop deliver it before the checks that nothing changed.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(controller->periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));
    // Both loads asked the kiosk.
    const QList<FakeKioskHttp::Request> requests = kiosk.requests();
    // Shows that the first load was really sent; otherwise the test would pass without any late
    // answer.
    QCOMPARE(std::count_if(requests.begin(), requests.end(),
                           [](const auto &r) { return r.path == "/api/statistics"; }),
             2);
}

void TestDashboard::localFiguresWithoutKioskAddress()
{
    const QDate today = kNow.date();
    // These orders are made with an empty creation time, and the clock is set before each is
    // stored: the hour 12 expected below comes from the clock.
    m_clock->set(QDateTime(today, QTime(12, 0)));
    m_ownDatabase->storeOrder(order("order_1", OrderStatus::completed, {}, {line("Tacos", 5, 2)}));
    m_clock->set(QDateTime(today, QTime(12, 30)));
    m_ownDatabase->storeOrder(order("order_2", OrderStatus::ready, {}, {line("Wrap", 4, 1)}));
    m_clock->set(QDateTime(today.addDays(-1), QTime(12, 0)));
    m_ownDatabase->storeOrder(order("order_0", OrderStatus::completed, {}, {line("Cola", 2, 1)}));
    // Back to the present before the controller is made, as "today" is worked out from this clock.
    m_clock->set(kNow);

    auto controller = makeController();
    QSignalSpy setup(controller.get(), &RestaurantDashboardController::networkSetupRequested);
    QSignalSpy finished(controller.get(), &RestaurantDashboardController::loadFinished);
    controller->checkNetworkAndConnect();
    // With no kiosk address the controller asks for the setup page and waits: nothing is loaded
    // and it still counts as loading until networkSetupClosed() says how that ended.
    QCOMPARE(setup.count(), 1);
    QVERIFY(controller->isLoading());
    QCOMPARE(finished.count(), 0);

    // The setup page left without a kiosk: the device's own orders.
    controller->networkSetupClosed(false);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(controller->hasData());
    // Figures from the device's own database do not count as being connected, even though the load
    // itself worked.
    QVERIFY(controller->isOffline());
    QCOMPARE(controller->totalRevenueText(), QStringLiteral("10.00 DZD"));
    QCOMPARE(controller->totalOrders(), 1);
    QCOMPARE(controller->pendingOrders(), 1);
    QCOMPARE(controller->hourlySales(), (QVariantMap{{"12", 10.0}}));
    QCOMPARE(controller->recentOrders().size(), 2);
    // order_0 was stored last but is the oldest; the list goes by time and not by the order of
    // storing.
    QCOMPARE(controller->recentOrders().at(0).toMap().value("id").toString(), "order_2");
    QVERIFY(controller->isRefreshActive());

    controller->setPeriod(QStringLiteral("week"));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(controller->totalOrders(), 2);
    QCOMPARE(controller->totalRevenueText(), QStringLiteral("12.00 DZD"));
}

void TestDashboard::refreshTimerIsReplacedNotDuplicated()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    useFakeKiosk(kiosk, 200, "[]");

    auto controller = makeController();
    QCOMPARE(controller->refreshIntervalMs(), 15000);
    // Set before connecting, so the timer starts with the short interval and the test need not
    // wait 15 seconds for a tick.
    controller->setRefreshIntervalMs(20);
    QSignalSpy ticks(controller.get(), &RestaurantDashboardController::refreshTick);
    // The opening, then twice the setup page closing with a kiosk found.
    controller->checkNetworkAndConnect();
    controller->networkSetupClosed(true);
    controller->networkSetupClosed(true);
    // Proves that the timer runs and repeats; without this the silence after stop() would prove
    // nothing.
    QTRY_VERIFY(ticks.count() >= 3);

    // Closing the screen stops the refresh: a timer left behind by one of
    // the restarts would go on asking the kiosk.
    controller->stop();
    QVERIFY(!controller->isRefreshActive());
    // Requests already under way when the screen closes may still finish. The counts are taken
    // after that, so a later increase can only come from a new request.
    QTRY_COMPARE(kiosk.inFlight(), 0);
    const int ticksAtStop = ticks.count();
    const int requestsAtStop = kiosk.requestCount();
    // Ten intervals of 20 ms, enough for a forgotten timer to show itself.
    QTest::qWait(200);
    QCOMPARE(ticks.count(), ticksAtStop);
    QCOMPARE(kiosk.requestCount(), requestsAtStop);
}

void TestDashboard::exportWritesEveryOrderOfThePeriod()
{
    // More than the kiosk's list of 100: all of today's, none of yesterday's.
    const QDate today = kNow.date();
    // One order a minute from 08:00, so the last one, number 104, is at 09:44, before the present
    // 14:30. Even ones are pending and odd ones completed: the export takes both.
    for (int i = 0; i < 105; ++i) {
        storeAt(QDateTime(today, QTime(8, 0)).addSecs(i * 60), QStringLiteral("order_%1").arg(i),
                i % 2 ? OrderStatus::completed : OrderStatus::pending,
                {line("Burger", 6, 1), line("Cola", 1.5, 2)});
    }
    storeAt(QDateTime(today.addDays(-1), QTime(20, 0)), "order_old", OrderStatus::completed,
            {line("Wrap", 4, 1)});
    startKiosk();

    auto controller = makeController();
    controller->checkNetworkAndConnect();
    QSignalSpy exported(controller.get(), &RestaurantDashboardController::exportFinished);
    const QString path = m_dir->filePath(QStringLiteral("export.csv"));
    // The destination may be a file URL, as a file dialog gives it, or a plain path, as
    // exportFailures() passes it.
    controller->exportTo(QUrl::fromLocalFile(path).toString());
    // The export runs on after the call returns; its result comes with exportFinished, as a
    // success flag and a message.
    QVERIFY(controller->isExporting());
    QTRY_COMPARE(exported.count(), 1);
    QVERIFY(!controller->isExporting());
    QCOMPARE(exported.at(0).at(0).toBool(), true);
    QCOMPARE(exported.at(0).at(1).toString(), QStringLiteral("Export terminé: 105 commandes"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = csvLines(file.readAll());
    // The header and two lines for each of the 105 orders: 211 rows. An export cut at 100 orders
    // would have 201.
    QCOMPARE(lines.size(), 1 + 2 * 105);
    QVERIFY(!lines.join('\n').contains("order_old"));
    QVERIFY(lines.contains(
        QStringLiteral("1;order_0;2026-12-15;08:00:00;kiosk_1;En attente;Cola;2;1.50;3.00;9.00")));
    // The name is made of the period, "jour" for today, and the date of the clock without
    // separators.
    QCOMPARE(controller->defaultExportFileName(), QStringLiteral("commandes-jour-20261215.csv"));
}

void TestDashboard::exportFailures()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    // Only the order list fails, which is what the export needs; the statistics still answer.
    useFakeKiosk(kiosk, 500, "{}");
    auto controller = makeController();
    controller->checkNetworkAndConnect();
    QSignalSpy exported(controller.get(), &RestaurantDashboardController::exportFinished);

    // The kiosk does not give the orders: nothing is written.
    const QString path = m_dir->filePath(QStringLiteral("export.csv"));
    controller->exportTo(path);
    QTRY_COMPARE(exported.count(), 1);
    QCOMPARE(exported.at(0).at(0).toBool(), false);
    QVERIFY(exported.at(0).at(1).toString().startsWith(QStringLiteral("Erreur: ")));
    QVERIFY(!QFile::exists(path));

    // A place that cannot be written.
    kiosk.setAnswer("GET", "/api/orders", 200, "[]");
    // The kiosk now answers, so this second failure can only come from writing. It also shows that
    // a failed export does not block the next one.
    const QString unwritable = m_dir->filePath(QStringLiteral("no/such/folder/export.csv"));
    controller->exportTo(unwritable);
    QTRY_COMPARE(exported.count(), 2);
    QCOMPARE(exported.at(1).at(0).toBool(), false);
    QVERIFY(!QFile::exists(unwritable));
}

// Gives the test a core application without a graphical one: the network requests and timers need
// its event loop, but no window is opened. The moc file is included below because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDashboard)
#include "tst_dashboard.moc"
