/*
 * Writes a period's sales figures as JSON text, reads them back, and finds where a named period
 * begins. The text is put together by hand so that its keys keep a fixed order. Reading ignores
 * the sent average and cancelled count where it can derive them: the average comes from revenue
 * and orders, the cancelled count from "statusCounts" when that is present.
 */
#include "models/period_statistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace velmo {

namespace {

// Used for both writing and reading "statusCounts"; a status missing here would be dropped from
// the text and read as 0.
constexpr std::array kStatuses{OrderStatus::pending, OrderStatus::preparing, OrderStatus::ready,
                               OrderStatus::completed, OrderStatus::cancelled};

QByteArray compact(const QJsonValue &value)
{
    // A JSON document holds only an array or an object at its top, so the value is wrapped in an
    // array and the brackets are cut off: [12.5] becomes 12.5.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

double PeriodStatistics::averageOrderValue() const
{
    // The test avoids dividing by zero in a period without completed orders.
    return totalOrders > 0 ? totalRevenue / totalOrders : 0.0;
}

QByteArray PeriodStatistics::toJsonText() const
{
    QJsonObject hourly;
    for (const auto &[hour, amount] : hourlySales)
        hourly.insert(QString::number(hour), amount);
    QJsonArray top;
    for (const auto &[name, quantity] : topProducts)
        top.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("quantity"), quantity}});
    QJsonObject byStatus;
    for (OrderStatus status : kStatuses)
        byStatus.insert(statusName(status), count(status));
    // Keys in this order, which a JSON object would not keep.
    const QList<std::pair<const char *, QJsonValue>> entries = {
        {"totalRevenue", totalRevenue},
        {"totalOrders", totalOrders},
        {"averageOrderValue", averageOrderValue()},
        {"pendingOrders", pendingOrders},
        {"hourlySales", hourly},
        {"topProducts", top},
        {"cancelledOrders", count(OrderStatus::cancelled)},
        {"statusCounts", byStatus}};
    QByteArray body = "{";
    for (const auto &[key, value] : entries) {
        // Past the opening brace something is already written, so a comma is due before the next
        // entry.
        if (body.size() > 1)
            body += ',';
        // Keys are not escaped here, so they must stay plain literals without quotes or
        // backslashes; compact() escapes the values.
        body += '"' + QByteArray(key) + "\":" + compact(value);
    }
    return body + '}';
}

PeriodStatistics PeriodStatistics::fromJson(const QJsonObject &json)
{
    PeriodStatistics stats;
    stats.totalRevenue = json.value(QStringLiteral("totalRevenue")).toDouble(0.0);
    stats.totalOrders = json.value(QStringLiteral("totalOrders")).toInt(0);
    stats.pendingOrders = json.value(QStringLiteral("pendingOrders")).toInt(0);
    const QJsonObject hourly = json.value(QStringLiteral("hourlySales")).toObject();
    for (auto it = hourly.begin(); it != hourly.end(); ++it) {
        bool isNumber = false;
        const int hour = it.key().toInt(&isNumber);
        if (isNumber && hour >= 0 && hour <= 23 && it.value().isDouble())
            stats.hourlySales.append({hour, it.value().toDouble()});
    }
    // The JSON object gives its keys in text order, "10" before "9", so the hours are sorted again
    // as numbers.
    std::sort(stats.hourlySales.begin(), stats.hourlySales.end());
    const QJsonArray top = json.value(QStringLiteral("topProducts")).toArray();
    for (const QJsonValue &entry : top) {
        const QJsonObject product = entry.toObject();
        const QString name = product.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        stats.topProducts.append(
            {name, qint64(product.value(QStringLiteral("quantity")).toDouble(0))});
        // Entries without a name are skipped before this count, so they take none of the five
        // places.
        if (stats.topProducts.size() == kTopProductCount)
            break;
    }
    const QJsonValue byStatus = json.value(QStringLiteral("statusCounts"));
    if (byStatus.isObject()) {
        const QJsonObject counts = byStatus.toObject();
        for (OrderStatus status : kStatuses)
            stats.statusCounts[size_t(status)] = counts.value(statusName(status)).toInt(0);
    } else {
        // All open orders go under pending, while preparing and ready stay 0, so the open statuses
        // still add up to pendingOrders.
        stats.statusCounts[size_t(OrderStatus::pending)] = stats.pendingOrders;
        stats.statusCounts[size_t(OrderStatus::completed)] = stats.totalOrders;
        stats.statusCounts[size_t(OrderStatus::cancelled)] =
            json.value(QStringLiteral("cancelledOrders")).toInt(0);
    }
    return stats;
}

std::optional<QDateTime> periodStart(const QString &period, const QDateTime &now)
{
    const QDate today = now.date();
    QDate first;
    // Monday is day 1: on a Wednesday, day 3, the week starts 1 - 3 = -2 days from today; on a
    // Monday it starts today.
    if (period == QLatin1String("today"))
        first = today;
    else if (period == QLatin1String("week"))
        first = today.addDays(1 - today.dayOfWeek());
    else if (period == QLatin1String("month"))
        first = QDate(today.year(), today.month(), 1);
    else
        return std::nullopt;
    // startOfDay gives the first valid moment of the date, which is later than 00:00 where a clock
    // change skips midnight.
    return first.startOfDay();
}

} // namespace velmo
