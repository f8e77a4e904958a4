/*
 * Produces today's four figures either from the kiosk or from the device's own database, depending
 * on whether the client has a kiosk address. A refresh numbers itself, and the kiosk read compares
 * that number after each wait, so a superseded read changes nothing. The kiosk path takes two
 * successive reads, statistics then orders, and the second may fail without losing the first. The
 * local path runs to its end within the call.
 */
#include "screens/admin/admin_overview_controller.h"

#include "models/money.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/network/device_discovery_service.h"
#include "services/network/http_client_service.h"

#include <QPointer>
#include <QSet>
#include <exception>

namespace velmo {

namespace {

// [today 00:00, tomorrow 00:00) in local time.
std::pair<QDateTime, QDateTime> today()
{
    // The clock is read once, so both bounds belong to the same day even around midnight. Adding a
    // calendar day rather than 24 hours keeps the end at midnight when the clocks change.
    const QDate date = Clock::instance().now().date();
    return {QDateTime(date, QTime(0, 0)), QDateTime(date.addDays(1), QTime(0, 0))};
}

} // namespace

AdminOverviewController::AdminOverviewController(QObject *parent)
    : AdminOverviewController(&DatabaseService::instance(), &HttpClientService::instance(),
                              &DeviceDiscoveryService::instance(), parent)
{
}

AdminOverviewController::AdminOverviewController(DatabaseService *database,
                                                 HttpClientService *client,
                                                 DeviceDiscoveryService *discovery, QObject *parent)
    : QObject(parent), m_database(database), m_client(client), m_discovery(discovery)
{
}

int AdminOverviewController::distinctRestaurants(const QList<Order> &orders)
{
    QSet<QString> ids;
    // An empty restaurant id counts as one id of its own.
    for (const Order &order : orders)
        ids.insert(order.restaurantId);
    return int(ids.size());
}

int AdminOverviewController::discoveredKiosks() const
{
    QSet<QString> addresses;
    for (const DiscoveredDevice &device : m_discovery->devices()) {
        // Addresses are collected in a set, so a kiosk listed twice under one address counts once.
        if (device.type.compare(QLatin1String("KIOSK"), Qt::CaseInsensitive) == 0)
            addresses.insert(device.address);
    }
    return int(addresses.size());
}

void AdminOverviewController::refresh()
{
    // Counted for local reads too, so a kiosk read still waiting is dropped when the address has
    // since been cleared.
    const quint64 generation = ++m_generation;
    setLoading(true);
    if (m_client->kioskIp().isEmpty()) {
        readLocal();
        return;
    }
    readKiosk(generation);
}

QCoro::Task<> AdminOverviewController::readKiosk(quint64 generation)
{
    // The controller may be deleted during a wait; the guard is tested before any member is
    // touched again.
    QPointer<AdminOverviewController> guard(this);
    HttpClientService *client = m_client;
    const auto [from, to] = today();
    const std::optional<QJsonObject> statistics =
        co_await client->getStatisticsFromKiosk(QStringLiteral("today"));
    if (!guard || generation != m_generation)
        co_return;
    if (!statistics) {
        // What is shown stays.
        setLoading(false);
        emit kioskRead(false);
        co_return;
    }
    const KioskOrders orders = co_await client->fetchOrdersBetween(from, to);
    if (!guard || generation != m_generation)
        co_return;

    // The period's "totalOrders" and "totalRevenue" are its completed
    // orders; "pendingOrders" the others.
    const int todayOrders = statistics->value(QStringLiteral("totalOrders")).toInt() +
                            statistics->value(QStringLiteral("pendingOrders")).toInt();
    // Example: totalOrders 12 and pendingOrders 3 show 15. A missing key counts as 0.
    m_orders = QString::number(todayOrders);
    m_revenue = formatPrice(statistics->value(QStringLiteral("totalRevenue")).toDouble());
    // The kiosk has just answered, so it counts even when discovery lists none.
    m_kiosks = QString::number(std::max(1, discoveredKiosks()));
    // Without the orders the restaurant text keeps its earlier value, while the other three
    // figures are new.
    if (orders.reached)
        m_restaurants = QString::number(distinctRestaurants(orders.orders));
    emit figuresChanged();
    setLoading(false);
    // Reports the second read: statistics alone, without the orders, count as not reached.
    emit kioskRead(orders.reached);
}

void AdminOverviewController::readLocal()
{
    const auto [from, to] = today();
    try {
        const QList<Order> orders = m_database->getOrdersBetween(from, to);
        double revenue = 0.0;
        for (const Order &order : orders) {
            // Orders of other statuses count in the number of orders but not in the revenue.
            if (order.status == OrderStatus::completed)
                revenue += order.totalPrice;
        }
        m_restaurants = QString::number(distinctRestaurants(orders));
        m_orders = QString::number(orders.size());
        m_revenue = formatPrice(revenue);
        m_kiosks = QString::number(discoveredKiosks());
        emit figuresChanged();
    } catch (const std::exception &error) {
        // The read throws before any text is assigned, so the earlier figures stay whole.
        qCWarning(lcApp) << "admin overview: orders not read:" << error.what();
    }
    setLoading(false);
}

void AdminOverviewController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace velmo
