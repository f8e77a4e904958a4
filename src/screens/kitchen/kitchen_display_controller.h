#pragma once

#include "models/order.h"
#include "screens/kitchen/kitchen_pending.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class KitchenChime;
class OrderFeed;
class RecordListModel;
class StaffData;

// The state of the kitchen display: the open orders in three columns by
// status, what the board knows and since when, the cook's changes still
// being sent, the undo of "Servie" and "Annuler", the kiosk filter, the
// urgency of each card and the new-order chime. Texts are French only.
//
// Reading: an OrderFeed (at once, every pollIntervalMs, at once when the
// data says the orders changed and when its source changed; reads never
// overlap).
//
// What the board claims. Until a first list was read the board knows
// nothing: `loading` while that first read runs, then, when it failed,
// `unknown` (the screen says the kiosk does not answer and the orders are
// unknown, never that there are none). Once a list was read, a failed read
// keeps it on screen and makes the board `stale` until the next good read;
// `lastUpdate` is the time of the last good list. A new source (another
// kiosk, a kiosk given to a device that had none) starts from knowing
// nothing again.
//
// The cook's changes. "Prêt", "Servie" and "Annuler" record a pending
// change {order, status, when}, kept in the settings store
// (kitchen::kPendingChangesKey) so that it survives a restart; it is sent at
// once and again at every poll tick and after every good read until the
// data answers done (setting a status an order already has is harmless).
// Until then the card shows it as pending and stays where the list puts it;
// once done, the list is read at once so that the card moves. A change
// refused as unknown or invalid is dropped with a red "Erreur: " message;
// while the kiosk does not answer it stays, with one red message until the
// kiosk answers again, not one per attempt. A change that a good list
// makes needless (kitchen::isSettledBy) is dropped.
//
// Undo. After "Servie" or "Annuler", for undoWindowMs, undo() sets the
// order back to the status it had, as a pending change too.
//
// Columns are list models brought to each new list with the fewest row
// changes. Each card's age and urgency (kitchen::urgencyOf, with the
// thresholds of the settings store) are evaluated against the process clock
// when a list arrives and every urgencyCheckIntervalMs. The all-day counts
// (kitchen::allDayCounts) follow the orders shown. advanceOrder() moves a
// card one step (the bump bar's Enter); recallLastServed() brings the last
// order served from this board back to ready. The chime rings for an order
// never seen since the board opened that arrives pending, not on the first
// list, not while muted ("kitchen/muted" in the settings store).
class KitchenDisplayController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The first read since opening (or since the source changed) runs.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // The last read failed.
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)
    // No list was read, and reading failed: the open orders are unknown.
    Q_PROPERTY(bool unknown READ isUnknown NOTIFY boardStateChanged)
    // A list was read, the last read failed: the board may be out of date.
    Q_PROPERTY(bool stale READ isStale NOTIFY boardStateChanged)
    // Time of the last good list; invalid before the first.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY lastUpdateChanged)
    // The data is this device's own (it was never given a kiosk).
    Q_PROPERTY(bool localData READ isLocalData NOTIFY localDataChanged)
    // The kiosk whose orders are shown; empty for all kiosks.
    Q_PROPERTY(QString kioskFilter READ kioskFilter WRITE setKioskFilter NOTIFY kioskFilterChanged)
    // The kiosks of the filter menu (every kiosk of the list, whatever the
    // filter), in the order each first occurs.
    Q_PROPERTY(QStringList kioskIds READ kioskIds NOTIFY kioskIdsChanged)
    // Orders shown under the filter, all columns together.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)
    // The cook's changes the kiosk has not confirmed yet.
    Q_PROPERTY(int pendingChangeCount READ pendingChangeCount NOTIFY pendingChangesChanged)
    Q_PROPERTY(velmo::RecordListModel *pendingOrders READ pendingOrders CONSTANT)
    Q_PROPERTY(velmo::RecordListModel *preparingOrders READ preparingOrders CONSTANT)
    Q_PROPERTY(velmo::RecordListModel *readyOrders READ readyOrders CONSTANT)
    // The all-day counts of the orders shown (kitchen::allDayRecord rows).
    Q_PROPERTY(velmo::RecordListModel *allDayCounts READ allDayCounts CONSTANT)
    // "Rappel": the last served or cancelled orders (kitchen::recallRecord),
    // newest first, as read by loadRecall().
    Q_PROPERTY(velmo::RecordListModel *recallOrders READ recallOrders CONSTANT)
    Q_PROPERTY(bool recallLoading READ isRecallLoading NOTIFY recallLoadingChanged)
    // This screen's station: the category ids whose lines it shows (empty:
    // all), kept in the settings store (kitchen::kStationCategoriesKey). At
    // a station an order shows with its lines of those categories only (an
    // order with none is not shown) and "Prêt" crosses off those lines: the
    // order is ready once every line of every station is.
    Q_PROPERTY(QStringList stationCategories READ stationCategories WRITE setStationCategories
                   NOTIFY stationCategoriesChanged)
    // The menu's categories to choose from: {"id", "name", "checked"}, in
    // the menu's order, as read by loadStationChoices().
    Q_PROPERTY(velmo::RecordListModel *stationChoices READ stationChoices CONSTANT)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(velmo::KitchenChime *chime READ chime CONSTANT)
    // "Commande 12 servie" / "Commande 12 annulée" while undo() can bring
    // the order back; empty otherwise.
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoChanged)
    Q_PROPERTY(bool undoAvailable READ isUndoAvailable NOTIFY undoChanged)
    Q_PROPERTY(int undoWindowMs READ undoWindowMs WRITE setUndoWindowMs NOTIFY undoWindowMsChanged)
    Q_PROPERTY(
        int pollIntervalMs READ pollIntervalMs WRITE setPollIntervalMs NOTIFY pollIntervalMsChanged)
    Q_PROPERTY(int urgencyCheckIntervalMs READ urgencyCheckIntervalMs WRITE
                   setUrgencyCheckIntervalMs NOTIFY urgencyCheckIntervalMsChanged)

