// The administration's monitoring table and the frame's banner: the 20
// newest rows and their cells (cancelled orders as such), and what the
// frame says above its sections as they report their reads of the kiosk.
// The cloud synchronisation's part: the state and the resend over both
// places staff data comes from (the kiosk answers what its own local data
// does, its last failure and next attempt included), the set-aside rows'
// cells and the status line.
// The figures themselves are the kiosk's, shown alike on every staff
// screen: tst_dashboard checks them on the three screens at once.

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/admin/admin_dashboard_controller.h"
#include "screens/admin/system_monitoring.h"
#include "screens/admin/system_monitoring_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/sync/sync_service.h"
#include "support/backoffice_fixture.h"
#include "support/staff_places.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;
using namespace velmo::monitoring;

namespace {

// The fixed day behind the orders and both manual clocks. Expected texts such as
// 2026-12-15T11:00:00.000 and 15/12 spell it out, so changing it means changing them too.
const QDate kToday(2026, 12, 15);

// Builds an order with the restaurant, kiosk and product held constant. The total is set apart
// from the lines, so a row showing 1250.00 can only have taken it from the order: five articles at
// 1.0 would give 5. The number of the day stays unset, which lets the cases try the fallback on
// the id.
Order order(const QString &id, OrderStatus status, const QDateTime &createdAt, double total,
            QList<int> quantities = {1})
{
    Order o;
    o.id = id;
    o.restaurantId = QStringLiteral("restaurant_1");
    o.status = status;
    o.createdAt = createdAt;
    o.totalPrice = total;
    o.kioskId = QStringLiteral("kiosk_1");
    // One line per quantity: {2, 3} gives two lines and five articles, and an empty list gives an
    // order without lines.
    for (int quantity : quantities)
        o.items.append(
            CartItem{Product::lineProduct(QStringLiteral("prod_1"), QStringLiteral("Burger"), 1.0),
                     quantity});
    return o;
}

QDateTime at(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second));
}

// Turns a staff data coroutine into a plain value. QCoro's wait runs an event loop until the task
// ends, so timers and sockets of the same thread, a kiosk in this process included, go on working
// meanwhile.
template <typename T> T waited(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Fills only the fields the status line cases vary; the set-aside count and rows keep their
// defaults.
SyncState syncState(bool enabled, int waiting, const QString &lastError = {},
                    const QDateTime &nextAttempt = {})
{
    SyncState state;
    state.enabled = enabled;
    state.waiting = waiting;
    state.lastError = lastError;
    state.nextAttempt = nextAttempt;
    return state;
}

} // namespace

