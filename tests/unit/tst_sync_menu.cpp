// The back-office's menu merged into the local catalogue: one-language
// names into French (other languages only where empty), three-language
// elements into all three, fields not sent kept, and one transaction that a
// failing element rolls back whole.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/menu/menu_import.h"
#include "services/sync/cloud_menu_import.h"
#include "support/sql_helpers.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::rows;
using test::run;

namespace {

const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0), Qt::LocalTime);
// The text form of kNow, as rows store it. The two must change together, because the clock is
// given one and the expected rows the other.
const QString kNowText = QStringLiteral("2024-03-15T12:00:00.000");
// Earlier than kNow, so a row's updated_at shows whether the import touched it: kThen means left
// alone, kNowText means written.
const QString kThen = QStringLiteral("2024-01-01T09:00:00.000");

// A row as "column=value" texts, for readable comparisons.
QStringList described(const QVariantMap &row, const QStringList &columns)
{
    // A NULL, an empty text and a column absent from the row all come out as "column=", so
    // comparisons do not tell them apart. A price stored as 450.0 reads "price=450".
    QStringList texts;
    for (const QString &column : columns)
        texts << column + QLatin1Char('=') + row.value(column).toString();
    return texts;
}

// The order matters: rows are compared field by field by position, so the expected lists further
// down have to follow it.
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

} // namespace

// Each case starts from the catalogue that init() writes with plain SQL, parses a JSON menu,
// applies it through CloudMenuImport and compares both complete tables with the expected rows.
// Comparing whole tables also catches lost rows, extra rows and changes to elements the menu did
// not mention. The time comes from a manual clock, so the stamps can be compared exactly.
class TestSyncMenu : public QObject
{
    Q_OBJECT

private:
    // The reference belongs to m_service and ends with it, so it is fetched anew for each use
    // rather than kept.
    sql::Connection &db() { return m_service->database(); }
    // Sorted by id, so the result does not depend on the order in which SQLite returns rows, and a
    // new cat_3 comes after cat_1 and cat_2.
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

