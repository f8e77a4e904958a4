// The back-office's menu merged into the local catalogue: one-language
// names into French (other languages only where empty), three-language
// elements into all three, fields not sent kept, rows it leaves as they are
// not written, one transaction that a failing element rolls back whole; the
// fields an administrator edited on this device (through the kiosk's API or
// the device's own stores) kept across imports until the back-office sends
// a newer value for them.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/menu/menu_import.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/sync/cloud_menu_import.h"
#include "support/sql_helpers.h"
#include "support/staff_places.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::rows;
using test::run;

namespace {

// The time the manual clock is set to in init(), so a row written by an import shows exactly
// kNowText in updated_at. The two constants must name the same moment: changing one without the
// other breaks the expected rows.
const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0), Qt::LocalTime);
const QString kNowText = QStringLiteral("2024-03-15T12:00:00.000");
// Earlier than kNow on purpose: a row whose updated_at still reads kThen after an import was not
// written.
const QString kThen = QStringLiteral("2024-01-01T09:00:00.000");

// A row as "column=value" texts, for readable comparisons.
QStringList described(const QVariantMap &row, const QStringList &columns)
{
    QStringList texts;
    // A column that is missing from the row or NULL gives an empty text, the same as an empty
    // string, so "barcode=" does not tell these cases apart. A stored 450.0 comes out as
    // "price=450".
    for (const QString &column : columns)
        texts << column + QLatin1Char('=') + row.value(column).toString();
    return texts;
}

// The order here is the order of the texts in a described row, and lists are compared position by
// position, so the expected rows in mergesTheMenu_data() must follow it too.
const QStringList kCategoryColumns = {"id",        "name_fr",    "name_en",    "name_ar",
                                      "image_url", "sort_order", "created_at", "updated_at"};
const QStringList kProductColumns = {"id",
                                     "name_fr",
                                     "name_en",
                                     "name_ar",
                                     "description_fr",
                                     "description_en",
                                     "description_ar",
                                     "price",
                                     "image_url",
                                     "category_id",
                                     "barcode",
                                     "is_available",
                                     "created_at",
                                     "updated_at"};

using Rows = QList<QStringList>;

// Runs an event loop until the coroutine has finished, then hands back its result, so a test can
// call the asynchronous stores in a straight line. The task is moved because it cannot be copied.
template <typename T> T waited(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The back-office's menu at its successive versions: the product and the
// category the administrator edits (prod_1, cat_1) and others around them.
QByteArray menuVersion(double prod1Price, const char *cat1Name, double prod2Price,
                       const char *prod1Description, bool withProd3)
{
    // The texts are pasted between the quotes without escaping, so a name or description given
    // here must hold no quote or backslash. Prices go through QByteArray::number, which writes
    // 450.0 as 450 and keeps six significant digits.
    QByteArray menu = R"({"categories": [{"id": "cat_1", "name": ")" + QByteArray(cat1Name) +
                      R"(", "sort_order": 1}],
        "products": [{"id": "prod_1", "name": "Classique", "price": )" +
                      QByteArray::number(prod1Price) + R"(, "description": ")" +
                      QByteArray(prod1Description) + R"(", "category_id": "cat_1",
                      "is_available": true},
                     {"id": "prod_2", "name": "Frites", "price": )" +
                      QByteArray::number(prod2Price) + R"(, "category_id": "cat_1"})";
    // Added while the products array is still open; the closing "]}" comes only with the return.
    if (withProd3)
        menu += R"(, {"id": "prod_3", "name": "Glace", "price": 150, "category_id": "cat_1"})";
    return menu + "]}";
}

// The settings in a test's folder while it runs, back to the default after.
struct SettingsInFolder
{
    // The settings store is one instance shared by the whole process, so it is pointed at another
    // file rather than created anew. The folder must exist for as long as this object does.
    explicit SettingsInFolder(const QString &folder)
    {
        SettingsStore::instance().reopen(QDir(folder).filePath(QStringLiteral("settings.ini")));
    }
    ~SettingsInFolder() { SettingsStore::instance().reopen(); }
};

