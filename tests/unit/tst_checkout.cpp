// Order placement at checkout, on the process's own services over a real
// database file in a temporary data directory: what is stored (order, lines,
// total after discount, number of the day), the audit entry, the broadcast
// to the device service's listeners, the emptied cart; a refused store that
// keeps the cart and its promotion; an empty cart that is never placed; one
// order however fast the confirmations come, whichever screen asks; the
// promotion's use counted once per stored order; the tickets' outcome on
// fake printers; and a placement that runs to its end after the screen has
// gone.

#include "fakes/fake_escpos_printer.h"
#include "models/app_state.h"
#include "models/iso_time.h"
#include "platform/clock.h"
#include "screens/kiosk/checkout_controller.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/multi_device_service.h"
#include "services/printing/receipt_service.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

namespace {

const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 30, 0, 250), Qt::LocalTime);

// Moves one millisecond forward every time it is read, so that two orders
// built one after the other never share an identifier.
class SteppingClock : public Clock
{
public:
    explicit SteppingClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 msecsSinceEpoch() const override
    {
        m_now = m_now.addMSecs(1);
        return m_now.toMSecsSinceEpoch();
    }

private:
    mutable QDateTime m_now;
};

Product product(const QString &id, double price,
                const QString &categoryId = QStringLiteral("cat_1"))
{
    Product p;
    p.id = id;
    p.nameFr = QStringLiteral("Produit ") + id;
    p.nameEn = QStringLiteral("Product ") + id;
    p.nameAr = QStringLiteral("منتج ") + id;
    p.price = price;
    p.categoryId = categoryId;
    return p;
}

QVariantMap promotion(const QString &type, double value)
{
    return {{QStringLiteral("id"), QStringLiteral("promo_1")},
            {QStringLiteral("name"), QStringLiteral("Été")},
            {QStringLiteral("type"), type},
            {QStringLiteral("value"), value},
            {QStringLiteral("start_date"), iso_time::format(kNow.addDays(-1))},
            {QStringLiteral("end_date"), iso_time::format(kNow.addDays(1))},
            {QStringLiteral("is_active"), 1},
            {QStringLiteral("usage_limit"), QVariant()},
            {QStringLiteral("usage_count"), 0},
            {QStringLiteral("product_id"), QVariant()},
            {QStringLiteral("category_id"), QVariant()}};
}

// Burger ×2 at 150 and drink ×1 at 80: 380.
void fillCart(AppState &state)
{
    state.addToCart(product(QStringLiteral("burger"), 150.0), 2);
    state.addToCart(product(QStringLiteral("drink"), 80.0), 1);
}

QList<QVariantMap> rows(const QString &statement, const QVariantList &params = {})
{
    sql::Statement s = DatabaseService::instance().database().prepare(statement);
    s.bindAll(params);
    QList<QVariantMap> result;
    while (s.step())
        result.append(s.row());
    return result;
}

qint64 orderCount()
{
    return rows(QStringLiteral("SELECT id FROM orders")).size();
}

QList<QVariantMap> auditEntriesFor(const QString &orderId,
                                   const QString &action = QStringLiteral("orderCreated"))
{
    QList<QVariantMap> found;
    for (const QVariantMap &entry :
         rows(QStringLiteral("SELECT * FROM audit_log WHERE action = ?"), {action})) {
        const QJsonObject details =
            QJsonDocument::fromJson(entry.value(QStringLiteral("details")).toString().toUtf8())
                .object();
        if (details.value(QStringLiteral("orderId")).toString() == orderId)
            found << details.toVariantMap();
    }
    return found;
}

} // namespace

class TestCheckout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placesTheOrder_data();
    void placesTheOrder();
    void refusedStoreKeepsTheCartAndThePromotion();
    void secondConfirmationWhileProcessingPlacesNothing();
    void placementRunsToItsEndWhenTheScreenHasGone();
    void emptyCartIsNeverPlaced();
    void cartIsEmptiedOnceStoredAndEveryScreenWaits();
    void promotionCountedOncePerStoredOrder();
    void ticketOutcome_data();
    void ticketOutcome();

private:
    QTemporaryDir m_dataDir;
    MultiDeviceService::ListenerId m_listener = 0;
    QList<Order> m_broadcast;
};

