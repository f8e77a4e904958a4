// The product dialog's selection: touches on options by the group rules
// (required single choice, optional single choice, extras up to a maximum),
// the defaults, what is missing, the price with supplements; a meal's steps
// and the pictures of its parts; the product read whole on open; and the
// catalogue's lookups behind it (the menu's tiles, the meals that offer a
// product, by index), on a real database file.

#include "screens/kiosk/product_selection.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "support/option_fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace velmo;

namespace {

using test::group;
using test::option;

// Puts small products with option groups into a ProductSelection and compares what it reports with
// lists and prices worked out by hand. Seven of the nine tests make their own selection, give it
// the database opened by init(), then a product through setProduct() or load(), and touch options;
// the last two query the database service directly. Touches are written as "group/option" texts
// and split when they are passed on, while chosenNames() and disabledNames() turn the selection's
// state back into that form. The touches test also checks the selection against the option_rules
// functions, so the two must change together.
Product product(const QString &id, double price, const QString &categoryId,
                QList<OptionGroup> groups = {})
{
    Product p;
    p.id = id;
    // Names and picture are derived from the id, so expectations can be written by hand:
    // "prod_classic" must come back with the picture "/pictures/prod_classic.png" in mealSteps().
    // The names also decide which meal comes first in mealOffers().
    p.nameFr = id + QStringLiteral(" fr");
    p.nameEn = id + QStringLiteral(" en");
    p.nameAr = id + QStringLiteral(" ar");
    p.price = price;
    p.categoryId = categoryId;
    p.imageUrl = QStringLiteral("/pictures/") + id + QStringLiteral(".png");
    // The list was taken by value, so it can be moved into the record without touching the
    // caller's own.
    p.optionGroups = std::move(groups);
    return p;
}

// A burger of 500: its size (required, normal by default, large +150), a
// sauce to choose (required, no default), a cooking that may be left out,
// up to two extras at +100 out of three.
Product burger()
{
    // The expected prices in touches_data() and quantityAndMissing() are sums over this base of
    // 500. The order of groups and options matters as well: chosen options are expected back in
    // this order, whatever the order of the touches.
    Product p = product(
        QStringLiteral("prod_burger"), 500, QStringLiteral("cat_burgers"),
        {group("size", 1, 1, {option("normal", 0, true), option("large", 150)}),
         group("sauce", 1, 1, {option("ketchup"), option("mayo")}),
         group("cooking", 0, 1, {option("rare"), option("well_done")}),
         group("extras", 0, 2, {option("cheese", 100), option("bacon", 100), option("egg", 100)})});
    // Sesame is put before gluten on purpose: allergensInTheirOrder() expects gluten first, which
    // the order given here would not produce.
    p.allergens = {{Allergen::sesame, AllergenPresence::mayContain},
                   {Allergen::gluten, AllergenPresence::contains}};
    return p;
}

// The menu of the meal tests: two burgers, fries, two colas, and two meals
// whose first group chooses the burger (the double +100), then the side,
// then the drink (the large +50, the small one by default), and one
// sauce of their own.
Product meal(const QString &id, double price)
{
    // The last argument of option() ties a part to a product. The first three groups have such
    // options and the sauce has none, which is what separates meal steps 0, 1, 2 from the other
    // group, 3. With its defaults the meal costs just the given price, as each of them adds 0.
    return product(id, price, QStringLiteral("cat_meals"),
                   {group("burger", 1, 1,
                          {option("classic", 0, true, QStringLiteral("prod_classic")),
                           option("double", 100, false, QStringLiteral("prod_double"))}),
                    group("side", 1, 1, {option("fries", 0, true, QStringLiteral("prod_fries"))}),
                    group("drink", 1, 1,
                          {option("cola", 0, true, QStringLiteral("prod_cola")),
                           option("cola_large", 50, false, QStringLiteral("prod_cola_large"))}),
                    group("sauce", 0, 1, {option("bbq", 20)})});
}

// Keeps the order in which the selection gives its options, so a comparison checks the order as
// well as the content.
QStringList chosenNames(const ProductSelection &selection)
{
    QStringList names;
    for (const ChosenOption &option : selection.chosen())
        names << option.groupId + u'/' + option.optionId;
    return names;
}

// Reads the variant maps made for the dialog, because the enabled flag is found there and not in
// chosen(). A map without the flag would read as false and be listed too, so a lost key shows up
// as a failure.
QStringList disabledNames(const ProductSelection &selection)
{
    QStringList names;
    for (const QVariant &g : selection.groups()) {
        const QVariantMap entry = g.toMap();
        for (const QVariant &o : entry.value(QStringLiteral("options")).toList()) {
            if (!o.toMap().value(QStringLiteral("enabled")).toBool())
                names << entry.value(QStringLiteral("id")).toString() + u'/' +
                             o.toMap().value(QStringLiteral("id")).toString();
        }
    }
    return names;
}

} // namespace

