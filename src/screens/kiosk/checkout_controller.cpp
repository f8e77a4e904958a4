#include "screens/kiosk/checkout_controller.h"

#include "models/app_state.h"
#include "models/ids.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/multi_device_service.h"
#include "services/printing/receipt_service.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <vector>

namespace velmo {

namespace {

// The placement in progress on this kiosk, shared by every controller.
bool g_placing = false;
// The live controllers, told when it starts and ends.
std::vector<CheckoutController *> &controllers()
{
    static std::vector<CheckoutController *> list;
    return list;
}

struct Outcome
{
    bool stored = false;
    Order order;
    bool ticketPrinted = false;
    QString error;
};

// One ticket; a throw counts as not printed.
QCoro::Task<bool> printSafely(bool kitchen, Order order)
{
    try {
        // Not one conditional expression: g++ 12 runs both awaits of one.
        if (kitchen)
            co_return co_await ReceiptService::instance().printKitchenReceipt(order);
        co_return co_await ReceiptService::instance().printCustomerReceipt(order);
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("Failed to print ticket of order ") + order.displayNumber() +
                    QStringLiteral(": ") + errorText(e));
    } catch (...) {
        consoleLine(QStringLiteral("Failed to print ticket of order ") + order.displayNumber());
    }
    co_return false;
}

// The placement itself. It owns everything it needs, so that it runs to
// its end when the controller is gone; `finish` then reports to nobody.
QCoro::Task<> processOrder(QPointer<AppState> state, Order order,
                           std::function<void(const Outcome &)> finish)
{
    // Let the screen draw its processing state before the work starts.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    Outcome outcome;
    try {
        outcome.order = DatabaseService::instance().storeOrder(order);
        outcome.stored = true;
    } catch (const std::exception &e) {
        outcome.error = errorText(e);
    } catch (...) {
        outcome.error = QStringLiteral("unknown error");
    }
    if (!outcome.stored) {
        qCWarning(lcApp).noquote() << QStringLiteral("Order placement failed: ") + outcome.error;
        finish(outcome);
        co_return;
    }

    // Stored: the cart is the next customer's from now on, whatever happens
    // to the tickets.
    if (state) {
        state->clearCart();
        state->setServiceMode(QString());
    }
    const Order &stored = outcome.order;
    AuditService::instance().logOrderCreated(stored.id, stored.totalPrice);
    try {
        MultiDeviceService::instance().broadcastNewOrder(stored);
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Order not sent to peers: ") + errorText(e);
    }

    // The customer ticket, then the kitchen ticket: a missing or failing
    // printer never stops an order. The kitchen ticket was queued with the
    // order itself and goes out from the queue (perhaps already, while the
    // customer's prints); one still waiting at the end is written down for
    // staff.
    outcome.ticketPrinted = co_await printSafely(false, stored);
    if (!co_await printSafely(true, stored))
        AuditService::instance().logPrintFailed(stored.id);

    finish(outcome);
}

} // namespace

CheckoutController::CheckoutController(QObject *parent) : QObject(parent)
{
    controllers().push_back(this);
}

CheckoutController::~CheckoutController()
{
    auto &list = controllers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CheckoutController::setAppState(AppState *state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    emit appStateChanged();
}

bool CheckoutController::isProcessing() const
{
    return g_placing;
}

Order CheckoutController::buildOrder(const AppState &state)
{
    Order order;
    order.id = makeId(QStringLiteral("order_"));
    order.restaurantId = QString::fromLatin1(kRestaurantId);
    order.items = state.cart().items();
    order.totalPrice = state.finalTotal();
    order.status = OrderStatus::pending;
    // Read after the identifier: it may lie a little later.
    order.createdAt = Clock::instance().now();
    order.kioskId = QString::fromLatin1(kKioskId);
    // Left out when the customer was not asked.
    order.serviceMode = serviceModeFromName(state.serviceMode());
    // A promotion that takes nothing off this cart is not used by it.
    const double discount = state.getDiscountAmount();
    if (const auto &promotion = state.appliedPromotion(); promotion && discount > 0) {
        order.discount =
            OrderDiscount{promotion->value(QStringLiteral("id")).toString(),
                          promotion->value(QStringLiteral("name")).toString(), discount};
    }
    return order;
}

void CheckoutController::placeOrder()
{
    if (g_placing)
        return;
    if (!m_appState) {
        qCWarning(lcApp) << "Checkout has no visit state: no order placed";
        emit failed(QStringLiteral("no cart"));
        return;
    }
    if (m_appState->itemCount() == 0) {
        emit emptyCart();
        return;
    }
    setPlacing(true);

    const Order order = buildOrder(*m_appState);
    const QPointer<CheckoutController> self(this);
    processOrder(m_appState, order, [self](const Outcome &outcome) {
        // Ended before it is reported, so that the screens shown next find
        // the kiosk free.
        setPlacing(false);
        if (!self)
            return;
        if (outcome.stored)
            emit self->placed(outcome.order.toKioskJson().toVariantMap(), outcome.ticketPrinted);
        else
            emit self->failed(outcome.error);
    });
}

void CheckoutController::setPlacing(bool placing)
{
    if (g_placing == placing)
        return;
    g_placing = placing;
    // A copy: a notified screen may create or destroy controllers.
    const std::vector<QPointer<CheckoutController>> live(controllers().begin(),
                                                         controllers().end());
    for (const QPointer<CheckoutController> &controller : live) {
        if (controller)
            emit controller->isProcessingChanged();
    }
}

} // namespace velmo
