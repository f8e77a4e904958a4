/*
 * Carries menu edits as sparse records: an empty optional means the field was not changed, a
 * filled one holds its new value. A change starts in between(), of() or fromJson(), travels
 * through toJson(), and ends in appliedTo(), which checks it and lays it over the stored record or
 * builds a new one. Categories take the same path as products with fewer fields. The fields are
 * listed by hand in each step, so a new one has to be added to all of them.
 */
#include "models/menu_change.h"

#include "models/record_error.h"
#include "models/record_fields.h"

#include <cmath>

namespace velmo {

namespace {

// Fills the field only on a difference, so that toJson() later leaves an unchanged key out. A
// price of 500 before and 550 after gives 550; 500 and 500 leave the field empty.
template <typename T> void changed(std::optional<T> &field, const T &before, const T &after)
{
    if (before != after)
        field = after;
}

// Only a missing key gives nullopt. A key that is present, even with null, goes through
// jsonText().
std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    if (!json.contains(key))
        return std::nullopt;
    return fields::jsonText(json, key);
}

// Serves the types a QJsonValue is built from directly (text, double, int). Option groups and
// allergens need converters of their own in toJson().
template <typename T> void put(QJsonObject &json, const char *key, const std::optional<T> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

// An empty text counts as given and is kept; only an absent one falls back to the French.
QString orFrench(const std::optional<QString> &text, const QString &french)
{
    return text ? *text : french;
}

} // namespace

// The id is copied without being compared, so a change without differences still names its
// product. Availability is not compared either: two products that differ only in it give an empty
// change.
ProductChange ProductChange::between(const Product &before, const Product &after)
{
    ProductChange change;
    change.id = after.id;
    changed(change.nameFr, before.nameFr, after.nameFr);
    changed(change.nameEn, before.nameEn, after.nameEn);
    changed(change.nameAr, before.nameAr, after.nameAr);
    changed(change.descriptionFr, before.descriptionFr, after.descriptionFr);
    changed(change.descriptionEn, before.descriptionEn, after.descriptionEn);
    changed(change.descriptionAr, before.descriptionAr, after.descriptionAr);
    changed(change.price, before.price, after.price);
    changed(change.categoryId, before.categoryId, after.categoryId);
    changed(change.imageUrl, before.imageUrl, after.imageUrl);
    changed(change.optionGroups, before.optionGroups, after.optionGroups);
    changed(change.allergens, before.allergens, after.allergens);
    return change;
}

// Fills each optional even when the product's text or list is empty. An empty English name
// therefore stays empty in appliedTo() and is not replaced by the French one.
ProductChange ProductChange::of(const Product &product)
{
    ProductChange change;
    change.id = product.id;
    change.nameFr = product.nameFr;
    change.nameEn = product.nameEn;
    change.nameAr = product.nameAr;
    change.descriptionFr = product.descriptionFr;
    change.descriptionEn = product.descriptionEn;
    change.descriptionAr = product.descriptionAr;
    change.price = product.price;
    change.categoryId = product.categoryId;
    change.imageUrl = product.imageUrl;
    change.optionGroups = product.optionGroups;
    change.allergens = product.allergens;
    return change;
}

// Asks whether the optionals are filled, not what they hold: a description changed to an empty
// text is still a change. The id alone does not count.
bool ProductChange::isEmpty() const
{
    return !nameFr && !nameEn && !nameAr && !descriptionFr && !descriptionEn && !descriptionAr &&
           !price && !categoryId && !imageUrl && !optionGroups && !allergens;
}

// The checks on the fields present come first and hold for an edit and a new product alike. With a
// stored product the result keeps the stored id, and this change's id is not compared with it, so
// the caller must pass the product the change names.
Product ProductChange::appliedTo(const std::optional<Product> &stored) const
{
    if (id.isEmpty())
        throw RecordError(QStringLiteral("A product needs an id"));
    // Trimmed for the test only: a name of spaces is refused, but outer spaces around a real name
    // are kept.
    if (nameFr && nameFr->trimmed().isEmpty())
        throw RecordError(QStringLiteral("A product needs a French name"));
    // NaN is not below 0 in a comparison, so it takes isfinite() to refuse it.
    if (price && (!std::isfinite(*price) || *price < 0))
        throw RecordError(QStringLiteral("A price is a number of 0 or more"));
    if (optionGroups) {
        if (const auto problem = optionGroupsProblem(*optionGroups, id))
            throw RecordError(*problem);
    }
    Product product;
    if (stored) {
        // Starting from the copy keeps what a change cannot carry: a product that is not available
        // stays so after a price edit.
        product = *stored;
        product.nameFr = nameFr.value_or(product.nameFr);
        product.nameEn = nameEn.value_or(product.nameEn);
        product.nameAr = nameAr.value_or(product.nameAr);
        product.descriptionFr = descriptionFr.value_or(product.descriptionFr);
        product.descriptionEn = descriptionEn.value_or(product.descriptionEn);
        product.descriptionAr = descriptionAr.value_or(product.descriptionAr);
        product.price = price.value_or(product.price);
        product.categoryId = categoryId.value_or(product.categoryId);
        product.imageUrl = imageUrl.value_or(product.imageUrl);
        product.optionGroups = optionGroups.value_or(product.optionGroups);
        product.allergens = allergens.value_or(product.allergens);
        return product;
    }
    // `!price` asks whether a price was given, not whether it is zero, so a new product at 0
    // passes.
    if (!nameFr || !price || !categoryId)
        throw RecordError(QStringLiteral("A new product needs a French name, a price and a "
                                         "category"));
    product.id = id;
    product.nameFr = *nameFr;
    product.nameEn = orFrench(nameEn, *nameFr);
    product.nameAr = orFrench(nameAr, *nameFr);
    product.descriptionFr = descriptionFr.value_or(QString());
    // Falls back to the French description settled just above, so that one must be set first. With
    // no description given, all three are empty.
    product.descriptionEn = orFrench(descriptionEn, product.descriptionFr);
    product.descriptionAr = orFrench(descriptionAr, product.descriptionFr);
    product.price = *price;
    product.categoryId = *categoryId;
    product.imageUrl = imageUrl.value_or(QString());
    product.optionGroups = optionGroups.value_or(QList<OptionGroup>());
    product.allergens = allergens.value_or(Allergens());
    product.isAvailable = true;
    return product;
}

QJsonObject ProductChange::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id}};
    put(json, "nameFr", nameFr);
    put(json, "nameEn", nameEn);
    put(json, "nameAr", nameAr);
    put(json, "descriptionFr", descriptionFr);
    put(json, "descriptionEn", descriptionEn);
    put(json, "descriptionAr", descriptionAr);
    put(json, "price", price);
    put(json, "categoryId", categoryId);
    put(json, "imageUrl", imageUrl);
    // An empty list is written too: it tells the reader to remove the groups, while a missing key
    // keeps them.
    if (optionGroups)
        json.insert(QStringLiteral("optionGroups"), OptionGroup::listToJson(*optionGroups));
    if (allergens)
        json.insert(QStringLiteral("allergens"), allergensToJson(*allergens));
    return json;
}