// QTest runs init() and cleanup() around each test function and each data row, so every row starts
// with a new database and nothing stored by one is seen by the next.
class TestProductSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void touches_data();
    void touches();
    void quantityAndMissing();
    void allergensInTheirOrder();
    void loadReadsTheStoredProduct();
    void mealSteps();
    void soldOutPartsCannotBeChosen();
    void mealOffers_data();
    void mealOffers();
    void mealLookupByIndex();
    void tilesSayWhetherThereAreOptions();

private:
    // Needs the service made by init(). Tests that call only setProduct() may leave the product
    // itself unstored.
    void store(const Product &p) { m_db->saveProduct(p); }

    // The directory is declared before the service, so even without cleanup() the service is
    // destroyed first, while its file's directory still exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_db;
};

// The service is opened on a path inside the new directory, so the directory has to be made and
// checked first; a failed check leaves this function at once and the test is not run.
void TestProductSelection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("menu.db")));
    // These are the four categories that the products in this file name. The id stands in for the
    // category's texts as well, since no test here reads them.
    for (const char *category : {"cat_burgers", "cat_sides", "cat_drinks", "cat_meals"})
        m_db->saveCategory(QString::fromLatin1(category), QString::fromLatin1(category),
                           QString::fromLatin1(category), QString::fromLatin1(category), 1);
}

// The service goes before the directory, so the database file is let go before the directory is
// removed. Resetting an empty pointer does nothing, so this also works when init() stopped
// halfway.
void TestProductSelection::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// Each row gives touches applied in turn to a new burger(), then the state expected after the last
// one. Since the normal size is a default, it is in the expected list unless a row touches the
// large one.
void TestProductSelection::touches_data()
{
    QTest::addColumn<QStringList>("touches");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<QStringList>("disabled");

    // Incomplete because the sauce group asks for one option and has no default.
    QTest::newRow("fresh: the defaults, the sauce missing")
        << QStringList{} << QStringList{"size/normal"} << false << 500.0 << QStringList{};
    QTest::newRow("required sauce chosen")
        << QStringList{"sauce/mayo"} << QStringList{"size/normal", "sauce/mayo"} << true << 500.0
        << QStringList{};
    // Both groups have a maximum of one, so the new option replaces the old one instead of being
    // refused. The price is 500 + 150 = 650, with the normal size's 0 gone.
    QTest::newRow("single choice: another takes its place")
        << QStringList{"size/large", "sauce/mayo", "sauce/ketchup"}
        << QStringList{"size/large", "sauce/ketchup"} << true << 650.0 << QStringList{};
    // The minimum of one keeps the option in place: ketchup is touched twice and the normal size,
    // already chosen by default, once.
    QTest::newRow("required single choice stays when touched again")
        << QStringList{"sauce/ketchup", "sauce/ketchup", "size/normal"}
        << QStringList{"size/normal", "sauce/ketchup"} << true << 500.0 << QStringList{};
    // The cooking goes from rare to well done and then to nothing, which its minimum of 0 allows.
    QTest::newRow("optional single choice taken away when touched again")
        << QStringList{"sauce/ketchup", "cooking/rare", "cooking/well_done", "cooking/well_done"}
        << QStringList{"size/normal", "sauce/ketchup"} << true << 500.0 << QStringList{};
    // Two of two extras are chosen, so the one left over is disabled and the price is 500 + 100 +
    // 100 = 700. Bacon is touched first but listed after cheese, as burger() has them.
    QTest::newRow("extras up to the maximum, the last one disabled")
        << QStringList{"sauce/ketchup", "extras/bacon", "extras/cheese"}
        << QStringList{"size/normal", "sauce/ketchup", "extras/cheese", "extras/bacon"} << true
        << 700.0 << QStringList{"extras/egg"};
    // With a maximum above one, a further option does not push out an earlier one: egg is dropped
    // and the price stays at 700. The selection is incomplete only because no sauce was touched.
    QTest::newRow("beyond the maximum refused")
        << QStringList{"extras/bacon", "extras/cheese", "extras/egg"}
        << QStringList{"size/normal", "extras/cheese", "extras/bacon"} << false << 700.0
        << QStringList{"extras/egg"};
    // The second touch of bacon takes it away, leaving one extra of two: 500 + 100 = 600 and
    // nothing disabled.
    QTest::newRow("an extra taken away frees the others")
        << QStringList{"extras/bacon", "extras/cheese", "extras/bacon"}
        << QStringList{"size/normal", "extras/cheese"} << false << 600.0 << QStringList{};
    // Mayo and cheese do exist in the burger, but under sauce and extras, so an option must be
    // looked up within the group named with it and not by its id alone.
    QTest::newRow("options of no group, or of another group, change nothing")
        << QStringList{"extras/mayo", "drink/cola", "size/cheese"} << QStringList{"size/normal"}
        << false << 500.0 << QStringList{};
}

