/*
 * Feeds the manager's dashboard from the kiosk when its address is known and from the device's own
 * database otherwise, and exports the orders of the chosen period. Loads start when the page
 * connects, the period changes, the timer fires or a reload is asked for, and all of them go
 * through startLoad. That function numbers each load, and only the newest may publish its result
 * through apply. The period asked for is kept apart from the period of the figures on screen,
 * because the two differ until a load succeeds. Exports run beside the loads under a flag of their
 * own.
 */
#include "screens/restaurant/restaurant_dashboard_controller.h"

#include "models/money.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "screens/restaurant/orders_csv.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <exception>

namespace velmo {

namespace {

const QString kRestaurantId = QStringLiteral("restaurant_1");

// Lets setPeriod refuse unknown names, which the date helpers would otherwise quietly treat as
// today.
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
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    return path;
}

} // namespace

RestaurantDashboardController::RestaurantDashboardController(QObject *parent)
    : RestaurantDashboardController(nullptr, nullptr, nullptr, parent)
{
}

RestaurantDashboardController::RestaurantDashboardController(DatabaseService *database,
                                                             HttpClientService *client,
                                                             NetworkDetectionService *detection,
                                                             QObject *parent)
    : QObject(parent), m_database(database), m_client(client), m_detection(detection)
{
    // Only sets the interval; the timer starts in startRefreshTimer, once the page has a kiosk
    // address or has gone on without one.
    m_refreshTimer.setInterval(kDefaultRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        emit refreshTick();
        // A periodic refresh does not raise the loading state, so the figures stay in view while
        // it runs.
        startLoad(false);
    });
}

RestaurantDashboardController::~RestaurantDashboardController() = default;

DatabaseService &RestaurantDashboardController::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

HttpClientService &RestaurantDashboardController::client() const
{
    return m_client ? *m_client : HttpClientService::instance();
}

NetworkDetectionService &RestaurantDashboardController::detection() const
{
    return m_detection ? *m_detection : NetworkDetectionService::instance();
}

void RestaurantDashboardController::setPeriod(const QString &period)
{
    if (!isKnownPeriod(period) || period == m_period)
        return;
    // The new period must be stored before startLoad, which passes m_period on to the load.
    m_period = period;
    emit periodChanged();
    if (!m_hasData)
        emit figuresChanged(); // the title follows the asked period until figures come
    startLoad(true);
}

QString RestaurantDashboardController::periodTitle() const
{
    // The title describes the figures on screen: if "week" is asked for while today's figures are
    // shown, it stays on today until the week's figures arrive.
    return dashboard::periodTitle(m_hasData ? m_shownPeriod : m_period, Clock::instance().now());
}

QString RestaurantDashboardController::totalRevenueText() const
{
    return formatPrice(m_statistics.totalRevenue);
}

QString RestaurantDashboardController::averageOrderValueText() const
{
    return formatPrice(m_statistics.averageOrderValue);
}

QVariantMap RestaurantDashboardController::hourlySales() const
{
    QVariantMap hours;
    // The keys become text, so the map is ordered as text, with "10" before "9". Look hours up by
    // key and do not rely on their order.
    for (auto it = m_statistics.hourlySales.begin(); it != m_statistics.hourlySales.end(); ++it)
        hours.insert(QString::number(it.key()), it.value());
    return hours;
}

QVariantList RestaurantDashboardController::topProducts() const
{
    QVariantList products;
    for (const auto &[name, quantity] : m_statistics.topProducts)
        products.append(
            QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("quantity"), quantity}});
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
    // Zero is refused because a timer with that interval would fire on each pass of the event
    // loop.
    if (ms <= 0 || ms == m_refreshTimer.interval())
        return;
    m_refreshTimer.setInterval(ms);
    emit refreshIntervalMsChanged();
}

