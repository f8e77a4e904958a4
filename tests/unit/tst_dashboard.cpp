// The manager's dashboard and the administration's figures: the periods
// and their titles, the one labelling of a period's figures, whether what a
// screen shows is current, the CSV export, and the screens' controllers
// over both implementations of the staff data: this device's own stores,
// and a real kiosk server on loopback over a database of its own (a fake
// kiosk where an answer must come late).

#include "fakes/fake_kiosk_http.h"
#include "models/money.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/admin/admin_overview_controller.h"
#include "screens/admin/system_monitoring_controller.h"
#include "screens/restaurant/dashboard_stats.h"
#include "screens/restaurant/orders_csv.h"
#include "screens/restaurant/restaurant_dashboard_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/orders.h"
#include "support/paired_client.h"
#include "support/staff_places.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>
#include <optional>

// Tests the dashboard at two levels: the pure rules of `velmo::dashboard`, fed by data tables, and
// the three screen controllers reading a StaffData. init() gives each case a fresh folder,
// settings file, manual clock and StaffPlaces, and starts a kiosk server for a row tagged "kiosk",
// so that data() hands the same case either the device's own stores or the kiosk behind the
// client. Orders enter through storeAt(), which also keeps them in m_stored for a case that works
// out its expected figures itself. Cases about late, silent or missing answers point the client at
// a fake kiosk or a closed port instead. The clock stands at kNow unless a case moves it, while
// network answers and refresh timers run in real time and are waited for with QTRY macros.
Q_DECLARE_METATYPE(std::optional<velmo::PeriodStatistics>)
Q_DECLARE_METATYPE(std::optional<velmo::ServiceMode>)

using namespace velmo;
using velmo::test::FakeKioskHttp;
namespace db = velmo::dashboard;

namespace {

// Tuesday 15 December 2026, 14:30.
const QDateTime kNow(QDate(2026, 12, 15), QTime(14, 30));

// The identifier is made from the name ("Burger" gives "prod_Burger"), so lines of the same name
// in different orders are the same product.
CartItem line(const QString &name, double unitPrice, int quantity)
{
    return CartItem{Product::lineProduct(QStringLiteral("prod_") + name, name, unitPrice),
                    quantity};
}

// The result comes with the kiosk "kiosk_1" and a total that follows from the lines, which the
// table and CSV cases count on: 2 × 2.50 + 1 × 1.25 gives 6.25. A case that changes the lines
// afterwards has to set totalPrice itself, as tableRows() does.
Order order(const QString &id, OrderStatus status, const QDateTime &createdAt,
            QList<CartItem> items)
{
    return test::kioskOrder(id, std::move(items), createdAt, status);
}

// Splits at CR LF only, so a bare line feed inside a quoted cell does not cut its line in two. The
// header is the first entry of the result.
QStringList csvLines(const QByteArray &bytes)
{
    QByteArray text = bytes;
    // The three bytes of the UTF-8 mark are dropped when present and not required here; csvTable()
    // checks for them on the raw bytes.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    // A file that ends with a line break leaves an empty string after the split: "a\r\nb\r\n"
    // gives "a", "b" and "". Dropping it makes the size the number of lines written.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// key → value of a screen's cards.
QMap<QString, QString> valuesOf(const QVariantList &cards)
{
    // The map is sorted by key and a repeated key keeps its last value, so the order of the cards
    // has to be checked on the list itself, as figureCards() does.
    QMap<QString, QString> values;
    for (const QVariant &card : cards)
        values.insert(card.toMap().value("key").toString(), card.toMap().value("value").toString());
    return values;
}

// Keyed like valuesOf(), so that a card's title and value can be looked up under the same key.
QMap<QString, QString> titlesOf(const QVariantList &cards)
{
    QMap<QString, QString> titles;
    for (const QVariant &card : cards)
        titles.insert(card.toMap().value("key").toString(), card.toMap().value("title").toString());
    return titles;
}

// Keeps the rows' order and any repeats, so comparing the result with a list also checks that the
// newest order comes first.
QStringList idsOf(const QVariantList &rows)
{
    QStringList ids;
    for (const QVariant &row : rows)
        ids << row.toMap().value("id").toString();
    return ids;
}

// A port of loopback where nothing listens (it was free a moment ago).
quint16 closedPort()
{
    // Port 0 asks the system for a free port. The probe stops listening when it goes out of scope
    // on return, which is what leaves the port closed; nothing reserves it after that.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// QtTest calls init() before and cleanup() after each row of a table, not once per function, so
// rows share no orders, settings or clock. A slot ending in _data fills the table of the slot with
// the same name.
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
    void figureCards_data();
    void figureCards();
    void readStates_data();
    void readStates();
    void tableRows_data();
    void tableRows();
    void wholeAmounts_data();
    void wholeAmounts();
    void csvCells_data();
    void csvCells();
    void csvTable();
    void csvOptionsAndServiceMode_data();
    void csvOptionsAndServiceMode();
    void csvToAnUnwritablePlace();
    void exportFolder();

    // The screens on this device's stores and on a real kiosk.
    void sameFiguresOnEveryScreen_data() { places(); }
    void sameFiguresOnEveryScreen();
    void figuresOfThePeriod_data() { places(); }
    void figuresOfThePeriod();
    void exportWritesEveryOrderOfThePeriod_data() { places(); }
    void exportWritesEveryOrderOfThePeriod();

    // A kiosk that does not always answer.
    void unknownThenStaleThenCurrent();
    void readAgainWhenTheSourceChanges();
    void newestLoadWins();
    void aKioskThatHangsIsSaidUnreachable();
    void refreshTimerIsReplacedNotDuplicated();
    void exportFailures();

private:
    void places();
    // The staff data of the current place: the device's own, or a kiosk
    // server over the same orders reached through the client.
    StaffData &data();
    // A kiosk server over the device's orders on 127.0.0.1 (`port`: 0 for
    // any); the client points at it.
    bool startKiosk(quint16 port = 0);
    // The client points at a fake kiosk instead.
    void useFakeKiosk(FakeKioskHttp &kiosk);
    void storeAt(const QDateTime &time, const QString &id, OrderStatus status,
                 QList<CartItem> items, const QString &restaurant = {},
                 std::optional<ServiceMode> serviceMode = {});

    // Holds the settings file, the databases and the exported files, so it has to outlive
    // m_places; cleanup() releases it last.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Clock keeps a plain pointer to this object. It has to be uninstalled before it is destroyed,
    // and anything that may still read the time has to go before it.
    std::unique_ptr<ManualClock> m_clock;
    // The device's own orders, and a kiosk over them where a case starts
    // one.
    std::unique_ptr<test::StaffPlaces> m_places;
    // The orders as storeOrder() returned them, in the order they were stored, yesterday's
    // included. sameFiguresOnEveryScreen() counts its expected figures from this list.
    QList<Order> m_stored;
};

void TestDashboard::places()
{
    // The rows carry the onKiosk column that the cases fetch, and the kiosk row has the tag
    // "kiosk" that init() looks for. Renaming that tag on one side alone would run both rows on
    // the local stores.
    test::StaffPlaces::addPlaceRows();
}

void TestDashboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings store is shared by the whole process. Moving it to a file in this case's folder
    // keeps one case's settings from reaching the next, or the user's own file.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_clock = std::make_unique<ManualClock>(kNow);
    // Installed before the stores are opened, so that a time read while they are being set up is
    // already kNow.
    Clock::setInstance(m_clock.get());
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
    m_stored.clear();
    // The tag is null for a function without a table, hence the check before the comparison. The
    // pure rules' rows have other tags and start no server.
    const char *tag = QTest::currentDataTag();
    if (tag && qstrcmp(tag, "kiosk") == 0)
        QVERIFY(startKiosk());
}

void TestDashboard::cleanup()
{
    // The stores and the server go first, while the clock they may read and the folder their files
    // are in still exist.
    m_places.reset();
    // The pointer is withdrawn before the clock it points to is destroyed on the next line; the
    // other way round, Clock would be left with a dangling pointer.
    Clock::setInstance(nullptr);
    m_clock.reset();
    // The settings leave the temporary file before the folder holding it is deleted.
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// The choice depends on whether a server is running at the time of the call, not on the row's tag.
// A case without a server that needs the kiosk side has to ask m_places->kiosk() directly, as
// unknownThenStaleThenCurrent() does.
StaffData &TestDashboard::data()
{
    if (m_places->server())
        return m_places->kiosk();
    return m_places->local();
}

bool TestDashboard::startKiosk(quint16 port)
{
    // The server is given the device's own database, so orders stored with storeAt() are seen
    // alike through either place. A case that needs the kiosk to come back where the client
    // already looks passes the port it used before.
    return m_places->startKiosk(&m_places->ownDatabase(), port);
}

void TestDashboard::useFakeKiosk(FakeKioskHttp &kiosk)
{
    // Well-formed answers that hold nothing: figures at their defaults and an empty list. A case
    // is then about when an answer comes and not about what it says.
    kiosk.setAnswer("GET", "/api/statistics", 200, PeriodStatistics{}.toJsonText());
    kiosk.setAnswer("GET", "/api/orders", 200, "[]");
    // The port is set before the address: a new address makes the screens read again at once, as
    // readAgainWhenTheSourceChanges() shows, and that read needs the right port.
    m_places->client().setPort(kiosk.port());
    m_places->client().setKioskIp(kiosk.host());
}

// Moves the clock to the order's time while it is stored and puts it back afterwards, so that
// whatever the store takes from the clock agrees with the order's own date. Without this,
// yesterday's orders would be stored as if today. An empty restaurant keeps the one order() gave,
// and no service mode means the customer was not asked.
void TestDashboard::storeAt(const QDateTime &time, const QString &id, OrderStatus status,
                            QList<CartItem> items, const QString &restaurant,
                            std::optional<ServiceMode> serviceMode)
{
    const QDateTime before = m_clock->now();
    m_clock->set(time);
    Order o = order(id, status, time, std::move(items));
    if (!restaurant.isEmpty())
        o.restaurantId = restaurant;
    o.serviceMode = serviceMode;
    // The returned order is kept, not the one passed in. Storing is also where the number of the
    // day comes from: the export case finds its first stored order under number 1.
    m_stored.append(m_places->ownDatabase().storeOrder(o));
    m_clock->set(before);
}

// ---- Pure rules -------------------------------------------------------------

void TestDashboard::periodFilter_data()
{
    // The rows stand on either side of each period's start, which is itself excluded: an order is
    // kept when it was created strictly after it. There is no upper limit.
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("createdAt");
    QTest::addColumn<bool>("kept");

    const QDate monday(2026, 12, 14);
    const QDate sunday(2026, 12, 20);
    // startOfDay() gives the first moment the day has in the local time zone, which need not be
    // 00:00 where the clocks change at midnight.
    const QDateTime mondayStart = monday.startOfDay();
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
    // 20 December 2026 is a Sunday, the seventh day of a week counted from Monday, so the week
    // starts six days back on the 14th. A week starting on Sunday would leave this order out.
    QTest::newRow("on a Sunday the week began six days earlier")
        << "week" << QDateTime(sunday, QTime(22, 0)) << mondayStart.addSecs(1) << true;
    QTest::newRow("on a Sunday, Monday midnight exactly is out")
        << "week" << QDateTime(sunday, QTime(22, 0)) << mondayStart << false;
    QTest::newRow("month: the 1st just after midnight")
        << "month" << kNow << QDateTime(QDate(2026, 12, 1), QTime(0, 0, 1)) << true;
    QTest::newRow("month: the last evening of November")
        << "month" << kNow << QDateTime(QDate(2026, 11, 30), QTime(23, 59)) << false;
    // With "today" as the fallback the start is 15 December at midnight, so an order of the 14th
    // at 14:30 is out, although it lies within the year.
    QTest::newRow("an unknown period counts as today")
        << "year" << kNow << kNow.addDays(-1) << false;
    QTest::newRow("no end bound: later today is in")
        << "today" << kNow << kNow.addSecs(3600) << true;
}

void TestDashboard::periodFilter()
{
    QFETCH(QString, period);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, createdAt);
    QFETCH(bool, kept);

    // The order has no lines and its status is the same in each row: only its creation time
    // decides.
    const Order o = order(QStringLiteral("order_1"), OrderStatus::completed, createdAt, {});
    QCOMPARE(db::filterOrdersByPeriod({o}, period, now).size(), kept ? 1 : 0);
    // The kiosk's figures count the same period from the same start.
    if (const auto start = velmo::periodStart(period, now))
        QCOMPARE(db::periodStart(period, now), *start);
}

void TestDashboard::titles_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("title");

