#pragma once

#include "models/period_statistics.h"
#include "screens/admin/system_monitoring.h"
#include "screens/restaurant/dashboard_stats.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffData;

// The system monitoring page: the kiosk's figures of today as every staff
// screen labels them (revenue, completed orders, average basket, open
// orders and each status, cancelled included: dashboard::figureCards, from
// StaffData::statistics("today")), and the 20 newest orders as a table
// (latestOrders). It reads on demand only: refresh() when the page opens,
// by its refresh button, and when the data's source changes. French only.
//
// On a device never given a kiosk the figures are this device's own
// (`localData`). A read that fails keeps the figures and table shown,
// marked `stale` (the frame's banner says so: kioskRead); before a first
// good read every figure is "—". A refresh started while another runs
// supersedes it: only the newest read's answer is used.
class SystemMonitoringController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // False until a read brought the figures (no orders counts).
    Q_PROPERTY(bool hasData READ hasData NOTIFY readStateChanged)
    // A read failed after a good one.
    Q_PROPERTY(bool stale READ isStale NOTIFY readStateChanged)
    // The time of the last good read; invalid before any.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY readStateChanged)
    // [{"key", "title", "value"}].
    Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
    // "Aujourd'hui - 15/12/2026".
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY figuresChanged)
    // The rows of the recent orders table (monitoring::recentOrderRow).
    Q_PROPERTY(QVariantList recentOrders READ recentOrders NOTIFY figuresChanged)
    Q_PROPERTY(bool localData READ isLocalData NOTIFY localDataChanged)

public:
    // On the process-wide staff data.
    explicit SystemMonitoringController(QObject *parent = nullptr);
    // On this one (tests).
    explicit SystemMonitoringController(StaffData *data, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_read.hasData(); }
    bool isStale() const { return m_read.isStale(); }
    QDateTime lastUpdate() const { return m_read.lastGood(); }
    QVariantList figures() const;
    QString periodTitle() const;
    QVariantList recentOrders() const { return m_recentOrders; }
    bool isLocalData() const { return m_localData; }
    // One figure's text by its key; "—" while unknown.
    QString figureText(const QString &key) const;

    // Reads the figures and orders again.
    Q_INVOKABLE void refresh();

signals:
    void loadingChanged();
    void readStateChanged();
    void figuresChanged();
    void localDataChanged();
    // A read of the kiosk ended: whether the kiosk answered (never for
    // this device's own data). The frame's banner follows it.
    void kioskRead(bool reached);

private:
    QCoro::Task<> read(quint64 generation);
    void setLoading(bool loading);
    void setLocalData(bool local);
    void onSourceChanged();

    QPointer<StaffData> m_data;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_localData = false;
    dashboard::ReadState m_read;
    std::optional<PeriodStatistics> m_statistics;
    QVariantList m_recentOrders;
};

} // namespace velmo
