// The kiosk menu's rules, on a real database file in a temporary directory:
// the category list (first read, periodic reload, failures that keep what is
// shown), the staff's five-tap access, the menu's selection with its
// products, and the in-place list updates that keep the screen still.

#include "models/product.h"
#include "screens/kiosk/kiosk_home_controller.h"
#include "screens/kiosk/kiosk_menu_controller.h"
#include "screens/kiosk/record_list_model.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;

namespace {

// "id" or "id:name" → a record {"id", "nameFr"}.
QList<QVariantMap> recordsOf(const QStringList &entries)
{
    QList<QVariantMap> records;
    for (const QString &entry : entries) {
        // "b:B" gives id "b" and nameFr "B". A plain "b" has one part, so value() falls back to
        // the id and both fields read "b". Two entries with the same id but another name are thus
        // one record that changed.
        const QStringList parts = entry.split(QLatin1Char(':'));
        records << QVariantMap{{QStringLiteral("id"), parts.at(0)},
                               {QStringLiteral("nameFr"), parts.value(1, parts.at(0))}};
    }
    return records;
}

// Ids come out in row order, so one QStringList comparison checks both which records are there and
// how they are ordered. A record without an id adds an empty string instead of being skipped,
// which keeps positions in the list equal to row numbers.
QStringList idsOf(const RecordListModel &model)
{
    QStringList ids;
    for (const QVariantMap &record : model.records())
        ids << record.value(QStringLiteral("id")).toString();
    return ids;
}

// The same reading for a plain list, so that a snapshot taken with records(), or an expected list
// made by recordsOf(), can be compared without a model.
QStringList idsOf(const QList<QVariantMap> &records)
{
    QStringList ids;
    for (const QVariantMap &record : records)
        ids << record.value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace

// Qt Test runs the private slots and pairs each "_data" slot with the test of the same name.
// init() and cleanup() run around every test function and every data row, so a test may drop a
// table or hide a product without touching the next one. The helpers are declared outside the
// slots section because a slot there would be run as a test.
class TestKioskMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listUpdatesInPlace_data();
    void listUpdatesInPlace();

    void firstLoadEndsLoadingOnce();
    void failedFirstLoadEndsLoadingWithEmptyList();
    void failedReloadKeepsTheList();
    void periodicReloadShowsNewCategoryInPlace();

    void secretTaps_data();
    void secretTaps();

    void firstCategorySelectedOnceAtStart();
    void emptyListAtStartSelectsNothingLater();
    void selectingReadsAvailableProducts();
    void reloadRefreshesShownProductsInPlace();
    void failedProductReadKeepsPreviousProducts();

    void allergenFilter_data();
    void allergenFilter();
    void allergenFilterFollowsTheCustomer();

private:
    void addCategory(const QString &id, int sortOrder);
    void addProduct(const QString &id, const QString &categoryId, double price);
    // The allergen category: one product per kind of declaration.
    void addAllergenProducts();
    void exec(const QString &statement);

    // The directory is declared before the database: members are destroyed in reverse order, so
    // the database goes first even if cleanup() did not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_db;
};

void TestKioskMenu::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test leave out the test itself, so no test goes on without
    // its directory.
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("menu.db")));
    // Stored in another order than their sort order.
    addCategory(QStringLiteral("cat_drinks"), 2);
    // cat_drinks is saved first with 2, cat_burgers second with 1. A list in insertion order would
    // start with the drinks, so the tests that expect the burgers at row 0 also prove the sorting.
    addCategory(QStringLiteral("cat_burgers"), 1);
    // Two burgers against one drink: the size of the grid alone tells which category it shows.
    // Tests lean on these ids and on the price 450, so a change here must be followed there.
    addProduct(QStringLiteral("prod_classic"), QStringLiteral("cat_burgers"), 450);
    addProduct(QStringLiteral("prod_double"), QStringLiteral("cat_burgers"), 650);
    addProduct(QStringLiteral("prod_cola"), QStringLiteral("cat_drinks"), 150);
}

void TestKioskMenu::cleanup()
{
    // The database is released before its directory is removed, as its file lies inside.
    m_db.reset();
    m_dir.reset();
}

