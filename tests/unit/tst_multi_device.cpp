// The device-identity service: the identity log and the order poll (which
// reads only while an order listener exists), the listeners and their
// order, and the broadcast of new orders — including an order the checkout
// has already stored, which must reach the listeners without being stored
// twice. Every case works on a real database file in a
// temporary directory and reads the levelled log the service writes.

#include "models/order.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/multi_device_service.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace velmo;

namespace {

// Messages of the velmo.network log while an instance lives.
class NetworkLog
{
public:
    // Takes over the process-wide message handler. The single static s_current allows one instance
    // at a time: a second would take the messages of the first, and its end would leave none to
    // receive them.
    NetworkLog()
    {
        s_current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("velmo.network.*=true"));
        m_previous = qInstallMessageHandler(&NetworkLog::handle);
    }
    // The handler is put back before s_current is cleared, so messages logged after this point go
    // to the handler that was there before.
    ~NetworkLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines() const { return m_lines; }
    // Keeps the order in which the lines were logged. The list is empty when nothing matches, so
    // check its size before calling first() on it.
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

private:
    // Static because Qt takes a plain function pointer; s_current leads back to the instance. The
    // category must match exactly, and messages of other categories are dropped rather than passed
    // on to m_previous.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && QLatin1String(context.category) == QLatin1String("velmo.network"))
            s_current->m_lines << message;
    }

    static inline NetworkLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// The names are built from the id, so two calls with the same arguments give the same values in
// the fields set here.
Product product(const QString &id, double price)
{
    Product p;
    p.id = id;
    p.nameFr = QStringLiteral("Produit ") + id;
    p.nameEn = QStringLiteral("Product ") + id;
    p.nameAr = QStringLiteral("منتج ") + id;
    p.price = price;
    p.categoryId = QStringLiteral("cat_1");
    return p;
}

// The total is summed from the lines, so it fits whatever items a case passes. The creation time
// is fixed: orders built here differ in time only if something else sets it.
Order order(const QString &id, const QList<CartItem> &items)
{
    Order o;
    o.id = id;
    o.restaurantId = QStringLiteral("restaurant_1");
    o.items = items;
    double total = 0;
    for (const CartItem &item : items)
        total += item.totalPrice();
    o.totalPrice = total;
    o.status = OrderStatus::pending;
    o.createdAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
    o.kioskId = QStringLiteral("kiosk_1");
    return o;
}

// Two lines, four articles: 3 × 150 + 1 × 80 = 530, the total that broadcast() expects to read
// back.
Order twoLineOrder(const QString &id)
{
    return order(
        id, {{product(QStringLiteral("p1"), 150.0), 3}, {product(QStringLiteral("p2"), 80.0), 1}});
}

// Returns -1 when the query gives no row, which cannot be mistaken for a real count of 0. The SQL
// needs one placeholder, filled with the order id.
qint64 count(sql::Connection &db, const char *sql, const QString &orderId)
{
    sql::Statement s = db.prepare(QString::fromLatin1(sql));
    s.bind(1, orderId);
    return s.step() ? s.columnInt64(0) : -1;
}

} // namespace

class TestMultiDevice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each case and each data row, so no row sees the
    // orders or listeners of another.
    void init();
    void cleanup();

    void initializeStartsThePollAndLogsTheIdentity();
    void thePollReadsOnlyWhileSomeoneListens_data();
    void thePollReadsOnlyWhileSomeoneListens();
    void pollHandsEveryOrderToEveryListenerInOrder();
    void pollFailureIsLoggedAndThePollGoesOn();

    void broadcast_data();
    void broadcast();
    void broadcastOfAnUnavailableDatabaseIsLoggedOnly();
    void throwingListenerStopsTheBroadcastWithoutReachingTheCaller();

    void listenersAreCalledInOrderAndRemovedById();

private:
    // Each member depends on the one above it: the database file lies in the directory, and the
    // service is built on the database. Members are destroyed in reverse order, which suits this.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<MultiDeviceService> m_service;
};

// The service is built but not initialized: each case sets its period and listeners first and
// starts the poll itself, if it needs one.
void TestMultiDevice::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_database = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("db.sqlite")));
    m_database->initialize();
    m_service = std::make_unique<MultiDeviceService>(*m_database);
}

// Goes from the user to the used: the service works on *m_database, and the database file must not
// lose its directory while the database still exists.
void TestMultiDevice::cleanup()
{
    m_service.reset();
    m_database.reset();
    m_dir.reset();
}

