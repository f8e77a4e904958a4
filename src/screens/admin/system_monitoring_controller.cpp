/*
 * Feeds the monitoring page with today's figures, the newest orders and the state of the cloud
 * synchronisation. Two coroutines read independently, one for figures and orders and one for the
 * synchronisation, each with its own generation counter so that only the newest call stores its
 * answer. The getters build their texts on demand from optional members and show a placeholder
 * while these are empty. After each wait the coroutines check that the controller still exists
 * before they touch a member. A change of source empties what was read, announces it and reads
 * again.
 */
#include "screens/admin/system_monitoring_controller.h"

#include "models/iso_time.h"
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
    // Set directly rather than through setLocalData: nobody can be connected to the signal during
    // construction.
    m_localData = m_data && m_data->isLocal();
    // A null source is accepted: the reads and resend() return at once and the figures stay
    // unknown.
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
    // Only keys of the cards in kFigures are found; another key gives the same text as a figure
    // not yet read.
    for (Figure figure : kFigures) {
        if (dashboard::figureKey(figure) == key)
            return dashboard::figureValue(figure, m_statistics);
    }
    return QString::fromUtf8(dashboard::kUnknownValue);
}

QString SystemMonitoringController::periodTitle() const
{
    // Computed from the clock at each call, but QML asks again only on figuresChanged, so a page
    // left open past midnight shows the old date until that signal comes.
    return dashboard::periodTitle(QStringLiteral("today"), Clock::instance().now());
}

void SystemMonitoringController::refresh()
{
    // Raising the counter first outdates a read still in flight: one started with 1 finds 2 when
    // it resumes and stops. The two reads run side by side, and neither waits for the other.
    read(++m_generation);
    readSync(++m_syncGeneration);
}

// ---- The cloud synchronisation ----------------------------------------------

QString SystemMonitoringController::syncWaitingText() const
{
    return m_sync ? QString::number(m_sync->waiting) : QString::fromUtf8(dashboard::kUnknownValue);
}

QString SystemMonitoringController::syncSetAsideText() const
{
    return m_sync ? QString::number(m_sync->setAsideCount)
                  : QString::fromUtf8(dashboard::kUnknownValue);
}

QVariantList SystemMonitoringController::setAsideRows() const
{
    QVariantList rows;
    if (m_sync) {
        for (const sync_queue::SetAsideRow &row : m_sync->setAside)
            rows.append(setAsideRow(row));
    }
    return rows;
}

QString SystemMonitoringController::setAsideMore() const
{
    // setAsideCount is the total and setAside the rows listed: 15 counted with 12 listed give "…
    // et 3 autres", 13 give "… et 1 autre". An unknown state, or a complete list, gives an empty
    // text.
    if (!m_sync || m_sync->setAsideCount <= m_sync->setAside.size())
        return {};
    const qsizetype more = m_sync->setAsideCount - m_sync->setAside.size();
    return QStringLiteral("… et %1 %2")
        .arg(more)
        .arg(more == 1 ? QStringLiteral("autre") : QStringLiteral("autres"));
}

QVariantMap SystemMonitoringController::setAsideRow(const sync_queue::SetAsideRow &row)
{
    // A time that cannot be parsed is shown as it arrived, and an operation other than insert or
    // update keeps its raw name, so no row is lost.
    const auto created = iso_time::parse(row.createdAt);
    QString operation = row.operation;
    if (row.operation == QLatin1String(sync_queue::kInsert))
        operation = QStringLiteral("Envoi de la commande");
    else if (row.operation == QLatin1String(sync_queue::kUpdate))
        operation = QStringLiteral("Changement de statut");
    return {{QStringLiteral("rowId"), row.id},
            {QStringLiteral("orderId"), row.recordId},
            {QStringLiteral("order"),
             row.orderNumber ? QString::number(*row.orderNumber) : row.recordId},
            {QStringLiteral("operation"), operation},
            {QStringLiteral("reason"), row.reason},
            {QStringLiteral("time"),
             created ? created->toString(QStringLiteral("dd/MM HH:mm")) : row.createdAt}};
}

