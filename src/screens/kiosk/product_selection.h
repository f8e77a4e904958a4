#pragma once

#include "models/product.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class DatabaseService;

// What a customer is choosing in the product dialog: one product, read whole
// (its option groups and allergens) when the dialog opens, the options
// chosen in each group by the menu's rules (option_rules), the quantity and
// the price. The dialog draws from it and calls it; the rules stay here.
//
// A fresh selection holds the product's defaults. In a group of one choice
// (maxChoices 1) choosing an option puts it in place of the other; touching
// the chosen one again takes it away only when the group may be left empty.
// In a group of several choices each touch adds or takes away an option;
// once the maximum is reached the other options cannot be chosen.
//
// A meal is a product with groups whose options stand for other products
// (productId): those groups are its steps, in their order, each option with
// the picture of its product. Its other groups are shown with the last
// step.
class ProductSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The product in its JSON form (Product::toJson), groups and allergens
    // included; empty before load().
    Q_PROPERTY(QVariantMap product READ product NOTIFY productChanged)
    // The groups in their order, each {"id", "nameFr", "nameEn", "nameAr",
    // "minChoices", "maxChoices", "isMealStep", "count" (chosen), "complete"
    // (count from min to max), "options": [{"id", "nameFr", "nameEn",
    // "nameAr", "priceDelta", "productId" (or ""), "imageUrl" (its
    // product's picture, or ""), "chosen", "soldOut" (its product is
    // marked unavailable), "enabled" (false for a sold-out option and for
    // the options left once a group of several choices has its maximum)}]}.
    // Rebuilt at each change; their number stays.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY productChanged)
    // The indexes in `groups` of a meal's steps, in order; empty for a
    // product that is not a meal.
    Q_PROPERTY(QVariantList mealSteps READ mealSteps NOTIFY productChanged)
    // The indexes of the other groups (all of them for a product that is
    // not a meal).
    Q_PROPERTY(QVariantList otherGroups READ otherGroups NOTIFY productChanged)
    Q_PROPERTY(bool isMeal READ isMeal NOTIFY productChanged)
    // The declared allergens in the order of the European list, each
    // {"key", "presence" ("contains" or "mayContain"), "nameFr", "nameEn",
    // "nameAr", "icon" (a picture's address)}; empty: not declared.
    Q_PROPERTY(QVariantList allergens READ allergens NOTIFY productChanged)
    Q_PROPERTY(int quantity READ quantity WRITE setQuantity NOTIFY changed)
    // One piece with its supplements, and times the quantity.
    Q_PROPERTY(double unitPrice READ unitPrice NOTIFY changed)
    Q_PROPERTY(double totalPrice READ totalPrice NOTIFY changed)
    // Whether every group has from its minimum to its maximum.
    Q_PROPERTY(bool complete READ complete NOTIFY changed)
    // The groups still short of their minimum, each {"id", "nameFr",
    // "nameEn", "nameAr", "missing" (how many more)}.
    Q_PROPERTY(QVariantList missingGroups READ missingGroups NOTIFY changed)
    // The chosen options in the groups' and options' order, in
    // ChosenOption's JSON form: what AppState.addToCart takes.
    Q_PROPERTY(QVariantList chosenOptions READ chosenOptions NOTIFY changed)
    // The cart line's key of this product with these options.
    Q_PROPERTY(QString lineKey READ lineKey NOTIFY changed)

public:
    explicit ProductSelection(QObject *parent = nullptr);

    // The database read; DatabaseService::instance() unless set (tests).
    void setDatabase(DatabaseService *database) { m_database = database; }

    // A product as it is: its defaults chosen, quantity 1.
    void setProduct(const Product &product);
    const Product &productRecord() const { return m_product; }
    QList<ChosenOption> chosen() const;

    // The stored product of `record`'s "id" (a menu tile, a scanned
    // product), read whole; when the menu does not hold it, the record
    // itself (AppState's productFromValue). Defaults chosen, quantity 1.
    // False, with nothing to choose, when neither gives a product.
    Q_INVOKABLE bool load(const QVariant &record);
    // A touch on an option, by the rules above; true when the selection
    // changed.
    Q_INVOKABLE bool toggle(const QString &groupId, const QString &optionId);
    // Makes the option the group's choice (in place of the others of a
    // group of one choice); true when it is now chosen.
    Q_INVOKABLE bool choose(const QString &groupId, const QString &optionId);
    // The index in `groups` of the group, or -1.
    Q_INVOKABLE int groupIndex(const QString &groupId) const;
    // The meal to offer in place of this product once it is in the cart,
    // or an empty map: the first available meal (by French name) with an
    // option standing for it, none for a meal itself or for a product whose
    // choices are not its defaults (the meal could not keep them). {"meal" (its JSON
    // form), "groupId" and "optionId" (the first group naming the product,
    // and that option), "mealPrice" (one meal with that option and the
    // meal's other defaults), "difference" (mealPrice less this unit
    // price)}.
    Q_INVOKABLE QVariantMap mealOffer() const;

    QVariantMap product() const;
    QVariantList groups() const;
    int groupCount() const { return int(m_product.optionGroups.size()); }
    QVariantList mealSteps() const;
    QVariantList otherGroups() const;
    bool isMeal() const { return !mealSteps().isEmpty(); }
    QVariantList allergens() const;
    int quantity() const { return m_quantity; }
    // Below 1 is taken as 1.
    void setQuantity(int quantity);
    double unitPrice() const;
    double totalPrice() const { return unitPrice() * m_quantity; }
    bool complete() const;
    QVariantList missingGroups() const;
    QVariantList chosenOptions() const;
    QString lineKey() const;

signals:
    void productChanged();
    void changed();

private:
    DatabaseService &database() const;
    int countIn(const OptionGroup &group) const;
    bool isSoldOut(const std::optional<QString> &productId) const;
    const OptionGroup *group(const QString &groupId) const;
    static QString key(const QString &groupId, const QString &optionId);

    DatabaseService *m_database = nullptr;
    Product m_product;
    // Chosen (group id, option id) pairs, as key().
    QSet<QString> m_chosen;
    int m_quantity = 1;
    // The pictures of the products a meal's options stand for.
    QHash<QString, QString> m_images;
    // The products of options that are sold out: not chosen, not offered.
    QSet<QString> m_soldOut;
};

} // namespace velmo