void TestMultiDevice::initializeStartsThePollAndLogsTheIdentity()
{
    NetworkLog log;
    QCOMPARE(m_service->pollIntervalMs(), 5000);
    QVERIFY(!m_service->isPolling());

    // Nobody listens yet: the identity is logged, nothing is polled.
    m_service->initialize(QStringLiteral("kiosk"), QStringLiteral("device_1717236000000"));
    QVERIFY(!m_service->isPolling());
    // Compares the whole log, not just one line, so an extra message at the start would fail here
    // too.
    QCOMPARE(log.lines(), QStringList{QStringLiteral(
                              "Multi-device service initialized: kiosk (device_1717236000000)")});

    // A second start with a listener replaces the poll: still one, at the
    // new period.
    m_service->setPollIntervalMs(10);
    int rounds = 0;
    // With exactly one stored order the listener is called once per round, so its counter counts
    // rounds.
    m_database->createOrder(twoLineOrder(QStringLiteral("order_1")));
    m_service->addOrderListener([&rounds](const Order &) { ++rounds; });
    m_service->initialize(QStringLiteral("kitchen"), QStringLiteral("k1"));
    QVERIFY(m_service->isPolling());
    QCOMPARE(log.lines().last(), QStringLiteral("Multi-device service initialized: kitchen (k1)"));
    // QTRY_VERIFY runs the event loop for up to five seconds by default. Three rounds take about
    // 30 ms at the new period but 15 s at the initial 5000 ms, so passing shows that the new
    // period is in use.
    QTRY_VERIFY(rounds >= 3);
}

void TestMultiDevice::thePollReadsOnlyWhileSomeoneListens_data()
{
    // Steps: "init", "+" (add an order listener), "-" (remove the oldest
    // one still registered), each followed by whether the poll reads then.
    QTest::addColumn<QStringList>("steps");
    // One entry per step, read by the same index, so both lists of a row must have the same
    // length.
    QTest::addColumn<QList<bool>>("reading");

    QTest::newRow("initialized without listeners") << QStringList{"init"} << QList<bool>{false};
    QTest::newRow("listeners before the start: nothing until it")
        << QStringList{"+", "init"} << QList<bool>{false, true};
    // After the first "-" one listener is left and the reads go on; only the second "-" brings the
    // count to zero and stops them.
    QTest::newRow("starts with the first, stops with the last")
        << QStringList{"init", "+", "+", "-", "-"} << QList<bool>{false, true, true, true, false};
    QTest::newRow("a listener again after the last went")
        << QStringList{"init", "+", "-", "+"} << QList<bool>{false, true, false, true};
}

void TestMultiDevice::thePollReadsOnlyWhileSomeoneListens()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, reading);

    // Every read of the orders fails on a missing table and logs it, so
    // the log shows each round, whoever listens.
    NetworkLog log;
    // Stored before the table is dropped, because storing an order writes its lines to order_items
    // as well.
    m_database->createOrder(twoLineOrder(QStringLiteral("order_1")));
    m_database->database().exec(QStringLiteral("DROP TABLE order_items"));
    m_service->setPollIntervalMs(5);
    // The ids in the order of adding. takeFirst() needs a list that is not empty, so in a data row
    // each "-" must have its own "+" earlier.
    QList<MultiDeviceService::ListenerId> listeners;
    const auto reads = [&log] {
        return log.linesStartingWith(QStringLiteral("Sync error: ")).size();
    };

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == QLatin1String("init"))
            m_service->initialize(QStringLiteral("kitchen"), QStringLiteral("k1"));
        else if (step == QLatin1String("+"))
            listeners << m_service->addOrderListener([](const Order &) {});
        else
            m_service->removeOrderListener(listeners.takeFirst());
        const QString where = QStringLiteral("after step %1 (%2)").arg(i + 1).arg(step);
        QVERIFY2(m_service->isPolling() == reading.at(i), qPrintable(where));
        // Earlier steps may already have logged errors, so only what is added from here on tells
        // whether this step left the poll reading.
        const qsizetype before = reads();
        if (reading.at(i)) {
            // Two more reads, not one: a single read could come from the step itself, while a
            // second shows that the poll repeats.
            QTRY_VERIFY2(reads() >= before + 2, qPrintable(where));
        } else {
            // Twenty periods and more without a single read.
            QTest::qWait(120);
            QVERIFY2(reads() == before, qPrintable(where));
        }
    }
}

