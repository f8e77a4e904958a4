#pragma once

#include <QString>

namespace velmo {

// A new identifier: the prefix ("order_", "prod_", "cat_", ...) followed by
// the current time in milliseconds since the epoch.
QString makeId(const QString &prefix);

// The database identifier of an order line: order id, "_", product id.
QString orderLineId(const QString &orderId, const QString &productId);
// The same for a line with options: "_" and the first 12 hex digits of the
// SHA-256 of the line's key, so that lines of one product with other
// options have ids of their own.
QString orderLineId(const QString &orderId, const QString &productId, const QString &lineKey);

// The order number shown and printed: the part of the order id after its
// last "_" (the whole id when it has none).
QString orderNumber(const QString &orderId);

} // namespace velmo
