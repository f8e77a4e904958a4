#pragma once

#include "models/order.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace velmo::monitoring {

// The six figures of the system monitoring page, over the orders read (at
// most the 100 newest).
struct SystemStats
{
    int totalOrders = 0;        // orders read
    int todayOrders = 0;        // of them, created on `today`
    double todayRevenue = 0.0;  // total of today's orders, every status
    double avgOrderValue = 0.0; // todayRevenue / todayOrders, 0 without any
    int pendingOrders = 0;      // pending, any day
    int preparingOrders = 0;    // preparing, any day

    bool operator==(const SystemStats &) const = default;
};

// How many orders the recent orders table lists.
inline constexpr int kRecentOrderCount = 20;

// The figures of `orders`; an order is today's when its creation date (local
// time) is `today`.
SystemStats calculateSystemStats(const QList<Order> &orders, const QDate &today);

// "dd/MM HH:mm" (two digits each), as the recent orders table shows a time.
QString formatTime(const QDateTime &time);

// The number of articles of an order: the sum of its line quantities.
int articleCount(const Order &order);

// One row of the recent orders table: "id", "number" (the number people
// read), "time" (formatTime), "restaurantId", "articles", "totalText"
// (amount and currency), "status" (name) and "kioskId" ("-" when none).
QVariantMap recentOrderRow(const Order &order);

// The rows of the `kRecentOrderCount` newest orders, newest first.
QList<QVariantMap> recentOrderRows(const QList<Order> &orders);

} // namespace velmo::monitoring