void TestProductSelection::touches()
{
    QFETCH(QStringList, touches);
    QFETCH(QStringList, chosen);
    QFETCH(bool, complete);
    QFETCH(double, unitPrice);
    QFETCH(QStringList, disabled);

    ProductSelection selection;
    selection.setDatabase(m_db.get());
    selection.setProduct(burger());
    // For "sauce/mayo" the first call gives the group "sauce" and the second the option "mayo".
    for (const QString &touch : touches)
        selection.toggle(touch.section(u'/', 0, 0), touch.section(u'/', 1, 1));

    QCOMPARE(chosenNames(selection), chosen);
    QCOMPARE(selection.complete(), complete);
    QCOMPARE(selection.unitPrice(), unitPrice);
    QCOMPARE(disabledNames(selection), disabled);
    // What the dialog shows agrees with the rules the cart and the server
    // apply.
    QCOMPARE(!option_rules::selectionProblem(burger(), selection.chosen()), complete);
    // Price and line key are worked out again from a new burger() and the chosen options alone, so
    // the selection may not add anything of its own to either.
    QCOMPARE(selection.unitPrice(), option_rules::unitPrice(burger(), selection.chosen()));
    QCOMPARE(selection.lineKey(), option_rules::lineKey(burger().id, selection.chosen()));
    // The variant list must survive the way through JSON: read back, it has to equal the typed
    // options it came from.
    QCOMPARE(ChosenOption::listFromJson(QJsonArray::fromVariantList(selection.chosenOptions())),
             selection.chosen());
    // Each group's count and completeness as the dialog reads them.
    for (const QVariant &g : selection.groups()) {
        const QVariantMap entry = g.toMap();
        const QString id = entry.value(QStringLiteral("id")).toString();
        // The slash belongs to the prefix, so that a group is not credited with options of another
        // group whose id merely begins with the same letters.
        const qsizetype count =
            std::count_if(chosen.cbegin(), chosen.cend(),
                          [&id](const QString &c) { return c.startsWith(id + u'/'); });
        QCOMPARE(entry.value(QStringLiteral("count")).toInt(), int(count));
    }
}