void TestKioskMenu::addCategory(const QString &id, int sortOrder)
{
    // Each name is the id and its language: "cat_burgers" has the English name "cat_burgers en". A
    // record that mixed up two languages would therefore fail the comparison.
    m_db->saveCategory(id, id + QStringLiteral(" fr"), id + QStringLiteral(" en"),
                       id + QStringLiteral(" ar"), sortOrder);
}

void TestKioskMenu::addProduct(const QString &id, const QString &categoryId, double price)
{
    // No allergens are passed here, so these products count as undeclared: any active allergen
    // filter hides them, which allergenFilterFollowsTheCustomer() uses. The three descriptions are
    // the same for every product and differ by language alone.
    m_db->saveProduct(id, id + QStringLiteral(" fr"), id + QStringLiteral(" en"),
                      id + QStringLiteral(" ar"), QStringLiteral("d fr"), QStringLiteral("d en"),
                      QStringLiteral("d ar"), price, categoryId);
}

void TestKioskMenu::addAllergenProducts()
{
    addCategory(QStringLiteral("cat_allergens"), 3);
    // allergenFilter() computes the hidden count as 5 minus the products shown, so a row added
    // here must change that 5 too. The empty braces of prod_undeclared mean that nothing was
    // declared, which the filter treats as a reason to hide, not as free of allergens.
    const std::pair<const char *, Allergens> declared[] = {
        {"prod_bun",
         {{Allergen::gluten, AllergenPresence::contains},
          {Allergen::sesame, AllergenPresence::mayContain}}},
        {"prod_cheese", {{Allergen::milk, AllergenPresence::contains}}},
        {"prod_traces", {{Allergen::nuts, AllergenPresence::mayContain}}},
        {"prod_undeclared", {}},
        {"prod_two",
         {{Allergen::gluten, AllergenPresence::contains},
          {Allergen::milk, AllergenPresence::contains}}},
    };
    for (const auto &[id, allergens] : declared) {
        // These go through the overload that takes a whole Product, because the one behind
        // addProduct() is called without allergens. The fields not set here keep the defaults of
        // Product.
        Product product;
        product.id = QLatin1String(id);
        product.nameFr = product.id;
        product.price = 100;
        product.categoryId = QStringLiteral("cat_allergens");
        product.allergens = allergens;
        m_db->saveProduct(product);
    }
}

void TestKioskMenu::exec(const QString &statement)
{
    // Raw SQL on the service's own database, for states the tests set up directly: a missing
    // table, a product made unavailable, a category renamed behind the controllers' back.
    m_db->database().exec(statement);
}

// ---- In-place list updates ------------------------------------------------

void TestKioskMenu::listUpdatesInPlace_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    // "changed" counts records that keep their id and get other content. A move is in none of the
    // four counts, so the reordered rows expect zeros throughout.
    QTest::addColumn<int>("changed");
    // Insertions and removals told to the views: a run of new rows is one.
    QTest::addColumn<int>("batches");

    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("unchanged") << abc << abc << 0 << 0 << 0 << 0;
    QTest::newRow("appended") << QStringList{"a", "b"} << abc << 1 << 0 << 0 << 1;
    QTest::newRow("inserted in the middle") << QStringList{"a", "c"} << abc << 1 << 0 << 0 << 1;
    QTest::newRow("inserted first") << QStringList{"b", "c"} << abc << 1 << 0 << 0 << 1;
    QTest::newRow("removed in the middle") << abc << QStringList{"a", "c"} << 0 << 1 << 0 << 1;
    QTest::newRow("renamed") << abc << QStringList{"a", "b:B", "c"} << 0 << 0 << 1 << 0;
    QTest::newRow("reordered") << abc << QStringList{"c", "a", "b"} << 0 << 0 << 0 << 0;
    // b moves to the front and is renamed at once. The one change expected is the rename; a and c
    // move with their content untouched and must not be reported as changed.
    QTest::newRow("reordered and renamed")
        << abc << QStringList{"b:B", "c", "a"} << 0 << 0 << 1 << 0;
    // An id that differs is another record, not a rename: b is removed and x inserted, one row
    // each, which makes two batches.
    QTest::newRow("one replaced") << abc << QStringList{"a", "x", "c"} << 1 << 1 << 0 << 2;
    QTest::newRow("emptied") << abc << QStringList{} << 0 << 3 << 0 << 1;
    QTest::newRow("filled") << QStringList{} << abc << 3 << 0 << 0 << 1;
    // No id is shared, so the three old rows leave in one run and the four new ones come in
    // another: 4 inserted, 3 removed, 2 batches.
    QTest::newRow("another category") << abc << QStringList{"x", "y", "z", "w"} << 4 << 3 << 0 << 2;
    // The kept b splits the new rows: x and y form one run before it, z another after it. Three
    // rows are inserted in two batches.
    QTest::newRow("new rows around one kept")
        << QStringList{"b"} << QStringList{"x", "y", "b", "z"} << 3 << 0 << 0 << 2;
}

