/*
 * Runs the kitchen board: lists from the order feed become column cards and all-day counts, and
 * the cook's changes go back to the kiosk. A status change is first kept in m_pending and in the
 * settings, then sent, and leaves m_pending once a list settles it or the kiosk rejects it for
 * good. Cards change column only when a newly read list says so; until then they carry the change
 * as pending. Requests are coroutines, so after each co_await the controller may be gone and
 * m_pending altered: the guard is tested and entries are looked up anew.
 */
#include "screens/kitchen/kitchen_display_controller.h"

#include "models/category.h"
#include "models/ids.h"
#include "models/product.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_board.h"
#include "screens/kitchen/kitchen_chime.h"
#include "screens/kitchen/order_feed.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

#include <QPointer>
#include <utility>

namespace velmo {

KitchenDisplayController::KitchenDisplayController(QObject *parent)
    : KitchenDisplayController(&StaffDataService::instance(), parent)
{
}

KitchenDisplayController::KitchenDisplayController(StaffData *data, QObject *parent)
    : QObject(parent), m_data(data), m_columns{new RecordListModel(this), new RecordListModel(this),
                                               new RecordListModel(this)},
      m_allDay(new RecordListModel(this)), m_chime(new KitchenChime(this)),
      m_feed(new OrderFeed(data, this)), m_recall(new RecordListModel(this)),
      m_stationChoices(new RecordListModel(this))
{
    // Station and mute are restored by plain assignment, without their setters, so nothing is
    // written back or signalled during construction.
    m_stationCategories = SettingsStore::instance()
                              .value(QString::fromLatin1(kitchen::kStationCategoriesKey))
                              .toStringList();
    m_muted = SettingsStore::instance().value(QString::fromLatin1(kMutedKey), false).toBool();
    connect(m_feed, &OrderFeed::loadingChanged, this, &KitchenDisplayController::loadingChanged);
    connect(m_feed, &OrderFeed::offlineChanged, this, &KitchenDisplayController::offlineChanged);
    connect(m_feed, &OrderFeed::stateChanged, this, &KitchenDisplayController::boardStateChanged);
    connect(m_feed, &OrderFeed::lastUpdateChanged, this,
            &KitchenDisplayController::lastUpdateChanged);
    connect(m_feed, &OrderFeed::localDataChanged, this,
            &KitchenDisplayController::localDataChanged);
    connect(m_feed, &OrderFeed::listRead, this, &KitchenDisplayController::onListRead);
    // Each poll also retries the changes that still wait, so they need no timer of their own.
    connect(m_feed, &OrderFeed::polled, this, &KitchenDisplayController::sendPending);
    connect(m_feed, &OrderFeed::sourceReset, this, &KitchenDisplayController::onSourceReset);
    // Ages grow while no new list arrives, so the cards need a clock of their own to turn amber or
    // red.
    m_urgencyTimer.setInterval(kDefaultUrgencyCheckIntervalMs);
    connect(&m_urgencyTimer, &QTimer::timeout, this, &KitchenDisplayController::reevaluateUrgency);
    m_urgencyTimer.start();
    m_undoTimer.setSingleShot(true);
    connect(&m_undoTimer, &QTimer::timeout, this, &KitchenDisplayController::clearUndo);
    // Only fills m_pending with what an earlier run left unsent; sending starts with open() or a
    // poll.
    loadPending();
}

KitchenDisplayController::~KitchenDisplayController() = default;

bool KitchenDisplayController::isLoading() const
{
    return m_feed->isLoading();
}

bool KitchenDisplayController::isOffline() const
{
    return m_feed->isOffline();
}

bool KitchenDisplayController::isUnknown() const
{
    return m_feed->isUnknown();
}

bool KitchenDisplayController::isStale() const
{
    return m_feed->isStale();
}

QDateTime KitchenDisplayController::lastUpdate() const
{
    return m_feed->lastUpdate();
}

bool KitchenDisplayController::isLocalData() const
{
    return m_feed->isLocalData();
}

int KitchenDisplayController::pollIntervalMs() const
{
    return m_feed->pollIntervalMs();
}

void KitchenDisplayController::setKioskFilter(const QString &kioskId)
{
    if (m_kioskFilter == kioskId)
        return;
    m_kioskFilter = kioskId;
    emit kioskFilterChanged();
    // The filter works on the orders already held, so no new read is needed.
    updateColumns();
}

int KitchenDisplayController::pendingChangeCount() const
{
    int count = 0;
    for (const Pending &pending : m_pending) {
        // Zero means the kiosk has not confirmed the change. A confirmed one stays in m_pending
        // until a list settles it, but no longer counts as waiting.
        if (pending.confirmedAfterRead == 0)
            ++count;
    }
    return count;
}

// Also decides what savePending() stores, so a confirmed change is not sent again after a restart.
QList<kitchen::PendingChange> KitchenDisplayController::pendingChanges() const
{
    QList<kitchen::PendingChange> changes;
    for (const Pending &pending : m_pending) {
        if (pending.confirmedAfterRead == 0)
            changes.append(pending.change);
    }
    return changes;
}

void KitchenDisplayController::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    SettingsStore::instance().setValue(QString::fromLatin1(kMutedKey), muted);
    emit mutedChanged();
}