// The staff places of a test of both rows, on the test's settings.
struct SyncPlaces
{
    explicit SyncPlaces(const QString &folder) : settings(folder), places(folder) {}

    // Members are built in the order they are declared, whatever the constructor's list says: the
    // settings must already be in the test's folder when the places are built. Destruction runs
    // the other way, so the places are gone before the settings return to the default file.
    SettingsInFolder settings;
    test::StaffPlaces places;
};

} // namespace

// Qt Test calls init() and cleanup() around every data row, so each row starts from the same two
// categories and one product, in a new folder. The merge and rollback tests work on m_service,
// while the two tests of edits import into the database they get from StaffPlaces.
class TestSyncMenu : public QObject
{
    Q_OBJECT

private:
    // Valid only between init() and cleanup(), since there is no service outside them.
    sql::Connection &db() { return m_service->database(); }
    // Ordering by id makes the list comparable with the expected rows as it stands: cat_1, cat_2,
    // then a new cat_3.
    QList<QStringList> categories()
    {
        QList<QStringList> result;
        for (const QVariantMap &row : rows(db(), QStringLiteral("SELECT * FROM categories ORDER "
                                                                "BY id")))
            result << described(row, kCategoryColumns);
        return result;
    }
    QList<QStringList> products()
    {
        QList<QStringList> result;
        for (const QVariantMap &row :
             rows(db(), QStringLiteral("SELECT * FROM products ORDER BY id")))
            result << described(row, kProductColumns);
        return result;
    }