void TestKioskMenu::listUpdatesInPlace()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(int, batches);

    RecordListModel model;
    // The tester is attached before the first setRecords(), so it checks the filling as well as
    // the update. In this mode a broken model contract is reported as a failure of the running
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords(recordsOf(before));

    // Rows that stay keep their identity (a view keeps their delegates).
    QHash<QString, QPersistentModelIndex> kept;
    // A persistent index follows its row when the model moves it and turns invalid when the row is
    // removed or the model reset. Keyed by id, they show later what became of each record.
    for (int row = 0; row < model.count(); ++row)
        kept.insert(idsOf(model).at(row), QPersistentModelIndex(model.index(row)));

    // The spies are made after the first filling, so they record nothing but the update from
    // "before" to "after".
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &RecordListModel::countChanged);

    model.setRecords(recordsOf(after));

    QCOMPARE(model.records(), recordsOf(after));
    QCOMPARE(resets.count(), 0);
    int insertedRows = 0;
    // Arguments 1 and 2 of rowsInserted and rowsRemoved are the first and last row, both included,
    // hence the + 1: a run from 0 to 3 is four rows. Counting signals instead would give the
    // batches.
    for (const QList<QVariant> &args : inserts)
        insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    int removedRows = 0;
    for (const QList<QVariant> &args : removals)
        removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
    QCOMPARE(insertedRows, inserted);
    QCOMPARE(removedRows, removed);
    // This counts signals, not rows. The two agree here because no data row changes more than one
    // record.
    QCOMPARE(changes.count(), changed);
    QCOMPARE(inserts.count() + removals.count(), batches);
    // countChanged must stay silent when no row came or went. In "one replaced" the count is 3
    // before and after, yet the signal is still expected, since rows were inserted and removed on
    // the way.
    QCOMPARE(counts.isEmpty(), inserted == 0 && removed == 0);

    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        // Staying is judged by id alone: "b:B" keeps the row of b, so its index must stay valid
        // through the rename. For a removed id the index must be invalid, and its data is then not
        // read.
        const bool stays = idsOf(recordsOf(after)).contains(it.key());
        QCOMPARE(it.value().isValid(), stays);
        if (stays)
            QCOMPARE(it.value().data(RecordListModel::RecordIdRole).toString(), it.key());
    }
    // Row to record and id to row are checked against each other for the whole list, so a lookup
    // left behind by a move or an insertion would show.
    for (int row = 0; row < model.count(); ++row) {
        QCOMPARE(model.get(row), recordsOf(after).at(row));
        QCOMPARE(model.indexOf(idsOf(model).at(row)), row);
    }
    // Just past the last row the answer is an empty map, and an unknown id gives -1. This holds
    // for the "emptied" case too, where count() is 0 and row 0 is already outside.
    QCOMPARE(model.get(model.count()), QVariantMap());
    QCOMPARE(model.indexOf(QStringLiteral("none")), -1);
}

// ---- Categories -----------------------------------------------------------