    QTest::newRow("today") << "today" << kNow << "Aujourd'hui - 15/12/2026";
    QTest::newRow("week on a Tuesday")
        << "week" << kNow << "Cette semaine - 14/12/2026 à 15/12/2026";
    // 1 March 2026 is a Sunday, so the week goes back six days to 23 February and the title spans
    // two months.
    QTest::newRow("week on a Sunday across months")
        << "week" << QDateTime(QDate(2026, 3, 1), QTime(8, 0))
        << "Cette semaine - 23/02/2026 à 01/03/2026";
    // On the first day of the week both ends are the same date, and the title still shows a range.
    QTest::newRow("week on a Monday") << "week" << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1))
                                      << "Cette semaine - 14/12/2026 à 14/12/2026";
    QTest::newRow("December") << "month" << kNow << "Ce mois - Décembre 2026";
    QTest::newRow("February") << "month" << QDateTime(QDate(2027, 2, 3), QTime(8, 0))
                              << "Ce mois - Février 2027";
    QTest::newRow("August") << "month" << QDateTime(QDate(2026, 8, 31), QTime(8, 0))
                            << "Ce mois - Août 2026";
    // An unknown period has an empty title, although the filter treats the same name as today.
    QTest::newRow("another name") << "year" << kNow << "";
}

void TestDashboard::titles()
{
    QFETCH(QString, period);
    QFETCH(QDateTime, now);
    QFETCH(QString, title);
    QCOMPARE(db::periodTitle(period, now), title);
}

void TestDashboard::figureCards_data()
{
    // The column is optional because "no figures read" is a case of its own, different from
    // figures that are all zero.
    QTest::addColumn<std::optional<PeriodStatistics>>("statistics");
    QTest::addColumn<QStringList>("values");

    // revenue, completed, average, open, pending, preparing, ready, cancelled
    PeriodStatistics day;
    day.totalRevenue = 1250.5;
    day.totalOrders = 3;
    // This field feeds the "En cours" card and covers all three open statuses: 1 pending + 2
    // preparing + 3 ready = 6. The "En attente" card shows 1, from the status counts.
    day.pendingOrders = 6;
    // In the order of OrderStatus: pending, preparing, ready, completed, cancelled. The average
    // card is the revenue over the completed orders: 1250.50 / 3 = 416.83.
    day.statusCounts = {1, 2, 3, 3, 4};
    QTest::newRow("a day") << std::optional(day)
                           << QStringList{"1250.50 DZD", "3", "416.83 DZD", "6",
                                          "1",           "2", "3",          "4"};
    // Only cancelled orders: no sales, no average, nothing open.
    PeriodStatistics cancelledOnly;
    // Seven orders but none completed: the average has nothing to divide by and has to come out as
    // 0.00 DZD, not as the result of a division by zero.
    cancelledOnly.statusCounts = {0, 0, 0, 0, 7};
    QTest::newRow("only cancelled orders")
        << std::optional(cancelledOnly)
        << QStringList{"0.00 DZD", "0", "0.00 DZD", "0", "0", "0", "0", "7"};
    // Eight cards still appear, each with a dash, so that a failed read cannot be taken for a day
    // without sales.
    QTest::newRow("not read") << std::optional<PeriodStatistics>()
                              << QStringList(8, QStringLiteral("—"));
}