// QTest columns travel through QVariant, which has to know these optional types. The macro must
// stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(std::optional<SyncState>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestAdminMonitoring : public QObject
{
    Q_OBJECT

private slots:
    // Twenty-five orders, handed over out of time order: the table keeps
    // the twenty newest, newest first.
    void recentRowsKeepTheTwentyNewest()
    {
        QList<Order> orders;
        for (int i = 0; i < 25; ++i) {
            // 7 and 25 share no factor, so the minutes come as 0, 7, 14, 21, 3 and so on without a
            // repeat. The id carries the minute, which lets the check below tell the order of the
            // rows from the ids alone.
            const int minute = (i * 7) % 25; // every minute 0..24 once
            orders.append(order(QStringLiteral("order_%1").arg(minute), OrderStatus::pending,
                                at(kToday, 10, minute), 1.0));
        }
        // Row 0 must be minute 24 and row 19 minute 5; the orders of minutes 0 to 4 fall out of
        // the table.
        const QList<QVariantMap> rows = recentOrderRows(orders);
        QCOMPARE(rows.size(), kRecentOrderCount);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).value("id").toString(), QStringLiteral("order_%1").arg(24 - i));
    }

    // Each case lists only the cells it cares about; a key left out of the expected map is not
    // compared.
    void rowCells_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QVariantMap>("expected");

        // With no number of the day, the number cell is the id without its "order_" prefix. The
        // articles are the quantities added up, 2 + 3 = 5, not the count of lines, and 4 March at
        // 7:05 shows that day, month and hour are padded to two digits.
        Order plain = order("order_1765800000123", OrderStatus::preparing,
                            at(QDate(2026, 3, 4), 7, 5), 1250.0, {2, 3});
        QTest::newRow("id number, two-digit time")
            << plain << QVariantMap{{"number", "1765800000123"},
                                    {"time", "04/03 07:05"},
                                    {"articles", 5},
                                    {"totalText", "1250.00 DZD"},
                                    {"status", "preparing"},
                                    {"statusText", "En préparation"},
                                    {"kioskId", "kiosk_1"}};
        // A number of the day wins over the one in the id, and an order without a kiosk shows a
        // dash.
        Order numbered = plain;
        numbered.number = 42;
        numbered.kioskId.reset();
        numbered.status = OrderStatus::completed;
        QTest::newRow("number of the day, no kiosk")
            << numbered << QVariantMap{{"number", "42"},        {"time", "04/03 07:05"},
                                       {"articles", 5},         {"totalText", "1250.00 DZD"},
                                       {"status", "completed"}, {"statusText", "Terminé"},
                                       {"kioskId", "-"}};
        // A cancelled order keeps its number and its total in the table; only the status cells
        // differ from the case before.
        Order cancelled = numbered;
        cancelled.status = OrderStatus::cancelled;
        QTest::newRow("cancelled") << cancelled
                                   << QVariantMap{{"number", "42"},
                                                  {"status", "cancelled"},
                                                  {"statusText", "Annulée"},
                                                  {"totalText", "1250.00 DZD"}};
        Order empty =
            order("order_7", OrderStatus::ready, at(QDate(2026, 12, 31), 23, 59), 0.0, {});
        // Present but empty, unlike the reset value above: both must end as a dash.
        empty.kioskId = QString();
        QTest::newRow("no line, empty kiosk")
            << empty << QVariantMap{{"number", "7"},     {"time", "31/12 23:59"},
                                    {"articles", 0},     {"totalText", "0.00 DZD"},
                                    {"status", "ready"}, {"statusText", "Prêt"},
                                    {"kioskId", "-"}};
        Order waiting = empty;
        waiting.status = OrderStatus::pending;
        QTest::newRow("pending") << waiting << QVariantMap{{"statusText", "En attente"}};
    }

    void rowCells()
    {
        QFETCH(Order, order);
        QFETCH(QVariantMap, expected);
        const QVariantMap row = recentOrderRow(order);
        // Cells are compared as text, so the number 5 matches "5". A key missing from the row
        // reads as an empty string and fails against the texts expected here.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
        QCOMPARE(row.value("restaurantId").toString(), QStringLiteral("restaurant_1"));
        QCOMPARE(row.value("id").toString(), order.id);
    }

    // The status line under the synchronisation's figures.
    void syncStatusLines_data()
    {
        QTest::addColumn<std::optional<SyncState>>("state");
        QTest::addColumn<QString>("line");
        const QDateTime next = at(kToday, 15, 36, 9);
        // No state at all is a different case from a state that says disabled: the first line must
        // not claim that the synchronisation is off.
        QTest::newRow("not read") << std::optional<SyncState>()
                                  << "État de la synchronisation inconnu";
        QTest::newRow("off") << std::optional(syncState(false, 0))
                             << "Synchronisation cloud désactivée";
        QTest::newRow("up to date") << std::optional(syncState(true, 0)) << "À jour";
        QTest::newRow("one waiting")
            << std::optional(syncState(true, 1)) << "1 opération en attente d'envoi";
        // The longest line: the plural from the count, then the failure, then the next attempt
        // with its seconds.
        QTest::newRow("failing")
            << std::optional(syncState(true, 12, "HTTP 503", next))
            << "12 opérations en attente d'envoi — dernier échec : HTTP 503 — prochain essai à "
               "15:36:09";
    }

    void syncStatusLines()
    {
        QFETCH(std::optional<SyncState>, state);
        QFETCH(QString, line);
        QCOMPARE(SystemMonitoringController::syncStatusLine(state), line);
    }

    void setAsideCells_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<std::optional<int>>("number");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("an order with its number")
            << "INSERT" << std::optional<int>(42)
            << QVariantMap{{"order", "42"}, {"operation", "Envoi de la commande"}};
        // Without an order number, the order cell falls back on the record id.
        QTest::newRow("a status change, no number")
            << "UPDATE" << std::optional<int>()
            << QVariantMap{{"order", "order_17"}, {"operation", "Changement de statut"}};
        // An operation without a wording of its own is shown as it is stored.
        QTest::newRow("another operation")
            << "DELETE" << std::optional<int>() << QVariantMap{{"operation", "DELETE"}};
    }

    void setAsideCells()
    {
        QFETCH(QString, operation);
        QFETCH(std::optional<int>, number);
        QFETCH(QVariantMap, expected);
        sync_queue::SetAsideRow row;
        row.id = 9;
        row.recordId = QStringLiteral("order_17");
        row.orderNumber = number;
        row.operation = operation;
        row.reason = QStringLiteral("refused with HTTP 422");
        // The queue keeps its times as ISO text; the time cell must turn this one into 15/12
        // 07:05.
        row.createdAt = QStringLiteral("2026-12-15T07:05:00.000");
        const QVariantMap cells = SystemMonitoringController::setAsideRow(row);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(cells.value(it.key()).toString(), it.value().toString());
        QCOMPARE(cells.value("rowId").toLongLong(), 9);
        QCOMPARE(cells.value("orderId").toString(), QStringLiteral("order_17"));
        QCOMPARE(cells.value("reason").toString(), QStringLiteral("refused with HTTP 422"));
        QCOMPARE(cells.value("time").toString(), QStringLiteral("15/12 07:05"));
    }

    // The synchronisation's state and the resend, on the device's own
    // stores and through a real kiosk: the counts, the set-aside rows with
    // their order and reason, the last failure and next attempt of the
    // service started on that database; the resend puts the rows back,
    // oldest first; the monitoring shows it all and sends them again.
    void syncStateAndResend_data() { test::StaffPlaces::addPlaceRows(); }

    void syncStateAndResend()
    {
        QFETCH(bool, onKiosk);
        // Declared first so that it is removed last, after the objects that keep their files in it
        // are gone.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SettingsStore::instance().reopen(dir.filePath(QStringLiteral("settings.ini")));
        ManualClock clock(QDateTime(kToday, QTime(11, 0)));
        Clock::setInstance(&clock);
        // Runs once the service and the places below are destroyed but before the clock is, so
        // they end on the manual clock and the global pointer never outlives it. Reopening the
        // settings also lets go of the file in the temporary directory.
        const auto restore = qScopeGuard([] {
            Clock::setInstance(nullptr);
            SettingsStore::instance().reopen();
        });
        // Port 1 on the loopback address: sending fails on this machine, with no outside server
        // involved.
        SettingsStore::instance().setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting),
                                           QStringLiteral("http://127.0.0.1:1/api"));
        test::StaffPlaces places(dir.path());
        DatabaseService &database = places.ownDatabase();
        // The kiosk opens on the same database, so both places answer from one queue and the
        // checks below hold for either.
        if (onKiosk)
            QVERIFY(places.startKiosk(&database));

        // Storing an order queues an INSERT and changing its status queues an UPDATE. The clock
        // moves a minute after the first, so the time expected on that row, 11:00, can only be the
        // moment it was queued.
        database.storeOrder(order(QStringLiteral("order_1"), OrderStatus::pending, {}, 5.0));
        clock.advance(60'000);
        database.storeOrder(order(QStringLiteral("order_2"), OrderStatus::pending, {}, 5.0));
        database.updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        // The oldest waiting row, the INSERT of order_1.
        const qint64 refused = sync_queue::waitingRows(database.database(), 0, 1).first().id;
        // One row is named but two end up set aside: the UPDATE of order_1 cannot go before its
        // INSERT and follows it. Only the INSERT of order_2 stays in the queue.
        QCOMPARE(sync_queue::setAside(database.database(), refused,
                                      QStringLiteral("refused with HTTP 422")),
                 1);

        // A service on that database whose back-office does not answer.
        test::FixedLink link;
        SyncService sync(database, link.adapter);
        // The same 60,000 ms are added to the clock when the next attempt is checked; change both
        // together.
        sync.setRetryDelay(60'000);
        // An empty answer means the configuration was accepted.
        QVERIFY(sync.configure({QStringLiteral("http://127.0.0.1:1/api"), {}, {}}).isEmpty());
        link.setOnline(true);
        sync.start();
        // A next attempt exists once a run has failed. Waiting for the run to end as well keeps
        // the last error from changing between the two reads compared below.
        QTRY_VERIFY(sync.status().nextAttempt.isValid());
        QTRY_VERIFY(!sync.isRunning());

        const StaffResult<SyncState> state = waited(places.data().syncState());
        QVERIFY2(state.ok(), qPrintable(state.reason));
        QVERIFY(state.value.enabled);
        QCOMPARE(state.value.waiting, 1);
        QCOMPARE(state.value.setAsideCount, 2);
        QCOMPARE(state.value.setAside.size(), 2);
        const sync_queue::SetAsideRow first = state.value.setAside.at(0);
        QCOMPARE(first.id, refused);
        QCOMPARE(first.recordId, QStringLiteral("order_1"));
        QCOMPARE(first.orderNumber, std::optional<int>(1));
        QCOMPARE(first.operation, QStringLiteral("INSERT"));
        QCOMPARE(first.reason, QStringLiteral("refused with HTTP 422"));
        QCOMPARE(first.createdAt, QStringLiteral("2026-12-15T11:00:00.000"));
        QCOMPARE(state.value.setAside.at(1).operation, QStringLiteral("UPDATE"));
        // The follower's reason is built from the id and the reason of the row it followed, so it
        // points back to the refusal.
        QCOMPARE(state.value.setAside.at(1).reason,
                 sync_queue::followerReason(refused, QStringLiteral("refused with HTTP 422")));
        QVERIFY(!state.value.lastError.isEmpty());
        QCOMPARE(state.value.lastError, sync.status().lastError);
        // Exact equality works because the manual clock has stood still since the failure.
        QCOMPARE(state.value.nextAttempt, clock.now().addMSecs(60'000));
        // What the kiosk answers is what its own data says.
        QCOMPARE(state.value, places.local().syncStateNow().value);

        // The monitoring shows it and sends the rows again.
        SystemMonitoringController controller(&places.data());
        controller.refresh();
        // The refresh is asynchronous: the state must be known and the loading over before the
        // texts are read.
        QTRY_VERIFY(controller.isSyncKnown() && !controller.isSyncLoading());
        QCOMPARE(controller.syncWaitingText(), QStringLiteral("1"));
        QCOMPARE(controller.syncSetAsideText(), QStringLiteral("2"));
        QCOMPARE(controller.setAsideRows().size(), 2);
        QCOMPARE(controller.setAsideRows().first().toMap().value("order").toString(),
                 QStringLiteral("1"));
        QVERIFY(controller.setAsideMore().isEmpty());
        controller.resend();
        QTRY_VERIFY(!controller.isResending());
        QCOMPARE(controller.resendMessage(),
                 QStringLiteral("2 opérations remises en file d'envoi"));
        // No refresh is called here: the controller reads the state again by itself after a
        // resend, hence the retrying comparison.
        QTRY_COMPARE(controller.syncSetAsideText(), QStringLiteral("0"));
        // The one row that was waiting plus the two put back.
        QCOMPARE(controller.syncWaitingText(), QStringLiteral("3"));

        QStringList waiting;
        for (const sync_queue::Row &row : sync_queue::waitingRows(database.database(), 0, 10))
            waiting << row.recordId + u' ' + row.operation;
        // The rows return to their old places, not to the end: the INSERT of order_1 is again
        // ahead of order_2, and its UPDATE still comes after it.
        QCOMPARE(waiting, (QStringList{"order_1 INSERT", "order_2 INSERT", "order_1 UPDATE"}));
        // A second resend finds nothing set aside, which is a success with a count of zero and not
        // a failure.
        const StaffResult<int> none = waited(places.data().resendSetAside());
        QVERIFY(none.ok());
        QCOMPARE(none.value, 0);
    }

    // What the frame says above the section as reads are reported: "up"
    // (the kiosk answered), "down" (it did not), "wait <minutes>" (the
    // clock moves), "source" (another kiosk address).
    void frameBanner_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("offline");

        QTest::newRow("nothing reported") << QStringList{} << "" << false;
        // With no good read to date, the banner says so instead of giving a time.
        QTest::newRow("no read ever answered")
            << QStringList{"down"} << "Borne injoignable — aucune lecture réussie" << true;
        QTest::newRow("answered") << QStringList{"down", "up"} << "" << false;
        // The failure comes at 15:38, but the time shown is that of the last answer, 15:36.
        QTest::newRow("not answered since 15:36")
            << QStringList{"up", "wait 2", "down"} << "Borne injoignable — dernière lecture 15:36"
            << true;
        // Answers at 15:36 and 15:39, then failures at 15:44: the later answer counts, and a
        // repeated failure does not move it.
        QTest::newRow("the last good read counts")
            << QStringList{"up", "wait 3", "up", "wait 5", "down", "down"}
            << "Borne injoignable — dernière lecture 15:39" << true;
        QTest::newRow("answered again") << QStringList{"up", "wait 2", "down", "up"} << "" << false;
        QTest::newRow("another kiosk: nothing known of it")
            << QStringList{"up", "down", "source"} << "" << false;
        // The read at 15:36 came from the former address, so it must not be shown as the new
        // kiosk's last one.
        QTest::newRow("another kiosk that does not answer")
            << QStringList{"up", "source", "down"} << "Borne injoignable — aucune lecture réussie"
            << true;
    }

    void frameBanner()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, banner);
        QFETCH(bool, offline);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SettingsStore::instance().reopen(dir.filePath(QStringLiteral("settings.ini")));
        ManualClock clock(QDateTime(kToday, QTime(15, 36, 9)));
        Clock::setInstance(&clock);
        const auto restore = qScopeGuard([] {
            Clock::setInstance(nullptr);
            SettingsStore::instance().reopen();
        });
        HttpClientService client;
        // Set before the frame exists, so that only the "source" step counts as a change of kiosk.
        client.setKioskIp(QStringLiteral("127.0.0.1"));
        NetworkDetectionService detection;
        KioskStaffData data(client);
        // The frame is given pointers to the three objects above, so it is declared after them and
        // destroyed before them.
        AdminDashboardController frame(&data, &client, &detection);
        QSignalSpy changes(&frame, &AdminDashboardController::offlineChanged);

        // Plays the steps in order. "wait 2" takes the text after its first five characters and
        // moves the clock by 120,000 ms, with no real waiting. A word that matches no branch does
        // nothing, so the spelling in the cases matters.
        for (const QString &step : steps) {
            if (step == "up")
                frame.noteKioskRead(true);
            else if (step == "down")
                frame.noteKioskRead(false);
            else if (step.startsWith("wait "))
                clock.advance(step.mid(5).toInt() * 60'000);
            else if (step == "source")
                client.setKioskIp(QStringLiteral("127.0.0.2"));
        }
        QCOMPARE(frame.bannerText(), banner);
        QCOMPARE(frame.isOffline(), offline);
        // The banner follows every change it shows.
        if (!steps.isEmpty())
            QVERIFY(changes.count() > 0);
    }
};

// Starts a core application without a GUI, enough for the event loop that the waits and the
// network need. The moc include after it is required because the class with Q_OBJECT is defined in
// a source file.
QTEST_GUILESS_MAIN(TestAdminMonitoring)
#include "tst_admin_monitoring.moc"
