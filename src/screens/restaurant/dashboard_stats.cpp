#include "screens/restaurant/dashboard_stats.h"

#include "models/money.h"
#include "services/network/kiosk_server.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>

namespace velmo::dashboard {

Statistics Statistics::fromKioskJson(const QJsonObject &json)
{
    Statistics stats;
    stats.totalRevenue = json.value(QStringLiteral("totalRevenue")).toDouble(0.0);
    stats.totalOrders = json.value(QStringLiteral("totalOrders")).toInt(0);
    stats.averageOrderValue = json.value(QStringLiteral("averageOrderValue")).toDouble(0.0);
    stats.pendingOrders = json.value(QStringLiteral("pendingOrders")).toInt(0);
    const QJsonObject hourly = json.value(QStringLiteral("hourlySales")).toObject();
    for (auto it = hourly.begin(); it != hourly.end(); ++it) {
        bool isNumber = false;
        const int hour = it.key().toInt(&isNumber);
        if (isNumber && hour >= 0 && hour <= 23 && it.value().isDouble())
            stats.hourlySales.insert(hour, it.value().toDouble());
    }
    const QJsonArray top = json.value(QStringLiteral("topProducts")).toArray();
    for (const QJsonValue &entry : top) {
        const QJsonObject product = entry.toObject();
        const QString name = product.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        stats.topProducts.append({name, product.value(QStringLiteral("quantity")).toInt(0)});
        if (stats.topProducts.size() == 5)
            break;
    }
    return stats;
}

QDateTime periodStart(const QString &period, const QDateTime &now)
{
    if (const std::optional<QDateTime> start = KioskServer::periodStart(period, now))
        return *start;
    return now.date().startOfDay();
}

QList<Order> filterOrdersByPeriod(const QList<Order> &orders, const QString &period,
                                  const QDateTime &now)
{
    const QDateTime start = periodStart(period, now);
    QList<Order> kept;
    for (const Order &order : orders) {
        if (order.createdAt > start)
            kept.append(order);
    }
    return kept;
}

Statistics calculateStats(const QList<Order> &orders)
{
    Statistics stats;
    QList<std::pair<QString, int>> quantities; // in the order names are met
    QHash<QString, qsizetype> indexOfName;
    for (const Order &order : orders) {
        if (order.status != OrderStatus::completed) {
            ++stats.pendingOrders;
            continue;
        }
        stats.totalRevenue += order.totalPrice;
        ++stats.totalOrders;
        stats.hourlySales[order.createdAt.time().hour()] += order.totalPrice;
        for (const CartItem &line : order.items) {
            const QString &name = line.product.nameFr;
            const auto found = indexOfName.constFind(name);
            if (found == indexOfName.constEnd()) {
                indexOfName.insert(name, quantities.size());
                quantities.append({name, line.quantity});
            } else {
                quantities[*found].second += line.quantity;
            }
        }
    }
    stats.averageOrderValue = stats.totalOrders > 0 ? stats.totalRevenue / stats.totalOrders : 0.0;
    // A stable sort keeps equal quantities in the order they were met.
    std::stable_sort(quantities.begin(), quantities.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    stats.topProducts = quantities.mid(0, 5);
    return stats;
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString frenchMonthName(int month)
{
    static const char *const names[] = {"Janvier",   "Février", "Mars",     "Avril",
                                        "Mai",       "Juin",    "Juillet",  "Août",
                                        "Septembre", "Octobre", "Novembre", "Décembre"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

QString periodTitle(const QString &period, const QDateTime &now)
{
    const QDate today = now.date();
    if (period == QLatin1String("today"))
        return QStringLiteral("Aujourd'hui - ") + formatDate(today);
    if (period == QLatin1String("week")) {
        return QStringLiteral("Cette semaine - ") + formatDate(periodStart(period, now).date()) +
               QStringLiteral(" à ") + formatDate(today);
    }
    if (period == QLatin1String("month"))
        return QStringLiteral("Ce mois - %1 %2")
            .arg(frenchMonthName(today.month()))
            .arg(today.year());
    return {};
}

QString periodLabel(const QString &period)
{
    if (period == QLatin1String("today"))
        return QStringLiteral("Aujourd'hui");
    if (period == QLatin1String("week"))
        return QStringLiteral("Cette semaine");
    if (period == QLatin1String("month"))
        return QStringLiteral("Ce mois");
    return {};
}

QString statusText(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return QStringLiteral("En attente");
    case OrderStatus::preparing:
        return QStringLiteral("En préparation");
    case OrderStatus::ready:
        return QStringLiteral("Prêt");
    case OrderStatus::completed:
        return QStringLiteral("Terminé");
    case OrderStatus::cancelled:
        return QStringLiteral("Annulée");
    }
    return {};
}

QVariantMap recentOrderRow(const Order &order)
{
    int articles = 0;
    for (const CartItem &line : order.items)
        articles += line.quantity;
    const bool hasKiosk = order.kioskId && !order.kioskId->isEmpty();
    return {
        {QStringLiteral("id"), order.id},
        {QStringLiteral("number"), order.displayNumber()},
        {QStringLiteral("time"), order.createdAt.toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("articles"), articles},
        {QStringLiteral("total"), formatPrice(order.totalPrice)},
        {QStringLiteral("status"), statusName(order.status)},
        {QStringLiteral("statusText"), statusText(order.status)},
        {QStringLiteral("kiosk"), hasKiosk ? *order.kioskId : QStringLiteral("-")},
    };
}

} // namespace velmo::dashboard