void TestKioskMenu::firstLoadEndsLoadingOnce()
{
    KioskHomeController home;
    home.setDatabase(m_db.get());
    QCOMPARE(home.reloadIntervalMs(), 30000);
    QCOMPARE(home.secretTapWindowMs(), 3000);
    // The controller is busy from its creation, before any read, so an empty list at that point is
    // not yet "no categories". start() is what ends this state.
    QVERIFY(home.isLoading());
    QCOMPARE(home.categories()->count(), 0);

    QSignalSpy loading(&home, &KioskHomeController::isLoadingChanged);
    home.start();
    // Checked right after start() with no wait between: the first read is done by the time start()
    // returns. The single signal is the one step from busy to not busy.
    QVERIFY(!home.isLoading());
    QCOMPARE(loading.count(), 1);
    // In their sort order, as records the screens and the cart read.
    QCOMPARE(idsOf(*home.categories()),
             QStringList({QStringLiteral("cat_burgers"), QStringLiteral("cat_drinks")}));
    const QVariantMap first = home.categories()->get(0);
    QCOMPARE(first.value(QStringLiteral("nameEn")).toString(), QStringLiteral("cat_burgers en"));
    QCOMPARE(first.value(QStringLiteral("nameAr")).toString(), QStringLiteral("cat_burgers ar"));

    // Reloads never bring the busy state back.
    QVERIFY(home.loadCategories());
    QVERIFY(home.loadCategories());
    QVERIFY(!home.isLoading());
    QCOMPARE(loading.count(), 1);
}

void TestKioskMenu::failedFirstLoadEndsLoadingWithEmptyList()
{
    // The table goes before the first start(), so the very first read fails. The busy state must
    // end all the same, or the screen would wait for a list that does not come.
    exec(QStringLiteral("DROP TABLE categories"));
    KioskHomeController home;
    home.setDatabase(m_db.get());
    QSignalSpy loading(&home, &KioskHomeController::isLoadingChanged);
    home.start();
    QVERIFY(!home.isLoading());
    QCOMPARE(loading.count(), 1);
    QCOMPARE(home.categories()->count(), 0);
}

