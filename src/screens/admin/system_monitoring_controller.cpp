/*
 * Feeds the monitoring page from the kiosk or the local database. refresh() chooses the source by
 * whether a kiosk address is set, and both readers hand their orders to accept(), which computes
 * the figures and announces them. m_generation numbers the refreshes, so that a late kiosk answer
 * cannot replace newer figures.
 */
#include "screens/admin/system_monitoring_controller.h"

#include "models/money.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"

#include <QPointer>
#include <exception>

namespace velmo {

SystemMonitoringController::SystemMonitoringController(QObject *parent)
    : SystemMonitoringController(&DatabaseService::instance(), &HttpClientService::instance(),
                                 parent)
{
}

SystemMonitoringController::SystemMonitoringController(DatabaseService *database,
                                                       HttpClientService *client, QObject *parent)
    : QObject(parent), m_database(database), m_client(client)
{
}

QString SystemMonitoringController::todayRevenueText() const
{
    return formatPrice(m_stats.todayRevenue);
}

QString SystemMonitoringController::avgOrderValueText() const
{
    return formatPrice(m_stats.avgOrderValue);
}

void SystemMonitoringController::refresh()
{
    // Counted for local reads too, so a kiosk answer still on its way is dropped even when the
    // address has been cleared since.
    const quint64 generation = ++m_generation;
    setLoading(true);
    if (m_client->kioskIp().isEmpty()) {
        readLocal();
        return;
    }
    // The task is not awaited: the coroutine runs to its first co_await and resumes when the
    // kiosk's answer comes.
    readKiosk(generation);
}

QCoro::Task<> SystemMonitoringController::readKiosk(quint64 generation)
{
    QPointer<SystemMonitoringController> guard(this);
    HttpClientService *client = m_client;
    const KioskOrders result = co_await client->fetchOrdersFromKiosk();
    // The guard is tested first because the controller may have been destroyed during the wait,
    // and m_generation with it. A superseded read leaves the loading flag to the newer one.
    if (!guard || generation != m_generation)
        co_return;
    if (!result.reached) {
        // The last figures stay, marked as not current.
        setOffline(true);
        setLoading(false);
        emit kioskRead(false);
        co_return;
    }
    m_lastUpdate = Clock::instance().now();
    setOffline(false);
    // setOffline() emits only on a change, so without this line a second good read in a row would
    // not announce the new lastUpdate.
    emit offlineChanged(); // lastUpdate
    accept(result.orders, true);
    emit kioskRead(true);
}

void SystemMonitoringController::readLocal()
{
    try {
        accept(m_database->getOrders(), false);
        setOffline(false);
    } catch (const std::exception &error) {
        // The previous figures and table stay.
        qCWarning(lcApp) << "system monitoring: orders not read:" << error.what();
        setLoading(false);
    }
}

void SystemMonitoringController::accept(const QList<Order> &orders, bool fromKiosk)
{
    // The day is taken when the orders arrive, so a read that spans midnight counts for the new
    // day.
    m_stats = monitoring::calculateSystemStats(orders, Clock::instance().now().date());
    m_recentOrders.clear();
    for (const QVariantMap &row : monitoring::recentOrderRows(orders))
        m_recentOrders.append(row);
    m_hasData = true;
    m_fromKiosk = fromKiosk;
    // Emitted once the stats, rows and flags are all set, since this one signal covers them all.
    emit figuresChanged();
    setLoading(false);
}

void SystemMonitoringController::setLoading(bool loading)
{
    // m_loading starts as true, so the first refresh() emits nothing here until it ends.
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void SystemMonitoringController::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    emit offlineChanged();
}

} // namespace velmo
