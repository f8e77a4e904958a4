// The database file: opening, schema, version handling and connection
// settings of DatabaseService, and the SQLite layer beneath it. Every case
// works on real files in a temporary directory.

#include "platform/clock.h"
#include "platform/paths.h"
#include "services/database/database_service.h"
#include "services/database/idle_checkpoint.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "support/sql_helpers.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace velmo;

namespace {

// newPath() falls back to this name. The expected backup names further down spell out its stem
// "restaurant_database" as literals, so a new file name here has to be carried into those strings
// too.
const QString kFileName = QStringLiteral("restaurant_database.db");

// The tables DatabaseService creates, in creation order (the period
// totals' four last, with their views and triggers).
const QStringList kServiceTables = {
    QStringLiteral("categories"),
    QStringLiteral("products"),
    QStringLiteral("product_options"),
    QStringLiteral("orders"),
    QStringLiteral("order_items"),
    QStringLiteral("sync_queue"),
    QStringLiteral("promotions"),
    QStringLiteral("order_numbers"),
    QStringLiteral("kitchen_ticket_queue"),
    QStringLiteral("pairing_codes"),
    QStringLiteral("paired_devices"),
    QStringLiteral("product_option_groups"),
    QStringLiteral("product_group_options"),
    QStringLiteral("product_allergens"),
    QStringLiteral("period_order_totals"),
    QStringLiteral("period_product_totals"),
    QStringLiteral("period_displaced_orders"),
    QStringLiteral("period_displaced_lines"),
};

// Row counts, one literal statement per table (table names cannot be bound).
const QHash<QString, QString> kCountStatements = {
    {QStringLiteral("categories"), QStringLiteral("SELECT count(*) FROM categories")},
    {QStringLiteral("products"), QStringLiteral("SELECT count(*) FROM products")},
    {QStringLiteral("product_options"), QStringLiteral("SELECT count(*) FROM product_options")},
    {QStringLiteral("orders"), QStringLiteral("SELECT count(*) FROM orders")},
    {QStringLiteral("order_items"), QStringLiteral("SELECT count(*) FROM order_items")},
    {QStringLiteral("sync_queue"), QStringLiteral("SELECT count(*) FROM sync_queue")},
    {QStringLiteral("promotions"), QStringLiteral("SELECT count(*) FROM promotions")},
    {QStringLiteral("order_numbers"), QStringLiteral("SELECT count(*) FROM order_numbers")},
    {QStringLiteral("kitchen_ticket_queue"),
     QStringLiteral("SELECT count(*) FROM kitchen_ticket_queue")},
    {QStringLiteral("pairing_codes"), QStringLiteral("SELECT count(*) FROM pairing_codes")},
    {QStringLiteral("paired_devices"), QStringLiteral("SELECT count(*) FROM paired_devices")},
    {QStringLiteral("product_option_groups"),
     QStringLiteral("SELECT count(*) FROM product_option_groups")},
    {QStringLiteral("product_group_options"),
     QStringLiteral("SELECT count(*) FROM product_group_options")},
    {QStringLiteral("product_allergens"), QStringLiteral("SELECT count(*) FROM product_allergens")},
    {QStringLiteral("period_order_totals"),
     QStringLiteral("SELECT count(*) FROM period_order_totals")},
    {QStringLiteral("period_product_totals"),
     QStringLiteral("SELECT count(*) FROM period_product_totals")},
    {QStringLiteral("period_displaced_orders"),
     QStringLiteral("SELECT count(*) FROM period_displaced_orders")},
    {QStringLiteral("period_displaced_lines"),
     QStringLiteral("SELECT count(*) FROM period_displaced_lines")},
    {QStringLiteral("users"), QStringLiteral("SELECT count(*) FROM users")},
    {QStringLiteral("audit_log"), QStringLiteral("SELECT count(*) FROM audit_log")},
    {QStringLiteral("legacy_notes"), QStringLiteral("SELECT count(*) FROM legacy_notes")},
};

using test::rows;
using test::run;
using test::scalar;

// Looks up the statement by table name and runs it. A name without an entry ends the whole run
// through qFatal instead of counting as zero, so a table newly added to the schema needs its line
// in kCountStatements before rowCounts() can walk a file that holds it.
qint64 rowCount(sql::Connection &db, const QString &table)
{
    // The lookup goes through an iterator because value() would hand back an empty string for an
    // unknown table, and the failure would then show up as an SQL error far from its cause. Here
    // the run stops with the table's name.
    const auto it = kCountStatements.constFind(table);
    if (it == kCountStatements.constEnd())
        qFatal("no count statement for table %s", qPrintable(table));
    return scalar(db, *it).toLongLong();
}

// Names of the tables in the file, SQLite's own excluded, sorted.
QStringList tableNames(sql::Connection &db)
{
    QStringList names;
    // An underscore is a wildcard in LIKE, so it is escaped: the doubled backslashes of the C++
    // literal reach SQLite as one, and ESCAPE declares it. The filter takes out sqlite_sequence,
    // which SQLite adds for AUTOINCREMENT tables and which has no entry in kCountStatements, so
    // rowCounts() would otherwise abort on it. ORDER BY lets callers compare with a sorted list.
    for (const QVariantMap &row :
         rows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                 "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// Every object of the file with its defining statement.
QList<QVariantMap> schemaSnapshot(sql::Connection &db)
{
    // The defining SQL is part of each row, so a table dropped and created again with other
    // columns shows up even though its name is unchanged. The root page is left out, since the
    // same object may sit on another page of another file, such as a backup. The fixed order by
    // type and name allows two snapshots to be compared entry by entry.
    return rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                   "ORDER BY type, name"));
}

// Row counts of every table present (from the known list).
QMap<QString, qint64> rowCounts(sql::Connection &db)
{
    QMap<QString, qint64> counts;
    // Starts from the tables really present, so a dropped or added table changes the map's keys
    // and two maps compare unequal even when the remaining counts agree.
    for (const QString &table : tableNames(db))
        counts.insert(table, rowCount(db, table));
    return counts;
}

// What `action` writes to standard output (console lines).
QString consoleOf(const std::function<void()> &action)
{
    // Redirects file descriptor 1 into a temporary file for the time of the call, rather than one
    // particular stream object, so whatever the process writes to that descriptor is caught. The
    // file disappears with this object once its text has been read.
    QTemporaryFile capture;
    if (!capture.open())
        qFatal("cannot capture standard output");
    // Text still waiting in the stdio buffer belongs to the real console. Flushing after the
    // switch would put it into the capture.
    std::fflush(stdout);
    // Keeps a second descriptor on the real output. dup2 closes what descriptor 1 referred to, so
    // without this copy there would be no way back.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    // A guard instead of plain statements at the end, because the action may throw:
    // failedBackupStopsTheOpen passes one that does. Without it the rest of the test log would go
    // into a deleted file. It flushes first, so text printed just before an exception does not
    // reach the real console later.
    const auto restore = qScopeGuard([saved] {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    });
    action();
    // Standard output directed at a file is usually fully buffered, so the last lines may still be
    // in memory. Reading before this flush could miss them.
    std::fflush(stdout);
    // Descriptor 1 is a duplicate of the capture's handle and shares its file position, which the
    // writing has moved to the end. Without going back to the start readAll() would return
    // nothing.
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

// The backup files in a directory, sorted.
QStringList backupsIn(const QString &directory)
{
    // QDir::System adds links whose target is missing; QDir::Files alone skips them. The pattern
    // has to match the end of the name, so a "-journal" beside a backup is not listed.
    return QDir(directory).entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::System,
                                     QDir::Name);
}

// Runs the action and returns the database error it throws, or nothing when it finishes. The error
// is returned as a copy, so callers can check code and message after the action's own objects are
// gone. Other exception types pass through and end the test as unexpected.
std::optional<sql::DatabaseError> errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const sql::DatabaseError &error) {
        return error;
    }
    return std::nullopt;
}

// Adds two tables that DatabaseService does not create itself, from the shared definitions. The
// upgrade cases use their rows to show that tables of other services survive while the service's
// own are replaced. The two users differ on purpose: one is active with a NULL restaurant, the
// other inactive with a restaurant set, so both forms of each column are compared.
void addUsersAndAuditEntries(sql::Connection &db)
{
    db.exec(QString::fromLatin1(schema::kCreateUsers));
    db.exec(QString::fromLatin1(schema::kCreateAuditLog));
    const QString insertUser = QStringLiteral(
        "INSERT INTO users (id, username, email, password_hash, role, restaurant_id, is_active, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    run(db, insertUser,
        {QStringLiteral("admin_1"), QStringLiteral("admin"), QStringLiteral("admin@example.test"),
         QStringLiteral("hash-a"), QStringLiteral("admin"), QVariant(), true,
         QStringLiteral("2024-01-01T08:00:00.000")});
    run(db, insertUser,
        {QStringLiteral("kitchen_1"), QStringLiteral("cuisine"),
         QStringLiteral("kitchen@example.test"), QStringLiteral("hash-k"),
         QStringLiteral("kitchen"), QStringLiteral("restaurant_1"), false,
         QStringLiteral("2024-01-02T08:00:00.000")});
    run(db,
        QStringLiteral("INSERT INTO audit_log (id, action, user_id, device_id, details, "
                       "timestamp) VALUES (?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("audit_1"), QStringLiteral("login"), QStringLiteral("admin_1"),
         QStringLiteral("device_1"), QStringLiteral("{}"),
         QStringLiteral("2024-01-03T09:00:00.000")});
}

// Write-ahead log kept as it is when this connection closes: what was
// written stays in the "-wal" file, not in the database file itself, as after
// a power cut.
void keepLogOnClose(sql::Connection &db)
{
    // SQLite writes the setting now in force into this variable, so comparing it with 1 proves
    // that the option was taken and not merely requested.
    int applied = 0;
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &applied);
    QCOMPARE(applied, 1);
    // By default SQLite copies the log into the database file once a commit leaves it long enough.
    // Zero turns that off for this connection only, so each connection that must leave the log
    // alone has to come through this helper again.
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

// A file as the previous program version left it: its own catalogue, order
// and promotion tables, with rows in each, next to users and audit entries.
// In write-ahead mode with `rowsOnlyInLog`, every table and row is still in
// the log beside it.
void writeVersion1File(const QString &path, bool withOptionalTables, bool rowsOnlyInLog = false)
{
    // A local connection, so the file is closed when the function returns and the case can open it
    // afresh through the service.
    sql::Connection db(path);
    if (rowsOnlyInLog) {
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode=WAL")).toString(), "wal");
        keepLogOnClose(db);
    }
    // These definitions differ from the current ones, for instance a single "name" where
    // categories now has one per language. An upgrade that only emptied the old tables would
    // therefore be noticed when the stored SQL is compared.
    db.exec(QStringLiteral(R"(
        CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order INTEGER);
        CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, price REAL NOT NULL,
                               category_id TEXT);
        CREATE TABLE orders (id TEXT PRIMARY KEY, total_price REAL NOT NULL, status TEXT NOT NULL,
                             created_at TEXT NOT NULL);
        CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL,
                                  product_id TEXT NOT NULL, quantity INTEGER NOT NULL);
    )"));
    run(db, QStringLiteral("INSERT INTO categories VALUES (?, ?, ?)"),
        {QStringLiteral("cat_1"), QStringLiteral("Burgers"), 1});
    run(db, QStringLiteral("INSERT INTO products VALUES (?, ?, ?, ?)"),
        {QStringLiteral("prod_1"), QStringLiteral("Classic"), 450.0, QStringLiteral("cat_1")});
    run(db, QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?)"),
        {QStringLiteral("order_1"), 900.0, QStringLiteral("pending"),
         QStringLiteral("2024-01-01T12:00:00.000")});
    run(db, QStringLiteral("INSERT INTO order_items VALUES (?, ?, ?, ?)"),
        {QStringLiteral("order_1_prod_1"), QStringLiteral("order_1"), QStringLiteral("prod_1"), 2});
    // These three tables may be missing from a version 1 file. With the four above they make up
    // the seven that the upgrade cases speak of; leaving them out shows that dropping the old
    // tables copes with absent ones.
    if (withOptionalTables) {
        db.exec(QStringLiteral(R"(
            CREATE TABLE product_options (id TEXT PRIMARY KEY, product_id TEXT, name TEXT);
            CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT,
                                     data TEXT);
            CREATE TABLE promotions (id TEXT PRIMARY KEY, name TEXT, value REAL,
                                     barcode TEXT UNIQUE);
        )"));
        run(db, QStringLiteral("INSERT INTO product_options VALUES (?, ?, ?)"),
            {QStringLiteral("opt_1"), QStringLiteral("prod_1"), QStringLiteral("Cheese")});
        run(db, QStringLiteral("INSERT INTO sync_queue (operation, data) VALUES (?, ?)"),
            {QStringLiteral("create"), QStringLiteral("{}")});
        run(db, QStringLiteral("INSERT INTO promotions VALUES (?, ?, ?, ?)"),
            {QStringLiteral("promo_1"), QStringLiteral("Ten off"), 10.0,
             QStringLiteral("PROMO-1")});
    }
    addUsersAndAuditEntries(db);
    // The version number is what marks the file for the upgrade. Left out, it would read as 0, the
    // value of a file no program has stamped, and the service would treat it as new.
    db.setUserVersion(1);
}

} // namespace

