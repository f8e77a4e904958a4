/*
 * Each helper prepares its statement on the caller's connection, binds the list by position and
 * steps it, and a failure leaves as DatabaseError. Results are copied out before the statement
 * goes out of scope, when it returns to the connection for reuse.
 */
#include "services/database/sql_rows.h"

#include "models/iso_time.h"
#include "platform/clock.h"

namespace velmo::sql {

QList<QVariantMap> queryRows(Connection &db, const QString &statement, const QVariantList &params)
{
    Statement query = db.prepare(statement);
    query.bindAll(params);
    QList<QVariantMap> rows;
    while (query.step())
        rows.append(query.row());
    return rows;
}

std::optional<QVariantMap> queryRow(Connection &db, const QString &statement,
                                    const QVariantList &params)
{
    Statement query = db.prepare(statement);
    query.bindAll(params);
    if (!query.step())
        return std::nullopt;
    return query.row();
}

QVariant scalar(Connection &db, const QString &statement, const QVariantList &params)
{
    Statement query = db.prepare(statement);
    query.bindAll(params);
    // No row and a NULL in the first column both come back as a null QVariant.
    return query.step() ? query.columnValue(0) : QVariant();
}

void execute(Connection &db, const QString &statement, const QVariantList &params)
{
    Statement command = db.prepare(statement);
    command.bindAll(params);
    command.run();
}

QString nowText()
{
    return iso_time::format(Clock::instance().now());
}

} // namespace velmo::sql