QString RestaurantDashboardController::defaultExportFileName() const
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("today"), QStringLiteral("jour")},
        {QStringLiteral("week"), QStringLiteral("semaine")},
        {QStringLiteral("month"), QStringLiteral("mois")}};
    // Named after the period asked for, which is also the one exportTo uses. With "week" on 15
    // December 2026 the name is commandes-semaine-20261215.csv.
    return QStringLiteral("commandes-%1-%2.csv")
        .arg(names.value(m_period, QStringLiteral("jour")),
             Clock::instance().now().toString(QStringLiteral("yyyyMMdd")));
}

QUrl RestaurantDashboardController::defaultExportUrl() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Returned as a file URL; localPath turns it back into a path when it is handed to exportTo.
    return QUrl::fromLocalFile(QDir(folder).filePath(defaultExportFileName()));
}

void RestaurantDashboardController::checkNetworkAndConnect()
{
    const std::optional<QString> address = detection().kioskServerIP();
    if (!address || address->isEmpty()) {
        // Neither a load nor the timer starts here; both wait until networkSetupClosed reports how
        // the setup page ended.
        emit networkSetupRequested();
        return;
    }
    // Must come before startLoad, because runLoad chooses between kiosk and database by the
    // client's address. The loading state is raised only when there are no figures to look at yet.
    client().setKioskIp(*address);
    startLoad(!m_hasData);
    startRefreshTimer();
}

void RestaurantDashboardController::networkSetupClosed(bool connected)
{
    if (connected) {
        // Reads the detected address again, so the one the setup page has just confirmed is picked
        // up. If there is still none, the setup page is requested again.
        checkNetworkAndConnect();
        return;
    }
    // Left without a kiosk: the figures at hand (the device's own when no
    // address is set), refreshed as usual, so a kiosk found later is used.
    startLoad(!m_hasData);
    startRefreshTimer();
}

void RestaurantDashboardController::loadData()
{
    startLoad(false);
}

// An export under way is not affected: runExport does not look at the generation and still writes
// its file.
void RestaurantDashboardController::stop()
{
    // Answers of loads under way are no longer wanted.
    ++m_generation;
    if (m_refreshTimer.isActive()) {
        m_refreshTimer.stop();
        emit refreshActiveChanged();
    }
}

void RestaurantDashboardController::startRefreshTimer()
{
    // One timer, restarted: never a second one running.
    const bool wasActive = m_refreshTimer.isActive();
    // Starting a running timer begins a full interval again, so the next refresh is counted from
    // this moment.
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

void RestaurantDashboardController::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    emit offlineChanged();
}

void RestaurantDashboardController::startLoad(bool showLoading)
{
    if (showLoading)
        setLoading(true);
    // The number goes up before the load begins, so an older one is outdated at once. If load 4 is
    // waiting when load 5 starts, load 4 returns without a signal, and load 5 clears any loading
    // state that load 4 had raised.
    runLoad(++m_generation, m_period);
}

// The period is a copy because m_period may change during a wait. Without a kiosk address nothing
// is awaited, so the load is finished before startLoad returns.
QCoro::Task<> RestaurantDashboardController::runLoad(quint64 generation, QString period)
{
    QPointer<RestaurantDashboardController> self(this);
    HttpClientService &kiosk = client();
    // Taken once before the requests, so the order filter uses the moment the load began however
    // long the answers take.
    const QDateTime now = Clock::instance().now();

    if (!kiosk.kioskIp().isEmpty()) {
        const std::optional<QJsonObject> answer = co_await kiosk.getStatisticsFromKiosk(period);
        // The pointer is tested first, since m_generation belongs to an object that may have been
        // destroyed during the wait.
        if (!self || generation != m_generation)
            co_return;
        // The newest orders of the kiosk: those of the period come first
        // (the period has no end), so its ten newest are among them.
        // (No co_await inside a conditional expression: g++ 12 miscompiles it.)
        KioskOrders orders;
        // Skipped when the statistics failed, which leaves orders.reached to be decided by its
        // default; the test below needs both answers, so figures and order list are replaced
        // together or not at all.
        if (answer)
            orders = co_await kiosk.fetchOrdersFromKiosk();
        if (!self || generation != m_generation)
            co_return;
        if (!answer || !orders.reached) {
            // Figures and lists stay as they are; the badge tells.
            setOffline(true);
            setLoading(false);
            emit loadFinished(false);
            co_return;
        }
        m_lastUpdate = Clock::instance().now();
        // Set directly because setOffline is silent when the flag is already false, as on a
        // refresh that follows a successful one, and the new update time would then go
        // unannounced.
        m_offline = false;
        emit offlineChanged(); // also the new time of the last update
        const QList<Order> recent =
            dashboard::filterOrdersByPeriod(orders.orders, period, now).mid(0, kRecentOrderCount);
        apply(period, dashboard::Statistics::fromKioskJson(*answer), recent);
        co_return;
    }

    // No kiosk known: the device's own orders.
    setOffline(true);
    try {
        const QList<Order> orders =
            dashboard::filterOrdersByPeriod(database().getOrders(kRestaurantId), period, now);
        // The figures cover all orders of the period; only the list of recent ones is cut.
        apply(period, dashboard::calculateStats(orders), orders.mid(0, kRecentOrderCount));
    } catch (const std::exception &error) {
        // Figures from an earlier load stay on screen, since apply was not reached.
        consoleLine(QStringLiteral("Failed to load dashboard data: ") + errorText(error));
        setLoading(false);
        emit loadFinished(false);
    }
}