void TestMultiDevice::pollHandsEveryOrderToEveryListenerInOrder()
{
    ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    // The clock is a local object behind a global pointer. It must be unset before this function
    // returns, which is why no check that could return early stands between here and the reset.
    Clock::setInstance(&clock);
    m_database->createOrder(twoLineOrder(QStringLiteral("order_1")));
    // Both orders carry the same createdAt from order(), so this one-second step is the only
    // difference in time the case makes between them.
    clock.advance(1000);
    m_database->createOrder(
        order(QStringLiteral("order_2"), {{product(QStringLiteral("p3"), 5), 2}}));
    Clock::setInstance(nullptr);

    QStringList calls;
    // Both listeners are added before the start, so the very first round already reaches A and B.
    m_service->addOrderListener([&calls](const Order &o) { calls << QStringLiteral("A:") + o.id; });
    m_service->addOrderListener([&calls](const Order &o) {
        calls << QStringLiteral("B:") + o.id + u'/' + QString::number(o.items.size());
    });
    m_service->setPollIntervalMs(5);
    m_service->initialize(QStringLiteral("kiosk"), QStringLiteral("d"));

    // One round: the newest order first, each to A then B, with its lines.
    QTRY_VERIFY(calls.size() >= 4);
    // Later rounds keep appending while the test waits, so only the first four calls are compared.
    // "B:order_2/1" means that B received order_2 with one line.
    QCOMPARE(calls.mid(0, 4),
             (QStringList{QStringLiteral("A:order_2"), QStringLiteral("B:order_2/1"),
                          QStringLiteral("A:order_1"), QStringLiteral("B:order_1/2")}));
}

void TestMultiDevice::pollFailureIsLoggedAndThePollGoesOn()
{
    NetworkLog log;
    int calls = 0;
    // Without a listener the poll would not read at all and no error would appear. The counter
    // also shows that a failed round hands out nothing.
    m_service->addOrderListener([&calls](const Order &) { ++calls; });
    m_database->createOrder(twoLineOrder(QStringLiteral("order_1")));
    m_database->database().exec(QStringLiteral("DROP TABLE order_items"));
    m_service->setPollIntervalMs(5);
    m_service->initialize(QStringLiteral("kiosk"), QStringLiteral("d"));

    // The second error is the point: it can only come from a round that ran after the first one
    // had failed.
    QTRY_VERIFY(log.linesStartingWith(QStringLiteral("Sync error: ")).size() >= 2);
    QVERIFY(m_service->isPolling());
    QCOMPARE(calls, 0);
    QVERIFY2(log.linesStartingWith(QStringLiteral("Sync error: "))
                 .first()
                 .contains(QStringLiteral("order_items")),
             qPrintable(log.lines().first()));
}

void TestMultiDevice::broadcast_data()
{
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("refused");

    // The checkout's case: the order is stored before it is broadcast.
    QTest::newRow("already stored by the checkout") << true << false;
    QTest::newRow("new order") << false << false;
    // Two lines of one product: the store refuses the order.
    QTest::newRow("store refuses the order") << false << true;
}

void TestMultiDevice::broadcast()
{
    QFETCH(bool, storedBefore);
    QFETCH(bool, refused);

    Order placed = twoLineOrder(QStringLiteral("order_1717236000123"));
    // The lines are then p1, p2, p1. The first two are valid by themselves, so the zero counts
    // further down show that a refused order leaves no part of itself behind.
    if (refused)
        placed.items << CartItem{product(QStringLiteral("p1"), 150.0), 1};
    if (storedBefore)
        m_database->createOrder(placed);

    QList<Order> received;
    // The poll is never started in this case, so whatever arrives here comes from the broadcast
    // itself.
    m_service->addOrderListener([&received](const Order &o) { received << o; });
    NetworkLog log;
    m_service->broadcastNewOrder(placed);

    sql::Connection &db = m_database->database();
    if (refused) {
        QCOMPARE(received.size(), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM orders WHERE id = ?", placed.id), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM order_items WHERE order_id = ?", placed.id), 0);
        const QStringList failures =
            log.linesStartingWith(QStringLiteral("Failed to broadcast order: "));
        QCOMPARE(failures.size(), 1);
        // SQLite names the violated constraint in its message; this shows that the duplicate line
        // caused the refusal and not some other error.
        QVERIFY2(failures.first().contains(QStringLiteral("UNIQUE")), qPrintable(failures.first()));
        QCOMPARE(log.linesStartingWith(QStringLiteral("Order broadcasted: ")), QStringList());
        return;
    }

    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first(), placed);
    // Stored once, with its lines, whether the broadcast or the checkout stored it.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM orders WHERE id = ?", placed.id), 1);
    // Rows are counted per line, not per article: three p1 and one p2 make two rows.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM order_items WHERE order_id = ?", placed.id), 2);
    const QList<Order> orders = m_database->getOrders();
    QCOMPARE(orders.size(), 1);
    QCOMPARE(orders.first().items.size(), 2);
    QCOMPARE(orders.first().totalPrice, 530.0);
    // The whole log is this one line, so an order that was already stored must not be reported as
    // a failure on the way.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("Order broadcasted: order_1717236000123")});
}

