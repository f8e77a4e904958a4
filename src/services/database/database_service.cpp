#include "services/database/database_service.h"

#include "models/iso_time.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/database/schema.h"
#include "services/sync/sync_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmo {

namespace {

// ---- Statements (every value is a bound parameter) -----------------------

const QString kSelectCategories =
    QStringLiteral("SELECT * FROM categories ORDER BY sort_order ASC");
const QString kSelectAllProducts = QStringLiteral("SELECT * FROM products ORDER BY name_fr ASC");
const QString kSelectProductsByCategory =
    QStringLiteral("SELECT * FROM products WHERE category_id = ? AND is_available = 1");
const QString kSelectProductByBarcode =
    QStringLiteral("SELECT * FROM products WHERE barcode = ? AND is_available = 1 LIMIT 1");
const QString kSelectProduct = QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1");
const QString kSelectCategory = QStringLiteral("SELECT * FROM categories WHERE id = ? LIMIT 1");
const QString kSelectProductImage = QStringLiteral("SELECT image_url FROM products WHERE id = ?");
const QString kUpdateProduct = QStringLiteral(
    "UPDATE products SET name_fr = ?, name_en = ?, name_ar = ?, description_fr = ?, "
    "description_en = ?, description_ar = ?, price = ?, category_id = ?, image_url = ?, "
    "updated_at = ? WHERE id = ?");
const QString kInsertProduct = QStringLiteral(
    "INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
    "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
const QString kSelectCategoryImage =
    QStringLiteral("SELECT image_url FROM categories WHERE id = ?");
const QString kUpdateCategory =
    QStringLiteral("UPDATE categories SET name_fr = ?, name_en = ?, name_ar = ?, sort_order = ?, "
                   "image_url = ?, updated_at = ? WHERE id = ?");
const QString kInsertCategory = QStringLiteral(
    "INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kUpdateProductAvailability =
    QStringLiteral("UPDATE products SET is_available = ?, updated_at = ? WHERE id = ?");
const QString kDeleteProduct = QStringLiteral("DELETE FROM products WHERE id = ?");
const QString kDeleteCategory = QStringLiteral("DELETE FROM categories WHERE id = ?");

const QString kInsertOrder = QStringLiteral(
    "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
    "updated_at, number) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kNextOrderNumber =
    QStringLiteral("UPDATE order_numbers SET last_number = last_number + 1 WHERE day = ?");
const QString kSelectOrderNumber =
    QStringLiteral("SELECT last_number FROM order_numbers WHERE day = ?");
const QString kHighestOrderNumberOfDay = QStringLiteral(
    "SELECT coalesce(max(number), 0) FROM orders WHERE created_at >= ? AND created_at < ?");
const QString kInsertOrderNumber =
    QStringLiteral("INSERT INTO order_numbers (day, last_number) VALUES (?, ?)");
const QString kInsertOrderItem = QStringLiteral(
    "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, quantity, "
    "total_price) VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString kSelectOrders =
    QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByStatus =
    QStringLiteral("SELECT * FROM orders WHERE status = ? ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByRestaurant =
    QStringLiteral("SELECT * FROM orders WHERE restaurant_id = ? ORDER BY created_at DESC LIMIT ?");
// The lines of a list of orders (a JSON array of their ids), in storage order.
const QString kSelectOrderItemsOf =
    QStringLiteral("SELECT * FROM order_items WHERE order_id IN (SELECT value FROM json_each(?)) "
                   "ORDER BY rowid");
const QString kSelectOpenOrders =
    QStringLiteral("SELECT * FROM orders WHERE status IN ('pending', 'preparing', 'ready') "
                   "ORDER BY created_at ASC");
const QString kSelectOrdersBetween =
    QStringLiteral("SELECT * FROM orders WHERE created_at >= ? AND created_at < ? "
                   "ORDER BY created_at DESC");
const QString kSelectOrdersFrom =
    QStringLiteral("SELECT * FROM orders WHERE created_at >= ? ORDER BY created_at DESC");
const QString kSelectOrdersBefore =
    QStringLiteral("SELECT * FROM orders WHERE created_at < ? ORDER BY created_at DESC");
const QString kSelectAllOrders = QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC");
// Figures of the orders created after a time (created_at texts compare as
// times: one fixed format of local time).
const QString kSelectPeriodTotals =
    QStringLiteral("SELECT status, count(*) AS orders, coalesce(sum(total_price), 0.0) AS amount "
                   "FROM orders WHERE created_at > ? GROUP BY status");
const QString kSelectPeriodHourlySales = QStringLiteral(
    "SELECT CAST(substr(created_at, 12, 2) AS INTEGER) AS hour, sum(total_price) AS amount "
    "FROM orders WHERE created_at > ? AND status = 'completed' GROUP BY hour ORDER BY hour");
// The lines of the completed orders created after a time, for the best
// sellers: summed per name in the program, which costs a fraction of an SQL
// GROUP BY (that sorts every line of a month by name).
const QString kSelectPeriodSoldLines =
    QStringLiteral("SELECT i.product_name, i.quantity, o.created_at, i.rowid "
                   "FROM orders o JOIN order_items i ON i.order_id = o.id "
                   "WHERE o.created_at > ? AND o.status = 'completed'");
constexpr int kTopProductCount = 5;
// Period figures and order ranges read orders by time, and lines by order;
// the figures find all they need in these two indexes without reading the
// rows (a month of a busy kiosk is some 100 000 orders).
const QString kCreateOrdersCreatedAtIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS orders_created_at ON orders "
                   "(created_at, status, total_price, id)");
// The kitchen reads the open orders every few seconds, among all the
// orders of months.
const QString kCreateOrdersStatusIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS orders_status ON orders (status, created_at)");
const QString kCreateOrderItemsOrderIdIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS order_items_order_id ON order_items "
                   "(order_id, product_name, quantity)");
const QString kUpdateOrderStatus = QStringLiteral(
    "UPDATE orders SET status = ?, updated_at = ? WHERE id = ? AND status IS NOT ?");
const QString kSelectOrderExists = QStringLiteral("SELECT 1 FROM orders WHERE id = ? LIMIT 1");

const QString kSelectAllPromotions =
    QStringLiteral("SELECT * FROM promotions ORDER BY created_at DESC");
const QString kSelectPromotion = QStringLiteral("SELECT * FROM promotions WHERE id = ? LIMIT 1");
const QString kSelectPromotionByBarcode =
    QStringLiteral("SELECT * FROM promotions WHERE barcode = ? LIMIT 1");
const QString kSelectPromotionByCode =
    QStringLiteral("SELECT * FROM promotions WHERE code = ? AND is_active = 1 LIMIT 1");
const QString kDeletePromotion = QStringLiteral("DELETE FROM promotions WHERE id = ?");
const QString kIncrementPromotionUsage = QStringLiteral(
    "UPDATE promotions SET usage_count = usage_count + 1, updated_at = ? WHERE id = ?");
const QString kSelectPromotionValue =
    QStringLiteral("SELECT type, value FROM promotions WHERE id = ? LIMIT 1");

const QString kSelectDataVersion = QStringLiteral("PRAGMA data_version");
const QString kSelectTableColumns = QStringLiteral("SELECT name FROM pragma_table_info(?)");

// The promotions table's columns, in table order: the only names that go
// into a promotion statement's text.
const QStringList &promotionColumns()
{
    static const QStringList kColumns = [] {
        QStringList columns = Promotion::columns();
        columns.insert(columns.indexOf(QStringLiteral("qr_code")) + 1, QStringLiteral("code"));
        return columns;
    }();
    return kColumns;
}

// The row map's columns in table order; an unknown key throws.
QStringList promotionColumnsOf(const QVariantMap &promotion)
{
    const QStringList &known = promotionColumns();
    for (auto it = promotion.constKeyValueBegin(); it != promotion.constKeyValueEnd(); ++it) {
        if (!known.contains(it->first)) {
            throw sql::DatabaseError(
                SQLITE_MISMATCH,
                QStringLiteral("Unknown column in a promotion row: \"%1\"").arg(it->first));
        }
    }
    QStringList columns;
    for (const QString &column : known) {
        if (promotion.contains(column))
            columns.append(column);
    }
    if (columns.isEmpty())
        throw sql::DatabaseError(SQLITE_MISMATCH, QStringLiteral("An empty promotion row"));
    return columns;
}

QString nowText()
{
    return iso_time::format(Clock::instance().now());
}

// Every row of a query, as column name → value.
QList<QVariantMap> queryRows(sql::Connection &db, const QString &statement,
                             const QVariantList &params = {})
{
    sql::Statement query = db.prepare(statement);
    query.bindAll(params);
    QList<QVariantMap> rows;
    while (query.step())
        rows.append(query.row());
    return rows;
}

std::optional<QVariantMap> queryRow(sql::Connection &db, const QString &statement,
                                    const QVariantList &params)
{
    sql::Statement query = db.prepare(statement);
    query.bindAll(params);
    if (!query.step())
        return std::nullopt;
    return query.row();
}

void execute(sql::Connection &db, const QString &statement, const QVariantList &params)
{
    sql::Statement command = db.prepare(statement);
    command.bindAll(params);
    command.run();
}

QList<Product> products(sql::Connection &db, const QString &statement,
                        const QVariantList &params = {})
{
    QList<Product> result;
    for (const QVariantMap &row : queryRows(db, statement, params))
        result.append(Product::fromRow(row));
    return result;
}

QVariant scalar(sql::Connection &db, const QString &statement, const QVariantList &params)
{
    sql::Statement query = db.prepare(statement);
    query.bindAll(params);
    return query.step() ? query.columnValue(0) : QVariant();
}

// ---- Short number of the day ----------------------------------------------

// The next short number of `day` (local date): one more than the last one
// given that day on this file. Runs inside the transaction that stores the
// order, so a failed store gives nothing away and two stores never share a
// number.
int nextOrderNumber(sql::Connection &db, const QDate &day)
{
    const QString dayText = day.toString(Qt::ISODate);
    execute(db, kNextOrderNumber, {dayText});
    if (db.changes() > 0)
        return scalar(db, kSelectOrderNumber, {dayText}).toInt();

    // The first order of the day in this file: start above any number that
    // orders of that day already carry (stored while the counter was absent).
    const QString nextDayText = day.addDays(1).toString(Qt::ISODate);
    const int number = scalar(db, kHighestOrderNumberOfDay, {dayText, nextDayText}).toInt() + 1;
    execute(db, kInsertOrderNumber, {dayText, number});
    return number;
}

// ---- Additions within the current version ----------------------------------

QStringList columnsOf(sql::Connection &db, const QString &table)
{
    QStringList names;
    for (const QVariantMap &row : queryRows(db, kSelectTableColumns, {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// What later programs of version 2 added: the orders' short number and its
// counter, and the index of products by category. Existing tables and
// columns are left as they are.
void addMissingParts(sql::Connection &db)
{
    const QStringList orderColumns = columnsOf(db, QStringLiteral("orders"));
    if (!orderColumns.isEmpty() && !orderColumns.contains(QStringLiteral("number")))
        db.exec(QString::fromLatin1(schema::kAddOrderNumber));
    db.exec(QString::fromLatin1(schema::kCreateOrderNumbers));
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

// ---- Promotion values ------------------------------------------------------

// Refuses a promotion row whose value its type cannot use (a percentage
// outside 0-100, a negative amount, a value that is no finite number). On
// update, the type or value the row leaves out are the stored ones; a pair
// that is already stored as it is passes, so a promotion stored before this
// rule can still be renamed or switched off (the cart gives it no
// discount).
void checkPromotionValue(sql::Connection &db, const QVariantMap &promotion, bool update)
{
    const QString typeKey = QStringLiteral("type");
    const QString valueKey = QStringLiteral("value");
    if (!promotion.contains(typeKey) && !promotion.contains(valueKey))
        return;

    std::optional<QVariantMap> stored;
    if (update) {
        stored = queryRow(db, kSelectPromotionValue, {promotion.value(QStringLiteral("id"))});
        if (!stored)
            return; // updates nothing
    }
    const QVariant type =
        promotion.contains(typeKey) ? promotion.value(typeKey) : stored->value(typeKey);
    const QVariant value =
        promotion.contains(valueKey) ? promotion.value(valueKey) : stored->value(valueKey);
    if (type.isNull() || value.isNull())
        return; // the table's NOT NULL answers that

    const std::optional<QString> problem = promotionValueError(type.toString(), value);
    if (!problem)
        return;
    if (stored && stored->value(typeKey) == type && stored->value(valueKey) == value)
        return;
    throw sql::DatabaseError(SQLITE_CONSTRAINT_CHECK, *problem);
}

} // namespace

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
// any failure rolls it back, leaving the former version and tables. A file
// whose tables are dropped is copied first, outside that transaction (SQLite
// copies no database that its connection is writing); its tables are
// dropped only when nobody changed the file since the copy.
void DatabaseService::_upgradeSchema(sql::Connection &connection)
{
    const auto dropsTables = [](int version) { return version != 0 && version < schema::kVersion; };
    const int seen = connection.userVersion();
    std::optional<qint64> copiedAt;
    if (dropsTables(seen))
        copiedAt = _backUp(connection, seen);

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

// Copies the file, at `version`, to a new backup file beside it and says so
// on the console. Returns the connection's data version read before the
// copy, to tell whether another program has changed the file since. Throws
// when the copy cannot be made.
qint64 DatabaseService::_backUp(sql::Connection &connection, int version)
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

// ---------------------------------------------------------------------------
// Catalogue

QList<Category> DatabaseService::getCategories()
{
    QList<Category> result;
    for (const QVariantMap &row : queryRows(database(), kSelectCategories))
        result.append(Category::fromRow(row));
    return result;
}

QList<Product> DatabaseService::getAllProducts()
{
    return products(database(), kSelectAllProducts);
}

QList<Product> DatabaseService::getProductsByCategory(const QString &categoryId)
{
    return products(database(), kSelectProductsByCategory, {categoryId});
}

std::optional<Product> DatabaseService::getProduct(const QString &id)
{
    if (auto row = queryRow(database(), kSelectProduct, {id}))
        return Product::fromRow(*row);
    return std::nullopt;
}

std::optional<Category> DatabaseService::getCategory(const QString &id)
{
    if (auto row = queryRow(database(), kSelectCategory, {id}))
        return Category::fromRow(*row);
    return std::nullopt;
}

std::optional<Product> DatabaseService::getProductByBarcode(const QString &barcode)
{
    if (auto row = queryRow(database(), kSelectProductByBarcode, {barcode}))
        return Product::fromRow(*row);
    return std::nullopt;
}

void DatabaseService::saveProduct(const QString &id, const QString &nameFr, const QString &nameEn,
                                  const QString &nameAr, const QString &descriptionFr,
                                  const QString &descriptionEn, const QString &descriptionAr,
                                  double price, const QString &categoryId,
                                  const std::optional<QString> &imageUrl)
{
    sql::Connection &db = database();
    const QString now = nowText();
    if (auto existing = queryRow(db, kSelectProductImage, {id})) {
        const QVariant image =
            imageUrl ? QVariant(*imageUrl) : existing->value(QStringLiteral("image_url"));
        execute(db, kUpdateProduct,
                {nameFr, nameEn, nameAr, descriptionFr, descriptionEn, descriptionAr, price,
                 categoryId, image, now, id});
    } else {
        execute(db, kInsertProduct,
                {id, nameFr, nameEn, nameAr, descriptionFr, descriptionEn, descriptionAr, price,
                 imageUrl.value_or(QString()), categoryId, now, now});
    }
}

void DatabaseService::saveCategory(const QString &id, const QString &nameFr, const QString &nameEn,
                                   const QString &nameAr, int sortOrder,
                                   const std::optional<QString> &imageUrl)
{
    sql::Connection &db = database();
    const QString now = nowText();
    if (auto existing = queryRow(db, kSelectCategoryImage, {id})) {
        const QVariant image =
            imageUrl ? QVariant(*imageUrl) : existing->value(QStringLiteral("image_url"));
        execute(db, kUpdateCategory, {nameFr, nameEn, nameAr, sortOrder, image, now, id});
    } else {
        execute(db, kInsertCategory,
                {id, nameFr, nameEn, nameAr, imageUrl.value_or(QString()), sortOrder, now, now});
    }
}

void DatabaseService::updateProductAvailability(const QString &productId, bool isAvailable)
{
    execute(database(), kUpdateProductAvailability, {isAvailable ? 1 : 0, nowText(), productId});
}

void DatabaseService::deleteProduct(const QString &id)
{
    execute(database(), kDeleteProduct, {id});
}

void DatabaseService::deleteCategory(const QString &id)
{
    execute(database(), kDeleteCategory, {id});
}

// ---------------------------------------------------------------------------
// Orders

QString DatabaseService::createOrder(const Order &order)
{
    return storeOrder(order).id;
}

Order DatabaseService::storeOrder(const Order &order)
{
    sql::Connection &db = database();
    const QDateTime nowTime = Clock::instance().now();
    const QString now = iso_time::format(nowTime);

    // Immediate: the write lock is taken (or waited for) before the number
    // is drawn, so another program on this file waits for this order. Any
    // throw below leaves the scope and rolls everything back, the number
    // and the promotion's use included.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    const int number = nextOrderNumber(db, nowTime.date());
    execute(db, kInsertOrder,
            {order.id, order.restaurantId, order.totalPrice, statusName(order.status),
             order.kioskId ? QVariant(*order.kioskId) : QVariant(), now, now, number});

    sql::Statement insertLine = db.prepare(kInsertOrderItem);
    for (const CartItem &item : order.items) {
        const QVariantMap line = item.toOrderItemRow(order.id);
        insertLine.reset();
        insertLine.bindAll(
            {line.value(QStringLiteral("id")), line.value(QStringLiteral("order_id")),
             line.value(QStringLiteral("product_id")), line.value(QStringLiteral("product_name")),
             line.value(QStringLiteral("product_price")), line.value(QStringLiteral("quantity")),
             line.value(QStringLiteral("total_price"))});
        insertLine.run();
    }
    // The promotion the order used counts one use, with the order. An id
    // that names no promotion (deleted meanwhile) counts nothing.
    if (order.discount)
        execute(db, kIncrementPromotionUsage, {now, order.discount->promotionId});

    Order stored = order;
    stored.number = number;
    stored.createdAt = iso_time::parse(now).value_or(nowTime);
    // With a back-office configured, the order goes into the cloud queue
    // with the order itself, or neither is stored.
    if (sync_queue::enabled())
        sync_queue::append(db, QString::fromLatin1(sync_queue::kInsert), stored.id,
                           stored.toKioskJson(), now);
    transaction.commit();
    _ordersChanged();
    return stored;
}

namespace {

// The orders of these rows, each with its lines (storage order), read for
// all of them in one query.
QList<Order> ordersWithLines(sql::Connection &db, const QList<QVariantMap> &orderRows)
{
    QList<Order> orders;
    if (orderRows.isEmpty())
        return orders;
    QJsonArray orderIds;
    for (const QVariantMap &row : std::as_const(orderRows))
        orderIds.append(fields::rowText(row, QStringLiteral("id")));
    QHash<QString, QList<CartItem>> itemsByOrder;
    sql::Statement lines = db.prepare(kSelectOrderItemsOf);
    lines.bind(1, QString::fromUtf8(QJsonDocument(orderIds).toJson(QJsonDocument::Compact)));
    const QString orderIdColumn = QStringLiteral("order_id");
    while (lines.step()) {
        const QVariantMap line = lines.row();
        itemsByOrder[line.value(orderIdColumn).toString()].append(CartItem::fromOrderItemRow(line));
    }
    orders.reserve(orderRows.size());
    for (const QVariantMap &row : std::as_const(orderRows))
        orders.append(
            Order::fromRow(row, itemsByOrder.take(row.value(QStringLiteral("id")).toString())));
    return orders;
}

} // namespace

QList<Order> DatabaseService::getOrders(const std::optional<QString> &restaurantId,
                                        const std::optional<OrderStatus> &status)
{
    sql::Connection &db = database();
    QList<QVariantMap> orderRows;
    if (status) {
        orderRows = queryRows(db, kSelectOrdersByStatus, {statusName(*status), kOrderListLimit});
    } else if (restaurantId) {
        orderRows = queryRows(db, kSelectOrdersByRestaurant, {*restaurantId, kOrderListLimit});
    } else {
        orderRows = queryRows(db, kSelectOrders, {kOrderListLimit});
    }

    return ordersWithLines(db, orderRows);
}

QList<Order> DatabaseService::getOpenOrders()
{
    sql::Connection &db = database();
    return ordersWithLines(db, queryRows(db, kSelectOpenOrders, {}));
}

QList<Order> DatabaseService::getOrdersBetween(const std::optional<QDateTime> &from,
                                               const std::optional<QDateTime> &to)
{
    sql::Connection &db = database();
    QList<QVariantMap> orderRows;
    if (from && to)
        orderRows =
            queryRows(db, kSelectOrdersBetween, {iso_time::format(*from), iso_time::format(*to)});
    else if (from)
        orderRows = queryRows(db, kSelectOrdersFrom, {iso_time::format(*from)});
    else if (to)
        orderRows = queryRows(db, kSelectOrdersBefore, {iso_time::format(*to)});
    else
        orderRows = queryRows(db, kSelectAllOrders, {});
    return ordersWithLines(db, orderRows);
}

namespace {

// The best sellers of the completed orders created after `after`: names by
// quantity sold, largest first; equal quantities in the order the names
// are first met, the orders taken newest first and their lines in storage
// order (so the name whose newest order is newer wins, and within one
// order the earlier line).
QList<std::pair<QString, qint64>> topProductsAfter(sql::Connection &db, const QString &after)
{
    struct Sold
    {
        qint64 quantity = 0;
        std::string newest; // created_at of the newest order holding the name
        qint64 line = 0;    // the name's first line in that order
    };
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, Sold, NameHash, std::equal_to<>> sold;

    sql::Statement lines = db.prepare(kSelectPeriodSoldLines);
    lines.bind(1, after);
    while (lines.step()) {
        const QByteArrayView nameBytes = lines.columnUtf8(0);
        const std::string_view name(nameBytes.data(), size_t(nameBytes.size()));
        auto found = sold.find(name);
        if (found == sold.end())
            found = sold.emplace(std::string(name), Sold{}).first;
        Sold &entry = found->second;
        entry.quantity += lines.columnInt64(1);
        const QByteArrayView createdBytes = lines.columnUtf8(2);
        const std::string_view created(createdBytes.data(), size_t(createdBytes.size()));
        const qint64 line = lines.columnInt64(3);
        if (entry.newest.empty() || created > entry.newest ||
            (created == entry.newest && line < entry.line)) {
            entry.newest.assign(created);
            entry.line = line;
        }
    }

    std::vector<std::pair<const std::string *, const Sold *>> ranked;
    ranked.reserve(sold.size());
    for (const auto &[name, entry] : sold)
        ranked.emplace_back(&name, &entry);
    const auto before = [](const auto &a, const auto &b) {
        if (a.second->quantity != b.second->quantity)
            return a.second->quantity > b.second->quantity;
        if (a.second->newest != b.second->newest)
            return a.second->newest > b.second->newest;
        return a.second->line < b.second->line;
    };
    const size_t count = std::min(ranked.size(), size_t(kTopProductCount));
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(count), ranked.end(), before);
    QList<std::pair<QString, qint64>> top;
    for (size_t i = 0; i < count; ++i)
        top.append({QString::fromStdString(*ranked[i].first), ranked[i].second->quantity});
    return top;
}

} // namespace

DatabaseService::PeriodStatistics DatabaseService::getStatisticsAfter(const QDateTime &start)
{
    sql::Connection &db = database();
    const QString after = iso_time::format(start);
    PeriodStatistics statistics;
    for (const QVariantMap &row : queryRows(db, kSelectPeriodTotals, {after})) {
        // A status of no known name was stored by something else: open, as
        // the order lists read it.
        const OrderStatus status =
            statusFromDatabase(row.value(QStringLiteral("status")).toString());
        const int orders = row.value(QStringLiteral("orders")).toInt();
        statistics.statusCounts[size_t(status)] += orders;
        if (status == OrderStatus::completed) {
            statistics.totalOrders += orders;
            statistics.totalRevenue += row.value(QStringLiteral("amount")).toDouble();
        } else if (isOpenStatus(status)) {
            statistics.pendingOrders += orders;
        }
    }
    for (const QVariantMap &row : queryRows(db, kSelectPeriodHourlySales, {after}))
        statistics.hourlySales.append({row.value(QStringLiteral("hour")).toInt(),
                                       row.value(QStringLiteral("amount")).toDouble()});
    statistics.topProducts = topProductsAfter(db, after);
    return statistics;
}

std::pair<qint64, qint64> DatabaseService::changeStamp()
{
    sql::Connection &db = database();
    return {scalar(db, kSelectDataVersion, {}).toLongLong(),
            qint64(sqlite3_total_changes64(db.handle()))};
}

bool DatabaseService::updateOrderStatus(const QString &orderId, OrderStatus status)
{
    sql::Connection &db = database();
    const QString now = nowText();
    const QString name = statusName(status);
    // The change and its cloud queue row are stored together or not at all.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    execute(db, kUpdateOrderStatus, {name, now, orderId, name});
    const bool changed = db.changes() > 0;
    const bool found = changed || queryRow(db, kSelectOrderExists, {orderId}).has_value();
    if (changed && sync_queue::enabled()) {
        sync_queue::append(
            db, QString::fromLatin1(sync_queue::kUpdate), orderId,
            {{QStringLiteral("status"), statusName(status)}, {QStringLiteral("updatedAt"), now}},
            now);
    }
    transaction.commit();
    if (changed)
        _ordersChanged();
    return found;
}

int DatabaseService::addOrdersListener(std::function<void()> listener)
{
    const int handle = ++m_nextOrdersListener;
    m_ordersListeners.emplace(handle, std::move(listener));
    return handle;
}

void DatabaseService::removeOrdersListener(int handle)
{
    m_ordersListeners.erase(handle);
}

void DatabaseService::_ordersChanged()
{
    // Copied: a listener may add or remove listeners.
    const auto listeners = m_ordersListeners;
    for (const auto &[handle, listener] : listeners)
        listener();
}

// ---------------------------------------------------------------------------
// Promotions

QList<QVariantMap> DatabaseService::getAllPromotions()
{
    return queryRows(database(), kSelectAllPromotions);
}

std::optional<QVariantMap> DatabaseService::getPromotion(const QString &id)
{
    return queryRow(database(), kSelectPromotion, {id});
}

std::optional<QVariantMap> DatabaseService::getPromotionByBarcode(const QString &barcode)
{
    return queryRow(database(), kSelectPromotionByBarcode, {barcode});
}

std::optional<QVariantMap> DatabaseService::getPromotionByCode(const QString &code)
{
    return queryRow(database(), kSelectPromotionByCode, {code});
}

void DatabaseService::createPromotion(const QVariantMap &promotion)
{
    sql::Connection &db = database();
    const QStringList columns = promotionColumnsOf(promotion);
    checkPromotionValue(db, promotion, false);
    QStringList placeholders;
    QVariantList values;
    for (const QString &column : columns) {
        placeholders.append(QStringLiteral("?"));
        values.append(promotion.value(column));
    }
    execute(db,
            QStringLiteral("INSERT INTO promotions (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
            values);
}

void DatabaseService::updatePromotion(const QVariantMap &promotion)
{
    sql::Connection &db = database();
    const QVariant id = promotion.value(QStringLiteral("id"));
    if (id.metaType().id() != QMetaType::QString)
        throw sql::DatabaseError(SQLITE_MISMATCH,
                                 QStringLiteral("A promotion row to update needs a text id"));
    const QStringList columns = promotionColumnsOf(promotion);
    checkPromotionValue(db, promotion, true);
    QStringList assignments;
    QVariantList values;
    for (const QString &column : columns) {
        assignments.append(column + QStringLiteral(" = ?"));
        values.append(promotion.value(column));
    }
    values.append(id);
    execute(db,
            QStringLiteral("UPDATE promotions SET %1 WHERE id = ?")
                .arg(assignments.join(QStringLiteral(", "))),
            values);
}

void DatabaseService::deletePromotion(const QString &id)
{
    execute(database(), kDeletePromotion, {id});
}

void DatabaseService::incrementPromotionUsage(const QString &id)
{
    execute(database(), kIncrementPromotionUsage, {nowText(), id});
}

} // namespace velmo