void KitchenDisplayController::setUndoWindowMs(int ms)
{
    // A window of zero or less is ignored, as it would close the undo bar at once. An undo already
    // on offer keeps the time it started with.
    if (ms <= 0 || ms == m_undoWindowMs)
        return;
    m_undoWindowMs = ms;
    emit undoWindowMsChanged();
}

void KitchenDisplayController::setPollIntervalMs(int ms)
{
    if (m_feed->setPollIntervalMs(ms))
        emit pollIntervalMsChanged();
}

void KitchenDisplayController::setUrgencyCheckIntervalMs(int ms)
{
    if (ms <= 0 || ms == m_urgencyTimer.interval())
        return;
    m_urgencyTimer.start(ms);
    emit urgencyCheckIntervalMsChanged();
}

// ---- Reading -----------------------------------------------------------------

void KitchenDisplayController::open()
{
    // The feed is opened first, then changes left over from before are sent. The menu is needed
    // only at a station, whose lines are picked by product category.
    m_feed->open();
    sendPending();
    if (!m_stationCategories.isEmpty())
        readMenu();
}

void KitchenDisplayController::refresh()
{
    m_feed->refresh();
}

void KitchenDisplayController::onSourceReset()
{
    // Another kiosk, or a kiosk given to a device that had none: what the
    // board showed was not its list.
    m_seenIds.clear();
    m_orders.clear();
    if (!m_kioskIds.isEmpty()) {
        m_kioskIds.clear();
        emit kioskIdsChanged();
    }
    // Lets the next failure be told again, since it then concerns the new source.
    m_unreachableTold = false;
    updateColumns();
    // Changes still waiting are kept through a reset, and sent here only when the feed is already
    // open.
    if (m_feed->isOpened())
        sendPending();
}

void KitchenDisplayController::onListRead(const QList<Order> &orders, quint64 readNumber,
                                          bool wasOffline)
{
    m_unreachableTold = false;
    // Comes before sendPending() so that changes this list already shows as done are dropped
    // instead of sent once more.
    acceptList(orders, readNumber);
    // The kiosk is back: what waits goes now.
    if (wasOffline)
        sendPending();
}

