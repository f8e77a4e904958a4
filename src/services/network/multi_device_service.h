#pragma once

#include "models/order.h"
#include "models/order_status.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace velmo {

class DatabaseService;

// The device's identity and its order feed, on every device whatever its
// role: it takes the role and identifier at start, hands each new order of
// the checkout to its order listeners, and every few seconds passes the
// local orders to the same listeners.
//
// That poll reads the newest orders with their lines, so it runs only while
// someone listens: once initialized, it starts with the first order
// listener and stops with the last one.
//
// Failures never reach the caller: they go to the levelled log
// (velmo.network) and the operation ends.
class MultiDeviceService : public QObject
{
    Q_OBJECT
    // Period of the order poll; takes effect when the poll next starts.
    Q_PROPERTY(
        int pollIntervalMs READ pollIntervalMs WRITE setPollIntervalMs NOTIFY pollIntervalMsChanged)

public:
    using OrderListener = std::function<void(const Order &)>;
    using StatusListener = std::function<void(const QString &orderId, OrderStatus status)>;
    // What addOrderListener/addStatusListener hand back, to remove the
    // listener again. Never 0.
    using ListenerId = quint64;

    static constexpr int kDefaultPollIntervalMs = 5000;

    // The process-wide service on DatabaseService::instance(), created on
    // first use.
    static MultiDeviceService &instance();

    // A service on a database of its own (tests).
    explicit MultiDeviceService(DatabaseService &database, QObject *parent = nullptr);

    // Logs "Multi-device service initialized: <role> (<id>)" and lets the
    // order poll run from now on, while an order listener exists (started
    // again, at the current period, when it runs already). Neither value is
    // kept here.
    void initialize(const QString &role, const QString &deviceId);
    bool isPolling() const { return m_poll.isActive(); }

    int pollIntervalMs() const { return m_pollIntervalMs; }
    void setPollIntervalMs(int intervalMs);

    // Makes sure the order is stored, then calls every order listener with
    // it and logs "Order broadcasted: <id>". The checkout stores its orders
    // before it broadcasts them: an order whose id is already stored is not
    // stored again; any other order is stored with its lines. A failure
    // (store refused, database unavailable, a listener throwing) logs
    // "Failed to broadcast order: <error>"; listeners not yet called are
    // then not called.
    void broadcastNewOrder(const Order &order) noexcept;

    // Listeners are called in the order they were added. Removing one that
    // is not registered does nothing. A listener must not add or remove
    // listeners while it is being called. The first order listener starts
    // the poll (once initialized), removing the last one stops it.
    ListenerId addOrderListener(OrderListener listener);
    void removeOrderListener(ListenerId id);
    ListenerId addStatusListener(StatusListener listener);
    void removeStatusListener(ListenerId id);
    qsizetype orderListenerCount() const { return m_orderListeners.size(); }
    qsizetype statusListenerCount() const { return m_statusListeners.size(); }

signals:
    void pollIntervalMsChanged();

private:
    template <typename F> struct Registered
    {
        ListenerId id;
        F call;
    };

    // One round of the poll: the newest orders, each to every listener.
    void _pollOrders();
    // Runs the poll exactly while initialized with an order listener.
    void _updatePoll();
    bool _isStored(const QString &orderId);
    void _notifyOrderListeners(const Order &order);

    DatabaseService &m_database;
    QTimer m_poll;
    int m_pollIntervalMs = kDefaultPollIntervalMs;
    bool m_initialized = false;
    ListenerId m_nextListenerId = 1;
    QList<Registered<OrderListener>> m_orderListeners;
    QList<Registered<StatusListener>> m_statusListeners;
};

} // namespace velmo
