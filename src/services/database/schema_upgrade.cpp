#include "services/database/schema_upgrade.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/period_totals.h"
#include "services/database/schema.h"
#include "services/database/sql_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <optional>

namespace velmo::schema_upgrade {

using sql::queryRows;
using sql::scalar;

namespace {

// Period figures and order ranges read orders by time, and lines by order;
// the figures find all they need in these two indexes without reading the
// rows (a month of a busy kiosk is some 100 000 orders).
const QString kCreateOrdersCreatedAtIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS orders_created_at ON orders "
                   "(created_at, status, total_price, id)");
// The kitchen reads the open orders every few seconds, among all the
// orders of months.
const QString kCreateOrdersStatusIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS orders_status ON orders (status, created_at)");
const QString kCreateOrderItemsOrderIdIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS order_items_order_id ON order_items "
                   "(order_id, product_name, quantity)");
const QString kSelectDataVersion = QStringLiteral("PRAGMA data_version");
const QString kSelectTableColumns = QStringLiteral("SELECT name FROM pragma_table_info(?)");

// ---- Additions within the current version ----------------------------------

QStringList columnsOf(sql::Connection &db, const QString &table)
{
    QStringList names;
    for (const QVariantMap &row : queryRows(db, kSelectTableColumns, {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// What later programs of version 2 added: the orders' short number and its
// counter, their content hash and service mode, the lines' options and the
// time the kitchen crossed them off, the
// products' option groups and allergens, the kitchen tickets' queue, the
// pairing codes and paired devices, and the indexes the reads need. Existing tables and
// columns are left as they are.
void addMissingParts(sql::Connection &db)
{
    const QStringList orderColumns = columnsOf(db, QStringLiteral("orders"));
    if (!orderColumns.isEmpty() && !orderColumns.contains(QStringLiteral("number")))
        db.exec(QString::fromLatin1(schema::kAddOrderNumber));
    if (!orderColumns.isEmpty() && !orderColumns.contains(QStringLiteral("content_hash")))
        db.exec(QString::fromLatin1(schema::kAddOrderContentHash));
    if (!orderColumns.isEmpty() && !orderColumns.contains(QStringLiteral("service_mode")))
        db.exec(QString::fromLatin1(schema::kAddOrderServiceMode));
    const QStringList lineColumns = columnsOf(db, QStringLiteral("order_items"));
    if (!lineColumns.isEmpty() && !lineColumns.contains(QStringLiteral("options")))
        db.exec(QString::fromLatin1(schema::kAddOrderItemOptions));
    if (!lineColumns.isEmpty() && !lineColumns.contains(QStringLiteral("done_at")))
        db.exec(QString::fromLatin1(schema::kAddOrderItemDoneAt));
    // Products' option groups, their options and allergens, beside the
    // products.
    if (!columnsOf(db, QStringLiteral("products")).isEmpty()) {
        db.exec(QString::fromLatin1(schema::kCreateProductOptionGroups));
        db.exec(QString::fromLatin1(schema::kCreateProductGroupOptions));
        db.exec(QString::fromLatin1(schema::kCreateProductAllergens));
        db.exec(QString::fromLatin1(schema::kCreateGroupOptionsProductIndex));
    }
    db.exec(QString::fromLatin1(schema::kCreateOrderNumbers));
    // Every stored order writes its kitchen ticket's row with it.
    db.exec(QString::fromLatin1(schema::kCreateKitchenTicketQueue));
    db.exec(QString::fromLatin1(schema::kCreateKitchenTicketQueueIndex));
    // The staff devices' pairing: its codes and the paired devices.
    db.exec(QString::fromLatin1(schema::kCreatePairingCodes));
    db.exec(QString::fromLatin1(schema::kCreatePairedDevices));
    if (!columnsOf(db, QStringLiteral("products")).isEmpty())
        db.exec(QString::fromLatin1(schema::kCreateProductsCategoryIndex));
    if (!orderColumns.isEmpty()) {
        db.exec(kCreateOrdersCreatedAtIndex);
        db.exec(kCreateOrdersStatusIndex);
    }
    if (!columnsOf(db, QStringLiteral("order_items")).isEmpty())
        db.exec(kCreateOrderItemsOrderIdIndex);
    const QStringList queueColumns = columnsOf(db, QStringLiteral("sync_queue"));
    if (!queueColumns.isEmpty()) {
        for (const auto &[column, statement] : schema::kAddSyncQueueColumns) {
            if (!queueColumns.contains(QLatin1String(column)))
                db.exec(QString::fromLatin1(statement));
        }
        db.exec(QString::fromLatin1(schema::kCreateSyncQueueIndex));
    }
    // The period figures' totals, built from the orders when missing (after
    // the indexes, which the building reads by).
    period_totals::install(db);
}

// ---- Backup before an upgrade that drops tables ----------------------------

// Names tried for one backup before giving up.
constexpr int kMaxBackupNames = 100;

// Creates a new, empty file for the backup of the database at `databasePath`
// (at `version`) beside it: "<name>.v<version>-<yyyyMMdd-HHmmss>.bak", or
// with "-2", "-3"... before ".bak" when that name is taken. An existing file
// is never opened, let alone overwritten. Throws when no file can be made.
QString createBackupFile(const QString &databasePath, int version)
{
    const QFileInfo database(databasePath);
    const QString stem =
        QStringLiteral("%1.v%2-%3")
            .arg(database.completeBaseName())
            .arg(version)
            .arg(Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int attempt = 1; attempt <= kMaxBackupNames; ++attempt) {
        const QString name = attempt == 1 ? stem + QStringLiteral(".bak")
                                          : QStringLiteral("%1-%2.bak").arg(stem).arg(attempt);
        const QString path = database.dir().filePath(name);
        // A journal or log left under that name would be played into the
        // new file when SQLite opens it.
        if (QFileInfo::exists(path + QStringLiteral("-journal")) ||
            QFileInfo::exists(path + QStringLiteral("-wal")))
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) {
            throw sql::DatabaseError(
                SQLITE_CANTOPEN,
                QStringLiteral("%1: %2").arg(file.errorString(), QDir::toNativeSeparators(path)));
        }
    }
    throw sql::DatabaseError(SQLITE_CANTOPEN,
                             QStringLiteral("No free backup name beside %1 after %2 tries")
                                 .arg(QDir::toNativeSeparators(databasePath))
                                 .arg(kMaxBackupNames));
}

// Copies the whole database of `source` into the (new, empty) file at
// `path` with SQLite's online backup, which reads through the connection
// and so includes what is still in the write-ahead log. On failure the
// partial copy is removed and DatabaseError is thrown.
void copyDatabase(sql::Connection &source, const QString &path)
{
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    QString reason;
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source.handle(), "main");
        if (backup) {
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = finished;
            if (rc != SQLITE_OK) {
                reason = QString::fromUtf8(sqlite3_errstr(rc));
                // The system's word on a failed write: full disk, size limit...
                if (const int systemError = sqlite3_system_errno(target))
                    reason += QStringLiteral(" (%1)").arg(
                        QString::fromLocal8Bit(std::strerror(systemError)));
            }
        } else {
            rc = sqlite3_extended_errcode(target);
            reason = QString::fromUtf8(sqlite3_errmsg(target));
        }
    } else {
        reason = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    }
    const int closed = sqlite3_close_v2(target);
    if (rc == SQLITE_OK && closed != SQLITE_OK) {
        rc = closed;
        reason = QString::fromUtf8(sqlite3_errstr(closed));
    }
    if (rc != SQLITE_OK) {
        // Only files of this copy: the name was new, with no journal or log.
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path);
        throw sql::DatabaseError(
            rc, QStringLiteral("%1: %2").arg(reason, QDir::toNativeSeparators(path)));
    }
}

