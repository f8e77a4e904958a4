/*
 * Writes a menu sent by the back-office as JSON into the categories and products tables, and keeps
 * the version marks of a menu in the settings. apply() first reads both lists into elements whose
 * empty optionals mean "not sent", then merges each element over its stored row in writeCategory()
 * or writeProduct(). Both rely on writeRecord(), which weighs the incoming values against the
 * edits made on this device and skips rows that would stay the same. CloudMenuVersion lives in the
 * settings store, apart from the import's transaction; apply() neither reads nor saves it.
 */
#include "services/sync/cloud_menu_import.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/catalogue_store.h"
#include "services/database/database_service.h"
#include "services/database/product_options_store.h"
#include "services/database/sqlite.h"
#include "services/menu/menu_import.h"
#include "services/sync/local_edits.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <optional>

namespace velmo {

namespace {

const QString kSelectCategory = QStringLiteral("SELECT * FROM categories WHERE id = ?");
const QString kSelectProduct = QStringLiteral("SELECT * FROM products WHERE id = ?");

// The columns an import writes, besides id and updated_at.
const QStringList kCategoryColumns = {"name_fr",   "name_en",    "name_ar",
                                      "image_url", "sort_order", "created_at"};
// The order here is the order of the marks in the statements and of the binds in writeRecord(),
// and each name must be a key of the map writeProduct() builds: a missing key would bind an empty
// value.
const QStringList kProductColumns = {
    "name_fr", "name_en",   "name_ar",     "description_fr", "description_en", "description_ar",
    "price",   "image_url", "category_id", "is_available",   "created_at"};

// "UPDATE <table> SET c1 = ?, ..., updated_at = ? WHERE id = ?"
QString updateStatement(const char *table, const QStringList &columns)
{
    QStringList sets;
    for (const QString &column : columns)
        sets << column + QStringLiteral(" = ?");
    // After the 11 product columns, updated_at is mark 12 and the id mark 13; writeRecord() binds
    // them in that order.
    sets << QStringLiteral("updated_at = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
        .arg(QLatin1String(table), sets.join(QStringLiteral(", ")));
}

// "INSERT INTO <table> (id, c1, ..., updated_at) VALUES (?, ...)"
QString insertStatement(const char *table, const QStringList &columns)
{
    const QStringList all =
        QStringList{QStringLiteral("id")} + columns + QStringList{QStringLiteral("updated_at")};
    QStringList marks;
    for (qsizetype i = 0; i < all.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table), all.join(QStringLiteral(", ")),
             marks.join(QStringLiteral(", ")));
}

// Built when the program starts, from the column lists above; constants of one file are
// initialised in the order written, so these have to stay below the lists.
const QString kUpdateCategory = updateStatement("categories", kCategoryColumns);
const QString kInsertCategory = insertStatement("categories", kCategoryColumns);
const QString kUpdateProduct = updateStatement("products", kProductColumns);
const QString kInsertProduct = insertStatement("products", kProductColumns);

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
        // The French text is replaced each time; a plain text fills the other two only where they
        // are empty. With "Thé", "Tea" and an empty Arabic column stored, the plain text "Thé
        // vert" gives "Thé vert", "Tea", "Thé vert".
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

// A menu category as sent. A field without a value was not sent and leaves the stored column as it
// is; the id is the one field required of every element.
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
    // The product form's "optionGroups" and "allergens", when sent.
    std::optional<QList<OptionGroup>> optionGroups;
    std::optional<Allergens> allergens;
};

bool isAbsent(const QJsonValue &value)
{
    // A missing key reads as undefined. An explicit null counts the same, so for the fields tested
    // here it does not clear a stored value.
    return value.isUndefined() || value.isNull();
}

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
        // Runs after text.fr is set, as it falls back on it for a language that is absent or
        // empty: {"fr": "Eau", "en": ""} gives "Eau" three times. Both other languages are
        // therefore set in this form, and applyTo() overwrites their columns.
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
    // Only the test trims: a name of blanks is refused, while spaces around a real name are kept.
    // Descriptions may be empty.
    if (nonEmpty && text.fr.trimmed().isEmpty())
        throw RecordError(QStringLiteral("Empty \"%1\"").arg(key));
    return text;
}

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
    // Parsed and formatted again, so that the column and the comparison in writeRecord() see this
    // program's spelling of the time and not the sender's.
    return iso_time::format(iso_time::parseOrThrow(*text));
}

