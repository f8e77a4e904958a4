#include "services/database/period_totals.h"

#include "platform/diagnostics.h"
#include "services/database/schema.h"
#include "services/database/sql_rows.h"
#include "services/database/sqlite.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

namespace velmo::period_totals {

using sql::queryRows;

namespace {

const QString kCountOrders = QStringLiteral("SELECT count(*) FROM orders");
const QString kSelectTableColumns = QStringLiteral("SELECT name FROM pragma_table_info(?)");
// Every object of the totals is named "period_...".
const QString kSelectSchemaObjects = QStringLiteral(
    "SELECT type, name, sql FROM sqlite_master "
    "WHERE name LIKE 'period\\_%' ESCAPE '\\' AND type IN ('table', 'view', 'trigger')");

// The existing rows into the totals, through the same procedures as the
// triggers' (each order, then each line of a completed order).
const QString kBackfillOrders =
    QStringLiteral("INSERT INTO period_order_moves (created_at, status, total_price, sign) "
                   "SELECT created_at, status, total_price, 1 FROM orders");
const QString kBackfillLines = QStringLiteral(
    "INSERT INTO period_lines_added (created_at, name, quantity, line) "
    "SELECT o.created_at, i.product_name, i.quantity, i.rowid "
    "FROM orders AS o JOIN order_items AS i ON i.order_id = o.id WHERE o.status = 'completed'");

// The start's day (?1's first 10 characters) is read from its totals minus
// the orders of that day created at or before the start (from the orders'
// index by time: at a start at midnight, only those created at exactly
// 00:00:00.000); every later day from its totals alone.
// clang-format off
const QString kSelectOrderTotalsAfter = QStringLiteral(
    "SELECT hour, status, sum(orders) AS orders, sum(cents) AS cents, total(rest) AS rest FROM ("
    " SELECT hour, status, orders, cents, rest FROM period_order_totals"
    " WHERE day >= substr(?1, 1, 10)"
    " UNION ALL"
    " SELECT CAST(substr(created_at, 12, 2) AS INTEGER), coalesce(status, ''), -1,"
    "  -" VELMO_PERIOD_CENTS("amount") ","
    "  -" VELMO_PERIOD_REST("amount")
    " FROM (SELECT created_at, status, " VELMO_PERIOD_AMOUNT("total_price") " AS amount"
    "  FROM orders WHERE created_at >= substr(?1, 1, 10) AND created_at <= ?1)"
    ") GROUP BY hour, status HAVING sum(orders) <> 0");
// clang-format on

// A name of the start's day whose newest order is after the start keeps its
// rank, less the quantity sold at or before the start; one whose newest
// order is not has sold nothing after the start that day.
const QString kSelectProductTotalsAfter = QStringLiteral(
    "WITH early (name, quantity) AS ("
    " SELECT coalesce(i.product_name, ''), sum(coalesce(CAST(i.quantity AS INTEGER), 0))"
    " FROM orders AS o JOIN order_items AS i ON i.order_id = o.id"
    " WHERE o.created_at >= substr(?1, 1, 10) AND o.created_at <= ?1"
    " AND o.status = 'completed' GROUP BY 1)"
    " SELECT p.name, p.quantity - coalesce(e.quantity, 0), p.newest, p.first_line"
    " FROM period_product_totals AS p LEFT JOIN early AS e ON e.name = p.name"
    " WHERE p.day = substr(?1, 1, 10) AND p.newest > ?1"
    " UNION ALL"
    " SELECT name, quantity, newest, first_line FROM period_product_totals"
    " WHERE day > substr(?1, 1, 10)");

bool hasColumns(sql::Connection &db, const QString &table, const QStringList &needed)
{
    QStringList names;
    for (const QVariantMap &row : queryRows(db, kSelectTableColumns, {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    for (const QString &name : needed) {
        if (!names.contains(name))
            return false;
    }
    return true;
}

struct SchemaObject
{
    QString type;
    QString sql;
};

// The objects of the file named as the totals' are, by name.
QHash<QString, SchemaObject> existingObjects(sql::Connection &db)
{
    QHash<QString, SchemaObject> objects;
    for (const QVariantMap &row : queryRows(db, kSelectSchemaObjects, {}))
        objects.insert(row.value(QStringLiteral("name")).toString(),
                       {row.value(QStringLiteral("type")).toString(),
                        row.value(QStringLiteral("sql")).toString()});
    return objects;
}

// Every object as defined here, and no other (of an earlier form).
bool allPresent(const QHash<QString, SchemaObject> &objects)
{
    if (size_t(objects.size()) != schema::kPeriodTotals.size())
        return false;
    for (const auto &[name, statement] : schema::kPeriodTotals) {
        const auto found = objects.constFind(QString::fromLatin1(name));
        if (found == objects.constEnd() || found->sql != QString::fromLatin1(statement))
            return false;
    }
    return true;
}

} // namespace

bool present(sql::Connection &db)
{
    return allPresent(existingObjects(db));
}

bool install(sql::Connection &db)
{
    if (!hasColumns(db, QStringLiteral("orders"),
                    {QStringLiteral("id"), QStringLiteral("status"), QStringLiteral("total_price"),
                     QStringLiteral("created_at")}) ||
        !hasColumns(db, QStringLiteral("order_items"),
                    {QStringLiteral("id"), QStringLiteral("order_id"),
                     QStringLiteral("product_name"), QStringLiteral("quantity")}))
        return false;
    const QHash<QString, SchemaObject> objects = existingObjects(db);
    if (allPresent(objects))
        return false;

    QElapsedTimer timer;
    timer.start();
    // Whatever is there of them goes (a trigger first, it names the rest),
    // and they are made again from the rows.
    for (const QString &type :
         {QStringLiteral("trigger"), QStringLiteral("view"), QStringLiteral("table")}) {
        for (auto object = objects.constBegin(); object != objects.constEnd(); ++object) {
            if (object->type == type)
                db.exec(
                    QStringLiteral("DROP %1 IF EXISTS \"%2\"").arg(type.toUpper(), object.key()));
        }
    }
    for (const auto &[name, statement] : schema::kPeriodTotals)
        db.exec(QString::fromLatin1(statement));
    db.prepare(kBackfillOrders).run();
    db.prepare(kBackfillLines).run();
    qCInfo(lcDatabase) << "Period totals built from"
                       << sql::scalar(db, kCountOrders, {}).toLongLong() << "stored orders in"
                       << timer.elapsed() << "ms";
    return true;
}

QList<OrderTotal> orderTotalsAfter(sql::Connection &db, const QString &after)
{
    QList<OrderTotal> totals;
    sql::Statement rows = db.prepare(kSelectOrderTotalsAfter);
    rows.bind(1, after);
    while (rows.step()) {
        totals.append({rows.columnInt64(0), rows.columnValue(1), rows.columnInt64(2),
                       rows.columnInt64(3), rows.columnDouble(4)});
    }
    return totals;
}

QList<ProductTotal> productTotalsAfter(sql::Connection &db, const QString &after)
{
    QList<ProductTotal> totals;
    sql::Statement rows = db.prepare(kSelectProductTotalsAfter);
    rows.bind(1, after);
    while (rows.step()) {
        ProductTotal total;
        total.name = rows.columnUtf8(0).toByteArray();
        total.quantity = rows.columnInt64(1);
        total.newest = rows.columnUtf8(2).toByteArray();
        total.firstLine = rows.columnInt64(3);
        totals.append(std::move(total));
    }
    return totals;
}

} // namespace velmo::period_totals
