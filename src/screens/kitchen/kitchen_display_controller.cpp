/*
 * Feeds the three column models from the kiosk or the local database; both sources meet in
 * acceptList(). Kiosk lists arrive from the client's periodic sync and from fetchFromKiosk(), and
 * both go through applyKioskRead(), which settles the offline state first. acceptList() detects
 * arrivals, stores the open orders in m_orders and calls updateColumns(), which the filter and the
 * urgency timer also use to rebuild the cards without a new read. The coroutines check a guarded
 * pointer after each co_await, since the controller may be destroyed while they are suspended.
 */
#include "screens/kitchen/kitchen_display_controller.h"

#include "models/ids.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_board.h"
#include "screens/kitchen/kitchen_chime.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QPointer>
#include <exception>

namespace velmo {

namespace {

// The controller whose callback the client's poll delivers to: the one that
// stops the poll when it goes.
QPointer<KitchenDisplayController> &syncOwner()
{
    static QPointer<KitchenDisplayController> owner;
    return owner;
}

} // namespace

KitchenDisplayController::KitchenDisplayController(QObject *parent)
    : KitchenDisplayController(&HttpClientService::instance(), &NetworkDetectionService::instance(),
                               parent)
{
}

KitchenDisplayController::KitchenDisplayController(HttpClientService *client,
                                                   NetworkDetectionService *detection,
                                                   QObject *parent)
    : QObject(parent), m_client(client),
      m_detection(detection), m_columns{new RecordListModel(this), new RecordListModel(this),
                                        new RecordListModel(this)},
      m_chime(new KitchenChime(this))
{
    m_muted = SettingsStore::instance().value(QString::fromLatin1(kMutedKey), false).toBool();
    // The poll hands an empty list when the kiosk was not read; the client
    // says so just before, on the same turn of the event loop.
    connect(m_client, &HttpClientService::ordersFetchFailed, this, [this] { m_readFailed = true; });
    // A kiosk found later (rediscovery) is used at once when none was.
    connect(m_detection, &NetworkDetectionService::kioskServerIPChanged, this, [this] {
        // Before open() a found address is left alone, since open() reads it itself. Once the sync
        // has started, a later change is not taken up here.
        if (m_opened && !m_syncing && m_detection->kioskServerIP())
            connectTo(*m_detection->kioskServerIP());
    });
    m_urgencyTimer.setInterval(kDefaultUrgencyCheckIntervalMs);
    connect(&m_urgencyTimer, &QTimer::timeout, this, &KitchenDisplayController::reevaluateUrgency);
    m_urgencyTimer.start();
}

KitchenDisplayController::~KitchenDisplayController()
{
    // If another controller has taken over the sync, stopping it here would end that one's
    // updates. The guarded pointer still equals this at that point, because QObject clears it in
    // its own destructor, which runs later.
    if (syncOwner() == this)
        m_client->stopRealTimeSync();
}

void KitchenDisplayController::setKioskFilter(const QString &kioskId)
{
    if (m_kioskFilter == kioskId)
        return;
    m_kioskFilter = kioskId;
    emit kioskFilterChanged();
    updateColumns();
}

void KitchenDisplayController::setMuted(bool muted)
{
    if (m_muted == muted)
        return;
    m_muted = muted;
    SettingsStore::instance().setValue(QString::fromLatin1(kMutedKey), muted);
    emit mutedChanged();
}

void KitchenDisplayController::setUrgencyCheckIntervalMs(int ms)
{
    // An interval of zero would make the timer fire on every pass of the event loop, so it is
    // ignored along with negative values.
    if (ms <= 0 || ms == m_urgencyTimer.interval())
        return;
    m_urgencyTimer.start(ms);
    emit urgencyCheckIntervalMsChanged();
}

void KitchenDisplayController::open()
{
    m_opened = true;
    const std::optional<QString> address = m_detection->kioskServerIP();
    if (!address || address->isEmpty()) {
        emit networkSetupRequested();
        return;
    }
    connectTo(*address);
}

void KitchenDisplayController::connectTo(const QString &address)
{
    m_client->setKioskIp(address);
    QPointer<KitchenDisplayController> guard(this);
    // The guard drops a list delivered after this controller is gone.
    m_client->startRealTimeSync([guard](const QList<Order> &orders) {
        if (guard)
            guard->onSyncList(orders);
    });
    syncOwner() = this;
    m_syncing = true;
    fetchFromKiosk();
}

void KitchenDisplayController::refresh()
{
    if (m_client->kioskIp().isEmpty()) {
        loadLocalOrders();
        return;
    }
    // When another controller owns the sync, connectTo() takes it back with this controller's
    // callback. It also reads the list, so no separate fetch follows.
    if (!m_syncing || syncOwner() != this) {
        connectTo(m_client->kioskIp());
        return;
    }
    fetchFromKiosk();
}

QCoro::Task<> KitchenDisplayController::fetchFromKiosk()
{
    // One read at a time; a read asked for meanwhile runs after it, so a
    // change made during the first one is seen.
    if (m_fetchRunning) {
        // Only a flag is set, so three requests during one read lead to one further read, not
        // three.
        m_fetchAgain = true;
        co_return;
    }
    m_fetchRunning = true;
    QPointer<KitchenDisplayController> guard(this);
    HttpClientService *client = m_client;
    do {
        m_fetchAgain = false;
        const KioskOrders result = co_await client->fetchOrdersFromKiosk();
        if (!guard)
            co_return;
        // Clears a failure reported while this read ran, since its outcome is in result.reached.
        // Left set, it would make a later, truly empty sync list look like a failure.
        m_readFailed = false;
        applyKioskRead(result.reached, result.orders);
    } while (m_fetchAgain);
    m_fetchRunning = false;
}

void KitchenDisplayController::onSyncList(const QList<Order> &orders)
{
    // An empty list alone is a good read of a kiosk without orders. It counts as failed only
    // together with the flag, which is used up here so that it affects one list at most.
    const bool failed = orders.isEmpty() && m_readFailed;
    m_readFailed = false;
    applyKioskRead(!failed, orders);
}

void KitchenDisplayController::applyKioskRead(bool reached, const QList<Order> &orders)
{
    // m_orders and m_knownIds stay as they are, so the cards remain and the next good list is
    // compared with the last good one.
    if (!reached) {
        setOffline(true);
        setLoading(false);
        return;
    }
    m_lastUpdate = Clock::instance().now();
    emit lastUpdateChanged();
    setOffline(false);
    acceptList(orders);
}

void KitchenDisplayController::loadLocalOrders()
{
    try {
        // Skips applyKioskRead(), so a local list changes neither the offline state nor the time
        // of the last kiosk read.
        acceptList(DatabaseService::instance().getOrders());
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "kitchen display: local orders not read:" << error.what();
        setLoading(false);
    }
}

void KitchenDisplayController::acceptList(const QList<Order> &orders)
{
    // Must run before m_knownIds is replaced, or no order would ever look new. With A and B known,
    // a list of A, B and C reports C; the same list next time reports nothing. Several arrivals in
    // one list ask for one chime, and muting silences the chime but not the signal.
    if (m_hasGoodList) {
        const QStringList arrived = kitchen::newOrderIds(m_knownIds, orders);
        if (!arrived.isEmpty()) {
            if (!m_muted)
                m_chime->play();
            emit newOrdersArrived(arrived);
        }
    }
    // Taken from the full list, completed orders included, so an order that leaves the completed
    // status later is not announced as new.
    m_knownIds = kitchen::idsOf(orders);
    m_hasGoodList = true;

    m_orders = kitchen::openOrdersOldestFirst(orders);
    // Taken from the open orders, so a kiosk drops out of the menu once all its orders are
    // completed.
    const QStringList ids = kitchen::kioskIds(m_orders);
    if (ids != m_kioskIds) {
        m_kioskIds = ids;
        emit kioskIdsChanged();
    }
    updateColumns();
    setLoading(false);
}

void KitchenDisplayController::updateColumns()
{
    // Read once, so all cards of a pass are judged against the same moment.
    const QDateTime now = Clock::instance().now();
    QList<QVariantMap> columns[3];
    int shown = 0;
    for (const Order &order : std::as_const(m_orders)) {
        if (!kitchen::matchesFilter(order, m_kioskFilter))
            continue;
        const int column = order.status == OrderStatus::pending     ? 0
                           : order.status == OrderStatus::preparing ? 1
                           : order.status == OrderStatus::ready     ? 2
                                                                    : -1;
        // An order in any other status has no column and is not counted as shown.
        if (column < 0)
            continue;
        columns[column].append(kitchen::cardRecord(order, now));
        ++shown;
    }
    // All three models are set, even to an empty list: an order going from pending to preparing
    // must leave column 0 as well as enter column 1.
    for (int column = 0; column < 3; ++column)
        m_columns[column]->setRecords(columns[column]);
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

void KitchenDisplayController::updateOrderStatus(const QString &orderId, const QString &status)
{
    const std::optional<OrderStatus> value = statusFromName(status);
    if (!value) {
        qCWarning(lcApp) << "kitchen display: unknown status" << status;
        return;
    }
    sendStatus(orderId, *value);
}

// The id is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<> KitchenDisplayController::sendStatus(QString orderId, OrderStatus status)
{
    // Looked up before the wait, as a list arriving meanwhile may take the order out of m_orders.
    const QString number = displayNumber(orderId);
    QPointer<KitchenDisplayController> guard(this);
    const bool ok = co_await m_client->updateOrderStatusOnKiosk(orderId, status);
    if (!guard)
        co_return;
    // The card has not been moved ahead of the kiosk's answer, so a failure leaves nothing to
    // undo.
    if (!ok) {
        emit notice(QStringLiteral("Erreur lors de la mise à jour: ") +
                        QString::fromLatin1(kUpdateFailure),
                    false);
        co_return;
    }
    emit notice(QStringLiteral("Commande ") + number + QStringLiteral(" mise à jour"), true);
    // The card moves now rather than at the next poll.
    fetchFromKiosk();
}

QString KitchenDisplayController::displayNumber(const QString &orderId) const
{
    for (const Order &order : m_orders) {
        if (order.id == orderId)
            return order.displayNumber();
    }
    // An order that is not among the open ones gets its number from the id alone.
    return orderNumber(orderId);
}

void KitchenDisplayController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void KitchenDisplayController::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    emit offlineChanged();
}

} // namespace velmo