QString readId(const QJsonObject &element, const QString &key)
{
    const QString id = fields::jsonText(element, key);
    // Also used for category_id, where an empty text is therefore an error and not a way to take a
    // product out of its category.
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
    const QJsonValue groups = element.value(QStringLiteral("optionGroups"));
    // An empty list that was sent sets the field and can so remove the stored groups; an absent
    // one leaves them.
    if (!isAbsent(groups)) {
        product.optionGroups = OptionGroup::listFromJson(groups);
        if (const auto problem = optionGroupsProblem(*product.optionGroups, product.id))
            throw RecordError(*problem);
    }
    const QJsonValue allergens = element.value(QStringLiteral("allergens"));
    if (!isAbsent(allergens))
        product.allergens = allergensFromJson(allergens);
    return product;
}

// The elements of one optional list; an element that cannot be read names
// its list, position and id.
template <typename Element, typename Read>
QList<Element> readList(const QJsonObject &menu, const QString &key, const char *what, Read read)
{
    const QJsonValue list = menu.value(key);
    // A menu may leave out a whole list: this yields no elements, and nothing of that table is
    // touched.
    if (isAbsent(list))
        return {};
    if (!list.isArray())
        throw MenuImportError(QStringLiteral("\"%1\" is not a list").arg(key));
    QList<Element> elements;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Positions count from 1, so a third product with an empty name is reported as: product 3
        // ("p7"): Empty "name".
        const QString where = QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
        if (!array.at(i).isObject())
            throw MenuImportError(where + QStringLiteral(" is not an object"));
        const QJsonObject element = array.at(i).toObject();
        try {
            // The first element that fails ends the whole reading; none is skipped. Only a
            // RecordError gets the position added, other errors pass as they are.
            elements.append(read(element));
        } catch (const RecordError &error) {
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
    // Thrown while writing, when the list position is no longer known, so the message names the
    // kind and id instead.
    return MenuImportError(QStringLiteral("new %1 \"%2\" has no \"%3\"")
                               .arg(QLatin1String(what), id, QLatin1String(key)));
}

// One table of the catalogue as the import writes it.
struct Table
{
    const char *kind; // of local_edits
    const QStringList &columns;
    const QString &insert;
    const QString &update;
};

// Writes the record `id` with the columns `next` (the back-office's values
// over the stored ones): the columns edited on this device keep their
// local value as local_edits says, and a stored row that would not change
// is not written. `next` may hold fields kept outside the row (a product's
// option groups and allergens, as JSON texts, also in `stored`): they are
// resolved the same way, left in `next` for the caller, and not written.
// Returns whether a row was written.
bool writeRecord(sql::Connection &db, const Table &table, const QString &id,
                 const std::optional<QVariantMap> &stored, QVariantMap &next, const QString &now)
{
    if (stored) {
        const QHash<QString, local_edits::Edit> edits = local_edits::of(db, table.kind, id);
        for (auto edit = edits.cbegin(); edit != edits.cend(); ++edit) {
            const QString &column = edit.key();
            if (!next.contains(column))
                continue;
            const QString incoming = next.value(column).toString();
            // Without a cloudValue no import has met the edit yet; otherwise it is the
            // back-office's value the edit was kept over. For a price edited to 12: an import of
            // 10 keeps 12 and notes 10, another 10 keeps 12, then 11 differs from the noted 10, so
            // the mark goes and 11 is written.
            if (!edit->cloudValue || *edit->cloudValue == incoming) {
                next.insert(column, stored->value(column));
                if (edit->cloudValue != incoming)
                    local_edits::keep(db, table.kind, id, column, incoming);
            } else {
                // Changed by the back-office since the import that kept
                // the local value: newer than the edit.
                local_edits::drop(db, table.kind, id, column);
            }
        }
        // Compared as texts, so a number read from the database as another type is no change: 10
        // and 10.0 both give "10". Fields outside table.columns are not looked at; writeProduct()
        // compares those itself.
        bool changed = false;
        for (const QString &column : table.columns)
            changed = changed || next.value(column).toString() != stored->value(column).toString();
        // Returns before the write, so this call leaves updated_at as it was; marks noted or
        // dropped above still count.
        if (!changed)
            return false;
    } else {
        // Marks left by a record of that id deleted since.
        local_edits::drop(db, table.kind, id);
    }

    sql::Statement write = db.prepare(stored ? table.update : table.insert);
    // Binds count from 1. A category insert is id, 6 columns, now; an update is 6 columns, now,
    // id: 8 marks either way.
    int index = 1;
    if (!stored)
        write.bind(index++, id);
    for (const QString &column : table.columns)
        write.bind(index++, next.value(column));
    write.bind(index++, now);
    if (stored)
        write.bind(index++, id);
    write.run();
    return true;
}

bool writeCategory(sql::Connection &db, const CategoryElement &element, const QString &now)
{
    const std::optional<QVariantMap> stored = storedRow(db, kSelectCategory, element.id);
    if (!stored && !element.name)
        throw missing("category", element.id, "name");
    QString nameFr = stored ? text(*stored, "name_fr") : QString();
    QString nameEn = stored ? text(*stored, "name_en") : QString();
    QString nameAr = stored ? text(*stored, "name_ar") : QString();
    if (element.name)
        element.name->applyTo(nameFr, nameEn, nameAr);
    const QVariantMap next = {
        {QStringLiteral("name_fr"), nameFr},
        {QStringLiteral("name_en"), nameEn},
        {QStringLiteral("name_ar"), nameAr},
        {QStringLiteral("image_url"),
         element.imageUrl.value_or(stored ? text(*stored, "image_url") : QString())},
        {QStringLiteral("sort_order"),
         element.sortOrder.value_or(stored ? stored->value(QStringLiteral("sort_order")).toInt()
                                           : 0)},
        {QStringLiteral("created_at"),
         element.createdAt.value_or(stored ? text(*stored, "created_at") : now)}};
    static const Table table{local_edits::kCategory, kCategoryColumns, kInsertCategory,
                             kUpdateCategory};
    // writeRecord() puts kept local values into the map it is given, so it needs one that can
    // change; for a category the result is not used further.
    QVariantMap resolved = next;
    return writeRecord(db, table, element.id, stored, resolved, now);
}

bool writeProduct(sql::Connection &db, const ProductElement &element, const QString &now)
{
    const std::optional<QVariantMap> stored = storedRow(db, kSelectProduct, element.id);
    // These three have to be sent for a new product; of the rest, availability defaults to true,
    // texts to empty, and created_at to the import's time.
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
    const bool isAvailable = element.isAvailable.value_or(
        stored ? stored->value(QStringLiteral("is_available")).toInt() == 1 : true);
    const QVariantMap next = {
        {QStringLiteral("name_fr"), nameFr},
        {QStringLiteral("name_en"), nameEn},
        {QStringLiteral("name_ar"), nameAr},
        {QStringLiteral("description_fr"), descriptionFr},
        {QStringLiteral("description_en"), descriptionEn},
        {QStringLiteral("description_ar"), descriptionAr},
        {QStringLiteral("price"),
         element.price.value_or(stored ? stored->value(QStringLiteral("price")).toDouble() : 0.0)},
        {QStringLiteral("image_url"),
         element.imageUrl.value_or(stored ? text(*stored, "image_url") : QString())},
        {QStringLiteral("category_id"),
         element.categoryId.value_or(stored ? text(*stored, "category_id") : QString())},
        {QStringLiteral("is_available"), isAvailable ? 1 : 0},
        {QStringLiteral("created_at"),
         element.createdAt.value_or(stored ? text(*stored, "created_at") : now)}};
    static const Table table{local_edits::kProduct, kProductColumns, kInsertProduct,
                             kUpdateProduct};

    // Groups and allergens, as JSON texts beside the row's columns: what is
    // stored, and what the back-office sent (else the stored ones).
    const QString groupsField = QString::fromLatin1(local_edits::kOptionGroupsField);
    const QString allergensField = QString::fromLatin1(local_edits::kAllergensField);
    // One compact form for stored and sent values alike, so comparing the texts compares contents
    // and not the sender's spacing.
    const auto textOf = [](const auto &json) {
        return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    };
    Product options;
    if (stored) {
        // Loaded in full because product_options_store::replace() below gets the whole product:
        // when only the allergens change, the groups passed along are the stored ones.
        if (const std::optional<Product> product = CatalogueStore(db).getProduct(element.id))
            options = *product;
    }
    options.id = element.id;
    const QString storedGroups = textOf(OptionGroup::listToJson(options.optionGroups));
    const QString storedAllergens = textOf(allergensToJson(options.allergens));
    std::optional<QVariantMap> storedWithOptions = stored;
    // writeRecord() restores an edited field from the stored map; without these two entries a kept
    // edit of groups or allergens would turn into an empty value.
    if (storedWithOptions) {
        storedWithOptions->insert(groupsField, storedGroups);
        storedWithOptions->insert(allergensField, storedAllergens);
    }
    QVariantMap nextWithOptions = next;
    nextWithOptions.insert(groupsField, element.optionGroups
                                            ? textOf(OptionGroup::listToJson(*element.optionGroups))
                                            : storedGroups);
    nextWithOptions.insert(allergensField, element.allergens
                                               ? textOf(allergensToJson(*element.allergens))
                                               : storedAllergens);
    // Runs before the options are compared, as it puts the local text back into nextWithOptions
    // where an edit wins. Its result speaks of the product's row alone.
    bool written = writeRecord(db, table, element.id, storedWithOptions, nextWithOptions, now);
    // A value kept over the back-office's is the stored text; any other is
    // the one it sent.
    bool optionsChanged = false;
    // A text that differs from the stored one can only be the sent one, so the element's field is
    // set here and the empty fallback is not reached.
    if (nextWithOptions.value(groupsField).toString() != storedGroups) {
        options.optionGroups = element.optionGroups.value_or(QList<OptionGroup>());
        optionsChanged = true;
    }
    if (nextWithOptions.value(allergensField).toString() != storedAllergens) {
        options.allergens = element.allergens.value_or(Allergens());
        optionsChanged = true;
    }
    if (optionsChanged) {
        product_options_store::replace(db, options);
        written = true;
    }
    return written;
}

} // namespace

