#pragma once

#include "models/order.h"
#include "models/order_status.h"
#include "models/period_statistics.h"
#include "services/database/sqlite.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

// An order sent again under an id already stored, with other content (see
// OrderStore::storeOrder). A constraint failure (SQLITE_CONSTRAINT_PRIMARYKEY)
// of its own type, so that it can be answered apart.
class OrderConflict : public sql::DatabaseError
{
public:
    explicit OrderConflict(const QString &orderId);
};

// What storing an order gave: the order as stored, and whether it was
// stored before (the same order sent again), in which case nothing was
// written.
struct StoredOrder
{
    Order order;
    bool alreadyStored = false;
};

// The orders' rows on one connection: orders with their lines, their short
// number of the day, their status, and the period figures over them. Errors
// are not caught (sql::DatabaseError, RecordError). Writes queue their
// cloud rows in the same transaction while a back-office is configured.
class OrderStore
{
public:
    explicit OrderStore(sql::Connection &db) : m_db(db) {}

    static constexpr int kOrderListLimit = 100;

    // Stores the order and its lines in one transaction (see
    // DatabaseService::storeOrder), with its kitchen ticket's queue row;
    // returns the order as stored. The same order again (an id already
    // stored, the same content hash) writes nothing and gives the stored
    // order back; another order under a stored id throws OrderConflict.
    StoredOrder storeOrder(const Order &order);
    // At most kOrderListLimit orders, newest first (see
    // DatabaseService::getOrders).
    QList<Order> getOrders(const std::optional<QString> &restaurantId,
                           const std::optional<OrderStatus> &status);
    // Every open order, oldest first.
    QList<Order> getOpenOrders();
    // Every order created in [from, to), newest first.
    QList<Order> getOrdersBetween(const std::optional<QDateTime> &from,
                                  const std::optional<QDateTime> &to);
    // The figures of the orders created strictly after `start`.
    PeriodStatistics getStatisticsAfter(const QDateTime &start);

    struct StatusChange
    {
        bool found = false;   // an order has this id
        bool changed = false; // its status was another one
    };
    StatusChange updateOrderStatus(const QString &orderId, OrderStatus status);

    struct LineChange
    {
        bool found = false;       // the order has a line of this id
        bool becameReady = false; // it was its last line to make: the order is ready now
    };
    // Crosses the line off (its done_at the time it first was) or back (no
    // done_at). When every line of the order is done and the order is
    // pending or preparing, it becomes ready in the same transaction (with
    // its cloud queue row, as updateOrderStatus). Crossing a line back
    // leaves the status as it is.
    LineChange setLineDone(const QString &orderId, const QString &lineId, bool done);
    // Queues a copy of the order's kitchen ticket (KitchenTicketQueue, marked
    // as a copy, queued now; its lines with their product's description as
    // the menu has it); false when no order has this id.
    bool queueKitchenCopy(const QString &orderId);

private:
    // The status change inside the caller's transaction.
    StatusChange writeStatus(const QString &orderId, OrderStatus status, const QString &now);

    sql::Connection &m_db;
};

} // namespace velmo
