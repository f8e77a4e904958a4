#pragma once

#include "models/order.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class DatabaseService;
class DeviceDiscoveryService;
class HttpClientService;

// The overview's four quick figures of today, as texts ("—" while unknown):
// active restaurants (distinct restaurant ids among today's orders),
// connected kiosks (the kiosks peer discovery found, at least 1 when the
// kiosk answers), today's orders of every status and today's revenue of
// completed orders. French only.
//
// With a kiosk address the figures are the kiosk's (its statistics of
// today and its orders of today); a read it does not answer keeps what is
// shown. Without one, the device's own database serves and the kiosks are
// those peer discovery found.
class AdminOverviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString activeRestaurantsText READ activeRestaurantsText NOTIFY figuresChanged)
    Q_PROPERTY(QString connectedKiosksText READ connectedKiosksText NOTIFY figuresChanged)
    Q_PROPERTY(QString todayOrdersText READ todayOrdersText NOTIFY figuresChanged)
    Q_PROPERTY(QString totalRevenueText READ totalRevenueText NOTIFY figuresChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    static constexpr const char *kUnknown = "—";

    // On the process-wide database, client and peer discovery.
    explicit AdminOverviewController(QObject *parent = nullptr);
    // On these (tests).
    AdminOverviewController(DatabaseService *database, HttpClientService *client,
                            DeviceDiscoveryService *discovery, QObject *parent = nullptr);

    QString activeRestaurantsText() const { return m_restaurants; }
    QString connectedKiosksText() const { return m_kiosks; }
    QString todayOrdersText() const { return m_orders; }
    QString totalRevenueText() const { return m_revenue; }
    bool isLoading() const { return m_loading; }

    // Reads the figures again.
    Q_INVOKABLE void refresh();

    // The number of distinct restaurant ids among `orders`.
    static int distinctRestaurants(const QList<Order> &orders);

signals:
    void figuresChanged();
    void loadingChanged();
    // A read of the kiosk ended: whether it answered.
    void kioskRead(bool reached);

private:
    QCoro::Task<> readKiosk(quint64 generation);
    void readLocal();
    int discoveredKiosks() const;
    void setLoading(bool loading);

    DatabaseService *m_database;
    HttpClientService *m_client;
    DeviceDiscoveryService *m_discovery;
    quint64 m_generation = 0;
    bool m_loading = false;
    QString m_restaurants = QString::fromUtf8(kUnknown);
    QString m_kiosks = QString::fromUtf8(kUnknown);
    QString m_orders = QString::fromUtf8(kUnknown);
    QString m_revenue = QString::fromUtf8(kUnknown);
};

} // namespace velmo