// Reads types only. Ranges and required fields wait for appliedTo(), which knows whether the
// product is already stored.
ProductChange ProductChange::fromJson(const QJsonObject &json)
{
    using namespace fields;
    ProductChange change;
    change.id = jsonText(json, QStringLiteral("id"));
    change.nameFr = optionalText(json, QStringLiteral("nameFr"));
    change.nameEn = optionalText(json, QStringLiteral("nameEn"));
    change.nameAr = optionalText(json, QStringLiteral("nameAr"));
    change.descriptionFr = optionalText(json, QStringLiteral("descriptionFr"));
    change.descriptionEn = optionalText(json, QStringLiteral("descriptionEn"));
    change.descriptionAr = optionalText(json, QStringLiteral("descriptionAr"));
    // A null price is not taken as left out, unlike null option groups or allergens: the key is
    // present, so jsonDouble() gets it.
    if (json.contains(QStringLiteral("price")))
        change.price = jsonDouble(json, QStringLiteral("price"));
    change.categoryId = optionalText(json, QStringLiteral("categoryId"));
    // Null kept the stored picture for senders that always send the key.
    if (!json.value(QStringLiteral("imageUrl")).isNull())
        change.imageUrl = optionalText(json, QStringLiteral("imageUrl"));
    // Left out or null: the stored ones stay; an empty list or object
    // removes them.
    const QJsonValue groups = json.value(QStringLiteral("optionGroups"));
    // A missing key reads as undefined, which isNull() does not cover, so both are tested.
    if (!groups.isUndefined() && !groups.isNull())
        change.optionGroups = OptionGroup::listFromJson(groups);
    const QJsonValue declared = json.value(QStringLiteral("allergens"));
    if (!declared.isUndefined() && !declared.isNull())
        change.allergens = allergensFromJson(declared);
    return change;
}

