#pragma once

#include "services/database/sqlite.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace velmo::test {

// Statements that tests run on a connection, parameters bound.
inline void run(sql::Connection &db, const QString &statement, const QVariantList &params = {})
{
    sql::Statement s = db.prepare(statement);
    s.bindAll(params);
    s.run();
}

inline QList<QVariantMap> rows(sql::Connection &db, const QString &statement,
                               const QVariantList &params = {})
{
    sql::Statement s = db.prepare(statement);
    s.bindAll(params);
    QList<QVariantMap> result;
    while (s.step())
        result.append(s.row());
    return result;
}

// The first column of the first row; null without a row.
inline QVariant scalar(sql::Connection &db, const QString &statement,
                       const QVariantList &params = {})
{
    sql::Statement s = db.prepare(statement);
    s.bindAll(params);
    return s.step() ? s.columnValue(0) : QVariant();
}

} // namespace velmo::test
