#pragma once

#include "models/order.h"
#include "models/order_status.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <utility>

namespace velmo::dashboard {

// The manager's figures of one period: revenue and count of the completed
// orders, their average, the open orders, sales by hour and the five
// best-selling products.
struct Statistics
{
    double totalRevenue = 0.0;
    int totalOrders = 0;
    double averageOrderValue = 0.0;
    int pendingOrders = 0;
    // Hour (0 to 23) → amount; hours without sales are absent.
    QMap<int, double> hourlySales;
    // (product name, quantity sold), largest first, at most five.
    QList<std::pair<QString, int>> topProducts;

    // The kiosk's answer to the statistics of a period: a key that is absent
    // or of another type reads as none (0, an empty map or list); hours
    // outside 0..23 and products without a name are left out.
    static Statistics fromKioskJson(const QJsonObject &json);

    bool operator==(const Statistics &) const = default;
};

// The periods the dashboard offers, in menu order.
inline constexpr const char *kPeriods[] = {"today", "week", "month"};

// The start of `period` at `now`: today at 00:00, Monday of this week at
// 00:00, the 1st of this month at 00:00 (the kiosk's own rule); any other
// name counts as "today". The period holds what was created strictly after.
QDateTime periodStart(const QString &period, const QDateTime &now);

// The orders created strictly after the period's start, in list order (no
// end bound).
QList<Order> filterOrdersByPeriod(const QList<Order> &orders, const QString &period,
                                  const QDateTime &now);

// The figures of these orders (the period's): revenue, count, average and
// best sellers over the completed ones, with ties in the order their names
// were first met; every other order is open.
Statistics calculateStats(const QList<Order> &orders);

// "dd/MM/yyyy".
QString formatDate(const QDate &date);
// "Janvier" … "Décembre"; empty outside 1..12.
QString frenchMonthName(int month);
// "Aujourd'hui - 15/12/2026", "Cette semaine - 14/12/2026 à 15/12/2026",
// "Ce mois - Décembre 2026"; empty for another period name.
QString periodTitle(const QString &period, const QDateTime &now);
// The menu entry of a period: "Aujourd'hui", "Cette semaine", "Ce mois".
QString periodLabel(const QString &period);

// The status as the staff screens write it: "En attente", "En préparation",
// "Prêt", "Terminé", "Annulée".
QString statusText(OrderStatus status);

// One row of the recent orders table: "id", "number" (the display number),
// "time" ("HH:mm"), "articles" (sum of the quantities), "total" (an amount
// with " DZD"), "status" (its name), "statusText" and "kiosk" ("-" when
// none).
QVariantMap recentOrderRow(const Order &order);

} // namespace velmo::dashboard