// Goes through one selection step by step, so the later expectations depend on the touches and
// quantities set before them.
void TestProductSelection::quantityAndMissing()
{
    ProductSelection selection;
    selection.setDatabase(m_db.get());
    selection.setProduct(burger());
    // Created after setProduct(), so the signals of setting the product are not in the count
    // checked below.
    QSignalSpy changed(&selection, &ProductSelection::changed);
    const QVariantList missing = selection.missingGroups();
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("sauce"));
    QCOMPARE(missing.at(0).toMap().value(QStringLiteral("nameEn")).toString(),
             QStringLiteral("sauce en"));
    // The number is what the group still needs: a minimum of 1 less 0 chosen.
    QCOMPARE(missing.at(0).toMap().value(QStringLiteral("missing")).toInt(), 1);

    selection.toggle(QStringLiteral("size"), QStringLiteral("large"));
    selection.toggle(QStringLiteral("extras"), QStringLiteral("egg"));
    selection.setQuantity(3);
    // One piece costs 500 + 150 for the large size + 100 for the egg = 750. The total is given
    // although the sauce is still missing.
    QCOMPARE(selection.totalPrice(), 3 * 750.0);
    // A quantity below one is raised to one rather than ignored, which would have left it at 3.
    selection.setQuantity(0);
    QCOMPARE(selection.quantity(), 1);
    // One signal for each of the four calls: two touches, the quantity 3, and the quantity 0 that
    // became 1.
    QCOMPARE(changed.count(), 4);
    selection.toggle(QStringLiteral("sauce"), QStringLiteral("ketchup"));
    QVERIFY(selection.missingGroups().isEmpty());

    // Another product starts again from its defaults and one piece.
    selection.setQuantity(2);
    // Even an equal product starts afresh: the large size, the egg, the ketchup and the quantity
    // of 2 are all dropped.
    selection.setProduct(burger());
    QCOMPARE(chosenNames(selection), QStringList{"size/normal"});
    QCOMPARE(selection.quantity(), 1);
}

void TestProductSelection::allergensInTheirOrder()
{
    ProductSelection selection;
    selection.setDatabase(m_db.get());
    selection.setProduct(burger());
    const QVariantList allergens = selection.allergens();
    QCOMPARE(allergens.size(), 2);
    const QVariantMap gluten = allergens.at(0).toMap();
    const QVariantMap sesame = allergens.at(1).toMap();
    QCOMPARE(gluten.value(QStringLiteral("key")).toString(), QStringLiteral("gluten"));
    QCOMPARE(gluten.value(QStringLiteral("presence")).toString(), QStringLiteral("contains"));
    QCOMPARE(sesame.value(QStringLiteral("presence")).toString(), QStringLiteral("mayContain"));
    QCOMPARE(sesame.value(QStringLiteral("nameFr")).toString(), QStringLiteral("Sésame"));
    QCOMPARE(sesame.value(QStringLiteral("nameAr")).toString(), QStringLiteral("سمسم"));
    // Every allergen has its picture in the program.
    for (const AllergenInfo &info : allergenTable()) {
        // The path is built from each table key, so an allergen added to the table without its
        // picture fails here. ":/" is the form QFile reads resources by; the selection gives the
        // same resource as a "qrc:/" address.
        const QString icon =
            QStringLiteral(":/Velmo/assets/icons/allergen-%1.svg").arg(QLatin1String(info.key));
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
    }
    QCOMPARE(gluten.value(QStringLiteral("icon")).toString(),
             QStringLiteral("qrc:/Velmo/assets/icons/allergen-gluten.svg"));

    // A product without allergens must replace the burger's list, not leave it standing.
    selection.setProduct(product(QStringLiteral("prod_plain"), 100, QStringLiteral("cat_sides")));
    QVERIFY(selection.allergens().isEmpty());
}

void TestProductSelection::loadReadsTheStoredProduct()
{
    store(burger());
    ProductSelection selection;
    selection.setDatabase(m_db.get());
    // A tile of the menu: no groups, no allergens in it.
    const QVariantMap tile{{QStringLiteral("id"), QStringLiteral("prod_burger")},
                           {QStringLiteral("nameFr"), QStringLiteral("old name")},
                           {QStringLiteral("price"), 1.0}};
    // Watches the first load only: the record is replaced as a whole, with a single signal.
    QSignalSpy productChanged(&selection, &ProductSelection::productChanged);
    QVERIFY(selection.load(tile));
    QCOMPARE(productChanged.count(), 1);
    // The tile's name and price differ from the stored ones, so equality with burger() shows that
    // only its id was used and the rest was read from the database.
    QCOMPARE(selection.productRecord(), burger());
    QCOMPARE(selection.groupCount(), 4);
    QCOMPARE(selection.product().value(QStringLiteral("nameFr")).toString(),
             QStringLiteral("prod_burger fr"));

    // Not on the menu: the record as given, with its own groups.
    QVariantMap other = burger().toJson().toVariantMap();
    // With an id that is not stored, the lookup finds nothing and the map itself has to supply the
    // product, groups and defaults included.
    other.insert(QStringLiteral("id"), QStringLiteral("prod_elsewhere"));
    QVERIFY(selection.load(other));
    QCOMPARE(selection.productRecord().id, QStringLiteral("prod_elsewhere"));
    QCOMPARE(selection.groupCount(), 4);
    QCOMPARE(chosenNames(selection), QStringList{"size/normal"});

    // Without an id the load is refused, and it also clears the selection: the four groups of the
    // product before are gone, and an empty selection does not count as complete.
    QVERIFY(!selection.load(QVariantMap{{QStringLiteral("nameFr"), QStringLiteral("x")}}));
    QCOMPARE(selection.groupCount(), 0);
    QVERIFY(!selection.complete());
}