namespace {

const QString kSourceKey = QStringLiteral("cloud/menu_source");
const QString kEtagKey = QStringLiteral("cloud/menu_etag");
const QString kHashKey = QStringLiteral("cloud/menu_hash");
const QString kImportedAtKey = QStringLiteral("cloud/menu_imported_at");

} // namespace

CloudMenuVersion CloudMenuVersion::load(const QString &source)
{
    const SettingsStore &store = SettingsStore::instance();
    CloudMenuVersion version;
    // The settings hold the version of one source. For another source the version goes back
    // unfilled, so its answers are not compared with a foreign etag or hash.
    if (store.value(kSourceKey).toString() != source)
        return version;
    version.etag = store.value(kEtagKey).toString().toLatin1();
    version.hash = store.value(kHashKey).toString().toLatin1();
    version.importedAt = store.value(kImportedAtKey).toString();
    return version;
}

void CloudMenuVersion::save(const QString &source, const CloudMenuVersion &version)
{
    SettingsStore &store = SettingsStore::instance();
    store.setValue(kSourceKey, source);
    store.setValue(kEtagKey, QString::fromLatin1(version.etag));
    store.setValue(kHashKey, QString::fromLatin1(version.hash));
    store.setValue(kImportedAtKey, version.importedAt);
}

