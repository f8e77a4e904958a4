/*
 * Turns orders into the text rows of the recent orders table. The list is sorted and cut first,
 * and only the orders that remain are formatted, one map for each. The functions keep no state and
 * leave their input unchanged.
 */
#include "screens/admin/system_monitoring.h"

#include "models/money.h"
#include "screens/restaurant/dashboard_stats.h"

#include <algorithm>

namespace velmo::monitoring {

QString formatTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd/MM HH:mm"));
}

int articleCount(const Order &order)
{
    // Quantities are added, not lines: a line of 2 and a line of 3 give 5.
    int count = 0;
    for (const CartItem &item : order.items)
        count += item.quantity;
    return count;
}

QVariantMap recentOrderRow(const Order &order)
{
    return {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("number"), order.displayNumber()},
        {QStringLiteral("time"), formatTime(order.createdAt)},
        {QStringLiteral("restaurantId"), order.restaurantId},
        {QStringLiteral("articles"), articleCount(order)},
        {QStringLiteral("totalText"), formatPrice(order.totalPrice)},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("statusText"), dashboard::statusText(order.status)},
        {QStringLiteral("kioskId"),
         order.kioskId && !order.kioskId->isEmpty() ? *order.kioskId : QStringLiteral("-")},
    };
}

QList<QVariantMap> recentOrderRows(const QList<Order> &orders)
{
    // Both sources send the newest first; a list out of order is put right.
    QList<Order> newest = orders;
    // Stable, so orders created at the same moment keep the source's order.
    std::stable_sort(newest.begin(), newest.end(),
                     [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; });
    QList<QVariantMap> rows;
    // Twenty-five orders give 20 rows, three give three, an empty list gives none.
    for (qsizetype i = 0; i < newest.size() && i < kRecentOrderCount; ++i)
        rows.append(recentOrderRow(newest.at(i)));
    return rows;
}

} // namespace velmo::monitoring