void TestCheckout::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    qputenv("VELMO_DATA_DIR", m_dataDir.path().toUtf8());
    DatabaseService::instance().initialize();
    AuditService::instance().initialize(QStringLiteral("device_test"));
    m_listener = MultiDeviceService::instance().addOrderListener(
        [this](const Order &order) { m_broadcast << order; });
}

void TestCheckout::init()
{
    sql::Connection &db = DatabaseService::instance().database();
    db.exec(QStringLiteral("DELETE FROM order_items; DELETE FROM orders; DELETE FROM audit_log"));
    m_broadcast.clear();
}

void TestCheckout::cleanup()
{
    Clock::setInstance(nullptr);
}

void TestCheckout::placesTheOrder_data()
{
    QTest::addColumn<QVariantMap>("promotion");
    QTest::addColumn<double>("finalTotal");
    // As the customer answered; "" when nobody asked.
    QTest::addColumn<QString>("serviceMode");

    QTest::newRow("no promotion, eat in") << QVariantMap() << 380.0 << QStringLiteral("eatIn");
    QTest::newRow("fixed amount of 50, take away")
        << promotion(QStringLiteral("fixedAmount"), 50) << 330.0 << QStringLiteral("takeAway");
    QTest::newRow("discount above the subtotal, not asked")
        << promotion(QStringLiteral("fixedAmount"), 500) << 0.0 << QString();
}

void TestCheckout::placesTheOrder()
{
    QFETCH(QVariantMap, promotion);
    QFETCH(double, finalTotal);
    QFETCH(QString, serviceMode);

    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    AppState state;
    fillCart(state);
    if (!promotion.isEmpty())
        QVERIFY(state.applyPromotion(promotion));
    state.setServiceMode(serviceMode);

    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy placed(&controller, &CheckoutController::placed);
    QSignalSpy failed(&controller, &CheckoutController::failed);
    QSignalSpy processing(&controller, &CheckoutController::isProcessingChanged);

    controller.placeOrder();
    QVERIFY(controller.isProcessing());
    QVERIFY(placed.wait());
    QCOMPARE(failed.count(), 0);
    QVERIFY(!controller.isProcessing());
    QCOMPARE(processing.count(), 2);

    const QString id = QStringLiteral("order_") + QString::number(kNow.toMSecsSinceEpoch());
    QVERIFY(QRegularExpression(QStringLiteral("^order_\\d{13}$")).match(id).hasMatch());
    const QVariantMap reported = placed.first().first().toMap();
    QCOMPARE(reported.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(reported.value(QStringLiteral("totalPrice")).toDouble(), finalTotal);
    QCOMPARE(reported.contains(QStringLiteral("serviceMode")), !serviceMode.isEmpty());
    QCOMPARE(reported.value(QStringLiteral("serviceMode")).toString(), serviceMode);
    // The short number of the day, as stored.
    QVERIFY(reported.value(QStringLiteral("number")).toInt() >= 1);
    QCOMPARE(rows(QStringLiteral("SELECT number FROM orders WHERE id = ?"), {id})
                 .value(0)
                 .value(QStringLiteral("number"))
                 .toInt(),
             reported.value(QStringLiteral("number")).toInt());

    // Stored: the order with the total after discount, and its lines at
    // full price in cart order.
    const QList<QVariantMap> orders = rows(QStringLiteral("SELECT * FROM orders"));
    QCOMPARE(orders.size(), 1);
    const QVariantMap &row = orders.first();
    QCOMPARE(row.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(row.value(QStringLiteral("restaurant_id")).toString(), QStringLiteral("restaurant_1"));
    QCOMPARE(row.value(QStringLiteral("kiosk_id")).toString(), QStringLiteral("kiosk_1"));
    QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    QCOMPARE(row.value(QStringLiteral("total_price")).toDouble(), finalTotal);
    const QVariant storedMode = row.value(QStringLiteral("service_mode"));
    QCOMPARE(storedMode.isNull(), serviceMode.isEmpty());
    QCOMPARE(storedMode.toString(), serviceMode);
    const QList<QVariantMap> lines = rows(
        QStringLiteral("SELECT product_id, quantity, product_price, total_price FROM order_items "
                       "WHERE order_id = ? ORDER BY rowid"),
        {id});
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("product_id")).toString(), QStringLiteral("burger"));
    QCOMPARE(lines[0].value(QStringLiteral("quantity")).toInt(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("total_price")).toDouble(), 300.0);
    QCOMPARE(lines[1].value(QStringLiteral("product_id")).toString(), QStringLiteral("drink"));
    QCOMPARE(lines[1].value(QStringLiteral("product_price")).toDouble(), 80.0);

    // Recorded in the audit log, handed to the device service's listeners.
    const QList<QVariantMap> audit = auditEntriesFor(id);
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit.first().value(QStringLiteral("totalPrice")).toDouble(), finalTotal);
    QCOMPARE(m_broadcast.size(), 1);
    QCOMPARE(m_broadcast.first().id, id);
    QCOMPARE(m_broadcast.first().items.size(), 2);
    QCOMPARE(m_broadcast.first().createdAt, kNow);
    QCOMPARE(m_broadcast.first().serviceModeText(), serviceMode);

    // The cart, its promotion and the service mode are gone: the next
    // customer is asked again.
    QCOMPARE(state.itemCount(), 0);
    QVERIFY(!state.hasPromotion());
    QCOMPARE(state.serviceMode(), QString());
}