// Qt Test runs each private slot as a case and calls the slot of the same name ending in _data
// first to get its rows. init() and cleanup() surround every row, not just every case, so each row
// starts in an empty directory. A new case needs its declaration in the slots section below, since
// moc finds the cases there.
class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // Only builds the path inside the current temporary directory. Nothing is created, so a case
    // can ask for a name in a folder that does not exist yet.
    QString newPath(const QString &relative = kFileName) const { return m_dir->filePath(relative); }

    // Held by pointer so that init() can replace it for each row. It is null between cleanup() and
    // the next init(), so newPath() may only be called from within a case.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init();
    void cleanup();

    // DatabaseService: opening and version handling
    void newFileInMissingDirectory();
    void databaseReturnsTheKeptConnection();
    void tableColumns_data();
    void tableColumns();
    void foreignKeysDeclared_data();
    void foreignKeysDeclared();
    void foreignKeysNotEnforced();
    void defaultsOnInsert_data();
    void defaultsOnInsert();
    void promotionBarcodeAndCodeUnique_data();
    void promotionBarcodeAndCodeUnique();
    void version1FileUpgraded_data();
    void version1FileUpgraded();
    void newerVersionKeptAndReportedAs2();
    void version2FileGainsTheShortNumber();
    void version1FileBackedUpFirst_data();
    void version1FileBackedUpFirst();
    void existingBackupNotOverwritten_data();
    void existingBackupNotOverwritten();
    void failedBackupStopsTheOpen_data();
    void failedBackupStopsTheOpen();
    void reopeningVersion2ChangesNothing();
    void openWaitsForAnotherWriter();
    void failedUpgradeRollsBack_data();
    void failedUpgradeRollsBack();
    void unopenablePathThrows_data();
    void unopenablePathThrows();
    void failedOpenIsRetried();
    void instanceIsProcessWide();
    void fileThatCannotTakeOrdersIsRefusedAsItIs_data();
    void fileThatCannotTakeOrdersIsRefusedAsItIs();
    void emptyFileIsKeptAsideAndReplaced_data();
    void emptyFileIsKeptAsideAndReplaced();
    void idleCheckpointTruncatesTheLog();
    void idleCheckpointNeverWaits();

    // SQLite layer
    void bindAndReadBack_data();
    void bindAndReadBack();
    void bindOverloadsStoreTheExpectedType();
    void rowMapsColumnNamesToValues();
    void releasedStatementComesBackClean();
    void sameStatementPreparedTwiceAtOnce();
    void statementOutlivesItsConnection();
    void errorsCarryCodeAndMessage_data();
    void errorsCarryCodeAndMessage();
    void transactionEndsWithItsScope_data();
    void transactionEndsWithItsScope();
    void transactionModesLockOtherConnections_data();
    void transactionModesLockOtherConnections();
};

void TestDatabase::init()
{
    // A new directory per row keeps files, logs and backups of one row out of the next. The backup
    // cases depend on it, as they compare the full list of ".bak" files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDatabase::cleanup()
{
    // Destroying the object deletes the directory with everything in it. Connections that are
    // locals of a case have been closed by then, because the case has already returned.
    m_dir.reset();
}

// ---------------------------------------------------------------------------
// DatabaseService

void TestDatabase::newFileInMissingDirectory()
{
    // Three levels of folders are missing here, and the check after it makes sure of that, so a
    // passing open shows that the service creates the whole chain and not just the last folder.
    const QString path = newPath(QStringLiteral("programdata/velmo/data/") + kFileName);
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));

    // Constructing the service only notes the path; the file appears with initialize() or the
    // first database(). Cases rely on this by preparing files and clocks freely around the
    // constructor.
    DatabaseService service(path);
    QCOMPARE(service.filePath(), path);
    QVERIFY(!QFileInfo::exists(path)); // nothing happens before the first use
    service.initialize();

    QVERIFY(QFileInfo(path).isFile());
    sql::Connection &db = service.database();
    QCOMPARE(db.userVersion(), 2);
    QStringList expected = kServiceTables;
    // kServiceTables is in creation order while tableNames() returns names in alphabetical order,
    // so the expectation is sorted on a copy before the two are compared.
    expected.sort();
    QCOMPARE(tableNames(db), expected);
    for (const QString &table : kServiceTables)
        QCOMPARE(rowCount(db, table), 0);

    // The journal mode is stored in the file, but the other three settings belong to one
    // connection. They have to be read through the service's own connection: a second one opened
    // here would report SQLite's defaults instead.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // In milliseconds, so a statement that meets another program's lock keeps trying for up to 30
    // seconds before it fails. openWaitsForAnotherWriter depends on this wait.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA busy_timeout")).toLongLong(), 30000);
    // FULL: every commit is on the disk before it returns.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toLongLong(), 2);
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 0);
    // Creating the schema must have ended its transaction. One left open would keep the write lock
    // and hold up other connections to the file.
    QVERIFY(!db.inTransaction());
}

void TestDatabase::databaseReturnsTheKeptConnection()
{
    // Compares addresses, not just contents: a reference obtained earlier has to stay the
    // connection in use, since a service reopening the file on each call would leave callers with
    // a dangling one. The row written through the first reference is then read through the second.
    DatabaseService service(newPath());
    sql::Connection &first = service.database();
    run(first,
        QStringLiteral("INSERT INTO orders (id, restaurant_id, total_price, status, "
                       "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("order_1"), QStringLiteral("restaurant_1"), 12.5, QStringLiteral("pending"),
         QStringLiteral("t"), QStringLiteral("t")});
    sql::Connection &second = service.database();
    QCOMPARE(&second, &first);
    QCOMPARE(rowCount(second, QStringLiteral("orders")), 1);
}

void TestDatabase::tableColumns_data()
{
    // One entry per column: name, type, not null, default, primary key.
    QTest::addColumn<QString>("table");
    // Each entry joins five fields with a bar. "price|REAL|1||0" is a REAL column that is NOT
    // NULL, has no default and is not in the primary key; "is_available|INTEGER|1|1|0" is NOT NULL
    // with default 1. The order counts as well, because the test lists columns as they were
    // declared.
    QTest::addColumn<QStringList>("columns");

    // The id shows 0 for NOT NULL although it is the primary key: SQLite reports just what was
    // declared, and a TEXT PRIMARY KEY does not imply NOT NULL there.
    QTest::newRow("categories") << "categories"
                                << QStringList{
                                       "id|TEXT|0||1",         "name_fr|TEXT|1||0",
                                       "name_en|TEXT|1||0",    "name_ar|TEXT|1||0",
                                       "image_url|TEXT|1||0",  "sort_order|INTEGER|1||0",
                                       "created_at|TEXT|1||0", "updated_at|TEXT|1||0",
                                   };
    QTest::newRow("products") << "products"
                              << QStringList{
                                     "id|TEXT|0||1",
                                     "name_fr|TEXT|1||0",
                                     "name_en|TEXT|1||0",
                                     "name_ar|TEXT|1||0",
                                     "description_fr|TEXT|1||0",
                                     "description_en|TEXT|1||0",
                                     "description_ar|TEXT|1||0",
                                     "price|REAL|1||0",
                                     "image_url|TEXT|1||0",
                                     "category_id|TEXT|1||0",
                                     "barcode|TEXT|0||0",
                                     "is_available|INTEGER|1|1|0",
                                     "created_at|TEXT|1||0",
                                     "updated_at|TEXT|1||0",
                                 };
    // A default is reported as the text of the definition, so "0.0" and "0" are different here
    // although they are equal as numbers.
    QTest::newRow("product_options") << "product_options"
                                     << QStringList{
                                            "id|TEXT|0||1",
                                            "product_id|TEXT|1||0",
                                            "name|TEXT|1||0",
                                            "additional_price|REAL|1|0.0|0",
                                            "is_required|INTEGER|1|0|0",
                                            "created_at|TEXT|1||0",
                                        };
    // number, content_hash and service_mode allow NULL. That is what lets orders from a file
    // written before these columns existed keep their rows, as version2FileGainsTheShortNumber
    // checks.
    QTest::newRow("orders") << "orders"
                            << QStringList{
                                   "id|TEXT|0||1",           "restaurant_id|TEXT|1||0",
                                   "total_price|REAL|1||0",  "status|TEXT|1||0",
                                   "kiosk_id|TEXT|0||0",     "created_at|TEXT|1||0",
                                   "updated_at|TEXT|1||0",   "number|INTEGER|0||0",
                                   "content_hash|TEXT|0||0", "service_mode|TEXT|0||0",
                               };
    QTest::newRow("order_items")
        << "order_items"
        << QStringList{
               "id|TEXT|0||1",           "order_id|TEXT|1||0",      "product_id|TEXT|1||0",
               "product_name|TEXT|1||0", "product_price|REAL|1||0", "quantity|INTEGER|1||0",
               "total_price|REAL|1||0",  "options|TEXT|0||0",       "done_at|TEXT|0||0",
           };
    // For a key of several columns the last field is the column's place in the key, counted from
    // 1: here product_id is first and id second. The same group id can therefore occur under two
    // products.
    QTest::newRow("product_option_groups")
        << "product_option_groups"
        << QStringList{"product_id|TEXT|1||1",     "id|TEXT|1||2",
                       "position|INTEGER|1||0",    "name_fr|TEXT|1||0",
                       "name_en|TEXT|1||0",        "name_ar|TEXT|1||0",
                       "min_choices|INTEGER|1||0", "max_choices|INTEGER|1||0"};
    QTest::newRow("product_group_options")
        << "product_group_options"
        << QStringList{
               "product_id|TEXT|1||1",       "group_id|TEXT|1||2",    "id|TEXT|1||3",
               "position|INTEGER|1||0",      "name_fr|TEXT|1||0",     "name_en|TEXT|1||0",
               "name_ar|TEXT|1||0",          "price_delta|REAL|1||0", "is_default|INTEGER|1||0",
               "option_product_id|TEXT|0||0"};
    QTest::newRow("product_allergens")
        << "product_allergens"
        << QStringList{"product_id|TEXT|1||1", "allergen|TEXT|1||2", "presence|TEXT|1||0"};
    // Only synced has a default; the key, sent-at and error columns are NULL until something fills
    // them. An insert that names just the first columns therefore yields an unsent entry, which
    // defaultsOnInsert checks with real values.
    QTest::newRow("sync_queue") << "sync_queue"
                                << QStringList{
                                       "id|INTEGER|0||1",      "operation|TEXT|1||0",
                                       "table_name|TEXT|1||0", "record_id|TEXT|1||0",
                                       "data|TEXT|1||0",       "created_at|TEXT|1||0",
                                       "synced|INTEGER|1|0|0", "idempotency_key|TEXT|0||0",
                                       "sent_at|TEXT|0||0",    "last_error|TEXT|0||0",
                                   };
    QTest::newRow("promotions") << "promotions"
                                << QStringList{
                                       "id|TEXT|0||1",
                                       "name|TEXT|1||0",
                                       "description|TEXT|1||0",
                                       "type|TEXT|1||0",
                                       "value|REAL|1||0",
                                       "product_id|TEXT|0||0",
                                       "category_id|TEXT|0||0",
                                       "start_date|TEXT|1||0",
                                       "end_date|TEXT|1||0",
                                       "is_active|INTEGER|1|1|0",
                                       "barcode|TEXT|0||0",
                                       "qr_code|TEXT|0||0",
                                       "code|TEXT|0||0",
                                       "usage_limit|INTEGER|0||0",
                                       "usage_count|INTEGER|1|0|0",
                                       "created_at|TEXT|1||0",
                                       "updated_at|TEXT|1||0",
                                   };
    QTest::newRow("order_numbers")
        << "order_numbers" << QStringList{"day|TEXT|0||1", "last_number|INTEGER|1||0"};
    QTest::newRow("kitchen_ticket_queue") << "kitchen_ticket_queue"
                                          << QStringList{"id|INTEGER|0||1", "order_id|TEXT|1||0",
                                                         "ticket|TEXT|1||0", "queued_at|TEXT|1||0"};
    QTest::newRow("pairing_codes")
        << "pairing_codes" << QStringList{"code_hash|TEXT|0||1", "expires_at|INTEGER|1||0"};
    QTest::newRow("paired_devices")
        << "paired_devices"
        << QStringList{"id|TEXT|0||1",         "name|TEXT|1||0",       "role|TEXT|1||0",
                       "token_hash|TEXT|1||0", "paired_at|TEXT|1||0",  "last_seen|TEXT|0||0",
                       "revoked_at|TEXT|0||0", "account_id|TEXT|0||0", "account_role|TEXT|0||0"};
    // Created by their own services from the shared definitions.
    QTest::newRow("users") << "users"
                           << QStringList{
                                  "id|TEXT|0||1",
                                  "username|TEXT|1||0",
                                  "email|TEXT|1||0",
                                  "password_hash|TEXT|1||0",
                                  "role|TEXT|1||0",
                                  "restaurant_id|TEXT|0||0",
                                  "is_active|INTEGER|1|1|0",
                                  "created_at|TEXT|1||0",
                              };
    QTest::newRow("audit_log") << "audit_log"
                               << QStringList{
                                      "id|TEXT|0||1",      "action|TEXT|1||0",
                                      "user_id|TEXT|1||0", "device_id|TEXT|1||0",
                                      "details|TEXT|1||0", "timestamp|TEXT|1||0",
                                  };
}