void KitchenDisplayController::acceptList(const QList<Order> &orders, quint64 readNumber)
{
    QList<Order> open = kitchen::openOrdersOldestFirst(orders);
    if (m_feed->hasList()) {
        // Compared before this list's ids join m_seenIds below; the other way round no order would
        // ever count as new.
        const QStringList arrived = kitchen::newOrderIds(m_seenIds, open);
        if (!arrived.isEmpty()) {
            // Muting silences the sound only; the arrival signal is still sent.
            if (!m_muted)
                m_chime->play();
            emit newOrdersArrived(arrived);
        }
    }
    // Ids are added and not taken out when an order leaves, so one that comes back does not chime
    // again.
    for (const Order &order : std::as_const(open))
        m_seenIds.insert(order.id);
    // Must happen before the pending changes are checked, because isSettledBy() looks at m_orders.
    m_orders = std::move(open);

    // Changes this list makes needless: confirmed before it was read, or
    // shown done by it (only a list read after the change was made counts,
    // and never while the change is on its way, unless the kiosk confirmed
    // it).
    const qsizetype before = m_pending.size();
    // Read numbers tell old lists from new. A change made when 5 reads had started is settled by
    // list 6 at the earliest, as list 5 may have been read before it. Confirmed at 7, it goes with
    // list 8, or sooner if a list shows it done.
    m_pending.removeIf([&](const Pending &pending) {
        const bool shownDone = kitchen::isSettledBy(pending.change, m_orders);
        if (pending.confirmedAfterRead != 0)
            return readNumber > pending.confirmedAfterRead || shownDone;
        return !pending.sending && readNumber > pending.recordedAtRead && shownDone;
    });
    if (m_pending.size() != before) {
        savePending();
        emit pendingChangesChanged();
    }

    // Taken from all open orders, not the filtered ones, so the menu keeps offering the other
    // kiosks while a filter is set.
    const QStringList ids = kitchen::kioskIds(m_orders);
    if (ids != m_kioskIds) {
        m_kioskIds = ids;
        emit kioskIdsChanged();
    }
    updateColumns();
}

// ---- The cook's changes ------------------------------------------------------

void KitchenDisplayController::updateOrderStatus(const QString &orderId, const QString &status)
{
    // An unknown name is logged and dropped before anything is recorded or sent.
    const std::optional<OrderStatus> value = statusFromName(status);
    if (!value) {
        qCWarning(lcApp) << "kitchen display: unknown status" << status;
        return;
    }
    const Order *order = findOrder(orderId);
    // Only "ready" is special at a station; the other statuses apply to the whole order. Lines
    // already done or without an id are passed over.
    if (*value == OrderStatus::ready && order && !m_stationCategories.isEmpty()) {
        // A station's "Prêt": its own lines are made; the order is ready
        // once every station's are.
        if (const auto view =
                kitchen::stationView(*order, m_stationCategories, m_categoryOfProduct))
            for (const CartItem &item : view->items)
                if (!item.done && !item.lineId.isEmpty())
                    setLineDone(orderId, item.lineId, true);
        return;
    }
    // Status and number are copied before recordChange(), whose signals may run other code, while
    // `order` points into m_orders.
    const std::optional<OrderStatus> previous = order ? std::optional(order->status) : std::nullopt;
    const QString number = displayNumber(orderId);
    recordChange(orderId, *value, false);
    if (*value == OrderStatus::completed)
        m_lastServedId = orderId;
    // For an order not on the board the change is still sent, but with no known earlier status
    // there is nothing to undo to.
    if (!previous)
        return;
    if (*value == OrderStatus::completed)
        offerUndo(orderId, *previous,
                  QStringLiteral("Commande ") + number + QStringLiteral(" servie"));
    else if (*value == OrderStatus::cancelled)
        offerUndo(orderId, *previous,
                  QStringLiteral("Commande ") + number + QStringLiteral(" annulée"));
}

void KitchenDisplayController::advanceOrder(const QString &orderId)
{
    const Order *order = findOrder(orderId);
    if (!order)
        return;
    // A change on its way goes on from the status it asked for.
    const Pending *pending = findPending(orderId);
    // Two quick taps on a new order thus ask for preparing and then ready, even though the list
    // still says pending.
    const OrderStatus from = pending ? pending->change.status : order->status;
    const OrderStatus to = from == OrderStatus::pending     ? OrderStatus::preparing
                           : from == OrderStatus::preparing ? OrderStatus::ready
                           : from == OrderStatus::ready     ? OrderStatus::completed
                                                            : from;
    // A status with no next step maps to itself and ends here. At a station, the step to ready
    // crosses off lines instead.
    if (to != from)
        updateOrderStatus(orderId, statusName(to));
}