// Copies the file, at `version`, to a new backup file beside it and says so
// on the console. Returns the connection's data version read before the
// copy, to tell whether another program has changed the file since. Throws
// when the copy cannot be made.
qint64 backUp(sql::Connection &connection, int version)
{
    const qint64 dataVersion = scalar(connection, kSelectDataVersion, {}).toLongLong();
    QString backup;
    try {
        backup = createBackupFile(connection.path(), version);
        copyDatabase(connection, backup);
    } catch (const sql::DatabaseError &error) {
        throw sql::DatabaseError(error.extendedCode(),
                                 QStringLiteral("Cannot back up the version %1 database before "
                                                "the upgrade: %2. Nothing was changed.")
                                     .arg(version)
                                     .arg(error.message()));
    }
    consoleLine(QStringLiteral("Database version %1 backed up to %2 before the upgrade")
                    .arg(version)
                    .arg(QDir::toNativeSeparators(backup)));
    return dataVersion;
}

// Brings the file to the current version inside one exclusive transaction;
// any failure rolls it back, leaving the former version and tables. A file
// whose tables are dropped is copied first, outside that transaction (SQLite
// copies no database that its connection is writing); its tables are
// dropped only when nobody changed the file since the copy.
void upgrade(sql::Connection &connection)
{
    const auto dropsTables = [](int version) { return version != 0 && version < schema::kVersion; };
    const int seen = connection.userVersion();
    std::optional<qint64> copiedAt;
    if (dropsTables(seen))
        copiedAt = backUp(connection, seen);

    sql::Transaction transaction(connection, sql::Transaction::Mode::Exclusive);
    const int version = connection.userVersion();

    if (version == 0) {
        // New or empty file.
        for (const char *statement : schema::kCreateTables)
            connection.exec(QString::fromLatin1(statement));
    } else if (dropsTables(version)) {
        // Older file: the catalogue, orders and promotions start again empty;
        // accounts and audit entries stay.
        if (!copiedAt || version != seen ||
            scalar(connection, kSelectDataVersion, {}).toLongLong() != *copiedAt) {
            throw sql::DatabaseError(SQLITE_BUSY,
                                     QStringLiteral("The database changed while it was being "
                                                    "backed up before its upgrade. Nothing was "
                                                    "changed."));
        }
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

    addMissingParts(connection);
    if (version != schema::kVersion)
        connection.setUserVersion(schema::kVersion);
    transaction.commit();
}

// ---- Checks at open -------------------------------------------------------

// Findings of the integrity check quoted in the refusal.
constexpr int kQuotedFindings = 3;

// Said after every refusal of a file at open.
const QString kLeftAsItIs =
    QStringLiteral("The file was left as it is: restore a copy of it, or move it away to start "
                   "with a new, empty database.");

// A zero-byte database file holds no data: SQLite would take it for a new,
// empty database, hiding that the file lost what it had. It is kept under
// "<name>.empty-<yyyyMMdd-HHmmss>" beside it (with "-2", "-3"... when that
// name is taken), its log and shared-memory files, if any, under the same
// name with their suffix, and the open then makes a new file. Returns the
// kept file's path; none when there is no file or it is not empty. Throws
// when it cannot be moved.
std::optional<QString> setAsideIfEmpty(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() != 0)
        return std::nullopt;
    const QString stem = path + QStringLiteral(".empty-") +
                         Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QStringList companions = {QStringLiteral("-wal"), QStringLiteral("-shm")};
    for (int attempt = 1; attempt <= kMaxBackupNames; ++attempt) {
        const QString kept = attempt == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        const auto taken = [&kept](const QString &suffix) {
            const QFileInfo info(kept + suffix);
            return info.exists() || info.isSymLink();
        };
        if (taken(QString()) || std::any_of(companions.begin(), companions.end(), taken))
            continue;
        QFile empty(path);
        if (!empty.rename(kept)) {
            throw sql::DatabaseError(SQLITE_CANTOPEN,
                                     QStringLiteral("The database file %1 is empty (0 bytes) and "
                                                    "cannot be moved aside to %2: %3")
                                         .arg(QDir::toNativeSeparators(path),
                                              QDir::toNativeSeparators(kept), empty.errorString()));
        }
        // A log left beside the new file would be played into it.
        for (const QString &suffix : companions) {
            QFile companion(path + suffix);
            if (companion.exists() && !companion.rename(kept + suffix)) {
                throw sql::DatabaseError(SQLITE_CANTOPEN,
                                         QStringLiteral("Cannot move %1 aside to %2: %3")
                                             .arg(QDir::toNativeSeparators(path + suffix),
                                                  QDir::toNativeSeparators(kept + suffix),
                                                  companion.errorString()));
            }
        }
        return kept;
    }
    throw sql::DatabaseError(SQLITE_CANTOPEN,
                             QStringLiteral("No free name to keep the empty database file %1 "
                                            "after %2 tries")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(kMaxBackupNames));
}

