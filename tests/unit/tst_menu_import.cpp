// The menu import: menu objects (the cloud back-office's answer, a menu file)
// written to a real database file in one transaction, with a manual clock.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/menu/menu_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace velmo;

namespace {

// The 125 ms are not zero on purpose of comparison: a stored time that lost its milliseconds would
// no longer equal kNowText. The value is in local time, as are the texts the tests expect back.
const QDateTime kNow(QDate(2024, 5, 10), QTime(14, 30, 0, 125), Qt::LocalTime);
// The same instant as kNow in the stored form: local time, no zone suffix, three digits of
// milliseconds. Tests compare it with updated_at, and with created_at where the menu gives none.
const QString kNowText = QStringLiteral("2024-05-10T14:30:00.125");

// A syntax error in a fixture ends the whole run. Without that check the failed parse would give
// an empty object, which the import accepts as a menu without lists, so a mistyped fixture could
// look like an import that wrote nothing.
QJsonObject menu(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return document.object();
}

// Runs one statement and copies each row into a map keyed by column name. The statement is a
// local, so it is destroyed before the caller goes on to its next import or query.
QList<QVariantMap> rows(sql::Connection &db, const QString &statement,
                        const QVariantList &params = {})
{
    sql::Statement query = db.prepare(statement);
    query.bindAll(params);
    QList<QVariantMap> result;
    while (query.step())
        result.append(query.row());
    return result;
}

// Gives an empty map unless exactly one row has the id. Comparing a field with a non-empty value
// then fails for a missing row, but an isNull() check alone would pass, so pair it with a check on
// a real value.
QVariantMap product(sql::Connection &db, const QString &id)
{
    const QList<QVariantMap> found =
        rows(db, QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
    return found.size() == 1 ? found.first() : QVariantMap();
}

// Follows the same rule as product(): no row, or more than one, gives an empty map whose fields
// all read as null.
QVariantMap category(sql::Connection &db, const QString &id)
{
    const QList<QVariantMap> found =
        rows(db, QStringLiteral("SELECT * FROM categories WHERE id = ?"), {id});
    return found.size() == 1 ? found.first() : QVariantMap();
}

// The whole catalogue as text, to compare before and after a failed import.
QString catalogue(sql::Connection &db)
{
    // Each row becomes one line of column=value pairs. The ORDER BY clauses fix the line order and
    // QVariantMap sorts by column name, so two equal catalogues give equal texts. The time columns
    // are included, so a row rewritten with the same content at a later time still shows as a
    // change.
    QStringList lines;
    for (const QString &statement :
         {QStringLiteral("SELECT * FROM categories ORDER BY id"),
          QStringLiteral("SELECT * FROM products ORDER BY id"),
          QStringLiteral("SELECT * FROM product_option_groups ORDER BY product_id, id"),
          QStringLiteral("SELECT * FROM product_group_options ORDER BY product_id, group_id, id"),
          QStringLiteral("SELECT * FROM product_allergens ORDER BY product_id, allergen")}) {
        for (const QVariantMap &row : rows(db, statement)) {
            QStringList fields;
            // toString() turns both NULL and an empty text into nothing after the equals sign, so
            // this text does not tell the two apart.
            for (auto it = row.constKeyValueBegin(); it != row.constKeyValueEnd(); ++it)
                fields << it->first + QLatin1Char('=') + it->second.toString();
            lines << fields.join(QLatin1Char('|'));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives each of the five tables read by catalogue() one row: a category, a product, an option
// group, an option and an allergen. A rollback that forgot the option or allergen rows would
// therefore show. Tests reuse the ids cat_old and prod_old to make an import replace stored rows.
const char *kStoredCatalogue = R"({
  "categories": [{"id": "cat_old", "name": "Ancienne", "image_url": "", "sort_order": 9}],
  "products": [{"id": "prod_old", "name": "Ancien", "description": "", "price": 100,
                "image_url": "", "category_id": "cat_old", "is_available": true,
                "optionGroups": [{"id": "sauce", "nameFr": "Sauce", "minChoices": 1,
                                  "maxChoices": 1, "options": [{"id": "mayo", "nameFr": "Mayo",
                                  "priceDelta": 0, "isDefault": true}]}],
                "allergens": {"eggs": "contains"}}]
})";

} // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so it
// starts with a new folder, a new database file and the clock back at kNow. A typical test imports
// a menu, then reads the tables directly or through the catalogue operations. Failure tests take a
// catalogue() text before the import and expect the same text after it.
class TestMenuImport : public QObject
{
    Q_OBJECT

private:
    // Declared before the database because members are destroyed in reverse order: the folder has
    // to outlive the database whose file lies in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_database;
    // Owned here, while Clock is given only the raw pointer. It must therefore be uninstalled
    // before this object goes away.
    std::unique_ptr<ManualClock> m_clock;

    // The reference is good only until cleanup() destroys the service, so don't keep it beyond one
    // test.
    sql::Connection &db() { return m_database->database(); }
    // Builds a new importer for each call, so two imports in one test share nothing through the
    // importer object; what the second one finds comes from the database.
    MenuImport importer() { return MenuImport(*m_database); }

    // The name may contain folders, which are created first. The file is closed when the local
    // QFile goes out of scope, so its content is fully written out by the time the caller imports
    // it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write is as fatal as a failed open: a truncated menu file would otherwise be
        // refused as bad JSON and the test would blame the import.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // A failed check in init() makes Qt Test skip the test function, so no test runs on a
        // folder that could not be created.
        QVERIFY(m_dir->isValid());
        m_database = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("menu.db")));
        m_clock = std::make_unique<ManualClock>(kNow);
        Clock::setInstance(m_clock.get());
    }

    void cleanup()
    {
        // The clock is uninstalled first, so nothing can reach it through Clock afterwards. The
        // ManualClock object itself stays until the next init() replaces it, at which point no one
        // points to it any more.
        Clock::setInstance(nullptr);
        // The database is closed before its folder is deleted, because some platforms refuse to
        // remove a file that is still open.
        m_database.reset();
        m_dir.reset();
    }

    // Rows written with every column, readable by the catalogue operations.
    void importsCategoriesAndProducts()
    {
        const MenuImportResult result = importer().updateLocalMenu(menu(R"({
          "categories": [
            {"id": "cat_b", "name": "Boissons", "image_url": "/srv/b.png", "sort_order": 2,
             "created_at": "2024-01-02T08:00:00"},
            {"id": "cat_a", "name": "Burgers", "image_url": "", "sort_order": 1}
          ],
          "products": [
            {"id": "prod_1", "name": "Cola", "description": "33 cl", "price": 200,
             "image_url": "/srv/cola.png", "category_id": "cat_b", "is_available": true,
             "created_at": "2024-01-02T08:00:00.500"},
            {"id": "prod_2", "name": "Burger", "description": "Boeuf", "price": 649.5,
             "image_url": "", "category_id": "cat_a", "is_available": true}
          ]
        })"));
        QVERIFY(result.imported);
        QCOMPARE(result.categories, 2);
        QCOMPARE(result.products, 2);
        // Counts the categories found before the import, not those it wrote: the database was new,
        // so it is 0 although two categories went in.
        QCOMPARE(result.existingCategories, 0);

        const QVariantMap drinks = category(db(), QStringLiteral("cat_b"));
        QCOMPARE(drinks.value(QStringLiteral("image_url")).toString(),
                 QStringLiteral("/srv/b.png"));
        QCOMPARE(drinks.value(QStringLiteral("sort_order")).toInt(), 2);
        // The menu gave 08:00:00 without milliseconds; the stored text has them filled in as .000,
        // so times keep one fixed-width form.
        QCOMPARE(drinks.value(QStringLiteral("created_at")).toString(),
                 QStringLiteral("2024-01-02T08:00:00.000"));
        QCOMPARE(drinks.value(QStringLiteral("updated_at")).toString(), kNowText);
        // created_at absent: the time of the import.
        QCOMPARE(category(db(), QStringLiteral("cat_a")).value(QStringLiteral("created_at")),
                 QVariant(kNowText));

        const QVariantMap cola = product(db(), QStringLiteral("prod_1"));
        // The menu says 200, a whole number, yet the column must come back as a floating-point
        // value, the same type as the 649.5 of the other product.
        QCOMPARE(cola.value(QStringLiteral("price")).typeId(), QMetaType::Double);
        QCOMPARE(cola.value(QStringLiteral("price")).toDouble(), 200.0);
        QCOMPARE(cola.value(QStringLiteral("category_id")).toString(), QStringLiteral("cat_b"));
        QCOMPARE(cola.value(QStringLiteral("is_available")).toLongLong(), 1);
        // The menu format used here has no barcode, and the column is left NULL. The checks on the
        // other fields of this row show that the row exists.
        QVERIFY(cola.value(QStringLiteral("barcode")).isNull());
        QCOMPARE(cola.value(QStringLiteral("created_at")).toString(),
                 QStringLiteral("2024-01-02T08:00:00.500"));
        QCOMPARE(cola.value(QStringLiteral("updated_at")).toString(), kNowText);

        const QList<Category> categories = m_database->getCategories();
        QCOMPARE(categories.size(), 2);
        // The menu lists cat_b first, but cat_a has sort order 1 against 2 and comes back first,
        // so the list does not follow the order of the menu.
        QCOMPARE(categories.first().id, QStringLiteral("cat_a"));
        const QList<Product> burgers = m_database->getProductsByCategory(QStringLiteral("cat_a"));
        QCOMPARE(burgers.size(), 1);
        QCOMPARE(burgers.first().price, 649.5);
        // The single description text was written to the Arabic column too, and the catalogue
        // operation reads it from there.
        QCOMPARE(burgers.first().descriptionAr, QStringLiteral("Boeuf"));
    }

    // "name" and "description": one text for all languages, or one per
    // language with French standing in for a missing or empty one.
    void threeLanguageTexts_data()
    {
        // These two columns hold raw JSON values, quotes or braces included, because the test
        // splices them into a menu text. That lets one row give a plain string and another an
        // object by language.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QStringList>("names");        // fr, en, ar
        QTest::addColumn<QStringList>("descriptions"); // fr, en, ar

        QTest::newRow("texts") << QByteArray(R"("Frites")") << QByteArray(R"("Dorées")")
                               << QStringList{"Frites", "Frites", "Frites"}
                               << QStringList{"Dorées", "Dorées", "Dorées"};
        QTest::newRow("objects") << QByteArray(
                                        R"({"fr": "Frites", "en": "Fries", "ar": "بطاطا مقلية"})")
                                 << QByteArray(R"({"fr": "Dorées", "en": "Golden", "ar": "ذهبية"})")
                                 << QStringList{"Frites", "Fries", "بطاطا مقلية"}
                                 << QStringList{"Dorées", "Golden", "ذهبية"};
        QTest::newRow("missing languages")
            << QByteArray(R"({"fr": "Frites", "ar": "بطاطا مقلية"})")
            << QByteArray(R"({"fr": "Dorées"})") << QStringList{"Frites", "Frites", "بطاطا مقلية"}
            << QStringList{"Dorées", "Dorées", "Dorées"};
        // An empty text and a null count as missing, each language by itself: the name has only
        // French and gives Frites three times, while the description keeps its English Golden and
        // falls back to Dorées for Arabic alone.
        QTest::newRow("empty and null languages")
            << QByteArray(R"({"fr": "Frites", "en": "", "ar": null})")
            << QByteArray(R"({"fr": "Dorées", "en": "Golden", "ar": ""})")
            << QStringList{"Frites", "Frites", "Frites"}
            << QStringList{"Dorées", "Golden", "Dorées"};
        // The default-constructed QByteArray is null, which tells the test to leave the
        // description key out. A product without one is accepted and gets three empty texts.
        QTest::newRow("no description")
            << QByteArray(R"("Frites")") << QByteArray()
            << QStringList{"Frites", "Frites", "Frites"} << QStringList{"", "", ""};
    }

    void threeLanguageTexts()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, description);
        QFETCH(QStringList, names);
        QFETCH(QStringList, descriptions);

        // The same name value goes into the category and the product, so one data row checks the
        // language rule in both tables.
        QByteArray json = R"({"categories": [{"id": "cat_1", "name": )" + name +
                          R"(}], "products": [{"id": "prod_1", "name": )" + name;
        // Tests for null, not for empty, to decide whether the key appears at all. For the first
        // row the product becomes {"id": "prod_1", "name": "Frites", "description": "Dorées",
        // "price": 250, "category_id": "cat_1"}.
        if (!description.isNull())
            json += R"(, "description": )" + description;
        json += R"(, "price": 250, "category_id": "cat_1"}]})";
        importer().updateLocalMenu(menu(json.constData()));

        const QVariantMap c = category(db(), QStringLiteral("cat_1"));
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas of the list would otherwise split it into several macro arguments.
        QCOMPARE((QStringList{c.value(QStringLiteral("name_fr")).toString(),
                              c.value(QStringLiteral("name_en")).toString(),
                              c.value(QStringLiteral("name_ar")).toString()}),
                 names);
        const QVariantMap p = product(db(), QStringLiteral("prod_1"));
        QCOMPARE((QStringList{p.value(QStringLiteral("name_fr")).toString(),
                              p.value(QStringLiteral("name_en")).toString(),
                              p.value(QStringLiteral("name_ar")).toString()}),
                 names);
        QCOMPARE((QStringList{p.value(QStringLiteral("description_fr")).toString(),
                              p.value(QStringLiteral("description_en")).toString(),
                              p.value(QStringLiteral("description_ar")).toString()}),
                 descriptions);
    }

    void availability_data()
    {
        // The fragment carries its own leading comma, so the empty one of the "absent" row still
        // leaves a valid product object.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<bool>("offered");

        QTest::newRow("true") << QByteArray(R"(, "is_available": true)") << 1LL << true;
        QTest::newRow("false") << QByteArray(R"(, "is_available": false)") << 0LL << false;
        // A product that says nothing about availability is stored as 1 and offered for sale.
        QTest::newRow("absent") << QByteArray() << 1LL << true;
    }

    void availability()
    {
        QFETCH(QByteArray, field);
        QFETCH(qlonglong, stored);
        QFETCH(bool, offered);

        const QByteArray json =
            R"({"products": [{"id": "prod_1", "name": "Cola", "price": 200, "category_id": "cat_1")" +
            field + "}]}";
        // The menu has no category cat_1, and the product is imported all the same: naming a
        // category that is not in the catalogue is not an error.
        importer().updateLocalMenu(menu(json.constData()));
        QCOMPARE(product(db(), QStringLiteral("prod_1")).value(QStringLiteral("is_available")),
                 QVariant(stored));
        // Asks the catalogue as well as the table: a product stored with 0 stays in the database
        // but is left out of its category's list.
        QCOMPARE(m_database->getProductsByCategory(QStringLiteral("cat_1")).size(),
                 offered ? 1 : 0);
    }

    // A second import of the same ids replaces the rows: one row each, with
    // the new values and the new change time.
    void sameIdReplacesTheRow()
    {
        importer().updateLocalMenu(menu(kStoredCatalogue));
        // Moves the clock one hour, in milliseconds, so the replaced rows must carry 15:30:00.125
        // instead of 14:30:00.125. Without this step an updated_at left from the first import
        // would look right.
        m_clock->advance(60 * 60 * 1000);
        const MenuImportResult result = importer().updateLocalMenu(menu(R"({
          "categories": [{"id": "cat_old", "name": {"fr": "Nouvelle", "en": "New"},
                          "image_url": "/srv/c.png", "sort_order": 1}],
          "products": [{"id": "prod_old", "name": "Nouveau", "description": "Texte",
                        "price": 150.5, "image_url": "/srv/p.png", "category_id": "cat_old",
                        "is_available": false, "created_at": "2024-02-01T10:00:00"}]
        })"));
        // The one category stored by the first import, counted before this import replaced it.
        QCOMPARE(result.existingCategories, 1);

        const QList<QVariantMap> categories =
            rows(db(), QStringLiteral("SELECT * FROM categories"));
        // The query has no WHERE, so a size of 1 shows that the second import left no extra row
        // beside the replaced one.
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories.first().value(QStringLiteral("name_en")).toString(),
                 QStringLiteral("New"));
        QCOMPARE(categories.first().value(QStringLiteral("name_ar")).toString(),
                 QStringLiteral("Nouvelle"));
        QCOMPARE(categories.first().value(QStringLiteral("sort_order")).toInt(), 1);
        QCOMPARE(categories.first().value(QStringLiteral("image_url")).toString(),
                 QStringLiteral("/srv/c.png"));

        const QList<QVariantMap> products = rows(db(), QStringLiteral("SELECT * FROM products"));
        QCOMPARE(products.size(), 1);
        const QVariantMap p = products.first();
        QCOMPARE(p.value(QStringLiteral("name_fr")).toString(), QStringLiteral("Nouveau"));
        QCOMPARE(p.value(QStringLiteral("price")).toDouble(), 150.5);
        QCOMPARE(p.value(QStringLiteral("is_available")).toLongLong(), 0);
        // The creation time comes from the second menu. It is not kept from the stored row, which
        // had received the time of the first import.
        QCOMPARE(p.value(QStringLiteral("created_at")).toString(),
                 QStringLiteral("2024-02-01T10:00:00.000"));
        QCOMPARE(p.value(QStringLiteral("updated_at")).toString(),
                 QStringLiteral("2024-05-10T15:30:00.125"));
    }

    // Option groups and allergens come in the product form's keys; a
    // product imported again without them has none.
    void importsOptionGroupsAndAllergens()
    {
        importer().updateLocalMenu(menu(R"({
          "products": [{"id": "prod_meal", "name": "Menu Burger", "price": 700,
            "category_id": "cat_meals",
            "optionGroups": [
              {"id": "drink", "nameFr": "Boisson", "nameEn": "Drink", "nameAr": "مشروب",
               "minChoices": 1, "maxChoices": 1,
               "options": [{"id": "cola", "nameFr": "Cola", "priceDelta": 0, "isDefault": true,
                            "productId": "prod_cola"},
                           {"id": "cola_large", "nameFr": "Grand cola", "priceDelta": 50,
                            "productId": "prod_cola_large"}]},
              {"id": "removals", "nameFr": "Sans", "minChoices": 0, "maxChoices": 2,
               "options": [{"id": "no_onions", "nameFr": "Sans oignons"}]}],
            "allergens": {"gluten": "contains", "sesame": "mayContain"}}]
        })"));
        // Reads back through the catalogue operation, so this covers both the writing of the
        // option and allergen rows and their conversion into a Product.
        const std::optional<Product> meal = m_database->getProduct(QStringLiteral("prod_meal"));
        QVERIFY(meal.has_value());
        QCOMPARE(meal->optionGroups.size(), 2);
        const OptionGroup &drink = meal->optionGroups[0];
        QCOMPARE(drink.nameAr, QStringLiteral("مشروب"));
        QCOMPARE(drink.options.size(), 2);
        // The supplement of the second option, cola_large; the index relies on options coming back
        // in the order the menu lists them.
        QCOMPARE(drink.options[1].priceDelta, 50.0);
        QCOMPARE(drink.options[1].productId, std::optional<QString>("prod_cola_large"));
        QVERIFY(drink.options[0].isDefault);
        // Left out: the French name, no supplement, not a default, no product.
        const ProductOption &removal = meal->optionGroups[1].options[0];
        QCOMPARE(removal.nameEn, QStringLiteral("Sans oignons"));
        QCOMPARE(removal.priceDelta, 0.0);
        QVERIFY(!removal.isDefault);
        QCOMPARE(removal.productId, std::nullopt);
        QCOMPARE(meal->allergens, (Allergens{{Allergen::gluten, AllergenPresence::contains},
                                             {Allergen::sesame, AllergenPresence::mayContain}}));

        // The same product without the two keys. Replacing the product row alone would leave the
        // old groups and allergens attached to its id, so the import has to clear them as well.
        importer().updateLocalMenu(menu(R"({"products": [{"id": "prod_meal",
            "name": "Menu Burger", "price": 700, "category_id": "cat_meals"}]})"));
        const std::optional<Product> again = m_database->getProduct(QStringLiteral("prod_meal"));
        QVERIFY(again->optionGroups.isEmpty());
        QVERIFY(again->allergens.empty());
    }

    void missingListsImportNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no lists") << QByteArray("{}");
        // Null is treated like an absent list. A value of another type, such as an object or a
        // text, is refused instead; see badCategoryOrListIsRefused.
        QTest::newRow("null lists") << QByteArray(R"({"categories": null, "products": null})");
        QTest::newRow("empty lists") << QByteArray(R"({"categories": [], "products": []})");
        QTest::newRow("other keys only") << QByteArray(R"({"version": 3})");
    }

    void missingListsImportNothing()
    {
        QFETCH(QByteArray, json);
        importer().updateLocalMenu(menu(kStoredCatalogue));
        const QString before = catalogue(db());
        // One second later than the stored rows: if the import rewrote them with unchanged
        // content, updated_at would differ and the comparison below would fail.
        m_clock->advance(1000);

        const MenuImportResult result = importer().updateLocalMenu(menu(json.constData()));
        // True means that the import ran, not that it wrote anything. It is false when the mode
        // holds the import back, as in onlyIntoAnEmptyCatalogue.
        QVERIFY(result.imported);
        QCOMPARE(result.categories, 0);
        QCOMPARE(result.products, 0);
        QCOMPARE(catalogue(db()), before);
    }

    // One bad element anywhere: nothing of the menu is written, the stored
    // catalogue stays as it was, and the caller hears why.
    void badElementRollsBackEverything_data()
    {
        // The JSON of one product, spliced into the menu as its second product, and a piece of
        // text the error message must contain.
        QTest::addColumn<QByteArray>("badProduct");
        QTest::addColumn<QString>("reason");

        QTest::newRow("no price")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "category_id": "cat_new"})")
            << "price";
        // A price in quotes is refused even though its text reads as a number; there is no
        // conversion from text.
        QTest::newRow("text price")
            << QByteArray(
                   R"({"id": "prod_bad", "name": "X", "price": "450", "category_id": "cat_new"})")
            << "price";
        QTest::newRow("null price")
            << QByteArray(
                   R"({"id": "prod_bad", "name": "X", "price": null, "category_id": "cat_new"})")
            << "price";
        QTest::newRow("no id") << QByteArray(
                                      R"({"name": "X", "price": 1, "category_id": "cat_new"})")
                               << "id";
        QTest::newRow("empty id")
            << QByteArray(R"({"id": "", "name": "X", "price": 1, "category_id": "cat_new"})")
            << "id";
        QTest::newRow("no name")
            << QByteArray(R"({"id": "prod_bad", "price": 1, "category_id": "cat_new"})") << "name";
        // French is the one required language, since the others fall back to it: English alone is
        // not enough.
        QTest::newRow("name without French")
            << QByteArray(
                   R"({"id": "prod_bad", "name": {"en": "X"}, "price": 1, "category_id": "cat_new"})")
            << "name";
        QTest::newRow("number name")
            << QByteArray(R"({"id": "prod_bad", "name": 5, "price": 1, "category_id": "cat_new"})")
            << "name";
        QTest::newRow("no category")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1})") << "category_id";
        QTest::newRow("text availability")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "is_available": "yes"})")
            << "is_available";
        QTest::newRow("number image")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "image_url": 7})")
            << "image_url";
        QTest::newRow("unreadable creation time")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "created_at": "yesterday"})")
            << "yesterday";
        // A bare string where an object belongs. It has no id to report, so the message identifies
        // it by its place in the list.
        QTest::newRow("not an object") << QByteArray(R"("prod_bad")") << "product 2";
        QTest::newRow("option groups not a list")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "optionGroups": {}})")
            << "option groups";
        // Two options are present, so a minimum of 2 could be met; what makes the group bad is
        // only that 2 is greater than the maximum of 1.
        QTest::newRow("a group of more minimum than maximum")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "optionGroups": [{"id": "g", "nameFr": "G", "minChoices": 2,
                             "maxChoices": 1, "options": [{"id": "a", "nameFr": "A"},
                             {"id": "b", "nameFr": "B"}]}]})")
            << "0 <= min <= max";
        QTest::newRow("a negative supplement")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "optionGroups": [{"id": "g", "nameFr": "G", "minChoices": 0,
                             "maxChoices": 1, "options": [{"id": "a", "nameFr": "A",
                             "priceDelta": -5}]}]})")
            << "supplement";
        QTest::newRow("an unknown allergen")
            << QByteArray(R"({"id": "prod_bad", "name": "X", "price": 1, "category_id": "cat_new",
                             "allergens": {"chocolate": "contains"}})")
            << "chocolate";
    }

    void badElementRollsBackEverything()
    {
        QFETCH(QByteArray, badProduct);
        QFETCH(QString, reason);
        importer().updateLocalMenu(menu(kStoredCatalogue));
        const QString before = catalogue(db());

        // Puts valid entries ahead of the bad product: a new category, a replacement for the
        // stored cat_old and a good product. If any of them stayed written, the catalogue text
        // would differ.
        const QByteArray json = R"({
          "categories": [{"id": "cat_new", "name": "Nouvelle", "sort_order": 1},
                         {"id": "cat_old", "name": "Remplacée", "sort_order": 2}],
          "products": [{"id": "prod_good", "name": "Bon", "price": 300, "category_id": "cat_new"},
                       )" + badProduct +
                                "]}";
        // Stays empty if the import throws nothing, and the contains() checks below then fail, so
        // a bad menu that is accepted cannot pass the test.
        QString message;
        try {
            importer().updateLocalMenu(menu(json.constData()));
        } catch (const MenuImportError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        // Positions count from 1: prod_good is product 1 and the bad element product 2, whichever
        // field is at fault.
        QVERIFY2(message.contains(QStringLiteral("product 2")), qPrintable(message));
        QCOMPARE(catalogue(db()), before);
    }

    void badCategoryOrListIsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");

        QTest::newRow("text sort order")
            << QByteArray(R"({"categories": [{"id": "cat_1", "name": "A", "sort_order": "1"}]})")
            << "sort_order";
        // The sort order must be a whole number; 1.5 is refused rather than rounded.
        QTest::newRow("fractional sort order")
            << QByteArray(R"({"categories": [{"id": "cat_1", "name": "A", "sort_order": 1.5}]})")
            << "sort_order";
        // The name is a single space, which counts as empty.
        QTest::newRow("empty name")
            << QByteArray(R"({"categories": [{"id": "cat_1", "name": " "}]})") << "name";
        QTest::newRow("categories not a list")
            << QByteArray(R"({"categories": {"id": "cat_1", "name": "A"}})") << "categories";
        QTest::newRow("products not a list") << QByteArray(R"({"products": "none"})") << "products";
    }

    void badCategoryOrListIsRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        // Fills the catalogue first, so the comparison at the end covers real rows and not just
        // two empty texts.
        importer().updateLocalMenu(menu(kStoredCatalogue));
        const QString before = catalogue(db());
        QString message;
        try {
            importer().updateLocalMenu(menu(json.constData()));
        } catch (const MenuImportError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(catalogue(db()), before);
    }

    // A row the database itself refuses, after other rows were written in the
    // same import: the transaction takes them all back.
    void databaseFailureRollsBackEverything()
    {
        importer().updateLocalMenu(menu(kStoredCatalogue));
        const QString before = catalogue(db());
        // The menu passes the import's own checks, and the trigger makes SQLite refuse one insert.
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open with its
        // earlier changes, so it is up to the import to roll back. The trigger is created after
        // the first import and matches a single id.
        db().exec(QStringLiteral(
            "CREATE TRIGGER refuse_product BEFORE INSERT ON products WHEN NEW.id = 'prod_refused' "
            "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));

        bool thrown = false;
        try {
            importer().updateLocalMenu(menu(R"({
              "categories": [{"id": "cat_new", "name": "Nouvelle"},
                             {"id": "cat_old", "name": "Remplacée"}],
              "products": [{"id": "prod_new", "name": "A", "price": 1, "category_id": "cat_new"},
                           {"id": "prod_old", "name": "B", "price": 2, "category_id": "cat_new"},
                           {"id": "prod_refused", "name": "C", "price": 3, "category_id": "cat_new"}]
            })"));
        } catch (const sql::DatabaseError &error) {
            // The failure arrives as a sql::DatabaseError with SQLite's text, not as a
            // MenuImportError: callers that want to handle every failed import have to expect both
            // types.
            thrown = true;
            QVERIFY2(error.message().contains(QStringLiteral("refused by the test")),
                     qPrintable(error.message()));
        }
        QVERIFY(thrown);
        // The catalogue is read through a connection that also sees its own uncommitted changes,
        // so this check adds that the transaction was really ended and not left open for the next
        // operation.
        QVERIFY(!db().inTransaction());
        QCOMPARE(catalogue(db()), before);
    }

    void onlyIntoAnEmptyCatalogue()
    {
        const char *json = R"({"categories": [{"id": "cat_1", "name": "A"}],
                               "products": [{"id": "prod_1", "name": "P", "price": 1,
                                             "category_id": "cat_1"}]})";
        // The first import finds no category and goes ahead; the following ones reuse the same
        // menu to vary only what is already stored.
        MenuImportResult first =
            importer().updateLocalMenu(menu(json), MenuImport::Mode::IfCatalogueEmpty);
        QVERIFY(first.imported);
        QCOMPARE(first.categories, 1);

        // Leaves the category in place without products. That one category is enough to hold the
        // second import back, and its count is reported in existingCategories.
        db().exec(QStringLiteral("DELETE FROM products"));
        MenuImportResult second =
            importer().updateLocalMenu(menu(json), MenuImport::Mode::IfCatalogueEmpty);
        QVERIFY(!second.imported);
        QCOMPARE(second.existingCategories, 1);
        QCOMPARE(second.products, 0);
        // Checks the table and not just the reported count: the refused import must not have put
        // prod_1 back.
        QVERIFY(rows(db(), QStringLiteral("SELECT id FROM products")).isEmpty());

        // Products alone do not make a catalogue: no category, so it imports.
        db().exec(QStringLiteral("DELETE FROM categories"));
        // Without a mode argument the import runs whatever the catalogue holds. It leaves prod_2
        // stored and no category, the state the next call has to treat as empty.
        importer().updateLocalMenu(menu(R"({"products": [{"id": "prod_2", "name": "Q", "price": 1,
                                                          "category_id": "cat_1"}]})"));
        QVERIFY(
            importer().updateLocalMenu(menu(json), MenuImport::Mode::IfCatalogueEmpty).imported);
    }

    // Picture paths of a menu file: relative ones from the file's folder,
    // the others as they are, in categories and products alike.
    void filePicturePaths_data()
    {
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<QString>("stored"); // "@" stands for the menu file's folder

        QTest::newRow("relative") << "images/fries.svg"
                                  << "@/images/fries.svg";
        QTest::newRow("dot relative") << "./fries.svg"
                                      << "@/fries.svg";
        // The expected path goes through cleanPath in the test, so menus/demo plus
        // ../shared/fries.svg is stored as menus/shared/fries.svg, without the dots.
        QTest::newRow("parent folder") << "../shared/fries.svg"
                                       << "@/../shared/fries.svg";
        QTest::newRow("absolute") << "/srv/pictures/fries.svg"
                                  << "/srv/pictures/fries.svg";
        // An empty path means no picture and stays empty; joined to the folder it would become the
        // path of the folder itself.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("https") << "https://cdn.example.com/fries.png"
                               << "https://cdn.example.com/fries.png";
        QTest::newRow("http") << "http://198.51.100.20/fries.png"
                              << "http://198.51.100.20/fries.png";
        // Spaces are kept as they are, not percent-encoded: the result is a file path and not a
        // URL.
        QTest::newRow("name with spaces") << "my pictures/frites maison.svg"
                                          << "@/my pictures/frites maison.svg";
    }

    void filePicturePaths()
    {
        QFETCH(QString, imageUrl);
        QFETCH(QString, stored);

        QJsonObject content = menu(R"({"categories": [{"id": "cat_1", "name": "A"}],
                                       "products": [{"id": "prod_1", "name": "P", "price": 1,
                                                     "category_id": "cat_1"}]})");
        // Qt's JSON classes are values, so toArray() and toObject() give copies. The changed
        // element has to be put back into the list, and the list back into the menu, or the
        // picture path would be lost.
        for (const QString &key : {QStringLiteral("categories"), QStringLiteral("products")}) {
            QJsonArray list = content.value(key).toArray();
            QJsonObject element = list.first().toObject();
            element.insert(QStringLiteral("image_url"), imageUrl);
            list.replace(0, element);
            content.insert(key, list);
        }
        // The file lies two folders below the temporary one, so resolving a path against the
        // temporary folder or the working directory would give a different result.
        const QString file =
            writeFile(QStringLiteral("menus/demo/menu.json"), QJsonDocument(content).toJson());
        const QString folder = m_dir->filePath(QStringLiteral("menus/demo"));
        // Replaces the "@" with the real folder, known only at run time: "@/images/fries.svg"
        // becomes the folder followed by /images/fries.svg. Values without the mark are compared
        // unchanged.
        const QString expected =
            stored.startsWith(QLatin1Char('@')) ? QDir::cleanPath(folder + stored.mid(1)) : stored;

        const MenuImportResult result = importer().importFile(file);
        QCOMPARE(result.products, 1);
        QCOMPARE(category(db(), QStringLiteral("cat_1")).value(QStringLiteral("image_url")),
                 QVariant(expected));
        QCOMPARE(product(db(), QStringLiteral("prod_1")).value(QStringLiteral("image_url")),
                 QVariant(expected));
        // Web addresses and the empty path are left out; every other stored path must be absolute,
        // so that it does not depend on the working directory of whoever opens the picture.
        if (!expected.isEmpty() && !expected.contains(QStringLiteral("://")))
            QVERIFY(QDir::isAbsolutePath(expected));
    }

    // The menu object given directly (the cloud's answer) has no folder:
    // its paths are stored as they come.
    void menuObjectPathsStayAsGiven()
    {
        // The counterpart of the "relative" row above: updateLocalMenu() knows no file, so
        // images/p.svg is stored unchanged.
        importer().updateLocalMenu(menu(R"({"products": [{"id": "prod_1", "name": "P",
            "price": 1, "category_id": "cat_1", "image_url": "images/p.svg"}]})"));
        QCOMPARE(product(db(), QStringLiteral("prod_1")).value(QStringLiteral("image_url")),
                 QVariant(QStringLiteral("images/p.svg")));
    }

    void unreadableFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("reason");

        // The null content matters here: an empty but non-null QByteArray would create an empty
        // file, which is a different case from no file.
        QTest::newRow("missing file") << QByteArray() << "Cannot read";
        QTest::newRow("not JSON") << QByteArray("{\"categories\": [") << "not valid JSON";
        // Valid JSON whose root is an array. It gets a message of its own, apart from the one for
        // text that does not parse.
        QTest::newRow("a list") << QByteArray("[]") << "does not hold a JSON object";
    }

    void unreadableFileIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        // For null content nothing is written, so the path points into the existing temporary
        // folder but to no file.
        const QString path = content.isNull() ? m_dir->filePath(QStringLiteral("absent.json"))
                                              : writeFile(QStringLiteral("menu.json"), content);
        QString message;
        try {
            importer().importFile(path);
        } catch (const MenuImportError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        // Each message must name the file exactly as it was passed in, whatever the reason for
        // refusing it.
        QVERIFY2(message.contains(path), qPrintable(message));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file included after it
// holds the meta-object code that Q_OBJECT requires for a class defined in a .cpp file; Qt Test
// finds the private slots through it.
QTEST_GUILESS_MAIN(TestMenuImport)
#include "tst_menu_import.moc"
