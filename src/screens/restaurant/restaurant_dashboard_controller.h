#pragma once

#include "models/order.h"
#include "screens/restaurant/dashboard_stats.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class DatabaseService;
class HttpClientService;
class NetworkDetectionService;

// The manager's dashboard: the figures of today, this week or this month,
// the recent orders, a refresh every refreshIntervalMs, and the export of the
// period's orders as CSV. French only.
//
// With a kiosk address the figures are the kiosk's own over all the orders
// of the period, and the recent orders are the kiosk's. A load the kiosk
// does not answer keeps the figures and lists shown and marks the dashboard
// offline (with the time of the last good update) until the next load that
// succeeds. Only without any kiosk address are the figures computed from
// the device's own database (its 100 newest orders of the restaurant).
//
// Loads started by the opening, the refresh button, the period menu and the
// timer may overlap: the answers of a load are used only when no newer load
// was started meanwhile.
class RestaurantDashboardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "today", "week" or "month"; setting it starts a load with the loading
    // indicator.
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY periodChanged)
    // The title of the period whose figures are shown.
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY figuresChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // False until a load brought figures.
    Q_PROPERTY(bool hasData READ hasData NOTIFY figuresChanged)
    // True while the kiosk does not answer, and while there is no kiosk
    // address (local figures).
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)
    // The time of the last load the kiosk answered; invalid before any.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY offlineChanged)

    Q_PROPERTY(QString totalRevenueText READ totalRevenueText NOTIFY figuresChanged)
    Q_PROPERTY(int totalOrders READ totalOrders NOTIFY figuresChanged)
    Q_PROPERTY(QString averageOrderValueText READ averageOrderValueText NOTIFY figuresChanged)
    Q_PROPERTY(int pendingOrders READ pendingOrders NOTIFY figuresChanged)
    // Hour ("0" to "23") → amount; hours without sales are absent.
    Q_PROPERTY(QVariantMap hourlySales READ hourlySales NOTIFY figuresChanged)
    // [{"name", "quantity"}], at most five, best first.
    Q_PROPERTY(QVariantList topProducts READ topProducts NOTIFY figuresChanged)
    // The ten newest orders of the period as table rows (recentOrderRow()).
    Q_PROPERTY(QVariantList recentOrders READ recentOrders NOTIFY figuresChanged)

    Q_PROPERTY(int refreshIntervalMs READ refreshIntervalMs WRITE setRefreshIntervalMs NOTIFY
                   refreshIntervalMsChanged)
    Q_PROPERTY(bool refreshActive READ isRefreshActive NOTIFY refreshActiveChanged)
    Q_PROPERTY(bool exporting READ isExporting NOTIFY exportingChanged)
    // "commandes-<period>-<yyyyMMdd>.csv".
    Q_PROPERTY(QString defaultExportFileName READ defaultExportFileName NOTIFY periodChanged)
    // That name in the user's documents folder, as the file dialog takes it.
    Q_PROPERTY(QUrl defaultExportUrl READ defaultExportUrl NOTIFY periodChanged)

public:
    static constexpr int kDefaultRefreshIntervalMs = 15000;
    static constexpr int kRecentOrderCount = 10;

    // On the process-wide database, client and kiosk discovery.
    explicit RestaurantDashboardController(QObject *parent = nullptr);
    // On these (tests).
    RestaurantDashboardController(DatabaseService *database, HttpClientService *client,
                                  NetworkDetectionService *detection, QObject *parent = nullptr);
    ~RestaurantDashboardController() override;

    QString period() const { return m_period; }
    void setPeriod(const QString &period);
    QString periodTitle() const;
    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_hasData; }
    bool isOffline() const { return m_offline; }
    QDateTime lastUpdate() const { return m_lastUpdate; }

    const dashboard::Statistics &statistics() const { return m_statistics; }
    QString totalRevenueText() const;
    int totalOrders() const { return m_statistics.totalOrders; }
    QString averageOrderValueText() const;
    int pendingOrders() const { return m_statistics.pendingOrders; }
    QVariantMap hourlySales() const;
    QVariantList topProducts() const;
    QVariantList recentOrders() const;

    int refreshIntervalMs() const { return m_refreshTimer.interval(); }
    void setRefreshIntervalMs(int ms);
    bool isRefreshActive() const { return m_refreshTimer.isActive(); }
    bool isExporting() const { return m_exporting; }
    QString defaultExportFileName() const;
    QUrl defaultExportUrl() const;

    // The opening: without a discovered kiosk address asks for the network
    // setup (networkSetupRequested); with one gives it to the client, loads
    // and (re)starts the refresh timer.
    Q_INVOKABLE void checkNetworkAndConnect();
    // The network setup page closed: with true the connection is checked
    // again; otherwise the dashboard works on what it has (the device's own
    // figures when no kiosk address is set) and refreshes as usual.
    Q_INVOKABLE void networkSetupClosed(bool connected);
    // One load of the figures (refresh button, timer): no loading indicator.
    Q_INVOKABLE void loadData();
    // Stops the refresh (the screen closes); answers still under way change
    // nothing.
    Q_INVOKABLE void stop();
    // Writes all orders of the period to `path` (a local path or a file
    // URL) as CSV; exportFinished tells the outcome.
    Q_INVOKABLE void exportTo(const QString &path);

signals:
    void periodChanged();
    void figuresChanged();
    void loadingChanged();
    void offlineChanged();
    void refreshIntervalMsChanged();
    void refreshActiveChanged();
    void exportingChanged();
    void networkSetupRequested();
    // A load ended: `applied` when it brought figures, false when it failed
    // (superseded loads report nothing).
    void loadFinished(bool applied);
    // The refresh timer fired.
    void refreshTick();
    void exportFinished(bool ok, const QString &message);

private:
    DatabaseService &database() const;
    HttpClientService &client() const;
    NetworkDetectionService &detection() const;

    void startLoad(bool showLoading);
    QCoro::Task<> runLoad(quint64 generation, QString period);
    QCoro::Task<> runExport(QString path, QString period);
    void startRefreshTimer();
    void setLoading(bool loading);
    void setOffline(bool offline);
    void apply(const QString &period, const dashboard::Statistics &statistics,
               const QList<Order> &recent);

    DatabaseService *m_database = nullptr;
    HttpClientService *m_client = nullptr;
    NetworkDetectionService *m_detection = nullptr;

    QString m_period = QStringLiteral("today");
    QString m_shownPeriod;
    bool m_loading = true;
    bool m_hasData = false;
    bool m_offline = false;
    QDateTime m_lastUpdate;
    dashboard::Statistics m_statistics;
    QList<Order> m_recent;
    QTimer m_refreshTimer;
    quint64 m_generation = 0;
    bool m_exporting = false;
};

} // namespace velmo
