// The menu as fast food sells it, as records and rules: option groups with
// their choices, meals whose groups choose other products, allergens, and
// what an order line chose. The selection rules (min/max per group, options
// of their own group), the unit price with supplements, the line key that
// makes a product with other options another cart line, the checks of a
// product's groups, and the wire forms read back whole or refused.

#include "models/cart.h"
#include "models/product.h"
#include "models/product_options.h"
#include "models/record_error.h"
#include "support/option_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

using namespace velmo;

namespace {

using test::group;
using test::option;

// A burger as a meal: its size (one, normal by default), the drink of the
// meal (one product of the menu, large +50), a sauce to choose (no
// default), up to two extras at +100, removals at 0.
Product meal()
{
    // Tests lean on the order of the groups and options below. productFormRoundTrip reads size as
    // group 0, drink as group 1 and the large choices as option 1, and freshSelection expects the
    // defaults as size, then drink. Add new groups at the end, and recheck the expected prices
    // when a supplement changes.
    Product p;
    p.id = QStringLiteral("prod_meal");
    p.nameFr = QStringLiteral("Menu Burger");
    p.nameEn = QStringLiteral("Burger meal");
    p.nameAr = QStringLiteral("وجبة برغر");
    p.price = 700.0;
    p.categoryId = QStringLiteral("cat_meals");
    p.optionGroups = {
        group("size", 1, 1, {option("normal", 0, true), option("large", 150)}),
        group("drink", 1, 1,
              {option("cola", 0, true, QStringLiteral("prod_cola")),
               option("cola_large", 50, false, QStringLiteral("prod_cola_large"))}),
        group("sauce", 1, 1, {option("ketchup"), option("mayo")}),
        group("extras", 0, 2, {option("cheese", 100), option("bacon", 100), option("egg", 100)}),
        group("removals", 0, 3, {option("no_onions"), option("no_pickles"), option("no_salad")}),
    };
    // One allergen of each presence, so the round trip covers both wire words, "contains" and
    // "mayContain".
    p.allergens = {{Allergen::gluten, AllergenPresence::contains},
                   {Allergen::sesame, AllergenPresence::mayContain}};
    return p;
}

// "group/option" → the product's option, or a made-up one when the
// product has none of that name.
QList<ChosenOption> picks(const Product &product, const QStringList &names)
{
    // Order and repeats of the names are kept as given, because the selection and line key tests
    // depend on passing both through to the rules.
    QList<ChosenOption> chosen;
    for (const QString &name : names) {
        // "size/large" splits into the group "size" and the option "large".
        const QString groupId = name.section(u'/', 0, 0);
        const QString optionId = name.section(u'/', 1, 1);
        // Each name is resolved in a call of its own, so one unknown pair does not lose the
        // others. One pair in gives one option out, which is why first() is enough below.
        const auto resolved = option_rules::resolve(product, {{groupId, optionId}});
        ChosenOption madeUp;
        madeUp.groupId = groupId;
        madeUp.optionId = optionId;
        chosen.append(resolved ? resolved->first() : madeUp);
    }
    return chosen;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data", so the two
// must be renamed together, and each QFETCH must match a column's name and type. The slots share
// no members: each builds its own product and cart, so they can run alone or in another order.
class TestProductOptions : public QObject
{
    Q_OBJECT

private slots:
    void unitPrices_data();
    void unitPrices();
    void selections_data();
    void selections();
    void freshSelection();
    void lineKeys_data();
    void lineKeys();
    void cartLines();
    void groupChecks_data();
    void groupChecks();
    void allergenTable();
    void productFormRoundTrip();
    void productFormRefused_data();
    void productFormRefused();
    void chosenOptionForms();
    void removalsAndMealParts_data();
    void removalsAndMealParts();
};

void TestProductOptions::unitPrices_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("unitPrice");

    QTest::newRow("defaults") << QStringList{"size/normal", "drink/cola", "sauce/ketchup"} << 1
                              << 700.0;
    // 700 + 50 = 750 for one; with a quantity of 2 the line comes to 1500.
    QTest::newRow("a large drink +50")
        << QStringList{"size/normal", "drink/cola_large", "sauce/mayo"} << 2 << 750.0;
    // Supplements of separate groups add up: 700 + 150 + 50 = 900, and 2700 for three.
    QTest::newRow("large meal and large drink")
        << QStringList{"size/large", "drink/cola_large", "sauce/mayo"} << 3 << 900.0;
    // Supplements within one group add up too: 700 + 100 + 100 = 900.
    QTest::newRow("two extras +100 each")
        << QStringList{"size/normal", "drink/cola", "sauce/ketchup", "extras/cheese",
                       "extras/bacon"}
        << 1 << 900.0;
    QTest::newRow("removals cost nothing")
        << QStringList{"size/normal", "drink/cola", "sauce/ketchup", "removals/no_onions",
                       "removals/no_pickles"}
        << 4 << 700.0;
    // The required groups are left empty here, yet the price is the base 700: pricing does not
    // depend on the selection being valid.
    QTest::newRow("no options") << QStringList{} << 5 << 700.0;
}

void TestProductOptions::unitPrices()
{
    QFETCH(QStringList, chosen);
    QFETCH(int, quantity);
    QFETCH(double, unitPrice);

    const Product product = meal();
    const QList<ChosenOption> options = picks(product, chosen);
    QCOMPARE(option_rules::unitPrice(product, options), unitPrice);
    // A cart line carries the unit price with the supplements, and the menu's
    // product otherwise as it is.
    const CartItem line = CartItem::of(product, options, quantity);
    // The product inside the line already holds the price with supplements, so totalPrice must
    // multiply that price by the quantity and not add the supplements a second time.
    QCOMPARE(line.product.price, unitPrice);
    QCOMPARE(line.totalPrice(), unitPrice * quantity);
    QCOMPARE(line.product.nameFr, product.nameFr);
    QCOMPARE(line.options, options);
    Cart cart;
    // The quantity comes before the options here, while CartItem::of takes the options first.
    QVERIFY(cart.addItem(product, quantity, options));
    QCOMPARE(cart.totalPrice(), unitPrice * quantity);
}

void TestProductOptions::selections_data()
{
    QTest::addColumn<QStringList>("chosen");
    // A part of the refusal, or empty when the selection is valid.
    QTest::addColumn<QString>("problem");

    // A valid base of one pick per required group. Rows that append to it break at most one rule,
    // so the expected refusal can come from that rule alone.
    const QStringList required{"size/normal", "drink/cola", "sauce/ketchup"};
    QTest::newRow("each required group once") << required << QString();
    // Here sauce comes before size, the reverse of the product's order, and the selection must
    // still pass.
    QTest::newRow("in another order")
        << QStringList{"sauce/mayo", "drink/cola_large", "size/large"} << QString();
    // The refusal names the group by the name the fixture gives it, "sauce fr", not by its bare
    // id. A group whose min equals its max reads "choose 1"; one with a range reads "choose from 0
    // to 2".
    QTest::newRow("the sauce left out")
        << QStringList{"size/normal", "drink/cola"} << "sauce fr: choose 1";
    QTest::newRow("two sizes") << required + QStringList{"size/large"} << "size fr: choose 1";
    QTest::newRow("the most extras")
        << required + QStringList{"extras/cheese", "extras/egg"} << QString();
    QTest::newRow("one extra too many")
        << required + QStringList{"extras/cheese", "extras/bacon", "extras/egg"}
        << "extras fr: choose from 0 to 2";
    QTest::newRow("every removal")
        << required + QStringList{"removals/no_onions", "removals/no_pickles", "removals/no_salad"}
        << QString();
    // Two picks are within the extras' max of 2, so counting alone would accept this. The repeat
    // itself has to be refused.
    QTest::newRow("one extra twice")
        << required + QStringList{"extras/cheese", "extras/cheese"} << "chosen twice";
    // "cheese" does exist, but under extras. The option must be looked up inside the group it was
    // chosen for, not across the whole product.
    QTest::newRow("an option of another group")
        << QStringList{"size/normal", "drink/cola", "sauce/cheese"}
        << "No option \"cheese\" in the group \"sauce\"";
    QTest::newRow("a group the product lacks")
        << required + QStringList{"dessert/cake"} << "No option group \"dessert\"";
    // Size, drink and sauce are all missing; the refusal has to mention size, the first of them in
    // the product's order.
    QTest::newRow("nothing chosen") << QStringList{} << "size fr: choose 1";
}

void TestProductOptions::selections()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, problem);

    const Product product = meal();
    const std::optional<QString> found =
        option_rules::selectionProblem(product, picks(product, chosen));
    if (problem.isEmpty()) {
        QCOMPARE(found, std::nullopt);
    } else {
        // QVERIFY leaves the function when it fails, so the optional is not dereferenced below
        // unless it holds a value.
        QVERIFY(found.has_value());
        // The column holds a part of the message, so the text around it may change; the full
        // message is printed on failure.
        QVERIFY2(found->contains(problem), qPrintable(*found));
    }
}

