#pragma once

#include <QString>

namespace velmo::paths {

// The machine-wide data directory: VELMO_DATA_DIR when set, otherwise
// C:\ProgramData\VelmoFastFood on Windows and /var/lib/velmo-fast-food
// elsewhere. Not created here.
QString dataDirectory();

// The database file inside the data directory.
QString databaseFile();
inline constexpr const char *kDatabaseFileName = "restaurant_database.db";

// The settings store (INI) inside the data directory.
QString settingsFile();

} // namespace velmo::paths