// Only two of the parts' products are stored, so that both a known picture and an unknown one can
// be checked.
void TestProductSelection::mealSteps()
{
    store(product(QStringLiteral("prod_classic"), 450, QStringLiteral("cat_burgers")));
    store(product(QStringLiteral("prod_cola"), 150, QStringLiteral("cat_drinks")));
    ProductSelection selection;
    selection.setDatabase(m_db.get());
    selection.setProduct(meal(QStringLiteral("prod_meal"), 700));
    QVERIFY(selection.isMeal());
    // Steps and other groups are given as positions in groups(), not as ids. Together they cover
    // the meal's four groups without overlap.
    QCOMPARE(selection.mealSteps(), QVariantList({0, 1, 2}));
    QCOMPARE(selection.otherGroups(), QVariantList({3}));
    // Each part's card shows its product's picture; a part the menu does
    // not hold has none.
    const QVariantList groups = selection.groups();
    // Takes the position of a group and of an option in it. Both must exist, as at() does not
    // allow an index out of range.
    const auto picture = [&groups](int g, int o) {
        return groups.at(g)
            .toMap()
            .value(QStringLiteral("options"))
            .toList()
            .at(o)
            .toMap()
            .value(QStringLiteral("imageUrl"))
            .toString();
    };
    QCOMPARE(picture(0, 0), QStringLiteral("/pictures/prod_classic.png"));
    QCOMPARE(picture(2, 0), QStringLiteral("/pictures/prod_cola.png"));
    QCOMPARE(picture(1, 0), QString());
    // Complete without a touch: the three steps have defaults, and the sauce has a minimum of 0.
    QVERIFY(selection.complete());
    selection.toggle(QStringLiteral("drink"), QStringLiteral("cola_large"));
    selection.toggle(QStringLiteral("burger"), QStringLiteral("double"));
    // 700 + 50 for the large cola + 100 for the double = 850.
    QCOMPARE(selection.unitPrice(), 850.0);

    selection.setProduct(burger());
    QVERIFY(!selection.isMeal());
    QCOMPARE(selection.otherGroups(), QVariantList({0, 1, 2, 3}));
}

// A part whose product the kitchen marked sold out is shown as such and
// cannot be chosen; a sold-out default leaves its step to the customer.
void TestProductSelection::soldOutPartsCannotBeChosen()
{
    store(product(QStringLiteral("prod_classic"), 450, QStringLiteral("cat_burgers")));
    store(product(QStringLiteral("prod_double"), 650, QStringLiteral("cat_burgers")));
    store(product(QStringLiteral("prod_fries"), 200, QStringLiteral("cat_sides")));
    store(product(QStringLiteral("prod_cola"), 150, QStringLiteral("cat_drinks")));
    // The products are marked before setProduct(), so the flags are already in the database when
    // the defaults are applied.
    m_db->updateProductAvailability(QStringLiteral("prod_classic"), false);
    m_db->updateProductAvailability(QStringLiteral("prod_cola"), false);

    ProductSelection selection;
    selection.setDatabase(m_db.get());
    selection.setProduct(meal(QStringLiteral("prod_meal"), 700));
    // Of the three defaults only the fries are left. The two sold-out ones are skipped and not
    // replaced by the next option, so their steps are empty and the meal is incomplete.
    QCOMPARE(chosenNames(selection), QStringList{QStringLiteral("side/fries")});
    QVERIFY(!selection.complete());
    const QVariantList groups = selection.groups();
    // Within this test the name hides the option() fixture function; here it reads one option's
    // map by group and option position.
    const auto option = [&groups](int g, int o) {
        return groups.at(g).toMap().value(QStringLiteral("options")).toList().at(o).toMap();
    };
    QVERIFY(option(0, 0).value(QStringLiteral("soldOut")).toBool());
    QVERIFY(!option(0, 0).value(QStringLiteral("enabled")).toBool());
    QVERIFY(!option(0, 1).value(QStringLiteral("soldOut")).toBool());
    QVERIFY(option(0, 1).value(QStringLiteral("enabled")).toBool());
    // A part the menu does not hold is not taken for sold out.
    QVERIFY(!option(2, 1).value(QStringLiteral("soldOut")).toBool());

    // Both ways of choosing, toggle() and choose(), refuse a sold-out part and say so by returning
    // false.
    QVERIFY(!selection.toggle(QStringLiteral("burger"), QStringLiteral("classic")));
    QVERIFY(!selection.choose(QStringLiteral("drink"), QStringLiteral("cola")));
    QVERIFY(selection.choose(QStringLiteral("burger"), QStringLiteral("double")));
    QVERIFY(selection.choose(QStringLiteral("drink"), QStringLiteral("cola_large")));
    QVERIFY(selection.complete());
    // 700 + 100 + 50 = 850: the sold-out defaults cost nothing and do not block the other options
    // of their groups.
    QCOMPARE(selection.unitPrice(), 850.0);
}

