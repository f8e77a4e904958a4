#pragma once

#include "models/order.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace velmo::monitoring {

// How many orders the recent orders table lists.
inline constexpr int kRecentOrderCount = 20;

// "dd/MM HH:mm" (two digits each), as the recent orders table shows a time.
QString formatTime(const QDateTime &time);

// The number of articles of an order: the sum of its line quantities.
int articleCount(const Order &order);

// One row of the recent orders table: "id", "number" (the number people
// read), "time" (formatTime), "restaurantId", "articles", "totalText"
// (amount and currency), "status" (name), "statusText" (as every staff
// screen writes it: dashboard::statusText) and "kioskId" ("-" when none).
QVariantMap recentOrderRow(const Order &order);

// The rows of the `kRecentOrderCount` newest orders, newest first.
QList<QVariantMap> recentOrderRows(const QList<Order> &orders);

} // namespace velmo::monitoring
