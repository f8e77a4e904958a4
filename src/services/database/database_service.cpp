#include "services/database/database_service.h"

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/database/schema.h"

#include <QDir>
#include <QFileInfo>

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
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString kInsertOrderItem = QStringLiteral(
    "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, quantity, "
    "total_price) VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString kSelectOrders =
    QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByStatus =
    QStringLiteral("SELECT * FROM orders WHERE status = ? ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrdersByRestaurant =
    QStringLiteral("SELECT * FROM orders WHERE restaurant_id = ? ORDER BY created_at DESC LIMIT ?");
const QString kSelectOrderItems = QStringLiteral("SELECT * FROM order_items WHERE order_id = ?");
const QString kUpdateOrderStatus =
    QStringLiteral("UPDATE orders SET status = ?, updated_at = ? WHERE id = ?");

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
    sql::Connection &db = database();
    const QString now = nowText();

    // Immediate: the write lock is taken (or waited for) before the first
    // insert. Any throw below leaves the scope and rolls everything back.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    execute(db, kInsertOrder,
            {order.id, order.restaurantId, order.totalPrice, statusName(order.status),
             order.kioskId ? QVariant(*order.kioskId) : QVariant(), now, now});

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
    transaction.commit();
    return order.id;
}

Order DatabaseService::storeOrder(const Order &order)
{
    createOrder(order);
    return order;
}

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

    QList<Order> orders;
    orders.reserve(orderRows.size());
    sql::Statement lines = db.prepare(kSelectOrderItems);
    for (const QVariantMap &row : std::as_const(orderRows)) {
        lines.reset();
        lines.bind(1, row.value(QStringLiteral("id")));
        QList<CartItem> items;
        while (lines.step())
            items.append(CartItem::fromOrderItemRow(lines.row()));
        orders.append(Order::fromRow(row, std::move(items)));
    }
    return orders;
}

void DatabaseService::updateOrderStatus(const QString &orderId, OrderStatus status)
{
    execute(database(), kUpdateOrderStatus, {statusName(status), nowText(), orderId});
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
