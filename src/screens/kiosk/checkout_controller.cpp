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
#include <chrono>
#include <exception>
#include <functional>

namespace velmo {

namespace {

// The placement itself. It owns everything it needs, so that it runs to
// its end when the controller is gone; `finish` then reports to nobody.
QCoro::Task<> processOrder(QPointer<AppState> state, Order order,
                           std::function<void(bool, const QString &)> finish)
{
    // Let the screen draw its processing state before the work starts.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    bool ok = false;
    QString error;
    try {
        DatabaseService::instance().createOrder(order);
        AuditService::instance().logOrderCreated(order.id, order.totalPrice);
        MultiDeviceService::instance().broadcastNewOrder(order);

        // The customer ticket, then the kitchen ticket, each awaited and its
        // answer ignored: a missing or failing printer never stops an order.
        co_await ReceiptService::instance().printCustomerReceipt(order);
        co_await ReceiptService::instance().printKitchenReceipt(order);

        if (state)
            state->clearCart();
        ok = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!ok)
        qCWarning(lcApp).noquote() << QStringLiteral("Order placement failed: ") + error;

    finish(ok, error);
}

} // namespace

CheckoutController::CheckoutController(QObject *parent) : QObject(parent) {}

void CheckoutController::setAppState(AppState *state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    emit appStateChanged();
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
    return order;
}

void CheckoutController::placeOrder()
{
    if (m_processing)
        return;
    if (!m_appState) {
        qCWarning(lcApp) << "Checkout has no visit state: no order placed";
        emit failed(QStringLiteral("no cart"));
        return;
    }
    setProcessing(true);

    const Order order = buildOrder(*m_appState);
    const QPointer<CheckoutController> self(this);
    processOrder(m_appState, order, [self, order](bool ok, const QString &error) {
        if (!self)
            return;
        if (ok)
            emit self->placed(order.toKioskJson().toVariantMap());
        else
            emit self->failed(error);
        // The screen may have gone with the outcome.
        if (self)
            self->setProcessing(false);
    });
}

void CheckoutController::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    emit isProcessingChanged();
}

} // namespace velmo