void TestProductOptions::freshSelection()
{
    const Product product = meal();
    // The defaults, in the product's order; valid once the sauce is chosen.
    const QList<ChosenOption> fresh = option_rules::defaultSelection(product);
    // Sauce is required but marks no default, so it is absent here instead of being filled with
    // its first option.
    QCOMPARE(fresh, picks(product, {"size/normal", "drink/cola"}));
    QCOMPARE(fresh.at(1).productId, std::optional<QString>(QStringLiteral("prod_cola")));
    // A fresh selection is therefore not necessarily orderable: the sauce still counts 0 where 1
    // is required.
    QVERIFY(option_rules::selectionProblem(product, fresh).has_value());
    QCOMPARE(option_rules::selectionProblem(product, fresh + picks(product, {"sauce/mayo"})),
             std::nullopt);
    // A product without groups: nothing to choose, and that is valid.
    Product plain = product;
    plain.optionGroups.clear();
    QVERIFY(option_rules::defaultSelection(plain).isEmpty());
    QCOMPARE(option_rules::selectionProblem(plain, {}), std::nullopt);
    // A pair naming no option resolves to nothing.
    QCOMPARE(option_rules::resolve(product, {{"size", "huge"}}), std::nullopt);
}

// The rows are partial selections that the rules would refuse, since a line key is made from
// whatever options are given without a check of the groups' limits.
void TestProductOptions::lineKeys_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("sameLine");

    QTest::newRow("no options either") << QStringList{} << QStringList{} << true;
    // The key must not depend on the order of the picks, or the same burger would take two cart
    // lines.
    QTest::newRow("the same options in another order")
        << QStringList{"size/large", "extras/cheese", "extras/bacon"}
        << QStringList{"extras/bacon", "size/large", "extras/cheese"} << true;
    QTest::newRow("another size") << QStringList{"size/large"} << QStringList{"size/normal"}
                                  << false;
    QTest::newRow("options or none") << QStringList{"removals/no_onions"} << QStringList{} << false;
    // One list is contained in the other here, so the key has to cover the whole set of options
    // and not just a match on some of them.
    QTest::newRow("one extra more")
        << QStringList{"extras/cheese"} << QStringList{"extras/cheese", "extras/bacon"} << false;
}