void TestDatabase::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);

    // The service leaves users and audit_log to others, so the test creates both itself. That way
    // their shared definitions go through the same comparison as the service's tables.
    DatabaseService service(newPath());
    sql::Connection &db = service.database();
    db.exec(QString::fromLatin1(schema::kCreateUsers));
    db.exec(QString::fromLatin1(schema::kCreateAuditLog));

    QStringList actual;
    for (const QVariantMap &c :
         rows(db,
              QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                             "FROM pragma_table_info(?) ORDER BY cid"),
              {table})) {
        // A column without a default comes back as NULL, and toString() turns that into the empty
        // field between two bars.
        actual.append(QStringList{c.value("name").toString(), c.value("type").toString(),
                                  c.value("notnull").toString(), c.value("dflt_value").toString(),
                                  c.value("pk").toString()}
                          .join(QLatin1Char('|')));
    }
    QCOMPARE(actual, columns);
}

void TestDatabase::foreignKeysDeclared_data()
{
    // "column->table.column" per declared foreign key.
    QTest::addColumn<QString>("table");
    // The keys must be listed in alphabetical order, since the test sorts what it finds. That is
    // why category_id stands before product_id for promotions.
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("categories") << "categories" << QStringList{};
    QTest::newRow("products") << "products" << QStringList{"category_id->categories.id"};
    QTest::newRow("product_options") << "product_options" << QStringList{"product_id->products.id"};
    QTest::newRow("orders") << "orders" << QStringList{};
    QTest::newRow("order_items") << "order_items"
                                 << QStringList{"order_id->orders.id", "product_id->products.id"};
    QTest::newRow("sync_queue") << "sync_queue" << QStringList{};
    QTest::newRow("promotions") << "promotions"
                                << QStringList{"category_id->categories.id",
                                               "product_id->products.id"};
}

void TestDatabase::foreignKeysDeclared()
{
    QFETCH(QString, table);
    QFETCH(QStringList, keys);

    DatabaseService service(newPath());
    QStringList actual;
    // from, table and to are SQL keywords and are quoted so that they are read as column names.
    for (const QVariantMap &k :
         rows(service.database(),
              QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"),
              {table})) {
        actual.append(QStringLiteral("%1->%2.%3")
                          .arg(k.value("from").toString(), k.value("table").toString(),
                               k.value("to").toString()));
    }
    // The order in which SQLite lists foreign keys need not be that of the definition, so the
    // result is sorted before it is compared.
    actual.sort();
    QCOMPARE(actual, keys);
}

