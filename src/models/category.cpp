/*
 * Converts categories between database rows, records and JSON. Rows use snake_case column names
 * and JSON uses camelCase keys, so the two readers look up different names for the same fields.
 * toJson() writes the very keys that fromJson() reads, which lets a category pass through JSON and
 * come back.
 */
#include "models/category.h"

#include "models/record_fields.h"

namespace velmo {

// Fields are looked up by column name, so the order of the columns in the query does not matter.
Category Category::fromRow(const QVariantMap &row)
{
    using namespace fields;
    Category category;
    category.id = rowText(row, QStringLiteral("id"));
    category.nameFr = rowText(row, QStringLiteral("name_fr"));
    category.nameEn = rowText(row, QStringLiteral("name_en"));
    category.nameAr = rowText(row, QStringLiteral("name_ar"));
    category.imageUrl = rowText(row, QStringLiteral("image_url"));
    category.sortOrder = rowInt(row, QStringLiteral("sort_order"));
    return category;
}

QJsonObject Category::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("nameFr"), nameFr},
        {QStringLiteral("nameEn"), nameEn},
        {QStringLiteral("nameAr"), nameAr},
        {QStringLiteral("imageUrl"), imageUrl},
        {QStringLiteral("sortOrder"), sortOrder},
    };
}

// A key renamed here must be renamed in toJson() as well.
Category Category::fromJson(const QJsonObject &json)
{
    using namespace fields;
    Category category;
    category.id = jsonText(json, QStringLiteral("id"));
    category.nameFr = jsonText(json, QStringLiteral("nameFr"));
    category.nameEn = jsonText(json, QStringLiteral("nameEn"));
    category.nameAr = jsonText(json, QStringLiteral("nameAr"));
    category.imageUrl = jsonText(json, QStringLiteral("imageUrl"));
    category.sortOrder = jsonInt(json, QStringLiteral("sortOrder"));
    return category;
}

} // namespace velmo
