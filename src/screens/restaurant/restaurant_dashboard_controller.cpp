/*
 * Feeds the restaurant dashboard: it loads a period's statistics and recent orders, refreshes them
 * on a timer and exports the period's orders to a CSV file. Loads go through startLoad to the
 * coroutine runLoad, which ends in apply or failed. Each load carries a generation number, and an
 * answer whose number is no longer the current one is dropped. The asked period and the shown
 * period are kept apart, so the title matches the figures on screen while others are being read.
 * Opening the dashboard starts the timer, and stopping it also discards loads under way.
 */
#include "screens/restaurant/restaurant_dashboard_controller.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "screens/restaurant/orders_csv.h"
#include "services/staff/staff_data_service.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

namespace velmo {

namespace {

using dashboard::Figure;

// The dashboard's cards, in screen order.
const QList<Figure> kCards = {Figure::revenue, Figure::completed, Figure::average, Figure::open,
                              Figure::cancelled};

bool isKnownPeriod(const QString &period)
{
    for (const char *known : dashboard::kPeriods) {
        if (period == QLatin1String(known))
            return true;
    }
    return false;
}

// A path as the file dialog gives it (a file URL) or as typed.
QString localPath(const QString &path)
{
    // The file writer needs a plain path, so a URL is converted, which also decodes its percent
    // escapes.
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    return path;
}

// "1 commande", "12 commandes" (French: singular for 0 and 1).
QString orderCount(qsizetype count)
{
    return QString::number(count) +
           (count >= 2 ? QStringLiteral(" commandes") : QStringLiteral(" commande"));
}

} // namespace

RestaurantDashboardController::RestaurantDashboardController(QObject *parent)
    : RestaurantDashboardController(&StaffDataService::instance(), parent)
{
}

RestaurantDashboardController::RestaurantDashboardController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data)
{
    // Sets the interval only; the timer starts in open() or networkSetupClosed().
    m_refreshTimer.setInterval(kDefaultRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // The tick is announced even when refreshOnce then skips its read because one is still
        // running.
        emit refreshTick();
        refreshOnce();
    });
    m_localData = m_data && m_data->isLocal();
    if (m_data) {
        connect(m_data, &StaffData::sourceChanged, this,
                &RestaurantDashboardController::onSourceChanged);
    }
}

RestaurantDashboardController::~RestaurantDashboardController() = default;

void RestaurantDashboardController::setPeriod(const QString &period)
{
    // Unknown names are ignored, so m_period keeps a name that the title and the export can
    // handle.
    if (!isKnownPeriod(period) || period == m_period)
        return;
    m_period = period;
    emit periodChanged();
    if (!hasData())
        emit figuresChanged(); // the title follows the asked period until figures come
    // Does not wait for a load under way: that one reads the former period, and its answer is
    // dropped by the new generation.
    startLoad(true);
}

QString RestaurantDashboardController::periodTitle() const
{
    // Once there are figures, the title names the period they belong to, even if another has just
    // been asked for.
    return dashboard::periodTitle(hasData() ? m_shownPeriod : m_period, Clock::instance().now());
}

QVariantList RestaurantDashboardController::figures() const
{
    return dashboard::figureCards(kCards, m_statistics);
}

QVariantMap RestaurantDashboardController::hourlySales() const
{
    QVariantMap hours;
    if (m_statistics) {
        for (const auto &[hour, amount] : m_statistics->hourlySales)
            hours.insert(QString::number(hour), amount);
    }
    return hours;
}

QVariantList RestaurantDashboardController::topProducts() const
{
    QVariantList products;
    if (m_statistics) {
        for (const auto &[name, quantity] : m_statistics->topProducts)
            products.append(QVariantMap{{QStringLiteral("name"), name},
                                        {QStringLiteral("quantity"), quantity}});
    }
    return products;
}

QVariantList RestaurantDashboardController::recentOrders() const
{
    QVariantList rows;
    for (const Order &order : m_recent)
        rows.append(dashboard::recentOrderRow(order));
    return rows;
}

void RestaurantDashboardController::setRefreshIntervalMs(int ms)
{
    // Zero is refused as well, since a QTimer with a zero interval fires on every pass of the
    // event loop.
    if (ms <= 0 || ms == m_refreshTimer.interval())
        return;
    m_refreshTimer.setInterval(ms);
    emit refreshIntervalMsChanged();
}