CategoryChange CategoryChange::between(const Category &before, const Category &after)
{
    CategoryChange change;
    change.id = after.id;
    changed(change.nameFr, before.nameFr, after.nameFr);
    changed(change.nameEn, before.nameEn, after.nameEn);
    changed(change.nameAr, before.nameAr, after.nameAr);
    changed(change.sortOrder, before.sortOrder, after.sortOrder);
    changed(change.imageUrl, before.imageUrl, after.imageUrl);
    return change;
}

CategoryChange CategoryChange::of(const Category &category)
{
    CategoryChange change;
    change.id = category.id;
    change.nameFr = category.nameFr;
    change.nameEn = category.nameEn;
    change.nameAr = category.nameAr;
    change.sortOrder = category.sortOrder;
    change.imageUrl = category.imageUrl;
    return change;
}

bool CategoryChange::isEmpty() const
{
    return !nameFr && !nameEn && !nameAr && !sortOrder && !imageUrl;
}

// Follows the product's order: check the fields present, then edit a copy of the stored category,
// or build a new one with the French name standing in for missing translations.
Category CategoryChange::appliedTo(const std::optional<Category> &stored) const
{
    if (id.isEmpty())
        throw RecordError(QStringLiteral("A category needs an id"));
    if (nameFr && nameFr->trimmed().isEmpty())
        throw RecordError(QStringLiteral("A category needs a French name"));
    Category category;
    if (stored) {
        category = *stored;
        category.nameFr = nameFr.value_or(category.nameFr);
        category.nameEn = nameEn.value_or(category.nameEn);
        category.nameAr = nameAr.value_or(category.nameAr);
        category.sortOrder = sortOrder.value_or(category.sortOrder);
        category.imageUrl = imageUrl.value_or(category.imageUrl);
        return category;
    }
    if (!nameFr)
        throw RecordError(QStringLiteral("A new category needs a French name"));
    category.id = id;
    category.nameFr = *nameFr;
    category.nameEn = orFrench(nameEn, *nameFr);
    category.nameAr = orFrench(nameAr, *nameFr);
    // Only a missing order becomes 1; an order given as 0 is kept.
    category.sortOrder = sortOrder.value_or(1);
    category.imageUrl = imageUrl.value_or(QString());
    return category;
}

QJsonObject CategoryChange::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), id}};
    put(json, "nameFr", nameFr);
    put(json, "nameEn", nameEn);
    put(json, "nameAr", nameAr);
    put(json, "sortOrder", sortOrder);
    put(json, "imageUrl", imageUrl);
    return json;
}

CategoryChange CategoryChange::fromJson(const QJsonObject &json)
{
    using namespace fields;
    CategoryChange change;
    change.id = jsonText(json, QStringLiteral("id"));
    change.nameFr = optionalText(json, QStringLiteral("nameFr"));
    change.nameEn = optionalText(json, QStringLiteral("nameEn"));
    change.nameAr = optionalText(json, QStringLiteral("nameAr"));
    if (json.contains(QStringLiteral("sortOrder")))
        change.sortOrder = jsonInt(json, QStringLiteral("sortOrder"));
    // A missing key is undefined rather than null and passes this test, but optionalText() then
    // finds no key. Missing and null thus both keep the stored picture, while an empty text
    // replaces it.
    if (!json.value(QStringLiteral("imageUrl")).isNull())
        change.imageUrl = optionalText(json, QStringLiteral("imageUrl"));
    return change;
}

} // namespace velmo