void TestDashboard::figureCards()
{
    QFETCH(std::optional<PeriodStatistics>, statistics);
    QFETCH(QStringList, values);

    // The cards come back in the order asked for here, which is what lets the lists below be
    // compared position by position.
    const QList<db::Figure> order = {
        db::Figure::revenue, db::Figure::completed, db::Figure::average, db::Figure::open,
        db::Figure::pending, db::Figure::preparing, db::Figure::ready,   db::Figure::cancelled};
    const QVariantList cards = db::figureCards(order, statistics);
    QCOMPARE(cards.size(), order.size());
    QStringList shown;
    QStringList titles;
    QStringList keys;
    for (const QVariant &card : cards) {
        shown << card.toMap().value("value").toString();
        titles << card.toMap().value("title").toString();
        keys << card.toMap().value("key").toString();
    }
    QCOMPARE(shown, values);
    // Titles and keys are expected for each row of the table, the unread one included: only the
    // values depend on what was read.
    QCOMPARE(titles,
             (QStringList{"Chiffre d'affaires", "Commandes terminées", "Panier moyen", "En cours",
                          "En attente", "En préparation", "Prêtes", "Annulées"}));
    QCOMPARE(keys, (QStringList{"revenue", "completed", "average", "open", "pending", "preparing",
                                "ready", "cancelled"}));
}

void TestDashboard::readStates_data()
{
    // Steps: "good HH:mm:ss" (a read brought figures at that time),
    // "down" (the kiosk did not answer), "refused <reason>", "reset".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("staleText");
    QTest::addColumn<QString>("unknownText");

    // With no read at all both texts are empty: "unknown" is said only once a read has failed.
    QTest::newRow("nothing read yet") << QStringList{} << false << false << ""
                                      << "";
    // A failure before any good read leaves nothing to be stale, so the screen says the figures
    // are unknown and isStale() stays false.
    QTest::newRow("first read fails") << QStringList{"down"} << false << false << ""
                                      << "Borne injoignable — chiffres inconnus";
    // Here the kiosk did answer, with an error, so the text gives the reason where an unreachable
    // kiosk gets a fixed sentence.
    QTest::newRow("first read refused") << QStringList{"refused HTTP 500"} << false << false << ""
                                        << "Erreur de lecture : HTTP 500 — chiffres inconnus";
    QTest::newRow("current") << QStringList{"down", "good 15:36:09"} << true << false << ""
                             << "";
    QTest::newRow("stale after a good read") << QStringList{"good 15:36:09", "down"} << true << true
                                             << "Borne injoignable — chiffres de 15:36:09"
                                             << "";
    // The two halves of the text come from different reads: the reason is the latest failure's
    // ("busy"), the time is that of the last good read, 15:36:09, however many failures came
    // since.
    QTest::newRow("stale keeps the last good time")
        << QStringList{"good 15:36:09", "down", "down", "refused busy"} << true << true
        << "Erreur de lecture : busy — chiffres de 15:36:09"
        << "";
    QTest::newRow("current again")
        << QStringList{"good 15:36:09", "down", "good 15:36:24"} << true << false << ""
        << "";
    // After a reset neither text remains: the old time belonged to the other source, and the new
    // one has not failed yet.
    QTest::newRow("another source knows nothing")
        << QStringList{"good 15:36:09", "down", "reset"} << false << false << ""
        << "";
}

void TestDashboard::readStates()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, hasData);
    QFETCH(bool, stale);
    QFETCH(QString, staleText);
    QFETCH(QString, unknownText);

    db::ReadState state;
    for (const QString &step : steps) {
        // mid(5) cuts off "good " and mid(8) cuts off "refused ". For "down" the detail
        // "Connection refused" is handed over as well, but the expected texts do not show it: an
        // unreachable kiosk is always "Borne injoignable".
        if (step.startsWith("good "))
            state.noteGood(QDateTime(kNow.date(), QTime::fromString(step.mid(5), "HH:mm:ss")));
        else if (step == "down")
            state.noteFailed(true, QStringLiteral("Connection refused"));
        else if (step.startsWith("refused "))
            state.noteFailed(false, step.mid(8));
        else if (step == "reset")
            state.reset();
    }
    QCOMPARE(state.hasData(), hasData);
    QCOMPARE(state.isStale(), stale);
    QCOMPARE(state.staleText(), staleText);
    QCOMPARE(state.unknownText(), unknownText);
}

void TestDashboard::tableRows_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kiosk");
    QTest::addColumn<QString>("status");

    Order numbered = order("order_1765800000000", OrderStatus::preparing,
                           QDateTime(kNow.date(), QTime(9, 5)), {line("Tacos", 5, 2)});
    // Set by hand because this order is not stored, and numbers are given on storing.
    numbered.number = 42;
    QTest::newRow("short number of the day") << numbered << "42"
                                             << "kiosk_1"
                                             << "En préparation";
    // The rows are built from one another: what is cleared here, number and kiosk, stays cleared
    // in emptyKiosk and waiting, while cancelled starts again from numbered and so keeps both.
    Order plain = numbered;
    plain.number.reset();
    plain.kioskId.reset();
    plain.status = OrderStatus::completed;
    QTest::newRow("no number: the id after the last _, no kiosk") << plain << "1765800000000"
                                                                  << "-"
                                                                  << "Terminé";
    // The kiosk identifier is present but empty here, whereas in plain it is absent. Both have to
    // show a dash.
    Order emptyKiosk = plain;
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
    Order cancelled = numbered;
    cancelled.status = OrderStatus::cancelled;
    QTest::newRow("cancelled") << cancelled << "42"
                               << "kiosk_1"
                               << "Annulée";
}

void TestDashboard::tableRows()
{
    QFETCH(Order, order);
    QFETCH(QString, number);
    QFETCH(QString, kiosk);
    QFETCH(QString, status);

    Order withLines = order;
    withLines.items.append(line("Cola", 1.5, 3));
    // Deliberately not the sum of the lines, which is 2 × 5 + 3 × 1.50 = 14.50: the row has to
    // show the order's own total, as after a discount, and not add the lines up again.
    withLines.totalPrice = 11.5;
    const QVariantMap row = db::recentOrderRow(withLines);
    QCOMPARE(row.value("number").toString(), number);
    QCOMPARE(row.value("time").toString(), QStringLiteral("09:05"));
    // Counts pieces, not lines: 2 Tacos and 3 Cola make 5 articles on two lines.
    QCOMPARE(row.value("articles").toInt(), 5);
    QCOMPARE(row.value("total").toString(), QStringLiteral("11.50 DZD"));
    QCOMPARE(row.value("statusText").toString(), status);
    // The row carries the status twice: its fixed name for the code and, in statusText, the French
    // label for the reader.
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
    // Rounding -0.2 gives a negative zero in floating point, which would print as "-0" if its sign
    // were kept.
    QTest::newRow("small negative: no minus zero") << -0.2 << "0 DZD";
    // The amount has to stay recognisable as no number; turning it into an integer first would
    // have no defined result.
    QTest::newRow("not a number") << qQNaN() << "NaN DZD";
}

void TestDashboard::wholeAmounts()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(formatWholePrice(amount), text);
}

void TestDashboard::csvCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "Burger"
                           << "Burger";
    QTest::newRow("accents stay") << "Crème brûlée"
                                  << "Crème brûlée";
    // Two rules meet here. The leading "=" gets an apostrophe so that a spreadsheet takes the cell
    // as text; then, because the text contains quotes, they are doubled and the whole cell is
    // wrapped in quotes, apostrophe included.
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    // The first character alone decides, so a harmless text such as a telephone number gets the
    // apostrophe too.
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
    // The semicolon is the separator of the file, so a name that contains one would move the cells
    // after it one column to the right if it were not quoted.
    QTest::newRow("semicolon") << "Menu; grand"
                               << "\"Menu; grand\"";
    QTest::newRow("quotes doubled") << "Le \"Géant\""
                                    << "\"Le \"\"Géant\"\"\"";
    // The line feed is kept as it is inside the quotes; the lines of the file themselves end with
    // CR LF.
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