void TestCheckout::refusedStoreKeepsTheCartAndThePromotion()
{
    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    // Another order with the identifier this placement will make is
    // already stored: the placement is refused as a conflict.
    const QString id = QStringLiteral("order_") + QString::number(kNow.toMSecsSinceEpoch());
    Order earlier;
    earlier.id = id;
    earlier.restaurantId = QStringLiteral("restaurant_1");
    earlier.totalPrice = 12.0;
    DatabaseService::instance().createOrder(earlier);

    AppState state;
    fillCart(state);
    QVERIFY(state.applyPromotion(promotion(QStringLiteral("fixedAmount"), 50)));
    state.setServiceMode(QStringLiteral("takeAway"));
    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy placed(&controller, &CheckoutController::placed);
    QSignalSpy failed(&controller, &CheckoutController::failed);

    controller.placeOrder();
    QVERIFY(failed.wait());
    QCOMPARE(placed.count(), 0);
    const QString error = failed.first().first().toString();
    QVERIFY2(error.contains(id) && error.contains(QStringLiteral("already stored")),
             qPrintable(error));
    QVERIFY(!controller.isProcessing());

    // Nothing stored, recorded or broadcast; the cart and promotion stay.
    QCOMPARE(orderCount(), 1);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM order_items")).size(), 0);
    QCOMPARE(auditEntriesFor(id).size(), 0);
    QCOMPARE(m_broadcast.size(), 0);
    QCOMPARE(state.itemCount(), 2);
    QCOMPARE(state.totalItems(), 3);
    QVERIFY(state.hasPromotion());
    QCOMPARE(state.finalTotal(), 330.0);
    QCOMPARE(state.serviceMode(), QStringLiteral("takeAway"));

    // The customer can try again, without being asked again.
    clock.advance(5);
    controller.placeOrder();
    QVERIFY(placed.wait());
    QCOMPARE(orderCount(), 2);
    QCOMPARE(state.itemCount(), 0);
    QCOMPARE(placed.first().first().toMap().value(QStringLiteral("serviceMode")).toString(),
             QStringLiteral("takeAway"));
}