void TestProductOptions::lineKeys()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, sameLine);

    const Product product = meal();
    const CartItem a = CartItem::of(product, picks(product, first), 1);
    const CartItem b = CartItem::of(product, picks(product, second), 1);
    // Comparing the equality with the expected flag tests both directions: keys that must match
    // and keys that must differ.
    QCOMPARE(a.lineKey() == b.lineKey(), sameLine);
    // The stored line's id follows the key.
    QCOMPARE(a.toOrderItemRow("order_1").value("id") == b.toOrderItemRow("order_1").value("id"),
             sameLine);
    // Another product with the same options is never the same line.
    Product other = product;
    // Just the id changes; name, price and options stay equal, so the difference in the key can
    // come from the product id alone.
    other.id = QStringLiteral("prod_other");
    QVERIFY(CartItem::of(other, picks(product, first), 1).lineKey() != a.lineKey());
}

void TestProductOptions::cartLines()
{
    const Product product = meal();
    Cart cart;
    QVERIFY(cart.addItem(product, 1, picks(product, {"size/large", "extras/cheese"})));
    QVERIFY(cart.addItem(product, 2, picks(product, {"extras/cheese", "size/large"})));
    QVERIFY(cart.addItem(product, 1, picks(product, {"size/normal"})));
    // With no options passed, the product gets a line of its own, and the cart accepts it although
    // the required groups are empty.
    QVERIFY(cart.addItem(product, 1));
    QCOMPARE(cart.lineCount(), 3);
    QCOMPARE(cart.line(0).quantity, 3);
    // 700 + 150 for the large size + 100 for the cheese = 950.
    QCOMPARE(cart.line(0).product.price, 950.0);
    QCOMPARE(cart.line(1).product.price, 700.0);
    QVERIFY(cart.line(2).options.isEmpty());
    // 2850 + 700 + 700 = 4250: each line is priced with its own supplements.
    QCOMPARE(cart.totalPrice(), 950.0 * 3 + 700.0 + 700.0);
    QCOMPARE(cart.indexOf(product.id, picks(product, {"size/normal"})), 1);
    QCOMPARE(cart.indexOf(product.id, {}), 2);
    // The cart has large with cheese but not large alone. indexOf needs the exact set of options
    // and gives -1 when no line has it.
    QCOMPARE(cart.indexOf(product.id, picks(product, {"size/large"})), -1);
}