// An empty meal id in a row means that no offer is expected; the option and the difference are
// then empty and 0, as they read from an empty map.
void TestProductSelection::mealOffers_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QStringList>("touches");
    QTest::addColumn<QString>("meal");
    QTest::addColumn<QString>("optionId");
    QTest::addColumn<double>("difference");

    // The first meal by name; the meal with that burger (+100 for the
    // double) and its other defaults, less the burger alone.
    QTest::newRow("classic burger") << "prod_classic" << QStringList{} << "prod_meal_a"
                                    << "classic" << 250.0;
    // 700 + 100 for the double in the meal, less 650 for the burger alone, makes 150.
    QTest::newRow("double burger, with its supplement")
        << "prod_double" << QStringList{} << "prod_meal_a"
        << "double" << 150.0;
    // The offered part need not be the burger: the meal is found through the drink group as well,
    // and the burger stays at its default.
    QTest::newRow("a part of another group") << "prod_cola_large" << QStringList{} << "prod_meal_a"
                                             << "cola_large" << 700.0 + 50.0 - 200.0;
    QTest::newRow("in no meal") << "prod_water" << QStringList{} << ""
                                << "" << 0.0;
    QTest::newRow("a meal itself") << "prod_meal_a" << QStringList{} << ""
                                   << "" << 0.0;
    // The meal names the burger alone: its own choices would be lost.
    QTest::newRow("classic burger without onions")
        << "prod_classic" << QStringList{"remove/onions"} << ""
        << "" << 0.0;
    // Ketchup costs nothing extra, so the price is the same; what rules out the offer is that the
    // choice differs from the default.
    QTest::newRow("classic burger, another sauce")
        << "prod_classic" << QStringList{"sauce/ketchup"} << ""
        << "" << 0.0;
    // The sauce is a required single choice, so choosing the house sauce again keeps it and the
    // product still counts as unchanged.
    QTest::newRow("classic burger, its default sauce touched again")
        << "prod_classic" << QStringList{"sauce/house", "sauce/house"} << "prod_meal_a"
        << "classic" << 250.0;
}