    // Declared before the service so that it is destroyed after it, even if cleanup() has not run:
    // the database file lies in this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_service;
    std::unique_ptr<ManualClock> m_clock;

private slots:
    // Qt Test runs this before every data row, so no case sees what another one wrote.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>(kNow);
        // Installed before the service exists, so that any time read from Clock while the database
        // opens is already kNow.
        Clock::setInstance(m_clock.get());
        m_service = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("db")));
        // What the kiosk holds: a category and a product translated locally,
        // the product with a barcode; a category whose English was never
        // filled.
        run(db(),
            QStringLiteral("INSERT INTO categories VALUES ('cat_1', 'Burgers', "
                           "'Burgers EN', 'برغر', '/img/cat_1.png', 1, ?, ?)"),
            {kThen, kThen});
        // Its empty English and Arabic names are what the case about languages never filled relies
        // on. The values are positional, so a change to the table's columns means changing these
        // inserts too.
        run(db(),
            QStringLiteral("INSERT INTO categories VALUES ('cat_2', 'Boissons', '', '', "
                           "'', 2, ?, ?)"),
            {kThen, kThen});
        // Every language is filled, so a one-language import has local translations to preserve
        // here, and the barcode is a field that no menu in these cases sends.
        run(db(),
            QStringLiteral("INSERT INTO products VALUES ('prod_1', 'Classique', "
                           "'Classic', 'كلاسيك', 'Bœuf', 'Beef', 'لحم', 450.0, "
                           "'/img/prod_1.png', 'cat_1', '6130000000017', 1, ?, ?)"),
            {kThen, kThen});
    }

    // The order matters: the service closes its database before the directory is removed, and is
    // gone before the clock it may read is uninstalled. The clock object itself lives on until the
    // next init() replaces it.
    void cleanup()
    {
        m_service.reset();
        Clock::setInstance(nullptr);
        m_dir.reset();
    }

    void mergesTheMenu_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<QList<QStringList>>("categories");
        QTest::addColumn<QList<QStringList>>("products");

        // cat1, cat2 and prod1 repeat the rows that init() inserts; a change there has to be made
        // here as well.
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
        // Returns a copy of a row with some fields replaced, so a case lists only what the import
        // should change. The row is taken by value, which leaves cat1, cat2 and prod1 intact for
        // the next cases. A change naming a column the row lacks is silently ignored.
        const auto with = [](QStringList row, const QStringList &changes) {
            for (const QString &change : changes) {
                // Only the part before the first "=" is the column, and the sign is put back so
                // that the whole name must match: "price=520" gives "price=", which finds
                // "price=450" and nothing else.
                const QString column = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
                for (QString &field : row) {
                    if (field.startsWith(column))
                        field = change;
                }
            }
            return row;
        };

        // Both this case and the next expect every row back with its old updated_at: an element
        // that the menu leaves out is not deleted, even when its list is present and empty.
        QTest::newRow("neither list") << QByteArray("{}") << Rows{cat1, cat2} << Rows{prod1};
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

        // The French name "Boissons" is overwritten as usual, while English and Arabic take
        // "Drinks" only because they were empty. Compare cat_1 above, whose "Burgers EN" survives.
        QTest::newRow("one-language name fills languages never filled")
            << QByteArray(R"({"categories": [{"id": "cat_2", "name": "Drinks", "sort_order": 5,
                                              "image_url": "/img/drinks.png"}]})")
            << Rows{cat1, with(cat2, {"name_fr=Drinks", "name_en=Drinks", "name_ar=Drinks",
                                      "sort_order=5", "image_url=/img/drinks.png",
                                      "updated_at=" + kNowText})}
            << Rows{prod1};

        // Shows the defaults of a new row: sort_order 0, available, empty picture and barcode,
        // created_at the current time unless sent. A sent "2024-02-01T10:00:00" is stored with
        // milliseconds added, and updated_at is the current time regardless. The product refers to
        // a category created by the same menu.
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

        // A null counts as a field not sent. The row is still stamped with the new time, because
        // being listed is enough to update it.
        QTest::newRow("null fields keep their values")
            << QByteArray(R"({"products": [{"id": "prod_1", "name": null, "price": null,
                                            "image_url": null, "category_id": null}]})")
            << Rows{cat1, cat2} << Rows{with(prod1, {"updated_at=" + kNowText})};
    }

    void mergesTheMenu()
    {
        QFETCH(QByteArray, menu);
        QFETCH(QList<QStringList>, categories);
        QFETCH(QList<QStringList>, products);
        // Text that is not valid JSON parses to an empty object, so a typing error in a case's
        // menu would act like the "neither list" case instead of reporting a parse error.
        CloudMenuImport(*m_service).apply(QJsonDocument::fromJson(menu).object());
        // The fetched variables hide the methods of the same name, hence this->.
        QCOMPARE(this->categories(), categories);
        QCOMPARE(this->products(), products);
    }

    // Any failing element leaves the whole catalogue as it was, the elements
    // before it included.
    void failingElementRollsBackTheImport_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<bool>("databaseFailure");
        QTest::addColumn<QString>("message");
        // A valid change placed before the failing element, so that there is an earlier write to
        // roll back. Without it the unchanged tables would prove little.
        const QByteArray good = R"({"id": "cat_1", "name": "Changé"})";
        // The message has to identify the element by its position, counted from 1, and by its id.
        QTest::newRow("price as text")
            << QByteArray(R"({"categories": [)" + good +
                          R"(], "products": [{"id": "prod_1", "price": "12"}]})")
            << false << "product 1 (\"prod_1\")";
        // prod_9 is not stored, so there is no earlier category_id to keep; for prod_1 the same
        // omission would be accepted.
        QTest::newRow("new product without a category")
            << QByteArray(R"({"categories": [)" + good +
                          R"(], "products": [{"id": "prod_9", "name": "X", "price": 1}]})")
            << false << "category_id";
        // Here the failing element follows the valid one within the same list, rather than in the
        // other list.
        QTest::newRow("new category without a name")
            << QByteArray(R"({"categories": [)" + good + R"(, {"id": "cat_9"}]})") << false
            << "name";
        // A value of the wrong type is an error, unlike an absent list, which is skipped.
        QTest::newRow("categories not a list")
            << QByteArray(R"({"categories": {"id": "cat_1"}})") << false << "not a list";
        // The menu itself is valid; the failure comes from SQLite through the trigger that the
        // test creates for this row, and so reaches the test as a different exception.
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
            // Covers updates of products only, so the change to cat_1 goes through first and the
            // product fails after it. The trigger vanishes with the database file in cleanup().
            db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON products BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END"));
        }
        const QList<QStringList> categoriesBefore = categories();
        const QList<QStringList> productsBefore = products();
        QString error;
        // Content errors and database errors arrive as two types. If nothing is thrown, error
        // stays empty and the check on the message below fails, since every case expects some
        // text.
        try {
            CloudMenuImport(*m_service).apply(QJsonDocument::fromJson(menu).object());
        } catch (const MenuImportError &e) {
            error = e.message();
        } catch (const sql::DatabaseError &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(message), qPrintable(error));
        // These rows include updated_at, so even a time stamp left behind by the undone import
        // would show.
        QCOMPARE(categories(), categoriesBefore);
        QCOMPARE(products(), productsBefore);
    }
};

// The import needs no window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestSyncMenu)
#include "tst_sync_menu.moc"
