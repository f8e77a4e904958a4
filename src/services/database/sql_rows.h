#pragma once

#include "services/database/sqlite.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// Short forms of the statements the stores run, every value a bound
// parameter.
namespace velmo::sql {

// Every row of a query, as column name → value.
QList<QVariantMap> queryRows(Connection &db, const QString &statement,
                             const QVariantList &params = {});
// The first row, if any.
std::optional<QVariantMap> queryRow(Connection &db, const QString &statement,
                                    const QVariantList &params);
// The first column of the first row; null without a row.
QVariant scalar(Connection &db, const QString &statement, const QVariantList &params);
void execute(Connection &db, const QString &statement, const QVariantList &params);

// Clock::instance().now() as the ISO-8601 text stored.
QString nowText();

} // namespace velmo::sql
