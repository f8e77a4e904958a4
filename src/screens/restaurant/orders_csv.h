#pragma once

#include "models/order.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmo::dashboard {

// A text cell as a spreadsheet must read it: a cell that begins with "=",
// "+", "-", "@", a tab or a carriage return gets a leading apostrophe, so
// that it is never run as a formula; a cell holding ";", a double quote or a
// line break is put in double quotes, its quotes doubled.
QString csvCell(const QString &text);

// The orders as a semicolon-separated table in UTF-8 (with a byte-order mark,
// which spreadsheets need to read the accents), lines ended by CR LF: a
// header, then one line per order line with the order's number, id, date
// (yyyy-MM-dd), time (HH:mm:ss), kiosk, status, then the product, quantity,
// unit price (supplements included), line total and order total, amounts
// with two decimals and a decimal point; then the line's options, their
// French names in their order separated by "; ", each supplement after its
// name ("Sans oignons; Supplément cheddar +100"; a meal's parts are its
// options), and the order's service mode, "Sur place", "À emporter" or
// empty when the customer was not asked. An order without lines keeps one
// line with empty product and option cells.
QByteArray ordersCsv(const QList<Order> &orders);

// Writes ordersCsv(orders) to `path` atomically (a file is either written
// whole or left as it was). Returns an empty text, or why it failed.
QString writeOrdersCsv(const QString &path, const QList<Order> &orders);

} // namespace velmo::dashboard