void TestProductSelection::mealOffers()
{
    QFETCH(QString, productId);
    QFETCH(QStringList, touches);
    // This variable hides the meal() function, hence the "::meal" calls below.
    QFETCH(QString, meal);
    QFETCH(QString, optionId);
    QFETCH(double, difference);

    // A house sauce by default, ketchup instead; removals.
    store(product(
        QStringLiteral("prod_classic"), 450, QStringLiteral("cat_burgers"),
        {group(QStringLiteral("sauce"), 1, 1,
               {option(QStringLiteral("house"), 0, true), option(QStringLiteral("ketchup"))}),
         group(QStringLiteral("remove"), 0, 2, {option(QStringLiteral("onions"))})}));
    store(product(QStringLiteral("prod_double"), 650, QStringLiteral("cat_burgers")));
    store(product(QStringLiteral("prod_cola_large"), 200, QStringLiteral("cat_drinks")));
    store(product(QStringLiteral("prod_water"), 80, QStringLiteral("cat_drinks")));
    // Stored before the first by name; and a meal that is not offered.
    store(::meal(QStringLiteral("prod_meal_b"), 650));
    // The other meal is both cheaper and stored earlier, so neither the price nor the order of
    // storing can explain why this one is expected.
    store(::meal(QStringLiteral("prod_meal_a"), 700));
    store(::meal(QStringLiteral("prod_meal_0"), 500));
    // This meal would come first by name and is the cheapest at 500, so it would be offered at
    // once if availability were not looked at.
    m_db->updateProductAvailability(QStringLiteral("prod_meal_0"), false);

    ProductSelection selection;
    selection.setDatabase(m_db.get());
    // Only the id is given, so price, groups and defaults have to come from the stored product.
    QVERIFY(selection.load(QVariantMap{{QStringLiteral("id"), productId}}));
    for (const QString &touch : touches)
        selection.choose(touch.section(u'/', 0, 0), touch.section(u'/', 1));
    const QVariantMap offer = selection.mealOffer();
    QCOMPARE(offer.value(QStringLiteral("meal")).toMap().value(QStringLiteral("id")).toString(),
             meal);
    // A key that is absent from the map reads as an empty text or 0, so the same comparisons serve
    // the rows without an offer.
    QCOMPARE(offer.value(QStringLiteral("optionId")).toString(), optionId);
    QCOMPARE(offer.value(QStringLiteral("difference")).toDouble(), difference);
    if (meal.isEmpty())
        return;
    // Its meal chosen that way is a valid selection at the price offered.
    ProductSelection mealSelection;
    mealSelection.setDatabase(m_db.get());
    QVERIFY(mealSelection.load(offer.value(QStringLiteral("meal"))));
    // Only the offered part is chosen here; the other steps are filled by the meal's defaults. For
    // the double that gives 700 + 100 = 800, which the offer must state as its meal price.
    QVERIFY(mealSelection.choose(offer.value(QStringLiteral("groupId")).toString(), optionId));
    QVERIFY(mealSelection.complete());
    QCOMPARE(mealSelection.unitPrice(), offer.value(QStringLiteral("mealPrice")).toDouble());
}

// Asks SQLite how it would run the query instead of timing it, so the check does not depend on the
// number of rows.
void TestProductSelection::mealLookupByIndex()
{
    store(::meal(QStringLiteral("prod_meal"), 700));
    sql::Statement plan = m_db->database().prepare(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT product_id FROM product_group_options "
                       "WHERE option_product_id = ?"));
    plan.bind(1, QStringLiteral("prod_classic"));
    QString details;
    // A plan can have several rows; they are joined so that the failure text shows the whole plan.
    while (plan.step())
        details += plan.row().value(QStringLiteral("detail")).toString() + u'\n';
    // SQLite words an index search in either of these ways, the second when the index alone holds
    // the columns needed. A plain walk through the table has neither text.
    QVERIFY2(details.contains(QStringLiteral("USING INDEX")) ||
                 details.contains(QStringLiteral("USING COVERING INDEX")),
             qPrintable(details));
    // value(0) gives a default record when the list is empty, so a failed lookup shows as 0 groups
    // instead of a crash. Four groups mean that the meal is read whole, not just the group with
    // the match.
    QCOMPARE(m_db->getMealsOffering(QStringLiteral("prod_classic")).value(0).optionGroups.size(),
             4);
}

// One product with groups and one without, in the same category, so the flag must differ between
// the two tiles.
void TestProductSelection::tilesSayWhetherThereAreOptions()
{
    store(burger());
    store(product(QStringLiteral("prod_plain"), 300, QStringLiteral("cat_burgers")));
    const auto tiles = m_db->getProductTiles(QStringLiteral("cat_burgers"));
    QCOMPARE(tiles.size(), 2);
    for (const auto &[tile, hasOptions] : tiles) {
        QCOMPARE(hasOptions, tile.id == QStringLiteral("prod_burger"));
        // The flag has to come beside the tile, since the tile itself carries no groups from which
        // it could be told.
        QVERIFY(tile.optionGroups.isEmpty());
        QVERIFY(tile.allergens.empty());
    }
}

// Runs on a core application without a window system, so no display is needed.
QTEST_GUILESS_MAIN(TestProductSelection)
#include "tst_product_selection.moc"