void TestDatabase::foreignKeysNotEnforced()
{
    // The references are declared but foreign_keys is off, so they describe the schema without
    // constraining it. Code that deletes a category or product cannot count on the database to
    // refuse or to clean up what pointed to it. Turning enforcement on would make the inserts
    // below fail.
    DatabaseService service(newPath());
    sql::Connection &db = service.database();
    run(db,
        QStringLiteral("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, "
                       "sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {"cat_1", "Burgers", "Burgers", "برغر", "", 1, "t", "t"});
    const QString insertProduct = QStringLiteral(
        "INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
        "description_ar, price, image_url, category_id, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, '', '', '', ?, '', ?, 't', 't')");
    run(db, insertProduct, {"prod_1", "Classic", "Classic", "كلاسيك", 450.0, "cat_1"});
    // A product of a category that does not exist is stored.
    run(db, insertProduct, {"prod_2", "Orphan", "Orphan", "يتيم", 100.0, "cat_missing"});
    // No order with this id was stored, so the line refers to a missing parent just as prod_2
    // does.
    run(db,
        QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, "
                       "product_price, quantity, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {"order_1_prod_1", "order_1", "prod_1", "Classic", 450.0, 2, 900.0});

    // Deleting a category leaves its products; deleting a product its lines.
    run(db, QStringLiteral("DELETE FROM categories WHERE id = ?"), {"cat_1"});
    // Of the two products prod_2 is left, so the count is 1, and the line of the deleted prod_1 is
    // still there. With ON DELETE CASCADE in force both counts would be 0.
    run(db, QStringLiteral("DELETE FROM products WHERE id = ?"), {"prod_1"});
    QCOMPARE(rowCount(db, "products"), 1);
    QCOMPARE(rowCount(db, "order_items"), 1);
}

void TestDatabase::defaultsOnInsert_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("select");
    // The values carry their type as well: 1LL stands for a stored integer, 0.0 for a real, and an
    // invalid QVariant for NULL. Writing 0 where 0.0 belongs makes the row fail.
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("products") << "INSERT INTO products (id, name_fr, name_en, name_ar, "
                                 "description_fr, description_en, description_ar, price, "
                                 "image_url, category_id, created_at, updated_at) VALUES "
                                 "('p', 'a', 'a', 'a', '', '', '', 1.5, '', 'c', 't', 't')"
                              << "SELECT is_available, barcode FROM products"
                              << QVariantMap{{"is_available", 1LL}, {"barcode", QVariant()}};
    QTest::newRow("product_options")
        << "INSERT INTO product_options (id, product_id, name, created_at) "
           "VALUES ('o', 'p', 'Cheese', 't')"
        << "SELECT additional_price, is_required FROM product_options"
        << QVariantMap{{"additional_price", 0.0}, {"is_required", 0LL}};
    // The id is left out of the insert, so it comes from SQLite; in a new file the first one is 1.
    QTest::newRow("sync_queue")
        << "INSERT INTO sync_queue (operation, table_name, record_id, data, created_at) "
           "VALUES ('create', 'orders', 'order_1', '{}', 't')"
        << "SELECT id, synced FROM sync_queue" << QVariantMap{{"id", 1LL}, {"synced", 0LL}};
    QTest::newRow("promotions")
        << "INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
           "created_at, updated_at) VALUES ('pr', 'n', 'd', 'percentage', 10, 's', 'e', 't', 't')"
        << "SELECT is_active, usage_count, usage_limit, barcode, code FROM promotions"
        << QVariantMap{{"is_active", 1LL},
                       {"usage_count", 0LL},
                       {"usage_limit", QVariant()},
                       {"barcode", QVariant()},
                       {"code", QVariant()}};
}

void TestDatabase::defaultsOnInsert()
{
    QFETCH(QString, insert);
    QFETCH(QString, select);
    QFETCH(QVariantMap, expected);

    DatabaseService service(newPath());
    sql::Connection &db = service.database();
    // The insert is run as literal SQL without bindings, so the columns it omits are filled by the
    // table definition alone.
    db.exec(insert);
    const QList<QVariantMap> stored = rows(db, select);
    QCOMPARE(stored.size(), 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = stored.first().value(it.key());
        // The type is compared on its own because QVariant compares numbers across types: 0LL and
        // 0.0 count as equal, and an integer stored in place of a real would go unnoticed. The key
        // is printed so the failing column is known.
        QVERIFY2(actual.typeId() == it->typeId() && actual == *it, qPrintable(it.key()));
    }
}

void TestDatabase::promotionBarcodeAndCodeUnique_data()
{
    QTest::addColumn<QVariant>("firstBarcode");
    QTest::addColumn<QVariant>("firstCode");
    QTest::addColumn<QVariant>("secondBarcode");
    QTest::addColumn<QVariant>("secondCode");
    QTest::addColumn<bool>("refused");

    // An invalid QVariant is bound as NULL. A UNIQUE constraint treats NULLs as different from
    // each other, so any number of promotions may go without a barcode or code; storing empty text
    // instead would make the second one clash.
    const QVariant none;
    QTest::newRow("neither has a barcode or code") << none << none << none << none << false;
    QTest::newRow("different barcodes and codes")
        << QVariant("PRM-1") << QVariant("SUMMER") << QVariant("PRM-2") << QVariant("WINTER")
        << false;
    QTest::newRow("same barcode") << QVariant("PRM-1") << none << QVariant("PRM-1") << none << true;
    QTest::newRow("same barcode, different codes")
        << QVariant("PRM-1") << QVariant("A") << QVariant("PRM-1") << QVariant("B") << true;
    QTest::newRow("same code") << none << QVariant("SUMMER") << none << QVariant("SUMMER") << true;
    QTest::newRow("same code, different barcodes")
        << QVariant("PRM-1") << QVariant("SUMMER") << QVariant("PRM-2") << QVariant("SUMMER")
        << true;
    // Each column is unique on its own. "X1" as the barcode of one promotion and as the code of
    // another is accepted, so whoever looks up a scanned value may find it in either column.
    QTest::newRow("code equal to the other's barcode")
        << QVariant("X1") << none << none << QVariant("X1") << false;
}

void TestDatabase::promotionBarcodeAndCodeUnique()
{
    QFETCH(QVariant, firstBarcode);
    QFETCH(QVariant, firstCode);
    QFETCH(QVariant, secondBarcode);
    QFETCH(QVariant, secondCode);
    QFETCH(bool, refused);

    DatabaseService service(newPath());
    sql::Connection &db = service.database();
    const QString insert = QStringLiteral(
        "INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
        "barcode, code, created_at, updated_at) VALUES (?, 'n', 'd', 'percentage', 10, "
        "'2024-01-01T00:00:00.000', '2024-12-31T00:00:00.000', ?, ?, 't', 't')");
    run(db, insert, {"promo_1", firstBarcode, firstCode});

    // The ids differ, so the only thing that can be refused is the barcode or the code. The
    // extended result code confirms it: a clash of ids would be reported as a primary key
    // violation instead.
    const auto error = errorOf([&] { run(db, insert, {"promo_2", secondBarcode, secondCode}); });
    QCOMPARE(error.has_value(), refused);
    if (error) {
        QCOMPARE(error->code(), SQLITE_CONSTRAINT);
        QCOMPARE(error->extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    // A refused insert leaves just the first promotion, an accepted one makes two. The connection
    // also has to be usable right after the error.
    QCOMPARE(rowCount(db, "promotions"), refused ? 1 : 2);
}

void TestDatabase::version1FileUpgraded_data()
{
    QTest::addColumn<bool>("withOptionalTables");
    QTest::newRow("all seven tables present") << true;
    QTest::newRow("options, queue and promotions absent") << false;
}

void TestDatabase::version1FileUpgraded()
{
    QFETCH(bool, withOptionalTables);
    const QString path = newPath();
    writeVersion1File(path, withOptionalTables);
    QList<QVariantMap> users, audit;
    {
        // Reads the file through a connection of its own before the service sees it. The block
        // closes it again, so the upgrade does not have to share the file with the test. The size
        // checks make sure that the later comparison is not one of empty lists.
        sql::Connection before(path);
        users = rows(before, QStringLiteral("SELECT * FROM users ORDER BY id"));
        audit = rows(before, QStringLiteral("SELECT * FROM audit_log ORDER BY id"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(audit.size(), 1);
        QCOMPARE(rowCount(before, "categories"), 1);
    }

    DatabaseService service(path);
    sql::Connection &db = service.database();

    QCOMPARE(db.userVersion(), 2);
    // The result is the full current set plus the two foreign tables, whether or not the optional
    // ones were there before. The upgrade thus fills the gaps and leaves nothing extra behind.
    QStringList expected = kServiceTables + QStringList{"users", "audit_log"};
    expected.sort();
    QCOMPARE(tableNames(db), expected);
    // Catalogue and orders of version 1 are not carried over: each service table ends up empty,
    // although the file held a row in categories, products, orders and order_items. This is why a
    // backup has to be made first, which version1FileBackedUpFirst covers.
    for (const QString &table : kServiceTables)
        QCOMPARE(rowCount(db, table), 0);
    // The tables are the current ones, not the old ones emptied.
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {"categories"})
            .toString(),
        QString::fromLatin1(schema::kCreateCategories));
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {"promotions"})
            .toString(),
        QString::fromLatin1(schema::kCreatePromotions));
    // The rows are compared whole, columns included, so a users table that was rebuilt and
    // refilled with different values or types would fail too.
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM users ORDER BY id")), users);
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM audit_log ORDER BY id")), audit);
}

void TestDatabase::newerVersionKeptAndReportedAs2()
{
    const QString path = newPath();
    QList<QVariantMap> schemaBefore, notesBefore;
    {
        sql::Connection db(path);
        // The categories table has a label column that the current schema lacks. If the open
        // created the service's tables anew here, this definition and its row would be lost, and
        // both are compared below.
        db.exec(QStringLiteral("CREATE TABLE legacy_notes (id INTEGER PRIMARY KEY, note TEXT);"
                               "CREATE TABLE categories (id TEXT PRIMARY KEY, label TEXT);"));
        run(db, QStringLiteral("INSERT INTO legacy_notes (note) VALUES (?)"), {"first"});
        run(db, QStringLiteral("INSERT INTO legacy_notes (note) VALUES (?)"), {"second"});
        run(db, QStringLiteral("INSERT INTO categories VALUES (?, ?)"), {"cat_9", "Future"});
        // A number higher than the program's own. Such a file is neither rebuilt like version 1
        // nor refused; only its number is set back to 2.
        db.setUserVersion(3);
        schemaBefore = schemaSnapshot(db);
        notesBefore = rows(db, QStringLiteral("SELECT * FROM legacy_notes ORDER BY id"));
    }

    DatabaseService service(path);
    sql::Connection &db = service.database();

    QCOMPARE(db.userVersion(), 2);
    // Only the numbers' counter, the kitchen tickets' queue and the
    // pairing tables are added.
    QList<QVariantMap> schemaAfter = schemaSnapshot(db);
    // removeIf() returns how many entries it removed, so one call both filters the snapshot and
    // counts the additions: 2 for order_numbers, 3 for the ticket queue with sqlite_sequence, 2
    // for pairing_codes and 3 for paired_devices make 10. It filters by tbl_name, which an index
    // shares with its table.
    QCOMPARE(schemaAfter.removeIf([](const QVariantMap &object) {
        return object.value("tbl_name") == "order_numbers" ||
               object.value("tbl_name") == "kitchen_ticket_queue" ||
               object.value("tbl_name") == "sqlite_sequence" ||
               object.value("tbl_name") == "pairing_codes" ||
               object.value("tbl_name") == "paired_devices";
    }),
             10); // the counter and its primary key's index, the queue, its index and
                  // SQLite's table of its ids; the codes and their key's index, the
                  // devices and the indexes of their key and token
    QCOMPARE(schemaAfter, schemaBefore);
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM legacy_notes ORDER BY id")), notesBefore);
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM categories")),
             (QList<QVariantMap>{{{"id", "cat_9"}, {"label", "Future"}}}));
}

// A file of version 2 written before orders had a short number: the column
// and its counter are added on open; every table, column and row stays.
void TestDatabase::version2FileGainsTheShortNumber()
{
    const QString path = newPath();
    const QStringList oldOrderColumns = {"id",       "restaurant_id", "total_price", "status",
                                         "kiosk_id", "created_at",    "updated_at"};
    QList<QVariantMap> schemaBefore, ordersBefore, linesBefore;
    {
        sql::Connection db(path);
        // Builds the file from the current definitions, leaving out the orders table to create it
        // in its older form. The comparison is between pointers, not texts, so it depends on
        // kCreateTables holding kCreateOrders itself; a copy of the text would be run here, and
        // the CREATE TABLE below would then fail.
        for (const char *statement : schema::kCreateTables) {
            if (statement != schema::kCreateOrders)
                db.exec(QString::fromLatin1(statement));
        }
        db.exec(QStringLiteral(R"(CREATE TABLE orders (
            id TEXT PRIMARY KEY,
            restaurant_id TEXT NOT NULL,
            total_price REAL NOT NULL,
            status TEXT NOT NULL,
            kiosk_id TEXT,
            created_at TEXT NOT NULL,
            updated_at TEXT NOT NULL
        ))"));
        // Positional values, one for each of the seven old columns. order_2 is five minutes later
        // than order_1, which decides the order in which getOrders() returns them further down.
        const QString insert = QStringLiteral(
            "INSERT INTO orders VALUES (?, 'restaurant_1', ?, 'pending', 'kiosk_1', ?, ?)");
        run(db, insert, {"order_1", 900.0, "2024-03-15T09:00:00.000", "2024-03-15T09:00:00.000"});
        run(db, insert, {"order_2", 450.0, "2024-03-15T09:05:00.000", "2024-03-15T09:06:00.000"});
        // Seven values fill the line without options and done_at, so the definition used here does
        // not have them yet. Opening the file adds them, as the rows compared later show.
        run(db, QStringLiteral("INSERT INTO order_items VALUES ('order_1_prod_1', 'order_1', "
                               "'prod_1', 'Classic', 450.0, 2, 900.0)"));
        run(db, QStringLiteral("INSERT INTO products (id, name_fr, name_en, name_ar, "
                               "description_fr, description_en, description_ar, price, "
                               "image_url, category_id, created_at, updated_at) VALUES ('prod_1', "
                               "'Classic', 'Classic', 'Classic', '', '', '', 450.0, '', 'cat_1', "
                               "'2024-03-15T08:00:00.000', '2024-03-15T08:00:00.000')"));
        addUsersAndAuditEntries(db);
        db.setUserVersion(2);
        schemaBefore = schemaSnapshot(db);
        ordersBefore = rows(db, QStringLiteral("SELECT * FROM orders ORDER BY id"));
        linesBefore = rows(db, QStringLiteral("SELECT * FROM order_items"));
    }

    DatabaseService service(path);
    sql::Connection &db = service.database();
    QCOMPARE(db.userVersion(), 2);

    QStringList columns;
    for (const QVariantMap &c : rows(db,
                                     QStringLiteral("SELECT name FROM pragma_table_info(?) "
                                                    "ORDER BY cid"),
                                     {"orders"}))
        columns.append(c.value("name").toString());
    // New columns come after the old ones, which keep their order, so data read by position from
    // the old columns still fits.
    const QStringList newOrderColumns =
        oldOrderColumns + QStringList{"number", "content_hash", "service_mode"};
    QCOMPARE(columns, newOrderColumns);

    // Every other object as it was (the kitchen tickets' queue is new);
    // orders only gained its columns, products
    // its index by category, orders and lines their indexes by time and by
    // order, and orders their index by status; the cloud queue its key, sent-at and reason columns
    // and its index; and the file its period totals (tables, views and the triggers on orders and
    // lines), as defined.
    QList<QVariantMap> schemaAfter = schemaSnapshot(db);
    QStringList periodTotals;
    // Checks each stored definition against its constant and collects the names at the same time.
    // The filter below needs them to take the period totals out of the comparison.
    for (const auto &[name, statement] : schema::kPeriodTotals) {
        periodTotals.append(QString::fromLatin1(name));
        QCOMPARE(scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name})
                     .toString(),
                 QString::fromLatin1(statement));
    }
    QCOMPARE(scalar(db, QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE name = ?"),
                    {"products_category_id"})
                 .toString(),
             QStringLiteral("products"));
    // New tables are filtered by tbl_name, which removes their indexes with them. Indexes added to
    // existing tables must be filtered by their own name: going by tbl_name would also remove
    // orders, products or sync_queue themselves. An object added to the schema later has to be
    // entered here, or the sizes no longer match.
    schemaAfter.removeIf([&periodTotals](const QVariantMap &object) {
        return object.value("tbl_name") == "order_numbers" ||
               object.value("tbl_name") == "kitchen_ticket_queue" ||
               object.value("tbl_name") == "pairing_codes" ||
               object.value("tbl_name") == "paired_devices" ||
               object.value("tbl_name") == "product_option_groups" ||
               object.value("tbl_name") == "product_group_options" ||
               object.value("tbl_name") == "product_allergens" ||
               object.value("name") == "products_category_id" ||
               object.value("name") == "orders_created_at" ||
               object.value("name") == "orders_status" ||
               object.value("name") == "order_items_order_id" ||
               object.value("name") == "sync_queue_state" ||
               periodTotals.contains(object.value("name").toString());
    });
    QCOMPARE(schemaAfter.size(), schemaBefore.size());
    // Both snapshots are sorted the same way and of the same length, so equal positions hold the
    // same object. The three tables skipped here gained columns, which changes their stored SQL;
    // their rows or columns are checked separately where the case needs it.
    for (qsizetype i = 0; i < schemaBefore.size(); ++i) {
        if (schemaBefore[i].value("name") != "orders" &&
            schemaBefore[i].value("name") != "order_items" &&
            schemaBefore[i].value("name") != "sync_queue")
            QCOMPARE(schemaAfter[i], schemaBefore[i]);
    }

    // The rows as they were, without a number, content hash, service mode,
    // options or the time the kitchen crossed a line off.
    QList<QVariantMap> expectedOrders = ordersBefore;
    // An invalid QVariant is how NULL is read back. Adding the new keys to the old rows gives
    // exactly what SELECT * should now return, so a changed old value fails as well as a new
    // column that is not empty.
    for (QVariantMap &order : expectedOrders) {
        order.insert("number", QVariant());
        order.insert("content_hash", QVariant());
        order.insert("service_mode", QVariant());
    }
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM orders ORDER BY id")), expectedOrders);
    QList<QVariantMap> expectedLines = linesBefore;
    for (QVariantMap &line : expectedLines) {
        line.insert("options", QVariant());
        line.insert("done_at", QVariant());
    }
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM order_items")), expectedLines);
    // The product reads as before: no option groups, allergens not declared.
    const QList<Product> products = service.getAllProducts();
    QCOMPARE(products.size(), 1);
    QCOMPARE(products[0].price, 450.0);
    QVERIFY(products[0].optionGroups.isEmpty());
    QVERIFY(products[0].allergens.empty());
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM users ORDER BY id")).size(), 2);

    // They read back without a number, and the file takes new orders.
    const QList<Order> orders = service.getOrders();
    // The most recent order comes first: orders[0] is order_2 of 09:05 and orders[1] is order_1 of
    // 09:00, which owns the single line. That is why the line is looked for at index 1.
    QCOMPARE(orders.size(), 2);
    QVERIFY(!orders[0].number.has_value());
    QVERIFY(!orders[0].serviceMode.has_value());
    QCOMPARE(orders[1].items.size(), 1);
    QVERIFY(orders[1].items[0].options.isEmpty());
    Order next;
    next.id = QStringLiteral("order_3");
    next.restaurantId = QStringLiteral("restaurant_1");
    // The counter's table was just added and is empty, so the first order stored now gets 1. The
    // two old orders have no number and do not count.
    QCOMPARE(service.storeOrder(next).number, std::optional<int>(1));

    // A second open changes nothing more.
    const QList<QVariantMap> schemaOnce = schemaSnapshot(db);
    // The first service still has the file open here. Adding columns and indexes must be skipped
    // when they are present, since running it twice would fail or change the snapshot.
    DatabaseService reopened(path);
    QCOMPARE(schemaSnapshot(reopened.database()), schemaOnce);
}

