#include "screens/kiosk/kiosk_menu_controller.h"

#include "models/product.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <exception>

namespace velmo {

namespace {

// A tile of the menu: the product's key-value form (Product::toJson's
// keys) without its option groups and allergens, which the product dialog
// reads when it opens, and "hasOptions", whether it has option groups. Made
// directly: a category may hold hundreds of products.
QVariantMap tileOf(const Product &product, bool hasOptions)
{
    return {
        {QStringLiteral("id"), product.id},
        {QStringLiteral("nameFr"), product.nameFr},
        {QStringLiteral("nameEn"), product.nameEn},
        {QStringLiteral("nameAr"), product.nameAr},
        {QStringLiteral("descriptionFr"), product.descriptionFr},
        {QStringLiteral("descriptionEn"), product.descriptionEn},
        {QStringLiteral("descriptionAr"), product.descriptionAr},
        {QStringLiteral("price"), product.price},
        {QStringLiteral("imageUrl"), product.imageUrl},
        {QStringLiteral("categoryId"), product.categoryId},
        {QStringLiteral("isAvailable"), product.isAvailable},
        {QStringLiteral("hasOptions"), hasOptions},
    };
}

} // namespace

KioskMenuController::KioskMenuController(QObject *parent)
    : QObject(parent), m_products(new RecordListModel(this))
{
}

DatabaseService &KioskMenuController::database() const
{
    return m_database ? *m_database : DatabaseService::instance();
}

void KioskMenuController::setCategories(RecordListModel *categories)
{
    if (categories == m_categories)
        return;
    if (m_categories)
        disconnect(m_categories, nullptr, this, nullptr);
    m_categories = categories;
    if (m_categories) {
        connect(m_categories, &RecordListModel::recordsSet, this,
                &KioskMenuController::categoriesReloaded);
    }
    emit categoriesChanged();
}

QVariant KioskMenuController::selectedCategory() const
{
    return m_selected.isEmpty() ? QVariant() : QVariant(m_selected);
}

QString KioskMenuController::selectedCategoryId() const
{
    return m_selected.value(QStringLiteral("id")).toString();
}

void KioskMenuController::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_categories && m_categories->count() > 0)
        selectCategory(m_categories->get(0));
}

bool KioskMenuController::selectCategory(const QVariantMap &category)
{
    const QString id = category.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return false;
    if (category != m_selected) {
        m_selected = category;
        emit selectedCategoryChanged();
    }
    setLoadingProducts(true);
    // On failure the products of the previous category stay under the new
    // title.
    const bool loaded = readProducts(id);
    setLoadingProducts(false);
    return loaded;
}

bool KioskMenuController::refreshProducts()
{
    const QString id = selectedCategoryId();
    return !id.isEmpty() && readProducts(id);
}

bool KioskMenuController::readProducts(const QString &categoryId)
{
    try {
        const QList<std::pair<Product, bool>> tiles = database().getProductTiles(categoryId);
        QList<QVariantMap> records;
        records.reserve(tiles.size());
        for (const auto &[product, hasOptions] : tiles)
            records << tileOf(product, hasOptions);
        m_products->setRecords(records);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "Failed to load the products of" << categoryId << ":"
                              << error.what();
        return false;
    }
}

void KioskMenuController::categoriesReloaded()
{
    const QString id = selectedCategoryId();
    if (id.isEmpty())
        return;
    // The selection keeps its id; its record follows the reloaded one.
    const int row = m_categories ? m_categories->indexOf(id) : -1;
    if (row >= 0) {
        const QVariantMap reloaded = m_categories->get(row);
        if (reloaded != m_selected) {
            m_selected = reloaded;
            emit selectedCategoryChanged();
        }
    }
    refreshProducts();
}

void KioskMenuController::setLoadingProducts(bool loading)
{
    if (loading == m_loadingProducts)
        return;
    m_loadingProducts = loading;
    emit isLoadingProductsChanged();
}

} // namespace velmo
