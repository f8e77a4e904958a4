/*
 * Turns each order list the feed reads into the two columns of numbers, and works out which orders
 * became ready by comparing ids with the ready set of the list before. The feed owns the polling
 * and the loading, offline and unknown states, which are only forwarded here. A change of source
 * empties both columns and that set.
 */
#include "screens/board/pickup_board_controller.h"

#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_board.h"
#include "screens/kitchen/kitchen_chime.h"
#include "screens/kitchen/order_feed.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

PickupBoardController::PickupBoardController(QObject *parent)
    : PickupBoardController(&StaffDataService::instance(), parent)
{
}

PickupBoardController::PickupBoardController(StaffData *data, QObject *parent)
    : QObject(parent), m_feed(new OrderFeed(data, this)), m_preparing(new RecordListModel(this)),
      m_ready(new RecordListModel(this)), m_chime(new KitchenChime(this))
{
    connect(m_feed, &OrderFeed::loadingChanged, this, &PickupBoardController::stateChanged);
    connect(m_feed, &OrderFeed::stateChanged, this, &PickupBoardController::stateChanged);
    connect(m_feed, &OrderFeed::lastUpdateChanged, this, &PickupBoardController::lastUpdateChanged);
    connect(m_feed, &OrderFeed::localDataChanged, this, &PickupBoardController::applyPollInterval);
    connect(m_feed, &OrderFeed::listRead, this,
            [this](const QList<Order> &orders) { onListRead(orders); });
    connect(m_feed, &OrderFeed::sourceReset, this, &PickupBoardController::onSourceReset);
    // Gives the feed its interval before open() can be called; later changes of source kind come
    // through localDataChanged.
    applyPollInterval();
}

PickupBoardController::~PickupBoardController() = default;

bool PickupBoardController::isLoading() const
{
    return m_feed->isLoading();
}

bool PickupBoardController::isOffline() const
{
    return m_feed->isOffline();
}

bool PickupBoardController::isUnknown() const
{
    return m_feed->isUnknown();
}

QDateTime PickupBoardController::lastUpdate() const
{
    return m_feed->lastUpdate();
}

void PickupBoardController::setPollIntervalMs(int ms)
{
    // Zero and negative intervals are ignored, so the last valid one stays in force.
    if (ms <= 0 || ms == m_pollIntervalMs)
        return;
    m_pollIntervalMs = ms;
    applyPollInterval();
    emit pollIntervalMsChanged();
}

void PickupBoardController::setLocalPollIntervalMs(int ms)
{
    if (ms <= 0 || ms == m_localPollIntervalMs)
        return;
    m_localPollIntervalMs = ms;
    applyPollInterval();
    emit pollIntervalMsChanged();
}

void PickupBoardController::applyPollInterval()
{
    // Both intervals are kept, so a switch between local and kiosk data picks the right one: by
    // default 1000 ms for local data, 5000 ms otherwise.
    m_feed->setPollIntervalMs(m_feed->isLocalData() ? m_localPollIntervalMs : m_pollIntervalMs);
}

void PickupBoardController::open()
{
    m_feed->open();
}

void PickupBoardController::onListRead(const QList<Order> &orders)
{
    QList<QVariantMap> preparing;
    QList<QVariantMap> ready;
    QSet<QString> readyIds;
    QStringList turnedReady;
    for (const Order &order : kitchen::openOrdersOldestFirst(orders)) {
        const QVariantMap row{{QStringLiteral("id"), order.id},
                              {QStringLiteral("number"), order.displayNumber()}};
        if (order.status == OrderStatus::ready) {
            ready.append(row);
            readyIds.insert(order.id);
            // With A ready before and A and B ready now, only B is collected. An order that left
            // the ready column and comes back counts as newly ready again.
            if (!m_readyIds.contains(order.id))
                turnedReady.append(order.id);
        } else {
            preparing.append(row);
        }
    }
    // Relies on the feed still answering false from hasList() while it hands over its first list.
    const bool first = !m_feed->hasList();
    // Replaced on the first list too: orders already ready then become the baseline and stay
    // silent on the next one.
    m_readyIds = std::move(readyIds);
    // Both columns are filled before numbersReady(), so its listeners find the new rows in place.
    m_preparing->setRecords(preparing);
    m_ready->setRecords(ready);
    if (!first && !turnedReady.isEmpty()) {
        m_chime->play();
        emit numbersReady(turnedReady);
    }
}

void PickupBoardController::onSourceReset()
{
    // Another kiosk: its numbers are not these.
    m_readyIds.clear();
    m_preparing->setRecords({});
    m_ready->setRecords({});
}

} // namespace velmo
