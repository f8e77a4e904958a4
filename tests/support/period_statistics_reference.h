#pragma once

#include "models/iso_time.h"
#include "models/order_status.h"
#include "models/period_statistics.h"
#include "services/database/sqlite.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The period figures computed from the rows themselves, with SQL aggregates
// over every order and line of the period: how the kiosk computed them
// before it kept totals. The reference that the totals' figures are checked
// against (tests) and timed against (benchmarks); not the product's.
namespace velmo::test {

inline PeriodStatistics referenceStatisticsAfter(sql::Connection &db, const QDateTime &start)
{
    const QString after = iso_time::format(start);
    PeriodStatistics statistics;

    sql::Statement totals = db.prepare(QStringLiteral(
        "SELECT status, count(*) AS orders, coalesce(sum(total_price), 0.0) AS amount "
        "FROM orders WHERE created_at > ? GROUP BY status"));
    totals.bind(1, after);
    while (totals.step()) {
        const QVariantMap row = totals.row();
        // A status of no known name counts as open (pending).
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

    sql::Statement hourly = db.prepare(QStringLiteral(
        "SELECT CAST(substr(created_at, 12, 2) AS INTEGER) AS hour, sum(total_price) AS amount "
        "FROM orders WHERE created_at > ? AND status = 'completed' GROUP BY hour ORDER BY hour"));
    hourly.bind(1, after);
    while (hourly.step()) {
        const QVariantMap row = hourly.row();
        statistics.hourlySales.append({row.value(QStringLiteral("hour")).toInt(),
                                       row.value(QStringLiteral("amount")).toDouble()});
    }

    // The best sellers: names by quantity sold, largest first; equal
    // quantities in the order the names are first met, the orders taken
    // newest first and their lines in storage order.
    struct Sold
    {
        qint64 quantity = 0;
        std::string newest; // created_at of the newest order holding the name
        qint64 line = 0;    // the name's first line in that order
    };
    std::unordered_map<std::string, Sold> sold;
    sql::Statement lines =
        db.prepare(QStringLiteral("SELECT i.product_name, i.quantity, o.created_at, i.rowid "
                                  "FROM orders o JOIN order_items i ON i.order_id = o.id "
                                  "WHERE o.created_at > ? AND o.status = 'completed'"));
    lines.bind(1, after);
    while (lines.step()) {
        const QByteArrayView nameBytes = lines.columnUtf8(0);
        Sold &entry = sold[std::string(nameBytes.data(), size_t(nameBytes.size()))];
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
    for (const auto &[name, entry] : sold)
        ranked.emplace_back(&name, &entry);
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.second->quantity != b.second->quantity)
            return a.second->quantity > b.second->quantity;
        if (a.second->newest != b.second->newest)
            return a.second->newest > b.second->newest;
        return a.second->line < b.second->line;
    });
    for (size_t i = 0; i < ranked.size() && i < size_t(PeriodStatistics::kTopProductCount); ++i)
        statistics.topProducts.append(
            {QString::fromStdString(*ranked[i].first), ranked[i].second->quantity});
    return statistics;
}

} // namespace velmo::test
