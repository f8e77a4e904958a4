/*
 * Reads and writes the menu's categories and products through fixed SQL statements on one
 * connection. Most product reads pass through two local helpers that turn rows into products and
 * then attach their options; the tile list only flags whether options exist. Saves look the id up
 * first and then update or insert. Where a product and its options change together, the work runs
 * in one transaction, the caller's if one is already open.
 */
#include "services/database/catalogue_store.h"

#include "services/database/product_options_store.h"
#include "services/database/sql_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmo {

using sql::execute;
using sql::nowText;
using sql::queryRow;
using sql::queryRows;

namespace {

// Categories sharing a sort_order come in no fixed order.
const QString kSelectCategories =
    QStringLiteral("SELECT * FROM categories ORDER BY sort_order ASC");
// Unlike the category, tile and barcode queries, this one also returns unavailable products.
const QString kSelectAllProducts = QStringLiteral("SELECT * FROM products ORDER BY name_fr ASC");
// Has no ORDER BY, so a caller that needs a stable order must sort the result.
const QString kSelectProductsByCategory =
    QStringLiteral("SELECT * FROM products WHERE category_id = ? AND is_available = 1");
// EXISTS yields 1 or 0 for each product without loading its groups or repeating the product once
// per group.
const QString kSelectProductTiles = QStringLiteral(
    "SELECT p.*, EXISTS (SELECT 1 FROM product_option_groups AS g WHERE g.product_id = p.id) "
    "AS has_options FROM products AS p WHERE p.category_id = ? AND p.is_available = 1");
// Finds the products that have the given one among their group options. ?1 is bound once and used
// twice; the second use keeps a product from being listed as its own meal.
const QString kSelectMealsOffering = QStringLiteral(
    "SELECT * FROM products WHERE id IN (SELECT product_id FROM product_group_options "
    "WHERE option_product_id = ?1) AND id <> ?1 AND is_available = 1 ORDER BY name_fr, id");
// json_each() unpacks one bound JSON array into rows, so the statement stays the same for a list
// of any length.
const QString kSelectProductImages = QStringLiteral(
    "SELECT id, image_url FROM products WHERE id IN (SELECT value FROM json_each(?))");
// Returns only ids that have a row, so an unknown id is not reported as unavailable.
const QString kSelectUnavailableProducts =
    QStringLiteral("SELECT id FROM products WHERE is_available = 0 AND id IN "
                   "(SELECT value FROM json_each(?))");
// An unavailable product is not found by its barcode. If several available ones share a code,
// which of them comes back is not defined.
const QString kSelectProductByBarcode =
    QStringLiteral("SELECT * FROM products WHERE barcode = ? AND is_available = 1 LIMIT 1");
const QString kSelectProduct = QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1");
const QString kSelectCategory = QStringLiteral("SELECT * FROM categories WHERE id = ? LIMIT 1");
const QString kSelectProductImage = QStringLiteral("SELECT image_url FROM products WHERE id = ?");
// Leaves barcode, is_available and created_at as stored, so editing a product does not put it back
// on sale. Here category_id comes before image_url, the reverse of the INSERT below; the value
// lists in saveProduct() must follow each order.
const QString kUpdateProduct = QStringLiteral(
    "UPDATE products SET name_fr = ?, name_en = ?, name_ar = ?, description_fr = ?, "
    "description_en = ?, description_ar = ?, price = ?, category_id = ?, image_url = ?, "
    "updated_at = ? WHERE id = ?");
// The literal 1 makes a new product available at once, so 13 columns take only 12 bound values.
const QString kInsertProduct = QStringLiteral(
    "INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
    "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
// LIMIT 1 ends the search at the first use found, and UNION ALL avoids the work of removing
// duplicates.
const QString kSelectMenuPicture =
    QStringLiteral("SELECT 1 FROM products WHERE image_url = ?1 "
                   "UNION ALL SELECT 1 FROM categories WHERE image_url = ?1 LIMIT 1");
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

// The statement must select all the columns Product::fromRow() reads. Options are attached once,
// to the finished list, rather than product by product.
QList<Product> products(sql::Connection &db, const QString &statement,
                        const QVariantList &params = {})
{
    QList<Product> result;
    for (const QVariantMap &row : queryRows(db, statement, params))
        result.append(Product::fromRow(row));
    product_options_store::attach(db, result);
    return result;
}

std::optional<Product> product(sql::Connection &db, const QString &statement,
                               const QVariantList &params)
{
    if (auto row = queryRow(db, statement, params)) {
        // attach() works on a list, so the single product is wrapped in one and taken out again.
        QList<Product> one{Product::fromRow(*row)};
        product_options_store::attach(db, one);
        return one.first();
    }
    return std::nullopt;
}

} // namespace

QList<Category> CatalogueStore::getCategories()
{
    QList<Category> result;
    for (const QVariantMap &row : queryRows(m_db, kSelectCategories))
        result.append(Category::fromRow(row));
    return result;
}

QList<Product> CatalogueStore::getAllProducts()
{
    return products(m_db, kSelectAllProducts);
}

QList<Product> CatalogueStore::getProductsByCategory(const QString &categoryId)
{
    return products(m_db, kSelectProductsByCategory, {categoryId});
}

// Does not attach options: the flag only says that the product has some, and getProduct() loads
// them.
QList<std::pair<Product, bool>> CatalogueStore::getProductTiles(const QString &categoryId)
{
    QList<std::pair<Product, bool>> result;
    // Each row holds the product's own columns plus has_options, so a single query serves both
    // halves of the pair.
    for (const QVariantMap &row : queryRows(m_db, kSelectProductTiles, {categoryId}))
        result.append(
            {Product::fromRow(row), row.value(QStringLiteral("has_options")).toInt() == 1});
    return result;
}

QList<Product> CatalogueStore::getMealsOffering(const QString &productId)
{
    return products(m_db, kSelectMealsOffering, {productId});
}

// Keyed by product id: an id given twice yields one entry, and an unknown id yields none.
QHash<QString, QString> CatalogueStore::getProductImages(const QStringList &productIds)
{
    QHash<QString, QString> images;
    if (productIds.isEmpty())
        return images;
    // Ids p1 and p2 become ["p1","p2"]. Building the text with QJsonDocument escapes quotes inside
    // an id, which joining strings by hand would not.
    const QString ids = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(productIds)).toJson(QJsonDocument::Compact));
    for (const QVariantMap &row : queryRows(m_db, kSelectProductImages, {ids}))
        images.insert(row.value(QStringLiteral("id")).toString(),
                      row.value(QStringLiteral("image_url")).toString());
    return images;
}