void TestDatabase::version1FileBackedUpFirst_data()
{
    QTest::addColumn<bool>("rowsOnlyInLog");
    QTest::newRow("write-ahead log not yet saved into the file") << true;
    QTest::newRow("rollback journal") << false;
}

void TestDatabase::version1FileBackedUpFirst()
{
    QFETCH(bool, rowsOnlyInLog);
    // The clock stands at a fixed moment so that the backup's name can be known in advance: 15
    // December 2026, 09:05:07.300 gives "20261215-090507". The milliseconds do not appear in the
    // name.
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7, 300), Qt::LocalTime));
    Clock::setInstance(&clock);
    // The clock is a local variable and must not stay registered after the case. The guard is
    // declared after it and therefore runs before it is destroyed, also when a failing check
    // returns early.
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });

    const QString path = newPath();
    writeVersion1File(path, true, rowsOnlyInLog);
    QList<QVariantMap> schemaBefore, ordersBefore, usersBefore;
    QMap<QString, qint64> countsBefore;
    {
        sql::Connection before(path);
        // Closing the last connection normally folds the log into the file and removes it. Without
        // this call, merely looking at the file would move the rows out of the log, and the case
        // would no longer test what its name says.
        if (rowsOnlyInLog)
            keepLogOnClose(before);
        schemaBefore = schemaSnapshot(before);
        ordersBefore = rows(before, QStringLiteral("SELECT * FROM orders"));
        usersBefore = rows(before, QStringLiteral("SELECT * FROM users ORDER BY id"));
        countsBefore = rowCounts(before);
    }
    QCOMPARE(countsBefore.value("orders"), 1);
    QCOMPARE(countsBefore.value("promotions"), 1);
    if (rowsOnlyInLog) {
        // A byte copy of the database file alone would have lost them.
        const QString copy = newPath("copy-of-the-file.db");
        // Shows that the preparation worked: the orders table is missing from the copied file, so
        // it exists in the log alone. A backup made by copying the file would pass the other row
        // of this case but fail here.
        QVERIFY(QFile::copy(path, copy));
        sql::Connection copied(copy);
        QVERIFY(!tableNames(copied).contains("orders"));
    }

    DatabaseService service(path);
    // Opens and upgrades the file while its console lines are collected, because the person at the
    // machine has to learn from them where the old data went.
    const QString console = consoleOf([&] { service.initialize(); });
    QCOMPARE(service.database().userVersion(), 2);
    QCOMPARE(rowCount(service.database(), "orders"), 0);

    const QString expectedName = QStringLiteral("restaurant_database.v1-20261215-090507.bak");
    // The whole list is compared, not just whether the name exists, so a second backup or a partly
    // written one under another name would fail.
    QCOMPARE(backupsIn(m_dir->path()), QStringList{expectedName});
    const QString backup = newPath(expectedName);
    QVERIFY2(console.contains(QDir::toNativeSeparators(backup)), qPrintable(console));
    QVERIFY2(console.contains("backed up"), qPrintable(console));

    // The backup is the file as it was: version, tables and rows.
    sql::Connection saved(backup, SQLITE_OPEN_READONLY);
    // Still version 1 with the old tables and rows, so the copy was made before the first change.
    // Opening it read-only keeps the check itself from altering it.
    QCOMPARE(saved.userVersion(), 1);
    QCOMPARE(schemaSnapshot(saved), schemaBefore);
    QCOMPARE(rowCounts(saved), countsBefore);
    QCOMPARE(rows(saved, QStringLiteral("SELECT * FROM orders")), ordersBefore);
    QCOMPARE(rows(saved, QStringLiteral("SELECT * FROM users ORDER BY id")), usersBefore);

    // Opening the upgraded file again makes no further backup.
    DatabaseService again(path);
    // The file is at version 2 now, so there is nothing to upgrade and nothing to save. A backup
    // at each start would fill the disk over time.
    const QString secondConsole = consoleOf([&] { again.initialize(); });
    QVERIFY2(!secondConsole.contains("backed up"), qPrintable(secondConsole));
    QCOMPARE(backupsIn(m_dir->path()), QStringList{expectedName});
}

void TestDatabase::existingBackupNotOverwritten_data()
{
    // What lies beside the file under the backup's names before the
    // upgrade: "<kind>:<suffix>", kind file, link (to nowhere) or journal
    // (a "-journal" left by a broken copy).
    QTest::addColumn<QStringList>("present");
    // The part between the time and ".bak". Empty means that the plain name was free; numbering
    // starts at "-2" for the second file of the same second.
    QTest::addColumn<QString>("expectedSuffix");

    QTest::newRow("name free") << QStringList{} << "";
    // An entry with nothing after the colon stands for the plain name, so "file:" creates the stem
    // plus ".bak" and "file:-2" the stem plus "-2.bak".
    QTest::newRow("a backup of the same second") << QStringList{"file:"} << "-2";
    QTest::newRow("two taken") << QStringList{"file:", "file:-2"} << "-3";
    // Names are tried in order and the first free one is used: with the plain name and "-3" taken,
    // the backup becomes "-2" rather than "-4".
    QTest::newRow("a later name taken: the first free one")
        << QStringList{"file:", "file:-3"} << "-2";
    // A test that follows links would call this name free, as the target does not exist, and the
    // backup would then be written wherever the link points.
    QTest::newRow("a link to nowhere is not followed") << QStringList{"link:"} << "-2";
    // By its name a "-journal" file belongs to the database beside it. SQLite could take it for
    // the unfinished work of the new backup and play it back, so a name with such a leftover
    // counts as taken.
    QTest::newRow("a journal under that name") << QStringList{"journal:"} << "-2";
}

void TestDatabase::existingBackupNotOverwritten()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expectedSuffix);
    ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58), Qt::LocalTime));
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });

    const QString path = newPath();
    writeVersion1File(path, false);
    const QString stem = newPath(QStringLiteral("restaurant_database.v1-20260102-235958"));
    const QByteArray kept = "an earlier backup: keep me";
    QStringList untouched; // files whose bytes must stay
    for (const QString &entry : std::as_const(present)) {
        // Splits at the colon: "file:-3" gives the kind "file" and the suffix "-3", while "link:"
        // gives an empty suffix.
        const QString kind = entry.section(':', 0, 0);
        const QString name = stem + entry.section(':', 1) + ".bak";
        if (kind == "link") {
            // Creates the link itself under the backup's name; its target lies in a folder that
            // does not exist. The last check of the case confirms that nothing was created there.
            QVERIFY(QFile::link(newPath("nowhere/target.bak"), name));
        } else {
            // For a journal the backup's own name stays free, so no ".bak" of that name exists.
            // The path is remembered in either case, to compare the bytes afterwards.
            QFile file(kind == "journal" ? name + "-journal" : name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
            untouched.append(file.fileName());
        }
    }

    DatabaseService service(path);
    // The captured text is dropped. The wrapper only keeps the backup message out of the test log.
    consoleOf([&] { service.initialize(); });
    QCOMPARE(service.database().userVersion(), 2);

    const QString backup = stem + expectedSuffix + ".bak";
    // The expected name must hold a complete version 1 database, not just exist: the version and
    // the one order are read from it.
    sql::Connection saved(backup, SQLITE_OPEN_READONLY);
    QCOMPARE(saved.userVersion(), 1);
    QCOMPARE(rowCount(saved, "orders"), 1);
    for (const QString &name : std::as_const(untouched)) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
    }
    QVERIFY(!QFileInfo::exists(newPath("nowhere/target.bak")));
}

void TestDatabase::failedBackupStopsTheOpen_data()
{
    // The name with 240 letters and ".db" has 243 characters, which fits the usual limit of 255
    // with room for SQLite's "-journal" at 251. The backup replaces ".db" with a part like
    // ".v1-20260102-235958.bak", 23 characters long, and reaches 263.
    QTest::addColumn<QString>("fileName");
    // In bytes, applied to the process while the service opens the file. 8192 stands in for a full
    // disk: the original is only read, but the copy cannot grow past that size.
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<QString>("reason");

    // The backup's name would be longer than the file system allows.
    QTest::newRow("name too long") << QString(240, u'r') + ".db" << qint64(0) << "too long";
    // No room for the copy: writing stops after two pages.
    QTest::newRow("disk full") << kFileName << qint64(8192) << "File too large";
}

void TestDatabase::failedBackupStopsTheOpen()
{
    QFETCH(QString, fileName);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, reason);

    const QString path = newPath(fileName);
    writeVersion1File(path, true);
    QList<QVariantMap> schemaBefore, usersBefore;
    QMap<QString, qint64> countsBefore;
    {
        sql::Connection before(path);
        schemaBefore = schemaSnapshot(before);
        usersBefore = rows(before, QStringLiteral("SELECT * FROM users ORDER BY id"));
        countsBefore = rowCounts(before);
    }

    DatabaseService service(path);
    std::optional<sql::DatabaseError> error;
    {
        rlimit saved{};
        if (fileSizeLimit > 0) {
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            // Writing past the limit raises this signal, whose default action ends the process.
            // Ignored, the write returns an error instead, which is how a full disk would appear
            // to SQLite.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Only the soft limit is lowered. A process may raise it again up to the hard limit
            // without special rights, so the guard can put it back.
            limited.rlim_cur = rlim_t(fileSizeLimit);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        // Lifts the limit at the end of this block, before the checks: they open the database
        // again, and the last step needs room for a real backup. It acts only if a limit was set,
        // since otherwise the saved value was never filled in.
        const auto restore = qScopeGuard([&] {
            if (fileSizeLimit > 0) {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, SIG_DFL);
            }
        });
        error = errorOf([&] { service.initialize(); });
    }
    QVERIFY(error.has_value());
    // The message has to cover three things for whoever reads it: what was attempted, the reason
    // given by the system, and that the data is untouched. Other wording means changing these
    // checks too.
    QVERIFY2(error->message().startsWith("Cannot back up the version 1 database"),
             qPrintable(error->message()));
    QVERIFY2(error->message().contains(reason, Qt::CaseInsensitive), qPrintable(error->message()));
    QVERIFY2(error->message().endsWith("Nothing was changed."), qPrintable(error->message()));
    // Nothing dropped, no partial copy left.
    {
        sql::Connection db(path);
        // The old version number and tables are still there, so the upgrade did not go ahead
        // without its backup. The empty list of backups shows that a copy begun before the limit
        // struck was removed again.
        QCOMPARE(db.userVersion(), 1);
        QCOMPARE(schemaSnapshot(db), schemaBefore);
        QCOMPARE(rowCounts(db), countsBefore);
        QCOMPARE(rows(db, QStringLiteral("SELECT * FROM users ORDER BY id")), usersBefore);
        QCOMPARE(backupsIn(m_dir->path()), QStringList{});
    }

    // Still closed: the next use tries again, and gets through once there
    // is room.
    const bool roomNow = fileSizeLimit > 0;
    // The limit is gone but the long name is still too long, so only the disk case can succeed
    // now. The error passes through consoleOf(), whose guard restores the output on the way to
    // errorOf(). Using the same service object shows that a failed open leaves it ready for
    // another try.
    QCOMPARE(!errorOf([&] { consoleOf([&] { service.database(); }); }).has_value(), roomNow);
    QCOMPARE(backupsIn(m_dir->path()).size(), roomNow ? 1 : 0);
}