void TestProductOptions::groupChecks_data()
{
    QTest::addColumn<QList<OptionGroup>>("groups");
    QTest::addColumn<QString>("problem");

    using Groups = QList<OptionGroup>;
    // Each ordered comparison with NaN is false, so a check written only as "less than 0" would
    // let it through; the row below makes sure it is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("the meal's") << meal().optionGroups << QString();
    QTest::newRow("none") << Groups{} << QString();
    // An empty group is accepted because its min is 0; a min above the number of options is
    // refused, as a later row shows.
    QTest::newRow("a group without options, optional") << Groups{group("g", 0, 1, {})} << QString();
    QTest::newRow("a group twice")
        << Groups{group("g", 0, 1, {option("a")}), group("g", 0, 1, {option("b")})}
        << "is there twice";
    QTest::newRow("an option twice")
        << Groups{group("g", 0, 2, {option("a"), option("a")})} << "option \"a\" is there twice";
    QTest::newRow("min above max")
        << Groups{group("g", 2, 1, {option("a"), option("b")})} << "0 <= min <= max";
    QTest::newRow("max of 0") << Groups{group("g", 0, 0, {option("a")})} << "max at least 1";
    QTest::newRow("negative min") << Groups{group("g", -1, 1, {option("a")})} << "0 <= min";
    // Here min <= max holds (2 and 2), so the refusal must come from comparing min with the single
    // option available.
    QTest::newRow("min above the options")
        << Groups{group("g", 2, 2, {option("a")})} << "min is more than its 1 options";
    QTest::newRow("a negative supplement")
        << Groups{group("g", 0, 1, {option("a", -1)})} << "the supplement must be";
    QTest::newRow("a supplement not a number")
        << Groups{group("g", 0, 1, {option("a", nan)})} << "the supplement must be";
    // Both options are defaults but max is 1, so a fresh selection would start out already
    // invalid.
    QTest::newRow("too many defaults")
        << Groups{group("g", 1, 1, {option("a", 0, true), option("b", 0, true)})}
        << "more defaults than its max";
    QTest::newRow("no id") << Groups{group("", 0, 1, {option("a")})} << "needs an id";
    // The lambda is called on the spot, since the fixture's option has to be altered before it
    // goes into the row. The name is two spaces, not empty, so the check has to trim before
    // judging it.
    QTest::newRow("an option without a French name") << [] {
        OptionGroup g = group("g", 0, 1, {option("a")});
        g.options[0].nameFr = QStringLiteral("  ");
        return Groups{g};
    }() << "needs a French name";
    // The id matches the one groupChecks passes as the owner of the groups. Change both together,
    // or this row no longer tests a product that contains itself.
    QTest::newRow("the product as its own option")
        << Groups{group("g", 0, 1, {option("a", 0, false, QStringLiteral("prod_meal"))})}
        << "cannot be the product itself";
}