QSet<QString> CatalogueStore::getUnavailableProducts(const QStringList &productIds)
{
    QSet<QString> unavailable;
    // An empty list has an empty answer, so the database is not asked.
    if (productIds.isEmpty())
        return unavailable;
    const QString ids = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(productIds)).toJson(QJsonDocument::Compact));
    for (const QVariantMap &row : queryRows(m_db, kSelectUnavailableProducts, {ids}))
        unavailable.insert(row.value(QStringLiteral("id")).toString());
    return unavailable;
}

std::optional<Product> CatalogueStore::getProduct(const QString &id)
{
    return product(m_db, kSelectProduct, {id});
}

// An empty path names no picture and is answered without a query. Products and categories are both
// searched, since either may use the file.
bool CatalogueStore::isMenuPicture(const QString &path)
{
    return !path.isEmpty() && queryRow(m_db, kSelectMenuPicture, {path}).has_value();
}

std::optional<Category> CatalogueStore::getCategory(const QString &id)
{
    if (auto row = queryRow(m_db, kSelectCategory, {id}))
        return Category::fromRow(*row);
    return std::nullopt;
}

std::optional<Product> CatalogueStore::getProductByBarcode(const QString &barcode)
{
    return product(m_db, kSelectProductByBarcode, {barcode});
}

