// The kitchen display's board: its rules (urgency, the orders shown and
// their order, the filter's kiosks, new orders, a card's content, the cook's
// pending changes in the settings store and when a list settles them), and
// its controller on real staff data: this device's database, and a real
// kiosk server on loopback that can go away and come back. The columns
// change only where the list changed, urgency touches only the cards that
// turn urgent, the chime rings for new orders only, reads never overlap,
// and a cook's change is kept, told once and sent when the kiosk is back,
// also by a controller started afterwards.

#include "fakes/fake_kiosk_http.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_board.h"
#include "screens/kitchen/kitchen_chime.h"
#include "screens/kitchen/kitchen_display_controller.h"
#include "screens/kitchen/kitchen_pending.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/client_pairing.h"
#include "support/orders.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace velmo;
using velmo::kitchen::PendingChange;
using velmo::test::FakeKioskHttp;

// Registers the optional service mode with Qt's meta-type system, since optionsReachTheCard_data()
// uses it as a column type and passes it through QVariant to QFETCH.
Q_DECLARE_METATYPE(std::optional<velmo::ServiceMode>)

namespace {

// A fixed noon, so that ages of minutes or an hour stay within the same day and clock texts can be
// written out: cardRecord() goes back 16 minutes and expects "11:44".
const QDateTime kNow(QDate(2026, 6, 10), QTime(12, 0, 0));

// An order with a single line of two burgers, dated `ageSeconds` before kNow; cardRecord() counts
// on that quantity and name. The date holds for rules called directly on the order. For stored
// orders the clock decides, so those tests also set the clock.
Order makeOrder(const QString &id, OrderStatus status, qint64 ageSeconds,
                std::optional<QString> kioskId = QStringLiteral("kiosk_1"))
{
    Order order = test::kioskOrder(id, {test::orderLine("prod_1", "Burger", 4.5, 2)},
                                   kNow.addSecs(-ageSeconds), status);
    // Set afterwards so that a caller can choose between no kiosk (nullopt) and an empty kiosk id;
    // kioskIds_data() needs both.
    order.kioskId = std::move(kioskId);
    return order;
}

// An option as the customer chose it, with the same text in the three languages so that the
// expected texts do not depend on which one is shown. The option id is the name in lower case.
ChosenOption chosenOption(const char *group, const char *name, double delta = 0,
                          std::optional<QString> productId = std::nullopt)
{
    ChosenOption chosen;
    chosen.groupId = QString::fromLatin1(group);
    chosen.optionId = QString::fromUtf8(name).toLower();
    chosen.nameFr = QString::fromUtf8(name);
    chosen.nameEn = chosen.nameFr;
    chosen.nameAr = chosen.nameFr;
    chosen.priceDelta = delta;
    // A product id stands for a part of a meal: the options given one here are those that
    // optionsReachTheCard() expects marked as parts.
    chosen.productId = std::move(productId);
    return chosen;
}

// The product id is derived from the name ("Frites" gives "prod_frites"), so lines of the same
// name in different orders are the same product to the counts.
CartItem lineWith(const char *name, int quantity, QList<ChosenOption> options = {})
{
    CartItem item = test::orderLine(QStringLiteral("prod_") + QString::fromUtf8(name).toLower(),
                                    QString::fromUtf8(name), 2.5, quantity);
    item.options = std::move(options);
    return item;
}

QStringList idsOf(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

// `onBoard` false stands for an order brought back, which is not yet expected in the list;
// settledBy_data() shows how that changes the answer. The time is fixed, as isSettledBy() is not
// given a clock to compare it with.
PendingChange change(const QString &orderId, OrderStatus status, bool onBoard = true)
{
    return PendingChange{orderId, status, kNow, onBoard};
}

// Every change a view of the model would be told about.
struct ModelSpy
{
    // Listening starts here, so a spy is built after the first read; otherwise the rows inserted
    // by that read would be counted too.
    explicit ModelSpy(RecordListModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved),
          changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    // Counts signals, not rows: one insertion of three rows adds 1. Zero means that a view was
    // told nothing.
    int total() const
    {
        return int(inserted.size() + removed.size() + moved.size() + changed.size() + reset.size());
    }
    void clear()
    {
        // By pointer, because the clearing must reach the members themselves and not copies of
        // them.
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

// A kiosk: its database file and its HTTP server on loopback, which can
// stop answering (its port closed) and come back on the same port.
class Kiosk
{
public:
    explicit Kiosk(const QString &file) : database(file) {}

    // The first start asks for port 0, which lets the system pick a free one. The port it got is
    // kept, so a later start listens where the client set up in init() still looks for it.
    bool start()
    {
        server = std::make_unique<KioskServer>(database);
        // On failure the remembered port stays as it was, so a caller checks the result before
        // using the kiosk.
        if (!server->startServer(QHostAddress::LocalHost, port))
            return false;
        port = server->serverPort();
        return true;
    }
    // Closes the port by destroying the server. The database stays open, so a test can still read
    // and store orders while the kiosk is away.
    void stop() { server.reset(); }

    // Stored as made `ageSeconds` before kNow (the store takes the clock).
    void store(ManualClock &clock, const QString &id, OrderStatus status, qint64 ageSeconds)
    {
        // Going back in time for the store gives the order its age. The clock then returns to
        // kNow, not to what it showed before, so a test that moves the clock stores its orders
        // first.
        clock.set(kNow.addSecs(-ageSeconds));
        database.storeOrder(makeOrder(id, status, ageSeconds));
        clock.set(kNow);
    }
    // Reads the kiosk's database directly, past its server, so it also works while the kiosk is
    // stopped. An id that is not found reads as pending, so a check on another status is the one
    // that also proves the order is there.
    OrderStatus statusOf(const QString &id)
    {
        for (const Order &order : database.getOrders()) {
            if (order.id == id)
                return order.status;
        }
        return OrderStatus::pending;
    }

    // Declared before the server, which is built on it, so that it is destroyed after the server.
    DatabaseService database;
    std::unique_ptr<KioskServer> server;
    quint16 port = 0;
};

} // namespace

// Qt Test runs the private slots in order. A slot with a matching _data() function runs once for
// each row, and init() and cleanup() surround each of those runs, so no row sees the orders or
// pending changes of another. The first part calls the board's rules as plain functions; the
// second drives a controller on stored data and waits for what it shows.
class TestKitchenBoard : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, the databases and the device's pairing files, and is removed with
    // the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<ManualClock> m_clock;
    // From here the members stand in the order they depend on each other: the client talks to the
    // kiosk, the kiosk data uses the client, the local data uses the local database. init() builds
    // them in this order and cleanup() takes them down backwards.
    std::unique_ptr<Kiosk> m_kiosk;
    std::unique_ptr<HttpClientService> m_client;
    std::unique_ptr<KioskStaffData> m_kioskData;
    std::unique_ptr<DatabaseService> m_localDatabase;
    std::unique_ptr<LocalStaffData> m_localData;
    // Counts the runs of init(), so rows as well as cases, which makes it usable as a file name
    // prefix.
    int m_case = 0;

    // A controller opened on `data`, once its first read is in.
    std::unique_ptr<KitchenDisplayController> openOn(StaffData *data)
    {
        auto controller = std::make_unique<KitchenDisplayController>(data);
        // Ten minutes, far longer than a case lasts, so that no poll comes between two steps of a
        // test. A case that wants polling sets a short interval afterwards.
        controller->setPollIntervalMs(600000);
        controller->open();
        // Loading also ends when the first read fails, as whatTheBoardKnows() shows. A controller
        // returned from here has finished a read, not necessarily received a list; null means that
        // no answer came within 5 seconds.
        if (!QTest::qWaitFor([&] { return !controller->isLoading(); }, 5000))
            return nullptr;
        return controller;
    }
    // Reads again through refresh(); true once the list is in.
    static bool reread(KitchenDisplayController &controller)
    {
        // Both spies exist before refresh() is called, so that an outcome given at once, within
        // the call, is not missed.
        QSignalSpy lastUpdate(&controller, &KitchenDisplayController::lastUpdateChanged);
        QSignalSpy offline(&controller, &KitchenDisplayController::offlineChanged);
        controller.refresh();
        // True for either outcome, a good read or a change of the offline state, so callers check
        // afterwards which one it was. Most cases hold the clock still and thus depend on
        // lastUpdateChanged coming for a good read even when the time is the same as before.
        return QTest::qWaitFor([&] { return !lastUpdate.isEmpty() || !offline.isEmpty(); }, 5000);
    }
    // The text as it lies in the settings store, so that a test sees what a restarted kitchen
    // would find and not what the controller holds in memory.
    QString storedPending() const
    {
        return SettingsStore::instance()
            .value(QString::fromLatin1(kitchen::kPendingChangesKey))
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The store moves to a file in the temporary directory before a controller exists, because
        // controllers read their muted state and pending changes from it; the settings of the
        // machine running the tests stay untouched.
        SettingsStore::instance().reopen(m_dir.filePath(QStringLiteral("settings.ini")));
        m_clock = std::make_unique<ManualClock>(kNow);
        // The clock is handed over as a plain pointer and m_clock keeps owning it, so
        // cleanupTestCase() must take it back before the object goes.
        Clock::setInstance(m_clock.get());
    }
    void cleanupTestCase()
    {
        Clock::setInstance(nullptr);
        SettingsStore::instance().reopen();
    }
    void init()
    {
        // Some cases advance the clock; without this the next one would start late and its ages
        // would be wrong.
        m_clock->set(kNow);
        // Both keys outlive a controller by design. Left behind, they would start the next case
        // muted or with changes for orders it does not have.
        SettingsStore::instance().remove(QString::fromLatin1(KitchenDisplayController::kMutedKey));
        SettingsStore::instance().remove(QString::fromLatin1(kitchen::kPendingChangesKey));
        // A database file of its own for each case and row.
        const QString tag = QString::number(++m_case);
        m_kiosk = std::make_unique<Kiosk>(m_dir.filePath(tag + QStringLiteral("-kiosk.db")));
        // The kiosk has to run before the pairing below, which talks to its server, and before its
        // port is known.
        QVERIFY(m_kiosk->start());
        m_client = std::make_unique<HttpClientService>();
        QVERIFY(test::pairClient(*m_client, *m_kiosk->server, QStringLiteral("127.0.0.1"),
                                 m_dir.filePath(tag + QStringLiteral("-device"))));
        m_client->setPort(m_kiosk->port);
        // Shorter than the 5 seconds that openOn(), reread() and the QTRY checks wait, so a
        // request that gets no answer fails within the wait instead of outlasting it.
        m_client->setRequestTimeoutMs(1500);
        m_client->setKioskIp(QStringLiteral("127.0.0.1"));
        m_kioskData = std::make_unique<KioskStaffData>(*m_client);
        m_localDatabase =
            std::make_unique<DatabaseService>(m_dir.filePath(tag + QStringLiteral("-local.db")));
        m_localData = std::make_unique<LocalStaffData>(*m_localDatabase);
    }
    void cleanup()
    {
        // Users go before what they use. The controllers are local to the test functions, so they
        // are already gone when this runs.
        m_localData.reset();
        m_localDatabase.reset();
        m_kioskData.reset();
        m_client.reset();
        m_kiosk.reset();
    }

    // ---- Rules ---------------------------------------------------------------

    void urgency_data()
    {
        // Urgent begins at 16 full minutes: 959,999 ms is not yet urgent, 960,000 ms is. Orders
        // dated ahead of this device's clock have a negative age and must never count as late,
        // however far ahead they are.
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("urgent");
        QTest::newRow("new") << qint64(0) << false;
        QTest::newRow("15:00") << qint64(15 * 60000) << false;
        QTest::newRow("15:59.999") << qint64(16 * 60000 - 1) << false;
        QTest::newRow("16:00") << qint64(16 * 60000) << true;
        QTest::newRow("an hour") << qint64(60 * 60000) << true;
        QTest::newRow("created a minute ahead") << qint64(-60000) << false;
        QTest::newRow("created 20 minutes ahead") << qint64(-20 * 60000) << false;
    }
    void urgency()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, urgent);
        // The age is subtracted, so a row of -60000 gives an order created at 12:01, seen at
        // 12:00.
        QCOMPARE(kitchen::isUrgent(kNow.addMSecs(-ageMs), kNow), urgent);
    }

