#include "screens/admin/system_monitoring_controller.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/staff/staff_data_service.h"

#include <QVariantMap>

namespace velmo {

namespace {

using dashboard::Figure;

// The monitoring's cards, in screen order: two rows of four.
const QList<Figure> kFigures = {Figure::revenue,   Figure::completed, Figure::average,
                                Figure::cancelled, Figure::open,      Figure::pending,
                                Figure::preparing, Figure::ready};

} // namespace

SystemMonitoringController::SystemMonitoringController(QObject *parent)
    : SystemMonitoringController(&StaffDataService::instance(), parent)
{
}

SystemMonitoringController::SystemMonitoringController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data)
{
    m_localData = m_data && m_data->isLocal();
    if (m_data) {
        connect(m_data, &StaffData::sourceChanged, this,
                &SystemMonitoringController::onSourceChanged);
    }
}

QVariantList SystemMonitoringController::figures() const
{
    return dashboard::figureCards(kFigures, m_statistics);
}

QString SystemMonitoringController::figureText(const QString &key) const
{
    for (Figure figure : kFigures) {
        if (dashboard::figureKey(figure) == key)
            return dashboard::figureValue(figure, m_statistics);
    }
    return QString::fromUtf8(dashboard::kUnknownValue);
}

QString SystemMonitoringController::periodTitle() const
{
    return dashboard::periodTitle(QStringLiteral("today"), Clock::instance().now());
}

void SystemMonitoringController::refresh()
{
    read(++m_generation);
}

void SystemMonitoringController::onSourceChanged()
{
    // What is shown was another source's.
    m_read.reset();
    m_statistics.reset();
    m_recentOrders.clear();
    setLocalData(m_data && m_data->isLocal());
    emit readStateChanged();
    emit figuresChanged();
    refresh();
}

QCoro::Task<> SystemMonitoringController::read(quint64 generation)
{
    QPointer<SystemMonitoringController> guard(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    setLoading(true);
    const bool local = data->isLocal();
    const QString period = QStringLiteral("today");
    const StaffResult<PeriodStatistics> statistics = co_await data->statistics(period);
    if (!guard || !data || generation != m_generation)
        co_return;
    StaffReply failure = statistics;
    StaffResult<QList<Order>> latest;
    if (statistics.ok()) {
        latest = co_await data->latestOrders();
        if (!guard || !data || generation != m_generation)
            co_return;
        failure = latest;
    }
    if (!failure.ok()) {
        // The last figures stay, marked as not current.
        qCWarning(lcApp).noquote() << "system monitoring: figures not read:" << failure.reason;
        m_read.noteFailed(failure.isUnreachable(), failure.reason);
        emit readStateChanged();
        setLoading(false);
        if (!local)
            emit kioskRead(!failure.isUnreachable());
        co_return;
    }
    m_statistics = statistics.value;
    m_recentOrders.clear();
    for (const QVariantMap &row : monitoring::recentOrderRows(latest.value))
        m_recentOrders.append(row);
    m_read.noteGood(Clock::instance().now());
    setLocalData(local);
    emit readStateChanged();
    emit figuresChanged();
    setLoading(false);
    if (!local)
        emit kioskRead(true);
}

void SystemMonitoringController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void SystemMonitoringController::setLocalData(bool local)
{
    if (m_localData == local)
        return;
    m_localData = local;
    emit localDataChanged();
}

} // namespace velmo