void TestKioskMenu::failedReloadKeepsTheList()
{
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    QCOMPARE(home.categories()->count(), 2);
    // A copy by value: QList shares its data until one side is modified, so later updates of the
    // model leave this snapshot as it was.
    const QList<QVariantMap> shown = home.categories()->records();

    exec(QStringLiteral("DROP TABLE categories"));
    QSignalSpy loading(&home, &KioskHomeController::isLoadingChanged);
    // Equal records at the end would not be enough, as a list emptied and filled again would also
    // pass. The spy proves that no row left in between.
    QSignalSpy rows(home.categories(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(!home.loadCategories());
    QCOMPARE(home.categories()->records(), shown);
    QVERIFY(!home.isLoading());
    QCOMPARE(loading.count(), 0);
    QCOMPARE(rows.count(), 0);
}

void TestKioskMenu::periodicReloadShowsNewCategoryInPlace()
{
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    // The burgers start at row 0. The new cat_menus with sort order 0 pushes them to row 1, and
    // this index must follow them there.
    const QPersistentModelIndex burgers(home.categories()->index(0));
    QSignalSpy resets(home.categories(), &QAbstractItemModel::modelReset);
    QSignalSpy loading(&home, &KioskHomeController::isLoadingChanged);

    // Set after start(), so the new interval has to reach the reload that is already running. With
    // the default of 30000 ms the wait below would run out first.
    home.setReloadIntervalMs(20);
    // One new category goes to the end (3) and one to the front (0). Both are saved before the
    // event loop runs again, so the next timed reload finds the two together.
    addCategory(QStringLiteral("cat_desserts"), 3);
    addCategory(QStringLiteral("cat_menus"), 0);
    // The waiting macro runs the event loop, which the reload timer needs; a plain comparison
    // would still see two categories.
    QTRY_COMPARE(home.categories()->count(), 4);

    QCOMPARE(idsOf(*home.categories()),
             QStringList({QStringLiteral("cat_menus"), QStringLiteral("cat_burgers"),
                          QStringLiteral("cat_drinks"), QStringLiteral("cat_desserts")}));
    QVERIFY(burgers.isValid());
    QCOMPARE(burgers.data(RecordListModel::RecordIdRole).toString(), QStringLiteral("cat_burgers"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(loading.count(), 0);
}

// ---- Hidden access --------------------------------------------------------

void TestKioskMenu::secretTaps_data()
{
    // "t" is a tap; "|" waits until the window opened by the first tap of
    // the series has ended.
    QTest::addColumn<QString>("taps");
    // "opened" is how often access was requested, "countAfter" the taps still counted right after
    // the last step.
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("countAfter");

    QTest::newRow("five quick taps") << "ttttt" << 1 << 0;
    QTest::newRow("four quick taps") << "tttt" << 0 << 4;
    // The pause drops the four taps, so the fifth is the first of a new series: nothing opens and
    // 1 is left.
    QTest::newRow("four, pause, one") << "tttt|t" << 0 << 1;
    QTest::newRow("four, pause, five") << "tttt|ttttt" << 1 << 0;
    // The count starts again from 0 after each fifth tap: ten taps open twice, and with six the
    // last one is left over as 1.
    QTest::newRow("ten quick taps") << "tttttttttt" << 2 << 0;
    QTest::newRow("six quick taps") << "tttttt" << 1 << 1;
}

void TestKioskMenu::secretTaps()
{
    QFETCH(QString, taps);
    QFETCH(int, opened);
    QFETCH(int, countAfter);

    KioskHomeController home;
    home.setDatabase(m_db.get());
    // A window of 150 ms keeps the pauses short, while the taps, sent in a loop without waiting,
    // still fall well inside it.
    home.setSecretTapWindowMs(150);
    QSignalSpy access(&home, &KioskHomeController::secretAccessRequested);
    for (const QChar step : taps) {
        // The pause waits for the count to return to 0 instead of sleeping a fixed time, so it
        // lasts as long as the window needs.
        if (step == QLatin1Char('|'))
            QTRY_COMPARE(home.secretTapCount(), 0);
        else
            home.handleSecretTap();
    }
    // Read before the event loop runs again, so the leftover taps of the series are still counted.
    QCOMPARE(access.count(), opened);
    QCOMPARE(home.secretTapCount(), countAfter);
    // Whatever is left of a series runs out with its window.
    QTRY_COMPARE(home.secretTapCount(), 0);
    QCOMPARE(access.count(), opened);
}

// ---- Selection and products ----------------------------------------------

void TestKioskMenu::firstCategorySelectedOnceAtStart()
{
    // The home controller is started first: the menu takes its first category from this list when
    // it starts, so the list must be filled by then. Handing over the list selects nothing by
    // itself.
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    menu.setCategories(home.categories());
    QVERIFY(menu.selectedCategory().isNull());
    QCOMPARE(menu.selectedCategoryId(), QString());

    menu.start();
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_burgers"));
    QCOMPARE(menu.selectedCategory().toMap().value(QStringLiteral("nameFr")).toString(),
             QStringLiteral("cat_burgers fr"));
    QCOMPARE(idsOf(*menu.products()),
             QStringList({QStringLiteral("prod_classic"), QStringLiteral("prod_double")}));

    // The customer's choice comes before a second start(). That call must not bring the first
    // category back, as the automatic selection happens once.
    QVERIFY(menu.selectCategory(home.categories()->get(1)));
    menu.start();
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_drinks"));
    QCOMPARE(idsOf(*menu.products()), QStringList({QStringLiteral("prod_cola")}));
}

void TestKioskMenu::emptyListAtStartSelectsNothingLater()
{
    // The rows are deleted but the table stays, so the first read succeeds with an empty list;
    // this is not the failed read tested above.
    exec(QStringLiteral("DELETE FROM categories"));
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    menu.setCategories(home.categories());
    // Starting on an empty list uses up the automatic selection. When the category appears later,
    // neither the reload nor another start() may select it.
    menu.start();

    addCategory(QStringLiteral("cat_burgers"), 1);
    QVERIFY(home.loadCategories());
    QCOMPARE(home.categories()->count(), 1);
    menu.start();
    QVERIFY(menu.selectedCategory().isNull());
    QCOMPARE(menu.products()->count(), 0);
}

void TestKioskMenu::selectingReadsAvailableProducts()
{
    exec(QStringLiteral("UPDATE products SET is_available = 0 WHERE id = 'prod_double'"));
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    QSignalSpy loading(&menu, &KioskMenuController::isLoadingProductsChanged);
    QSignalSpy selection(&menu, &KioskMenuController::selectedCategoryChanged);

    // A record holding just an id is enough to select: the products are read by that id, and no
    // category list has been set on this menu.
    QVERIFY(menu.selectCategory({{QStringLiteral("id"), QStringLiteral("cat_burgers")}}));
    // The read is announced, then its end.
    QCOMPARE(loading.count(), 2);
    QVERIFY(!menu.isLoadingProducts());
    QCOMPARE(selection.count(), 1);
    QCOMPARE(idsOf(*menu.products()), QStringList({QStringLiteral("prod_classic")}));
    const QVariantMap classic = menu.products()->get(0);
    QCOMPARE(classic.value(QStringLiteral("price")).toDouble(), 450.0);
    QCOMPARE(classic.value(QStringLiteral("nameEn")).toString(), QStringLiteral("prod_classic en"));
    QCOMPARE(classic.value(QStringLiteral("descriptionAr")).toString(), QStringLiteral("d ar"));
    QCOMPARE(classic.value(QStringLiteral("categoryId")).toString(), QStringLiteral("cat_burgers"));
    // The record is the product's own key-value form, key for key, less
    // its groups and allergens (read when its dialog opens), with whether
    // it has groups.
    QVariantMap form =
        m_db->getProductsByCategory(QStringLiteral("cat_burgers")).value(0).toJson().toVariantMap();
    form.remove(QStringLiteral("optionGroups"));
    form.remove(QStringLiteral("allergens"));
    form.insert(QStringLiteral("hasOptions"), false);
    QCOMPARE(classic, form);

    // A record without an id selects nothing.
    QVERIFY(!menu.selectCategory({{QStringLiteral("nameFr"), QStringLiteral("x")}}));
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_burgers"));
}

void TestKioskMenu::reloadRefreshesShownProductsInPlace()
{
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    menu.setCategories(home.categories());
    menu.start();
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_burgers"));
    QCOMPARE(idsOf(*menu.products()),
             QStringList({QStringLiteral("prod_classic"), QStringLiteral("prod_double")}));
    // The index of the card that stays: its price changes and its neighbours change, but the row
    // must be updated, not replaced.
    const QPersistentModelIndex classic = menu.products()->index(0);

    // The administrator hides one burger, reprices the other, adds a third
    // and renames the category; a new category comes too.
    exec(QStringLiteral("UPDATE products SET is_available = 0 WHERE id = 'prod_double'"));
    exec(QStringLiteral("UPDATE products SET price = 475 WHERE id = 'prod_classic'"));
    addProduct(QStringLiteral("prod_chicken"), QStringLiteral("cat_burgers"), 500);
    exec(QStringLiteral(
        "UPDATE categories SET name_fr = 'Burgers maison' WHERE id = 'cat_burgers'"));
    // Sort order 0 puts the new category first and moves the burgers to row 1. The selection must
    // therefore be kept by id; kept by row it would jump to cat_menus.
    addCategory(QStringLiteral("cat_menus"), 0);
    QSignalSpy loading(&menu, &KioskMenuController::isLoadingProductsChanged);
    QSignalSpy resets(menu.products(), &QAbstractItemModel::modelReset);
    // Only the home controller is called. The menu has to follow through the category list the two
    // share, refreshing its selected record and its products without showing a busy state.
    QVERIFY(home.loadCategories());

    // Same selection, its new name; the grid shows what is available now,
    // at the new price, the staying card kept in place.
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_burgers"));
    QCOMPARE(menu.selectedCategory().toMap().value(QStringLiteral("nameFr")).toString(),
             QStringLiteral("Burgers maison"));
    // Compared as sets, since the order of the products is not what this test is about.
    const QStringList ids = idsOf(*menu.products());
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()),
             QSet<QString>({QStringLiteral("prod_classic"), QStringLiteral("prod_chicken")}));
    QVERIFY(classic.isValid());
    const QVariantMap classicRecord = classic.data(RecordListModel::RecordRole).toMap();
    QCOMPARE(classicRecord.value(QStringLiteral("id")).toString(), QStringLiteral("prod_classic"));
    QCOMPARE(classicRecord.value(QStringLiteral("price")).toDouble(), 475.0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(loading.count(), 0);

    // A reload whose product read fails keeps the grid.
    const QList<QVariantMap> shown = menu.products()->records();
    // With the table renamed, product reads fail while the categories stay readable. The same
    // records are then set directly on the shared list, and the grid must come out as it was.
    exec(QStringLiteral("ALTER TABLE products RENAME TO products_gone"));
    home.categories()->setRecords(home.categories()->records());
    QCOMPARE(menu.products()->records(), shown);
    QVERIFY(!menu.isLoadingProducts());
}

void TestKioskMenu::failedProductReadKeepsPreviousProducts()
{
    KioskHomeController home;
    home.setDatabase(m_db.get());
    home.start();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    menu.setCategories(home.categories());
    menu.start();
    const QList<QVariantMap> burgers = menu.products()->records();
    QCOMPARE(idsOf(burgers).size(), 2);

    exec(QStringLiteral("DROP TABLE products"));
    // The selection moves although the call returns false, unlike a record without an id, which
    // leaves the selection alone. A caller cannot read false as "nothing changed".
    QVERIFY(!menu.selectCategory(home.categories()->get(1)));
    // The new title, the previous products, and no busy state left.
    QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_drinks"));
    QCOMPARE(menu.products()->records(), burgers);
    QVERIFY(!menu.isLoadingProducts());
}

// ---- Allergen filter -------------------------------------------------------

void TestKioskMenu::allergenFilter_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("filter"); // as the controller keeps it
    QTest::addColumn<QStringList>("shown");

    // With an empty filter even prod_undeclared is shown; it is hidden as soon as one known
    // allergen is in the filter.
    const QStringList all = {"prod_bun", "prod_cheese", "prod_traces", "prod_undeclared",
                             "prod_two"};
    QTest::newRow("none: every product, undeclared too") << QStringList() << QStringList() << all;
    QTest::newRow("contains hides")
        << QStringList{"milk"} << QStringList{"milk"} << QStringList{"prod_bun", "prod_traces"};
    // prod_bun is hidden for a mere "may contain" of sesame, and prod_undeclared because nothing
    // is known about it. The other three declare something, and not sesame.
    QTest::newRow("may contain hides too") << QStringList{"sesame"} << QStringList{"sesame"}
                                           << QStringList{"prod_cheese", "prod_traces", "prod_two"};
    // Gluten hides prod_bun and prod_two, nuts hide prod_traces, and prod_undeclared goes with any
    // filter, so only prod_cheese is left. The keys are kept as gluten, nuts whatever order they
    // came in.
    QTest::newRow("any one of several hides")
        << QStringList{"nuts", "gluten"} << QStringList{"gluten", "nuts"}
        << QStringList{"prod_cheese"};
    QTest::newRow("not declared: hidden whatever the allergen")
        << QStringList{"lupin"} << QStringList{"lupin"}
        << QStringList{"prod_bun", "prod_cheese", "prod_traces", "prod_two"};
    // Once the unknown key is dropped the filter is empty, so it must behave like no filter at all
    // and show the undeclared product too.
    QTest::newRow("unknown key dropped") << QStringList{"chocolate"} << QStringList() << all;
    QTest::newRow("each key once, in the table's order")
        << QStringList{"sesame", "chocolate", "gluten", "sesame"} << QStringList{"gluten", "sesame"}
        << QStringList{"prod_cheese", "prod_traces"};
}

void TestKioskMenu::allergenFilter()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, filter);
    QFETCH(QStringList, shown);
    addAllergenProducts();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    // The filter is set before a category is chosen, so it has to be applied to the first products
    // read.
    menu.setAllergenFilter(keys);
    QCOMPARE(menu.allergenFilter(), filter);
    QVERIFY(menu.selectCategory({{QStringLiteral("id"), QStringLiteral("cat_allergens")}}));
    QStringList ids = idsOf(*menu.products());
    // Both sides are sorted because the order of the grid is not under test here. With "milk", two
    // products are shown and the hidden count must be 5 - 2 = 3.
    ids.sort();
    shown.sort();
    QCOMPARE(ids, shown);
    QCOMPARE(menu.hiddenProductCount(), 5 - int(shown.size()));
}