void TestMultiDevice::broadcastOfAnUnavailableDatabaseIsLoggedOnly()
{
    // A database file that cannot be opened: its directory is a file.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DatabaseService unavailable(blocker + QStringLiteral("/db.sqlite"));
    // Stands in for the service of the fixture. It is declared after its database and is therefore
    // destroyed before it.
    MultiDeviceService service(unavailable);
    int calls = 0;
    service.addOrderListener([&calls](const Order &) { ++calls; });

    NetworkLog log;
    service.broadcastNewOrder(twoLineOrder(QStringLiteral("order_1")));
    QCOMPARE(calls, 0);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Failed to broadcast order: ")).size(), 1);
    // Together with the check above: the only message is the failure, so success is not reported
    // as well.
    QCOMPARE(log.lines().size(), 1);
}

void TestMultiDevice::throwingListenerStopsTheBroadcastWithoutReachingTheCaller()
{
    QStringList calls;
    m_service->addOrderListener([&calls](const Order &) { calls << QStringLiteral("first"); });
    m_service->addOrderListener(
        [](const Order &) -> void { throw std::runtime_error("listener is broken"); });
    m_service->addOrderListener([&calls](const Order &) { calls << QStringLiteral("third"); });

    NetworkLog log;
    m_service->broadcastNewOrder(twoLineOrder(QStringLiteral("order_1")));
    // Reaching this line shows that the exception stayed inside the broadcast. The third listener
    // is missing because the throw ended the round, not just the one call.
    QCOMPARE(calls, QStringList{QStringLiteral("first")});
    QCOMPARE(log.lines(),
             QStringList{QStringLiteral("Failed to broadcast order: listener is broken")});
    // The order itself was stored before the listeners were called.
    QCOMPARE(m_database->getOrders().size(), 1);
}

void TestMultiDevice::listenersAreCalledInOrderAndRemovedById()
{
    QStringList calls;
    const auto a = m_service->addOrderListener([&calls](const Order &) { calls << "A"; });
    const auto b = m_service->addOrderListener([&calls](const Order &) { calls << "B"; });
    const auto c = m_service->addOrderListener([&calls](const Order &) { calls << "C"; });
    // Zero is never expected as an id, and the ids must differ in pairs, since an id is all that
    // removal has to go by.
    QVERIFY(a != 0 && a != b && b != c && a != c);

    m_service->removeOrderListener(b);
    m_service->removeOrderListener(b);      // already gone
    m_service->removeOrderListener(999999); // never added
    // Three were added and three removals tried, but only the first hit a listener: 3 - 1 = 2.
    QCOMPARE(m_service->orderListenerCount(), 2);
    m_service->broadcastNewOrder(twoLineOrder(QStringLiteral("order_1")));
    QCOMPARE(calls, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));

    const auto s = m_service->addStatusListener([](const QString &, OrderStatus) {});
    // Order and status listeners must not share ids; otherwise the removal with a wrong kind of id
    // below could take away the status listener.
    QVERIFY(s != a && s != c);
    QCOMPARE(m_service->statusListenerCount(), 1);
    m_service->removeStatusListener(a); // an order listener's id: not a status listener
    QCOMPARE(m_service->statusListenerCount(), 1);
    m_service->removeStatusListener(s);
    QCOMPARE(m_service->statusListenerCount(), 0);
    // Adding and removing status listeners has left A and C registered.
    QCOMPARE(m_service->orderListenerCount(), 2);
}

// Runs the cases under a QCoreApplication: no display is needed, yet there is an event loop for
// the poll and the waiting checks.
QTEST_GUILESS_MAIN(TestMultiDevice)
#include "tst_multi_device.moc"