QString RestaurantDashboardController::defaultExportFileName() const
{
    // Named after the asked period, the same one exportTo reads, and not the period on screen. A
    // week exported on 15 December 2026 gives "commandes-semaine-20261215.csv".
    static const QHash<QString, QString> names = {
        {QStringLiteral("today"), QStringLiteral("jour")},
        {QStringLiteral("week"), QStringLiteral("semaine")},
        {QStringLiteral("month"), QStringLiteral("mois")}};
    return QStringLiteral("commandes-%1-%2.csv")
        .arg(names.value(m_period, QStringLiteral("jour")),
             Clock::instance().now().toString(QStringLiteral("yyyyMMdd")));
}

QString RestaurantDashboardController::exportFolder()
{
    // The documents folder is named even where it was never made.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

QUrl RestaurantDashboardController::defaultExportUrl() const
{
    return QUrl::fromLocalFile(QDir(exportFolder()).filePath(defaultExportFileName()));
}

void RestaurantDashboardController::open()
{
    // The loading state is shown only when there is nothing to display; otherwise the old figures
    // stay visible during the read.
    startLoad(!hasData());
    startRefreshTimer();
}

void RestaurantDashboardController::networkSetupClosed(bool connected)
{
    Q_UNUSED(connected)
    // Whatever the page did, what the dashboard reads now is read at once.
    startLoad(!hasData());
    startRefreshTimer();
}

void RestaurantDashboardController::loadData()
{
    refreshOnce();
}

void RestaurantDashboardController::refreshOnce()
{
    // A read of the same figures still under way is waited for: starting
    // another would drop its answer, and a kiosk that does not answer would
    // never be said to be unreachable.
    if (m_running)
        return;
    startLoad(false);
}

void RestaurantDashboardController::stop()
{
    // Answers of loads under way are no longer wanted.
    ++m_generation;
    // Must be cleared here: a dropped load returns without touching the flag, and refreshOnce
    // would then skip its read even after a reopening.
    m_running = false;
    if (m_refreshTimer.isActive()) {
        m_refreshTimer.stop();
        emit refreshActiveChanged();
    }
}

void RestaurantDashboardController::startRefreshTimer()
{
    // One timer, restarted: never a second one running.
    const bool wasActive = m_refreshTimer.isActive();
    // Starting an active timer begins its interval again, so the next tick comes a full interval
    // from now.
    m_refreshTimer.start();
    if (!wasActive)
        emit refreshActiveChanged();
}

void RestaurantDashboardController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void RestaurantDashboardController::updateLocalData()
{
    const bool local = m_data && m_data->isLocal();
    if (local == m_localData)
        return;
    m_localData = local;
    emit localDataChanged();
}

void RestaurantDashboardController::onSourceChanged()
{
    // What is shown was another source's: nothing of it is known here.
    const bool wasShown = hasData() || m_read.lastFailed();
    m_read.reset();
    m_statistics.reset();
    m_recent.clear();
    updateLocalData();
    if (wasShown) {
        emit readStateChanged();
        emit figuresChanged();
    }
    // A dashboard not opened yet, or closed, reads nothing.
    if (m_refreshTimer.isActive())
        startLoad(true);
}

void RestaurantDashboardController::startLoad(bool showLoading)
{
    if (showLoading)
        setLoading(true);
    // Set before the call because the coroutine runs at once up to its first wait and may clear
    // the flag before it returns.
    m_running = true;
    runLoad(++m_generation, m_period);
}

// The arguments are taken by value because the coroutine outlives its caller's statement; a
// reference to m_period would also follow later changes of period.
QCoro::Task<> RestaurantDashboardController::runLoad(quint64 generation, QString period)
{
    QPointer<RestaurantDashboardController> self(this);
    QPointer<StaffData> data = m_data;
    if (!data) {
        m_running = false;
        co_return;
    }
    const StaffResult<PeriodStatistics> statistics = co_await data->statistics(period);
    // The order matters: self is tested before any member is read, as the controller may have been
    // destroyed during the wait. If load 1 is overtaken by load 2, it finds 1 != 2 and leaves
    // without clearing m_running, which now belongs to load 2.
    if (!self || !data || generation != m_generation)
        co_return;
    if (!statistics.ok()) {
        m_running = false;
        failed(statistics);
        co_return;
    }
    // The newest orders: those of the period come first (the period has no
    // end), so its ten newest are among them.
    const StaffResult<QList<Order>> latest = co_await data->latestOrders();
    if (!self || !data || generation != m_generation)
        co_return;
    m_running = false;
    if (!latest.ok()) {
        failed(latest);
        co_return;
    }
    // The filter uses the period this load was started with. It keeps the list order, so cutting
    // to the first kRecentOrderCount keeps the newest as long as the list starts with them.
    const QList<Order> recent =
        dashboard::filterOrdersByPeriod(latest.value, period, Clock::instance().now())
            .mid(0, kRecentOrderCount);
    // Nothing is published until both reads have succeeded, so the figures and the orders on
    // screen come from the same load.
    apply(period, statistics.value, recent);
}

void RestaurantDashboardController::failed(const StaffReply &reply)
{
    // What is shown stays, and is said to be stale; nothing is made up.
    qCWarning(lcApp).noquote() << "dashboard: figures not read:" << reply.reason;
    // The statistics and the recent orders are left untouched, which lets the read state call them
    // stale instead of unknown.
    m_read.noteFailed(reply.isUnreachable(), reply.reason);
    emit readStateChanged();
    setLoading(false);
    emit loadFinished(false);
}

void RestaurantDashboardController::apply(const QString &period, const PeriodStatistics &statistics,
                                          const QList<Order> &recent)
{
    // All members are set before the first signal, so a listener that reads back the title,
    // figures or orders finds them belonging together.
    m_shownPeriod = period;
    m_statistics = statistics;
    m_recent = recent;
    m_read.noteGood(Clock::instance().now());
    updateLocalData();
    emit readStateChanged();
    emit figuresChanged();
    setLoading(false);
    emit loadFinished(true);
}

void RestaurantDashboardController::exportTo(const QString &path)
{
    // A request made during an export is dropped without an exportFinished of its own.
    if (m_exporting)
        return;
    m_exporting = true;
    emit exportingChanged();
    // The period is copied now, so changing it during the export does not affect the file.
    runExport(localPath(path), m_period);
}

QCoro::Task<> RestaurantDashboardController::runExport(QString path, QString period)
{
    QPointer<RestaurantDashboardController> self(this);
    QPointer<StaffData> data = m_data;
    // The time is read once, before the wait, so the bounds and the later filter agree even if
    // midnight passes meanwhile.
    const QDateTime now = Clock::instance().now();
    const QDateTime start = dashboard::periodStart(period, now);
    // Up to the end of today: the period has no end of its own.
    const QDateTime end = now.date().addDays(1).startOfDay();
    QList<Order> orders;
    QString error;
    if (data) {
        const StaffResult<QList<Order>> read = co_await data->ordersBetween(start, end);
        // Generations are not checked here: stop() or a change of period does not abandon an
        // export, only the controller's destruction does.
        if (!self)
            co_return;
        if (read.ok())
            orders = dashboard::filterOrdersByPeriod(read.value, period, now);
        else if (read.isUnreachable())
            error = QStringLiteral("la borne ne répond pas");
        else
            error = read.reason;
    } else {
        error = QStringLiteral("aucune donnée");
    }
    // An empty order list is still written, giving a file with the header alone and the message "0
    // commande".
    if (error.isEmpty())
        error = dashboard::writeOrdersCsv(path, orders);

    // Cleared before the result is announced, so a listener of exportFinished can start another
    // export at once.
    m_exporting = false;
    emit exportingChanged();
    if (!error.isEmpty()) {
        consoleLine(QStringLiteral("Failed to export orders: ") + error);
        emit exportFinished(false, QStringLiteral("Erreur: export impossible (%1)").arg(error));
        co_return;
    }
    // Counts orders and not CSV rows: one order of three lines is reported as "1 commande".
    emit exportFinished(true, QStringLiteral("Export terminé : %1 dans %2")
                                  .arg(orderCount(orders.size()), QDir::toNativeSeparators(path)));
}

} // namespace velmo
