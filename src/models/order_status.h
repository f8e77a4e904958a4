#pragma once

#include <QString>
#include <optional>

namespace velmo {

// Preparation state of an order, in this order. A cancelled order was
// never served: it counts in no sales figure.
enum class OrderStatus { pending, preparing, ready, completed, cancelled };

// Whether the kitchen still has the order to make or hand over (pending,
// preparing, ready).
bool isOpenStatus(OrderStatus status);

// The value's name: its text form in the database, JSON and query parameters.
QString statusName(OrderStatus status);

// The first value whose name equals the text exactly.
std::optional<OrderStatus> statusFromName(const QString &name);

// Readers differ in what a text that names no status means:
// a stored order is read as pending,
OrderStatus statusFromDatabase(const QString &name);
// a request to the kiosk server fails (RecordError),
OrderStatus statusFromServerRequest(const QString &name);
// and an order list received from the kiosk fails as a whole (RecordError).
OrderStatus statusFromKioskJson(const QString &name);

} // namespace velmo
