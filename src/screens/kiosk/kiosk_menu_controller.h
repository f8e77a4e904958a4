#pragma once

#include "models/product_options.h"
#include "screens/kiosk/record_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class DatabaseService;

// The menu's own state while it is shown: which category is selected and the
// products of that category. It lives as long as the menu does; the next
// menu starts again from nothing.
//
// start() selects the first category of `categories`, once: when the list is
// empty at that moment, nothing is selected until the customer touches a
// category. The selection is a category record kept by its id: the category
// list may be reloaded underneath without changing the selection. Each
// reload of the list (its recordsSet()) also reads the selected category's
// products again and brings the grid to them in place, without the busy
// indicator: a product hidden or repriced on the kiosk leaves or changes
// within one reload; the selected record follows its reloaded version (a
// renamed category's title). A failed read keeps the products already
// shown. The grid's records are tiles: a product's own fields without its
// option groups and allergens, with "hasOptions"; the product dialog reads
// the whole product when it opens (ProductSelection).
//
// The customer's allergen filter: while it holds allergens, a product whose
// declaration says it contains or may contain one of them is left out of
// the grid, and so is a product without a declaration (nothing says it is
// safe). It is read from the products as stored, at each read of the
// category's products; a change of the filter reads them again in place.
// It ends with the menu, that is with the visit.
class KioskMenuController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The categories shown, owned by the home screen.
    Q_PROPERTY(velmo::RecordListModel *categories READ categories WRITE setCategories NOTIFY
                   categoriesChanged)
    Q_PROPERTY(velmo::RecordListModel *products READ products CONSTANT)
    // The selected category's record, or null.
    Q_PROPERTY(QVariant selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    // Its id; empty when nothing is selected.
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool isLoadingProducts READ isLoadingProducts NOTIFY isLoadingProductsChanged)
    // The allergens to avoid, by key ("gluten", "milk"...), in the order of
    // allergenTable(); unknown keys are dropped.
    Q_PROPERTY(QStringList allergenFilter READ allergenFilter WRITE setAllergenFilter NOTIFY
                   allergenFilterChanged)
    // How many products of the selected category the filter leaves out.
    Q_PROPERTY(int hiddenProductCount READ hiddenProductCount NOTIFY hiddenProductCountChanged)
    // The fourteen allergens as records {"key", "nameFr", "nameEn", "nameAr"}.
    Q_PROPERTY(QVariantList allergenChoices READ allergenChoices CONSTANT)

public:
    explicit KioskMenuController(QObject *parent = nullptr);

    // The database read; DatabaseService::instance() unless set (tests).
    void setDatabase(DatabaseService *database) { m_database = database; }

    RecordListModel *categories() const { return m_categories; }
    void setCategories(RecordListModel *categories);
    RecordListModel *products() const { return m_products; }
    QVariant selectedCategory() const;
    QString selectedCategoryId() const;
    bool isLoadingProducts() const { return m_loadingProducts; }
    QStringList allergenFilter() const;
    void setAllergenFilter(const QStringList &keys);
    int hiddenProductCount() const { return m_hiddenProducts; }
    static QVariantList allergenChoices();

    // The first selection, once in the menu's life.
    Q_INVOKABLE void start();
    // Selects the category (a record with at least its "id") and reads its
    // products. False when the read failed.
    Q_INVOKABLE bool selectCategory(const QVariantMap &category);
    // Reads the selected category's products again, in place. False when
    // nothing is selected or the read failed.
    Q_INVOKABLE bool refreshProducts();
    // Adds the allergen to the filter, or takes it out when it is in.
    Q_INVOKABLE void toggleAllergen(const QString &key);
    Q_INVOKABLE void clearAllergenFilter() { setAllergenFilter({}); }

signals:
    void categoriesChanged();
    void selectedCategoryChanged();
    void isLoadingProductsChanged();
    void allergenFilterChanged();
    void hiddenProductCountChanged();

private:
    DatabaseService &database() const;
    void setLoadingProducts(bool loading);
    // The selected category's products into the grid; false on failure.
    bool readProducts(const QString &categoryId);
    void categoriesReloaded();
    // Whether the filter leaves the product in the grid.
    bool passesFilter(const Product &product) const;

    DatabaseService *m_database = nullptr;
    QPointer<RecordListModel> m_categories;
    RecordListModel *m_products;
    QVariantMap m_selected;
    bool m_loadingProducts = false;
    bool m_started = false;
    QList<Allergen> m_avoided; // in the order of allergenTable()
    int m_hiddenProducts = 0;
};

} // namespace velmo
