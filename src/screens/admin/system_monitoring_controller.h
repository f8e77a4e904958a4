#pragma once

#include "models/order.h"
#include "screens/admin/system_monitoring.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class DatabaseService;
class HttpClientService;

// The system monitoring page: six figures over the newest orders (at most
// 100) and the 20 newest of them as a table. It reads on demand only:
// refresh() when the page opens and by its refresh button. French only.
//
// With a kiosk address the orders are the kiosk's (the administration
// device's own database holds none); a read the kiosk does not answer keeps
// the figures and table shown and sets `offline` until a read succeeds.
// Without a kiosk address the device's own database serves. A refresh
// started while another runs supersedes it: only the newest read's answer
// is used.
class SystemMonitoringController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // True while the kiosk does not answer (never for the local database).
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)
    // The time of the last good read; invalid before any.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY offlineChanged)
    // False until a read brought orders (an empty list counts).
    Q_PROPERTY(bool hasData READ hasData NOTIFY figuresChanged)
    Q_PROPERTY(int totalOrders READ totalOrders NOTIFY figuresChanged)
    Q_PROPERTY(int todayOrders READ todayOrders NOTIFY figuresChanged)
    Q_PROPERTY(double todayRevenue READ todayRevenue NOTIFY figuresChanged)
    Q_PROPERTY(QString todayRevenueText READ todayRevenueText NOTIFY figuresChanged)
    Q_PROPERTY(double avgOrderValue READ avgOrderValue NOTIFY figuresChanged)
    Q_PROPERTY(QString avgOrderValueText READ avgOrderValueText NOTIFY figuresChanged)
    Q_PROPERTY(int pendingOrders READ pendingOrders NOTIFY figuresChanged)
    Q_PROPERTY(int preparingOrders READ preparingOrders NOTIFY figuresChanged)
    // The rows of the recent orders table (monitoring::recentOrderRow).
    Q_PROPERTY(QVariantList recentOrders READ recentOrders NOTIFY figuresChanged)
    // Whether the figures are the kiosk's (else the device's own).
    Q_PROPERTY(bool fromKiosk READ isFromKiosk NOTIFY figuresChanged)

public:
    // On the process-wide database and client.
    explicit SystemMonitoringController(QObject *parent = nullptr);
    // On these (tests).
    SystemMonitoringController(DatabaseService *database, HttpClientService *client,
                               QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isOffline() const { return m_offline; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    bool hasData() const { return m_hasData; }
    int totalOrders() const { return m_stats.totalOrders; }
    int todayOrders() const { return m_stats.todayOrders; }
    double todayRevenue() const { return m_stats.todayRevenue; }
    QString todayRevenueText() const;
    double avgOrderValue() const { return m_stats.avgOrderValue; }
    QString avgOrderValueText() const;
    int pendingOrders() const { return m_stats.pendingOrders; }
    int preparingOrders() const { return m_stats.preparingOrders; }
    QVariantList recentOrders() const { return m_recentOrders; }
    bool isFromKiosk() const { return m_fromKiosk; }

    // Reads the orders again (the kiosk's, or the local database's).
    Q_INVOKABLE void refresh();

signals:
    void loadingChanged();
    void offlineChanged();
    void figuresChanged();
    // A read of the kiosk ended: whether the kiosk answered. The frame's
    // offline badge follows it.
    void kioskRead(bool reached);

private:
    QCoro::Task<> readKiosk(quint64 generation);
    void readLocal();
    void accept(const QList<Order> &orders, bool fromKiosk);
    void setLoading(bool loading);
    void setOffline(bool offline);

    DatabaseService *m_database;
    HttpClientService *m_client;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_offline = false;
    bool m_hasData = false;
    bool m_fromKiosk = false;
    QDateTime m_lastUpdate;
    monitoring::SystemStats m_stats;
    QVariantList m_recentOrders;
};

} // namespace velmo
