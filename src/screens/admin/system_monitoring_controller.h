#pragma once

#include "models/period_statistics.h"
#include "screens/admin/system_monitoring.h"
#include "screens/restaurant/dashboard_stats.h"
#include "services/sync/sync_state.h"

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
//
// With them, the cloud synchronisation's state (StaffData::syncState): rows
// waiting, rows set aside with their order and reason, the last failure
// and the next attempt; resend() sends the set-aside rows again. A sync read
// that fails keeps what it showed (unknown before a first good read); it
// never marks the figures stale.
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
    // ---- The cloud synchronisation.
    // A read of its state is under way.
    Q_PROPERTY(bool syncLoading READ isSyncLoading NOTIFY syncChanged)
    // False until a read brought it.
    Q_PROPERTY(bool syncKnown READ isSyncKnown NOTIFY syncChanged)
    // "3", "—" while unknown.
    Q_PROPERTY(QString syncWaitingText READ syncWaitingText NOTIFY syncChanged)
    Q_PROPERTY(QString syncSetAsideText READ syncSetAsideText NOTIFY syncChanged)
    Q_PROPERTY(int syncSetAsideCount READ syncSetAsideCount NOTIFY syncChanged)
    // The line under the figures (syncStatusLine).
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY syncChanged)
    // The rows of the set-aside table (setAsideRow), oldest first.
    Q_PROPERTY(QVariantList setAsideRows READ setAsideRows NOTIFY syncChanged)
    // "… et 12 autres" when the kiosk listed fewer rows than it holds.
    Q_PROPERTY(QString setAsideMore READ setAsideMore NOTIFY syncChanged)
    Q_PROPERTY(bool resending READ isResending NOTIFY resendingChanged)
    // What the last resend did; empty before one.
    Q_PROPERTY(QString resendMessage READ resendMessage NOTIFY resendingChanged)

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

    bool isSyncLoading() const { return m_syncLoading; }
    bool isSyncKnown() const { return m_sync.has_value(); }
    QString syncWaitingText() const;
    QString syncSetAsideText() const;
    int syncSetAsideCount() const { return m_sync ? m_sync->setAsideCount : 0; }
    QString syncStatus() const { return syncStatusLine(m_sync); }
    QVariantList setAsideRows() const;
    QString setAsideMore() const;
    bool isResending() const { return m_resending; }
    QString resendMessage() const { return m_resendMessage; }

    // One row of the set-aside table: {"rowId", "orderId", "order" (the
    // short number of the day, else the id), "operation" ("Envoi de la
    // commande", "Changement de statut"), "reason", "time" ("dd/MM HH:mm")}.
    static QVariantMap setAsideRow(const sync_queue::SetAsideRow &row);
    // "Synchronisation cloud désactivée", "À jour", "2 opérations en attente
    // d'envoi", each followed by the last failure and the next attempt when
    // there are; "État de la synchronisation inconnu" before a read.
    static QString syncStatusLine(const std::optional<SyncState> &state);

    // Reads the figures and orders again, and the synchronisation's state.
    Q_INVOKABLE void refresh();
    // Puts the set-aside rows back in the queue (the kiosk starts a pass),
    // then reads the synchronisation's state again.
    Q_INVOKABLE void resend();

signals:
    void loadingChanged();
    void readStateChanged();
    void figuresChanged();
    void localDataChanged();
    void syncChanged();
    void resendingChanged();
    // A read of the kiosk ended: whether the kiosk answered (never for
    // this device's own data). The frame's banner follows it.
    void kioskRead(bool reached);

private:
    QCoro::Task<> read(quint64 generation);
    QCoro::Task<> readSync(quint64 generation);
    QCoro::Task<> sendAgain();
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
    quint64 m_syncGeneration = 0;
    bool m_syncLoading = false;
    std::optional<SyncState> m_sync;
    bool m_resending = false;
    QString m_resendMessage;
};

} // namespace velmo
