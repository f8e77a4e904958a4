/*
 * Builds menu products from database rows and JSON, and writes their full and short JSON forms.
 * fromRow and fromJson fill a default product field by field through the shared readers, and the
 * option groups and allergens are delegated to their own converters. lineProduct instead makes a
 * reduced product for an order line, which has no menu data of its own.
 */
#include "models/product.h"

#include "models/record_fields.h"

namespace velmo {

Product Product::fromRow(const QVariantMap &row)
{
    using namespace fields;
    Product product;
    // optionGroups and allergens keep their empty defaults here, so a product straight from a row
    // looks as if it had none until the store fills them in.
    product.id = rowText(row, QStringLiteral("id"));
    product.nameFr = rowText(row, QStringLiteral("name_fr"));
    product.nameEn = rowText(row, QStringLiteral("name_en"));
    product.nameAr = rowText(row, QStringLiteral("name_ar"));
    product.descriptionFr = rowText(row, QStringLiteral("description_fr"));
    product.descriptionEn = rowText(row, QStringLiteral("description_en"));
    product.descriptionAr = rowText(row, QStringLiteral("description_ar"));
    product.price = rowDouble(row, QStringLiteral("price"));
    product.imageUrl = rowText(row, QStringLiteral("image_url"));
    product.categoryId = rowText(row, QStringLiteral("category_id"));
    product.isAvailable = rowFlag(row, QStringLiteral("is_available"));
    return product;
}

QJsonObject Product::toJson() const
{
    // The keys must match those fromJson reads; a renamed key has to change in both places.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("nameFr"), nameFr},
        {QStringLiteral("nameEn"), nameEn},
        {QStringLiteral("nameAr"), nameAr},
        {QStringLiteral("descriptionFr"), descriptionFr},
        {QStringLiteral("descriptionEn"), descriptionEn},
        {QStringLiteral("descriptionAr"), descriptionAr},
        {QStringLiteral("price"), price},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("categoryId"), categoryId},
        {QStringLiteral("isAvailable"), isAvailable},
        {QStringLiteral("optionGroups"), OptionGroup::listToJson(optionGroups)},
        {QStringLiteral("allergens"), allergensToJson(allergens)},
    };
}

QVariantMap Product::allergensMap() const
{
    // Goes through the JSON form so that QML sees the same keys and presence names as the network.
    return allergensToJson(allergens).toVariantMap();
}

QJsonObject Product::toShortJson() const
{
    // fromJson cannot read this form back: it lacks the descriptions and "isAvailable", which that
    // reader requires.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("nameFr"), nameFr},
        {QStringLiteral("nameEn"), nameEn},
        {QStringLiteral("nameAr"), nameAr},
        {QStringLiteral("price"), price},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("categoryId"), categoryId},
    };
}

Product Product::fromJson(const QJsonObject &json)
{
    using namespace fields;
    Product product;
    product.id = jsonText(json, QStringLiteral("id"));
    product.nameFr = jsonText(json, QStringLiteral("nameFr"));
    product.nameEn = jsonText(json, QStringLiteral("nameEn"));
    product.nameAr = jsonText(json, QStringLiteral("nameAr"));
    product.descriptionFr = jsonText(json, QStringLiteral("descriptionFr"));
    product.descriptionEn = jsonText(json, QStringLiteral("descriptionEn"));
    product.descriptionAr = jsonText(json, QStringLiteral("descriptionAr"));
    product.price = jsonDouble(json, QStringLiteral("price"));
    product.imageUrl = jsonText(json, QStringLiteral("imageUrl"));
    product.categoryId = jsonText(json, QStringLiteral("categoryId"));
    product.isAvailable = jsonBool(json, QStringLiteral("isAvailable"));
    const QJsonValue groups = json.value(QStringLiteral("optionGroups"));
    // Absent and null both mean no groups. Any other value goes to the list reader, which throws
    // unless it is a list, so a mistyped value is not taken for an empty one.
    if (!groups.isUndefined() && !groups.isNull())
        product.optionGroups = OptionGroup::listFromJson(groups);
    const QJsonValue allergens = json.value(QStringLiteral("allergens"));
    // Empty allergens mean "not declared", so a product from a sender that omits the key makes no
    // claim about them.
    if (!allergens.isUndefined() && !allergens.isNull())
        product.allergens = allergensFromJson(allergens);
    return product;
}

Product Product::lineProduct(const QString &id, const QString &name, double unitPrice)
{
    // The price is the one charged on the line, supplements included, and may differ from the menu
    // price. The option groups stay empty, so this product cannot serve to check a selection.
    Product product;
    product.id = id;
    product.nameFr = name;
    product.nameEn = name;
    product.nameAr = name;
    product.price = unitPrice;
    product.isAvailable = true;
    return product;
}

} // namespace velmo