bool KitchenDisplayController::recallLastServed()
{
    if (m_lastServedId.isEmpty())
        return false;
    // Taking the id out makes a second press do nothing until another order is served.
    const QString orderId = std::exchange(m_lastServedId, QString());
    // The recall replaces the undo of the same order; left open, the bar could send a second,
    // conflicting change.
    if (m_undo.orderId == orderId)
        clearUndo();
    recordChange(orderId, OrderStatus::ready, true);
    return true;
}

void KitchenDisplayController::setLineDone(const QString &orderId, const QString &lineId, bool done)
{
    // A line whose data gave no id cannot be named to the kiosk, so it is not sent.
    if (orderId.isEmpty() || lineId.isEmpty())
        return;
    sendLineDone(orderId, lineId, done);
}

// The arguments are taken by value because references could dangle once the coroutine is
// suspended. Unlike a status change, a crossed-off line is neither stored nor retried: a failure
// is told, and the cook has to tap again.
QCoro::Task<> KitchenDisplayController::sendLineDone(QString orderId, QString lineId, bool done)
{
    QPointer<KitchenDisplayController> guard(this);
    StaffData *data = m_data;
    const StaffReply reply = co_await data->setOrderLineDone(orderId, lineId, done);
    if (!guard)
        co_return;
    if (reply.ok()) {
        m_unreachableTold = false;
        m_feed->refresh();
    } else if (reply.isRefused()) {
        emit notice(QStringLiteral("Erreur: ") + reply.reason, false);
    } else {
        emit notice(QString::fromUtf8(kLineUnreachableNotice), false);
        if (!m_feed->isOffline())
            m_feed->refresh();
    }
}

void KitchenDisplayController::loadRecall()
{
    readRecall();
}

QCoro::Task<> KitchenDisplayController::readRecall()
{
    // One read at a time: a call during a running read returns and leaves the result to that read.
    if (m_recallLoading)
        co_return;
    m_recallLoading = true;
    emit recallLoadingChanged();
    QPointer<KitchenDisplayController> guard(this);
    StaffData *data = m_data;
    const StaffResult<QList<Order>> result = co_await data->latestOrders();
    if (!guard)
        co_return;
    // Reset before the result is examined, so that a failed read can be tried again. On failure
    // the list keeps the rows it had.
    m_recallLoading = false;
    emit recallLoadingChanged();
    if (!result.ok()) {
        emit notice(result.isRefused() ? QStringLiteral("Erreur: ") + result.reason
                                       : QStringLiteral("Borne injoignable : rappel impossible"),
                    false);
        co_return;
    }
    const QDateTime now = Clock::instance().now();
    QList<QVariantMap> records;
    for (const Order &order : kitchen::recallable(result.value))
        records.append(kitchen::recallRecord(order, now));
    m_recall->setRecords(records);
}

void KitchenDisplayController::reprint(const QString &orderId)
{
    if (!orderId.isEmpty())
        sendReprint(orderId);
}

QCoro::Task<> KitchenDisplayController::sendReprint(QString orderId)
{
    QPointer<KitchenDisplayController> guard(this);
    StaffData *data = m_data;
    const StaffReply reply = co_await data->reprintKitchenTicket(orderId);
    if (!guard)
        co_return;
    if (reply.ok())
        emit notice(QStringLiteral("Commande ") + displayNumber(orderId) +
                        QStringLiteral(" : copie envoyée à l'imprimante"),
                    true);
    else if (reply.isRefused())
        emit notice(QStringLiteral("Erreur: ") + reply.reason, false);
    else
        emit notice(QStringLiteral("Borne injoignable : ticket non réimprimé"), false);
}

void KitchenDisplayController::setStationCategories(const QStringList &categoryIds)
{
    if (categoryIds == m_stationCategories)
        return;
    m_stationCategories = categoryIds;
    const QString key = QString::fromLatin1(kitchen::kStationCategoriesKey);
    // A missing key reads back as an empty list at the next start, which means every category.
    if (categoryIds.isEmpty())
        SettingsStore::instance().remove(key);
    else
        SettingsStore::instance().setValue(key, categoryIds);
    emit stationCategoriesChanged();
    updateStationChoices();
    updateColumns();
}

