#pragma once

#include "models/order.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AppState;

// Places the customer's order at checkout: builds the order from the cart,
// stores it with its lines, records it in the audit log, hands it to the
// device service, empties the cart and reports the placed order. One
// placement at a time: placeOrder() does nothing while one is running.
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
    // True from placeOrder() until the placement has ended.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)

public:
    explicit CheckoutController(QObject *parent = nullptr);

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *state);
    bool isProcessing() const { return m_processing; }

    // The restaurant and kiosk every order is taken for.
    static constexpr const char *kRestaurantId = "restaurant_1";
    static constexpr const char *kKioskId = "kiosk_1";

    // Starts placing the order of the current cart; does nothing while a
    // placement is running. Ends with placed() or failed().
    Q_INVOKABLE void placeOrder();

    // The order the current cart makes now: "order_" + the time in ms,
    // the cart's lines, the total after discount, pending.
    static Order buildOrder(const AppState &state);

signals:
    void appStateChanged();
    void isProcessingChanged();
    // The order is stored and the cart emptied. `order` is the order in
    // its local-network form (id, restaurantId, items, totalPrice, status,
    // createdAt, kioskId).
    void placed(const QVariantMap &order);
    // The order could not be stored; the cart and its promotion are kept.
    void failed(const QString &error);

private:
    void setProcessing(bool processing);

    QPointer<AppState> m_appState;
    bool m_processing = false;
};

} // namespace velmo