void TestProductOptions::groupChecks()
{
    QFETCH(QList<OptionGroup>, groups);
    QFETCH(QString, problem);

    // The second argument is the id of the product that owns the groups, needed to detect an
    // option pointing back at it.
    const std::optional<QString> found = optionGroupsProblem(groups, QStringLiteral("prod_meal"));
    if (problem.isEmpty()) {
        QCOMPARE(found, std::nullopt);
    } else {
        QVERIFY(found.has_value());
        QVERIFY2(found->contains(problem), qPrintable(*found));
    }
}

void TestProductOptions::allergenTable()
{
    // The fourteen keys of the declaration, each read back to its allergen,
    // each with a name in the three languages.
    const QStringList keys{"gluten", "crustaceans", "eggs",  "fish",    "peanuts",
                           "soy",    "milk",        "nuts",  "celery",  "mustard",
                           "sesame", "sulphites",   "lupin", "molluscs"};
    // The velmo:: prefix is required: inside this class the plain name means the test slot, which
    // hides the function. The cast gives both sides of QCOMPARE one type.
    QCOMPARE(qsizetype(velmo::allergenTable().size()), keys.size());
    QSet<QString> names;
    for (const AllergenInfo &info : velmo::allergenTable()) {
        // Together with the equal counts, this check and the two lookups below show that each key
        // is in the table exactly once: a repeated key or allergen would read back to only one of
        // its entries.
        QVERIFY(keys.contains(QLatin1String(info.key)));
        QCOMPARE(allergenFromKey(QLatin1String(info.key)), std::optional(info.allergen));
        QCOMPARE(allergenKey(info.allergen), QLatin1String(info.key));
        // Addresses are compared, so allergenInfo must return a reference into the table itself,
        // and the loop must take its entries by reference rather than by copy.
        QCOMPARE(&allergenInfo(info.allergen), &info);
        for (const char *name : {info.nameFr, info.nameEn, info.nameAr})
            QVERIFY(!QString::fromUtf8(name).trimmed().isEmpty());
        // A set drops repeats, so the size check after the loop fails if two allergens share an
        // Arabic name.
        names.insert(QString::fromUtf8(info.nameAr));
    }
    QCOMPARE(names.size(), keys.size());
    QCOMPARE(QString::fromUtf8(allergenInfo(Allergen::gluten).nameAr), QStringLiteral("غلوتين"));
    // Keys are matched by exact case; "Gluten" is not read as "gluten".
    QCOMPARE(allergenFromKey("Gluten"), std::nullopt);
}