void RestaurantDashboardController::apply(const QString &period,
                                          const dashboard::Statistics &statistics,
                                          const QList<Order> &recent)
{
    m_shownPeriod = period;
    m_statistics = statistics;
    m_recent = recent;
    m_hasData = true;
    // All four members are set before the signal, so receivers see figures, list and title of the
    // same period. Loading ends only after that, when the new figures are already in place.
    emit figuresChanged();
    setLoading(false);
    emit loadFinished(true);
}

void RestaurantDashboardController::exportTo(const QString &path)
{
    // A second request during an export is dropped without a signal. The flag is cleared at the
    // end of runExport, so a new exit added there must clear it too while the controller exists.
    if (m_exporting)
        return;
    m_exporting = true;
    emit exportingChanged();
    // The period is copied at this point, so changing it on screen does not alter an export
    // already started.
    runExport(localPath(path), m_period);
}

QCoro::Task<> RestaurantDashboardController::runExport(QString path, QString period)
{
    QPointer<RestaurantDashboardController> self(this);
    HttpClientService &kiosk = client();
    const QDateTime now = Clock::instance().now();
    const QDateTime start = dashboard::periodStart(period, now);
    QList<Order> orders;
    QString error;

    if (!kiosk.kioskIp().isEmpty()) {
        // The end lies a day ahead, which leaves room for orders stamped slightly later than this
        // device's time. The filter below then applies the same strict start as the dashboard.
        const KioskOrders fetched = co_await kiosk.fetchOrdersBetween(start, now.addDays(1));
        // If the page was destroyed during the wait, the export ends here and no file is written.
        if (!self)
            co_return;
        if (fetched.reached)
            orders = dashboard::filterOrdersByPeriod(fetched.orders, period, now);
        else
            error = QStringLiteral("la borne ne répond pas");
    } else {
        try {
            orders = dashboard::filterOrdersByPeriod(
                database().getOrdersBetween(start, std::nullopt), period, now);
        } catch (const std::exception &failure) {
            error = errorText(failure);
        }
    }
    // An empty error means the orders were obtained, so the file is written only then. A period
    // without orders still gives a file with the header row.
    if (error.isEmpty())
        error = dashboard::writeOrdersCsv(path, orders);

    // Cleared before exportFinished, so a receiver of that signal can start another export at
    // once.
    m_exporting = false;
    emit exportingChanged();
    if (!error.isEmpty()) {
        consoleLine(QStringLiteral("Failed to export orders: ") + error);
        emit exportFinished(false, QStringLiteral("Erreur: export impossible (%1)").arg(error));
        co_return;
    }
    // Counts orders, not rows: one order with three products adds three rows to the file but one
    // to this number.
    emit exportFinished(true, QStringLiteral("Export terminé: %1 commandes").arg(orders.size()));
}

} // namespace velmo
