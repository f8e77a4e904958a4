#pragma once

#include "models/order.h"
#include "models/period_statistics.h"
#include "screens/restaurant/dashboard_stats.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class DeviceDiscoveryService;
class StaffData;

// The overview's figures of today, as texts ("—" while unknown): active
// restaurants (distinct restaurant ids among today's orders that were not
// cancelled), connected kiosks (the kiosks peer discovery found, at least 1
// when the kiosk answers), and the kiosk's figures of today as every staff
// screen labels them (revenue, completed, open and cancelled orders:
// dashboard::figureCards). French only.
//
// The figures are the kiosk's (StaffData::statistics("today") and
// ordersBetween over today), or this device's own on a device never given
// a kiosk (`localData`). A read that fails keeps what is shown; the frame's
// banner says so (kioskRead). Another source is read again at once.
class AdminOverviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{"key", "title", "value"}]: "restaurants", "kiosks", then the
    // period figures.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
    // "Aujourd'hui - 15/12/2026".
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY figuresChanged)
    // False until a read brought the figures.
    Q_PROPERTY(bool hasData READ hasData NOTIFY figuresChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool localData READ isLocalData NOTIFY localDataChanged)

public:
    static constexpr const char *kUnknown = dashboard::kUnknownValue;

    // On the process-wide staff data and peer discovery.
    explicit AdminOverviewController(QObject *parent = nullptr);
    // On these (tests).
    AdminOverviewController(StaffData *data, DeviceDiscoveryService *discovery,
                            QObject *parent = nullptr);

    QVariantList figures() const;
    QString periodTitle() const;
    bool hasData() const { return m_statistics.has_value(); }
    bool isLoading() const { return m_loading; }
    bool isLocalData() const { return m_localData; }
    // One figure's text by its key; "—" while unknown.
    QString figureText(const QString &key) const;

    // Reads the figures again.
    Q_INVOKABLE void refresh();

    // The number of distinct restaurant ids among `orders`, cancelled ones
    // left out.
    static int distinctRestaurants(const QList<Order> &orders);

signals:
    void figuresChanged();
    void loadingChanged();
    void localDataChanged();
    // A read of the kiosk ended: whether it answered (never for this
    // device's own data).
    void kioskRead(bool reached);

private:
    QCoro::Task<> read(quint64 generation);
    int discoveredKiosks() const;
    void setLoading(bool loading);
    void onSourceChanged();

    QPointer<StaffData> m_data;
    DeviceDiscoveryService *m_discovery;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_localData = false;
    std::optional<PeriodStatistics> m_statistics;
    int m_restaurants = 0;
    int m_kiosks = 0;
};

} // namespace velmo