void TestDashboard::csvTable()
{
    // Two lines of one order: 2 × 2.50 = 5.00 and 1 × 1.25 = 1.25. The order's total, 6.25, is
    // repeated on both, so adding up that column would count an order once per line.
    Order first =
        order("order_1765800000000", OrderStatus::completed, QDateTime(kNow.date(), QTime(9, 5, 7)),
              {line("Crème brûlée", 2.5, 2), line("=cmd|' /C calc'!A0", 1.25, 1)});
    first.number = 7;
    // An order without lines still gets one line in the file, with its four product cells empty.
    // Having no number either, it shows the part of its identifier after the last underscore.
    Order second = order("order_1765800000001", OrderStatus::pending,
                         QDateTime(kNow.date(), QTime(10, 0)), {});
    second.kioskId.reset();
    // In floating point this sum is slightly more than 0.3; the file has to show 0.30.
    second.totalPrice = 0.1 + 0.2;
    second.serviceMode = ServiceMode::takeAway;
    // Cancelled orders are exported like the others, with their amounts; the status column tells
    // them apart.
    Order third = order("order_1765800000002", OrderStatus::cancelled,
                        QDateTime(kNow.date(), QTime(10, 30)), {line("Wrap", 4, 1)});
    third.number = 9;

    const QByteArray bytes = db::ordersCsv({first, second, third});
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), "a byte-order mark for spreadsheets");
    // UTF-8, not Latin-1: "è" is two bytes.
    QVERIFY(bytes.contains("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                           "e"));
    const QStringList lines = csvLines(bytes);
    QCOMPARE(
        lines,
        (QStringList{
            "N°;Commande;Date;Heure;Borne;Statut;Produit;Quantité;Prix unitaire;Total "
            "ligne;Total commande;Options;Mode de service",
            "7;order_1765800000000;2026-12-15;09:05:07;kiosk_1;Terminé;Crème "
            "brûlée;2;2.50;5.00;6.25;;",
            "7;order_1765800000000;2026-12-15;09:05:07;kiosk_1;Terminé;'=cmd|' /C "
            "calc'!A0;1;1.25;1.25;6.25;;",
            "1765800000001;order_1765800000001;2026-12-15;10:00:00;;En attente;;;;;0.30;;"
            "À emporter",
            "9;order_1765800000002;2026-12-15;10:30:00;kiosk_1;Annulée;Wrap;1;4.00;4.00;4.00;;",
        }));
}

// The last two cells of a line: its options as chosen, in their order with
// their supplements (a meal's parts among them), and the order's service
// mode, each cell made safe as any other.
void TestDashboard::csvOptionsAndServiceMode_data()
{
    // The expected text covers the last two cells together, with the semicolon between them: ";"
    // alone means no options and no service mode.
    QTest::addColumn<QList<ChosenOption>>("options");
    QTest::addColumn<std::optional<ServiceMode>>("mode");
    QTest::addColumn<QString>("cells");

    // The English and Arabic names are the same for each option, so a cell written in the wrong
    // language would show at once. A product identifier marks a part of a meal.
    const auto chosen = [](const QString &nameFr, double priceDelta,
                           std::optional<QString> productId = {}) {
        ChosenOption option;
        option.groupId = QStringLiteral("g");
        option.optionId = nameFr;
        option.nameFr = nameFr;
        option.nameEn = QStringLiteral("en");
        option.nameAr = QStringLiteral("ar");
        option.priceDelta = priceDelta;
        option.productId = std::move(productId);
        return option;
    };
    QTest::newRow("none, not asked")
        << QList<ChosenOption>{} << std::optional<ServiceMode>() << ";";
    QTest::newRow("one, take-away")
        << QList<ChosenOption>{chosen("Bien cuit", 0)}
        << std::optional<ServiceMode>(ServiceMode::takeAway) << "Bien cuit;À emporter";
    // Options are joined with "; ", which contains the separator, so a cell with two options is
    // quoted. A supplement of 0 adds nothing to the name and 100 adds " +100", without decimals.
    QTest::newRow("removal and extra, eat-in")
        << QList<ChosenOption>{chosen("Sans oignons", 0), chosen("Supplément cheddar", 100)}
        << std::optional<ServiceMode>(ServiceMode::eatIn)
        << "\"Sans oignons; Supplément cheddar +100\";Sur place";
    // Parts that have a product of their own are written like plain options, in the order chosen:
    // the identifier does not appear.
    QTest::newRow("a meal's parts")
        << QList<ChosenOption>{chosen("Double cheeseburger", 250, "prod_double"),
                               chosen("Frites", 0, "prod_fries"), chosen("Cola", 0, "prod_cola"),
                               chosen("Boisson grande", 50)}
        << std::optional<ServiceMode>(ServiceMode::eatIn)
        << "\"Double cheeseburger +250; Frites; Cola; Boisson grande +50\";Sur place";
    QTest::newRow("semicolon and quotes in a name")
        << QList<ChosenOption>{chosen("Sauce \"maison\"; piquante", 0)}
        << std::optional<ServiceMode>() << "\"Sauce \"\"maison\"\"; piquante\";";
    // Decimals appear only when the supplement has cents: 2.5 gives "+2.50", where 100 above gives
    // "+100".
    QTest::newRow("supplement with cents") << QList<ChosenOption>{chosen("Extra", 2.5)}
                                           << std::optional<ServiceMode>() << "Extra +2.50;";
    // The apostrophe goes on the joined text, not on each option: "=1+1; Sel" becomes "'=1+1; Sel"
    // and is then quoted because of the semicolon.
    QTest::newRow("formula sign first") << QList<ChosenOption>{chosen("=1+1", 0), chosen("Sel", 0)}
                                        << std::optional<ServiceMode>() << "\"'=1+1; Sel\";";
}

void TestDashboard::csvOptionsAndServiceMode()
{
    QFETCH(QList<ChosenOption>, options);
    QFETCH(std::optional<ServiceMode>, mode);
    QFETCH(QString, cells);
    // The unit price is 650 whatever the options, since line() takes it as given. The amounts
    // expected below are therefore the same for each row, even with a supplement of 250.
    CartItem burger = line("Burger", 650, 1);
    burger.options = options;
    Order o = order("order_1765800000005", OrderStatus::completed,
                    QDateTime(kNow.date(), QTime(12, 0)), {burger});
    o.number = 5;
    o.serviceMode = mode;
    const QStringList lines = csvLines(db::ordersCsv({o}));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1),
             QStringLiteral("5;order_1765800000005;2026-12-15;12:00:00;kiosk_1;Terminé;"
                            "Burger;1;650.00;650.00;650.00;") +
                 cells);
}

void TestDashboard::csvToAnUnwritablePlace()
{
    // writeOrdersCsv() returns an error text, empty on success, and does not create missing
    // folders: this path has to fail and leave no file behind.
    const QString path = m_dir->filePath(QStringLiteral("missing/folder/out.csv"));
    QVERIFY(!db::writeOrdersCsv(path, {}).isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!db::writeOrdersCsv(QString(), {}).isEmpty());
    const QString good = m_dir->filePath(QStringLiteral("out.csv"));
    QCOMPARE(db::writeOrdersCsv(good, {}), QString());
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An export without orders is still a valid file that holds the header alone.
    QCOMPARE(csvLines(file.readAll()).size(), 1);
}