void TestDatabase::reopeningVersion2ChangesNothing()
{
    const QString path = newPath();
    {
        DatabaseService first(path);
        run(first.database(),
            QStringLiteral("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, "
                           "sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {"cat_1", "Boissons", "Drinks", "مشروبات", "", 2, "t", "t"});
    }
    QList<QVariantMap> schemaBefore, categoriesBefore;
    {
        // Undo the persistent setting, to see it applied again.
        sql::Connection db(path);
        // The journal mode is kept in the file, so it can be changed from outside. Leaving
        // write-ahead mode needs the file to itself, which is why the first service was destroyed
        // at the end of its block.
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode=DELETE")).toString(),
                 QStringLiteral("delete"));
        schemaBefore = schemaSnapshot(db);
        categoriesBefore = rows(db, QStringLiteral("SELECT * FROM categories"));
    }

    DatabaseService second(path);
    sql::Connection &db = second.database();

    QCOMPARE(db.userVersion(), 2);
    // Opening a current file applies the connection settings but creates and drops nothing. The
    // stored category shows that the tables were not rebuilt.
    QCOMPARE(schemaSnapshot(db), schemaBefore);
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM categories")), categoriesBefore);
    QCOMPARE(categoriesBefore.size(), 1);
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA busy_timeout")).toLongLong(), 30000);
    // FULL: every commit is on the disk before it returns.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toLongLong(), 2);
}

// A second program on the machine holds the write lock while this one
// starts: the open waits for it instead of failing at once.
void TestDatabase::openWaitsForAnotherWriter()
{
    const QString path = newPath();
    {
        // A temporary service creates the file and is destroyed at once, so the lock below meets a
        // finished version 2 database and not an upgrade.
        DatabaseService(path).database();
    }

    sql::Connection other(path);
    // IMMEDIATE takes the write lock right away instead of at the first write, so it is held for
    // certain before the service begins to open the file.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.exec(QStringLiteral("INSERT INTO orders (id, restaurant_id, total_price, status, "
                              "created_at, updated_at) VALUES ('order_1', 'r', 1.0, 'pending', "
                              "'t', 't')"));
    // Commits after 300 ms, far less than the 30 seconds the service is willing to wait. Until
    // join() this thread alone uses the connection.
    std::thread writer([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec(QStringLiteral("COMMIT"));
    });

    DatabaseService service(path);
    bool opened = false;
    // The error is caught here so that the thread is joined on both paths. QFAIL returns from the
    // case, and destroying a thread that was not joined ends the program.
    try {
        service.database();
        opened = true;
    } catch (const sql::DatabaseError &error) {
        writer.join();
        QFAIL(qPrintable(error.message()));
    }
    writer.join();
    QVERIFY(opened);
    // One row: the other program's order was committed while the service waited and is seen by it.
    QCOMPARE(scalar(service.database(), QStringLiteral("SELECT count(*) FROM orders")).toInt(), 1);
}

void TestDatabase::failedUpgradeRollsBack_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("obstacle");
    // A fragment that ties the failure to the intended obstacle. For the view, SQLite itself
    // answers DROP TABLE with the hint to use DROP VIEW; in the other two rows the message carries
    // the name that was in the way.
    QTest::addColumn<QString>("expectedMessage");

    // Dropping the old tables stops at promotions, which is a view.
    QTest::newRow("version 1, promotions is a view")
        << 1 << "CREATE VIEW promotions AS SELECT id FROM categories"
        << "DROP VIEW";
    // The old tables are dropped and six are created again before
    // sync_queue meets an index of that name on a table that is kept.
    QTest::newRow("version 1, an index is named sync_queue")
        << 1 << "CREATE INDEX sync_queue ON users (role)"
        << "sync_queue";
    // A new file where products already exists: creation stops after
    // categories.
    QTest::newRow("version 0, products already exists")
        << 0 << "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT)"
        << "products";
}

void TestDatabase::failedUpgradeRollsBack()
{
    QFETCH(int, version);
    QFETCH(QString, obstacle);
    QFETCH(QString, expectedMessage);

    const QString path = newPath();
    QList<QVariantMap> schemaBefore, usersBefore;
    QMap<QString, qint64> countsBefore;
    {
        // Version 1 gets its old tables without the optional ones, which leaves the names
        // promotions and sync_queue free for the obstacles. The other branch sets no version, so
        // the file reads as 0 like a new one, though it already holds users.
        if (version == 1) {
            writeVersion1File(path, false);
        } else {
            sql::Connection db(path);
            addUsersAndAuditEntries(db);
        }
        sql::Connection db(path);
        // The obstacle is added before the snapshots, so it is part of the state that must come
        // back.
        db.exec(obstacle);
        schemaBefore = schemaSnapshot(db);
        usersBefore = rows(db, QStringLiteral("SELECT * FROM users ORDER BY id"));
        countsBefore = rowCounts(db);
        QCOMPARE(db.userVersion(), version);
    }

    DatabaseService service(path);
    const auto error = errorOf([&] { service.database(); });
    QVERIFY(error.has_value());
    QVERIFY2(error->message().contains(expectedMessage), qPrintable(error->message()));
    // Still closed: the next use tries again and fails the same way.
    QVERIFY(errorOf([&] { service.database(); }).has_value());

    sql::Connection db(path);
    // Everything the open did before it failed has to be undone together: dropped tables are back
    // with their rows, tables created so far are gone, and the version is the old one. A step
    // moved outside the transaction would show up here.
    QCOMPARE(db.userVersion(), version);
    QCOMPARE(schemaSnapshot(db), schemaBefore);
    QCOMPARE(rowCounts(db), countsBefore);
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM users ORDER BY id")), usersBefore);
}

void TestDatabase::unopenablePathThrows_data()
{
    QTest::addColumn<QString>("relativePath");

    // Each row names a path that the files prepared in the test make unusable in a different way:
    // "blocker" is a regular file where a folder is needed, "folder.db" a directory, and
    // "garbage.db" a file without a database in it.
    QTest::newRow("directory is a regular file") << "blocker/" + kFileName;
    QTest::newRow("a parent directory is a regular file") << "blocker/velmo/" + kFileName;
    QTest::newRow("file is a directory") << "folder.db";
    QTest::newRow("file is not a database") << "garbage.db";
}

