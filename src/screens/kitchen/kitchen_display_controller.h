#pragma once

#include "models/order.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class HttpClientService;
class KitchenChime;
class NetworkDetectionService;
class RecordListModel;

// The state of the kitchen display: the open orders of the kiosk in three
// columns by status, the kiosk filter, the offline state, the urgency of
// each card and the new-order chime. Texts are French only.
//
// Opening (open()) takes the discovered kiosk address: the client is set to
// it, the periodic read of the kiosk's orders starts and the list is read at
// once; without an address the page is asked to show the network setup,
// and the device's own database serves until an address is known (its
// orders are those of a kiosk on the same machine). Refresh reads the kiosk
// again, or the local database when no kiosk address is set. A read that
// fails keeps the last good list and sets `offline`, with `lastUpdate` the
// time of the last good list; the next good read clears it.
//
// Columns are oldest first (the longest waiting at the top); completed
// orders are never shown. Each column is a list model brought to the new
// list with the fewest row changes, so a list equal to the shown one
// changes nothing on screen. Urgency is evaluated against the process
// clock when a list arrives and every urgencyCheckIntervalMs.
//
// A good list holding an order that was not in the previous good list asks
// the chime to play (not on the first list after opening, not for completed
// orders, not while muted; "kitchen/muted" in the settings store).
class KitchenDisplayController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)
    // Time of the last good list from the kiosk; invalid before the first.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY lastUpdateChanged)
    // The kiosk whose orders are shown; empty for all kiosks.
    Q_PROPERTY(QString kioskFilter READ kioskFilter WRITE setKioskFilter NOTIFY kioskFilterChanged)
    // The kiosks of the filter menu (every kiosk of the list, whatever the
    // filter), in the order each first occurs.
    Q_PROPERTY(QStringList kioskIds READ kioskIds NOTIFY kioskIdsChanged)
    // Orders shown under the filter, all columns together.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)
    Q_PROPERTY(velmo::RecordListModel *pendingOrders READ pendingOrders CONSTANT)
    Q_PROPERTY(velmo::RecordListModel *preparingOrders READ preparingOrders CONSTANT)
    Q_PROPERTY(velmo::RecordListModel *readyOrders READ readyOrders CONSTANT)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(velmo::KitchenChime *chime READ chime CONSTANT)
    Q_PROPERTY(int urgencyCheckIntervalMs READ urgencyCheckIntervalMs WRITE
                   setUrgencyCheckIntervalMs NOTIFY urgencyCheckIntervalMsChanged)

public:
    static constexpr int kDefaultUrgencyCheckIntervalMs = 15000;
    static constexpr const char *kMutedKey = "kitchen/muted";
    static constexpr const char *kUpdateFailure = "Failed to update on server";

    // On the process-wide client and discovery.
    explicit KitchenDisplayController(QObject *parent = nullptr);
    KitchenDisplayController(HttpClientService *client, NetworkDetectionService *detection,
                             QObject *parent = nullptr);
    ~KitchenDisplayController() override;

    bool isLoading() const { return m_loading; }
    bool isOffline() const { return m_offline; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    QString kioskFilter() const { return m_kioskFilter; }
    void setKioskFilter(const QString &kioskId);
    QStringList kioskIds() const { return m_kioskIds; }
    int shownCount() const { return m_shownCount; }
    RecordListModel *pendingOrders() const { return m_columns[0]; }
    RecordListModel *preparingOrders() const { return m_columns[1]; }
    RecordListModel *readyOrders() const { return m_columns[2]; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    KitchenChime *chime() const { return m_chime; }
    int urgencyCheckIntervalMs() const { return m_urgencyTimer.interval(); }
    void setUrgencyCheckIntervalMs(int ms);

    // The open orders, oldest first, all kiosks.
    const QList<Order> &orders() const { return m_orders; }

    // Connects to the discovered kiosk, or asks for the network setup
    // (networkSetupRequested). Run when the page opens and when the network
    // setup closes with success.
    Q_INVOKABLE void open();
    // Reads the kiosk's list now, or the local database without a kiosk
    // address.
    Q_INVOKABLE void refresh();
    // Sends one status change ("ready", "completed", ...) to the kiosk and
    // reports it with notice(); after a success the list is read at once.
    Q_INVOKABLE void updateOrderStatus(const QString &orderId, const QString &status);
    // The number people read for an order of the list.
    Q_INVOKABLE QString displayNumber(const QString &orderId) const;
    // Re-evaluates the cards' urgency against the clock (the timer does it).
    Q_INVOKABLE void reevaluateUrgency();

signals:
    void loadingChanged();
    void offlineChanged();
    void lastUpdateChanged();
    void kioskFilterChanged();
    void kioskIdsChanged();
    void shownCountChanged();
    void mutedChanged();
    void urgencyCheckIntervalMsChanged();
    // No kiosk address is known: the page opens the network setup.
    void networkSetupRequested();
    // The outcome of a status change: the message and whether it succeeded.
    void notice(const QString &message, bool ok);
    // A good list brought orders that were not there before.
    void newOrdersArrived(const QStringList &orderIds);

private:
    void connectTo(const QString &address);
    QCoro::Task<> fetchFromKiosk();
    QCoro::Task<> sendStatus(QString orderId, OrderStatus status);
    void loadLocalOrders();
    void onSyncList(const QList<Order> &orders);
    // A read of the kiosk: a good list, or a failure (`reached` false).
    void applyKioskRead(bool reached, const QList<Order> &orders);
    void acceptList(const QList<Order> &orders);
    void updateColumns();
    void setLoading(bool loading);
    void setOffline(bool offline);

    HttpClientService *m_client;
    NetworkDetectionService *m_detection;
    RecordListModel *m_columns[3];
    KitchenChime *m_chime;
    QTimer m_urgencyTimer;
    QList<Order> m_orders;
    QSet<QString> m_knownIds;
    bool m_hasGoodList = false;
    QStringList m_kioskIds;
    QString m_kioskFilter;
    int m_shownCount = 0;
    bool m_loading = true;
    bool m_offline = false;
    QDateTime m_lastUpdate;
    bool m_muted = false;
    bool m_opened = false;
    bool m_syncing = false;
    bool m_fetchRunning = false;
    bool m_fetchAgain = false;
    // The client reported a failed read of the order list since the last
    // list this controller took (the poll hands an empty list on failure).
    bool m_readFailed = false;
};

} // namespace velmo