// The export is proposed in Documents when that folder exists, else in the
// home folder (a fresh account has no Documents).
void TestDashboard::exportFolder()
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString fakeHome = m_dir->filePath(QStringLiteral("home"));
    // The folder has to exist, because mkdir() below creates Documents inside it but not its
    // parents.
    QVERIFY(QDir().mkpath(fakeHome));
    qputenv("HOME", fakeHome.toUtf8());
    // No user-dirs.dirs there: Documents is the home's.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    // A failing QCOMPARE returns from the function at once, so the restoring is tied to the scope;
    // otherwise the cases that follow would run with the fake home.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        // A variable that was not set reads as a null array. It is removed again instead of being
        // set to an empty value, which is not the same thing for a program that looks it up.
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });

    RestaurantDashboardController controller(&m_places->local());
    QCOMPARE(RestaurantDashboardController::exportFolder(), fakeHome);
    QCOMPARE(controller.defaultExportUrl(),
             QUrl::fromLocalFile(fakeHome + QStringLiteral("/commandes-jour-20261215.csv")));
    // Created while the controller exists: the folder is looked up at each call, so the same
    // controller proposes the new place from now on.
    QVERIFY(QDir(fakeHome).mkdir(QStringLiteral("Documents")));
    const QString documents = fakeHome + QStringLiteral("/Documents");
    QCOMPARE(RestaurantDashboardController::exportFolder(), documents);
    QCOMPARE(controller.defaultExportUrl(),
             QUrl::fromLocalFile(documents + QStringLiteral("/commandes-jour-20261215.csv")));
}

// ---- The screens on both places ---------------------------------------------

// A busy day of 150 orders (more than the 100 of the kiosk's order list) in
// every status, cancelled ones included, and yesterday's: the dashboard,
// the overview and the monitoring show the same figures under the same
// titles, and cancelled orders count nowhere but under "Annulées".
void TestDashboard::sameFiguresOnEveryScreen()
{
    QFETCH(bool, onKiosk);
    const QDate today = kNow.date();
    // 150 orders over a cycle of six make 25 rounds: 50 completed, 25 cancelled and 75 open. The
    // same table later tells from an order's number which status its row has to show.
    const OrderStatus cycle[] = {OrderStatus::completed, OrderStatus::cancelled,
                                 OrderStatus::completed, OrderStatus::pending,
                                 OrderStatus::preparing, OrderStatus::ready};
    // One order every 150 seconds from 08:00 puts the last, number 149, at 14:12:30, still before
    // kNow. Number 7 falls on the cycle's cancelled place (7 % 6 = 1), so restaurant_2 has only a
    // cancelled order and the "restaurants" figure stays at 1.
    for (int i = 0; i < 150; ++i) {
        const OrderStatus status = cycle[i % 6];
        QList<CartItem> items;
        if (status == OrderStatus::completed)
            items = {line("Burger", 450, 1 + i % 3), line("Cola", 150, 1)};
        else if (status == OrderStatus::cancelled)
            items = {line("Homard", 5000, 9)}; // sold only on cancelled orders
        else
            items = {line("Tacos", 300, 1)};
        // One cancelled order of another restaurant: not an active one.
        storeAt(QDateTime(today, QTime(8, 0)).addSecs(i * 150), QStringLiteral("order_%1").arg(i),
                status, items, i == 7 ? QStringLiteral("restaurant_2") : QString());
    }
    // Yesterday is in the same week but not the same day: neither order may appear in any figure
    // or list below.
    storeAt(QDateTime(today.addDays(-1), QTime(20, 0)), "order_y1", OrderStatus::completed,
            {line("Burger", 450, 4)});
    storeAt(QDateTime(today.addDays(-1), QTime(21, 0)), "order_y2", OrderStatus::cancelled,
            {line("Homard", 5000, 1)});

    // What the day holds, counted here from the orders themselves.
    double revenue = 0.0;
    std::array<int, 5> byStatus{};
    QVariantMap hours;
    QMap<QString, qint64> sold;
    for (const Order &o : std::as_const(m_stored)) {
        if (o.createdAt.date() != today)
            continue;
        // Each of today's orders is counted under its status before the completed ones are singled
        // out, so the cancelled count is known while cancelled amounts stay out of the revenue.
        ++byStatus[size_t(o.status)];
        if (o.status != OrderStatus::completed)
            continue;
        revenue += o.totalPrice;
        const QString hour = QString::number(o.createdAt.time().hour());
        // The key is the plain hour, "8" and not "08", as in the map the dashboard returns.
        hours[hour] = hours.value(hour).toDouble() + o.totalPrice;
        for (const CartItem &item : o.items)
            sold[item.product.nameFr] += item.quantity;
    }
    const int completed = byStatus[size_t(OrderStatus::completed)];
    const int open = byStatus[size_t(OrderStatus::pending)] +
                     byStatus[size_t(OrderStatus::preparing)] +
                     byStatus[size_t(OrderStatus::ready)];
    // Holds each figure that any of the three screens may show, by key; a screen shows only some
    // of them. The revenue comes to 25 × 600 + 25 × 1500 = 52500, so the average over 50 orders is
    // 1050.
    const QMap<QString, QString> expected = {
        {"revenue", formatPrice(revenue)},
        {"completed", QString::number(completed)},
        {"average", formatPrice(revenue / completed)},
        {"open", QString::number(open)},
        {"pending", QString::number(byStatus[size_t(OrderStatus::pending)])},
        {"preparing", QString::number(byStatus[size_t(OrderStatus::preparing)])},
        {"ready", QString::number(byStatus[size_t(OrderStatus::ready)])},
        {"cancelled", QString::number(byStatus[size_t(OrderStatus::cancelled)])},
        {"restaurants", "1"},
        // The kiosk that answered is connected; no discovery here.
        {"kiosks", onKiosk ? "1" : "0"},
    };

    RestaurantDashboardController dashboard(&data());
    AdminOverviewController overview(&data(), nullptr);
    SystemMonitoringController monitoring(&data());
    QSignalSpy loaded(&dashboard, &RestaurantDashboardController::loadFinished);
    dashboard.open();
    overview.refresh();
    monitoring.refresh();
    QTRY_COMPARE(loaded.count(), 1);
    QVERIFY(loaded.at(0).at(0).toBool());
    QTRY_VERIFY(overview.hasData() && !overview.isLoading());
    QTRY_VERIFY(monitoring.hasData() && !monitoring.isLoading());
    // The refresh started by open() is ended here, so that no later read changes the figures while
    // they are compared.
    dashboard.stop();

    const QList<std::pair<const char *, QVariantList>> screens = {
        {"dashboard", dashboard.figures()},
        {"overview", overview.figures()},
        {"monitoring", monitoring.figures()}};
    QMap<QString, QString> titleOf;
    for (const auto &[screen, cards] : screens) {
        const QMap<QString, QString> values = valuesOf(cards);
        const QMap<QString, QString> titles = titlesOf(cards);
        // Without this, a screen that returned no cards would pass, since the loop below would
        // have nothing to compare.
        QVERIFY2(values.contains("revenue") && values.contains("completed") &&
                     values.contains("open") && values.contains("cancelled"),
                 screen);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(it.value(), expected.value(it.key()));
            // One title, one figure, on every screen.
            const QString title = titles.value(it.key());
            if (titleOf.contains(it.key()))
                QCOMPARE(title, titleOf.value(it.key()));
            titleOf.insert(it.key(), title);
        }
    }
    // Titles also have to differ from one another: a set drops repeats, so two figures sharing a
    // title would make it smaller than the map.
    QCOMPARE(QSet<QString>(titleOf.cbegin(), titleOf.cend()).size(), titleOf.size());

    // Sales by hour and best sellers: the completed orders only.
    QCOMPARE(dashboard.hourlySales(), hours);
    QStringList names;
    for (const QVariant &product : dashboard.topProducts()) {
        const QVariantMap entry = product.toMap();
        names << entry.value("name").toString();
        QCOMPARE(entry.value("quantity").toLongLong(), sold.value(names.last()));
    }
    // The cancelled "Homard" would lead with 25 × 9 = 225 pieces and the open "Tacos" would come
    // before "Cola" with 75 against 50. Their absence shows that only completed orders count;
    // "Burger" has 25 × 1 + 25 × 3 = 100.
    QCOMPARE(names, (QStringList{"Burger", "Cola"}));

    // The lists show the newest orders: the dashboard's ten of the period,
    // the monitoring's twenty, cancelled ones as such.
    QStringList newest;
    for (int i = 149; i >= 130; --i)
        newest << QStringLiteral("order_%1").arg(i);
    QCOMPARE(idsOf(dashboard.recentOrders()), newest.mid(0, 10));
    QCOMPARE(idsOf(monitoring.recentOrders()), newest);
    int cancelledRows = 0;
    for (const QVariant &row : monitoring.recentOrders()) {
        // The loop number is read back from the identifier: "order_133" gives 133, and 133 % 6 = 1
        // is a cancelled place in the cycle.
        const int i = row.toMap().value("id").toString().section('_', 1).toInt();
        const bool cancelled = cycle[i % 6] == OrderStatus::cancelled;
        QCOMPARE(row.toMap().value("statusText").toString() == "Annulée", cancelled);
        QCOMPARE(row.toMap().value("status").toString() == "cancelled", cancelled);
        cancelledRows += cancelled;
    }
    // Makes sure the comparison met a cancelled order at all; among 130 to 149 these are 133, 139
    // and 145.
    QVERIFY(cancelledRows > 0);
    for (const QVariant &row : dashboard.recentOrders()) {
        const int i = row.toMap().value("id").toString().section('_', 1).toInt();
        QCOMPARE(row.toMap().value("statusText").toString() == "Annulée",
                 cycle[i % 6] == OrderStatus::cancelled);
    }

    // Whose figures they are.
    QCOMPARE(dashboard.isLocalData(), !onKiosk);
    QCOMPARE(overview.isLocalData(), !onKiosk);
    QCOMPARE(monitoring.isLocalData(), !onKiosk);
}

