/*
 * Fills the menu's product grid for the selected category and applies the customer's allergen
 * filter. A selection, a reload of the category list and a filter change all end in
 * readProducts(), which hands the grid its records and updates the hidden count, or leaves both as
 * they were when the database read throws. m_selected holds the whole category record and
 * m_avoided the filter. setCategories() has to come before start() for a first category to be
 * selected.
 */
#include "screens/kiosk/kiosk_menu_controller.h"

#include "models/product.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <algorithm>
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
    // Without this, reloads of the former list would still trigger product reads here. The
    // QPointer is null when that list was destroyed, and Qt has then dropped the connection
    // itself.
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
    // An empty map would reach QML as an object, which is truthy; an invalid QVariant lets a
    // binding test for no selection.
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
    // Set even when the list is empty, so categories that arrive later are not selected by another
    // start().
    m_started = true;
    if (m_categories && m_categories->count() > 0)
        selectCategory(m_categories->get(0));
}

bool KioskMenuController::selectCategory(const QVariantMap &category)
{
    const QString id = category.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return false;
    // The whole record is compared, not the id, so a renamed category still updates the title.
    // Choosing the same record again skips the signal but reads the products once more.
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
        QList<QVariantMap> records;
        qsizetype read = 0;
        if (m_avoided.isEmpty()) {
            // The tiles alone: no groups or allergens to read.
            const QList<std::pair<Product, bool>> tiles = database().getProductTiles(categoryId);
            read = tiles.size();
            records.reserve(tiles.size());
            for (const auto &[product, hasOptions] : tiles)
                records << tileOf(product, hasOptions);
        } else {
            // The filter needs each product's declaration.
            const QList<Product> products = database().getProductsByCategory(categoryId);
            read = products.size();
            for (const Product &product : products) {
                if (passesFilter(product))
                    records << tileOf(product, !product.optionGroups.isEmpty());
            }
        }
        m_products->setRecords(records);
        // The count in read is taken before the filter: 12 read and 9 kept give 3 hidden. Without
        // a filter every product becomes a tile and the result is 0.
        const int hidden = int(read - records.size());
        if (hidden != m_hiddenProducts) {
            m_hiddenProducts = hidden;
            emit hiddenProductCountChanged();
        }
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase) << "Failed to load the products of" << categoryId << ":"
                              << error.what();
        return false;
    }
}

bool KioskMenuController::passesFilter(const Product &product) const
{
    if (m_avoided.isEmpty())
        return true;
    // An empty declaration means unknown, not free of allergens; none_of() below would let such a
    // product through.
    if (product.allergens.empty())
        return false;
    return std::none_of(m_avoided.cbegin(), m_avoided.cend(),
                        [&](Allergen allergen) { return product.allergens.count(allergen) > 0; });
}

QStringList KioskMenuController::allergenFilter() const
{
    QStringList keys;
    keys.reserve(m_avoided.size());
    for (const Allergen allergen : m_avoided)
        keys << allergenKey(allergen);
    return keys;
}

void KioskMenuController::setAllergenFilter(const QStringList &keys)
{
    QList<Allergen> avoided;
    // Walking the table rather than the keys puts the filter in table order and drops unknown and
    // repeated keys. Two lists with the same keys in another order therefore compare equal below,
    // and no read follows.
    for (const AllergenInfo &info : allergenTable()) {
        if (keys.contains(QLatin1String(info.key)))
            avoided << info.allergen;
    }
    if (avoided == m_avoided)
        return;
    m_avoided = avoided;
    emit allergenFilterChanged();
    refreshProducts();
}

void KioskMenuController::toggleAllergen(const QString &key)
{
    // Works on a copy of the keys and leaves the checks to setAllergenFilter(): an unknown key is
    // appended here, dropped there, and the filter stays as it was without a signal.
    QStringList keys = allergenFilter();
    if (keys.contains(key))
        keys.removeAll(key);
    else
        keys << key;
    setAllergenFilter(keys);
}

QVariantList KioskMenuController::allergenChoices()
{
    QVariantList choices;
    for (const AllergenInfo &info : allergenTable()) {
        choices << QVariantMap{{QStringLiteral("key"), QLatin1String(info.key)},
                               {QStringLiteral("nameFr"), QString::fromUtf8(info.nameFr)},
                               {QStringLiteral("nameEn"), QString::fromUtf8(info.nameEn)},
                               {QStringLiteral("nameAr"), QString::fromUtf8(info.nameAr)}};
    }
    return choices;
}

void KioskMenuController::categoriesReloaded()
{
    const QString id = selectedCategoryId();
    if (id.isEmpty())
        return;
    // The selection keeps its id; its record follows the reloaded one.
    const int row = m_categories ? m_categories->indexOf(id) : -1;
    // When the new list no longer has the category, the old record stays selected and its products
    // are still read below.
    if (row >= 0) {
        const QVariantMap reloaded = m_categories->get(row);
        if (reloaded != m_selected) {
            m_selected = reloaded;
            emit selectedCategoryChanged();
        }
    }
    // Read even when the record is unchanged, since products can change while their category does
    // not.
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
