#pragma once

#include "models/order.h"
#include "models/period_statistics.h"
#include "screens/restaurant/dashboard_stats.h"
#include "services/staff/staff_data.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

// The manager's dashboard: the figures of today, this week or this month,
// the ten newest orders of the period, a refresh every refreshIntervalMs,
// and the export of the period's orders as CSV. French only.
//
// The figures are the kiosk's own over every order of the period
// (StaffData::statistics), the recent orders the newest of its list
// (latestOrders) that belong to the period. On a device never given a
// kiosk they are this device's own, which `localData` tells.
//
// A read that fails never shows made-up figures: before a first good read
// the figures are unknown (`unknownText`); after one, what is shown stays
// and is stale (`staleText`, with the time of the last good read) until
// the next good read. Another source (sourceChanged: another kiosk
// address, a kiosk given at last) is read again from scratch.
//
// The refresh button and the timer start no load while one runs, so that
// the answer of each comes; the opening, the period menu and a change of
// source start a new one at once, and the answers of a load are used only
// when no newer load was started meanwhile.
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
    // False until a read brought figures.
    Q_PROPERTY(bool hasData READ hasData NOTIFY readStateChanged)
    // A read failed after a good one: the figures shown are of lastUpdate.
    Q_PROPERTY(bool stale READ isStale NOTIFY readStateChanged)
    // The time of the last good read; invalid before any.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY readStateChanged)
    // "Borne injoignable — chiffres de 15:36:09" while stale, else empty.
    Q_PROPERTY(QString staleText READ staleText NOTIFY readStateChanged)
    // "Borne injoignable — chiffres inconnus" when a read failed before any
    // good one, else empty.
    Q_PROPERTY(QString unknownText READ unknownText NOTIFY readStateChanged)
    // The figures shown are this device's own, not a kiosk's.
    Q_PROPERTY(bool localData READ isLocalData NOTIFY localDataChanged)

    // The cards: [{"key", "title", "value"}] for the revenue, the completed
    // orders, the average basket, the open orders and the cancelled ones
    // (dashboard::figureCards).
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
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
    // That name in exportFolder(), as the file dialog takes it.
    Q_PROPERTY(QUrl defaultExportUrl READ defaultExportUrl NOTIFY periodChanged)

public:
    static constexpr int kDefaultRefreshIntervalMs = 15000;
    static constexpr int kRecentOrderCount = 10;

    // On the process-wide staff data.
    explicit RestaurantDashboardController(QObject *parent = nullptr);
    // On this one (tests).
    explicit RestaurantDashboardController(StaffData *data, QObject *parent = nullptr);
    ~RestaurantDashboardController() override;

    QString period() const { return m_period; }
    void setPeriod(const QString &period);
    QString periodTitle() const;
    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_read.hasData(); }
    bool isStale() const { return m_read.isStale(); }
    QDateTime lastUpdate() const { return m_read.lastGood(); }
    QString staleText() const { return m_read.staleText(); }
    QString unknownText() const { return m_read.unknownText(); }
    bool isLocalData() const { return m_localData; }

    // The figures shown; none before a first good read.
    const std::optional<PeriodStatistics> &statistics() const { return m_statistics; }
    QVariantList figures() const;
    QVariantMap hourlySales() const;
    QVariantList topProducts() const;
    QVariantList recentOrders() const;

    int refreshIntervalMs() const { return m_refreshTimer.interval(); }
    void setRefreshIntervalMs(int ms);
    bool isRefreshActive() const { return m_refreshTimer.isActive(); }
    bool isExporting() const { return m_exporting; }
    QString defaultExportFileName() const;
    QUrl defaultExportUrl() const;

    // Where the export is proposed: the user's documents folder when it
    // exists, else the home folder.
    static QString exportFolder();

    // The opening: a first load with the loading indicator, and the
    // refresh timer (re)started.
    Q_INVOKABLE void open();
    // The network setup page closed: the figures are read again (a kiosk
    // it connected to is read as soon as it becomes the source).
    Q_INVOKABLE void networkSetupClosed(bool connected);
    // One load of the figures (refresh button, timer): no loading indicator;
    // nothing while a load runs.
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
    void readStateChanged();
    void localDataChanged();
    void refreshIntervalMsChanged();
    void refreshActiveChanged();
    void exportingChanged();
    // A load ended: `applied` when it brought figures, false when it failed
    // (superseded loads report nothing).
    void loadFinished(bool applied);
    // The refresh timer fired.
    void refreshTick();
    // "Export terminé : 12 commandes dans /home/…/commandes-jour-20270102.csv",
    // or "Erreur: export impossible (…)".
    void exportFinished(bool ok, const QString &message);

private:
    void startLoad(bool showLoading);
    void refreshOnce();
    QCoro::Task<> runLoad(quint64 generation, QString period);
    QCoro::Task<> runExport(QString path, QString period);
    void startRefreshTimer();
    void setLoading(bool loading);
    void updateLocalData();
    void onSourceChanged();
    void failed(const StaffReply &reply);
    void apply(const QString &period, const PeriodStatistics &statistics,
               const QList<Order> &recent);

    QPointer<StaffData> m_data;
    QString m_period = QStringLiteral("today");
    QString m_shownPeriod;
    bool m_loading = true;
    bool m_localData = false;
    dashboard::ReadState m_read;
    std::optional<PeriodStatistics> m_statistics;
    QList<Order> m_recent;
    QTimer m_refreshTimer;
    quint64 m_generation = 0;
    // The newest load has not ended yet.
    bool m_running = false;
    bool m_exporting = false;
};

} // namespace velmo