// The period menu: the figures and the recent orders of today, this week
// (from Monday) and this month (from the 1st), a cancelled order in none
// of the sales.
void TestDashboard::figuresOfThePeriod()
{
    QFETCH(bool, onKiosk);
    const QDate today = kNow.date();
    // Each order falls in one more period than the next: this one only in the month, the one of
    // Monday the 14th in the week too, the others in all three. The revenue therefore grows by 8
    // and then by 9: 18.40, 26.40, 35.40.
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
    // Ten burgers on a cancelled order: counted, they would raise the burgers sold from 3 to 13
    // and the revenue by 60.
    storeAt(QDateTime(today, QTime(14, 10)), "order_tx", OrderStatus::cancelled,
            {line("Burger", 6, 10)});

    RestaurantDashboardController controller(&data());
    QSignalSpy finished(&controller, &RestaurantDashboardController::loadFinished);
    // The controller already counts as loading before open() is called, so a new screen is in a
    // waiting state from the start.
    QVERIFY(controller.isLoading());
    controller.open();
    QVERIFY(controller.isRefreshActive());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!controller.isLoading());
    QVERIFY(!controller.isStale());
    QCOMPARE(controller.lastUpdate(), kNow);
    QMap<QString, QString> values = valuesOf(controller.figures());
    QCOMPARE(values.value("revenue"), QStringLiteral("18.40 DZD"));
    QCOMPARE(values.value("completed"), QStringLiteral("2"));
    QCOMPARE(values.value("average"), QStringLiteral("9.20 DZD"));
    QCOMPARE(values.value("open"), QStringLiteral("1"));
    QCOMPARE(values.value("cancelled"), QStringLiteral("1"));
    // Both sales lie between 13:00 and 14:00 and add up to one entry: 12.00 + 6.40.
    QCOMPARE(controller.hourlySales(), (QVariantMap{{"13", 18.4}}));
    QCOMPARE(controller.topProducts().size(), 2);
    QCOMPARE(controller.topProducts().at(0).toMap().value("name").toString(), "Burger");
    QCOMPARE(controller.topProducts().at(0).toMap().value("quantity").toInt(), 3);
    QCOMPARE(idsOf(controller.recentOrders()),
             (QStringList{"order_tx", "order_t3", "order_t2", "order_t1"}));
    QCOMPARE(controller.periodTitle(), QStringLiteral("Aujourd'hui - 15/12/2026"));

    // Changing the period starts a load by itself. The case waits for each loadFinished before the
    // next change, because a load that is overtaken does not report, as newestLoadWins() shows.
    controller.setPeriod(QStringLiteral("week"));
    // The kiosk's answer takes a moment; this device's own comes at once.
    QCOMPARE(controller.isLoading(), onKiosk);
    QTRY_COMPARE(finished.count(), 2);
    values = valuesOf(controller.figures());
    QCOMPARE(values.value("completed"), QStringLiteral("3"));
    QCOMPARE(values.value("revenue"), QStringLiteral("26.40 DZD"));
    // The list follows the period but not the sales rule: four orders of today, open and cancelled
    // ones included, and the one of Monday.
    QCOMPARE(controller.recentOrders().size(), 5);
    QCOMPARE(controller.periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));

    controller.setPeriod(QStringLiteral("month"));
    QTRY_COMPARE(finished.count(), 3);
    values = valuesOf(controller.figures());
    QCOMPARE(values.value("completed"), QStringLiteral("4"));
    QCOMPARE(values.value("revenue"), QStringLiteral("35.40 DZD"));
    QCOMPARE(controller.recentOrders().size(), 6);
    QCOMPARE(controller.periodTitle(), QStringLiteral("Ce mois - Décembre 2026"));
    controller.stop();
}