public:
    static constexpr int kDefaultPollIntervalMs = 5000; // OrderFeed's
    static constexpr int kDefaultUndoWindowMs = 10000;
    static constexpr int kDefaultUrgencyCheckIntervalMs = 15000;
    static constexpr const char *kMutedKey = "kitchen/muted";
    static constexpr const char *kUnreachableNotice =
        "Borne injoignable : la modification sera envoyée dès son retour";
    static constexpr const char *kLineUnreachableNotice =
        "Borne injoignable : la ligne n'a pas été modifiée";

    // On the process-wide staff data.
    explicit KitchenDisplayController(QObject *parent = nullptr);
    explicit KitchenDisplayController(StaffData *data, QObject *parent = nullptr);
    ~KitchenDisplayController() override;

    StaffData *data() const { return m_data; }
    bool isLoading() const;
    bool isOffline() const;
    bool isUnknown() const;
    bool isStale() const;
    QDateTime lastUpdate() const;
    bool isLocalData() const;
    QString kioskFilter() const { return m_kioskFilter; }
    void setKioskFilter(const QString &kioskId);
    QStringList kioskIds() const { return m_kioskIds; }
    int shownCount() const { return m_shownCount; }
    int pendingChangeCount() const;
    RecordListModel *pendingOrders() const { return m_columns[0]; }
    RecordListModel *preparingOrders() const { return m_columns[1]; }
    RecordListModel *readyOrders() const { return m_columns[2]; }
    RecordListModel *allDayCounts() const { return m_allDay; }
    RecordListModel *recallOrders() const { return m_recall; }
    QStringList stationCategories() const { return m_stationCategories; }
    void setStationCategories(const QStringList &categoryIds);
    RecordListModel *stationChoices() const { return m_stationChoices; }
    bool isRecallLoading() const { return m_recallLoading; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    KitchenChime *chime() const { return m_chime; }
    QString undoText() const { return m_undo.text; }
    bool isUndoAvailable() const { return !m_undo.orderId.isEmpty(); }
    int undoWindowMs() const { return m_undoWindowMs; }
    void setUndoWindowMs(int ms);
    int pollIntervalMs() const;
    void setPollIntervalMs(int ms);
    int urgencyCheckIntervalMs() const { return m_urgencyTimer.interval(); }
    void setUrgencyCheckIntervalMs(int ms);

    // The open orders of the last good list, oldest first, all kiosks.
    const QList<Order> &orders() const { return m_orders; }
    // The changes the kiosk has not confirmed, oldest first.
    QList<kitchen::PendingChange> pendingChanges() const;

    // Starts following the orders (run when the page opens): reads at once,
    // sends the pending changes kept from before, polls and watches. Again
    // (the network setup closed with success): reads and sends at once.
    Q_INVOKABLE void open();
    // Reads the list now.
    Q_INVOKABLE void refresh();
    // A cook's change: "ready" ("Prêt"), "completed" ("Servie") or
    // "cancelled" ("Annuler", once confirmed). Recorded as pending and sent.
    Q_INVOKABLE void updateOrderStatus(const QString &orderId, const QString &status);
    // Crosses a line of a card off (done) or back, on the kiosk at once, so
    // that every kitchen screen shows it; the list is read again once the
    // kiosk took it (the order is ready when its last line is crossed off).
    // Not kept while the kiosk does not answer: a red message says so.
    Q_INVOKABLE void setLineDone(const QString &orderId, const QString &lineId, bool done);
    // Reads the last served or cancelled orders for "Rappel" (among the
    // kiosk's newest orders); a failed read says so in a red message.
    Q_INVOKABLE void loadRecall();
    // Reads the menu: the categories to choose from and which category each
    // product is of (a station needs it to show its lines; read on open()
    // at a station).
    Q_INVOKABLE void loadStationChoices();
    // Adds the category to the station or takes it out.
    Q_INVOKABLE void setStationCategory(const QString &categoryId, bool shown);
    // "Réimprimer": the kiosk prints the order's kitchen ticket again,
    // headed "COPIE"; a message says whether it took it.
    Q_INVOKABLE void reprint(const QString &orderId);
    // Brings a served or cancelled order back to ready, as a cook's change
    // (kept and sent like "Prêt"); it leaves the "Rappel" list.
    Q_INVOKABLE void recall(const QString &orderId);
    // Sets the order of the last "Servie" or "Annuler" back to the status it
    // had, while undoAvailable.
    Q_INVOKABLE void undo();
    // Moves an order of the board one step: pending to preparing, preparing
    // to ready, ready to completed (a status change as above).
    Q_INVOKABLE void advanceOrder(const QString &orderId);
    // Sets the last order served from this board back to ready; false when
    // there is none.
    Q_INVOKABLE bool recallLastServed();
    // The number people read for an order of the list.
    Q_INVOKABLE QString displayNumber(const QString &orderId) const;
    // Re-evaluates the cards' urgency against the clock (the timer does it).
    Q_INVOKABLE void reevaluateUrgency();

signals:
    void loadingChanged();
    void offlineChanged();
    void boardStateChanged();
    void lastUpdateChanged();
    void localDataChanged();
    void kioskFilterChanged();
    void kioskIdsChanged();
    void shownCountChanged();
    void pendingChangesChanged();
    void recallLoadingChanged();
    void stationCategoriesChanged();
    void mutedChanged();
    void undoChanged();
    void undoWindowMsChanged();
    void pollIntervalMsChanged();
    void urgencyCheckIntervalMsChanged();
    // What became of a change: the message and whether it is good news.
    void notice(const QString &message, bool ok);
    // A good list brought orders that were never seen before.
    void newOrdersArrived(const QStringList &orderIds);

private:
    // A pending change and where its sending stands.
    struct Pending
    {
        kitchen::PendingChange change;
        // The number of reads started when it was made: only a list read
        // after that can settle it.
        quint64 recordedAtRead = 0;
        // A request for it is on its way.
        bool sending = false;
        // The kiosk took it: it goes with the first list read after that
        // (the number of reads started then); 0 while not confirmed.
        quint64 confirmedAfterRead = 0;
        // Its refusal (other than unknown or invalid) was told once.
        bool refusalTold = false;
    };
    struct Undo
    {
        QString orderId;
        OrderStatus previous = OrderStatus::ready;
        QString text;
    };

    void onSourceReset();
    void onListRead(const QList<Order> &orders, quint64 readNumber, bool wasOffline);
    void acceptList(const QList<Order> &orders, quint64 readNumber);
    // `restoring`: the undo of "Servie" or "Annuler".
    void recordChange(const QString &orderId, OrderStatus status, bool restoring);
    void sendPending();
    QCoro::Task<> send(QString orderId);
    QCoro::Task<> sendLineDone(QString orderId, QString lineId, bool done);
    QCoro::Task<> readRecall();
    QCoro::Task<> readMenu();
    void updateStationChoices();
    QCoro::Task<> sendReprint(QString orderId);
    Pending *findPending(const QString &orderId);
    const Order *findOrder(const QString &orderId) const;
    void loadPending();
    void savePending();
    void offerUndo(const QString &orderId, OrderStatus previous, const QString &text);
    void clearUndo();
    void updateColumns();

    StaffData *m_data;
    RecordListModel *m_columns[3];
    RecordListModel *m_allDay;
    QString m_lastServedId;
    KitchenChime *m_chime;
    OrderFeed *m_feed;
    RecordListModel *m_recall;
    RecordListModel *m_stationChoices;
    QStringList m_stationCategories;
    QList<std::pair<QString, QString>> m_menuCategories; // id, French name
    QHash<QString, QString> m_categoryOfProduct;
    bool m_recallLoading = false;
    QTimer m_urgencyTimer;
    QTimer m_undoTimer;
    QList<Order> m_orders;
    QList<Pending> m_pending;
    QSet<QString> m_seenIds;
    QStringList m_kioskIds;
    QString m_kioskFilter;
    int m_shownCount = 0;
    bool m_muted = false;
    // The red "unreachable" message was shown since the kiosk last answered.
    bool m_unreachableTold = false;
    Undo m_undo;
    int m_undoWindowMs = kDefaultUndoWindowMs;
};

} // namespace velmo