QString SystemMonitoringController::syncStatusLine(const std::optional<SyncState> &state)
{
    if (!state)
        return QStringLiteral("État de la synchronisation inconnu");
    // One part about the queue comes first, and a disabled synchronisation hides the waiting
    // count. Two rows waiting and the error "timeout" give "2 opérations en attente d'envoi —
    // dernier échec : timeout".
    QStringList parts;
    if (!state->enabled)
        parts << QStringLiteral("Synchronisation cloud désactivée");
    else if (state->waiting == 0)
        parts << QStringLiteral("À jour");
    else if (state->waiting == 1)
        parts << QStringLiteral("1 opération en attente d'envoi");
    else
        parts << QStringLiteral("%1 opérations en attente d'envoi").arg(state->waiting);
    if (!state->lastError.isEmpty())
        parts << QStringLiteral("dernier échec : ") + state->lastError;
    if (state->nextAttempt.isValid())
        parts << QStringLiteral("prochain essai à ") +
                     state->nextAttempt.toString(QStringLiteral("HH:mm:ss"));
    return parts.join(QStringLiteral(" — "));
}

QCoro::Task<> SystemMonitoringController::readSync(quint64 generation)
{
    // The controller can be destroyed while the request runs; the QPointer then turns null,
    // whereas `this` would dangle.
    QPointer<SystemMonitoringController> guard(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    m_syncLoading = true;
    emit syncChanged();
    const StaffResult<SyncState> state = co_await data->syncState();
    // An outdated read leaves m_syncLoading set, because the newer read still needs it and clears
    // it itself.
    if (!guard || generation != m_syncGeneration)
        co_return;
    m_syncLoading = false;
    if (state.ok())
        m_sync = state.value;
    else
        qCWarning(lcApp).noquote() << "system monitoring: sync state not read:" << state.reason;
    // Emitted after a failure too, since syncLoading is announced by the same signal.
    emit syncChanged();
}

void SystemMonitoringController::resend()
{
    if (m_resending || !m_data)
        return;
    // The task can be dropped because a QCoro::Task starts at once. m_resending is therefore set
    // before a second click can arrive, and that click is ignored until the answer is in.
    sendAgain();
}

QCoro::Task<> SystemMonitoringController::sendAgain()
{
    QPointer<SystemMonitoringController> guard(this);
    QPointer<StaffData> data = m_data;
    m_resending = true;
    emit resendingChanged();
    const StaffResult<int> resent = co_await data->resendSetAside();
    if (!guard)
        co_return;
    if (!resent.ok())
        m_resendMessage = QStringLiteral("Renvoi impossible : ") + resent.reason;
    else if (resent.value == 0)
        m_resendMessage = QStringLiteral("Aucune opération à renvoyer");
    else if (resent.value == 1)
        m_resendMessage = QStringLiteral("1 opération remise en file d'envoi");
    else
        m_resendMessage = QStringLiteral("%1 opérations remises en file d'envoi").arg(resent.value);
    m_resending = false;
    emit resendingChanged();
    // Read again whatever the outcome. The new generation also discards a sync read started
    // earlier, which could bring counts from before the resend.
    if (data)
        readSync(++m_syncGeneration);
}

void SystemMonitoringController::onSourceChanged()
{
    // What is shown was another source's.
    m_read.reset();
    // All of the old source's data is cleared before the first signal, so a slot that calls
    // several getters cannot mix two sources. m_resending is left alone: a resend under way resets
    // it when it ends.
    m_statistics.reset();
    m_recentOrders.clear();
    m_sync.reset();
    m_resendMessage.clear();
    setLocalData(m_data && m_data->isLocal());
    emit readStateChanged();
    emit figuresChanged();
    emit syncChanged();
    emit resendingChanged();
    // Comes last and raises both counters, which drops answers of the old source still in flight.
    refresh();
}

QCoro::Task<> SystemMonitoringController::read(quint64 generation)
{
    QPointer<SystemMonitoringController> guard(this);
    QPointer<StaffData> data = m_data;
    if (!data)
        co_return;
    setLoading(true);
    // Taken before the first wait, so that localData and kioskRead describe the source that was
    // asked.
    const bool local = data->isLocal();
    const QString period = QStringLiteral("today");
    const StaffResult<PeriodStatistics> statistics = co_await data->statistics(period);
    if (!guard || !data || generation != m_generation)
        co_return;
    // Holds the reply that decides the outcome: the statistics' when they failed, otherwise the
    // orders'. After failed statistics the orders are not requested at all.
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
        // Any failure other than an unreachable kiosk, such as a refusal, still means that it
        // answered, so kioskRead then carries true.
        if (!local)
            emit kioskRead(!failure.isUnreachable());
        co_return;
    }
    // Stored only once both requests succeeded, so the cards and the table come from the same
    // refresh.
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
