// The kitchen display's board: its rules (urgency, the orders shown and
// their order, the filter's kiosks, new orders, a card's content), and its
// controller against an in-process fake kiosk: the columns change only
// where the list changed, urgency touches only the cards that turn urgent,
// and the chime is asked for new orders only.

#include "fakes/fake_kiosk_http.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_board.h"
#include "screens/kitchen/kitchen_chime.h"
#include "screens/kitchen/kitchen_display_controller.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace velmo;
using velmo::test::FakeKioskHttp;

namespace {

// The moment from which order ages are counted and at which the manual clock starts. It is a local
// time, so the card test can expect a local "11:44" in whatever zone the machine runs.
const QDateTime kNow(QDate(2026, 6, 10), QTime(12, 0, 0));

// Builds one order dated `ageSeconds` before kNow, so a larger number means an older order. The
// kiosk defaults to kiosk_1; pass std::nullopt for an order that names no kiosk.
Order makeOrder(const QString &id, OrderStatus status, qint64 ageSeconds,
                std::optional<QString> kioskId = QStringLiteral("kiosk_1"))
{
    Order order;
    order.id = id;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.status = status;
    order.createdAt = kNow.addSecs(-ageSeconds);
    order.kioskId = std::move(kioskId);
    // One line of two burgers at 4.5 gives the 9.0 set as the total below. The total is written by
    // hand, so change both together.
    CartItem line;
    line.product.id = QStringLiteral("prod_1");
    line.product.nameFr = QStringLiteral("Burger");
    line.product.price = 4.5;
    line.quantity = 2;
    order.items = {line};
    order.totalPrice = 9.0;
    return order;
}

// Keeps the list's order, so comparing the result checks the sequence of the orders as well as
// which ones are there.
QStringList idsOf(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

// The body the fake kiosk answers with for the order list. The orders keep the order given, so
// callers pass them newest first, as a kiosk sends them.
QByteArray kioskList(const QList<Order> &orders)
{
    QJsonArray list;
    for (const Order &order : orders)
        list.append(order.toKioskJson());
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Every change a view of the model would be told about.
struct ModelSpy
{
    // The spies count from construction onwards. Create this after the controller's first load, or
    // the insertions of that load are counted too.
    explicit ModelSpy(RecordListModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved),
          changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    int total() const
    {
        return int(inserted.size() + removed.size() + moved.size() + changed.size() + reset.size());
    }
    void clear()
    {
        // Goes through pointers because a QSignalSpy is a QObject and cannot be copied into the
        // list.
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

} // namespace

// The settings store and the clock are global, so they are replaced once for the whole run, while
// the fake kiosk, the client and the detection service are rebuilt for each test. The rule tests
// call the kitchen functions directly with a fixed time. The controller tests load a first list
// with openController(), attach spies, then serve further lists with serveAndRefresh() and count
// what changed.
class TestKitchenBoard : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file of the run. The folder is deleted with this object, after
    // cleanupTestCase() has pointed the store elsewhere.
    QTemporaryDir m_dir;
    // Clock holds a plain pointer to this object, so it must stay alive until cleanupTestCase()
    // uninstalls it.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<FakeKioskHttp> m_kiosk;
    std::unique_ptr<HttpClientService> m_client;
    std::unique_ptr<NetworkDetectionService> m_detection;

    // Returns a controller that has finished loading `orders`, or null if loading has not ended
    // after 5 seconds; callers check for null first. The controller gets plain pointers to the
    // client and the detection service, so it must be gone before cleanup() resets them. Keeping
    // it in a local variable of the test ensures that.
    std::unique_ptr<KitchenDisplayController> openController(const QList<Order> &orders)
    {
        m_kiosk->setAnswer("GET", "/api/orders", 200, kioskList(orders));
        auto controller =
            std::make_unique<KitchenDisplayController>(m_client.get(), m_detection.get());
        controller->refresh();
        if (!QTest::qWaitFor([&] { return !controller->isLoading(); }, 5000))
            return nullptr;
        return controller;
    }
    // Serves `orders` and reads them through refresh().
    bool serveAndRefresh(KitchenDisplayController &controller, const QList<Order> &orders)
    {
        m_kiosk->setAnswer("GET", "/api/orders", 200, kioskList(orders));
        // The request count and the spy are both taken before refresh(), so that neither the
        // request nor the signal can be missed.
        const int before = m_kiosk->requestCount();
        QSignalSpy lastUpdate(&controller, &KitchenDisplayController::lastUpdateChanged);
        controller.refresh();
        // Waits for both signs: the request has reached the kiosk, and the controller has
        // announced an update. The request alone is too early, because the answer may not have
        // been read into the columns yet. Gives false after 5 seconds.
        return QTest::qWaitFor(
            [&] { return m_kiosk->requestCount() > before && !lastUpdate.isEmpty(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Moves the store to a file in the temporary folder, so the mute test does not write into
        // the settings of the person running it.
        SettingsStore::instance().reopen(m_dir.filePath(QStringLiteral("settings.ini")));
        m_clock = std::make_unique<ManualClock>(kNow);
        Clock::setInstance(m_clock.get());
    }
    void cleanupTestCase()
    {
        // The global clock must stop pointing at m_clock before that object is destroyed with the
        // test class.
        Clock::setInstance(nullptr);
        SettingsStore::instance().reopen();
    }
    // Qt Test runs this before each data row too, so a row starts with its own kiosk and client.
    void init()
    {
        // The urgency test moves the clock forward by 30 seconds; without this the tests after it
        // would start late.
        m_clock->set(kNow);
        // A mute saved by an earlier test would silence the controllers of the next one.
        SettingsStore::instance().remove(QString::fromLatin1(KitchenDisplayController::kMutedKey));
        m_kiosk = std::make_unique<FakeKioskHttp>();
        QVERIFY(m_kiosk->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        m_client = std::make_unique<HttpClientService>();
        // The port is known once listen() has succeeded, so the client is set up after the fake
        // kiosk.
        m_client->setPort(m_kiosk->port());
        // A request may take 1.5 seconds, well under the 5 seconds the helpers wait. The sync
        // interval of ten minutes keeps a timed sync from falling inside a test and adding to the
        // request count.
        m_client->setRequestTimeoutMs(1500);
        m_client->setSyncIntervalMs(600000);
        m_client->setKioskIp(m_kiosk->host());
        m_detection = std::make_unique<NetworkDetectionService>();
    }
    // Takes things down in the reverse order of init(), so the fake kiosk outlives the client that
    // talks to it.
    void cleanup()
    {
        m_detection.reset();
        m_client.reset();
        m_kiosk.reset();
    }

    // The limit is 16 full minutes, that is 960000 ms: 959999 ms is not yet urgent and 960000 ms
    // is. An order of 15:00 is still in time.
    void urgency_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("urgent");
        QTest::newRow("new") << qint64(0) << false;
        QTest::newRow("15:00") << qint64(15 * 60000) << false;
        QTest::newRow("15:59.999") << qint64(16 * 60000 - 1) << false;
        QTest::newRow("16:00") << qint64(16 * 60000) << true;
        QTest::newRow("an hour") << qint64(60 * 60000) << true;
        QTest::newRow("created a minute ahead") << qint64(-60000) << false;
        // Twenty minutes ahead is further from now than the limit, so this row fails if the age is
        // taken without its sign. A kiosk whose clock runs fast must not make its new orders
        // urgent.
        QTest::newRow("created 20 minutes ahead") << qint64(-20 * 60000) << false;
    }
    void urgency()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, urgent);
        QCOMPARE(kitchen::isUrgent(kNow.addMSecs(-ageMs), kNow), urgent);
    }

    // order_2b and order_2a have the same age of 240 seconds and arrive in that order. Sorting by
    // id or simply reversing the list would put order_2a first, so the expected result needs a
    // stable sort by creation time.
    void shownOrders()
    {
        // As the kiosk sends them: newest first.
        const QList<Order> received = {
            makeOrder("order_5", OrderStatus::pending, 60),
            makeOrder("order_4", OrderStatus::completed, 120),
            makeOrder("order_3", OrderStatus::ready, 180),
            makeOrder("order_2b", OrderStatus::pending, 240),
            makeOrder("order_2a", OrderStatus::preparing, 240),
            makeOrder("order_1", OrderStatus::pending, 300),
        };
        // Completed orders go; the oldest come first; orders of the same
        // moment keep the order they came in.
        QCOMPARE(idsOf(kitchen::openOrdersOldestFirst(received)),
                 QStringList({"order_1", "order_2b", "order_2a", "order_3", "order_5"}));
    }

    void kioskIds_data()
    {
        QTest::addColumn<QList<Order>>("orders");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << QList<Order>{} << QStringList{};
        // kiosk_2 comes first in the orders, so a list sorted by name would fail here.
        QTest::newRow("first occurrence, once each")
            << QList<Order>{makeOrder("a", OrderStatus::pending, 1, QStringLiteral("kiosk_2")),
                            makeOrder("b", OrderStatus::pending, 1, QStringLiteral("kiosk_1")),
                            makeOrder("c", OrderStatus::ready, 1, QStringLiteral("kiosk_2"))}
            << QStringList{"kiosk_2", "kiosk_1"};
        // Covers both ways of having no kiosk: no value at all, and a value that is an empty
        // string.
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

    // `known` holds the ids seen before, and `arrived` the ids expected as new. Orders are told
    // apart by id alone, so a changed status does not make one new again.
    void newOrders_data()
    {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QList<Order>>("orders");
        QTest::addColumn<QStringList>("arrived");
        const Order a = makeOrder("a", OrderStatus::pending, 60);
        const Order b = makeOrder("b", OrderStatus::pending, 30);
        QTest::newRow("same list") << QStringList{"a", "b"} << QList<Order>{a, b} << QStringList{};
        QTest::newRow("one more") << QStringList{"a"} << QList<Order>{b, a} << QStringList{"b"};
        QTest::newRow("a completed one is not new")
            << QStringList{"a"} << QList<Order>{a, makeOrder("c", OrderStatus::completed, 1)}
            << QStringList{};
        QTest::newRow("a changed status is not new")
            << QStringList{"a"} << QList<Order>{makeOrder("a", OrderStatus::ready, 60)}
            << QStringList{};
        QTest::newRow("one gone, one new")
            << QStringList{"a"} << QList<Order>{b} << QStringList{"b"};
    }
    void newOrders()
    {
        QFETCH(QStringList, known);
        QFETCH(QList<Order>, orders);
        QFETCH(QStringList, arrived);
        QCOMPARE(kitchen::newOrderIds(QSet<QString>(known.begin(), known.end()), orders), arrived);
    }

    void cardRecord_data()
    {
        QTest::addColumn<std::optional<int>>("number");
        QTest::addColumn<std::optional<QString>>("kioskId");
        QTest::addColumn<QString>("displayNumber");
        QTest::addColumn<QString>("kiosk");
        QTest::newRow("number of the day")
            << std::optional<int>(17) << std::optional<QString>("kiosk_2") << "17"
            << "kiosk_2";
        // Without a number of the day the card shows the part of the order's id after "order_". A
        // missing kiosk becomes an empty text.
        QTest::newRow("no number, no kiosk")
            << std::optional<int>() << std::optional<QString>() << "1781085600000"
            << "";
    }
    void cardRecord()
    {
        QFETCH(std::optional<int>, number);
        QFETCH(std::optional<QString>, kioskId);
        QFETCH(QString, displayNumber);
        QFETCH(QString, kiosk);
        // An age of 16 minutes serves two checks: 12:00 less 16 minutes gives the time 11:44, and
        // it is exactly the age at which a card becomes urgent.
        Order order = makeOrder("order_1781085600000", OrderStatus::preparing, 16 * 60, kioskId);
        order.number = number;
        const QVariantMap record = kitchen::cardRecord(order, kNow);
        QCOMPARE(record.value("id").toString(), order.id);
        QCOMPARE(record.value("displayNumber").toString(), displayNumber);
        QCOMPARE(record.value("time").toString(), QStringLiteral("11:44"));
        QCOMPARE(record.value("kioskId").toString(), kiosk);
        QCOMPARE(record.value("status").toString(), QStringLiteral("preparing"));
        QCOMPARE(record.value("urgent").toBool(), true);
        const QVariantList items = record.value("items").toList();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toMap().value("quantity").toInt(), 2);
        QCOMPARE(items.at(0).toMap().value("name").toString(), QStringLiteral("Burger"));
    }

    // The same list again changes nothing a view would redraw; a new order
    // is one insertion; a status change moves one card between columns.
    void columnsChangeOnlyWhereTheListChanged()
    {
        const Order a = makeOrder("order_a", OrderStatus::pending, 300);
        const Order b = makeOrder("order_b", OrderStatus::pending, 200);
        auto controller = openController({b, a});
        QVERIFY(controller);
        QCOMPARE(controller->pendingOrders()->count(), 2);
        // The spies start after the first load, so its two insertions are not counted.
        ModelSpy pending(controller->pendingOrders());
        ModelSpy ready(controller->readyOrders());

        QVERIFY(serveAndRefresh(*controller, {b, a}));
        QCOMPARE(pending.total(), 0);
        QCOMPARE(ready.total(), 0);

        const Order c = makeOrder("order_c", OrderStatus::pending, 10);
        QVERIFY(serveAndRefresh(*controller, {c, b, a}));
        QCOMPARE(pending.inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. The column held rows 0 and 1, so the
        // newest order lands in row 2.
        QCOMPARE(pending.inserted.at(0).at(1).toInt(), 2); // at the end: the newest
        QCOMPARE(pending.total(), 1);
        QCOMPARE(controller->chime()->playRequests(), 1);

        // `ready` is not cleared, so its count below covers the whole test: order_b is the one
        // card ever put into that column.
        pending.clear();
        QVERIFY(serveAndRefresh(*controller, {c, b.copyWith(OrderStatus::ready), a}));
        // The card may leave the pending column by a removal or with a move. What matters is that
        // no other card is inserted or redrawn.
        QCOMPARE(pending.removed.size() + pending.moved.size() > 0, true);
        QCOMPARE(pending.inserted.size(), 0);
        QCOMPARE(pending.changed.size(), 0);
        QCOMPARE(ready.inserted.size(), 1);
        QCOMPARE(controller->pendingOrders()->indexOf("order_b"), -1);
        QCOMPARE(controller->readyOrders()->indexOf("order_b"), 0);
        // Still the one request made for order_c: an order that becomes ready is not a new order.
        QCOMPARE(controller->chime()->playRequests(), 1);
    }

    // As the clock moves, only the card that turns urgent is told.
    void urgencyTouchesOnlyTheLateCard()
    {
        // The late order is 15:30 old, so the 30 seconds added below bring it to exactly 16:00.
        // The other one goes from 1:00 to 1:30 and must stay untouched.
        auto controller =
            openController({makeOrder("order_late", OrderStatus::pending, 15 * 60 + 30),
                            makeOrder("order_new", OrderStatus::pending, 60)});
        QVERIFY(controller);
        RecordListModel *pending = controller->pendingOrders();
        const int late = pending->indexOf("order_late");
        QCOMPARE(pending->get(late).value("urgent").toBool(), false);
        ModelSpy spy(pending);

        // No time has passed since the load, so checking again must not announce anything.
        controller->reevaluateUrgency();
        QCOMPARE(spy.total(), 0);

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
        // QFile does not read qrc URLs. The same resource is opened by its path with a colon in
        // front, so "qrc:/x" becomes ":/x".
        QFile file(QLatin1Char(':') + chime.source().path());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The 36 bytes are the RIFF header (12), the header of the format chunk (8) and its 16
        // bytes of basic fields. Bytes 4 to 7 hold a size and are not compared.
        const QByteArray head = file.read(36);
        QCOMPARE(head.left(4), QByteArray("RIFF"));
        QCOMPARE(head.mid(8, 8), QByteArray("WAVEfmt "));
        // The format code is a little-endian 16-bit number at byte 20, so it is converted
        // explicitly to read the same on any processor.
        QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 20), quint16(1)); // PCM
        QVERIFY(file.size() > 1000);
    }

    // The chime: never for the first list, once per list with new orders,
    // and not at all while muted (remembered in the settings store).
    void chimeAndMute()
    {
        const Order a = makeOrder("order_a", OrderStatus::pending, 300);
        auto controller = openController({a, makeOrder("order_b", OrderStatus::pending, 60)});
        QVERIFY(controller);
        QCOMPARE(controller->chime()->playRequests(), 0);

        controller->setMuted(true);
        // The key is written out here on purpose of the check: renaming it would lose the mute
        // choice already saved on a display.
        QCOMPARE(SettingsStore::instance().value("kitchen/muted").toBool(), true);
        QSignalSpy arrived(controller.get(), &KitchenDisplayController::newOrdersArrived);
        // order_b leaves and order_c arrives, so the list keeps its length. The new order must be
        // found by its id, not by a change in the count.
        QVERIFY(serveAndRefresh(*controller, {makeOrder("order_c", OrderStatus::pending, 5), a}));
        // Muting stops the chime but not the signal: newOrdersArrived still names order_c.
        QCOMPARE(controller->chime()->playRequests(), 0);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toStringList(), QStringList{"order_c"});

        // A new controller starts muted.
        auto again = std::make_unique<KitchenDisplayController>(m_client.get(), m_detection.get());
        QVERIFY(again->isMuted());
    }
};

// Runs the tests with a core application: the event loop needed for the network is there, but no
// window system. The .moc include below is needed because the class with Q_OBJECT is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(TestKitchenBoard)
#include "tst_kitchen_board.moc"
