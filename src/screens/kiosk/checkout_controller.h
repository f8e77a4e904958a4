#pragma once

#include "models/order.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AppState;

// Places the customer's order at checkout: builds the order from the cart
// (its total the lines less the promotion's discount, so that it passes the
// rules the API applies, Order::placementProblem), stores it with its lines
// and its kitchen ticket (counting one use of the applied promotion),
// empties the cart and forgets the service mode at once for the next
// customer, records the order in the audit log, hands it to the device
// service, prints the customer ticket and the kitchen ticket and reports
// the placed order.
//
// One placement at a time on the whole kiosk: placeOrder() does nothing
// while one is running, whichever controller started it, and every
// controller's isProcessing shows it, so that a checkout screen opened
// meanwhile cannot place the next customer's cart before the last one has
// ended. An empty cart is never placed (emptyCart()).
//
// The placement runs from the next turn of the event loop, so the screen
// shows the processing state first. It runs to its end even when the
// controller goes away meanwhile (the customer left the checkout); the
// outcome is then reported to nobody.
class CheckoutController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The visit whose cart is ordered (the engine's AppState singleton).
    Q_PROPERTY(velmo::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // True while an order placement runs on this kiosk, from placeOrder()
    // until it has ended.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)

public:
    explicit CheckoutController(QObject *parent = nullptr);
    ~CheckoutController() override;

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *state);
    bool isProcessing() const;

    // The restaurant and kiosk every order is taken for.
    static constexpr const char *kRestaurantId = "restaurant_1";
    static constexpr const char *kKioskId = "kiosk_1";

    // Starts placing the order of the current cart; does nothing while a
    // placement is running. Ends with placed() or failed(); an empty cart
    // ends at once with emptyCart().
    Q_INVOKABLE void placeOrder();

    // The order the current cart makes now: "order_" + the time in ms,
    // the cart's lines, the total after discount, pending, the visit's
    // service mode when the customer chose one, and the applied
    // promotion's discount when it takes something off.
    static Order buildOrder(const AppState &state);

signals:
    void appStateChanged();
    void isProcessingChanged();
    // The order is stored and the cart emptied. `order` is the stored order
    // in its local-network form (id, restaurantId, items, totalPrice,
    // status, createdAt, kioskId, number); `ticketPrinted` is false when the
    // customer got no ticket.
    void placed(const QVariantMap &order, bool ticketPrinted);
    // The order could not be stored; the cart and its promotion are kept.
    void failed(const QString &error);
    // Nothing to order: the cart has no line. Nothing is stored or printed.
    void emptyCart();

private:
    static void setPlacing(bool placing);

    QPointer<AppState> m_appState;
};

} // namespace velmo