// SQLite's quick check of every page, index and constraint it can check
// without reading each row against its indexes: a file damaged anywhere
// (cut short, pages overwritten) is refused now rather than failing at
// the first order. Throws with what it found.
void checkIntact(sql::Connection &db)
{
    QStringList findings;
    try {
        sql::Statement check = db.prepare(QStringLiteral("PRAGMA quick_check"));
        while (check.step()) {
            const QString finding = check.columnText(0);
            if (finding != QLatin1String("ok"))
                findings.append(finding);
        }
    } catch (const sql::DatabaseError &error) {
        findings.append(error.message());
    }
    if (findings.isEmpty())
        return;
    QString quoted = findings.mid(0, kQuotedFindings).join(QStringLiteral("; "));
    if (findings.size() > kQuotedFindings)
        quoted += QStringLiteral("; and %1 more").arg(findings.size() - kQuotedFindings);
    throw sql::DatabaseError(
        SQLITE_CORRUPT,
        QStringLiteral("The database file is damaged (%1). %2").arg(quoted, kLeftAsItIs));
}

// Orders must be able to be stored: a file that SQLite could open for
// reading only (its permissions, a read-only mount) or that refuses a write
// is refused now. The write is made in a transaction that is rolled back,
// so nothing of it reaches the file.
void checkWritable(sql::Connection &db)
{
    if (sqlite3_db_readonly(db.handle(), "main") == 1) {
        throw sql::DatabaseError(SQLITE_READONLY,
                                 QStringLiteral("The database file can only be read, not "
                                                "written. %1")
                                     .arg(kLeftAsItIs));
    }
    try {
        sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
        db.exec(QStringLiteral("CREATE TABLE velmo_write_check (x)"));
        transaction.rollback();
    } catch (const sql::DatabaseError &error) {
        throw sql::DatabaseError(error.extendedCode(),
                                 QStringLiteral("The database file cannot be written (%1). %2")
                                     .arg(error.message(), kLeftAsItIs));
    }
}

} // namespace

