#pragma once

#include "models/category.h"
#include "models/product.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace velmo {

namespace sql {
class Connection;
}

// The catalogue's rows on one connection: categories and products, each
// product read with its option groups and allergens (product_options_store,
// a fixed number of queries for any number of products). Errors are not
// caught (sql::DatabaseError, RecordError).
class CatalogueStore
{
public:
    explicit CatalogueStore(sql::Connection &db) : m_db(db) {}

    // All categories, "sort_order ASC".
    QList<Category> getCategories();
    // All products, available or not, "name_fr ASC".
    QList<Product> getAllProducts();
    std::optional<Product> getProduct(const QString &id);
    std::optional<Category> getCategory(const QString &id);
    // Whether a product or a category has this picture path.
    bool isMenuPicture(const QString &path);
    // Available products of a category, in storage order.
    QList<Product> getProductsByCategory(const QString &categoryId);
    // The available products of a category as the menu's tiles show them:
    // in storage order, without their option groups and allergens, each
    // with whether it has option groups.
    QList<std::pair<Product, bool>> getProductTiles(const QString &categoryId);
    // The available meals among whose options `productId` is (an option
    // that stands for it), with their groups and allergens, by French name;
    // never the product itself.
    QList<Product> getMealsOffering(const QString &productId);
    // The picture path of each of these products that is stored (by id).
    QHash<QString, QString> getProductImages(const QStringList &productIds);
    // Those of these products that are stored and marked unavailable (sold
    // out).
    QSet<QString> getUnavailableProducts(const QStringList &productIds);
    // The available product with this barcode, if any.
    std::optional<Product> getProductByBarcode(const QString &barcode);
    // Updates the product when its id is stored (availability, barcode and
    // created_at kept; image_url kept when imageUrl is none), otherwise
    // inserts it available, with image_url imageUrl or "" and no barcode.
    void saveProduct(const QString &id, const QString &nameFr, const QString &nameEn,
                     const QString &nameAr, const QString &descriptionFr,
                     const QString &descriptionEn, const QString &descriptionAr, double price,
                     const QString &categoryId, const std::optional<QString> &imageUrl);
    // The same with the product's picture, option groups and allergens,
    // which replace the stored ones; in the caller's transaction, else in
    // one of its own.
    void saveProduct(const Product &product);
    void saveCategory(const QString &id, const QString &nameFr, const QString &nameEn,
                      const QString &nameAr, int sortOrder, const std::optional<QString> &imageUrl);
    void updateProductAvailability(const QString &productId, bool isAvailable);
    // With its option groups and allergens; changes() then tells whether a
    // product was deleted.
    void deleteProduct(const QString &id);
    void deleteCategory(const QString &id);

private:
    sql::Connection &m_db;
};

} // namespace velmo