// Every order of the period, more than the order list's 100, with the
// status of each (cancelled ones too), and the message says where.
void TestDashboard::exportWritesEveryOrderOfThePeriod()
{
    QFETCH(bool, onKiosk);
    const QDate today = kNow.date();
    const OrderStatus cycle[] = {OrderStatus::completed, OrderStatus::pending,
                                 OrderStatus::cancelled};
    // The first order's burger has options, and it is eaten in.
    CartItem burger = line("Burger", 6, 1);
    ChosenOption noOnions;
    noOnions.groupId = QStringLiteral("removals");
    noOnions.optionId = QStringLiteral("no_onions");
    noOnions.nameFr = QStringLiteral("Sans oignons");
    ChosenOption cheddar = noOnions;
    cheddar.groupId = QStringLiteral("extras");
    cheddar.optionId = QStringLiteral("cheddar");
    cheddar.nameFr = QStringLiteral("Supplément cheddar");
    cheddar.priceDelta = 1;
    burger.options = {noOnions, cheddar};
    for (int i = 0; i < 105; ++i) {
        storeAt(QDateTime(today, QTime(8, 0)).addSecs(i * 60), QStringLiteral("order_%1").arg(i),
                cycle[i % 3], {i == 0 ? burger : line("Burger", 6, 1), line("Cola", 1.5, 2)}, {},
                i == 0 ? std::optional(ServiceMode::eatIn) : std::nullopt);
    }
    storeAt(QDateTime(today.addDays(-1), QTime(20, 0)), "order_old", OrderStatus::completed,
            {line("Wrap", 4, 1)});

    RestaurantDashboardController controller(&data());
    QCOMPARE(controller.defaultExportFileName(), QStringLiteral("commandes-jour-20261215.csv"));
    QSignalSpy exported(&controller, &RestaurantDashboardController::exportFinished);
    const QString path = m_dir->filePath(controller.defaultExportFileName());
    // The target is given as a URL in text form here and as a plain path in exportFailures();
    // exportTo() takes both.
    controller.exportTo(QUrl::fromLocalFile(path).toString());
    // The local stores are read within the call, so the export is already over when it returns;
    // with a kiosk it goes on until the answer has come.
    QCOMPARE(controller.isExporting(), onKiosk);
    QTRY_COMPARE(exported.count(), 1);
    QVERIFY(!controller.isExporting());
    QCOMPARE(exported.at(0).at(0).toBool(), true);
    QCOMPARE(exported.at(0).at(1).toString(),
             QStringLiteral("Export terminé : 105 commandes dans ") + path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = csvLines(file.readAll());
    // The header and two lines for each of the 105 orders. The message above counts orders, the
    // file counts lines.
    QCOMPARE(lines.size(), 1 + 2 * 105);
    QVERIFY(!lines.join('\n').contains("order_old"));
    // Cutting at each semicolon is enough for the first cells, which hold no quoted text. It would
    // not do for the options cell, where a semicolon can stand inside quotes.
    const auto linesOf = [&](const QString &id) {
        QStringList found;
        for (const QString &l : lines) {
            if (l.section(';', 1, 1) == id)
                found << l;
        }
        return found;
    };
    // The options belong to the burger's line alone, while the service mode, like the total, is
    // repeated on each line of the order.
    QCOMPARE(linesOf("order_0"),
             (QStringList{"1;order_0;2026-12-15;08:00:00;kiosk_1;Terminé;Burger;1;6.00;6.00;9.00;"
                          "\"Sans oignons; Supplément cheddar +1\";Sur place",
                          "1;order_0;2026-12-15;08:00:00;kiosk_1;Terminé;Cola;2;1.50;3.00;9.00;;"
                          "Sur place"}));
    QCOMPARE(linesOf("order_1").value(0).section(';', 5, 5), QStringLiteral("En attente"));
    QVERIFY(linesOf("order_1").value(0).endsWith(QStringLiteral("9.00;;")));
    QCOMPARE(linesOf("order_2").value(0).section(';', 5, 5), QStringLiteral("Annulée"));
    // The last order stored, beyond the 100 of the list: 104 % 3 = 2 is the cancelled place of the
    // cycle.
    QCOMPARE(linesOf("order_104").value(0).section(';', 5, 5), QStringLiteral("Annulée"));
}

// ---- A kiosk that does not always answer -------------------------------------

// Before a first good read the figures are unknown (never zeros); a read
// that fails after a good one keeps them, stale with the time of the last
// good read, until the next good read. The same on the three screens, and
// the administration's sections report each read to the frame.
void TestDashboard::unknownThenStaleThenCurrent()
{
    storeAt(QDateTime(kNow.date(), QTime(13, 10)), "order_1", OrderStatus::completed,
            {line("Burger", 6, 2)});
    // The port is chosen before any server runs so that the kiosk can be started on it later: the
    // screens then find it without a change of address, which would reset what they know.
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    m_places->client().setPort(port);
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));

    // The kiosk side is asked for by name: no server is running yet, so data() would return the
    // local stores.
    RestaurantDashboardController dashboard(&m_places->kiosk());
    AdminOverviewController overview(&m_places->kiosk(), nullptr);
    SystemMonitoringController monitoring(&m_places->kiosk());
    QSignalSpy loads(&dashboard, &RestaurantDashboardController::loadFinished);
    QSignalSpy overviewReads(&overview, &AdminOverviewController::kioskRead);
    QSignalSpy monitoringReads(&monitoring, &SystemMonitoringController::kioskRead);
    int reads = 0;
    // One round of reads on the three screens. The first goes through open(), which also starts
    // the refresh, the later ones through loadData(). The waits ask for exactly one report per
    // screen and round, failed reads included.
    const auto readAll = [&] {
        if (reads == 0)
            dashboard.open();
        else
            dashboard.loadData();
        overview.refresh();
        monitoring.refresh();
        ++reads;
        QTRY_COMPARE(loads.count(), reads);
        QTRY_COMPARE(overviewReads.count(), reads);
        QTRY_COMPARE(monitoringReads.count(), reads);
    };
    const auto revenues = [&] {
        return QStringList{valuesOf(dashboard.figures()).value("revenue"),
                           valuesOf(overview.figures()).value("revenue"),
                           valuesOf(monitoring.figures()).value("revenue")};
    };

    readAll();
    QCOMPARE(loads.last().at(0).toBool(), false);
    QCOMPARE(overviewReads.last().at(0).toBool(), false);
    QCOMPARE(monitoringReads.last().at(0).toBool(), false);
    QVERIFY(!dashboard.hasData());
    QVERIFY(!dashboard.isStale());
    QVERIFY(!dashboard.isLoading());
    QCOMPARE(dashboard.unknownText(), QStringLiteral("Borne injoignable — chiffres inconnus"));
    QCOMPARE(dashboard.staleText(), QString());
    // No good read yet, so there is no time to show, not even that of the failed attempt.
    QVERIFY(!dashboard.lastUpdate().isValid());
    for (const QVariantList &cards :
         {dashboard.figures(), overview.figures(), monitoring.figures()}) {
        for (const QString &value : valuesOf(cards))
            QCOMPARE(value, QStringLiteral("—"));
    }
    QVERIFY(dashboard.recentOrders().isEmpty());
    QVERIFY(dashboard.topProducts().isEmpty());
    QVERIFY(dashboard.hourlySales().isEmpty());
    QVERIFY(monitoring.recentOrders().isEmpty());
    QVERIFY(!monitoring.hasData());

    // The kiosk answers.
    QVERIFY(startKiosk(port));
    readAll();
    QCOMPARE(loads.last().at(0).toBool(), true);
    QCOMPARE(overviewReads.last().at(0).toBool(), true);
    QCOMPARE(monitoringReads.last().at(0).toBool(), true);
    QVERIFY(dashboard.hasData());
    QVERIFY(!dashboard.isStale());
    QCOMPARE(dashboard.unknownText(), QString());
    QCOMPARE(dashboard.lastUpdate(), kNow);
    // The same single sale on the three screens: 2 × 6.
    QCOMPARE(revenues(), QStringList(3, QStringLiteral("12.00 DZD")));

    // A minute later it stops answering: what was read stays, said to be
    // of 14:30:00.
    m_clock->advance(60'000);
    m_places->stopKiosk();
    readAll();
    QCOMPARE(loads.last().at(0).toBool(), false);
    QCOMPARE(overviewReads.last().at(0).toBool(), false);
    QCOMPARE(monitoringReads.last().at(0).toBool(), false);
    QVERIFY(dashboard.isStale());
    QCOMPARE(dashboard.staleText(), QStringLiteral("Borne injoignable — chiffres de 14:30:00"));
    // The clock now says 14:31:00, yet the time stays at that of the last good read: a failed one
    // must not move it.
    QCOMPARE(dashboard.lastUpdate(), kNow);
    QCOMPARE(revenues(), QStringList(3, QStringLiteral("12.00 DZD")));
    QCOMPARE(idsOf(dashboard.recentOrders()), QStringList{"order_1"});
    QVERIFY(monitoring.isStale());
    QCOMPARE(idsOf(monitoring.recentOrders()), QStringList{"order_1"});

    // Back: current again, as of now.
    QVERIFY(startKiosk(port));
    readAll();
    QVERIFY(!dashboard.isStale());
    QCOMPARE(dashboard.staleText(), QString());
    // The new read is dated by the clock as it stands now, 14:31:00.
    QCOMPARE(dashboard.lastUpdate(), kNow.addSecs(60));
    QVERIFY(!monitoring.isStale());
    dashboard.stop();
}