void TestProductOptions::productFormRoundTrip()
{
    const Product product = meal();
    // The form goes through real JSON text and back, so the comparison covers what survives being
    // written and parsed, not just the objects in memory.
    const QByteArray text = QJsonDocument(product.toJson()).toJson();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    QCOMPARE(Product::fromJson(json), product);

    const QJsonObject size = json.value("optionGroups").toArray().at(0).toObject();
    QCOMPARE(size.value("minChoices"), QJsonValue(1));
    QCOMPARE(size.value("options").toArray().at(1).toObject().value("priceDelta"), QJsonValue(150));
    // productId: null when none, the product's id for a meal's part.
    QVERIFY(size.value("options").toArray().at(0).toObject().value("productId").isNull());
    const QJsonObject drink = json.value("optionGroups").toArray().at(1).toObject();
    QCOMPARE(drink.value("options").toArray().at(1).toObject().value("productId"),
             QJsonValue("prod_cola_large"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    QCOMPARE(json.value("allergens").toObject(),
             (QJsonObject{{"gluten", "contains"}, {"sesame", "mayContain"}}));

    // A sender from before options: none of either.
    QJsonObject old = json;
    // Missing keys mean an empty list and are accepted, while a key that is present with a wrong
    // value is refused, as productFormRefused checks.
    old.remove("optionGroups");
    old.remove("allergens");
    const Product read = Product::fromJson(old);
    QVERIFY(read.optionGroups.isEmpty());
    QVERIFY(read.allergens.empty());
    // Names left out in English and Arabic take the French one.
    QJsonObject french = option("a").toJson();
    // Besides the two names, isDefault and productId are removed as well, so one read shows each
    // fallback: the French name, false, and no product.
    french.remove("nameEn");
    french.remove("nameAr");
    french.remove("isDefault");
    french.remove("productId");
    const ProductOption frenchOnly = ProductOption::fromJson(french);
    QCOMPARE(frenchOnly.nameAr, frenchOnly.nameFr);
    QVERIFY(!frenchOnly.isDefault);
    QCOMPARE(frenchOnly.productId, std::nullopt);
}

void TestProductOptions::productFormRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("groups not a list") << "optionGroups" << QJsonValue(QJsonObject());
    QTest::newRow("a group not an object") << "optionGroups" << QJsonValue(QJsonArray{1});
    // The id and French name are present, so the refusal has to come from the fields that are
    // still missing, such as minChoices and options.
    QTest::newRow("a group without its choices")
        << "optionGroups" << QJsonValue(QJsonArray{QJsonObject{{"id", "g"}, {"nameFr", "G"}}});
    QTest::newRow("an unknown allergen")
        << "allergens" << QJsonValue(QJsonObject{{"chocolate", "contains"}});
    QTest::newRow("an unknown presence") << "allergens" << QJsonValue(QJsonObject{{"milk", "yes"}});
    QTest::newRow("allergens as a list") << "allergens" << QJsonValue(QJsonArray{"milk"});
}

void TestProductOptions::productFormRefused()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // A valid form with one key replaced: insert overwrites the existing value, so the row's value
    // is the only reason left to refuse it.
    QJsonObject json = meal().toJson();
    json.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(RecordError, Product::fromJson(json));
}

void TestProductOptions::chosenOptionForms()
{
    const Product product = meal();
    const QList<ChosenOption> chosen = picks(product, {"drink/cola_large", "extras/cheese"});
    const QJsonArray list = ChosenOption::listToJson(chosen);
    // QJsonObject::keys() is sorted, so the expected names are in alphabetical order. The
    // comparison is exact: a field added to the wire form must be added here too.
    QCOMPARE(list.at(0).toObject().keys(), (QStringList{"groupId", "nameAr", "nameEn", "nameFr",
                                                        "optionId", "priceDelta", "productId"}));
    QCOMPARE(list.at(0).toObject().value("productId"), QJsonValue("prod_cola_large"));
    // The key is written even for an option that names no product, with null as its value.
    QVERIFY(list.at(1).toObject().value("productId").isNull());
    // Equality of the lists covers order as well as fields, so the options come back in the order
    // they were chosen.
    QCOMPARE(
        ChosenOption::listFromJson(QJsonDocument::fromJson(QJsonDocument(list).toJson()).array()),
        chosen);
    // Absent or null: none.
    QVERIFY(ChosenOption::listFromJson(QJsonValue()).isEmpty());
    QVERIFY(ChosenOption::listFromJson(QJsonValue(QJsonValue::Null)).isEmpty());
}

