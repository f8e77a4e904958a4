#pragma once

#include "services/database/sqlite.h"

#include <QString>
#include <memory>

namespace velmo {

// Owner of the process's connection to the database file (catalogue, orders,
// promotions, and the accounts and audit tables of their own services).
// Closed until the first call of database(); open from then on.
class DatabaseService
{
public:
    // The process-wide service on paths::databaseFile(), created on first use.
    static DatabaseService &instance();

    // A service on a file of its own (tests).
    explicit DatabaseService(QString filePath);
    DatabaseService(const DatabaseService &) = delete;
    DatabaseService &operator=(const DatabaseService &) = delete;
    ~DatabaseService();

    // The open connection. The first call creates the file's directory,
    // opens the file and brings its schema to version 2; a failure throws
    // sql::DatabaseError and leaves the service closed, so the next call
    // tries again. The open runs synchronously, so every caller gets the one
    // connection kept here.
    sql::Connection &database();

    // Opens the file now, so that start-up stops on a database failure.
    void initialize();

    QString filePath() const { return m_filePath; }

private:
    std::unique_ptr<sql::Connection> _initDatabase();
    static void _upgradeSchema(sql::Connection &connection);

    QString m_filePath;
    std::unique_ptr<sql::Connection> m_connection;
};

} // namespace velmo
