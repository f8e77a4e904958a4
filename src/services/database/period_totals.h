#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace velmo::sql {
class Connection;
}

// The period totals in the database file (schema::kPeriodTotals): kept by
// the file's own triggers at every write of an order or an order line,
// whoever writes it, and read here for the figures of the orders created
// after a time. Errors are not caught (sql::DatabaseError).
namespace velmo::period_totals {

// Adds the totals to a file whose orders and order lines have none, or
// whose totals were defined otherwise than here, and builds them from the
// rows already there; a file whose totals are as defined here is left as it
// is (one read of the schema). Does nothing on a file without the orders'
// and lines' tables or columns. Call it inside the transaction of the other
// additions; returns whether the totals were built.
bool install(sql::Connection &db);

// Whether the file has every object of the totals as defined here.
bool present(sql::Connection &db);

// The orders created strictly after `after` (a stored time's text), by hour
// of creation and stored status (as stored: names of no status included;
// NULL reads as the empty name), for the hours and statuses that have some.
// The amount's sum is cents / 100 + rest (see schema::kCreatePeriodOrderTotals).
struct OrderTotal
{
    qint64 hour = 0;
    QVariant status; // the stored value
    qint64 orders = 0;
    qint64 cents = 0;
    double rest = 0.0;
};
QList<OrderTotal> orderTotalsAfter(sql::Connection &db, const QString &after);

// The lines of the completed orders created strictly after `after`, one
// entry per day and product name that has some: the quantity sold, and the
// created_at (newest) and line rowid (firstLine) that rank the name among
// equal quantities, the newest order first and then its first line. A name
// is on several entries when it sold on several days.
struct ProductTotal
{
    QByteArray name; // the stored bytes
    qint64 quantity = 0;
    QByteArray newest;
    qint64 firstLine = 0;
};
QList<ProductTotal> productTotalsAfter(sql::Connection &db, const QString &after);

} // namespace velmo::period_totals
