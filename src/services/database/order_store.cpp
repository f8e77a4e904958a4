#include "services/database/order_store.h"

#include "models/iso_time.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "services/database/sql_rows.h"
#include "services/sync/sync_queue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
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
    "updated_at, number) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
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
    "total_price) VALUES (?, ?, ?, ?, ?, ?, ?)");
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
// Figures of the orders created after a time (created_at texts compare as
// times: one fixed format of local time).
const QString kSelectPeriodTotals =
    QStringLiteral("SELECT status, count(*) AS orders, coalesce(sum(total_price), 0.0) AS amount "
                   "FROM orders WHERE created_at > ? GROUP BY status");
const QString kSelectPeriodHourlySales = QStringLiteral(
    "SELECT CAST(substr(created_at, 12, 2) AS INTEGER) AS hour, sum(total_price) AS amount "
    "FROM orders WHERE created_at > ? AND status = 'completed' GROUP BY hour ORDER BY hour");
// The lines of the completed orders created after a time, for the best
// sellers: summed per name in the program, which costs a fraction of an SQL
// GROUP BY (that sorts every line of a month by name).
const QString kSelectPeriodSoldLines =
    QStringLiteral("SELECT i.product_name, i.quantity, o.created_at, i.rowid "
                   "FROM orders o JOIN order_items i ON i.order_id = o.id "
                   "WHERE o.created_at > ? AND o.status = 'completed'");
const QString kUpdateOrderStatus =
    QStringLiteral("UPDATE orders SET status = ?, updated_at = ? WHERE id = ? AND status IS NOT ?");
const QString kSelectOrderExists = QStringLiteral("SELECT 1 FROM orders WHERE id = ? LIMIT 1");
const QString kIncrementPromotionUsage = QStringLiteral(
    "UPDATE promotions SET usage_count = usage_count + 1, updated_at = ? WHERE id = ?");
constexpr int kTopProductCount = 5;

// ---- Short number of the day ----------------------------------------------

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
// order the earlier line).
QList<std::pair<QString, qint64>> topProductsAfter(sql::Connection &db, const QString &after)
{
    struct Sold
    {
        qint64 quantity = 0;
        std::string newest; // created_at of the newest order holding the name
        qint64 line = 0;    // the name's first line in that order
    };
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, Sold, NameHash, std::equal_to<>> sold;

    sql::Statement lines = db.prepare(kSelectPeriodSoldLines);
    lines.bind(1, after);
    while (lines.step()) {
        const QByteArrayView nameBytes = lines.columnUtf8(0);
        const std::string_view name(nameBytes.data(), size_t(nameBytes.size()));
        auto found = sold.find(name);
        if (found == sold.end())
            found = sold.emplace(std::string(name), Sold{}).first;
        Sold &entry = found->second;
        entry.quantity += lines.columnInt64(1);
        const QByteArrayView createdBytes = lines.columnUtf8(2);
        const std::string_view created(createdBytes.data(), size_t(createdBytes.size()));
        const qint64 line = lines.columnInt64(3);
        if (entry.newest.empty() || created > entry.newest ||
            (created == entry.newest && line < entry.line)) {
            entry.newest.assign(created);
            entry.line = line;
        }
    }

    std::vector<std::pair<const std::string *, const Sold *>> ranked;
    ranked.reserve(sold.size());
    for (const auto &[name, entry] : sold)
        ranked.emplace_back(&name, &entry);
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
        top.append({QString::fromStdString(*ranked[i].first), ranked[i].second->quantity});
    return top;
}

} // namespace

Order OrderStore::storeOrder(const Order &order)
{
    sql::Connection &db = m_db;
    const QDateTime nowTime = Clock::instance().now();
    const QString now = iso_time::format(nowTime);

    // Immediate: the write lock is taken (or waited for) before the number
    // is drawn, so another program on this file waits for this order. Any
    // throw below leaves the scope and rolls everything back, the number
    // and the promotion's use included.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    const int number = nextOrderNumber(db, nowTime.date());
    execute(db, kInsertOrder,
            {order.id, order.restaurantId, order.totalPrice, statusName(order.status),
             order.kioskId ? QVariant(*order.kioskId) : QVariant(), now, now, number});

    sql::Statement insertLine = db.prepare(kInsertOrderItem);
    for (const CartItem &item : order.items) {
        const QVariantMap line = item.toOrderItemRow(order.id);
        insertLine.reset();
        insertLine.bindAll(
            {line.value(QStringLiteral("id")), line.value(QStringLiteral("order_id")),
             line.value(QStringLiteral("product_id")), line.value(QStringLiteral("product_name")),
             line.value(QStringLiteral("product_price")), line.value(QStringLiteral("quantity")),
             line.value(QStringLiteral("total_price"))});
        insertLine.run();
    }
    // The promotion the order used counts one use, with the order. An id
    // that names no promotion (deleted meanwhile) counts nothing.
    if (order.discount)
        execute(db, kIncrementPromotionUsage, {now, order.discount->promotionId});

    Order stored = order;
    stored.number = number;
    stored.createdAt = iso_time::parse(now).value_or(nowTime);
    // With a back-office configured, the order goes into the cloud queue
    // with the order itself, or neither is stored.
    if (sync_queue::enabled())
        sync_queue::append(db, QString::fromLatin1(sync_queue::kInsert), stored.id,
                           stored.toKioskJson(), now);
    transaction.commit();
    return stored;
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
    PeriodStatistics statistics;
    for (const QVariantMap &row : queryRows(db, kSelectPeriodTotals, {after})) {
        // A status of no known name was stored by something else: open, as
        // the order lists read it.
        const OrderStatus status =
            statusFromDatabase(row.value(QStringLiteral("status")).toString());
        const int orders = row.value(QStringLiteral("orders")).toInt();
        statistics.statusCounts[size_t(status)] += orders;
        if (status == OrderStatus::completed) {
            statistics.totalOrders += orders;
            statistics.totalRevenue += row.value(QStringLiteral("amount")).toDouble();
        } else if (isOpenStatus(status)) {
            statistics.pendingOrders += orders;
        }
    }
    for (const QVariantMap &row : queryRows(db, kSelectPeriodHourlySales, {after}))
        statistics.hourlySales.append({row.value(QStringLiteral("hour")).toInt(),
                                       row.value(QStringLiteral("amount")).toDouble()});
    statistics.topProducts = topProductsAfter(db, after);
    return statistics;
}

OrderStore::StatusChange OrderStore::updateOrderStatus(const QString &orderId, OrderStatus status)
{
    sql::Connection &db = m_db;
    const QString now = nowText();
    const QString name = statusName(status);
    // The change and its cloud queue row are stored together or not at all.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    execute(db, kUpdateOrderStatus, {name, now, orderId, name});
    const bool changed = db.changes() > 0;
    const bool found = changed || queryRow(db, kSelectOrderExists, {orderId}).has_value();
    if (changed && sync_queue::enabled()) {
        sync_queue::append(
            db, QString::fromLatin1(sync_queue::kUpdate), orderId,
            {{QStringLiteral("status"), statusName(status)}, {QStringLiteral("updatedAt"), now}},
            now);
    }
    transaction.commit();
    return {found, changed};
}

} // namespace velmo