void KitchenDisplayController::setStationCategory(const QString &categoryId, bool shown)
{
    QStringList ids = m_stationCategories;
    // Removing first keeps the id from being listed twice; showing a category already in the list
    // just moves it to the end.
    ids.removeAll(categoryId);
    if (shown)
        ids.append(categoryId);
    setStationCategories(ids);
}

void KitchenDisplayController::loadStationChoices()
{
    readMenu();
}

QCoro::Task<> KitchenDisplayController::readMenu()
{
    QPointer<KitchenDisplayController> guard(this);
    StaffData *data = m_data;
    const StaffResult<QList<Category>> categories = co_await data->categories();
    if (!guard)
        co_return;
    const StaffResult<QList<Product>> products = co_await data->products();
    if (!guard)
        co_return;
    // Both answers are needed before anything is replaced, so after a failure the station goes on
    // with the categories it knew.
    if (!categories.ok() || !products.ok()) {
        emit notice(QStringLiteral("Borne injoignable : catégories inconnues"), false);
        co_return;
    }
    m_menuCategories.clear();
    for (const Category &category : categories.value)
        m_menuCategories.append({category.id, category.nameFr});
    m_categoryOfProduct.clear();
    for (const Product &product : products.value)
        m_categoryOfProduct.insert(product.id, product.categoryId);
    updateStationChoices();
    // The station's lines depend on the product map just filled, so the cards are built again.
    updateColumns();
}

void KitchenDisplayController::updateStationChoices()
{
    QList<QVariantMap> choices;
    // Uses the categories of the last menu read, so ticking one refreshes the marks without asking
    // the kiosk.
    for (const auto &[id, name] : std::as_const(m_menuCategories))
        choices.append({{QStringLiteral("id"), id},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("checked"), m_stationCategories.contains(id)}});
    m_stationChoices->setRecords(choices);
}

void KitchenDisplayController::recall(const QString &orderId)
{
    if (orderId.isEmpty())
        return;
    recordChange(orderId, OrderStatus::ready, true);
    QList<QVariantMap> records = m_recall->records();
    // The row goes at once, without waiting for the kiosk's answer, so the same order is not
    // brought back twice from this list.
    records.removeIf(
        [&](const QVariantMap &record) { return record.value(QStringLiteral("id")) == orderId; });
    m_recall->setRecords(records);
}

void KitchenDisplayController::undo()
{
    if (!isUndoAvailable())
        return;
    // Copied because clearUndo() empties m_undo. With the bar gone, send() then tells the success
    // in a notice.
    const Undo undo = m_undo;
    clearUndo();
    recordChange(undo.orderId, undo.previous, true);
}

// Keeps at most one entry per order: a newer change overwrites the status of the one waiting, so
// the kiosk gets the latest wish rather than a queue. `restoring` marks changes that bring an
// order back.
void KitchenDisplayController::recordChange(const QString &orderId, OrderStatus status,
                                            bool restoring)
{
    const Order *order = findOrder(orderId);
    Pending *pending = findPending(orderId);
    if (!pending) {
        // Nothing to change: the board has it so, and no earlier change
        // of this order may have reached the kiosk.
        if (order && order->status == status)
            return;
        m_pending.append(Pending{});
        pending = &m_pending.last();
        pending->change.orderId = orderId;
    }
    pending->change.status = status;
    pending->change.at = Clock::instance().now();
    // An order brought back is not on the board until the kiosk has it:
    // its absence does not settle the change.
    pending->change.onBoard = !restoring && order != nullptr;
    // An earlier confirmation was for the former status, so the entry counts as unsent again, and
    // lists whose reading began before now cannot settle it.
    pending->confirmedAfterRead = 0;
    pending->recordedAtRead = m_feed->readsStarted();
    pending->refusalTold = false;
    // Read before the signals below, whose receivers may alter m_pending and leave the pointer
    // dangling.
    const bool sending = pending->sending;
    // Stored before it is sent, so that a restart while the request is on its way does not lose
    // it.
    savePending();
    emit pendingChangesChanged();
    updateColumns();
    // A change on its way is followed by this one as soon as it is answered.
    if (!sending)
        send(orderId);
}

