#pragma once

#include "models/order_status.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace velmo {

// The sales figures of one period ("today", "week", "month"), computed by
// the kiosk over every order of the period: the one definition of the
// figures that every staff screen shows.
//
// Sales are the completed orders; cancelled orders count in no sales
// figure; the open orders are those still pending, preparing or ready.
struct PeriodStatistics
{
    // Completed orders: their total and their number.
    double totalRevenue = 0.0;
    int totalOrders = 0;
    // Open orders (pending, preparing, ready).
    int pendingOrders = 0;
    // Orders of the period by status, in OrderStatus order.
    std::array<int, 5> statusCounts{};
    // Hour of creation (0 to 23) → total of the completed orders of that
    // hour; hours without one are absent. Ascending hours.
    QList<std::pair<int, double>> hourlySales;
    // Product name → quantity on completed orders, the five largest.
    QList<std::pair<QString, qint64>> topProducts;

    static constexpr int kTopProductCount = 5;

    // totalRevenue / totalOrders, 0 without completed orders.
    double averageOrderValue() const;
    int count(OrderStatus status) const { return statusCounts[size_t(status)]; }
    // Every order of the period but the cancelled ones.
    int placedOrders() const { return totalOrders + pendingOrders; }

    // The wire form, keys in this order: "totalRevenue", "totalOrders",
    // "averageOrderValue", "pendingOrders", "hourlySales" ({"13": 450.0}),
    // "topProducts" ([{"name", "quantity"}]), "cancelledOrders",
    // "statusCounts" ({"pending": 2, ...}).
    QByteArray toJsonText() const;
    // Reads the wire form leniently: a key that is absent or of another type
    // reads as none (0, empty); hours outside 0..23 and products without a
    // name are left out. Senders without "statusCounts" give the open
    // orders as pending.
    static PeriodStatistics fromJson(const QJsonObject &json);

    bool operator==(const PeriodStatistics &) const = default;
};

// The start of a period at `now`: "today" today at 00:00, "week" Monday of
// this week at 00:00, "month" the 1st at 00:00; none for any other name.
// The period holds the orders created strictly after it.
std::optional<QDateTime> periodStart(const QString &period, const QDateTime &now);

} // namespace velmo
