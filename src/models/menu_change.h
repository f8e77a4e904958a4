#pragma once

#include "models/category.h"
#include "models/product.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace velmo {

// An edit of a product as the administration sends it: its id and only the
// fields it changes. Applied over the stored product, it leaves every other
// field as it is, so that a price edit never touches the names and
// descriptions the customers read in each language.
struct ProductChange
{
    QString id;
    std::optional<QString> nameFr;
    std::optional<QString> nameEn;
    std::optional<QString> nameAr;
    std::optional<QString> descriptionFr;
    std::optional<QString> descriptionEn;
    std::optional<QString> descriptionAr;
    std::optional<double> price;
    std::optional<QString> categoryId;
    // A new picture path; none keeps the stored one.
    std::optional<QString> imageUrl;
    // The whole list of groups, or the whole declaration: replaces the
    // stored one.
    std::optional<QList<OptionGroup>> optionGroups;
    std::optional<Allergens> allergens;

    // The fields of `after` that differ from `before` (same id).
    static ProductChange between(const Product &before, const Product &after);
    // Every field of the product but its availability (a new product).
    static ProductChange of(const Product &product);

    bool isEmpty() const;

    // The product to store: `stored` with the changed fields, or, for a new
    // product (none stored), a product made of them, available, with the
    // English and Arabic texts left out taken from the French ones. A new
    // product without a French name, a price or a category throws
    // RecordError; so does an empty French name, a price that is not a
    // finite number of 0 or more, or option groups that optionGroupsProblem
    // refuses.
    Product appliedTo(const std::optional<Product> &stored) const;

    // The wire form: the product's JSON keys ("id", "nameFr", ...,
    // "price", "categoryId", "imageUrl", "optionGroups", "allergens") for
    // the fields present only.
    QJsonObject toJson() const;
    // Reads the wire form: "id" is required; every other key may be left
    // out ("isAvailable" is ignored: availability has its own request). A
    // key of the wrong type throws RecordError.
    static ProductChange fromJson(const QJsonObject &json);

    bool operator==(const ProductChange &) const = default;
};

// The same for a category.
struct CategoryChange
{
    QString id;
    std::optional<QString> nameFr;
    std::optional<QString> nameEn;
    std::optional<QString> nameAr;
    std::optional<int> sortOrder;
    std::optional<QString> imageUrl;

    static CategoryChange between(const Category &before, const Category &after);
    static CategoryChange of(const Category &category);

    bool isEmpty() const;

    // As ProductChange::appliedTo(): a new category needs a French name
    // (its order defaults to 1).
    Category appliedTo(const std::optional<Category> &stored) const;

    QJsonObject toJson() const;
    static CategoryChange fromJson(const QJsonObject &json);

    bool operator==(const CategoryChange &) const = default;
};

} // namespace velmo