// Removals are told by their names' first word in any of the three
// languages; meal parts by the product they name.
void TestProductOptions::removalsAndMealParts_data()
{
    QTest::addColumn<QString>("nameFr");
    QTest::addColumn<QString>("nameEn");
    QTest::addColumn<QString>("nameAr");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<bool>("removal");
    QTest::addColumn<bool>("mealPart");

    // A default QString is null, which the test reads as "no product id"; in the name columns it
    // simply leaves that language without a name.
    const QString none;
    QTest::newRow("French removal") << "Sans oignons" << none << none << none << true << false;
    QTest::newRow("any case, spaces before")
        << "  SANS cornichons" << none << none << none << true << false;
    // U+00A0 must end the first word just as an ordinary space does.
    QTest::newRow("no-break space after the word")
        << QStringLiteral("sans\u00A0sel") << none << none << none << true << false;
    // The French name does not start with a removal word; a match in one language is enough.
    QTest::newRow("English only") << "Oignons frits"
                                  << "No onions" << none << none << true << false;
    QTest::newRow("Arabic only") << "Oignons"
                                 << "Onions" << QStringLiteral("بدون بصل") << none << true << false;
    // The word has to be followed by something to remove; alone it does not count, in any of the
    // three languages.
    QTest::newRow("the word alone") << "Sans"
                                    << "No" << QStringLiteral("بدون") << none << false << false;
    // Each name starts with the letters of a removal word but goes on as a longer word, so a plain
    // prefix test would be wrong here.
    QTest::newRow("a longer word") << "Sansonnet"
                                   << "Nougat" << QStringLiteral("بدونه") << none << false << false;
    // "sans" and "no" do occur as whole words, but not first, so searching the whole name would
    // wrongly match.
    QTest::newRow("the word further on") << "Pain sans gluten"
                                         << "Bun, no gluten" << none << none << false << false;
    QTest::newRow("an extra") << "Cheddar"
                              << "Cheddar" << QStringLiteral("شيدر") << none << false << false;
    QTest::newRow("a meal's drink") << "Cola (grand)"
                                    << "Cola (large)" << none << "prod_cola_large" << false << true;
    QTest::newRow("empty product id")
        << "Frites" << none << none << QStringLiteral("") << false << false;
}

void TestProductOptions::removalsAndMealParts()
{
    QFETCH(QString, nameFr);
    QFETCH(QString, nameEn);
    QFETCH(QString, nameAr);
    QFETCH(QString, productId);
    QFETCH(bool, removal);
    QFETCH(bool, mealPart);

    ChosenOption option;
    // The ids are neutral on purpose of the check: the result must follow from the names and the
    // product id, not from a group called "removals".
    option.groupId = QStringLiteral("g");
    option.optionId = QStringLiteral("o");
    option.nameFr = nameFr;
    option.nameEn = nameEn;
    option.nameAr = nameAr;
    // A null string leaves the optional unset, while an empty one that is not null is stored. The
    // last row thus gives isMealPart a product id that is present but empty, which must not count
    // as a meal part.
    if (!productId.isNull())
        option.productId = productId;
    QCOMPARE(option_rules::isRemoval(option), removal);
    QCOMPARE(option_rules::isMealPart(option), mealPart);
}

// Supplies main() with a core application and no GUI, so the tests run without a display. The moc
// file has to be included after it because the Q_OBJECT class is declared in a source file, not in
// a header.
QTEST_GUILESS_MAIN(TestProductOptions)
#include "tst_product_options.moc"