void TestCheckout::secondConfirmationWhileProcessingPlacesNothing()
{
    SteppingClock clock(kNow);
    Clock::setInstance(&clock);
    AppState state;
    fillCart(state);
    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy placed(&controller, &CheckoutController::placed);
    QSignalSpy failed(&controller, &CheckoutController::failed);

    controller.placeOrder();
    controller.placeOrder();
    QVERIFY(placed.wait());
    // Let any second placement finish, if one had started.
    QTest::qWait(20);
    QCOMPARE(placed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(orderCount(), 1);
    QCOMPARE(m_broadcast.size(), 1);
}

void TestCheckout::placementRunsToItsEndWhenTheScreenHasGone()
{
    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    AppState state;
    fillCart(state);
    auto *controller = new CheckoutController;
    controller->setAppState(&state);
    controller->placeOrder();
    delete controller;

    QTRY_COMPARE(state.itemCount(), 0);
    QCOMPARE(orderCount(), 1);
    QCOMPARE(m_broadcast.size(), 1);
}

namespace {

// The process-wide receipt service prints on these printers (none: an empty
// host) from now on.
void usePrinters(const test::FakeEscPosPrinter *customer, const test::FakeEscPosPrinter *kitchen)
{
    PrinterConfiguration configuration;
    if (customer)
        configuration.customerPrinter =
            DiscoveredPrinter{customer->host(), customer->port(), QStringLiteral("Customer")};
    if (kitchen)
        configuration.kitchenPrinter =
            DiscoveredPrinter{kitchen->host(), kitchen->port(), QStringLiteral("Kitchen")};
    ReceiptService &receipts = ReceiptService::instance();
    receipts.setConfigurationSource(
        [configuration]() -> QCoro::Task<PrinterConfiguration> { co_return configuration; });
    QCoro::waitFor(receipts.initialize());
}

void addStoredPromotion(const QString &id)
{
    sql::Statement insert = DatabaseService::instance().database().prepare(QStringLiteral(
        "INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
        "is_active, code, usage_limit, usage_count, created_at, updated_at) VALUES (?, 'Été', '', "
        "'fixedAmount', 20, ?, ?, 1, '11111', 5, 0, ?, ?)"));
    const QString created = iso_time::format(kNow.addDays(-2));
    insert.bindAll({id, iso_time::format(kNow.addDays(-1)), iso_time::format(kNow.addDays(1)),
                    created, created});
    insert.run();
}

int usageCount(const QString &id)
{
    return rows(QStringLiteral("SELECT usage_count FROM promotions WHERE id = ?"), {id})
        .value(0)
        .value(QStringLiteral("usage_count"))
        .toInt();
}

} // namespace

void TestCheckout::emptyCartIsNeverPlaced()
{
    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    // Kitchen tickets kept by earlier cases may go to the kitchen printer
    // meanwhile: the customer printer tells whether anything was printed.
    test::FakeEscPosPrinter printer;
    test::FakeEscPosPrinter kitchen;
    QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.71"))));
    QVERIFY(kitchen.listen(QHostAddress(QStringLiteral("127.0.0.75"))));
    usePrinters(&printer, &kitchen);
    printer.clear();

    AppState state;
    // A cart emptied again: a promotion alone is no order either.
    fillCart(state);
    QVERIFY(state.applyPromotion(promotion(QStringLiteral("fixedAmount"), 50)));
    for (const CartItem &item : state.cart().items())
        state.removeFromCart(item.product.id);
    QCOMPARE(state.itemCount(), 0);

    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy empty(&controller, &CheckoutController::emptyCart);
    QSignalSpy placed(&controller, &CheckoutController::placed);
    QSignalSpy failed(&controller, &CheckoutController::failed);
    QSignalSpy processing(&controller, &CheckoutController::isProcessingChanged);

    controller.placeOrder();
    QCOMPARE(empty.count(), 1);
    QVERIFY(!controller.isProcessing());
    QTest::qWait(50);
    QCOMPARE(placed.count() + failed.count() + processing.count(), 0);
    QCOMPARE(orderCount(), 0);
    QCOMPARE(m_broadcast.size(), 0);
    QCOMPARE(printer.connectionCount(), 0);
    usePrinters(nullptr, nullptr);
}

void TestCheckout::cartIsEmptiedOnceStoredAndEveryScreenWaits()
{
    SteppingClock clock(kNow);
    Clock::setInstance(&clock);
    // A customer printer that takes no connection: the placement waits on
    // the ticket.
    test::FakeEscPosPrinter printer;
    test::FakeEscPosPrinter kitchen;
    QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.72"))));
    QVERIFY(kitchen.listen(QHostAddress(QStringLiteral("127.0.0.76"))));
    usePrinters(&printer, &kitchen);
    ReceiptService::instance().setConnectTimeout(400);
    QVERIFY(printer.stall());

    AppState state;
    fillCart(state);
    QVERIFY(state.applyPromotion(promotion(QStringLiteral("fixedAmount"), 50)));
    CheckoutController first;
    first.setAppState(&state);
    QSignalSpy placed(&first, &CheckoutController::placed);
    first.placeOrder();

    // Stored: the cart and its promotion are gone while the ticket waits.
    QTRY_COMPARE(orderCount(), 1);
    QCOMPARE(state.itemCount(), 0);
    QVERIFY(!state.hasPromotion());
    QVERIFY(first.isProcessing());

    // A checkout shown meanwhile (the customer went back and came again, or
    // the next one arrived) waits too, and its confirm does nothing.
    CheckoutController second;
    second.setAppState(&state);
    QSignalSpy secondChanged(&second, &CheckoutController::isProcessingChanged);
    QVERIFY(second.isProcessing());
    state.addToCart(product(QStringLiteral("drink"), 80.0), 1);
    second.placeOrder();
    first.placeOrder();

    QVERIFY(placed.wait(10000));
    QCOMPARE(placed.first().at(1).toBool(), false); // no customer ticket
    QVERIFY(!second.isProcessing());
    QCOMPARE(secondChanged.count(), 1);
    QCOMPARE(orderCount(), 1);
    QCOMPARE(m_broadcast.size(), 1);
    // The next customer's cart is untouched.
    QCOMPARE(state.totalItems(), 1);

    usePrinters(nullptr, nullptr);
    ReceiptService::instance().setConnectTimeout(ReceiptService::kDefaultConnectTimeoutMs);
}

void TestCheckout::promotionCountedOncePerStoredOrder()
{
    SteppingClock clock(kNow);
    Clock::setInstance(&clock);
    const QString id = QStringLiteral("promo_counted");
    addStoredPromotion(id);
    auto storedRow = [&id] { return *DatabaseService::instance().getPromotion(id); };

    AppState state;
    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy placed(&controller, &CheckoutController::placed);

    // Scanned twice, then ordered: one use.
    fillCart(state);
    QVERIFY(state.applyPromotion(storedRow()));
    QVERIFY(state.applyPromotion(storedRow()));
    controller.placeOrder();
    QVERIFY(placed.wait());
    QCOMPARE(placed.first().first().toMap().value(QStringLiteral("totalPrice")).toDouble(), 360.0);
    QCOMPARE(usageCount(id), 1);

    // Scanned, then the cart abandoned: no use.
    fillCart(state);
    QVERIFY(state.applyPromotion(storedRow()));
    state.clearCart();
    QCOMPARE(usageCount(id), 1);

    // An order without it: no use either.
    fillCart(state);
    controller.placeOrder();
    QVERIFY(placed.wait());
    QCOMPARE(usageCount(id), 1);
    DatabaseService::instance().deletePromotion(id);
}

void TestCheckout::ticketOutcome_data()
{
    QTest::addColumn<bool>("customerAnswers");
    QTest::addColumn<bool>("kitchenAnswers");

    QTest::newRow("both printed") << true << true;
    QTest::newRow("customer ticket not printed") << false << true;
    QTest::newRow("kitchen ticket not printed") << true << false;
    QTest::newRow("neither printed") << false << false;
}

// The customer is told when the ticket did not come out; a kitchen ticket
// that did not is written down for staff.
void TestCheckout::ticketOutcome()
{
    QFETCH(bool, customerAnswers);
    QFETCH(bool, kitchenAnswers);

    SteppingClock clock(kNow);
    Clock::setInstance(&clock);
    test::FakeEscPosPrinter customer;
    test::FakeEscPosPrinter kitchen;
    QVERIFY(customer.listen(QHostAddress(QStringLiteral("127.0.0.73"))));
    QVERIFY(kitchen.listen(QHostAddress(QStringLiteral("127.0.0.74"))));
    usePrinters(&customer, &kitchen);
    customer.clear();
    if (!customerAnswers)
        customer.refuse();
    if (!kitchenAnswers)
        kitchen.refuse();

    AppState state;
    fillCart(state);
    CheckoutController controller;
    controller.setAppState(&state);
    QSignalSpy placed(&controller, &CheckoutController::placed);
    controller.placeOrder();
    QVERIFY(placed.wait(10000));

    const QString id = placed.first().first().toMap().value(QStringLiteral("id")).toString();
    QCOMPARE(placed.first().at(1).toBool(), customerAnswers);
    // One customer ticket, never a second one.
    QCOMPARE(customer.connectionCount(), customerAnswers ? 1 : 0);
    QCOMPARE(auditEntriesFor(id, QStringLiteral("printFailed")).size(), kitchenAnswers ? 0 : 1);
    QCOMPARE(auditEntriesFor(id).size(), 1);
    usePrinters(nullptr, nullptr);
}

QTEST_GUILESS_MAIN(TestCheckout)
#include "tst_checkout.moc"
