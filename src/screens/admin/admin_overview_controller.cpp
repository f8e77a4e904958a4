/*
 * Fills the overview's cards from two reads of the staff data source: today's statistics, then
 * today's orders. refresh() raises m_generation and starts read(), a coroutine that gives up after
 * a wait when a newer one has begun; a source change goes the same way. Results are stored only
 * once both reads succeed, so a failure leaves the earlier figures in place. figures() turns the
 * stored state into cards, and figureText() searches those cards.
 */
#include "screens/admin/admin_overview_controller.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/network/device_discovery_service.h"
#include "services/staff/staff_data_service.h"

#include <QSet>
#include <QVariantMap>

namespace velmo {

namespace {

using dashboard::Figure;

// The period figures of the overview, after its own two.
const QList<Figure> kFigures = {Figure::revenue, Figure::completed, Figure::open,
                                Figure::cancelled};

QVariantMap card(const QString &key, const QString &title, const QString &value)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("title"), title},
            {QStringLiteral("value"), value}};
}

} // namespace

AdminOverviewController::AdminOverviewController(QObject *parent)
    : AdminOverviewController(&StaffDataService::instance(), &DeviceDiscoveryService::instance(),
                              parent)
{
}

AdminOverviewController::AdminOverviewController(StaffData *data, DeviceDiscoveryService *discovery,
                                                 QObject *parent)
    : QObject(parent), m_data(data), m_discovery(discovery)
{
    m_localData = m_data && m_data->isLocal();
    if (m_data)
        connect(m_data, &StaffData::sourceChanged, this, &AdminOverviewController::onSourceChanged);
}

int AdminOverviewController::distinctRestaurants(const QList<Order> &orders)
{
    // Orders for A, A and B, with B's cancelled, give 1: duplicates collapse in the set and
    // cancelled orders do not count.
    QSet<QString> ids;
    for (const Order &order : orders) {
        if (order.status != OrderStatus::cancelled)
            ids.insert(order.restaurantId);
    }
    return int(ids.size());
}

int AdminOverviewController::discoveredKiosks() const
{
    if (!m_discovery)
        return 0;
    // Counted by address, so a kiosk listed twice under one address counts once.
    QSet<QString> addresses;
    for (const DiscoveredDevice &device : m_discovery->devices()) {
        if (device.type.compare(QLatin1String("KIOSK"), Qt::CaseInsensitive) == 0)
            addresses.insert(device.address);
    }
    return int(addresses.size());
}

QVariantList AdminOverviewController::figures() const
{
    const QString unknown = QString::fromUtf8(kUnknown);
    QVariantList cards = {
        card(QStringLiteral("restaurants"), QStringLiteral("Restaurants actifs"),
             hasData() ? QString::number(m_restaurants) : unknown),
        card(QStringLiteral("kiosks"), QStringLiteral("Bornes connectées"),
             hasData() ? QString::number(m_kiosks) : unknown),
    };
    cards.append(dashboard::figureCards(kFigures, m_statistics));
    return cards;
}

QString AdminOverviewController::figureText(const QString &key) const
{
    for (const QVariant &entry : figures()) {
        const QVariantMap figure = entry.toMap();
        if (figure.value(QStringLiteral("key")).toString() == key)
            return figure.value(QStringLiteral("value")).toString();
    }
    // An unrecognised key ends here, with the same placeholder as a figure that has not been read.
    return QString::fromUtf8(kUnknown);
}

QString AdminOverviewController::periodTitle() const
{
    return dashboard::periodTitle(QStringLiteral("today"), Clock::instance().now());
}

void AdminOverviewController::refresh()
{
    read(++m_generation);
}

void AdminOverviewController::onSourceChanged()
{
    // What is shown was another source's.
    const bool shown = hasData();
    // The old figures go before the new read starts, so a failed read cannot leave them standing
    // under the new source.
    m_statistics.reset();
    if (m_localData != (m_data && m_data->isLocal())) {
        m_localData = !m_localData;
        emit localDataChanged();
    }
    if (shown)
        emit figuresChanged();
    refresh();
}

QCoro::Task<> AdminOverviewController::read(quint64 generation)
{
    // The controller or the data may be destroyed while the coroutine waits; these pointers then
    // turn null.
    QPointer<AdminOverviewController> guard(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    setLoading(true);
    const bool local = data->isLocal();
    const QDateTime now = Clock::instance().now();
    const QDateTime from = now.date().startOfDay();
    // Start of the next day rather than 24 hours later, which stays right on days of 23 or 25
    // hours.
    const QDateTime to = now.date().addDays(1).startOfDay();

    const QString period = QStringLiteral("today");
    const StaffResult<PeriodStatistics> statistics = co_await data->statistics(period);
    // guard is tested first because m_generation belongs to the controller. An overtaken read
    // leaves m_loading alone: the newer read clears it.
    if (!guard || !data || generation != m_generation)
        co_return;
    // Holds the outcome of the last read made: the statistics if they failed, else the orders.
    StaffReply failure = statistics;
    StaffResult<QList<Order>> orders;
    if (statistics.ok()) {
        orders = co_await data->ordersBetween(from, to);
        if (!guard || !data || generation != m_generation)
            co_return;
        failure = orders;
    }
    if (!failure.ok()) {
        // What is shown stays; the frame says that it is not current.
        qCWarning(lcApp).noquote() << "admin overview: figures not read:" << failure.reason;
        setLoading(false);
        // An error reply still proves that the kiosk answered, so only an unreachable one reports
        // false.
        if (!local)
            emit kioskRead(!failure.isUnreachable());
        co_return;
    }
    m_statistics = statistics.value;
    m_restaurants = distinctRestaurants(orders.value);
    // The kiosk that answered is connected, whether peer discovery has
    // seen it yet or not.
    m_kiosks = local ? discoveredKiosks() : std::max(1, discoveredKiosks());
    if (m_localData != local) {
        m_localData = local;
        emit localDataChanged();
    }
    emit figuresChanged();
    setLoading(false);
    if (!local)
        emit kioskRead(true);
}

void AdminOverviewController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace velmo