QByteArray CloudMenuVersion::hashOf(const QByteArray &bytes)
{
    // Taken over the bytes as given, so the same menu with other spacing has another hash.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool CloudMenuVersion::matches(const QByteArray &answerEtag, const QByteArray &answerHash) const
{
    // Either one is enough: a new etag on the same bytes still matches by hash. Empty values are
    // excluded, so a version with neither etag nor hash matches nothing.
    return (!answerEtag.isEmpty() && answerEtag == etag) || (!hash.isEmpty() && answerHash == hash);
}

CloudMenuImport::CloudMenuImport(DatabaseService &database) : m_database(database) {}

CloudMenuImportResult CloudMenuImport::apply(const QJsonObject &menu)
{
    // Both lists are read in full first, so a malformed element is refused before any row is
    // touched.
    const QList<CategoryElement> categories =
        readList<CategoryElement>(menu, QStringLiteral("categories"), "category", readCategory);
    const QList<ProductElement> products =
        readList<ProductElement>(menu, QStringLiteral("products"), "product", readProduct);

    // One time for the whole import, so the rows it writes share the same updated_at.
    const QString now = iso_time::format(Clock::instance().now());
    // Immediate mode takes SQLite's write lock at the start, so no other connection can change a
    // stored row between its reading and its update.
    sql::Connection &db = m_database.database();
    // Any throw below leaves the scope and rolls the whole import back.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    // Has to come before the loops, as writeRecord() reads and changes the edit marks of each
    // record.
    local_edits::createTable(db);
    CloudMenuImportResult result;
    // Categories go first, so those of this menu are in place when its products refer to them. An
    // id listed twice finds the row of its first occurrence as the stored one.
    for (const CategoryElement &category : categories)
        result.categories += writeCategory(db, category, now) ? 1 : 0;
    // Only records named by the menu are visited; a stored product missing from it stays.
    for (const ProductElement &product : products)
        result.products += writeProduct(db, product, now) ? 1 : 0;
    transaction.commit();
    return result;
}

} // namespace velmo
