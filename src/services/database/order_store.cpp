#include "services/database/order_store.h"

#include "models/iso_time.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "services/database/period_totals.h"
#include "services/database/sql_rows.h"
#include "services/printing/kitchen_ticket_queue.h"
#include "services/sync/sync_queue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <map>
#include <vector>

namespace velmo {

using sql::execute;
using sql::nowText;
using sql::queryRow;
using sql::queryRows;
using sql::scalar;

namespace {

constexpr int kOrderListLimit = OrderStore::kOrderListLimit;

const QString kInsertOrder = QStringLiteral(
    "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
    "updated_at, number, content_hash, service_mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kSelectStoredContent = QStringLiteral("SELECT content_hash FROM orders WHERE id = ?");
const QString kSelectOrder = QStringLiteral("SELECT * FROM orders WHERE id = ?");
const QString kSelectLatestNumberingDay = QStringLiteral("SELECT max(day) FROM order_numbers");
const QString kNextOrderNumber =
    QStringLiteral("UPDATE order_numbers SET last_number = last_number + 1 WHERE day = ?");
const QString kSelectOrderNumber =
    QStringLiteral("SELECT last_number FROM order_numbers WHERE day = ?");
const QString kHighestOrderNumberOfDay = QStringLiteral(
    "SELECT coalesce(max(number), 0) FROM orders WHERE created_at >= ? AND created_at < ?");
const QString kInsertOrderNumber =
    QStringLiteral("INSERT INTO order_numbers (day, last_number) VALUES (?, ?)");
const QString kInsertOrderItem = QStringLiteral(
    "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, quantity, "
    "total_price, options) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kSelectOrders =
    QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByStatus =
    QStringLiteral("SELECT * FROM orders WHERE status = ? ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByRestaurant =
    QStringLiteral("SELECT * FROM orders WHERE restaurant_id = ? ORDER BY created_at DESC LIMIT ?");
// The lines of a list of orders (a JSON array of their ids), in storage order.
const QString kSelectOrderItemsOf =
    QStringLiteral("SELECT * FROM order_items WHERE order_id IN (SELECT value FROM json_each(?)) "
                   "ORDER BY rowid");
const QString kSelectOpenOrders =
    QStringLiteral("SELECT * FROM orders WHERE status IN ('pending', 'preparing', 'ready') "
                   "ORDER BY created_at ASC");
const QString kSelectOrdersBetween =
    QStringLiteral("SELECT * FROM orders WHERE created_at >= ? AND created_at < ? "
                   "ORDER BY created_at DESC");
const QString kSelectOrdersFrom =
    QStringLiteral("SELECT * FROM orders WHERE created_at >= ? ORDER BY created_at DESC");
const QString kSelectOrdersBefore =
    QStringLiteral("SELECT * FROM orders WHERE created_at < ? ORDER BY created_at DESC");
const QString kSelectAllOrders = QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC");
const QString kUpdateOrderStatus =
    QStringLiteral("UPDATE orders SET status = ?, updated_at = ? WHERE id = ? AND status IS NOT ?");
const QString kSelectOrderExists = QStringLiteral("SELECT 1 FROM orders WHERE id = ? LIMIT 1");
// A line crossed off keeps the time it first was; crossed back, it has none.
const QString kUpdateLineDone = QStringLiteral(
    "UPDATE order_items SET done_at = CASE WHEN ? THEN coalesce(done_at, ?) ELSE NULL END "
    "WHERE id = ? AND order_id = ?");
const QString kSelectLinesToDo =
    QStringLiteral("SELECT count(*) FROM order_items WHERE order_id = ? AND done_at IS NULL");
const QString kSelectOrderStatus = QStringLiteral("SELECT status FROM orders WHERE id = ?");
const QString kSelectProductDescription =
    QStringLiteral("SELECT description_fr FROM products WHERE id = ?");
const QString kIncrementPromotionUsage = QStringLiteral(
    "UPDATE promotions SET usage_count = usage_count + 1, updated_at = ? WHERE id = ?");
constexpr int kTopProductCount = 5;

// ---- Short number of the day ----------------------------------------------

// The day whose numbers the next order takes: today, or the latest day that
// gave a number when that one is later (the clock was set back across
// midnight): its numbers go on, so that no two orders of the day the
// kitchen is working through share one. A clock set forward starts the new
// day at once.
QDate numberingDay(sql::Connection &db, const QDate &today)
{
    const QDate latest =
        QDate::fromString(scalar(db, kSelectLatestNumberingDay, {}).toString(), Qt::ISODate);
    return latest.isValid() && latest > today ? latest : today;
}

// The next short number of `day` (local date): one more than the last one
// given that day on this file. Runs inside the transaction that stores the
// order, so a failed store gives nothing away and two stores never share a
// number.
int nextOrderNumber(sql::Connection &db, const QDate &day)
{
    const QString dayText = day.toString(Qt::ISODate);
    execute(db, kNextOrderNumber, {dayText});
    if (db.changes() > 0)
        return scalar(db, kSelectOrderNumber, {dayText}).toInt();

    // The first order of the day in this file: start above any number that
    // orders of that day already carry (stored while the counter was absent).
    const QString nextDayText = day.addDays(1).toString(Qt::ISODate);
    const int number = scalar(db, kHighestOrderNumberOfDay, {dayText, nextDayText}).toInt() + 1;
    execute(db, kInsertOrderNumber, {dayText, number});
    return number;
}

// The orders of these rows, each with its lines (storage order), read for
// all of them in one query.
QList<Order> ordersWithLines(sql::Connection &db, const QList<QVariantMap> &orderRows)
{
    QList<Order> orders;
    if (orderRows.isEmpty())
        return orders;
    QJsonArray orderIds;
    for (const QVariantMap &row : std::as_const(orderRows))
        orderIds.append(fields::rowText(row, QStringLiteral("id")));
    QHash<QString, QList<CartItem>> itemsByOrder;
    sql::Statement lines = db.prepare(kSelectOrderItemsOf);
    lines.bind(1, QString::fromUtf8(QJsonDocument(orderIds).toJson(QJsonDocument::Compact)));
    const QString orderIdColumn = QStringLiteral("order_id");
    while (lines.step()) {
        const QVariantMap line = lines.row();
        itemsByOrder[line.value(orderIdColumn).toString()].append(CartItem::fromOrderItemRow(line));
    }
    orders.reserve(orderRows.size());
    for (const QVariantMap &row : std::as_const(orderRows))
        orders.append(
            Order::fromRow(row, itemsByOrder.take(row.value(QStringLiteral("id")).toString())));
    return orders;
}

// The best sellers of the completed orders created after `after`: names by
// quantity sold, largest first; equal quantities in the order the names
// are first met, the orders taken newest first and their lines in storage
// order (so the name whose newest order is newer wins, and within one
// order the earlier line). Read from the period totals, which keep per day
// and name the quantity, the newest order and its first line of the name.
QList<std::pair<QString, qint64>> topProductsAfter(sql::Connection &db, const QString &after)
{
    struct Sold
    {
        qint64 quantity = 0;
        QByteArray newest; // created_at of the newest order holding the name
        qint64 line = 0;   // the name's first line in that order
    };
    QHash<QByteArray, Sold> sold;
    for (const period_totals::ProductTotal &day : period_totals::productTotalsAfter(db, after)) {
        const auto found = sold.find(day.name);
        if (found == sold.end()) {
            sold.insert(day.name, {day.quantity, day.newest, day.firstLine});
            continue;
        }
        Sold &entry = *found;
        entry.quantity += day.quantity;
        if (day.newest > entry.newest ||
            (day.newest == entry.newest && day.firstLine < entry.line)) {
            entry.newest = day.newest;
            entry.line = day.firstLine;
        }
    }

    std::vector<std::pair<const QByteArray *, const Sold *>> ranked;
    ranked.reserve(size_t(sold.size()));
    for (auto entry = sold.cbegin(); entry != sold.cend(); ++entry)
        ranked.emplace_back(&entry.key(), &entry.value());
    const auto before = [](const auto &a, const auto &b) {
        if (a.second->quantity != b.second->quantity)
            return a.second->quantity > b.second->quantity;
        if (a.second->newest != b.second->newest)
            return a.second->newest > b.second->newest;
        return a.second->line < b.second->line;
    };
    const size_t count = std::min(ranked.size(), size_t(kTopProductCount));
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(count), ranked.end(), before);
    QList<std::pair<QString, qint64>> top;
    for (size_t i = 0; i < count; ++i)
        top.append({QString::fromUtf8(*ranked[i].first), ranked[i].second->quantity});
    return top;
}

} // namespace

OrderConflict::OrderConflict(const QString &orderId)
    : sql::DatabaseError(SQLITE_CONSTRAINT_PRIMARYKEY,
                         QStringLiteral("Order %1 is already stored, with other content: an order "
                                        "sent again must be the same order")
                             .arg(orderId))
{
}

StoredOrder OrderStore::storeOrder(const Order &order)
{
    sql::Connection &db = m_db;
    const QDateTime nowTime = Clock::instance().now();
    const QString now = iso_time::format(nowTime);
    const QString contentHash = order.contentHash();

    // Immediate: the write lock is taken (or waited for) before the id is
    // looked up and the number drawn, so another program on this file waits
    // for this order. Any throw below leaves the scope and rolls everything
    // back, the number and the promotion's use included.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);

    // Sent again (a client that lost the answer): the order as stored, and
    // nothing written a second time: no row, no use of its promotion, no
    // cloud row, no kitchen ticket.
    if (const auto stored = queryRow(db, kSelectStoredContent, {order.id})) {
        const QString storedHash = stored->value(QStringLiteral("content_hash")).toString();
        if (storedHash.isEmpty() || storedHash != contentHash)
            throw OrderConflict(order.id);
        Order again = ordersWithLines(db, queryRows(db, kSelectOrder, {order.id})).value(0);
        again.discount = order.discount;
        transaction.commit();
        return {again, true};
    }

    const int number = nextOrderNumber(db, numberingDay(db, nowTime.date()));
    execute(db, kInsertOrder,
            {order.id, order.restaurantId, order.totalPrice, statusName(order.status),
             order.kioskId ? QVariant(*order.kioskId) : QVariant(), now, now, number, contentHash,
             order.serviceMode ? QVariant(serviceModeName(*order.serviceMode)) : QVariant()});

    sql::Statement insertLine = db.prepare(kInsertOrderItem);
    for (const CartItem &item : order.items) {
        const QVariantMap line = item.toOrderItemRow(order.id);
        insertLine.reset();
        insertLine.bindAll(
            {line.value(QStringLiteral("id")), line.value(QStringLiteral("order_id")),
             line.value(QStringLiteral("product_id")), line.value(QStringLiteral("product_name")),
             line.value(QStringLiteral("product_price")), line.value(QStringLiteral("quantity")),
             line.value(QStringLiteral("total_price")), line.value(QStringLiteral("options"))});
        insertLine.run();
    }
    // The promotion the order used counts one use, with the order. An id
    // that names no promotion (deleted meanwhile) counts nothing.
    if (order.discount)
        execute(db, kIncrementPromotionUsage, {now, order.discount->promotionId});

    Order stored = order;
    stored.number = number;
    stored.createdAt = iso_time::parse(now).value_or(nowTime);
    // The kitchen ticket is kept with the order: a crash after this commit
    // loses neither, and the printer takes it from the queue.
    KitchenTicketQueue::appendTo(db, stored, stored.createdAt);
    // With a back-office configured, the order goes into the cloud queue
    // with the order itself, or neither is stored.
    if (sync_queue::enabled())
        sync_queue::append(db, QString::fromLatin1(sync_queue::kInsert), stored.id,
                           stored.toKioskJson(), now);
    transaction.commit();
    return {stored, false};
}

QList<Order> OrderStore::getOrders(const std::optional<QString> &restaurantId,
                                   const std::optional<OrderStatus> &status)
{
    sql::Connection &db = m_db;
    QList<QVariantMap> orderRows;
    if (status) {
        orderRows = queryRows(db, kSelectOrdersByStatus, {statusName(*status), kOrderListLimit});
    } else if (restaurantId) {
        orderRows = queryRows(db, kSelectOrdersByRestaurant, {*restaurantId, kOrderListLimit});
    } else {
        orderRows = queryRows(db, kSelectOrders, {kOrderListLimit});
    }

    return ordersWithLines(db, orderRows);
}

QList<Order> OrderStore::getOpenOrders()
{
    sql::Connection &db = m_db;
    return ordersWithLines(db, queryRows(db, kSelectOpenOrders, {}));
}

QList<Order> OrderStore::getOrdersBetween(const std::optional<QDateTime> &from,
                                          const std::optional<QDateTime> &to)
{
    sql::Connection &db = m_db;
    QList<QVariantMap> orderRows;
    if (from && to)
        orderRows =
            queryRows(db, kSelectOrdersBetween, {iso_time::format(*from), iso_time::format(*to)});
    else if (from)
        orderRows = queryRows(db, kSelectOrdersFrom, {iso_time::format(*from)});
    else if (to)
        orderRows = queryRows(db, kSelectOrdersBefore, {iso_time::format(*to)});
    else
        orderRows = queryRows(db, kSelectAllOrders, {});
    return ordersWithLines(db, orderRows);
}

PeriodStatistics OrderStore::getStatisticsAfter(const QDateTime &start)
{
    sql::Connection &db = m_db;
    const QString after = iso_time::format(start);
    // One snapshot of the file for every read below, whatever is written
    // meanwhile by other connections.
    std::optional<sql::Transaction> snapshot;
    if (!db.inTransaction())
        snapshot.emplace(db);

    PeriodStatistics statistics;
    struct Amount
    {
        qint64 cents = 0;
        double rest = 0.0;
        double value() const { return double(cents) / 100.0 + rest; }
    };
    Amount revenue;
    std::map<qint64, Amount> hourly;
    const QString completed = statusName(OrderStatus::completed);
    for (const period_totals::OrderTotal &total : period_totals::orderTotalsAfter(db, after)) {
        // A status of no known name was stored by something else: open, as
        // the order lists read it.
        const OrderStatus status = statusFromDatabase(total.status.toString());
        const int orders = int(total.orders);
        statistics.statusCounts[size_t(status)] += orders;
        if (status == OrderStatus::completed) {
            statistics.totalOrders += orders;
            revenue.cents += total.cents;
            revenue.rest += total.rest;
        } else if (isOpenStatus(status)) {
            statistics.pendingOrders += orders;
        }
        // Hourly sales: the status stored exactly as "completed".
        if (total.status.typeId() == QMetaType::QString && total.status.toString() == completed) {
            Amount &hour = hourly[total.hour];
            hour.cents += total.cents;
            hour.rest += total.rest;
        }
    }
    statistics.totalRevenue = revenue.value();
    for (const auto &[hour, amount] : hourly)
        statistics.hourlySales.append({int(hour), amount.value()});
    statistics.topProducts = topProductsAfter(db, after);
    if (snapshot)
        snapshot->commit();
    return statistics;
}

OrderStore::StatusChange OrderStore::updateOrderStatus(const QString &orderId, OrderStatus status)
{
    // The change and its cloud queue row are stored together or not at all.
    sql::Transaction transaction(m_db, sql::Transaction::Mode::Immediate);
    const StatusChange change = writeStatus(orderId, status, nowText());
    transaction.commit();
    return change;
}

OrderStore::StatusChange OrderStore::writeStatus(const QString &orderId, OrderStatus status,
                                                 const QString &now)
{
    sql::Connection &db = m_db;
    const QString name = statusName(status);
    execute(db, kUpdateOrderStatus, {name, now, orderId, name});
    const bool changed = db.changes() > 0;
    const bool found = changed || queryRow(db, kSelectOrderExists, {orderId}).has_value();
    if (changed && sync_queue::enabled()) {
        sync_queue::append(db, QString::fromLatin1(sync_queue::kUpdate), orderId,
                           {{QStringLiteral("status"), name}, {QStringLiteral("updatedAt"), now}},
                           now);
    }
    return {found, changed};
}

bool OrderStore::queueKitchenCopy(const QString &orderId)
{
    sql::Connection &db = m_db;
    const std::optional<QVariantMap> row = queryRow(db, kSelectOrder, {orderId});
    if (!row)
        return false;
    Order order = ordersWithLines(db, {*row}).first();
    // The lines print as the first ticket did: with their product's
    // description, as the menu has it.
    for (CartItem &item : order.items) {
        if (const auto product = queryRow(db, kSelectProductDescription, {item.product.id}))
            item.product.descriptionFr =
                product->value(QStringLiteral("description_fr")).toString();
    }
    KitchenTicketQueue::appendTo(db, order, Clock::instance().now(), true);
    return true;
}

OrderStore::LineChange OrderStore::setLineDone(const QString &orderId, const QString &lineId,
                                               bool done)
{
    sql::Connection &db = m_db;
    const QString now = nowText();
    // The line and the status it brings are stored together.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    execute(db, kUpdateLineDone, {done, now, lineId, orderId});
    LineChange change;
    change.found = db.changes() > 0;
    if (change.found && done && scalar(db, kSelectLinesToDo, {orderId}).toInt() == 0) {
        // Every line is made: the order is ready, unless it is past that.
        const auto status = statusFromName(scalar(db, kSelectOrderStatus, {orderId}).toString());
        if (status == OrderStatus::pending || status == OrderStatus::preparing)
            change.becameReady = writeStatus(orderId, OrderStatus::ready, now).changed;
    }
    transaction.commit();
    return change;
}

} // namespace velmo