void TestDatabase::unopenablePathThrows()
{
    QFETCH(QString, relativePath);

    {
        // The block closes both files, which writes out their contents, before the service looks
        // at them.
        QFile blocker(newPath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a directory");
        QFile garbage(newPath("garbage.db"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // The sentence is 34 bytes long, so 64 times gives 2176, more than the 100 bytes of a
        // database header. The file must not be empty: SQLite takes a zero-byte file for a new
        // database, and the service has a separate path for that.
        garbage.write(QByteArray("These bytes are no SQLite header. ").repeated(64));
        QVERIFY(QDir(m_dir->path()).mkdir("folder.db"));
    }

    DatabaseService service(newPath(relativePath));
    // Called twice on the same service through both entry points. The second call must report the
    // failure again instead of treating the file as open after the first.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service.database());
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service.initialize());
}

void TestDatabase::failedOpenIsRetried()
{
    // A regular file stands where the service needs its folder "data", so neither the folder nor
    // the database in it can be created.
    const QString blocker = newPath("data");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DatabaseService service(newPath("data/" + kFileName));
    const auto error = errorOf([&] { service.initialize(); });
    QVERIFY(error.has_value());
    QCOMPARE(error->code(), SQLITE_CANTOPEN);

    // With the obstacle gone the same service object succeeds, so a program does not have to be
    // restarted after the cause has been removed.
    QVERIFY(QFile::remove(blocker));
    sql::Connection &db = service.database();
    QCOMPARE(db.userVersion(), 2);
    QCOMPARE(tableNames(db).size(), kServiceTables.size());
}

void TestDatabase::instanceIsProcessWide()
{
    const QByteArray dataDir = QFile::encodeName(newPath("machine/VelmoFastFood"));
    // Set before instance() is first called and kept until the file exists, so the shared object
    // settles on the temporary directory and not on the machine's real data. No other case here
    // uses instance(), as its object outlives the case.
    qputenv("VELMO_DATA_DIR", dataDir);
    DatabaseService &first = DatabaseService::instance();
    DatabaseService &second = DatabaseService::instance();
    QCOMPARE(&first, &second);
    QCOMPARE(first.filePath(), paths::databaseFile());

    first.initialize();
    qunsetenv("VELMO_DATA_DIR");
    QVERIFY(QFileInfo(QFile::decodeName(dataDir) + "/" + kFileName).isFile());
    // The variable is already unset at this point, yet the same object and connection come back.
    // The path is not worked out anew on later calls.
    QCOMPARE(&DatabaseService::instance().database(), &first.database());
    QCOMPARE(first.database().userVersion(), 2);
}

// A file that cannot take orders is refused at open, before anything is
// changed: one cut short at its end (a copy that stopped, a full disk), one
// with pages overwritten by garbage, one that can only be read. The refusal
// says why, and the file keeps every byte it had, however often the open is
// tried again.
void TestDatabase::fileThatCannotTakeOrdersIsRefusedAsItIs_data()
{
    QTest::addColumn<QString>("damage");
    // Part of the message expected. Damage and missing write access are told apart, since they
    // call for different remedies.
    QTest::addColumn<QString>("said");
    QTest::newRow("cut short at its end") << "cut"
                                          << "The database file is damaged";
    QTest::newRow("garbage pages") << "garbage"
                                   << "The database file is damaged";
    QTest::newRow("a read-only file") << "read-only"
                                      << "can only be read";
}

void TestDatabase::fileThatCannotTakeOrdersIsRefusedAsItIs()
{
    QFETCH(QString, damage);
    QFETCH(QString, said);
    const QString path = newPath();
    // Read from the database itself, because both kinds of damage are placed on page boundaries.
    int pageSize = 0;
    {
        // A file of a few hundred pages: orders, their lines, their tickets.
        DatabaseService service(path);
        // One order is reused with a new id each time. The 120-character product name makes every
        // line long, so 400 of them fill enough pages for the damage to hit stored data.
        Order order;
        order.restaurantId = QStringLiteral("restaurant_1");
        order.items = {
            CartItem{Product::lineProduct(QStringLiteral("prod_1"), QString(120, u'x'), 2.5), 1}};
        order.totalPrice = 2.5;
        for (int i = 0; i < 400; ++i) {
            order.id = QStringLiteral("order_%1").arg(i);
            service.storeOrder(order);
        }
        pageSize = scalar(service.database(), QStringLiteral("PRAGMA page_size")).toInt();
        // Moves all pages into the database file and empties the log. Otherwise the size measured
        // next would be too small, and undamaged copies of the pages could still be read from the
        // log.
        service.database().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile file(path);
    const qint64 pages = file.size() / pageSize;
    // A precondition of the case: with only a few pages, the middle of the file could still belong
    // to the schema and the damage would be of another kind.
    QVERIFY(pages > 50);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == QLatin1String("cut")) {
        // Keeps three quarters in whole pages: of 200 pages, 150 remain. The file still begins
        // with an intact header, so it opens as a database and only a closer look finds that its
        // end is missing.
        QVERIFY(file.resize((pages - pages / 4) * pageSize));
    } else if (damage == QLatin1String("garbage")) {
        // Pages of the orders' tree and its indexes, past the schema.
        QVERIFY(file.seek(pages / 2 * pageSize));
        QByteArray garbage;
        // Fills four pages with a fixed pattern, the same on each run: it starts with 13 and 151.
        // The product stays within an int even with SQLite's largest page of 65536 bytes, where i
        // ends at 262143.
        for (int i = 0; i < 4 * pageSize; ++i)
            garbage.append(char((i * 7919 + 13) % 251));
        QCOMPARE(file.write(garbage), garbage.size());
    }
    file.close();
    // Kept outside the if so that it lives to the end of the case and the file stays read-only
    // during both attempts. Where the file cannot be made read-only the row is skipped instead of
    // failing.
    std::optional<test::ReadOnlyFile> readOnly;
    if (damage == QLatin1String("read-only")) {
        readOnly.emplace(path);
        if (!readOnly->error().isEmpty())
            QSKIP(qPrintable(readOnly->error()));
    }
    // Taken after the damage and before the service exists, so any difference later comes from the
    // attempts to open.
    const QByteArray before = test::fileDigest(path);

    DatabaseService service(path);
    // The second round shows that the first one changed neither the file nor the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = errorOf([&] { service.database(); });
        QVERIFY(error.has_value());
        QVERIFY2(error->message().contains(said), qPrintable(error->message()));
        QVERIFY2(error->message().contains(QStringLiteral("left as it is")),
                 qPrintable(error->message()));
        QCOMPARE(test::fileDigest(path), before);
    }
    // The refused file was not moved aside as an empty one would be.
    QVERIFY(!service.takeEmptyFileKeptAs());
}

// A zero-byte file is no database: SQLite would silently start a new one
// in its place. It is kept under a name of its own beside it (with its log,
// when one is there), said on the console, and a new file is made; the
// service tells the kept name once, for the audit log.
void TestDatabase::emptyFileIsKeptAsideAndReplaced_data()
{
    // Whether a file already has the name under which the empty one would be kept, so that a
    // numbered name is needed.
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<bool>("withLog");
    QTest::newRow("alone") << false << false;
    QTest::newRow("its name already taken") << true << false;
    QTest::newRow("with a log beside it") << false << true;
}

void TestDatabase::emptyFileIsKeptAsideAndReplaced()
{
    QFETCH(bool, nameTaken);
    QFETCH(bool, withLog);
    ManualClock clock(QDateTime(QDate(2026, 4, 7), QTime(6, 15, 9)));
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    const QString path = newPath();
    // The time is appended to the complete file name, so it follows ".db"; the version 1 backups,
    // by contrast, drop that ending. 7 April 2026, 06:15:09 becomes "20260407-061509".
    const QString stem = path + QStringLiteral(".empty-20260407-061509");
    const auto write = [](const QString &name, const QByteArray &bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Opening for writing and storing no bytes leaves a file of size zero, as after a crash before
    // the first page was written.
    write(path, {});
    if (nameTaken)
        write(stem, "taken");
    if (withLog)
        write(path + QStringLiteral("-wal"), "a log of no use to a new file");
    const QString kept = nameTaken ? stem + QStringLiteral("-2") : stem;

    DatabaseService service(path);
    // The person at the machine is told that the file was empty and under which name it was kept,
    // so both are looked for.
    const QString console = consoleOf([&] { service.database(); });
    QVERIFY2(console.contains(QStringLiteral("was empty (0 bytes)")) && console.contains(kept),
             qPrintable(console));
    QCOMPARE(QFileInfo(kept).size(), 0);
    // "taken" has five letters, so this size means the earlier file was not overwritten.
    if (nameTaken)
        QCOMPARE(QFileInfo(stem).size(), 5);
    // The log moves along with the file it belonged to, under the kept name plus "-wal". In the
    // rows without a log none may appear there.
    QCOMPARE(QFileInfo::exists(kept + QStringLiteral("-wal")), withLog);
    // A new database in its place, ready for orders.
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(service.database().userVersion(), 2);
    QCOMPARE(tableNames(service.database()).size(), kServiceTables.size());
    // Asking returns the name and clears it, so the second call gets nothing. A caller that needs
    // it more than once has to store it, and the event is recorded once rather than at each query.
    QCOMPARE(service.takeEmptyFileKeptAs(), std::optional<QString>(kept));
    QCOMPARE(service.takeEmptyFileKeptAs(), std::nullopt);

    // The next open finds a database: nothing more is kept.
    DatabaseService again(path);
    again.database();
    QCOMPARE(again.takeEmptyFileKeptAs(), std::nullopt);
}

// Once nothing has been written for the idle period, the write-ahead log is
// folded into the file and cut to zero bytes; a write starts the period
// again.
void TestDatabase::idleCheckpointTruncatesTheLog()
{
    const QString path = newPath();
    const QString log = path + QStringLiteral("-wal");
    DatabaseService service(path);
    service.database();
    IdleCheckpoint checkpoint(service);
    // In milliseconds; shortened so that the case does not wait for the normal idle period.
    checkpoint.setIdleInterval(300);
    // The spy is connected before start(), so not even the first signal can be missed.
    QSignalSpy truncated(&checkpoint, &IdleCheckpoint::truncated);
    checkpoint.start();

    Order order;
    order.restaurantId = QStringLiteral("restaurant_1");
    // The loop returns to no event loop between orders, so no timer can fire in between and the
    // twenty writes count as one busy stretch.
    for (int i = 0; i < 20; ++i) {
        order.id = QStringLiteral("order_%1").arg(i);
        service.storeOrder(order);
    }
    QVERIFY(QFileInfo(log).size() > 0);
    // Waiting runs the event loop, which the idle check needs. The 5 seconds are only an upper
    // bound for slow machines; the call returns as soon as the signal arrives.
    QVERIFY(truncated.wait(5000));
    QCOMPARE(QFileInfo(log).size(), 0);
    // Read after the log was cut to zero, so all twenty orders must have reached the database file
    // before.
    QCOMPARE(scalar(service.database(), QStringLiteral("SELECT count(*) FROM orders")).toInt(), 20);
    // Written again: one more checkpoint once idle again, none meanwhile.
    order.id = QStringLiteral("order_last");
    service.storeOrder(order);
    QVERIFY(QFileInfo(log).size() > 0);
    QVERIFY(truncated.wait(5000));
    QCOMPARE(truncated.count(), 2);
    QCOMPARE(QFileInfo(log).size(), 0);
    // Longer than the 300 ms of the idle period without another write. The count stays at 2, so an
    // empty log is not folded again and again.
    QTest::qWait(400);
    QCOMPARE(truncated.count(), 2);
}

// Another connection still reading an older state of the file holds the
// log: the checkpoint gives up at once rather than wait (the screen runs on
// this thread), and succeeds at a later check once the reader is done.
void TestDatabase::idleCheckpointNeverWaits()
{
    const QString path = newPath();
    const QString log = path + QStringLiteral("-wal");
    DatabaseService service(path);
    Order order;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.id = QStringLiteral("order_1");
    service.storeOrder(order);

    sql::Connection reader(path);
    // A plain BEGIN takes no lock and fixes no state yet; the SELECT after it does. Without that
    // read the connection would not hold the log at all, and the checkpoint would go through.
    reader.exec(QStringLiteral("BEGIN"));
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM orders")).toInt(), 1);
    order.id = QStringLiteral("order_2");
    // In write-ahead mode the write succeeds beside the open reader. The new order lies in the log
    // behind the state the reader holds, so the log cannot be emptied.
    service.storeOrder(order);

    // Called directly first, to see the outcome itself instead of just a missing signal. Busy is
    // an expected answer here and not an error, and the log keeps its contents.
    QCOMPARE(IdleCheckpoint::checkpointNow(service.database()), IdleCheckpoint::Outcome::busy);
    QVERIFY(QFileInfo(log).size() > 0);
    // The connection's own wait is as it was.
    QCOMPARE(scalar(service.database(), QStringLiteral("PRAGMA busy_timeout")).toInt(), 30000);

    IdleCheckpoint checkpoint(service);
    checkpoint.setIdleInterval(150);
    QSignalSpy truncated(&checkpoint, &IdleCheckpoint::truncated);
    checkpoint.start();
    // Four idle periods pass with the reader in place. The checks in that time must report nothing
    // and must not stop trying.
    QTest::qWait(600);
    QCOMPARE(truncated.count(), 0);
    // Ends the reader's hold on the old state. No further write follows, so the success comes from
    // a repeated check and not from a new idle period started by a write.
    reader.exec(QStringLiteral("COMMIT"));
    QVERIFY(truncated.wait(5000));
    QCOMPARE(QFileInfo(log).size(), 0);
}

// ---------------------------------------------------------------------------
// SQLite layer

void TestDatabase::bindAndReadBack_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedAs");
    // Integers of any width, and booleans, come back as 64-bit values, so 42 bound as an int is
    // expected as 42LL.
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("int") << QVariant(42) << "integer" << QVariant(42LL);
    // 2 to the power of 40 does not fit into 32 bits and would come back changed if it were bound
    // or read as an int.
    QTest::newRow("large integer")
        << QVariant(qint64(1) << 40) << "integer" << QVariant(qlonglong(qint64(1) << 40));
    QTest::newRow("negative integer") << QVariant(-7LL) << "integer" << QVariant(-7LL);
    QTest::newRow("unsigned") << QVariant(7u) << "integer" << QVariant(7LL);
    QTest::newRow("true") << QVariant(true) << "integer" << QVariant(1LL);
    QTest::newRow("false") << QVariant(false) << "integer" << QVariant(0LL);
    QTest::newRow("double") << QVariant(450.75) << "real" << QVariant(450.75);
    QTest::newRow("text in three scripts") << QVariant(QStringLiteral("Café ☕ قهوة")) << "text"
                                           << QVariant(QStringLiteral("Café ☕ قهوة"));
    QTest::newRow("empty text") << QVariant(QString("")) << "text" << QVariant(QString(""));
    // A null QString is stored as empty text and not as NULL. To store NULL the variant must be
    // invalid or hold nullptr, as in the next two rows; code filling a nullable column has to
    // choose between them.
    QTest::newRow("null QString as text") << QVariant(QString()) << "text" << QVariant(QString(""));
    QTest::newRow("invalid variant") << QVariant() << "null" << QVariant();
    QTest::newRow("nullptr") << QVariant::fromValue(nullptr) << "null" << QVariant();
    // The length is given because the first byte is zero, which would end the array at once if it
    // were measured as a C string.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3)) << "blob"
                           << QVariant(QByteArray("\x00\x01\xff", 3));
}

void TestDatabase::bindAndReadBack()
{
    QFETCH(QVariant, value);
    QFETCH(QString, storedAs);
    QFETCH(QVariant, readBack);

    sql::Connection db(newPath());
    // A column without a declared type has no affinity, so SQLite keeps the value in the form it
    // was bound. With TEXT, for example, the number 42 would be stored as text and typeof() would
    // say nothing about the binding.
    db.exec(QStringLiteral("CREATE TABLE t (v)"));
    sql::Statement insert = db.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)"));
    insert.bind(1, value);
    insert.run();

    sql::Statement select = db.prepare(QStringLiteral("SELECT v, typeof(v) AS kind FROM t"));
    QVERIFY(select.step());
    // Parameters are counted from 1 but result columns from 0, so index 1 is the typeof() column.
    QCOMPARE(select.columnText(1), storedAs);
    const QVariant actual = select.columnValue(0);
    // Type and null state are compared separately, as comparing variants may convert between
    // types, and the difference between empty text and NULL must not be lost.
    QCOMPARE(actual.typeId(), readBack.typeId());
    QCOMPARE(actual.isNull(), readBack.isNull());
    QCOMPARE(actual, readBack);
    QCOMPARE(select.row().value("v"), readBack);
    QVERIFY(!select.step());
}

