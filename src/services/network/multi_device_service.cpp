/*
 * Passes orders to registered callbacks by two routes: at once when one is broadcast, and again on
 * each tick of a repeating timer that reads the database. Both routes end in the same notify step,
 * and exceptions are caught and logged at the two entry points, not in the helpers. Whether the
 * timer runs is decided in one place from the initialized flag and the order listener list, so
 * code that changes either must call it afterwards.
 */
#include "services/network/multi_device_service.h"

#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <exception>

namespace velmo {

namespace {

const QString kOrderStored = QStringLiteral("SELECT 1 FROM orders WHERE id = ? LIMIT 1");

template <typename List> void removeListener(List &list, MultiDeviceService::ListenerId id)
{
    list.removeIf([id](const auto &entry) { return entry.id == id; });
}

} // namespace

MultiDeviceService &MultiDeviceService::instance()
{
    static MultiDeviceService service(DatabaseService::instance());
    return service;
}

MultiDeviceService::MultiDeviceService(DatabaseService &database, QObject *parent)
    : QObject(parent), m_database(database)
{
    m_poll.setSingleShot(false);
    connect(&m_poll, &QTimer::timeout, this, &MultiDeviceService::_pollOrders);
}

void MultiDeviceService::initialize(const QString &role, const QString &deviceId)
{
    m_initialized = true;
    // Stopping first makes _updatePoll see an idle timer and start it with the current period; a
    // running one would be left on its old period.
    m_poll.stop();
    _updatePoll();
    qCInfo(lcNetwork).noquote() << QStringLiteral("Multi-device service initialized: ") + role +
                                       QStringLiteral(" (") + deviceId + u')';
}

void MultiDeviceService::setPollIntervalMs(int intervalMs)
{
    if (intervalMs == m_pollIntervalMs)
        return;
    // Only stored: a poll running at 5000 ms keeps that pace after a change to 1000.
    m_pollIntervalMs = intervalMs;
    emit pollIntervalMsChanged();
}

void MultiDeviceService::broadcastNewOrder(const Order &order) noexcept
{
    try {
        // The order has to be stored before listeners hear of it, so one that looks it up finds
        // it.
        if (!_isStored(order.id))
            m_database.createOrder(order);
        _notifyOrderListeners(order);
        qCInfo(lcNetwork).noquote() << QStringLiteral("Order broadcasted: ") + order.id;
    } catch (const std::exception &error) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("Failed to broadcast order: ") + errorText(error);
    } catch (...) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("Failed to broadcast order: unknown error");
    }
}

MultiDeviceService::ListenerId MultiDeviceService::addOrderListener(OrderListener listener)
{
    // Both kinds of listener draw from this counter: an order listener given 1 is followed by a
    // status listener given 2. Each id must still go to the remove method of its own list.
    const ListenerId id = m_nextListenerId++;
    m_orderListeners.append({id, std::move(listener)});
    _updatePoll();
    return id;
}

void MultiDeviceService::removeOrderListener(ListenerId id)
{
    removeListener(m_orderListeners, id);
    _updatePoll();
}

void MultiDeviceService::_updatePoll()
{
    // Acts only when the wanted and actual states differ, so adding a second listener does not
    // restart the timer and delay the next tick.
    const bool wanted = m_initialized && !m_orderListeners.isEmpty();
    if (wanted && !m_poll.isActive())
        m_poll.start(m_pollIntervalMs);
    else if (!wanted && m_poll.isActive())
        m_poll.stop();
}

MultiDeviceService::ListenerId MultiDeviceService::addStatusListener(StatusListener listener)
{
    const ListenerId id = m_nextListenerId++;
    m_statusListeners.append({id, std::move(listener)});
    return id;
}

void MultiDeviceService::removeStatusListener(ListenerId id)
{
    removeListener(m_statusListeners, id);
}

// Keeps no record of what was already passed on, so listeners get the same order again each round
// and must cope with repeats.
void MultiDeviceService::_pollOrders()
{
    try {
        const QList<Order> orders = m_database.getOrders();
        // A listener that throws ends this round for the remaining orders too; the timer keeps
        // running and the next tick starts over.
        for (const Order &order : orders)
            _notifyOrderListeners(order);
    } catch (const std::exception &error) {
        qCWarning(lcNetwork).noquote() << QStringLiteral("Sync error: ") + errorText(error);
    } catch (...) {
        qCWarning(lcNetwork).noquote() << QStringLiteral("Sync error: unknown error");
    }
}

bool MultiDeviceService::_isStored(const QString &orderId)
{
    sql::Statement query = m_database.database().prepare(kOrderStored);
    query.bind(1, orderId);
    // Only whether a row exists matters, so no column is read.
    return query.step();
}

void MultiDeviceService::_notifyOrderListeners(const Order &order)
{
    // A copy, so that the list a listener sees being called stays whole.
    const auto listeners = m_orderListeners;
    for (const auto &listener : listeners)
        listener.call(order);
}

} // namespace velmo