    // A card's age in whole minutes and its colour step, by the default
    // thresholds and by the settings' values (unset, invalid or a warning
    // after the late time read as said in kitchen_board.h).
    void ageAndUrgency_data()
    {
        // With nothing set, the rows fix the defaults: amber from 9 minutes, red from 16. Each
        // boundary has a row on both sides, such as 8:59 (539,000 ms) with no colour and 9:00
        // (540,000 ms) amber.
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QVariant>("warnSetting");
        QTest::addColumn<QVariant>("lateSetting");
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("urgency");
        // An invalid QVariant, which is also what a missing key gives; the test function removes
        // the key for it.
        const QVariant unset;
        const auto at = [](int minutes, int seconds = 0) {
            return qint64(minutes * 60 + seconds) * 1000;
        };
        QTest::newRow("new") << at(0) << unset << unset << 0 << "";
        QTest::newRow("8:59") << at(8, 59) << unset << unset << 8 << "";
        QTest::newRow("9:00 amber") << at(9) << unset << unset << 9 << "warn";
        QTest::newRow("15:59 amber") << at(15, 59) << unset << unset << 15 << "warn";
        QTest::newRow("16:00 red") << at(16) << unset << unset << 16 << "late";
        // An order created 20 minutes ahead shows age 0, not -20.
        QTest::newRow("created ahead") << -at(20) << unset << unset << 0 << "";
        QTest::newRow("set 3 and 5: 4:00 amber")
            << at(4) << QVariant(3) << QVariant(5) << 4 << "warn";
        QTest::newRow("set 3 and 5: 6:00 red")
            << at(6) << QVariant(3) << QVariant(5) << 6 << "late";
        // Numbers in an INI file come back as strings, so the thresholds must accept text, here
        // even with spaces around the 5.
        QTest::newRow("read from the INI file as text")
            << at(6) << QVariant("3") << QVariant(" 5 ") << 6 << "late";
        // Taken literally, a warning at 0 minutes would make this 5 minute old order amber; read
        // as the default of 9 it has no colour yet.
        QTest::newRow("zero warning reads as its default")
            << at(5) << QVariant(0) << unset << 5 << "";
        QTest::newRow("not a number reads as its default")
            << at(16) << QVariant("abc") << QVariant("late") << 16 << "late";
        // Late wins over the warning: 12 minutes is past the late time of 10 though the warning is
        // set to 20. The next row, at 9 minutes, is before both and has no colour.
        QTest::newRow("warning after the late time: no amber step")
            << at(12) << QVariant(20) << QVariant(10) << 12 << "late";
        QTest::newRow("warning after the late time, before it")
            << at(9) << QVariant(20) << QVariant(10) << 9 << "";
    }
    // Checks each row twice, first on the plain functions and then on the card of a real
    // controller, so that a threshold read wrongly from the store shows up as a difference between
    // the two.
    void ageAndUrgency()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QVariant, warnSetting);
        QFETCH(QVariant, lateSetting);
        QFETCH(int, age);
        QFETCH(QString, urgency);
        const QDateTime created = kNow.addMSecs(-ageMs);
        const kitchen::AgeThresholds thresholds = kitchen::ageThresholds(warnSetting, lateSetting);
        QCOMPARE(kitchen::ageMinutes(created, kNow), age);
        QCOMPARE(kitchen::urgencyName(kitchen::urgencyOf(created, kNow, thresholds)), urgency);

        // The controller reads the same from the settings store.
        SettingsStore &settings = SettingsStore::instance();
        // An unset value removes the key instead of storing an invalid one, so the controller
        // meets the same situation as on a device where nobody changed the setting.
        const auto put = [&](const char *key, const QVariant &value) {
            if (value.isValid())
                settings.setValue(QString::fromLatin1(key), value);
            else
                settings.remove(QString::fromLatin1(key));
        };
        put(kitchen::kWarnMinutesKey, warnSetting);
        put(kitchen::kLateMinutesKey, lateSetting);
        // The clock decides the stored creation time, so the age of 0 given to makeOrder() below
        // has no effect on the result.
        m_clock->set(created);
        m_localDatabase->storeOrder(makeOrder("order_1", OrderStatus::pending, 0));
        m_clock->set(kNow);
        auto controller = openOn(m_localData.get());
        // Removed before the next QVERIFY, because a failing check returns from the function at
        // once, and init() does not clear these two keys. The first read is in by now, so the card
        // checked below was made with the thresholds of the row.
        put(kitchen::kWarnMinutesKey, {});
        put(kitchen::kLateMinutesKey, {});
        QVERIFY(controller);
        const QVariantMap record = controller->pendingOrders()->get(0);
        QCOMPARE(record.value("ageMinutes").toInt(), age);
        QCOMPARE(record.value("urgency").toString(), urgency);
        // The amber step is not urgent: the flag goes with "late" alone.
        QCOMPARE(record.value("urgent").toBool(), urgency == "late");
    }

    // What is still to make over the open orders, as the panel reads it.
    void allDayCounts_data()
    {
        QTest::addColumn<QList<Order>>("orders");
        QTest::addColumn<QStringList>("texts");
        const auto order = [](const char *id, OrderStatus status, QList<CartItem> items) {
            return test::kioskOrder(QString::fromLatin1(id), std::move(items), kNow, status);
        };
        const ChosenOption noOnions = chosenOption("removals", "Sans oignons");
        const ChosenOption cheddar = chosenOption("extras", "Cheddar", 1);
        // Same name as the product "Frites" and with its product id, to show below that the counts
        // still keep the two apart.
        const ChosenOption friesPart =
            chosenOption("side", "Frites", 0, QStringLiteral("prod_frites"));
        QTest::newRow("none") << QList<Order>{} << QStringList{};
        // Frites 2 + 4 = 6, Burger 1 + 3 = 4, Cola 1. The order being prepared counts like the
        // pending one.
        QTest::newRow("quantities summed over lines and orders, largest first")
            << QList<Order>{order("a", OrderStatus::pending,
                                  {lineWith("Frites", 2), lineWith("Burger", 1)}),
                            order("b", OrderStatus::preparing,
                                  {lineWith("Burger", 3), lineWith("Frites", 4),
                                   lineWith("Cola", 1)})}
            << QStringList{"Frites × 6", "Burger × 4", "Cola × 1"};
        // The option follows the quantity of its line: "Sans oignons" is 2 for the burgers and 1
        // for the wrap, so 3. Products are listed before options, which is why 3 comes after "Wrap
        // × 1"; the size order holds within each group.
        QTest::newRow("options count once per unit of their line")
            << QList<Order>{order(
                   "a", OrderStatus::pending,
                   {lineWith("Burger", 2, {noOnions, cheddar}), lineWith("Wrap", 1, {noOnions})})}
            << QStringList{"Burger × 2", "Wrap × 1", "Sans oignons × 3", "Cheddar × 2"};
        // Two menus bring two portions of fries as parts, and one is ordered alone. They stay two
        // entries, 1 and 2, and are not merged into 3.
        QTest::newRow("a meal's part is an option, apart from the product")
            << QList<Order>{order("a", OrderStatus::pending,
                                  {lineWith("Menu Burger", 2, {friesPart}), lineWith("Frites", 1)})}
            << QStringList{"Menu Burger × 2", "Frites × 1", "Frites × 2"};
        QTest::newRow("ready, served and cancelled orders are made")
            << QList<Order>{order("a", OrderStatus::ready, {lineWith("Burger", 5, {noOnions})}),
                            order("b", OrderStatus::completed, {lineWith("Burger", 1)}),
                            order("c", OrderStatus::cancelled, {lineWith("Burger", 1)}),
                            order("d", OrderStatus::pending, {lineWith("Nuggets", 1)})}
            << QStringList{"Nuggets × 1"};
        // The name order ignores case; by character code "burger" would come after "Cola" and
        // "Wrap".
        QTest::newRow("equal quantities by name")
            << QList<Order>{order(
                   "a", OrderStatus::pending,
                   {lineWith("Wrap", 1), lineWith("burger", 1), lineWith("Cola", 1)})}
            << QStringList{"burger × 1", "Cola × 1", "Wrap × 1"};
    }
    void allDayCounts()
    {
        QFETCH(QList<Order>, orders);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const kitchen::AllDayCount &count : kitchen::allDayCounts(orders))
            got << kitchen::allDayRecord(count).value("text").toString();
        QCOMPARE(got, texts);
    }

    // The counts follow the board: its filter, and an order moving on.
    void allDayCountsFollowTheBoard()
    {
        Order a = test::kioskOrder("order_a", {lineWith("Frites", 2)}, kNow.addSecs(-120));
        Order b = test::kioskOrder("order_b", {lineWith("Frites", 3)}, kNow.addSecs(-60));
        b.kioskId = QStringLiteral("kiosk_2");
        m_localDatabase->storeOrder(a);
        m_localDatabase->storeOrder(b);
        auto controller = openOn(m_localData.get());
        QVERIFY(controller);
        RecordListModel *counts = controller->allDayCounts();
        QCOMPARE(counts->count(), 1);
        QCOMPARE(counts->get(0).value("text").toString(), QStringLiteral("Frites × 5"));
        // Checked without waiting: the filter works on the list already held and needs no new
        // read. An empty filter, as set below, brings the other kiosk's orders back.
        controller->setKioskFilter(QStringLiteral("kiosk_2"));
        QCOMPARE(counts->get(0).value("text").toString(), QStringLiteral("Frites × 3"));
        controller->setKioskFilter(QString());
        // A ready order is made, so its 3 portions leave the count and order_a's 2 remain.
        controller->updateOrderStatus("order_b", "ready");
        QTRY_COMPARE(counts->get(0).value("text").toString(), QStringLiteral("Frites × 2"));
    }

    // The bump bar's steps: each Enter moves the order one status on, also
    // while the last step is still on its way; the last served order comes
    // back to ready, once.
    void advanceAndRecall()
    {
        m_kiosk->store(*m_clock, "order_1", OrderStatus::pending, 60);
        auto controller = openOn(m_kioskData.get());
        QVERIFY(controller);
        // Nothing has been served on this controller yet, so there is nothing to bring back and
        // the call says so.
        QVERIFY(!controller->recallLastServed());
        controller->advanceOrder("order_1");
        // No event loop runs between the two calls, so the list still says pending. The second
        // step has to start from the change just made, preparing, to reach ready; starting from
        // the list it would ask for preparing again.
        controller->advanceOrder("order_1");
        QTRY_COMPARE(m_kiosk->statusOf("order_1"), OrderStatus::ready);
        // Waits for the board as well as for the kiosk, so that the next step starts from a list
        // that already shows the order as ready.
        QTRY_COMPARE(controller->readyOrders()->indexOf("order_1"), 0);
        controller->advanceOrder("order_1");
        QTRY_COMPARE(m_kiosk->statusOf("order_1"), OrderStatus::completed);
        QTRY_COMPARE(controller->shownCount(), 0);
        // Gone from the board: nothing to advance.
        controller->advanceOrder("order_1");
        // The kiosk keeps a served order, so recalling is a status change back to ready and the
        // card returns with the next list.
        QVERIFY(controller->recallLastServed());
        QTRY_COMPARE(controller->readyOrders()->indexOf("order_1"), 0);
        QCOMPARE(m_kiosk->statusOf("order_1"), OrderStatus::ready);
        // Recalling uses up the undo of "Servie" too: both lead back to the same status, and a
        // second recall finds nothing.
        QVERIFY(!controller->isUndoAvailable());
        QVERIFY(!controller->recallLastServed());
    }

    // order_2b stands before order_2a on purpose, with the same age. Reversing the list or
    // breaking ties by id would both put order_2a first; keeping the order of arrival does not.
    void shownOrders()
    {
        // As a list may come: newest first, with orders the board never shows.
        const QList<Order> received = {
            makeOrder("order_6", OrderStatus::cancelled, 30),
            makeOrder("order_5", OrderStatus::pending, 60),
            makeOrder("order_4", OrderStatus::completed, 120),
            makeOrder("order_3", OrderStatus::ready, 180),
            makeOrder("order_2b", OrderStatus::pending, 240),
            makeOrder("order_2a", OrderStatus::preparing, 240),
            makeOrder("order_1", OrderStatus::pending, 300),
        };
        // Completed and cancelled orders go; the oldest come first; orders
        // of the same moment keep the order they came in.
        QCOMPARE(idsOf(kitchen::openOrdersOldestFirst(received)),
                 QStringList({"order_1", "order_2b", "order_2a", "order_3", "order_5"}));
    }

    // A station sees the lines of its categories only, in their order; an
    // order with none of them is not shown; every category: all lines.
    void stationView_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("lines"); // empty: not shown

        QTest::newRow("every category") << QStringList{} << QStringList{"Burger", "Cola", "Frites"};
        QTest::newRow("one category") << QStringList{"cat_d"} << QStringList{"Cola"};
        // The categories are asked for in the opposite order to the lines; the result follows the
        // order's lines, so Burger still comes first.
        QTest::newRow("two categories")
            << QStringList{"cat_s", "cat_b"} << QStringList{"Burger", "Frites"};
        QTest::newRow("none of the order's") << QStringList{"cat_x"} << QStringList{};
    }
    void stationView()
    {
        QFETCH(QStringList, categories);
        QFETCH(QStringList, lines);
        const Order order = test::kioskOrder("order_1",
                                             {test::orderLine("prod_b", "Burger", 4.5, 1),
                                              test::orderLine("prod_d", "Cola", 1.5, 1),
                                              test::orderLine("prod_s", "Frites", 2, 1),
                                              test::orderLine("prod_gone", "Ancien", 2, 1)},
                                             kNow, OrderStatus::preparing);
        // A product no longer on the menu is of no category.
        const QHash<QString, QString> categoryOf{
            {"prod_b", "cat_b"}, {"prod_d", "cat_d"}, {"prod_s", "cat_s"}};
        // No value means that the station does not show the order. `shown` then stays empty and
        // matches the empty list of the row.
        const std::optional<Order> view = kitchen::stationView(order, categories, categoryOf);
        QStringList shown;
        if (view) {
            QCOMPARE(view->id, order.id);
            for (const CartItem &item : view->items)
                shown << item.product.nameFr;
        }
        // The line without a category appears for a station that takes everything and for no
        // other, so it is added here to the row whose category list is empty.
        if (categories.isEmpty())
            lines << "Ancien";
        QCOMPARE(shown, lines);
    }

    // "Rappel": served and cancelled orders only, newest first, ten at most.
    void recallable_data()
    {
        QTest::addColumn<QList<Order>>("received");
        QTest::addColumn<QStringList>("offered");

        QTest::newRow("open orders are not offered")
            << QList<Order>{makeOrder("p", OrderStatus::pending, 10),
                            makeOrder("c", OrderStatus::completed, 20),
                            makeOrder("r", OrderStatus::ready, 30),
                            makeOrder("x", OrderStatus::cancelled, 40),
                            makeOrder("g", OrderStatus::preparing, 50)}
            << QStringList{"c", "x"};
        // Ages 300, 60, 60 and 5 seconds. "a" and "b" share their moment and keep the order of the
        // list.
        QTest::newRow("newest first, same moment in list order")
            << QList<Order>{makeOrder("old", OrderStatus::completed, 300),
                            makeOrder("a", OrderStatus::cancelled, 60),
                            makeOrder("b", OrderStatus::completed, 60),
                            makeOrder("new", OrderStatus::completed, 5)}
            << QStringList{"new", "a", "b", "old"};
        QList<Order> twelve;
        QStringList newestTen;
        // o0 is made at kNow and each following one a minute earlier, so the two oldest, o10 and
        // o11, are the ones left out.
        for (int i = 0; i < 12; ++i) {
            twelve.append(makeOrder(QStringLiteral("o%1").arg(i), OrderStatus::completed, i * 60));
            if (i < 10)
                newestTen << QStringLiteral("o%1").arg(i);
        }
        QTest::newRow("ten at most") << twelve << newestTen;
        QTest::newRow("none") << QList<Order>{makeOrder("p", OrderStatus::pending, 10)}
                              << QStringList{};
    }
    void recallable()
    {
        QFETCH(QList<Order>, received);
        QFETCH(QStringList, offered);
        QCOMPARE(idsOf(kitchen::recallable(received)), offered);
        // The label tells the cook what became of the order, so cancelled and served orders must
        // not read alike.
        for (const Order &order : kitchen::recallable(received))
            QCOMPARE(kitchen::recallRecord(order, kNow).value("statusText").toString(),
                     order.status == OrderStatus::cancelled ? "Annulée" : "Servie");
    }

    void kioskIds_data()
    {
        QTest::addColumn<QList<Order>>("orders");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << QList<Order>{} << QStringList{};
        // kiosk_2 comes first because it occurs first; the ids are neither sorted nor repeated.
        QTest::newRow("first occurrence, once each")
            << QList<Order>{makeOrder("a", OrderStatus::pending, 1, QStringLiteral("kiosk_2")),
                            makeOrder("b", OrderStatus::pending, 1, QStringLiteral("kiosk_1")),
                            makeOrder("c", OrderStatus::ready, 1, QStringLiteral("kiosk_2"))}
            << QStringList{"kiosk_2", "kiosk_1"};
        // A missing id and an empty one are treated alike, otherwise the filter would offer a
        // nameless kiosk.
        QTest::newRow("orders without a kiosk add none")
            << QList<Order>{makeOrder("a", OrderStatus::pending, 1, std::nullopt),
                            makeOrder("b", OrderStatus::pending, 1, QString()),
                            makeOrder("c", OrderStatus::pending, 1, QStringLiteral("kiosk_1"))}
            << QStringList{"kiosk_1"};
    }
    void kioskIds()
    {
        QFETCH(QList<Order>, orders);
        QFETCH(QStringList, ids);
        QCOMPARE(kitchen::kioskIds(orders), ids);
    }

    void newOrders_data()
    {
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QList<Order>>("orders");
        QTest::addColumn<QStringList>("arrived");
        const Order a = makeOrder("a", OrderStatus::pending, 60);
        const Order b = makeOrder("b", OrderStatus::pending, 30);
        QTest::newRow("same list") << QStringList{"a", "b"} << QList<Order>{a, b} << QStringList{};
        QTest::newRow("one more") << QStringList{"a"} << QList<Order>{b, a} << QStringList{"b"};
        // Only pending orders count as arrivals. An order first seen when another screen has
        // already started or finished it has nothing new to announce.
        QTest::newRow("a new one not pending is not new")
            << QStringList{"a"}
            << QList<Order>{a, makeOrder("c", OrderStatus::preparing, 1),
                            makeOrder("d", OrderStatus::completed, 1)}
            << QStringList{};
        QTest::newRow("a changed status is not new")
            << QStringList{"a"} << QList<Order>{makeOrder("a", OrderStatus::ready, 60)}
            << QStringList{};
        // `seen` holds ids of earlier lists as well, so an order that left and returned is not
        // announced again.
        QTest::newRow("seen before, back again")
            << QStringList{"a", "b"} << QList<Order>{b} << QStringList{};
        QTest::newRow("one gone, one new")
            << QStringList{"a"} << QList<Order>{b} << QStringList{"b"};
    }
    void newOrders()
    {
        QFETCH(QStringList, seen);
        QFETCH(QList<Order>, orders);
        QFETCH(QStringList, arrived);
        // The seen ids are a set, so their order does not matter; the arrivals come in the order
        // of the list.
        QCOMPARE(kitchen::newOrderIds(QSet<QString>(seen.begin(), seen.end()), orders), arrived);
    }

    void cardRecord_data()
    {
        QTest::addColumn<std::optional<int>>("number");
        QTest::addColumn<std::optional<QString>>("kioskId");
        QTest::addColumn<std::optional<OrderStatus>>("pending");
        QTest::addColumn<QString>("displayNumber");
        QTest::addColumn<QString>("kiosk");
        QTest::addColumn<QString>("pendingStatus");
        QTest::newRow("number of the day, a change on its way")
            << std::optional<int>(17) << std::optional<QString>("kiosk_2")
            << std::optional(OrderStatus::ready) << "17"
            << "kiosk_2"
            << "ready";
        // Without a number of the day the card shows the id without its "order_" prefix, so the
        // cook still has something to call out.
        QTest::newRow("no number, no kiosk, nothing pending")
            << std::optional<int>() << std::optional<QString>() << std::optional<OrderStatus>()
            << "1781085600000"
            << ""
            << "";
    }
    void cardRecord()
    {
        QFETCH(std::optional<int>, number);
        QFETCH(std::optional<QString>, kioskId);
        QFETCH(std::optional<OrderStatus>, pending);
        QFETCH(QString, displayNumber);
        QFETCH(QString, kiosk);
        QFETCH(QString, pendingStatus);
        // 16 minutes before noon gives both the 11:44 and the first urgent minute under the
        // default thresholds.
        Order order = makeOrder("order_1781085600000", OrderStatus::preparing, 16 * 60, kioskId);
        order.number = number;
        const QVariantMap record = kitchen::cardRecord(order, kNow, pending);
        QCOMPARE(record.value("id").toString(), order.id);
        QCOMPARE(record.value("displayNumber").toString(), displayNumber);
        QCOMPARE(record.value("time").toString(), QStringLiteral("11:44"));
        QCOMPARE(record.value("kioskId").toString(), kiosk);
        // The card keeps the status the kiosk last gave, even in the row where "ready" is on its
        // way; the wish is carried apart, in pendingStatus.
        QCOMPARE(record.value("status").toString(), QStringLiteral("preparing"));
        QCOMPARE(record.value("urgent").toBool(), true);
        QCOMPARE(record.value("pending").toBool(), pending.has_value());
        QCOMPARE(record.value("pendingStatus").toString(), pendingStatus);
        const QVariantList items = record.value("items").toList();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toMap().value("quantity").toInt(), 2);
        QCOMPARE(items.at(0).toMap().value("name").toString(), QStringLiteral("Burger"));
    }

    // A line's options and the service mode reach the card as the kiosk
    // stored them, through its API as through this device's own database:
    // in the line's order, removals in capitals and marked, a meal's parts
    // marked; a mode only when the customer was asked.
    void optionsReachTheCard_data()
    {
        QTest::addColumn<bool>("throughKiosk");
        QTest::addColumn<std::optional<ServiceMode>>("mode");
        QTest::addColumn<QString>("modeName");
        QTest::newRow("kiosk, take away")
            << true << std::optional(ServiceMode::takeAway) << "takeAway";
        QTest::newRow("kiosk, not asked") << true << std::optional<ServiceMode>() << "";
        QTest::newRow("this device, eat in")
            << false << std::optional(ServiceMode::eatIn) << "eatIn";
    }
    void optionsReachTheCard()
    {
        QFETCH(bool, throughKiosk);
        QFETCH(std::optional<ServiceMode>, mode);
        QFETCH(QString, modeName);

        CartItem meal = test::orderLine("prod_meal", "Menu Burger", 950, 1);
        // One option of each kind: two parts with a product id, a removal, and an extra. Their
        // order here is the order expected on the card.
        meal.options = {
            chosenOption("burger", "Burger classique", 0, QStringLiteral("prod_burger")),
            chosenOption("drink", "Cola (grand)", 50, QStringLiteral("prod_cola_large")),
            chosenOption("removals", "Sans oignons", 0), chosenOption("extras", "Cheddar", 100)};
        Order order = test::kioskOrder(
            "order_1", {meal, test::orderLine("prod_2", "Frites", 200, 1)}, kNow.addSecs(-60));
        order.serviceMode = mode;
        (throughKiosk ? m_kiosk->database : *m_localDatabase).storeOrder(order);

        // The cast gives both branches of the conditional a common type, as the two data sources
        // are different classes behind StaffData.
        auto controller =
            openOn(throughKiosk ? static_cast<StaffData *>(m_kioskData.get()) : m_localData.get());
        QVERIFY(controller);
        QCOMPARE(controller->pendingOrders()->rowCount(), 1);
        const QVariantMap record = controller->pendingOrders()->get(0);
        QCOMPARE(record.value("serviceMode").toString(), modeName);
        const QVariantList items = record.value("items").toList();
        QCOMPARE(items.size(), 2);
        QStringList texts;
        QList<bool> removals;
        QList<bool> parts;
        for (const QVariant &value : items.at(0).toMap().value("options").toList()) {
            texts << value.toMap().value("text").toString();
            removals << value.toMap().value("removal").toBool();
            parts << value.toMap().value("part").toBool();
        }
        // The first character tells the kind: ">" for a meal's part, "-" for a removal, "+" for an
        // extra. The capitals are applied to removals alone.
        QCOMPARE(texts, (QStringList{"> Burger classique", "> Cola (grand)", "- SANS OIGNONS",
                                     "+ Cheddar"}));
        QCOMPARE(removals, (QList<bool>{false, false, true, false}));
        QCOMPARE(parts, (QList<bool>{true, true, false, false}));
        // A line without options gives an empty list, not an entry with empty text.
        QVERIFY(items.at(1).toMap().value("options").toList().isEmpty());
    }

    // What is kept in the settings store reads back as it was.
    void pendingChangesRoundTrip()
    {
        // The three entries cover what could be lost on the way: different statuses, a time with
        // half a second in it, and an order that was not on the board.
        const QList<PendingChange> changes = {
            {"order_1", OrderStatus::ready, kNow.addSecs(-30), true},
            {"order_2", OrderStatus::cancelled, kNow, true},
            {"order_3", OrderStatus::preparing, kNow.addMSecs(-1500), false},
        };
        QCOMPARE(kitchen::pendingChangesFromJson(kitchen::pendingChangesToJson(changes)), changes);
        QCOMPARE(kitchen::pendingChangesFromJson(kitchen::pendingChangesToJson({})),
                 QList<PendingChange>{});
    }

    // Text that cannot be read loses only what cannot be read.
    void pendingChangesUnreadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("read"); // "order:status"
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("not JSON") << "{oops" << QStringList{};
        QTest::newRow("an object, not a list") << R"({"orderId": "order_1"})" << QStringList{};
        // One bad entry does not cost the others: order_1 has a status nobody knows and goes,
        // order_2 stays. The rows give no time and no board flag either, so their absence does not
        // make an entry unreadable.
        QTest::newRow("unknown status left out") << R"([{"orderId": "order_1", "status": "eaten"},
                  {"orderId": "order_2", "status": "ready"}])"
                                                 << QStringList{"order_2:ready"};
        QTest::newRow("no order id left out")
            << R"([{"status": "ready"}, 7, {"orderId": "order_3", "status": "completed"}])"
            << QStringList{"order_3:completed"};
        // The later entry takes the place of the earlier one and also its own position, so order_1
        // is read after order_2. Keeping both would send a status that the cook has since
        // replaced.
        QTest::newRow("one change per order, the later one")
            << R"([{"orderId": "order_1", "status": "completed"},
                  {"orderId": "order_2", "status": "ready"},
                  {"orderId": "order_1", "status": "preparing"}])"
            << QStringList{"order_2:ready", "order_1:preparing"};
    }
    void pendingChangesUnreadable()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, read);
        QStringList changes;
        for (const PendingChange &c : kitchen::pendingChangesFromJson(text))
            changes << c.orderId + u':' + statusName(c.status);
        QCOMPARE(changes, read);
    }

    void settledBy_data()
    {
        QTest::addColumn<PendingChange>("change");
        QTest::addColumn<QList<Order>>("list");
        QTest::addColumn<bool>("settled");
        // The list has order_1 and order_2 but no order_9, so rows about order_9 ask what an
        // absent order means.
        const QList<Order> list = {makeOrder("order_1", OrderStatus::pending, 60),
                                   makeOrder("order_2", OrderStatus::ready, 30)};
        QTest::newRow("not yet at its status")
            << change("order_1", OrderStatus::ready) << list << false;
        QTest::newRow("shown at its status")
            << change("order_2", OrderStatus::ready) << list << true;
        QTest::newRow("served: gone from the list")
            << change("order_9", OrderStatus::completed) << list << true;
        // For an order that was on the board, absence means that it was finished elsewhere.
        // Sending "ready" now would bring it back, so the change counts as settled.
        QTest::newRow("made ready, gone meanwhile")
            << change("order_9", OrderStatus::ready) << list << true;
        // The same absence read the other way: an order being brought back is not in the list
        // until the kiosk has taken the change, so the change must still be sent.
        QTest::newRow("brought back, not there yet")
            << change("order_9", OrderStatus::ready, false) << list << false;
        QTest::newRow("brought back, there")
            << change("order_2", OrderStatus::ready, false) << list << true;
        QTest::newRow("brought back, at another status")
            << change("order_1", OrderStatus::ready, false) << list << false;
    }
    void settledBy()
    {
        QFETCH(PendingChange, change);
        QFETCH(QList<Order>, list);
        QFETCH(bool, settled);
        QCOMPARE(kitchen::isSettledBy(change, list), settled);
    }

    // ---- The controller ------------------------------------------------------

    // The same list again changes nothing a view would redraw; a new order
    // is one insertion; a status change moves one card between columns.
    void columnsChangeOnlyWhereTheListChanged()
    {
        DatabaseService &db = *m_localDatabase;
        // The clock is moved before each store to give the two orders different ages, which fixes
        // their rows: order_a first, order_b second.
        m_clock->set(kNow.addSecs(-300));
        db.storeOrder(makeOrder("order_a", OrderStatus::pending, 300));
        m_clock->set(kNow.addSecs(-200));
        db.storeOrder(makeOrder("order_b", OrderStatus::pending, 200));
        m_clock->set(kNow);
        auto controller = openOn(m_localData.get());
        QVERIFY(controller);
        QCOMPARE(controller->pendingOrders()->count(), 2);
        ModelSpy pending(controller->pendingOrders());
        ModelSpy ready(controller->readyOrders());

        // The baseline: a second read of an unchanged list must not send a single signal, or views
        // would redraw and lose their place at each poll.
        QVERIFY(reread(*controller));
        QCOMPARE(pending.total(), 0);
        QCOMPARE(ready.total(), 0);

        db.storeOrder(makeOrder("order_c", OrderStatus::pending, 0));
        QVERIFY(reread(*controller));
        QCOMPARE(pending.inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. The two older orders hold rows 0 and 1,
        // so the newest gets 2.
        QCOMPARE(pending.inserted.at(0).at(1).toInt(), 2); // at the end: the newest
        QCOMPARE(pending.total(), 1);
        QCOMPARE(controller->chime()->playRequests(), 1);

        pending.clear();
        db.updateOrderStatus("order_b", OrderStatus::ready);
        QVERIFY(reread(*controller));
        // Either way of leaving the column is accepted, a removal or a move; insertions and
        // changes in that column are not, as the neighbours stay as they are.
        QCOMPARE(pending.removed.size() + pending.moved.size() > 0, true);
        QCOMPARE(pending.inserted.size(), 0);
        QCOMPARE(pending.changed.size(), 0);
        QCOMPARE(ready.inserted.size(), 1);
        QCOMPARE(controller->pendingOrders()->indexOf("order_b"), -1);
        QCOMPARE(controller->readyOrders()->indexOf("order_b"), 0);
        // Still the one request for order_c: an order that turns ready does not ring.
        QCOMPARE(controller->chime()->playRequests(), 1);
    }

    // As the clock moves, only the card that turns urgent is told.
    void urgencyTouchesOnlyTheLateCard()
    {
        // 15:30 old at kNow, so the 30 seconds added below bring it to exactly 16:00, the first
        // urgent moment.
        m_clock->set(kNow.addSecs(-(15 * 60 + 30)));
        m_localDatabase->storeOrder(makeOrder("order_late", OrderStatus::pending, 0));
        m_clock->set(kNow.addSecs(-60));
        m_localDatabase->storeOrder(makeOrder("order_new", OrderStatus::pending, 0));
        m_clock->set(kNow);
        auto controller = openOn(m_localData.get());
        QVERIFY(controller);
        RecordListModel *pending = controller->pendingOrders();
        const int late = pending->indexOf("order_late");
        QCOMPARE(pending->get(late).value("urgent").toBool(), false);
        ModelSpy spy(pending);

        // The clock has not moved since the read, so a check on its own must tell the view
        // nothing.
        controller->reevaluateUrgency();
        QCOMPARE(spy.total(), 0);

        // The times are chosen so that order_new goes from 60 to 90 seconds and stays at 1 whole
        // minute. Its age text therefore does not change either, and the single signal belongs to
        // the late card; a longer step would touch both.
        m_clock->advance(30 * 1000);
        controller->reevaluateUrgency();
        QCOMPARE(spy.total(), 1);
        QCOMPARE(spy.changed.size(), 1);
        QCOMPARE(spy.changed.at(0).at(0).toModelIndex().row(), late);
        QCOMPARE(pending->get(late).value("urgent").toBool(), true);
        QCOMPARE(pending->get(pending->indexOf("order_new")).value("urgent").toBool(), false);
    }

    // The chime's sound is built into the program: a PCM WAV file.
    void chimeSoundIsBuiltIn()
    {
        KitchenChime chime;
        QCOMPARE(chime.source().scheme(), QStringLiteral("qrc"));
        // QFile wants a resource as ":/path" where the URL says "qrc:/path", hence the colon
        // before the URL's path.
        QFile file(QLatin1Char(':') + chime.source().path());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // 36 bytes reach to the end of the format block of a plain PCM file: 12 bytes of RIFF
        // header, 8 of block header and 16 of format.
        const QByteArray head = file.read(36);
        QCOMPARE(head.left(4), QByteArray("RIFF"));
        // Starts at byte 8 because bytes 4 to 7 hold the file size, which changes with the sound.
        QCOMPARE(head.mid(8, 8), QByteArray("WAVEfmt "));
        // The format code is a little-endian 16-bit value at offset 20, read so that the check
        // also holds on a big-endian machine.
        QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 20), quint16(1)); // PCM
        QVERIFY(file.size() > 1000);
    }

    // The chime: never for the first list, once per list with new orders,
    // not for an order seen before that comes back (an undone "Servie"),
    // and not at all while muted (remembered in the settings store).
    void chimeAndMute()
    {
        m_localDatabase->storeOrder(makeOrder("order_a", OrderStatus::pending, 0));
        m_localDatabase->storeOrder(makeOrder("order_b", OrderStatus::ready, 0));
        auto controller = openOn(m_localData.get());
        QVERIFY(controller);
        // The orders of the first list were there before the screen was opened, so they become
        // known without a sound.
        QCOMPARE(controller->chime()->playRequests(), 0);

        // Served and read, then set back to ready and read again, so that order_b really leaves
        // the board and returns between two lists.
        m_localDatabase->updateOrderStatus("order_b", OrderStatus::completed);
        QVERIFY(reread(*controller));
        m_localDatabase->updateOrderStatus("order_b", OrderStatus::ready);
        QVERIFY(reread(*controller));
        QCOMPARE(controller->readyOrders()->indexOf("order_b"), 0);
        QCOMPARE(controller->chime()->playRequests(), 0);

        controller->setMuted(true);
        // The key is written out instead of using the constant, so a renamed key, which would make
        // kitchens forget their choice, fails here.
        QCOMPARE(SettingsStore::instance().value("kitchen/muted").toBool(), true);
        QSignalSpy arrived(controller.get(), &KitchenDisplayController::newOrdersArrived);
        m_localDatabase->storeOrder(makeOrder("order_c", OrderStatus::pending, 0));
        QVERIFY(reread(*controller));
        QCOMPARE(controller->chime()->playRequests(), 0);
        // Muting silences the chime alone: the signal still comes with the new id, so the screen
        // can mark the order.
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toStringList(), QStringList{"order_c"});

        // A new controller starts muted.
        KitchenDisplayController again(m_localData.get());
        // Checked without open(): the constructor already reads the stored choice, so a restarted
        // screen cannot ring before its first list.
        QVERIFY(again.isMuted());
    }

    // A slow kiosk: polled faster than it answers and told of changes
    // meanwhile, the board still reads one list at a time, and every
    // read gives a list.
    void readsNeverOverlap()
    {
        FakeKioskHttp slow;
        QVERIFY(slow.listen());
        slow.setAnswer("GET", "/api/orders/open", 200, "[]");
        // Each answer takes 150 ms while a poll is due every 20 ms, so several polls fall due
        // during each read.
        slow.setDelayMs("/api/orders/open", 150);
        HttpClientService client;
        client.setPort(slow.port());
        client.setKioskIp(slow.host());
        KioskStaffData data(client);
        KitchenDisplayController controller(&data);
        controller.setPollIntervalMs(20);
        controller.open();
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(30);
            // Stands in for the kiosk telling of a change. Such a notice asks for a read as a poll
            // does, and must not start one beside the read under way.
            emit data.ordersChanged();
        }
        // Three requests prove that reading goes on; with a single one the limit checked next
        // would hold by itself.
        QTRY_VERIFY(slow.requestCount("/api/orders/open") >= 3);
        QCOMPARE(slow.maxInFlight("/api/orders/open"), 1);
        // A read dropped in favour of a newer one would show up as a failure here, so this checks
        // that the reads were left to finish.
        QVERIFY(!controller.isOffline());
    }

    // The board's claims: a first read that fails knows nothing; a read
    // that fails after a good one keeps the list and is stale until the
    // next good read.
    void whatTheBoardKnows()
    {
        m_kiosk->store(*m_clock, "order_1", OrderStatus::pending, 60);
        m_kiosk->stop();
        // Built here and not through openOn(), because the state before open() is checked as well:
        // the board counts as loading from the start.
        auto controller = std::make_unique<KitchenDisplayController>(m_kioskData.get());
        QVERIFY(controller->isLoading());
        controller->open();
        QTRY_VERIFY(!controller->isLoading());
        // Unknown and stale exclude each other. Without a single good list the board cannot say
        // that there are no orders; stale is for a list that was once good.
        QVERIFY(controller->isUnknown());
        QVERIFY(!controller->isStale());
        QVERIFY(!controller->lastUpdate().isValid());
        QCOMPARE(controller->shownCount(), 0);

        QVERIFY(m_kiosk->start());
        QVERIFY(reread(*controller));
        QVERIFY(!controller->isUnknown() && !controller->isStale());
        QCOMPARE(controller->lastUpdate(), kNow);
        QCOMPARE(idsOf(controller->orders()), QStringList{"order_1"});

        m_kiosk->stop();
        // Seven seconds pass before the failing read, so a board that wrongly stamped that read
        // would show a different time. After the kiosk is back, the next good read does take the
        // new time.
        m_clock->advance(7000);
        QVERIFY(reread(*controller));
        QVERIFY(controller->isStale());
        QVERIFY(!controller->isUnknown());
        QCOMPARE(controller->lastUpdate(), kNow);
        QCOMPARE(controller->shownCount(), 1);

        QVERIFY(m_kiosk->start());
        QVERIFY(reread(*controller));
        QVERIFY(!controller->isStale());
        QCOMPARE(controller->lastUpdate(), kNow.addMSecs(7000));
    }

    // "Prêt" while the kiosk is away: kept in the settings store, shown on
    // its card, told once however often it is tried, sent when the kiosk is
    // back; then the card moves and nothing is kept.
    void changeWaitsForTheKiosk()
    {
        m_kiosk->store(*m_clock, "order_1", OrderStatus::pending, 60);
        auto controller = openOn(m_kioskData.get());
        QVERIFY(controller);
        // Short polls, so that the retries happen within the test; set after the first good read,
        // because the card must already be there.
        controller->setPollIntervalMs(50);
        m_kiosk->stop();
        QSignalSpy notices(controller.get(), &KitchenDisplayController::notice);

        controller->updateOrderStatus("order_1", "ready");
        // Checked without waiting: the change is counted and stored within the call, so it
        // survives a kitchen that stops before the request ends.
        QCOMPARE(controller->pendingChangeCount(), 1);
        const QList<PendingChange> kept = kitchen::pendingChangesFromJson(storedPending());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.at(0).orderId, QStringLiteral("order_1"));
        QCOMPARE(kept.at(0).status, OrderStatus::ready);
        QCOMPARE(kept.at(0).at, kNow);
        // Still in the pending column, with the mark on it. The card moves when a list shows the
        // new status, not when the cook presses.
        const QVariantMap card = controller->pendingOrders()->get(0);
        QCOMPARE(card.value("id").toString(), QStringLiteral("order_1"));
        QCOMPARE(card.value("pending").toBool(), true);
        QCOMPARE(card.value("pendingStatus").toString(), QStringLiteral("ready"));

        QTRY_VERIFY(controller->isStale());
        // Several ticks, each trying again.
        QTest::qWait(400);
        // At 50 ms there is time for several attempts in 400 ms, yet the cook is told once. The
        // second argument is false for a failure and true for a success, as the last notice below
        // shows.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
                 QString::fromUtf8(KitchenDisplayController::kUnreachableNotice));
        QCOMPARE(notices.at(0).at(1).toBool(), false);
        QCOMPARE(controller->pendingOrders()->indexOf("order_1"), 0);
        QCOMPARE(m_kiosk->statusOf("order_1"), OrderStatus::pending);

        QVERIFY(m_kiosk->start());
        // The kiosk returns on the same port, so the next poll reaches it with no action from the
        // cook.
        QTRY_COMPARE(controller->readyOrders()->indexOf("order_1"), 0);
        QCOMPARE(m_kiosk->statusOf("order_1"), OrderStatus::ready);
        QTRY_COMPARE(controller->pendingChangeCount(), 0);
        QCOMPARE(controller->readyOrders()->get(0).value("pending").toBool(), false);
        // The key is removed when nothing waits; an empty list is not left in the store.
        QVERIFY(
            !SettingsStore::instance().contains(QString::fromLatin1(kitchen::kPendingChangesKey)));
        QCOMPARE(notices.last().at(0).toString(), QStringLiteral("Commande 1 mise à jour"));
        QCOMPARE(notices.last().at(1).toBool(), true);

        // Away again: the first change of this outage is told again.
        m_kiosk->stop();
        // The success in between ended the first outage, so the notice is due once more; without
        // that it would stay silent for good after its first use.
        controller->updateOrderStatus("order_1", "completed");
        QTRY_COMPARE(notices.last().at(0).toString(),
                     QString::fromUtf8(KitchenDisplayController::kUnreachableNotice));
    }

    // Changes kept by a kitchen that stopped are shown and sent by the next
    // one; a change the kiosk does not know is dropped with its reason; one
    // that the list already shows done is dropped silently.
    void keptChangesAfterARestart()
    {
        m_kiosk->store(*m_clock, "order_1", OrderStatus::pending, 90);
        m_kiosk->store(*m_clock, "order_2", OrderStatus::ready, 60);
        m_kiosk->store(*m_clock, "order_3", OrderStatus::ready, 30);
        m_kiosk->stop();
        // Each entry ends differently. order_1 and order_2 have to be sent. order_3 is already
        // ready and is settled by the list. order_gone is marked as not on the board, so its
        // absence does not settle it: it is sent, and the kiosk refuses it. Marked as on the
        // board, it would be dropped without a word.
        SettingsStore::instance().setValue(
            QString::fromLatin1(kitchen::kPendingChangesKey),
            kitchen::pendingChangesToJson({change("order_1", OrderStatus::ready),
                                           change("order_2", OrderStatus::cancelled),
                                           change("order_3", OrderStatus::ready),
                                           change("order_gone", OrderStatus::completed, false)}));

        auto controller = std::make_unique<KitchenDisplayController>(m_kioskData.get());
        // Counted before open(), so the changes were loaded by the constructor.
        QCOMPARE(controller->pendingChangeCount(), 4);
        QSignalSpy notices(controller.get(), &KitchenDisplayController::notice);
        controller->open();
        QTRY_VERIFY(controller->isUnknown());
        // A failed read says nothing about the orders, so it neither settles nor drops a change.
        QCOMPARE(controller->pendingChangeCount(), 4);

        QVERIFY(m_kiosk->start());
        controller->setPollIntervalMs(50);
        QTRY_COMPARE(controller->pendingChangeCount(), 0);
        // order_2 is cancelled and leaves the board; order_1 and order_3 stay, oldest first with
        // 90 and 30 seconds.
        QTRY_COMPARE(controller->shownCount(), 2);
        QCOMPARE(m_kiosk->statusOf("order_1"), OrderStatus::ready);
        QCOMPARE(m_kiosk->statusOf("order_2"), OrderStatus::cancelled);
        QCOMPARE(idsOf(controller->orders()), QStringList({"order_1", "order_3"}));
        QStringList texts;
        for (const QList<QVariant> &notice : std::as_const(notices))
            texts << notice.at(0).toString();
        QVERIFY2(texts.contains(QStringLiteral("Erreur: Order not found")),
                 qPrintable(texts.join('|')));
        QVERIFY(
            !SettingsStore::instance().contains(QString::fromLatin1(kitchen::kPendingChangesKey)));
    }

    // Undo: "Servie" and "Annuler" bring the order back to its status
    // within the window, through the same pending changes; not after it.
    void undo_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<OrderStatus>("before");
        QTest::addColumn<QString>("text");
        // `before` is the status the order is stored with and must return to. The two rows use
        // different ones, so an undo that went back to a fixed status would fail in one of them.
        QTest::newRow("served") << "completed" << OrderStatus::ready << "Commande 1 servie";
        QTest::newRow("cancelled") << "cancelled" << OrderStatus::preparing << "Commande 1 annulée";
    }
    void undo()
    {
        QFETCH(QString, status);
        QFETCH(OrderStatus, before);
        QFETCH(QString, text);
        m_kiosk->store(*m_clock, "order_1", before, 60);
        auto controller = openOn(m_kioskData.get());
        QVERIFY(controller);
        // Long enough for the change to be sent and read back before undo() is called below, short
        // enough to wait out at the end. On a shorter window the first undo would come too late
        // and do nothing.
        controller->setUndoWindowMs(300);

        controller->updateOrderStatus("order_1", status);
        // The offer stands at once, before the kiosk has answered, since the cook may notice a
        // wrong press immediately.
        QVERIFY(controller->isUndoAvailable());
        QCOMPARE(controller->undoText(), text);
        QTRY_COMPARE(controller->shownCount(), 0);
        QCOMPARE(m_kiosk->statusOf("order_1"), *statusFromName(status));

        controller->undo();
        QVERIFY(!controller->isUndoAvailable());
        QTRY_COMPARE(controller->shownCount(), 1);
        // The board shows the order again only after a list contained it, so the kiosk already has
        // the old status when this is read.
        QCOMPARE(m_kiosk->statusOf("order_1"), before);
        QTRY_COMPARE(controller->pendingChangeCount(), 0);

        // Again, left alone past the window: no way back.
        controller->updateOrderStatus("order_1", status);
        // Undo ends by its own timer, with no further action; the check waits for that before
        // trying.
        QTRY_VERIFY(!controller->isUndoAvailable());
        QTRY_COMPARE(controller->shownCount(), 0);
        controller->undo();
        // Time for a change sent by mistake to reach the kiosk, as the checks that follow look for
        // something that must not happen.
        QTest::qWait(100);
        QCOMPARE(m_kiosk->statusOf("order_1"), *statusFromName(status));
        QCOMPARE(controller->pendingChangeCount(), 0);
    }
};

// Provides a main() with a QCoreApplication, so the test runs without a display; signals, timers
// and the loopback network need no more than its event loop.
QTEST_GUILESS_MAIN(TestKitchenBoard)
#include "tst_kitchen_board.moc"