std::unique_ptr<sql::Connection> open(const QString &filePath, OpenReport *report)
{
    const QString directory = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(directory)) {
        throw sql::DatabaseError(SQLITE_CANTOPEN,
                                 QStringLiteral("Cannot create the directory %1").arg(directory));
    }

    if (const std::optional<QString> kept = setAsideIfEmpty(filePath)) {
        consoleLine(QStringLiteral("WARNING: the database file %1 was empty (0 bytes): it is kept "
                                   "as %2 and a new, empty database is made in its place")
                        .arg(QDir::toNativeSeparators(filePath), QDir::toNativeSeparators(*kept)));
        if (report)
            report->emptyFileKeptAs = *kept;
    }

    auto connection =
        std::make_unique<sql::Connection>(filePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Another program on this machine (a second role) may be writing: wait
    // for it during the checks and the version handling too, not only once
    // the file is open.
    connection->exec(QStringLiteral("PRAGMA busy_timeout=30000"));
    try {
        checkIntact(*connection);
        checkWritable(*connection);
    } catch (const sql::DatabaseError &) {
        // A refused file stays exactly as it was: closing must not
        // checkpoint its log into it.
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        throw;
    }
    upgrade(*connection);
    for (const char *setting : schema::kConnectionSettings)
        connection->exec(QString::fromLatin1(setting));

    qCDebug(lcDatabase) << "Database open:" << filePath;
    return connection;
}

} // namespace velmo::schema_upgrade
