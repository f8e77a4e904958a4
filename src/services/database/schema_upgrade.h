#pragma once

#include "services/database/sqlite.h"

#include <QString>
#include <memory>
#include <optional>

// Opening the database file and bringing its schema to the current version.
namespace velmo::schema_upgrade {

// What an open did besides opening.
struct OpenReport
{
    // The file was empty (0 bytes) and is kept under this path; a new file
    // was made in its place.
    std::optional<QString> emptyFileKeptAs;
};

// Creates the file's directory, opens the file and brings its schema to
// version 2, with the connection settings; throws sql::DatabaseError.
//
// A file that cannot take orders is refused before anything is changed, and
// left exactly as it is: one that fails SQLite's quick check (damaged pages,
// a file cut short) or that cannot be written (read-only). A zero-byte file
// (which SQLite would silently take for a new database) is kept beside it as
// "<name>.empty-<yyyyMMdd-HHmmss>", which a console warning and `report`
// tell, and a new file is made. A
// file of an older version, whose catalogue, orders and promotions are
// dropped, is first copied with SQLite's backup to a new
// "<name>.v<version>-<yyyyMMdd-HHmmss>.bak" beside it (never over an
// existing file) and a console line says where; when that copy fails the
// open fails with the reason and the file is left as it was. Every open adds
// what version 2 gained later when it is missing: the orders' "number"
// column and its counter table, and the indexes the reads need.
std::unique_ptr<sql::Connection> open(const QString &filePath, OpenReport *report = nullptr);

} // namespace velmo::schema_upgrade
