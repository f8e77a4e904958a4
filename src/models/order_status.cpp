/*
 * Converts order states to text names and back. statusName holds the spellings and statusFromName
 * searches through it, so the two directions cannot disagree. The readers at the end differ only
 * in their answer to an unknown name: pending for a stored row, RecordError for the others.
 */
#include "models/order_status.h"

#include "models/record_error.h"

#include <array>

namespace velmo {

namespace {

// statusFromName tries only the values listed here: a status left out could be written but not
// read back.
constexpr std::array kAllStatuses{OrderStatus::pending, OrderStatus::preparing, OrderStatus::ready,
                                  OrderStatus::completed, OrderStatus::cancelled};

OrderStatus requireStatus(const QString &name)
{
    if (auto status = statusFromName(name))
        return *status;
    throw RecordError(QStringLiteral("Unknown order status: \"%1\"").arg(name));
}

} // namespace

QString statusName(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return QStringLiteral("pending");
    case OrderStatus::preparing:
        return QStringLiteral("preparing");
    case OrderStatus::ready:
        return QStringLiteral("ready");
    case OrderStatus::completed:
        return QStringLiteral("completed");
    case OrderStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn about an
    // unhandled status.
    return {};
}

bool isOpenStatus(OrderStatus status)
{
    return status == OrderStatus::pending || status == OrderStatus::preparing ||
           status == OrderStatus::ready;
}

std::optional<OrderStatus> statusFromName(const QString &name)
{
    for (OrderStatus status : kAllStatuses) {
        if (statusName(status) == name)
            return status;
    }
    return std::nullopt;
}

OrderStatus statusFromDatabase(const QString &name)
{
    return statusFromName(name).value_or(OrderStatus::pending);
}

OrderStatus statusFromServerRequest(const QString &name)
{
    return requireStatus(name);
}

OrderStatus statusFromKioskJson(const QString &name)
{
    return requireStatus(name);
}

} // namespace velmo