// The filter applies at once to the grid shown, in place, stays from one
// category to the next, and a second touch of an allergen or "show all"
// brings the products back. The fourteen offered are the table's.
void TestKioskMenu::allergenFilterFollowsTheCustomer()
{
    addAllergenProducts();
    KioskMenuController menu;
    menu.setDatabase(m_db.get());
    QVERIFY(menu.selectCategory({{QStringLiteral("id"), QStringLiteral("cat_allergens")}}));
    QCOMPARE(menu.products()->count(), 5);
    QSignalSpy changed(&menu, &KioskMenuController::allergenFilterChanged);
    QSignalSpy hidden(&menu, &KioskMenuController::hiddenProductCountChanged);
    QSignalSpy resets(menu.products(), &QAbstractItemModel::modelReset);
    const QPersistentModelIndex cheese =
        menu.products()->index(int(idsOf(*menu.products()).indexOf("prod_cheese")));

    // Gluten hides prod_bun, prod_two and prod_undeclared, so the hidden count goes from 0 to 3 in
    // one signal. The cheese stays, and its index must survive the removals around it.
    menu.toggleAllergen(QStringLiteral("gluten"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(menu.allergenFilter(), QStringList{"gluten"});
    QCOMPARE(menu.hiddenProductCount(), 3);
    QCOMPARE(hidden.count(), 1);
    QVERIFY(!idsOf(*menu.products()).contains("prod_bun"));
    QVERIFY(cheese.isValid());
    QCOMPARE(resets.count(), 0);
    // The same keys again change nothing.
    menu.setAllergenFilter({QStringLiteral("gluten")});
    QCOMPARE(changed.count(), 1);

    // Another category: filtered too (products without a declaration).
    QVERIFY(menu.selectCategory({{QStringLiteral("id"), QStringLiteral("cat_burgers")}}));
    // Both burgers were saved without a declaration, so the filter carried over from the last
    // category hides the two of them.
    QCOMPARE(menu.products()->count(), 0);
    QCOMPARE(menu.hiddenProductCount(), 2);
    menu.toggleAllergen(QStringLiteral("gluten"));
    QVERIFY(menu.allergenFilter().isEmpty());
    QCOMPARE(idsOf(*menu.products()), QStringList({"prod_classic", "prod_double"}));
    QCOMPARE(menu.hiddenProductCount(), 0);

    menu.setAllergenFilter({QStringLiteral("milk"), QStringLiteral("eggs")});
    QCOMPARE(menu.products()->count(), 0);
    menu.clearAllergenFilter();
    QVERIFY(menu.allergenFilter().isEmpty());
    QCOMPARE(menu.products()->count(), 2);
    // The four changes are gluten on, gluten off, milk with eggs set in one call, and the
    // clearing. Setting the same gluten key again added none.
    QCOMPARE(changed.count(), 4);

    const QVariantList choices = KioskMenuController::allergenChoices();
    QCOMPARE(choices.size(), qsizetype(allergenTable().size()));
    // The choices must follow the order of the table, as each one is compared with the entry at
    // the same index. The key is plain Latin-1 text, while the Arabic name is stored as UTF-8 and
    // must be decoded as such.
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QVariantMap choice = choices.at(i).toMap();
        const AllergenInfo &info = allergenTable().at(size_t(i));
        QCOMPARE(choice.value("key").toString(), QLatin1String(info.key));
        QCOMPARE(choice.value("nameAr").toString(), QString::fromUtf8(info.nameAr));
        QVERIFY(!choice.value("nameFr").toString().isEmpty());
        QVERIFY(!choice.value("nameEn").toString().isEmpty());
    }
}

// The main function made here has a core application and so an event loop for the timers, but
// needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestKioskMenu)
#include "tst_kiosk_menu.moc"