void KitchenDisplayController::sendPending()
{
    // The ids are gathered first because send() may change m_pending, which must not happen while
    // it is being walked.
    QStringList ids;
    for (const Pending &pending : std::as_const(m_pending)) {
        if (!pending.sending && pending.confirmedAfterRead == 0)
            ids.append(pending.change.orderId);
    }
    for (const QString &id : std::as_const(ids))
        send(id);
}

// Sends the change waiting for one order and deals with the answer. The outcomes are: changed
// again meanwhile, confirmed, refused for good, refused for now, and unreachable. The last two
// leave the entry unconfirmed for the next poll to retry.
QCoro::Task<> KitchenDisplayController::send(QString orderId)
{
    Pending *pending = findPending(orderId);
    if (!pending || pending->sending || pending->confirmedAfterRead != 0)
        co_return;
    // Set before the wait, so that polls and further taps do not start a second request for this
    // order.
    pending->sending = true;
    const OrderStatus status = pending->change.status;
    QPointer<KitchenDisplayController> guard(this);
    StaffData *data = m_data;
    const StaffReply reply = co_await data->setOrderStatus(orderId, status);
    if (!guard)
        co_return;
    // Looked up again, since m_pending may have grown or shrunk during the wait and the old
    // pointer may no longer hold.
    pending = findPending(orderId);
    if (!pending)
        co_return;
    // Has to be cleared before the call below, which would otherwise return at once.
    pending->sending = false;
    // If "completed" was on its way when an undo asked for "ready", the answer to "completed" is
    // passed over, whatever it was, and "ready" is sent.
    if (pending->change.status != status) {
        // Changed again meanwhile (an undo): the newer change goes now.
        send(orderId);
        co_return;
    }
    if (reply.ok()) {
        m_unreachableTold = false;
        // The entry stays as a mark on the card; a list whose reading starts after this point
        // removes it. Stored changes no longer include it.
        pending->confirmedAfterRead = m_feed->readsStarted();
        savePending();
        emit pendingChangesChanged();
        // The undo bar already says it.
        if (m_undo.orderId != orderId)
            emit notice(QStringLiteral("Commande ") + displayNumber(orderId) +
                            QStringLiteral(" mise à jour"),
                        true);
        // The card moves now rather than at the next poll.
        m_feed->refresh();
        co_return;
    }
    // An order the kiosk does not know, or a change it calls invalid, would be refused again, so
    // the entry is dropped along with its undo.
    if (reply.isRefused() &&
        (reply.refusal == Refusal::notFound || reply.refusal == Refusal::invalid)) {
        m_pending.removeIf([&](const Pending &p) { return p.change.orderId == orderId; });
        if (m_undo.orderId == orderId)
            clearUndo();
        savePending();
        emit pendingChangesChanged();
        updateColumns();
        emit notice(QStringLiteral("Erreur: ") + reply.reason, false);
        co_return;
    }
    if (reply.isRefused()) {
        // The kiosk could not store it now: it is tried again, and told once.
        if (!pending->refusalTold) {
            pending->refusalTold = true;
            emit notice(QStringLiteral("Erreur: ") + reply.reason, false);
        }
        co_return;
    }
    // One flag serves all orders, so ten waiting changes give one notice. A successful answer or a
    // new list resets it.
    if (!m_unreachableTold) {
        m_unreachableTold = true;
        emit notice(QString::fromUtf8(kUnreachableNotice), false);
    }
    // The kiosk does not answer: the board learns at once whether its list
    // is still good.
    if (!m_feed->isOffline())
        m_feed->refresh();
}

// The pointer holds only until m_pending is next changed.
KitchenDisplayController::Pending *KitchenDisplayController::findPending(const QString &orderId)
{
    for (Pending &pending : m_pending) {
        if (pending.change.orderId == orderId)
            return &pending;
    }
    return nullptr;
}

const Order *KitchenDisplayController::findOrder(const QString &orderId) const
{
    for (const Order &order : m_orders) {
        if (order.id == orderId)
            return &order;
    }
    return nullptr;
}