// Updates when the id has a row and inserts otherwise. Options are not touched here; the overload
// taking a Product handles them.
void CatalogueStore::saveProduct(const QString &id, const QString &nameFr, const QString &nameEn,
                                 const QString &nameAr, const QString &descriptionFr,
                                 const QString &descriptionEn, const QString &descriptionAr,
                                 double price, const QString &categoryId,
                                 const std::optional<QString> &imageUrl)
{
    sql::Connection &db = m_db;
    const QString now = nowText();
    if (auto existing = queryRow(db, kSelectProductImage, {id})) {
        // No imageUrl means keep the stored picture, while a given value replaces it, even an
        // empty one. The existence query selects image_url so that it can serve here too.
        const QVariant image =
            imageUrl ? QVariant(*imageUrl) : existing->value(QStringLiteral("image_url"));
        execute(db, kUpdateProduct,
                {nameFr, nameEn, nameAr, descriptionFr, descriptionEn, descriptionAr, price,
                 categoryId, image, now, id});
    } else {
        // `now` is passed twice, so a new product starts with equal created_at and updated_at.
        execute(db, kInsertProduct,
                {id, nameFr, nameEn, nameAr, descriptionFr, descriptionEn, descriptionAr, price,
                 imageUrl.value_or(QString()), categoryId, now, now});
    }
}

void CatalogueStore::saveProduct(const Product &product)
{
    // SQLite does not nest BEGIN, so a transaction is opened only when none is running. Inside a
    // caller's transaction the changes join it, and the caller decides whether they are committed.
    std::optional<sql::Transaction> transaction;
    if (!m_db.inTransaction())
        transaction.emplace(m_db, sql::Transaction::Mode::Immediate);
    saveProduct(product.id, product.nameFr, product.nameEn, product.nameAr, product.descriptionFr,
                product.descriptionEn, product.descriptionAr, product.price, product.categoryId,
                product.imageUrl);
    // Comes after the product is saved, so a new product's row exists before its options are
    // written.
    product_options_store::replace(m_db, product);
    // Reached only if both writes succeeded, since an exception would leave earlier. When the
    // caller owns the transaction, nothing is committed here.
    if (transaction)
        transaction->commit();
}

// Works as saveProduct() does for a single row: the id decides between update and insert, and a
// missing imageUrl keeps the stored picture.
void CatalogueStore::saveCategory(const QString &id, const QString &nameFr, const QString &nameEn,
                                  const QString &nameAr, int sortOrder,
                                  const std::optional<QString> &imageUrl)
{
    sql::Connection &db = m_db;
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

// An unknown id matches no row and changes nothing. The flag is stored as 1 or 0, the values the
// SELECT statements compare with.
void CatalogueStore::updateProductAvailability(const QString &productId, bool isAvailable)
{
    execute(m_db, kUpdateProductAvailability, {isAvailable ? 1 : 0, nowText(), productId});
}

void CatalogueStore::deleteProduct(const QString &id)
{
    // Options and product go together, so a failure between the two deletes cannot leave a product
    // stripped of its options. As in saveProduct(), an open transaction is joined.
    std::optional<sql::Transaction> transaction;
    if (!m_db.inTransaction())
        transaction.emplace(m_db, sql::Transaction::Mode::Immediate);
    product_options_store::remove(m_db, id);
    // Last, so that the connection's changes() tells whether a product was
    // deleted.
    execute(m_db, kDeleteProduct, {id});
    if (transaction)
        transaction->commit();
}

// Sends one statement, for the category row alone; nothing here moves or deletes the products that
// refer to it.
void CatalogueStore::deleteCategory(const QString &id)
{
    execute(m_db, kDeleteCategory, {id});
}

} // namespace velmo
