#pragma once

#include "services/database/sqlite.h"

#include <QString>
#include <memory>

// Opening the database file and bringing its schema to the current version.
namespace velmo::schema_upgrade {

// Creates the file's directory, opens the file and brings its schema to
// version 2, with the connection settings; throws sql::DatabaseError. A
// file of an older version, whose catalogue, orders and promotions are
// dropped, is first copied with SQLite's backup to a new
// "<name>.v<version>-<yyyyMMdd-HHmmss>.bak" beside it (never over an
// existing file) and a console line says where; when that copy fails the
// open fails with the reason and the file is left as it was. Every open adds
// what version 2 gained later when it is missing: the orders' "number"
// column and its counter table, and the indexes the reads need.
std::unique_ptr<sql::Connection> open(const QString &filePath);

} // namespace velmo::schema_upgrade
