#include "services/database/database_service.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/database/schema.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

DatabaseService &DatabaseService::instance()
{
    static DatabaseService service(paths::databaseFile());
    return service;
}

DatabaseService::DatabaseService(QString filePath) : m_filePath(std::move(filePath)) {}

DatabaseService::~DatabaseService() = default;

sql::Connection &DatabaseService::database()
{
    if (!m_connection)
        m_connection = _initDatabase();
    return *m_connection;
}

void DatabaseService::initialize()
{
    database();
}

std::unique_ptr<sql::Connection> DatabaseService::_initDatabase()
{
    const QString directory = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(directory)) {
        throw sql::DatabaseError(SQLITE_CANTOPEN,
                                 QStringLiteral("Cannot create the directory %1").arg(directory));
    }

    auto connection =
        std::make_unique<sql::Connection>(m_filePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Another program on this machine (a second role) may be writing: wait
    // for it during the version check too, not only once the file is open.
    connection->exec(QStringLiteral("PRAGMA busy_timeout=30000"));
    _upgradeSchema(*connection);
    for (const char *setting : schema::kConnectionSettings)
        connection->exec(QString::fromLatin1(setting));

    qCDebug(lcDatabase) << "Database open:" << m_filePath;
    return connection;
}

// Brings the file to the current version inside one exclusive transaction;
// any failure rolls it back, leaving the former version and tables.
void DatabaseService::_upgradeSchema(sql::Connection &connection)
{
    sql::Transaction transaction(connection, sql::Transaction::Mode::Exclusive);
    const int version = connection.userVersion();

    if (version == 0) {
        // New or empty file.
        for (const char *statement : schema::kCreateTables)
            connection.exec(QString::fromLatin1(statement));
    } else if (version < schema::kVersion) {
        // Older file: the catalogue, orders and promotions start again empty;
        // accounts and audit entries stay.
        qCInfo(lcDatabase) << "Upgrading the database from version" << version;
        for (const char *statement : schema::kDropVersion1Tables)
            connection.exec(QString::fromLatin1(statement));
        for (const char *statement : schema::kCreateTables)
            connection.exec(QString::fromLatin1(statement));
    } else if (version > schema::kVersion) {
        // Written by a newer program: the tables are kept as they are.
        qCWarning(lcDatabase) << "Database at version" << version << "set back to"
                              << schema::kVersion;
    }

    if (version != schema::kVersion)
        connection.setUserVersion(schema::kVersion);
    transaction.commit();
}

} // namespace velmo
