/*
 * Loads a menu from JSON into the categories and products tables. The whole menu is first read
 * into plain row structs, so an element that cannot be read throws before the transaction opens.
 * The rows and the products' options are then written in one transaction, all or nothing. A menu
 * that comes from a file takes the same path after its relative image paths have been resolved
 * against the file's folder.
 */
#include "services/menu/menu_import.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/product_options_store.h"
#include "services/database/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>

namespace velmo {

namespace {

const QString kCountCategories = QStringLiteral("SELECT count(*) FROM categories");
// Where a row clashes on a unique key, SQLite deletes the old row and inserts the new one, so no
// column keeps its former value, created_at included. A menu that leaves out created_at therefore
// gives the replaced row the time of the import.
const QString kReplaceCategory = QStringLiteral(
    "INSERT OR REPLACE INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kReplaceProduct = QStringLiteral(
    "INSERT OR REPLACE INTO products (id, name_fr, name_en, name_ar, description_fr, "
    "description_en, description_ar, price, image_url, category_id, is_available, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// These keys serve both the image pass over the raw JSON and the reading of the rows, so the two
// work on the same lists.
const QString kCategories = QStringLiteral("categories");
const QString kProducts = QStringLiteral("products");
const QString kImageUrl = QStringLiteral("image_url");

// One text in the three languages of the catalogue's columns.
struct Texts
{
    QString fr;
    QString en;
    QString ar;
};

// A category fully read and ready to bind; its defaults stand for the optional keys the element
// leaves out.
struct CategoryRow
{
    QString id;
    Texts name;
    QString imageUrl;
    int sortOrder = 0;
    QString createdAt;
};

struct ProductRow
{
    QString id;
    Texts name;
    Texts description;
    double price = 0.0;
    QString imageUrl;
    QString categoryId;
    // A product is on sale unless the element says otherwise; this also holds for one imported
    // again without "is_available".
    bool isAvailable = true;
    QString createdAt;
    // The product form's "optionGroups" and "allergens".
    QList<OptionGroup> optionGroups;
    Allergens allergens;
};

// A key left out and an explicit JSON null count as the same; an empty text or an empty list does
// not count as absent.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// "name" or "description": one text for the three languages, or
// {"fr", "en", "ar"} where a missing or empty language takes the French.
Texts readTexts(const QJsonObject &element, const QString &key, bool required)
{
    const QJsonValue value = element.value(key);
    if (isAbsent(value)) {
        if (required)
            throw RecordError(QStringLiteral("Missing key \"%1\"").arg(key));
        // The three null strings are later bound as empty text, not as NULL.
        return {};
    }
    Texts texts;
    if (value.isString()) {
        texts.fr = texts.en = texts.ar = value.toString();
    } else if (value.isObject()) {
        const QJsonObject languages = value.toObject();
        const QString fr = QStringLiteral("fr");
        // Inside an object the French text is compulsory even when the key itself is optional,
        // because the other two languages fall back to it.
        if (!languages.value(fr).isString())
            throw RecordError(QStringLiteral("Expected a French text in \"%1\"").arg(key));
        texts.fr = languages.value(fr).toString();
        // Reads texts.fr, so it must be called after that is set. {"fr": "Thé", "en": ""} gives
        // "Thé" in all three languages, while a number under "en" is an error.
        auto other = [&](const char *code) {
            const QString language = QString::fromLatin1(code);
            const QJsonValue text = languages.value(language);
            if (isAbsent(text))
                return texts.fr;
            if (!text.isString()) {
                throw RecordError(
                    QStringLiteral("Expected a text for \"%1\" in \"%2\"").arg(language, key));
            }
            return text.toString().isEmpty() ? texts.fr : text.toString();
        };
        texts.en = other("en");
        texts.ar = other("ar");
    } else {
        throw RecordError(
            QStringLiteral("Expected a text or an object of languages for \"%1\"").arg(key));
    }
    // Checking the French is enough to catch a wholly empty name, as missing or empty languages
    // took its value. Trimming serves the check only: the text keeps its outer spaces.
    if (required && texts.fr.trimmed().isEmpty())
        throw RecordError(QStringLiteral("Empty \"%1\"").arg(key));
    return texts;
}

QString requiredId(const QJsonObject &element, const QString &key)
{
    const QString id = fields::jsonText(element, key);
    if (id.isEmpty())
        throw RecordError(QStringLiteral("Empty \"%1\"").arg(key));
    return id;
}

QString optionalText(const QJsonObject &element, const QString &key)
{
    return fields::jsonOptionalText(element, key).value_or(QString());
}

// Stored as local ISO-8601 text like every time of the file; now when absent.
QString createdAt(const QJsonObject &element, const QString &now)
{
    const std::optional<QString> text =
        fields::jsonOptionalText(element, QStringLiteral("created_at"));
    if (!text)
        return now;
    // The text is parsed and formatted again rather than copied, so the stored form is the one
    // iso_time writes, whatever form the menu used.
    return iso_time::format(iso_time::parseOrThrow(*text));
}

CategoryRow readCategory(const QJsonObject &element, const QString &now)
{
    CategoryRow row;
    row.id = requiredId(element, QStringLiteral("id"));
    row.name = readTexts(element, QStringLiteral("name"), true);
    row.imageUrl = optionalText(element, kImageUrl);
    const QString sortOrder = QStringLiteral("sort_order");
    // Tested first so that an absent or null value keeps the default 0 instead of reaching the
    // integer reader.
    if (!isAbsent(element.value(sortOrder)))
        row.sortOrder = fields::jsonInt(element, sortOrder);
    row.createdAt = createdAt(element, now);
    return row;
}

ProductRow readProduct(const QJsonObject &element, const QString &now)
{
    ProductRow row;
    row.id = requiredId(element, QStringLiteral("id"));
    row.name = readTexts(element, QStringLiteral("name"), true);
    row.description = readTexts(element, QStringLiteral("description"), false);
    row.price = fields::jsonDouble(element, QStringLiteral("price"));
    row.imageUrl = optionalText(element, kImageUrl);
    row.categoryId = requiredId(element, QStringLiteral("category_id"));
    const QString isAvailable = QStringLiteral("is_available");
    if (!isAbsent(element.value(isAvailable)))
        row.isAvailable = fields::jsonBool(element, isAvailable);
    row.createdAt = createdAt(element, now);
    const QJsonValue groups = element.value(QStringLiteral("optionGroups"));
    if (!isAbsent(groups))
        row.optionGroups = OptionGroup::listFromJson(groups);
    // The problem's text is thrown as a RecordError, which lets readList put the product's
    // position and id in front of it.
    if (const auto problem = optionGroupsProblem(row.optionGroups, row.id))
        throw RecordError(*problem);
    const QJsonValue allergens = element.value(QStringLiteral("allergens"));
    if (!isAbsent(allergens))
        row.allergens = allergensFromJson(allergens);
    return row;
}

// The elements of one optional list, each read by `read`; an element that
// cannot be read names its list, position and id.
template <typename Row, typename Read>
QList<Row> readList(const QJsonObject &menu, const QString &key, const char *what, const Read &read)
{
    const QJsonValue list = menu.value(key);
    // A missing list is an empty one, so a menu may hold only categories or only products.
    if (isAbsent(list))
        return {};
    if (!list.isArray())
        throw MenuImportError(QStringLiteral("\"%1\" is not a list").arg(key));
    QList<Row> rows;
    const QJsonArray elements = list.toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Positions count from 1 for the reader of the message: index 0 is "product 1".
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
        if (!elements.at(i).isObject())
            throw MenuImportError(where + QStringLiteral(" is not an object"));
        const QJsonObject element = elements.at(i).toObject();
        try {
            rows.append(read(element));
        } catch (const RecordError &error) {
            // The id is taken again from the raw element, since reading may have failed before any
            // row had one, or on the id itself. A nameless third product with id "tea" gives:
            // product 3 ("tea"): Missing key "name". An id that is not a text is left out of the
            // message.
            const QJsonValue id = element.value(QStringLiteral("id"));
            const QString named =
                id.isString() ? QStringLiteral(" (\"%1\")").arg(id.toString()) : QString();
            throw MenuImportError(where + named + QStringLiteral(": ") + error.message());
        }
    }
    return rows;
}

// "scheme:" of at least two letters, so that "C:/..." stays a path.
bool isAddress(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

// Rewrites the image paths of one list inside `menu`. Elements of the wrong shape are passed over
// untouched, because readList later reports them with their position.
void resolveImages(QJsonObject &menu, const QString &key, const QDir &folder)
{
    const QJsonValue list = menu.value(key);
    if (!list.isArray())
        return;
    QJsonArray elements = list.toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (!elements.at(i).isObject())
            continue;
        QJsonObject element = elements.at(i).toObject();
        const QJsonValue imageUrl = element.value(kImageUrl);
        if (!imageUrl.isString())
            continue;
        element.insert(kImageUrl, MenuImport::resolveImagePath(imageUrl.toString(), folder));
        // Qt's JSON values are copies, so the changed element must be put back into the array, and
        // the array back into the menu below.
        elements.replace(i, element);
    }
    menu.insert(key, elements);
}

} // namespace

MenuImport::MenuImport() : m_database(DatabaseService::instance()) {}

MenuImport::MenuImport(DatabaseService &database) : m_database(database) {}

MenuImportResult MenuImport::updateLocalMenu(const QJsonObject &menu, Mode mode)
{
    // Taken once, so every row of one import shares the same updated_at, and the same created_at
    // where the menu gives none.
    const QString now = iso_time::format(Clock::instance().now());
    // Both lists are read before the transaction begins: a faulty last product leaves the database
    // untouched, and the write lock is not held while parsing.
    const QList<CategoryRow> categories =
        readList<CategoryRow>(menu, kCategories, "category", [&now](const QJsonObject &element) {
            return readCategory(element, now);
        });
    const QList<ProductRow> products =
        readList<ProductRow>(menu, kProducts, "product", [&now](const QJsonObject &element) {
            return readProduct(element, now);
        });

    sql::Connection &db = m_database.database();
    // Immediate: no other writer between the emptiness check and the rows.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    MenuImportResult result;
    {
        // The count is stepped once and still stands on its row; leaving this block resets the
        // statement and hands it back before anything is written.
        sql::Statement count = db.prepare(kCountCategories);
        count.step();
        result.existingCategories = count.columnInt(0);
    }
    // Returning here destroys the transaction uncommitted, which rolls it back and frees the lock.
    // The result still tells how many categories were found. Only categories are counted, so
    // products alone do not stop the import.
    if (mode == Mode::IfCatalogueEmpty && result.existingCategories > 0)
        return result;

    // Categories go in before products, so that a category from the same menu is already there
    // when a product names it.
    for (const CategoryRow &row : categories) {
        // Preparing inside the loop is cheap: the connection keeps the released statement under
        // its SQL text and reuses the compiled form.
        sql::Statement insert = db.prepare(kReplaceCategory);
        insert.bind(1, row.id)
            .bind(2, row.name.fr)
            .bind(3, row.name.en)
            .bind(4, row.name.ar)
            .bind(5, row.imageUrl)
            .bind(6, row.sortOrder)
            .bind(7, row.createdAt)
            .bind(8, now);
        insert.run();
        // Counts the rows written, so an id listed twice in the menu counts twice.
        ++result.categories;
    }
    for (const ProductRow &row : products) {
        sql::Statement insert = db.prepare(kReplaceProduct);
        insert.bind(1, row.id)
            .bind(2, row.name.fr)
            .bind(3, row.name.en)
            .bind(4, row.name.ar)
            .bind(5, row.description.fr)
            .bind(6, row.description.en)
            .bind(7, row.description.ar)
            .bind(8, row.price)
            .bind(9, row.imageUrl)
            .bind(10, row.categoryId)
            .bind(11, row.isAvailable)
            .bind(12, row.createdAt)
            .bind(13, now);
        insert.run();
        // A Product that carries only what the options store is given here: the id, the option
        // groups and the allergens. The call is made for products without options too, and on the
        // same connection, so the options are committed or rolled back together with the product
        // rows.
        Product options;
        options.id = row.id;
        options.optionGroups = row.optionGroups;
        options.allergens = row.allergens;
        product_options_store::replace(db, options);
        ++result.products;
    }
    transaction.commit();
    // Set after the commit, which throws when it fails, so a true value means the rows are stored.
    result.imported = true;
    qCInfo(lcDatabase) << "Menu imported:" << result.categories << "categories," << result.products
                       << "products";
    return result;
}

MenuImportResult MenuImport::importFile(const QString &filePath, Mode mode)
{
    // The file is read and parsed in full before the database is touched.
    return updateLocalMenu(readMenuFile(filePath), mode);
}

QJsonObject MenuImport::readMenuFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw MenuImportError(
            QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw MenuImportError(QStringLiteral("%1 is not valid JSON: %2 at offset %3")
                                  .arg(filePath, parseError.errorString())
                                  .arg(parseError.offset));
    }
    // Valid JSON is not enough: a list at the top level is refused, since the categories and
    // products are looked up by key.
    if (!document.isObject())
        throw MenuImportError(QStringLiteral("%1 does not hold a JSON object").arg(filePath));

    QJsonObject menu = document.object();
    // Image paths are relative to the menu file, not to the working directory, so a menu and its
    // pictures can be moved together.
    const QDir folder = QFileInfo(filePath).absoluteDir();
    resolveImages(menu, kCategories, folder);
    resolveImages(menu, kProducts, folder);
    return menu;
}

QString MenuImport::resolveImagePath(const QString &imageUrl, const QDir &folder)
{
    // Empty texts, absolute paths and addresses pass through unchanged. Otherwise "img/../tea.png"
    // in the folder "/srv/menu" becomes "/srv/menu/tea.png"; whether that file exists is not
    // checked.
    if (imageUrl.isEmpty() || QDir::isAbsolutePath(imageUrl) || isAddress(imageUrl))
        return imageUrl;
    return QDir::cleanPath(folder.absoluteFilePath(imageUrl));
}

} // namespace velmo