// Another kiosk address: every screen reads the new kiosk at once and
// shows nothing of the old one meanwhile.
void TestDashboard::readAgainWhenTheSourceChanges()
{
    storeAt(QDateTime(kNow.date(), QTime(12, 0)), "order_a", OrderStatus::completed,
            {line("Burger", 6, 1)});
    QVERIFY(startKiosk());
    DatabaseService otherStore(m_dir->filePath(QStringLiteral("other.db")));
    // Does by hand what storeAt() does, which writes only to the device's own database: the clock
    // stands at the order's time while it is stored.
    m_clock->set(QDateTime(kNow.date(), QTime(12, 30)));
    otherStore.storeOrder(
        order("order_b", OrderStatus::completed, m_clock->now(), {line("Wrap", 4, 5)}));
    m_clock->set(kNow);
    KioskServer other(otherStore);
    // Same port on another loopback address, because only the address is changed below. The server
    // is declared after its store and is therefore destroyed before it.
    QVERIFY(other.startServer(QHostAddress(QStringLiteral("127.0.0.2")),
                              m_places->server()->serverPort()));
    // The device is paired with that kiosk too.
    test::copyPairedDevices(m_places->database(), otherStore);

    RestaurantDashboardController dashboard(&m_places->kiosk());
    AdminOverviewController overview(&m_places->kiosk(), nullptr);
    SystemMonitoringController monitoring(&m_places->kiosk());
    dashboard.open();
    overview.refresh();
    monitoring.refresh();
    const auto revenues = [&] {
        return QStringList{valuesOf(dashboard.figures()).value("revenue"),
                           valuesOf(overview.figures()).value("revenue"),
                           valuesOf(monitoring.figures()).value("revenue")};
    };
    QTRY_COMPARE(revenues(), QStringList(3, QStringLiteral("6.00 DZD")));
    // The first reads have to be over, so that the dashes seen after the change come from the
    // change and not from a read still on its way.
    QTRY_VERIFY(!overview.isLoading() && !monitoring.isLoading());

    m_places->client().setKioskIp(QStringLiteral("127.0.0.2"));
    // Checked without returning to the event loop: the old kiosk's figures have to be gone as soon
    // as the address is set, before the new kiosk can have answered.
    QCOMPARE(revenues(), QStringList(3, QStringLiteral("—")));
    QVERIFY(!dashboard.hasData());
    QVERIFY(dashboard.isLoading());
    QVERIFY(dashboard.recentOrders().isEmpty());
    // 5 × 4.00 from the other store; the old 6.00 must not come back.
    QTRY_COMPARE(revenues(), QStringList(3, QStringLiteral("20.00 DZD")));
    QCOMPARE(idsOf(dashboard.recentOrders()), QStringList{"order_b"});
    QCOMPARE(idsOf(monitoring.recentOrders()), QStringList{"order_b"});
    dashboard.stop();
}

void TestDashboard::newestLoadWins()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    useFakeKiosk(kiosk);

    RestaurantDashboardController controller(&m_places->kiosk());
    QSignalSpy finished(&controller, &RestaurantDashboardController::loadFinished);
    // The first load ("today") is answered late, after the one of "week".
    kiosk.setDelayMs(400);
    controller.open();
    // The first request has to be with the kiosk before the delay is lifted; otherwise it too
    // would be answered at once and nothing would arrive late.
    QTRY_COMPARE(kiosk.inFlight(), 1);
    kiosk.setDelayMs(0);
    // A change of period starts its own load even though one is running, unlike loadData(), which
    // waits its turn in the next case.
    controller.setPeriod(QStringLiteral("week"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(controller.periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));
    // The late answer of "today" arrives and changes nothing.
    QTRY_COMPARE(kiosk.inFlight(), 0);
    // The kiosk has sent its late answer, but the client still has to receive it: the pause gives
    // a wrong second report the time to appear.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(controller.periodTitle(), QStringLiteral("Cette semaine - 14/12/2026 à 15/12/2026"));
    // Both loads asked the kiosk.
    QCOMPARE(kiosk.requestCount("/api/statistics"), 2);
    controller.stop();
}

// A kiosk that takes connections and answers nothing (a stopped
// process): the refresh button and the timer pressed while the read hangs
// start no other read, so that its time-out comes and is said.
void TestDashboard::aKioskThatHangsIsSaidUnreachable()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    useFakeKiosk(kiosk);
    kiosk.setSilent(true);
    // Shorter than the usual wait so that the case ends soon, but long enough for several refresh
    // ticks of 50 ms to fall within it.
    m_places->client().setRequestTimeoutMs(400);

    RestaurantDashboardController controller(&m_places->kiosk());
    controller.setRefreshIntervalMs(50);
    QSignalSpy finished(&controller, &RestaurantDashboardController::loadFinished);
    QSignalSpy ticks(&controller, &RestaurantDashboardController::refreshTick);
    controller.open();
    QTRY_COMPARE(kiosk.inFlight(), 1);
    // Loads of the same period while one is running are ignored. If each began the read anew, the
    // time-out would be pushed back each time and the failure might not be reported at all.
    controller.loadData();
    controller.loadData();
    QTRY_VERIFY(ticks.count() >= 2);
    // Counted after two explicit loads and at least two ticks, and still only the first request
    // has reached the kiosk.
    QCOMPARE(kiosk.requestCount("/api/statistics"), 1);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(controller.unknownText(), QStringLiteral("Borne injoignable — chiffres inconnus"));
    controller.stop();
}

void TestDashboard::refreshTimerIsReplacedNotDuplicated()
{
    FakeKioskHttp kiosk;
    QVERIFY(kiosk.listen());
    useFakeKiosk(kiosk);

    RestaurantDashboardController controller(&m_places->kiosk());
    QCOMPARE(controller.refreshIntervalMs(), 15000);
    // Short enough to see several ticks quickly; the line above checks the interval a screen has
    // when nothing is set.
    controller.setRefreshIntervalMs(20);
    QSignalSpy ticks(&controller, &RestaurantDashboardController::refreshTick);
    // The opening, then twice the setup page closing with a kiosk found.
    controller.open();
    controller.networkSetupClosed(true);
    controller.networkSetupClosed(true);
    QTRY_VERIFY(ticks.count() >= 3);

    // Closing the screen stops the refresh: a timer left behind by one of
    // the restarts would go on asking the kiosk.
    controller.stop();
    QVERIFY(!controller.isRefreshActive());
    // A request already sent when the screen was closed may still be answered. It is waited for,
    // so that the counts taken next are final.
    QTRY_COMPARE(kiosk.inFlight(), 0);
    const int ticksAtStop = ticks.count();
    const int requestsAtStop = kiosk.requestCount();
    // Ten intervals of 20 ms: a timer still alive would tick several times in that span.
    QTest::qWait(200);
    QCOMPARE(ticks.count(), ticksAtStop);
    QCOMPARE(kiosk.requestCount(), requestsAtStop);
}

void TestDashboard::exportFailures()
{
    // The kiosk does not answer: nothing is written.
    m_places->client().setPort(closedPort());
    m_places->client().setKioskIp(QStringLiteral("127.0.0.1"));
    RestaurantDashboardController controller(&m_places->kiosk());
    QSignalSpy exported(&controller, &RestaurantDashboardController::exportFinished);
    const QString path = m_dir->filePath(QStringLiteral("export.csv"));
    // A plain path this time, not a URL. The read fails before the file is opened, which is why
    // nothing exists at the path afterwards.
    controller.exportTo(path);
    QTRY_COMPARE(exported.count(), 1);
    QCOMPARE(exported.at(0).at(0).toBool(), false);
    QCOMPARE(exported.at(0).at(1).toString(),
             QStringLiteral("Erreur: export impossible (la borne ne répond pas)"));
    QVERIFY(!QFile::exists(path));

    // A place that cannot be written.
    QVERIFY(startKiosk());
    const QString unwritable = m_dir->filePath(QStringLiteral("no/such/folder/export.csv"));
    controller.exportTo(unwritable);
    QTRY_COMPARE(exported.count(), 2);
    QCOMPARE(exported.at(1).at(0).toBool(), false);
    // Only the beginning is compared, because the rest gives the reason the file could not be
    // written.
    QVERIFY(exported.at(1).at(1).toString().startsWith(QStringLiteral("Erreur: ")));
    QVERIFY(!QFile::exists(unwritable));
}

// Runs the slots with a QCoreApplication, so no display is needed; its event loop is what delivers
// the network answers and timers the cases wait for. The include after it brings in the
// meta-object code, needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestDashboard)
#include "tst_dashboard.moc"