void KitchenDisplayController::loadPending()
{
    const QString text = SettingsStore::instance()
                             .value(QString::fromLatin1(kitchen::kPendingChangesKey))
                             .toString();
    for (const kitchen::PendingChange &change : kitchen::pendingChangesFromJson(text)) {
        // Only the change itself was stored; the sending state and read numbers start from their
        // defaults.
        Pending pending;
        pending.change = change;
        m_pending.append(pending);
    }
}

void KitchenDisplayController::savePending()
{
    const QList<kitchen::PendingChange> changes = pendingChanges();
    const QString key = QString::fromLatin1(kitchen::kPendingChangesKey);
    if (changes.isEmpty())
        SettingsStore::instance().remove(key);
    else
        SettingsStore::instance().setValue(key, kitchen::pendingChangesToJson(changes));
}

// ---- Undo ----------------------------------------------------------------------

void KitchenDisplayController::offerUndo(const QString &orderId, OrderStatus previous,
                                         const QString &text)
{
    // Replaces an earlier offer, so only the latest served or cancelled order can be undone, and
    // the window starts afresh.
    m_undo = Undo{orderId, previous, text};
    m_undoTimer.start(m_undoWindowMs);
    emit undoChanged();
}

void KitchenDisplayController::clearUndo()
{
    m_undoTimer.stop();
    // An empty order id means no undo is on offer; returning here spares the signal.
    if (m_undo.orderId.isEmpty())
        return;
    m_undo = Undo{};
    emit undoChanged();
}

// ---- The columns ---------------------------------------------------------------

void KitchenDisplayController::updateColumns()
{
    const QDateTime now = Clock::instance().now();
    const SettingsStore &settings = SettingsStore::instance();
    // Read at each rebuild, so changed minutes show at the next one without a restart.
    const kitchen::AgeThresholds thresholds =
        kitchen::ageThresholds(settings.value(QString::fromLatin1(kitchen::kWarnMinutesKey)),
                               settings.value(QString::fromLatin1(kitchen::kLateMinutesKey)));
    QList<QVariantMap> columns[3];
    QList<Order> shownOrders;
    int shown = 0;
    for (const Order &order : std::as_const(m_orders)) {
        if (!kitchen::matchesFilter(order, m_kioskFilter))
            continue;
        const std::optional<Order> view =
            kitchen::stationView(order, m_stationCategories, m_categoryOfProduct);
        if (!view)
            continue;
        // At a station, its own lines counted.
        shownOrders.append(*view);
        // Chosen by the order's own status, not the pending one: an order sent to "ready" stays in
        // the second column until a list has it so. m_orders is oldest first, so each column is
        // too.
        const int column = order.status == OrderStatus::pending     ? 0
                           : order.status == OrderStatus::preparing ? 1
                           : order.status == OrderStatus::ready     ? 2
                                                                    : -1;
        if (column < 0)
            continue;
        const Pending *pending = findPending(order.id);
        columns[column].append(kitchen::cardRecord(
            *view, now, pending ? std::optional(pending->change.status) : std::nullopt,
            thresholds));
        ++shown;
    }
    for (int column = 0; column < 3; ++column)
        m_columns[column]->setRecords(columns[column]);
    QList<QVariantMap> counts;
    // Counts follow the kiosk filter and the station, like the cards.
    for (const kitchen::AllDayCount &count : kitchen::allDayCounts(shownOrders))
        counts.append(kitchen::allDayRecord(count));
    m_allDay->setRecords(counts);
    if (shown != m_shownCount) {
        m_shownCount = shown;
        emit shownCountChanged();
    }
}

void KitchenDisplayController::reevaluateUrgency()
{
    // Only the cards whose urgency changed are told (the models compare).
    if (!m_orders.isEmpty())
        updateColumns();
}

QString KitchenDisplayController::displayNumber(const QString &orderId) const
{
    if (const Order *order = findOrder(orderId))
        return order->displayNumber();
    // An order brought back or reprinted from the recall list may not be on the board, so its
    // number is then made from the id.
    return orderNumber(orderId);
}

} // namespace velmo