void TestDatabase::bindOverloadsStoreTheExpectedType()
{
    sql::Connection db(newPath());
    // Numbered parameters can be used twice, so seven bindings give twelve columns. Parameters 4
    // and 7 appear only inside typeof(), which shifts the later ones: ?5 is read at columns 7 and
    // 8, ?6 at 9 and 10, and ?7 at 11.
    sql::Statement s = db.prepare(QStringLiteral(
        "SELECT typeof(?1), ?1, typeof(?2), ?2, typeof(?3), ?3, typeof(?4), typeof(?5), ?5, "
        "typeof(?6), ?6, typeof(?7)"));
    QCOMPARE(s.parameterCount(), 7);
    s.bind(1, "Menu") // a literal is text, not a boolean
        .bind(2, true)
        .bind(3, 2.5)
        .bind(4, nullptr)
        .bind(5, qint64(9'000'000'000))
        .bind(6, QString())
        .bindNull(7);
    QVERIFY(s.step());
    QCOMPARE(s.columnText(0), "text");
    QCOMPARE(s.columnText(1), "Menu");
    QCOMPARE(s.columnText(2), "integer");
    QCOMPARE(s.columnInt(3), 1);
    QCOMPARE(s.columnText(4), "real");
    QCOMPARE(s.columnDouble(5), 2.5);
    QCOMPARE(s.columnText(6), "null");
    QCOMPARE(s.columnText(7), "integer");
    // Nine thousand million exceeds 32 bits, so it has to be read through the 64-bit accessor.
    QCOMPARE(s.columnInt64(8), qint64(9'000'000'000));
    QCOMPARE(s.columnText(9), "text");
    QVERIFY(!s.isNull(10));
    QCOMPARE(s.columnText(11), "null");
}

void TestDatabase::rowMapsColumnNamesToValues()
{
    sql::Connection db(newPath());
    db.exec(QStringLiteral("CREATE TABLE p (id TEXT, price REAL, qty INTEGER, note TEXT)"));
    run(db, QStringLiteral("INSERT INTO p VALUES (?, ?, ?, ?)"), {"prod_1", 3.5, 2, QVariant()});
    run(db, QStringLiteral("INSERT INTO p VALUES (?, ?, ?, ?)"), {"prod_2", 1.0, 5, "x"});

    const QList<QVariantMap> all =
        rows(db, QStringLiteral("SELECT id, price, qty, note, qty * price AS total FROM p "
                                "ORDER BY id"));
    QCOMPARE(all.size(), 2);
    // The map sorts its keys, so the order of the SELECT is lost. Code that needs the columns in
    // order has to use the indexed accessors.
    QCOMPARE(all[0].keys(), (QStringList{"id", "note", "price", "qty", "total"}));
    QCOMPARE(all[0].value("id").typeId(), QMetaType::QString);
    QCOMPARE(all[0].value("price").typeId(), QMetaType::Double);
    QCOMPARE(all[0].value("qty").typeId(), QMetaType::LongLong);
    // The key of a NULL column is present with an invalid value. contains() is therefore no test
    // for NULL.
    QVERIFY(!all[0].value("note").isValid());
    // A computed column appears under its alias: 2 times 3.5 is 7.0.
    QCOMPARE(all[0].value("total").toDouble(), 7.0);
    QCOMPARE(all[1].value("note").toString(), "x");
    QCOMPARE(all[1].value("qty").toLongLong(), 5);
}

void TestDatabase::releasedStatementComesBackClean()
{
    sql::Connection db(newPath());
    db.exec(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2), (3);"));
    // The same text is prepared again below, which is what makes the connection's reused statement
    // the subject of the case.
    const QString text = QStringLiteral("SELECT ?, v FROM t ORDER BY v");
    {
        sql::Statement s = db.prepare(text);
        s.bind(1, 5);
        QVERIFY(s.step()); // left mid-way, with a binding
        QCOMPARE(s.columnInt(1), 1);
    }
    // The reused statement starts from the first row with no binding.
    sql::Statement again = db.prepare(text);
    // Without a reset on release this step would go on to the second row, and the parameter would
    // still be 5 instead of NULL.
    QVERIFY(again.step());
    QVERIFY(again.isNull(0));
    QCOMPARE(again.columnInt(1), 1);
    again.reset();
    again.bind(1, 8);
    int seen = 0;
    while (again.step()) {
        QCOMPARE(again.columnInt(0), 8);
        ++seen;
    }
    // All three rows are seen, so reset() went back to the start although one row had already been
    // read.
    QCOMPARE(seen, 3);
    // reset keeps bindings; clearBindings drops them.
    again.reset();
    QVERIFY(again.step());
    QCOMPARE(again.columnInt(0), 8);
    again.reset();
    again.clearBindings();
    QVERIFY(again.step());
    QVERIFY(again.isNull(0));
}

void TestDatabase::sameStatementPreparedTwiceAtOnce()
{
    sql::Connection db(newPath());
    db.exec(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (1), (2);"));
    const QString text = QStringLiteral("SELECT v FROM t WHERE v >= ? ORDER BY v");
    sql::Statement outer = db.prepare(text);
    outer.bind(1, 1);
    QStringList pairs;
    while (outer.step()) {
        // Same text while the outer statement is in the middle of its rows. The inner one needs a
        // handle of its own: sharing it would replace the outer binding and position, and the
        // outer loop would lose its place.
        sql::Statement inner = db.prepare(text);
        inner.bind(1, outer.columnInt(0));
        while (inner.step())
            pairs.append(QStringLiteral("%1-%2").arg(outer.columnInt(0)).arg(inner.columnInt(0)));
    }
    // Outer row 1 pairs with 1 and 2, outer row 2 only with 2, because the inner query starts at
    // the outer value.
    QCOMPARE(pairs, (QStringList{"1-1", "1-2", "2-2"}));
}

void TestDatabase::statementOutlivesItsConnection()
{
    auto db = std::make_unique<sql::Connection>(newPath());
    db->exec(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (4);"));
    sql::Statement s = db->prepare(QStringLiteral("SELECT v FROM t"));
    // Destroys the connection while the statement still exists. The statement must keep the open
    // database alive by itself, so the order in which callers let go of the two does not matter.
    db.reset();
    QVERIFY(s.step());
    QCOMPARE(s.columnInt(0), 4);
}

void TestDatabase::errorsCarryCodeAndMessage_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("params");
    // The full SQLite result code, as defined by its constants. The plain code is derived from it
    // in the test and needs no column.
    QTest::addColumn<int>("extendedCode");
    QTest::addColumn<QString>("message");

    const QString table = QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT NOT NULL);"
                                         "INSERT INTO t VALUES ('a', 'x');");
    QTest::newRow("syntax") << table << "SELEC 1" << QVariantList{} << SQLITE_ERROR
                            << "syntax error";
    QTest::newRow("missing table") << table << "SELECT * FROM nowhere" << QVariantList{}
                                   << SQLITE_ERROR << "no such table: nowhere";
    QTest::newRow("primary key") << table << "INSERT INTO t VALUES (?, ?)" << QVariantList{"a", "y"}
                                 << SQLITE_CONSTRAINT_PRIMARYKEY
                                 << "UNIQUE constraint failed: t.id";
    QTest::newRow("not null") << table << "INSERT INTO t VALUES (?, ?)"
                              << QVariantList{"b", QVariant()} << SQLITE_CONSTRAINT_NOTNULL
                              << "NOT NULL constraint failed: t.v";
    // Two values for one placeholder: binding the second has no parameter to go to and must fail
    // instead of being ignored.
    QTest::newRow("parameter out of range")
        << table << "SELECT ?" << QVariantList{1, 2} << SQLITE_RANGE << "column index out of range";
    // A date has no storage form of its own in SQLite. It is refused with its type name in the
    // message, so callers must convert dates to text first.
    QTest::newRow("unsupported value type")
        << table << "SELECT ?" << QVariantList{QVariant(QDate(2024, 1, 1))} << SQLITE_MISMATCH
        << "QDate";
    // A comment alone compiles without a syntax error but yields no statement to run. Reporting it
    // as an error keeps an empty statement from passing for a successful one.
    QTest::newRow("no statement") << table << "  -- nothing" << QVariantList{} << SQLITE_MISUSE
                                  << "No statement";
}

void TestDatabase::errorsCarryCodeAndMessage()
{
    QFETCH(QString, setup);
    QFETCH(QString, statement);
    QFETCH(QVariantList, params);
    QFETCH(int, extendedCode);
    QFETCH(QString, message);

    sql::Connection db(newPath());
    db.exec(setup);
    const auto error = errorOf([&] { run(db, statement, params); });
    QVERIFY(error.has_value());
    QCOMPARE(error->extendedCode(), extendedCode);
    // The low byte of an extended code is the plain one: SQLITE_CONSTRAINT_PRIMARYKEY is 1555,
    // which is 6 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
    QCOMPARE(error->code(), extendedCode & 0xff);
    QVERIFY2(error->message().contains(message), qPrintable(error->message()));
    QCOMPARE(QString::fromStdString(error->what()), error->message());
    // The connection stays usable.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 1);
}

void TestDatabase::transactionEndsWithItsScope_data()
{
    QTest::addColumn<bool>("commit");
    QTest::addColumn<bool>("throwInside");
    QTest::addColumn<qint64>("rowsAfter");

    QTest::newRow("committed") << true << false << 1LL;
    QTest::newRow("left without commit") << false << false << 0LL;
    QTest::newRow("left by a failure") << false << true << 0LL;
}

void TestDatabase::transactionEndsWithItsScope()
{
    QFETCH(bool, commit);
    QFETCH(bool, throwInside);
    QFETCH(qint64, rowsAfter);

    sql::Connection db(newPath());
    db.exec(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY)"));
    // The lambda is the scope under test: the transaction object is destroyed at its end, either
    // normally or while the exception passes through, before errorOf() returns.
    const auto error = errorOf([&] {
        sql::Transaction transaction(db);
        QVERIFY(db.inTransaction());
        run(db, QStringLiteral("INSERT INTO t VALUES (?)"), {"a"});
        // The same key a second time throws out of the scope with the first insert still pending.
        // That row must vanish too, so the count afterwards is 0 and not 1.
        if (throwInside)
            run(db, QStringLiteral("INSERT INTO t VALUES (?)"), {"a"}); // duplicate key
        if (commit)
            transaction.commit();
        // Still active without a commit, so the rollback seen later comes from the destructor. In
        // the failing row this line is not reached.
        QCOMPARE(transaction.isActive(), !commit);
    });
    QCOMPARE(error.has_value(), throwInside);
    QVERIFY(!db.inTransaction());
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM t")).toLongLong(), rowsAfter);
    // A further transaction can begin.
    sql::Transaction next(db);
    next.commit();
}

void TestDatabase::transactionModesLockOtherConnections_data()
{
    QTest::addColumn<sql::Transaction::Mode>("mode");
    QTest::addColumn<bool>("readBlocked");
    // Whether a write from the other connection is refused. A deferred transaction takes no lock
    // until its first statement, an immediate one reserves writing, and an exclusive one in this
    // journal mode also shuts out reading.
    QTest::addColumn<bool>("writeBlocked");

    QTest::newRow("deferred") << sql::Transaction::Mode::Deferred << false << false;
    QTest::newRow("immediate") << sql::Transaction::Mode::Immediate << false << true;
    QTest::newRow("exclusive") << sql::Transaction::Mode::Exclusive << true << true;
}

void TestDatabase::transactionModesLockOtherConnections()
{
    QFETCH(sql::Transaction::Mode, mode);
    QFETCH(bool, readBlocked);
    QFETCH(bool, writeBlocked);

    // Rollback journal (the default): an exclusive lock also keeps readers out.
    const QString path = newPath();
    sql::Connection holder(path);
    // Done before the transaction begins, so the schema is committed and visible to the second
    // connection.
    holder.exec(QStringLiteral("CREATE TABLE t (v)"));
    sql::Connection other(path); // no busy wait: a lock fails at once

    // Nothing is run inside this transaction, so the locks the other connection meets are just
    // those taken by the mode itself when it begins.
    sql::Transaction transaction(holder, mode);
    const auto readError =
        errorOf([&] { scalar(other, QStringLiteral("SELECT count(*) FROM t")); });
    QCOMPARE(readError.has_value(), readBlocked);
    if (readError)
        QCOMPARE(readError->code(), SQLITE_BUSY);
    // The read before it has finished and released its shared lock, so the outcome depends on the
    // holder alone. With the deferred mode this insert succeeds and commits on its own.
    const auto writeError =
        errorOf([&] { run(other, QStringLiteral("INSERT INTO t VALUES (?)"), {1}); });
    QCOMPARE(writeError.has_value(), writeBlocked);
    if (writeError)
        QCOMPARE(writeError->code(), SQLITE_BUSY);
    transaction.commit();
}

// Starts the cases with a QCoreApplication and no display. The application object is needed for
// the event loop behind the signal spies and timers of the idle checkpoint cases.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