    // The folder is declared before the service, so even without cleanup() the service would be
    // destroyed before the folder that holds its database.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_service;
    std::unique_ptr<ManualClock> m_clock;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>(kNow);
        // Installed before the service is created, so that the service finds the fixed time from
        // its start. Only the raw pointer is passed; m_clock keeps the ownership.
        Clock::setInstance(m_clock.get());
        m_service = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("db")));
        // What the kiosk holds: a category and a product translated locally,
        // the product with a barcode; a category whose English was never
        // filled.
        run(db(),
            QStringLiteral("INSERT INTO categories VALUES ('cat_1', 'Burgers', "
                           "'Burgers EN', 'برغر', '/img/cat_1.png', 1, ?, ?)"),
            {kThen, kThen});
        // The Arabic is empty as well, so a one-language name has two languages to fill here,
        // where cat_1 has none. The inserts name no columns, so their values must match the
        // table's columns in number and order.
        run(db(),
            QStringLiteral("INSERT INTO categories VALUES ('cat_2', 'Boissons', '', '', "
                           "'', 2, ?, ?)"),
            {kThen, kThen});
        run(db(),
            QStringLiteral("INSERT INTO products VALUES ('prod_1', 'Classique', "
                           "'Classic', 'كلاسيك', 'Bœuf', 'Beef', 'لحم', 450.0, "
                           "'/img/prod_1.png', 'cat_1', '6130000000017', 1, ?, ?)"),
            {kThen, kThen});
    }

    void cleanup()
    {
        // The service goes first so that the database is closed before the temporary folder is
        // deleted; some platforms refuse to delete a file that is still open.
        m_service.reset();
        // Takes the clock out of use before the next init() replaces m_clock, which destroys the
        // old one; otherwise the installed pointer would dangle for a moment.
        Clock::setInstance(nullptr);
        m_dir.reset();
    }

    void mergesTheMenu_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<QList<QStringList>>("categories");
        QTest::addColumn<QList<QStringList>>("products");

        // These three rows repeat what init() inserts and must be changed together with it; the
        // cases below state only their differences from them.
        const QStringList cat1 = {"id=cat_1",
                                  "name_fr=Burgers",
                                  "name_en=Burgers EN",
                                  "name_ar=برغر",
                                  "image_url=/img/cat_1.png",
                                  "sort_order=1",
                                  "created_at=" + kThen,
                                  "updated_at=" + kThen};
        const QStringList cat2 = {
            "id=cat_2",     "name_fr=Boissons",    "name_en=",           "name_ar=", "image_url=",
            "sort_order=2", "created_at=" + kThen, "updated_at=" + kThen};
        const QStringList prod1 = {"id=prod_1",
                                   "name_fr=Classique",
                                   "name_en=Classic",
                                   "name_ar=كلاسيك",
                                   "description_fr=Bœuf",
                                   "description_en=Beef",
                                   "description_ar=لحم",
                                   "price=450",
                                   "image_url=/img/prod_1.png",
                                   "category_id=cat_1",
                                   "barcode=6130000000017",
                                   "is_available=1",
                                   "created_at=" + kThen,
                                   "updated_at=" + kThen};
        // Takes the row by value, so the shared base row stays as it is. A change replaces the
        // field of the same column: "price=520" takes the place of "price=450". A change for a
        // column the row does not have is silently dropped, so a misspelt column shows up only as
        // a failed comparison.
        const auto with = [](QStringList row, const QStringList &changes) {
            for (const QString &change : changes) {
                // Cuts at the first equals sign, so the value may contain others. The sign is put
                // back to compare the whole column name, not just its beginning.
                const QString column = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
                for (QString &field : row) {
                    if (field.startsWith(column))
                        field = change;
                }
            }
            return row;
        };

        QTest::newRow("neither list") << QByteArray("{}") << Rows{cat1, cat2} << Rows{prod1};
        // An empty list deletes nothing: stored rows that the menu does not mention stay.
        QTest::newRow("empty lists") << QByteArray(R"({"categories": [], "products": []})")
                                     << Rows{cat1, cat2} << Rows{prod1};

        // One language: French follows the back-office, local translations
        // stay, fields not sent (the picture, the barcode) stay.
        QTest::newRow("one-language names of stored elements")
            << QByteArray(R"({"categories": [{"id": "cat_1", "name": "Burgers maison"}],
                              "products": [{"id": "prod_1", "name": "Classique XL",
                                            "description": "Double bœuf", "price": 520,
                                            "is_available": false}]})")
            << Rows{with(cat1, {"name_fr=Burgers maison", "updated_at=" + kNowText}), cat2}
            << Rows{with(prod1, {"name_fr=Classique XL", "description_fr=Double bœuf", "price=520",
                                 "is_available=0", "updated_at=" + kNowText})};

        // The counterpart of the case above: cat_2 has empty English and Arabic names, so "Drinks"
        // goes into all three languages, whereas cat_1 kept its "Burgers EN". cat_1 is not in this
        // menu and stays untouched.
        QTest::newRow("one-language name fills languages never filled")
            << QByteArray(R"({"categories": [{"id": "cat_2", "name": "Drinks", "sort_order": 5,
                                              "image_url": "/img/drinks.png"}]})")
            << Rows{cat1, with(cat2, {"name_fr=Drinks", "name_en=Drinks", "name_ar=Drinks",
                                      "sort_order=5", "image_url=/img/drinks.png",
                                      "updated_at=" + kNowText})}
            << Rows{prod1};

        // Shows the defaults of a new row: sort order 0, available, empty texts for what was not
        // sent. A created_at that was sent is kept, with milliseconds added; without one, as for
        // cat_3, the clock's time is used. The product's category arrives in the same menu.
        QTest::newRow("new elements in one language")
            << QByteArray(R"({"categories": [{"id": "cat_3", "name": "Desserts"}],
                              "products": [{"id": "prod_2", "name": "Glace", "price": 150,
                                            "category_id": "cat_3",
                                            "created_at": "2024-02-01T10:00:00"}]})")
            << Rows{cat1, cat2,
                    QStringList{"id=cat_3", "name_fr=Desserts", "name_en=Desserts",
                                "name_ar=Desserts", "image_url=", "sort_order=0",
                                "created_at=" + kNowText, "updated_at=" + kNowText}}
            << Rows{prod1, QStringList{
                               "id=prod_2", "name_fr=Glace", "name_en=Glace", "name_ar=Glace",
                               "description_fr=", "description_en=", "description_ar=", "price=150",
                               "image_url=", "category_id=cat_3", "barcode=", "is_available=1",
                               "created_at=2024-02-01T10:00:00.000", "updated_at=" + kNowText}};

        // Three languages fill all three; a missing or empty one takes French.
        QTest::newRow("three-language elements")
            << QByteArray(R"({"categories": [{"id": "cat_1",
                                              "name": {"fr": "Burgers", "en": "Burgers!",
                                                       "ar": ""}}],
                              "products": [{"id": "prod_1",
                                            "name": {"fr": "Classique", "en": "Classic",
                                                     "ar": "كلاسيكي"},
                                            "description": {"fr": "Bœuf haché"}}]})")
            << Rows{with(cat1, {"name_en=Burgers!", "name_ar=Burgers", "updated_at=" + kNowText}),
                    cat2}
            << Rows{with(prod1, {"name_ar=كلاسيكي", "description_fr=Bœuf haché",
                                 "description_en=Bœuf haché", "description_ar=Bœuf haché",
                                 "updated_at=" + kNowText})};

        // Nothing changes: the row is not written, its time stays.
        QTest::newRow("null fields keep their values")
            << QByteArray(R"({"products": [{"id": "prod_1", "name": null, "price": null,
                                            "image_url": null, "category_id": null}]})")
            << Rows{cat1, cat2} << Rows{prod1};
        // The comparison is by value, not by spelling: the JSON number 450 equals the stored 450.0
        // and true equals the stored 1. A difference seen here would move updated_at to kNowText
        // and fail the row.
        QTest::newRow("the values already held")
            << QByteArray(R"({"categories": [{"id": "cat_1", "name": "Burgers", "sort_order": 1}],
                              "products": [{"id": "prod_1", "name": "Classique", "price": 450,
                                            "is_available": true}]})")
            << Rows{cat1, cat2} << Rows{prod1};
    }

    void mergesTheMenu()
    {
        QFETCH(QByteArray, menu);
        QFETCH(QList<QStringList>, categories);
        QFETCH(QList<QStringList>, products);
        // QFETCH has just declared locals named categories and products, which hide the methods of
        // the same names; hence the "this->" here and below.
        const QList<QStringList> categoriesBefore = this->categories();
        const QList<QStringList> productsBefore = this->products();
        // Text that is not valid JSON gives an empty object here rather than an error, so a typing
        // mistake in a test menu behaves like the "{}" case.
        const CloudMenuImportResult result =
            CloudMenuImport(*m_service).apply(QJsonDocument::fromJson(menu).object());
        QCOMPARE(this->categories(), categories);
        QCOMPARE(this->products(), products);
        // Only the rows that changed were written.
        int changedCategories = 0;
        // A row absent from the earlier list is either new or changed in some column, updated_at
        // included. In "new elements in one language" only cat_3 and prod_2 are absent, so the
        // import must report 1 and 1; for "the values already held" it must report 0 and 0.
        for (const QStringList &row : categories)
            changedCategories += categoriesBefore.contains(row) ? 0 : 1;
        int changedProducts = 0;
        for (const QStringList &row : products)
            changedProducts += productsBefore.contains(row) ? 0 : 1;
        QCOMPARE(result.categories, changedCategories);
        QCOMPARE(result.products, changedProducts);
    }

    // Any failing element leaves the whole catalogue as it was, the elements
    // before it included.
    void failingElementRollsBackTheImport_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<bool>("databaseFailure");
        QTest::addColumn<QString>("message");
        // A valid element that really changes cat_1, placed before the failing one. Without it
        // there would be nothing to roll back, and the comparison would pass even with no
        // transaction.
        const QByteArray good = R"({"id": "cat_1", "name": "Changé"})";
        // A price sent as text is refused, not converted. The message counts elements from 1 and
        // quotes the id, so the first product is "product 1".
        QTest::newRow("price as text")
            << QByteArray(R"({"categories": [)" + good +
                          R"(], "products": [{"id": "prod_1", "price": "12"}]})")
            << false << "product 1 (\"prod_1\")";
        // prod_9 is not stored, so there is no earlier category to fall back on; a stored product
        // may leave the field out, as prod_1 does in the merge cases.
        QTest::newRow("new product without a category")
            << QByteArray(R"({"categories": [)" + good +
                          R"(], "products": [{"id": "prod_9", "name": "X", "price": 1}]})")
            << false << "category_id";
        QTest::newRow("new category without a name")
            << QByteArray(R"({"categories": [)" + good + R"(, {"id": "cat_9"}]})") << false
            << "name";
        QTest::newRow("categories not a list")
            << QByteArray(R"({"categories": {"id": "cat_1"}})") << false << "not a list";
        // The menu itself is valid; the error comes from SQLite. The name must differ from the
        // stored "Classique", because an unchanged row is not written and the trigger would not
        // fire.
        QTest::newRow("database refuses a row")
            << QByteArray(R"({"categories": [)" + good +
                          R"(], "products": [{"id": "prod_1", "name": "Refusé"}]})")
            << true << "refused";
    }

    void failingElementRollsBackTheImport()
    {
        QFETCH(QByteArray, menu);
        QFETCH(bool, databaseFailure);
        QFETCH(QString, message);
        if (databaseFailure) {
            // ABORT undoes only the failing statement and leaves the transaction open, so the
            // change already made to cat_1 disappears only if the import rolls back itself. The
            // trigger acts on updates alone, which is why its case uses the stored prod_1.
            db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON products BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END"));
        }
        const QList<QStringList> categoriesBefore = categories();
        const QList<QStringList> productsBefore = products();
        QString error;
        // Faults in the menu and faults from the database arrive as two different exception types.
        // If neither is thrown, error stays empty and the check below fails, since each case
        // expects a non-empty message.
        try {
            CloudMenuImport(*m_service).apply(QJsonDocument::fromJson(menu).object());
        } catch (const MenuImportError &e) {
            error = e.message();
        } catch (const sql::DatabaseError &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(categories(), categoriesBefore);
        QCOMPARE(products(), productsBefore);
    }

    // The administrator's price, sold-out and name edits, made through the
    // kiosk's API or the device's own stores, stay across two imports of a
    // changed menu, while the fields not edited and the new products come
    // from the back-office; a value the back-office changes after that is
    // newer than the edit and is taken. The same menu again writes nothing.
    void editedFieldsSurviveImports_data() { test::StaffPlaces::addPlaceRows(); }

    void editedFieldsSurviveImports()
    {
        QFETCH(bool, onKiosk);
        SyncPlaces sync(m_dir->path());
        test::StaffPlaces &places = sync.places;
        // The same database serves the imports, the reads and, in the kiosk rows, the kiosk
        // started below, so edits and imports meet in the same tables.
        DatabaseService &database = places.ownDatabase();
        if (onKiosk)
            QVERIFY(places.startKiosk(&database));
        const auto import = [&](const QByteArray &menu) {
            // A new importer for each call: what distinguishes an edit from a value of the
            // back-office has to outlive the importer object.
            return CloudMenuImport(database).apply(QJsonDocument::fromJson(menu).object());
        };
        // Gives an empty list for a product that is not stored, so a missing product fails the
        // comparison instead of reading an empty optional.
        const auto product = [&](const char *id) {
            const std::optional<Product> stored = database.getProduct(QLatin1String(id));
            return stored ? QStringList{stored->nameFr, QString::number(stored->price),
                                        stored->isAvailable ? "available" : "sold out",
                                        stored->descriptionFr}
                          : QStringList{};
        };
        const auto categoryName = [&] {
            return database.getCategory(QStringLiteral("cat_1")).value_or(Category()).nameFr;
        };

        import(menuVersion(450, "Burgers", 150, "Bœuf", false));
        // This first import sets the back-office's values that later menus are measured against:
        // 450 sent again is not newer than an edit, 480 is.
        QCOMPARE(product("prod_1"), (QStringList{"Classique", "450", "available", "Bœuf"}));

        // Only the price and the French name are set. The description is left out of the change
        // and so keeps following the back-office.
        ProductChange price;
        price.id = QStringLiteral("prod_1");
        price.price = 520.0;
        price.nameFr = QStringLiteral("Classique maison");
        QVERIFY(waited(places.data().saveProduct(price)).ok());
        QVERIFY(waited(places.data().setProductAvailable(QStringLiteral("prod_1"), false)).ok());
        CategoryChange name;
        name.id = QStringLiteral("cat_1");
        name.nameFr = QStringLiteral("Nos burgers");
        QVERIFY(waited(places.data().saveCategory(name)).ok());

        // Twice a changed menu, the edited fields as the back-office had them.
        import(menuVersion(450, "Burgers", 160, "Bœuf haché", true));
        // Decided field by field: the price 450, the name "Classique" and the availability are
        // sent as before, so the edits stay, while the description has no edit and takes the new
        // text.
        QCOMPARE(product("prod_1"),
                 (QStringList{"Classique maison", "520", "sold out", "Bœuf haché"}));
        QCOMPARE(categoryName(), QStringLiteral("Nos burgers"));
        QCOMPARE(product("prod_2"), (QStringList{"Frites", "160", "available", ""}));
        QCOMPARE(product("prod_3"), (QStringList{"Glace", "150", "available", ""}));

        const QByteArray third = menuVersion(450, "Burgers", 170, "Bœuf haché", true);
        import(third);
        QCOMPARE(product("prod_1"),
                 (QStringList{"Classique maison", "520", "sold out", "Bœuf haché"}));
        QCOMPARE(categoryName(), QStringLiteral("Nos burgers"));
        // The move from 160 to 170 proves that this import did run, and that the edits above were
        // kept by choice and not because nothing was applied.
        QCOMPARE(product("prod_2"), (QStringList{"Frites", "170", "available", ""}));

        // The same menu again: nothing written.
        const auto stamp = database.changeStamp();
        const CloudMenuImportResult same = import(third);
        QCOMPARE(same.categories, 0);
        QCOMPARE(same.products, 0);
        // Checks the claim on the database itself, apart from the counts that the importer gives
        // of its own work.
        QCOMPARE(database.changeStamp(), stamp);

        // The back-office changes the price and the category's name: newer
        // than the edits. The name and the sold-out stay the kiosk's.
        import(menuVersion(480, "Burgers du chef", 170, "Bœuf haché", true));
        // The price went from 450 to 480 at the back-office, so 480 replaces the edited 520. The
        // name is still sent as "Classique", so the edit of the same product's name stays.
        QCOMPARE(product("prod_1"),
                 (QStringList{"Classique maison", "480", "sold out", "Bœuf haché"}));
        QCOMPARE(categoryName(), QStringLiteral("Burgers du chef"));
        import(menuVersion(480, "Burgers du chef", 170, "Bœuf", true));
        // Sending 480 again does not bring 520 back: the edit ended when the newer price was
        // taken. The description returns to an earlier text and is still taken, as it differs from
        // the last one sent.
        QCOMPARE(product("prod_1"), (QStringList{"Classique maison", "480", "sold out", "Bœuf"}));
    }

    // A product's option groups and allergens from the back-office: taken
    // when sent, kept when left out; groups edited on this device (through
    // the kiosk's API or the device's own stores) kept over the
    // back-office's until it sends other groups.
    void optionGroupsFromTheBackOffice_data() { test::StaffPlaces::addPlaceRows(); }

    void optionGroupsFromTheBackOffice()
    {
        QFETCH(bool, onKiosk);
        SyncPlaces sync(m_dir->path());
        test::StaffPlaces &places = sync.places;
        DatabaseService &database = places.ownDatabase();
        if (onKiosk)
            QVERIFY(places.startKiosk(&database));
        // The menu with the meal's drink group at a large drink's supplement,
        // and its allergens (none: the keys left out).
        const auto import = [&](const char *largeDelta, const char *allergens) {
            // The product object is left open here; each optional key brings its own leading
            // comma, and the return adds the closing brackets.
            QByteArray menu = R"({"products": [{"id": "prod_meal", "name": "Menu",
                "price": 700, "category_id": "cat_1")";
            // A null pointer leaves the key out, which is not the same as sending an empty value:
            // without the key the stored groups stay.
            if (largeDelta)
                menu += R"(, "optionGroups": [{"id": "drink", "nameFr": "Boisson",
                    "minChoices": 1, "maxChoices": 1, "options": [
                    {"id": "cola", "nameFr": "Cola", "isDefault": true},
                    {"id": "large", "nameFr": "Grand", "priceDelta": )" +
                        QByteArray(largeDelta) + "}]}]";
            if (allergens)
                menu += R"(, "allergens": )" + QByteArray(allergens);
            return CloudMenuImport(database).apply(QJsonDocument::fromJson(menu + "}]}").object());
        };
        // The large drink's supplement ("-" without groups) and the allergens.
        const auto stored = [&] {
            // value() throws when the product is missing, so this may be called only after an
            // import has created prod_meal.
            const Product meal = database.getProduct(QStringLiteral("prod_meal")).value();
            // Relies on the order sent being kept: "drink" is the only group and "large" its
            // second option.
            const QString delta = meal.optionGroups.isEmpty()
                                      ? QStringLiteral("-")
                                      : QString::number(meal.optionGroups[0].options[1].priceDelta);
            // QJsonObject keeps its keys sorted, so the expected text has "eggs" before "milk"
            // even though the menu sends them the other way round.
            return QStringList{
                delta,
                QString::fromUtf8(
                    QJsonDocument(allergensToJson(meal.allergens)).toJson(QJsonDocument::Compact))};
        };

        import("50", R"({"milk": "contains"})");
        QCOMPARE(stored(), (QStringList{"50", R"({"milk":"contains"})"}));
        // With both keys left out, the name, price and category are as stored, so the product does
        // not count as changed.
        QCOMPARE(import(nullptr, nullptr).products, 0);
        QCOMPARE(stored(), (QStringList{"50", R"({"milk":"contains"})"}));

        // Edited here: the large drink at +60.
        Product edited = database.getProduct(QStringLiteral("prod_meal")).value();
        // A change carries the whole list of groups, so the edit starts from the stored list and
        // alters one supplement in it.
        edited.optionGroups[0].options[1].priceDelta = 60.0;
        ProductChange change;
        change.id = edited.id;
        change.optionGroups = edited.optionGroups;
        QVERIFY(waited(places.data().saveProduct(change)).ok());
        QCOMPARE(stored(), (QStringList{"60", R"({"milk":"contains"})"}));

        // The back-office's groups as before: the edit stays; its allergens,
        // never edited here, are taken.
        import("50", R"({"milk": "contains", "eggs": "mayContain"})");
        QCOMPARE(stored(), (QStringList{"60", R"({"eggs":"mayContain","milk":"contains"})"}));
        import("50", R"({"milk": "contains", "eggs": "mayContain"})");
        // A second identical import shows that the edit does not last for just one import after it
        // was made.
        QCOMPARE(stored(), (QStringList{"60", R"({"eggs":"mayContain","milk":"contains"})"}));
        // Other groups from the back-office: newer than the edit.
        import("70", "{}");
        // The supplement was last sent as 50, so 70 is a new value and replaces the edited 60. An
        // empty allergens object clears the stored ones, where a missing key would have kept them.
        QCOMPARE(stored(), (QStringList{"70", "{}"}));
        const auto stamp = database.changeStamp();
        QCOMPARE(import("70", "{}").products, 0);
        QCOMPARE(database.changeStamp(), stamp);
    }
};

// Creates a QCoreApplication, which the event loops in waited() need, but no graphical one, so the
// tests run without a display.
QTEST_GUILESS_MAIN(TestSyncMenu)
#include "tst_sync_menu.moc"
