/*
 * Merges a menu given as JSON into the categories and products tables. The menu is first parsed
 * into element structs, in which an unset optional means that the field was not sent. Each element
 * is then looked up by id and inserted or updated: sent values win, and unset ones come from the
 * stored row or a default. Required fields of new elements are checked inside the transaction,
 * since only the lookup tells whether an element is new. Rows the menu does not mention are left
 * alone.
 */
#include "services/sync/cloud_menu_import.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/menu/menu_import.h"

#include <QJsonArray>
#include <QList>
#include <optional>

namespace velmo {

namespace {

const QString kSelectCategory = QStringLiteral("SELECT * FROM categories WHERE id = ?");
const QString kSelectProduct = QStringLiteral("SELECT * FROM products WHERE id = ?");
const QString kInsertCategory = QStringLiteral(
    "INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kUpdateCategory =
    QStringLiteral("UPDATE categories SET name_fr = ?, name_en = ?, name_ar = ?, image_url = ?, "
                   "sort_order = ?, created_at = ?, updated_at = ? WHERE id = ?");
const QString kInsertProduct = QStringLiteral(
    "INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
    "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// Each column named here is overwritten, so the stored value must be bound for a field that was
// not sent. The barcode is not named, which is what keeps a local one intact.
const QString kUpdateProduct = QStringLiteral(
    "UPDATE products SET name_fr = ?, name_en = ?, name_ar = ?, description_fr = ?, "
    "description_en = ?, description_ar = ?, price = ?, image_url = ?, category_id = ?, "
    "is_available = ?, created_at = ?, updated_at = ? WHERE id = ?");

// A text of the menu: one text (French, other languages where empty) or
// the three languages.
struct MenuText
{
    QString fr;
    std::optional<QString> en; // set for the three-language form only
    std::optional<QString> ar;

    // The three columns, given their current values (empty for a new row).
    void applyTo(QString &frColumn, QString &enColumn, QString &arColumn) const
    {
        // With a stored "Thé", "Tea" and an empty Arabic column, the single text "Thé vert" gives
        // "Thé vert", "Tea" and "Thé vert". The English text stays even though the French one
        // changed.
        frColumn = fr;
        if (en)
            enColumn = *en;
        else if (enColumn.isEmpty())
            enColumn = fr;
        if (ar)
            arColumn = *ar;
        else if (arColumn.isEmpty())
            arColumn = fr;
    }
};

struct CategoryElement
{
    QString id;
    std::optional<MenuText> name;
    std::optional<QString> imageUrl;
    std::optional<int> sortOrder;
    std::optional<QString> createdAt;
};

struct ProductElement
{
    QString id;
    std::optional<MenuText> name;
    std::optional<MenuText> description;
    std::optional<double> price;
    std::optional<QString> imageUrl;
    std::optional<QString> categoryId;
    std::optional<bool> isAvailable;
    std::optional<QString> createdAt;
};

// QJsonObject gives an undefined value for a missing key. Null is treated the same way, so the
// menu cannot clear a field by sending null.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// nonEmpty is true for names and false for descriptions: a blank name is an error, while an empty
// description counts as sent and clears the French column.
std::optional<MenuText> readText(const QJsonObject &element, const QString &key, bool nonEmpty)
{
    const QJsonValue value = element.value(key);
    if (isAbsent(value))
        return std::nullopt;
    MenuText text;
    if (value.isString()) {
        text.fr = value.toString();
    } else if (value.isObject()) {
        const QJsonObject languages = value.toObject();
        if (!languages.value(QStringLiteral("fr")).isString())
            throw RecordError(QStringLiteral("Expected a French text in \"%1\"").arg(key));
        text.fr = languages.value(QStringLiteral("fr")).toString();
        // A language left out still yields a text, so the object form sets both en and ar and
        // overwrites stored translations. {"fr": "Eau", "en": "Water"} gives "Eau" for Arabic.
        auto other = [&](const QString &language) {
            const QJsonValue given = languages.value(language);
            if (isAbsent(given))
                return text.fr;
            if (!given.isString()) {
                throw RecordError(
                    QStringLiteral("Expected a text for \"%1\" in \"%2\"").arg(language, key));
            }
            return given.toString().isEmpty() ? text.fr : given.toString();
        };
        text.en = other(QStringLiteral("en"));
        text.ar = other(QStringLiteral("ar"));
    } else {
        throw RecordError(
            QStringLiteral("Expected a text or an object of languages for \"%1\"").arg(key));
    }
    // Trimming serves only this test; the text keeps its surrounding spaces.
    if (nonEmpty && text.fr.trimmed().isEmpty())
        throw RecordError(QStringLiteral("Empty \"%1\"").arg(key));
    return text;
}

// Calls read only for a value that is present, so a reader for required fields can serve an
// optional one. With readId, category_id may be left out but not sent empty.
template <typename T, typename Read>
std::optional<T> readOptional(const QJsonObject &element, const QString &key, Read read)
{
    if (isAbsent(element.value(key)))
        return std::nullopt;
    return read(element, key);
}

std::optional<QString> readTime(const QJsonObject &element)
{
    const std::optional<QString> text =
        fields::jsonOptionalText(element, QStringLiteral("created_at"));
    if (!text)
        return std::nullopt;
    // Parsed and formatted again so that the stored text has the same form as the import's own
    // time stamp.
    return iso_time::format(iso_time::parseOrThrow(*text));
}

QString readId(const QJsonObject &element, const QString &key)
{
    const QString id = fields::jsonText(element, key);
    if (id.isEmpty())
        throw RecordError(QStringLiteral("Empty \"%1\"").arg(key));
    return id;
}

CategoryElement readCategory(const QJsonObject &element)
{
    CategoryElement category;
    category.id = readId(element, QStringLiteral("id"));
    category.name = readText(element, QStringLiteral("name"), true);
    category.imageUrl = fields::jsonOptionalText(element, QStringLiteral("image_url"));
    category.sortOrder = readOptional<int>(element, QStringLiteral("sort_order"), fields::jsonInt);
    category.createdAt = readTime(element);
    return category;
}

ProductElement readProduct(const QJsonObject &element)
{
    ProductElement product;
    product.id = readId(element, QStringLiteral("id"));
    product.name = readText(element, QStringLiteral("name"), true);
    product.description = readText(element, QStringLiteral("description"), false);
    product.price = readOptional<double>(element, QStringLiteral("price"), fields::jsonDouble);
    product.imageUrl = fields::jsonOptionalText(element, QStringLiteral("image_url"));
    product.categoryId = readOptional<QString>(element, QStringLiteral("category_id"), readId);
    product.isAvailable =
        readOptional<bool>(element, QStringLiteral("is_available"), fields::jsonBool);
    product.createdAt = readTime(element);
    return product;
}

// The elements of one optional list; an element that cannot be read names
// its list, position and id.
template <typename Element, typename Read>
QList<Element> readList(const QJsonObject &menu, const QString &key, const char *what, Read read)
{
    const QJsonValue list = menu.value(key);
    // A menu without this list leaves the table as it is; nothing is deleted.
    if (isAbsent(list))
        return {};
    if (!list.isArray())
        throw MenuImportError(QStringLiteral("\"%1\" is not a list").arg(key));
    QList<Element> elements;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Positions count from 1: a third product with id "p3" and a blank name is reported as
        // product 3 ("p3"): Empty "name".
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
        if (!array.at(i).isObject())
            throw MenuImportError(where + QStringLiteral(" is not an object"));
        const QJsonObject element = array.at(i).toObject();
        try {
            elements.append(read(element));
        } catch (const RecordError &error) {
            // The id may itself be the field that could not be read, so it is quoted only when it
            // is a string.
            const QJsonValue id = element.value(QStringLiteral("id"));
            const QString named =
                id.isString() ? QStringLiteral(" (\"%1\")").arg(id.toString()) : QString();
            throw MenuImportError(where + named + QStringLiteral(": ") + error.message());
        }
    }
    return elements;
}

std::optional<QVariantMap> storedRow(sql::Connection &db, const QString &statement,
                                     const QString &id)
{
    sql::Statement select = db.prepare(statement);
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return select.row();
}

QString text(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

MenuImportError missing(const char *what, const QString &id, const char *key)
{
    // One arg call fills in all three values, so a "%3" inside the id is not taken for a
    // placeholder.
    return MenuImportError(QStringLiteral("new %1 \"%2\" has no \"%3\"")
                               .arg(QLatin1String(what), id, QLatin1String(key)));
}

// An id repeated in the list is no error: the second element finds the row the first one wrote in
// the same transaction and merges into it, so it may even lack a name.
void writeCategory(sql::Connection &db, const CategoryElement &element, const QString &now)
{
    const std::optional<QVariantMap> stored = storedRow(db, kSelectCategory, element.id);
    if (!stored && !element.name)
        throw missing("category", element.id, "name");
    QString nameFr = stored ? text(*stored, "name_fr") : QString();
    QString nameEn = stored ? text(*stored, "name_en") : QString();
    QString nameAr = stored ? text(*stored, "name_ar") : QString();
    if (element.name)
        element.name->applyTo(nameFr, nameEn, nameAr);
    // value_or evaluates its argument even when the element has a value, so the test of stored is
    // needed here: without it a new row would dereference an empty optional.
    const QString imageUrl =
        element.imageUrl.value_or(stored ? text(*stored, "image_url") : QString());
    // A sent 5 replaces a stored 2, an unsent value keeps the 2, and a new row starts at 0. A sent
    // 0 counts as a value and also replaces the 2.
    const int sortOrder = element.sortOrder.value_or(
        stored ? stored->value(QStringLiteral("sort_order")).toInt() : 0);
    const QString createdAt =
        element.createdAt.value_or(stored ? text(*stored, "created_at") : now);

    // The two statements number their parameters differently: the update takes the id last, for
    // its WHERE, and the insert takes it first. A new column shifts the numbers in both branches.
    sql::Statement write = db.prepare(stored ? kUpdateCategory : kInsertCategory);
    if (stored) {
        write.bind(1, nameFr).bind(2, nameEn).bind(3, nameAr).bind(4, imageUrl);
        write.bind(5, sortOrder).bind(6, createdAt).bind(7, now).bind(8, element.id);
    } else {
        write.bind(1, element.id).bind(2, nameFr).bind(3, nameEn).bind(4, nameAr);
        write.bind(5, imageUrl).bind(6, sortOrder).bind(7, createdAt).bind(8, now);
    }
    write.run();
}

void writeProduct(sql::Connection &db, const ProductElement &element, const QString &now)
{
    const std::optional<QVariantMap> stored = storedRow(db, kSelectProduct, element.id);
    // Only a new product must be complete. For a stored one the row supplies what is not sent, so
    // a price change needs just the id and the price.
    if (!stored) {
        if (!element.name)
            throw missing("product", element.id, "name");
        if (!element.price)
            throw missing("product", element.id, "price");
        if (!element.categoryId)
            throw missing("product", element.id, "category_id");
    }
    QString nameFr = stored ? text(*stored, "name_fr") : QString();
    QString nameEn = stored ? text(*stored, "name_en") : QString();
    QString nameAr = stored ? text(*stored, "name_ar") : QString();
    if (element.name)
        element.name->applyTo(nameFr, nameEn, nameAr);
    QString descriptionFr = stored ? text(*stored, "description_fr") : QString();
    QString descriptionEn = stored ? text(*stored, "description_en") : QString();
    QString descriptionAr = stored ? text(*stored, "description_ar") : QString();
    if (element.description)
        element.description->applyTo(descriptionFr, descriptionEn, descriptionAr);
    // The 0.0 is never stored, because a new product without a price was refused above; the same
    // holds for the empty category id below.
    const double price =
        element.price.value_or(stored ? stored->value(QStringLiteral("price")).toDouble() : 0.0);
    const QString imageUrl =
        element.imageUrl.value_or(stored ? text(*stored, "image_url") : QString());
    const QString categoryId =
        element.categoryId.value_or(stored ? text(*stored, "category_id") : QString());
    // A stored value other than 1 reads as not available, and a new product is available unless
    // the menu says otherwise.
    const bool isAvailable = element.isAvailable.value_or(
        stored ? stored->value(QStringLiteral("is_available")).toInt() == 1 : true);
    const QString createdAt =
        element.createdAt.value_or(stored ? text(*stored, "created_at") : now);

    // The id is parameter 13 of the update and parameter 1 of the insert, so the other columns sit
    // one number higher in the insert.
    sql::Statement write = db.prepare(stored ? kUpdateProduct : kInsertProduct);
    if (stored) {
        write.bind(1, nameFr).bind(2, nameEn).bind(3, nameAr);
        write.bind(4, descriptionFr).bind(5, descriptionEn).bind(6, descriptionAr);
        write.bind(7, price).bind(8, imageUrl).bind(9, categoryId).bind(10, isAvailable);
        write.bind(11, createdAt).bind(12, now).bind(13, element.id);
    } else {
        write.bind(1, element.id).bind(2, nameFr).bind(3, nameEn).bind(4, nameAr);
        write.bind(5, descriptionFr).bind(6, descriptionEn).bind(7, descriptionAr);
        write.bind(8, price).bind(9, imageUrl).bind(10, categoryId).bind(11, isAvailable);
        write.bind(12, createdAt).bind(13, now);
    }
    write.run();
}

} // namespace

// Keeps a reference, so the database service must outlive this object.
CloudMenuImport::CloudMenuImport(DatabaseService &database) : m_database(database) {}

CloudMenuImportResult CloudMenuImport::apply(const QJsonObject &menu)
{
    // Both lists are parsed before the connection is used, so a malformed product stops the import
    // before any category is written.
    const QList<CategoryElement> categories =
        readList<CategoryElement>(menu, QStringLiteral("categories"), "category", readCategory);
    const QList<ProductElement> products =
        readList<ProductElement>(menu, QStringLiteral("products"), "product", readProduct);

    // Read once so that all rows of one import carry the same updated_at.
    const QString now = iso_time::format(Clock::instance().now());
    // The immediate transaction below takes SQLite's write lock at its start, so no other
    // connection can change a row between the lookup in storedRow and the write that depends on
    // it.
    sql::Connection &db = m_database.database();
    // Any throw below leaves the scope and rolls the whole import back.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    CloudMenuImportResult result;
    // Categories go first so that a product can refer to a category sent in the same menu.
    for (const CategoryElement &category : categories) {
        writeCategory(db, category, now);
        // Counts elements and not distinct rows: an id listed twice counts twice, and a row whose
        // values did not change still counts.
        ++result.categories;
    }
    for (const ProductElement &product : products) {
        writeProduct(db, product, now);
        ++result.products;
    }
    // The counts reach the caller only once the commit has gone through.
    transaction.commit();
    return result;
}

} // namespace velmo
