// The menu section's controller on the staff data, over both places: the
// device's own stores (LocalStaffData on a database file of its own) and a
// real kiosk (KioskStaffData through a client to a KioskServer on
// loopback). The form rules alone; what a product form sends, its option
// groups and allergens included; the option groups' editor (ids, order) and
// the French reasons of groups that cannot be saved; the kiosk
// reads reported to the administration's frame; pictures named by a file
// of this device, sent to the store or refused before anything leaves; a
// controller that goes while its request is out.

#include "fakes/fake_kiosk_http.h"
#include "platform/settings_store.h"
#include "screens/admin/menu_management_controller.h"
#include "screens/admin/product_options_editor.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/staff_places.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

// The id of the product init() stores. The rows that link an option to the product itself write it
// out as "prod_1".
const QString kProduct = QStringLiteral("prod_1");

// A product form as the dialog fills it from the seeded product.
QVariantMap formOf(const QVariantMap &record)
{
    // The form keeps each key of the record. The price alone is replaced by text, as a text field
    // would hold it: "450.0" for the stored 450. An untouched form must therefore count as
    // unchanged by value and not by spelling.
    QVariantMap form = record;
    form.insert(QStringLiteral("price"), QStringLiteral("450.0"));
    return form;
}

// Groups in their record form, from a compact JSON text.
QVariantList groupsOf(const char *json)
{
    // Text that is not a JSON array gives an empty list without an error, so a typing mistake in a
    // row would look like "no groups".
    return QJsonDocument::fromJson(json).array().toVariantList();
}

// The same for one object, used for allergens and whole products.
QVariantMap objectOf(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// Finds a record by its id in a list the controller shows. An id that is not there gives an empty
// map, which the controller would take for a new product.
QVariantMap recordOf(const QVariantList &list, const QString &id)
{
    for (const QVariant &entry : list) {
        if (entry.toMap().value(QStringLiteral("id")) == id)
            return entry.toMap();
    }
    return {};
}

} // namespace

// Three kinds of test share this class. The rule tables call the controller's static functions or
// a ProductOptionsEditor and send nothing. kioskReads and pictureFile run a controller on the
// place their row names, prepared by init(). goneWhileSaving brings its own fake kiosk, so that it
// can hold an answer back.
class TestAdminMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void priceRule_data();
    void priceRule();
    void orderRule_data();
    void orderRule();
    void productForm_data();
    void productForm();
    void groupsProblem_data();
    void groupsProblem();
    void editorIds_data();
    void editorIds();
    void editorFields();
    void optionsMark_data();
    void optionsMark();
    // The rows come from StaffPlaces, which also provides the onKiosk column that the test
    // fetches.
    void kioskReads_data() { places(); }
    void kioskReads();
    void pictureFile_data();
    void pictureFile();
    void goneWhileSaving();

private:
    void places();
    StaffData &data();
    // The controller on the current place, with the menu read.
    std::unique_ptr<MenuManagementController> openMenu();

    // Declared before the places, whose files lie in this directory, so that it outlives them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::StaffPlaces> m_places;
};

void TestAdminMenu::places()
{
    test::StaffPlaces::addPlaceRows();
}

// Runs before each data row, when the row is already current. That is what lets kioskRow() below
// ask which place the row wants.
void TestAdminMenu::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings store is one object for the whole process. Pointing it at a file in the
    // temporary directory keeps the tests away from the settings of whoever runs them.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
    DatabaseService &db = m_places->ownDatabase();
    // The category comes first because the product names it. The product is stored without a
    // picture, options or allergens, and the tables below count on that: an empty field in a form
    // then means "no change".
    db.saveCategory(QStringLiteral("cat_b"), QStringLiteral("Burgers"), QStringLiteral("Burgers"),
                    QStringLiteral("برغر"), 1);
    db.saveProduct(kProduct, QStringLiteral("Classique"), QStringLiteral("Classic"),
                   QStringLiteral("كلاسيك"), QStringLiteral("Le classique"),
                   QStringLiteral("The classic"), QStringLiteral("الكلاسيكي"), 450,
                   QStringLiteral("cat_b"));
    // The data row names the place; rows of the rule tables have none. On
    // the kiosk, the same data served by it.
    if (test::StaffPlaces::kioskRow())
        QVERIFY(m_places->startKiosk(&db));
}

// The places close before their directory is removed, and the settings store leaves its file there
// for its usual one before the file disappears.
void TestAdminMenu::cleanup()
{
    m_places.reset();
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// The staff data of the current row's place, so a test can be written once for both.
StaffData &TestAdminMenu::data()
{
    return m_places->data();
}

// Returns null when the menu is still loading after five seconds. The QVERIFY macros cannot be
// used in a function that returns a value, so the caller has to check the pointer. A read that
// fails ends the wait as well, so a controller that comes back has finished reading but need not
// have products.
std::unique_ptr<MenuManagementController> TestAdminMenu::openMenu()
{
    auto controller = std::make_unique<MenuManagementController>(&data());
    controller->loadData();
    if (!QTest::qWaitFor([&] { return !controller->isLoading(); }, 5000))
        return nullptr;
    return controller;
}

// The text is read with a decimal point whatever the language of the device. The value column is
// compared only in the rows that are read.
void TestAdminMenu::priceRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "450" << true << 450.0;
    QTest::newRow("point") << "12.5" << true << 12.5;
    QTest::newRow("point, no fraction") << "5." << true << 5.0;
    QTest::newRow("fraction only") << ".5" << true << 0.5;
    QTest::newRow("spaces around") << " 7 " << true << 7.0;
    // An exponent passes because the whole text is a number: "1e3" is 1000.
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    // Reading and judging are separate steps. A negative number is a number here, and productForm
    // shows the form refusing it.
    QTest::newRow("below 0 is read (the form refuses it)") << "-1" << true << -1.0;
    QTest::newRow("comma") << "12,5" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    // A double ends near 1.8e308, so 1e400 has no finite value.
    QTest::newRow("too large") << "1e400" << false << 0.0;
    QTest::newRow("currency") << "450 DZD" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TestAdminMenu::priceRule()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(double, value);
    const std::optional<double> price = MenuManagementController::priceFromText(text);
    QCOMPARE(price.has_value(), read);
    // A refused text has no value to look at, and reading an empty optional would be undefined.
    if (read)
        QCOMPARE(*price, value);
}

// This rule always gives a number, unlike the one for prices: a text that is not a whole number
// falls back to 1 and raises no problem.
void TestAdminMenu::orderRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("order");
    QTest::newRow("whole") << "7" << 7;
    QTest::newRow("negative") << " -2 " << -2;
    // 1 is both the fallback and what cutting off the fraction would give, so this row does not
    // tell the two apart.
    QTest::newRow("decimal") << "1.5" << 1;
    QTest::newRow("letters") << "abc" << 1;
    // 99999999999 is above 2147483647, the largest 32-bit int. It falls back to 1 and is not cut
    // to fit.
    QTest::newRow("beyond an int") << "99999999999" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestAdminMenu::orderRule()
{
    QFETCH(QString, text);
    QFETCH(int, order);
    QCOMPARE(MenuManagementController::sortOrderFromText(text), order);
}

// What a product form saves: the fields that differ from the loaded
// record, or, for a new product, what was typed (the empty languages left
// to the store).
void TestAdminMenu::productForm_data()
{
    // Two kinds of "nothing" must be kept apart in the change column. A map with the id alone is a
    // change that alters no field, while an empty map means that no change comes out at all,
    // either with a problem to show or because a required field is missing.
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("problem");
    // The change's wire form; empty: nothing is saved.
    QTest::addColumn<QVariantMap>("change");

    const QVariantMap none;
    // The form holds the whole record, but the change carries the id and the one field that
    // differs: 450 became 475.
    QTest::newRow("edit, price only") << false << QVariantMap{{"price", "475"}} << QString()
                                      << QVariantMap{{"id", kProduct}, {"price", 475.0}};
    // "450.00" and the stored 450 are the same number, so the price is left out of the change.
    QTest::newRow("edit, same price written otherwise")
        << false << QVariantMap{{"price", "450.00"}} << QString() << QVariantMap{{"id", kProduct}};
    QTest::newRow("edit, Arabic name only")
        << false << QVariantMap{{"nameAr", "كلاسيكي"}} << QString()
        << QVariantMap{{"id", kProduct}, {"nameAr", "كلاسيكي"}};
    // The stored English name is "Classic". Emptied, it becomes the French "Classique", which
    // differs from the stored one and is therefore sent.
    QTest::newRow("edit, emptied English name takes the French one")
        << false << QVariantMap{{"nameEn", ""}} << QString()
        << QVariantMap{{"id", kProduct}, {"nameEn", "Classique"}};
    // Descriptions do not fall back as names do: the empty text is itself the new value.
    QTest::newRow("edit, emptied English description stays empty")
        << false << QVariantMap{{"descriptionEn", ""}} << QString()
        << QVariantMap{{"id", kProduct}, {"descriptionEn", ""}};
    QTest::newRow("edit, empty picture keeps the stored one")
        << false << QVariantMap{{"imageUrl", ""}} << QString() << QVariantMap{{"id", kProduct}};
    QTest::newRow("edit, comma in the price")
        << false << QVariantMap{{"price", "12,5"}} << QStringLiteral("Prix invalide") << none;
    // priceFromText reads "-0.5", so the form has to test the sign on its own. The message is the
    // same as for an unreadable price.
    QTest::newRow("edit, price below 0")
        << false << QVariantMap{{"price", "-0.5"}} << QStringLiteral("Prix invalide") << none;
    // A missing French name stops the save without a problem text, unlike a price that was typed
    // wrongly.
    QTest::newRow("edit, French name emptied")
        << false << QVariantMap{{"nameFr", ""}} << QString() << none;
    // A new product takes the id handed to productChangeOf. The empty languages and the empty
    // picture are left out of the change and not sent as empty texts.
    QTest::newRow("new, French only")
        << true << QVariantMap{{"nameFr", "Frites"},  {"nameEn", ""},
                               {"nameAr", ""},        {"descriptionFr", "Croustillantes"},
                               {"descriptionEn", ""}, {"descriptionAr", ""},
                               {"price", "250"},      {"categoryId", "cat_b"},
                               {"imageUrl", ""}}
        << QString()
        << QVariantMap{{"id", "prod_new"},
                       {"nameFr", "Frites"},
                       {"descriptionFr", "Croustillantes"},
                       {"price", 250.0},
                       {"categoryId", "cat_b"}};
    // A group of one option, as the editor gives it.
    const QVariantList sauce = groupsOf(
        R"([{"id":"group_1","nameFr":"Sauce","nameEn":"","nameAr":"","minChoices":1,"maxChoices":1,
             "options":[{"id":"option_1","nameFr":"Ketchup","nameEn":"","nameAr":"صلصة",
                         "priceDelta":50,"isDefault":true,"productId":null}]}])");
    // The same as the store holds it: the empty names are the French ones.
    const QVariantList sauceStored = groupsOf(
        R"([{"id":"group_1","nameFr":"Sauce","nameEn":"Sauce","nameAr":"Sauce","minChoices":1,
             "maxChoices":1,"options":[{"id":"option_1","nameFr":"Ketchup","nameEn":"Ketchup",
             "nameAr":"صلصة","priceDelta":50,"isDefault":true,"productId":null}]}])");
    // The group is compared in its stored form. Empty names are filled from the French ones, so
    // "Sauce" appears three times, while the Arabic name typed for the option is kept.
    QTest::newRow("edit, a group added")
        << false << QVariantMap{{"optionGroups", sauce}} << QString()
        << QVariantMap{{"id", kProduct}, {"optionGroups", sauceStored}};
    // The stored product has neither, so an empty list and an empty map are no difference.
    QTest::newRow("edit, no group and no allergen: nothing")
        << false << QVariantMap{{"optionGroups", QVariantList()}, {"allergens", QVariantMap()}}
        << QString() << QVariantMap{{"id", kProduct}};
    QTest::newRow("edit, allergens declared")
        << false
        << QVariantMap{{"allergens", objectOf(R"({"milk":"contains","sesame":"mayContain"})")}}
        << QString()
        << QVariantMap{{"id", kProduct},
                       {"allergens", objectOf(R"({"milk":"contains","sesame":"mayContain"})")}};
    // The new price is valid, but a form is saved whole or not at all: the faulty group holds back
    // the price too.
    QTest::newRow("edit, a group that cannot be saved")
        << false
        << QVariantMap{{"price", "475"},
                       {"optionGroups", groupsOf(R"([{"id":"group_1","nameFr":"","minChoices":0,
                                                      "maxChoices":1,"options":[]}])")}}
        << QStringLiteral("Groupe 1 : il faut un nom en français") << none;
    // "prod_1" is the product being edited, so the option would make the product part of itself.
    QTest::newRow("edit, an option that is the product itself")
        << false
        << QVariantMap{{"optionGroups",
                        groupsOf(R"([{"id":"g","nameFr":"Burger","minChoices":1,"maxChoices":1,
                                      "options":[{"id":"o","nameFr":"Lui","productId":"prod_1"}]}])")}}
        << QStringLiteral(
               "Groupe « Burger », option « Lui » : l'option ne peut pas être le produit lui-même")
        << none;
    // An unknown key is refused when the form is saved. The editor ignores the same key when it is
    // set, as editorFields shows.
    QTest::newRow("edit, an unknown allergen")
        << false << QVariantMap{{"allergens", objectOf(R"({"chocolate":"contains"})")}}
        << QStringLiteral("Erreur: Unknown allergen \"chocolate\"") << none;
    QTest::newRow("new, with groups and allergens")
        << true
        << QVariantMap{{"nameFr", "Frites"},
                       {"price", "250"},
                       {"categoryId", "cat_b"},
                       {"optionGroups", sauce},
                       {"allergens", objectOf(R"({"gluten":"contains"})")}}
        << QString()
        << QVariantMap{{"id", "prod_new"},
                       {"nameFr", "Frites"},
                       {"price", 250.0},
                       {"categoryId", "cat_b"},
                       {"optionGroups", sauceStored},
                       {"allergens", objectOf(R"({"gluten":"contains"})")}};
    // Empty groups and allergens are left out for a new product as well, just like empty texts.
    QTest::newRow("new, without groups sends none")
        << true
        << QVariantMap{{"nameFr", "Frites"},
                       {"price", "250"},
                       {"categoryId", "cat_b"},
                       {"optionGroups", QVariantList()},
                       {"allergens", QVariantMap()}}
        << QString()
        << QVariantMap{
               {"id", "prod_new"}, {"nameFr", "Frites"}, {"price", 250.0}, {"categoryId", "cat_b"}};
    // An empty price counts as missing and not as wrong: nothing is saved and no message appears,
    // while "12,5" gives "Prix invalide".
    QTest::newRow("new, without price")
        << true << QVariantMap{{"nameFr", "Frites"}, {"price", ""}, {"categoryId", "cat_b"}}
        << QString() << none;
}

// Lays the typed fields over the loaded form, as a user would, and asks the controller for the
// change. Nothing is sent: the comparison needs the loaded record and the form, no more.
void TestAdminMenu::productForm()
{
    QFETCH(bool, isNew);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, problem);
    QFETCH(QVariantMap, change);

    const std::optional<Product> stored = m_places->database().getProduct(kProduct);
    QVERIFY(stored);
    // The record goes through its wire form because that is what the screens hold. An empty map
    // stands for a new product.
    const QVariantMap loaded = isNew ? QVariantMap() : stored->toJson().toVariantMap();
    QVariantMap form = isNew ? QVariantMap() : formOf(loaded);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        form.insert(it.key(), it.value());

    const auto result =
        MenuManagementController::productChangeOf(loaded, form, QStringLiteral("prod_new"));
    QCOMPARE(result.problem, problem);
    // Checked before the change is opened: a change must exist exactly when the row expects one,
    // and one with the id alone counts as existing.
    QCOMPARE(result.change.has_value(), !change.isEmpty());
    if (result.change)
        QCOMPARE(result.change->toJson().toVariantMap(), change);
}

// Why groups cannot be saved, in French, naming the group and option by
// their French names, or by their places when they have none.
void TestAdminMenu::groupsProblem_data()
{
    QTest::addColumn<QVariantList>("groups");
    QTest::addColumn<QString>("problem");
    // The fields left out take their defaults, so an option needs no supplement, product or
    // default mark to be valid.
    QTest::newRow("fine") << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":0,"maxChoices":2,
        "options":[{"id":"a","nameFr":"Ketchup","isDefault":true},{"id":"b","nameFr":"Mayo","priceDelta":20}]}])")
                          << QString();
    // A name of one blank counts as missing. The group has no name to be called by, so its place
    // is given, counted from 1: index 1 is "Groupe 2".
    QTest::newRow("group without French name, second place")
        << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":0,"maxChoices":1,"options":[]},
                        {"id":"h","nameFr":" ","minChoices":0,"maxChoices":1,"options":[]}])")
        << QStringLiteral("Groupe 2 : il faut un nom en français");
    QTest::newRow("min above max")
        << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":2,"maxChoices":1,"options":[]}])")
        << QStringLiteral(
               "Groupe « Sauce » : il faut 0 ≤ minimum ≤ maximum, et un maximum d'au moins 1");
    // 0 ≤ 0 ≤ 0 holds here, so the second half of the sentence is the part that is broken: the
    // maximum has to be at least 1.
    QTest::newRow("max 0")
        << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":0,"maxChoices":0,"options":[]}])")
        << QStringLiteral(
               "Groupe « Sauce » : il faut 0 ≤ minimum ≤ maximum, et un maximum d'au moins 1");
    // One choice is required and there is nothing to choose. Groups without options pass in other
    // rows because their minimum is 0.
    QTest::newRow("min above the options")
        << groupsOf(R"([{"id":"g","nameFr":"Boisson","minChoices":1,"maxChoices":1,"options":[]}])")
        << QStringLiteral("Groupe « Boisson » : le minimum dépasse le nombre de ses options (0)");
    QTest::newRow("option without French name")
        << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":0,"maxChoices":1,
                         "options":[{"id":"a","nameFr":"Ketchup"},{"id":"b","nameFr":""}]}])")
        << QStringLiteral("Groupe « Sauce », option 2 : il faut un nom en français");
    // The range is part of the message, so a change to the limit has to change this text too.
    QTest::newRow("negative supplement")
        << groupsOf(R"([{"id":"g","nameFr":"Sauce","minChoices":0,"maxChoices":1,
                         "options":[{"id":"a","nameFr":"Mayo","priceDelta":-5}]}])")
        << QStringLiteral("Groupe « Sauce », option « Mayo » : le supplément doit être un nombre "
                          "de 0 à 10 000 000");
    // Two options are chosen beforehand where one is allowed, so the customer would start from a
    // choice that breaks the group's own rule.
    QTest::newRow("more defaults than the max")
        << groupsOf(R"([{"id":"g","nameFr":"Taille","minChoices":1,"maxChoices":1,
                         "options":[{"id":"a","nameFr":"M","isDefault":true},
                                    {"id":"b","nameFr":"L","isDefault":true}]}])")
        << QStringLiteral("Groupe « Taille » : plus d'options par défaut que le maximum");
    QTest::newRow("two groups, one id")
        << groupsOf(R"([{"id":"g","nameFr":"A","minChoices":0,"maxChoices":1,"options":[]},
                        {"id":"g","nameFr":"B","minChoices":0,"maxChoices":1,"options":[]}])")
        << QStringLiteral("Deux groupes portent le même identifiant (g)");
    // Option ids have to be unique within their group. Two different groups may both have an
    // "option_1", as the editor's rows show.
    QTest::newRow("two options, one id")
        << groupsOf(R"([{"id":"g","nameFr":"A","minChoices":0,"maxChoices":1,
                         "options":[{"id":"a","nameFr":"X"},{"id":"a","nameFr":"Y"}]}])")
        << QStringLiteral("Groupe « A » : deux options portent le même identifiant (a)");
    // The check can find this because it is given the product's id. The option's own id and name
    // play no part.
    QTest::newRow("the product itself")
        << groupsOf(R"([{"id":"g","nameFr":"Burger","minChoices":1,"maxChoices":1,
                         "options":[{"id":"a","nameFr":"Classique","productId":"prod_1"}]}])")
        << QStringLiteral("Groupe « Burger », option « Classique » : l'option ne peut pas être le "
                          "produit lui-même");
}

void TestAdminMenu::groupsProblem()
{
    QFETCH(QVariantList, groups);
    QFETCH(QString, problem);
    // Reading has to accept these faulty groups without an exception, or the check would never see
    // them and could not explain them.
    const QList<OptionGroup> read = OptionGroup::listFromJson(QJsonValue::fromVariant(groups));
    QCOMPARE(MenuManagementController::optionGroupsProblemText(read, kProduct), problem);
    // Whatever the check refuses has a French reason.
    QCOMPARE(problem.isEmpty(), !optionGroupsProblem(read, kProduct).has_value());
}

// The ids of the editor's groups and options after a few steps: new ones
// unique in their product or group, read ones kept whatever is done.
// Steps: "G" adds a group, "-G<i>" removes one, "^G<i>" moves one up,
// "vG<i>" down, "O<g>" adds an option to group g, "-O<g>.<o>" removes one,
// "^O<g>.<o>" moves one up, "M" adds the meal's groups.
void TestAdminMenu::editorIds_data()
{
    QTest::addColumn<QVariantList>("groups");
    QTest::addColumn<QStringList>("steps");
    // Each group as "id:option,option".
    QTest::addColumn<QStringList>("ids");
    // The ids are chosen to be in the way of new ones: "option_2" lies in the first group, and the
    // second group is already called "group_1".
    const QVariantList stored =
        groupsOf(R"([{"id":"size","nameFr":"Taille","minChoices":1,"maxChoices":1,
                      "options":[{"id":"m","nameFr":"M"},{"id":"option_2","nameFr":"L"}]},
                     {"id":"group_1","nameFr":"Sauce","minChoices":0,"maxChoices":1,"options":[]}])");
    QTest::newRow("first group") << QVariantList() << QStringList{"G", "O0", "O0"}
                                 << QStringList{"group_1:option_1,option_2"};
    // "group_1" is taken, so the new group is "group_2". In "size" the first free number is 1,
    // although "option_2" exists. The second group counts for itself and has its own "option_1".
    QTest::newRow("new ids skip the stored ones")
        << stored << QStringList{"G", "O0", "O1"}
        << QStringList{"size:m,option_2,option_1", "group_1:option_1", "group_2:"};
    // Removing "group_1" frees its number, and the next new group takes it. "m" is removed as
    // well, and the new option goes to the end as "option_1".
    QTest::newRow("a removed id is free again")
        << stored << QStringList{"-G1", "G", "-O0.0", "O0"}
        << QStringList{"size:option_2,option_1", "group_1:"};
    // The first step puts "size" second, so "^O1.1" then means its "option_2", which moves above
    // "m". The last step brings "size" back to the top. Each index refers to the list as the
    // earlier steps left it.
    QTest::newRow("moves keep the ids") << stored << QStringList{"vG0", "^O1.1", "^G1"}
                                        << QStringList{"size:option_2,m", "group_1:"};
    // The first three steps push an entry past an end of its list, and "-G5" names a group that
    // does not exist. The editor has to ignore such indexes.
    QTest::newRow("moves beyond the ends change nothing")
        << stored << QStringList{"^G0", "vG1", "^O0.0", "-G5"}
        << QStringList{"size:m,option_2", "group_1:"};
    // The burger group comes with one option, the burger that was passed in. The other two groups
    // are left empty, for the user to fill.
    QTest::newRow("meal groups after the others")
        << stored << QStringList{"M"}
        << QStringList{"size:m,option_2", "group_1:", "burger:option_1", "side:", "drink:"};
    // A second meal must not repeat the ids of the first. They get a number at the end, starting
    // with "_1".
    QTest::newRow("meal groups twice")
        << QVariantList() << QStringList{"M", "M"}
        << QStringList{
               "burger:option_1", "side:", "drink:", "burger_1:option_1", "side_1:", "drink_1:"};
}

void TestAdminMenu::editorIds()
{
    QFETCH(QVariantList, groups);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, ids);
    ProductOptionsEditor editor;
    // Connected before load(), so loading counts as a change of the list.
    QSignalSpy reshaped(&editor, &ProductOptionsEditor::groupsChanged);
    editor.load(groups, {}, kProduct);
    const QVariantMap burger{
        {"id", "prod_9"}, {"nameFr", "Double"}, {"nameEn", "Double"}, {"nameAr", "دبل"}};
    // The four captures are the action, the kind and two indexes: "^O1.1" gives "^", "O", "1" and
    // "1". Inside the brackets the leading "-" and the "^" after it are plain characters. The
    // order matters, because a "^" in first place would turn the set around.
    static const QRegularExpression step(QStringLiteral("^([-^v]?)([GOM])(\\d*)\\.?(\\d*)$"));
    for (const QString &text : steps) {
        const QRegularExpressionMatch match = step.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const QString how = match.captured(1);
        // An index that is not written reads as 0, because toInt() on an empty text gives 0. "G"
        // and "M" do not use it.
        const int first = match.captured(3).toInt();
        const int second = match.captured(4).toInt();
        if (match.captured(2) == QLatin1String("M"))
            editor.addMealGroups(burger);
        else if (match.captured(2) == QLatin1String("G"))
            how.isEmpty() ? editor.addGroup()
            : how == QLatin1String("-")
                ? editor.removeGroup(first)
                : editor.moveGroup(first, how == QLatin1String("^") ? -1 : 1);
        else
            how.isEmpty() ? editor.addOption(first)
            : how == QLatin1String("-")
                ? editor.removeOption(first, second)
                : editor.moveOption(first, second, how == QLatin1String("^") ? -1 : 1);
    }
    // Writes the groups in the form of the ids column, for example "size:m,option_2". A group
    // without options ends with its colon.
    QStringList shown;
    for (const OptionGroup &group : editor.optionGroups()) {
        QStringList options;
        for (const ProductOption &option : group.options)
            options << option.id;
        shown << group.id + QLatin1Char(':') + options.join(QLatin1Char(','));
    }
    QCOMPARE(shown, ids);
    // What QML shows is the same list.
    QCOMPARE(OptionGroup::listFromJson(QJsonValue::fromVariant(editor.groups())),
             editor.optionGroups());
    // At least one, because load() already reports a change. The exact number depends on the row's
    // steps, some of which change nothing.
    QVERIFY(reshaped.size() >= 1);
}

// Typed fields reach the groups without telling the list again; the
// problem follows them; a meal's burger is its default.
void TestAdminMenu::editorFields()
{
    ProductOptionsEditor editor;
    QSignalSpy reshaped(&editor, &ProductOptionsEditor::groupsChanged);
    QSignalSpy problems(&editor, &ProductOptionsEditor::problemChanged);
    editor.load({}, objectOf(R"({"milk":"contains"})"), kProduct);
    QCOMPARE(editor.problem(), QString());
    editor.addGroup();
    // A new group starts without a name, and the problem says so as soon as it is added.
    QCOMPARE(editor.problem(), QStringLiteral("Groupe 1 : il faut un nom en français"));
    editor.setGroupField(0, QStringLiteral("nameFr"), QStringLiteral("Sauce"));
    // The name is all that was missing. The group has no options yet, so its minimum must start at
    // 0 for this to hold.
    QCOMPARE(editor.problem(), QString());
    editor.addOption(0);
    editor.setOptionField(0, 0, QStringLiteral("nameFr"), QStringLiteral("Mayo"));
    // Taken after the last step that adds something. From here on fields alone are typed, and the
    // count must stay where it is.
    const int shapes = reshaped.size();
    // An empty supplement means 0. The product's own price is stricter: there an empty text is not
    // read at all.
    for (const auto &[text, amount] : std::initializer_list<std::pair<const char *, double>>{
             {"50", 50.0}, {"", 0.0}, {" 12.5 ", 12.5}}) {
        editor.setOptionField(0, 0, QStringLiteral("priceDelta"), QString::fromLatin1(text));
        QCOMPARE(editor.optionGroups().at(0).options.at(0).priceDelta, amount);
    }
    // The unreadable amount is not dropped without a word. It shows as a problem of the option
    // until a readable one replaces it.
    editor.setOptionField(0, 0, QStringLiteral("priceDelta"), QStringLiteral("12,5"));
    QCOMPARE(editor.problem(),
             QStringLiteral("Groupe « Sauce », option « Mayo » : le supplément doit être un "
                            "nombre de 0 à 10 000 000"));
    editor.setOptionField(0, 0, QStringLiteral("priceDelta"), QStringLiteral("20"));
    // A minimum of 2 is above the group's current maximum. The order of the two limits is reported
    // before the number of options, which is too small as well.
    editor.setGroupField(0, QStringLiteral("minChoices"), 2);
    QCOMPARE(editor.problem(),
             QStringLiteral(
                 "Groupe « Sauce » : il faut 0 ≤ minimum ≤ maximum, et un maximum d'au moins 1"));
    // With a maximum of 3 the limits are in order, and the next fault comes to light: two choices
    // are required and the group has one option.
    editor.setGroupField(0, QStringLiteral("maxChoices"), 3);
    QCOMPARE(editor.problem(),
             QStringLiteral("Groupe « Sauce » : le minimum dépasse le nombre de ses options (1)"));
    editor.setGroupField(0, QStringLiteral("minChoices"), 0);
    editor.setOptionField(0, 0, QStringLiteral("isDefault"), true);
    // Another product than the one loaded, so the rule against an option being the product itself
    // is not touched.
    editor.setOptionField(0, 0, QStringLiteral("productId"), QStringLiteral("prod_2"));
    QCOMPARE(editor.problem(), QString());
    QCOMPARE(reshaped.size(), shapes);
    // Between the checks above the text changes six times: missing name, none, wrong supplement,
    // limits, too few options, none. The steps in between may add more, hence no exact number.
    QVERIFY(problems.size() >= 6);
    const ProductOption &option = editor.optionGroups().at(0).options.at(0);
    QCOMPARE(option.priceDelta, 20.0);
    QVERIFY(option.isDefault);
    QCOMPARE(option.productId, std::optional<QString>(QStringLiteral("prod_2")));
    // An empty text removes the link. It must become "no product" and not a product with an empty
    // id.
    editor.setOptionField(0, 0, QStringLiteral("productId"), QString());
    QCOMPARE(editor.optionGroups().at(0).options.at(0).productId, std::nullopt);

    // Allergens: each of the three states, unknown keys ignored.
    editor.setAllergen(QStringLiteral("sesame"), QStringLiteral("mayContain"));
    // An empty state takes the allergen out of the map, so "milk", loaded as contained, is gone
    // from the result.
    editor.setAllergen(QStringLiteral("milk"), QString());
    editor.setAllergen(QStringLiteral("chocolate"), QStringLiteral("contains"));
    QCOMPARE(editor.allergens(), objectOf(R"({"sesame":"mayContain"})"));
    // The list has an entry for each allergen that can be declared, while allergens() holds the
    // declared ones. With one declared it still has 14 entries.
    QCOMPARE(editor.allergenList().size(), 14);
    QCOMPARE(editor.allergenList().at(2).toMap().value("nameFr").toString(),
             QStringLiteral("Œufs"));

    // The meal: its burger chosen by default, the other two to fill.
    editor.load({}, {}, QString());
    editor.addMealGroups(
        {{"id", "prod_1"}, {"nameFr", "Classique"}, {"nameEn", "Classic"}, {"nameAr", "كلاسيك"}});
    const QList<OptionGroup> &meal = editor.optionGroups();
    QCOMPARE(meal.size(), 3);
    QCOMPARE(meal.at(0).nameFr, QStringLiteral("Burger"));
    QCOMPARE(meal.at(1).nameFr, QStringLiteral("Accompagnement"));
    QCOMPARE(meal.at(2).nameFr, QStringLiteral("Boisson"));
    // A minimum and a maximum of 1 make each part of the meal a choice of exactly one.
    for (const OptionGroup &group : meal)
        QCOMPARE(std::pair(group.minChoices, group.maxChoices), std::pair(1, 1));
    QCOMPARE(meal.at(0).options.size(), 1);
    // The option is linked to the product and does not just copy its names.
    QCOMPARE(meal.at(0).options.at(0).productId, std::optional<QString>(kProduct));
    QCOMPARE(meal.at(0).options.at(0).nameEn, QStringLiteral("Classic"));
    QVERIFY(meal.at(0).options.at(0).isDefault);
    // The burger group is complete, so the first fault is in the second group. The drink has the
    // same fault, but one problem is shown at a time.
    QCOMPARE(editor.problem(), QStringLiteral("Groupe « Accompagnement » : le minimum dépasse le "
                                              "nombre de ses options (0)"));
}

void TestAdminMenu::optionsMark_data()
{
    QTest::addColumn<QVariantMap>("product");
    QTest::addColumn<QString>("mark");
    QTest::newRow("no groups") << objectOf(R"({"id":"p","optionGroups":[]})") << QString();
    QTest::newRow("an older record without them") << objectOf(R"({"id":"p"})") << QString();
    // A productId that is null and one that is left out both mean that the option is no product,
    // so the mark stays "Options".
    QTest::newRow("options") << objectOf(R"({"optionGroups":[{"id":"g","options":[
        {"id":"a","productId":null},{"id":"b"}]}]})")
                             << QStringLiteral("Options");
    // One linked option anywhere is enough for "Menu". Here it is the second option of the second
    // group, so a check that stopped at the first entry would miss it.
    QTest::newRow("a meal") << objectOf(R"({"optionGroups":[{"id":"g","options":[]},
        {"id":"h","options":[{"id":"a"},{"id":"b","productId":"prod_2"}]}]})")
                            << QStringLiteral("Menu");
}

void TestAdminMenu::optionsMark()
{
    QFETCH(QVariantMap, product);
    QFETCH(QString, mark);
    QCOMPARE(MenuManagementController::optionsMark(product), mark);
}

// The frame's offline badge follows the reads of the kiosk's menu; this
// device's own data is never reported as a kiosk read.
void TestAdminMenu::kioskReads()
{
    QFETCH(bool, onKiosk);
    // Built here and not through openMenu(), because the spies have to be connected before the
    // first read.
    auto controller = std::make_unique<MenuManagementController>(&data());
    QSignalSpy reads(controller.get(), &MenuManagementController::kioskRead);
    QSignalSpy notices(controller.get(), &MenuManagementController::notice);
    controller->loadData();
    QTRY_VERIFY(!controller->isLoading());
    QCOMPARE(controller->isLocalData(), !onKiosk);
    QCOMPARE(controller->products().size(), 1);
    // The report is counted as well as read: one for each load on the kiosk, none at all for the
    // device's own data.
    QCOMPARE(reads.size(), onKiosk ? 1 : 0);
    if (!onKiosk)
        return;
    // takeFirst() also empties the spy, so the wait for a size of 1 further down can be met by the
    // second read alone.
    QCOMPARE(reads.takeFirst().at(0).toBool(), true);
    QVERIFY(!controller->isUnreachable());

    // The kiosk goes: the read says so, and what was shown stays.
    m_places->stopKiosk();
    controller->loadData();
    QTRY_COMPARE(reads.size(), 1);
    QCOMPARE(reads.takeFirst().at(0).toBool(), false);
    QVERIFY(controller->isUnreachable());
    // A failed read must not empty the list: the product from the first read is still there.
    QCOMPARE(controller->products().size(), 1);
    // The last notice is the one that belongs to the failed read. Its arguments are the text and
    // then the kind.
    QCOMPARE(notices.last().at(0).toString(), MenuManagementController::kUnreadText);
    QCOMPARE(notices.last().at(1).toString(), QStringLiteral("error"));
}

// A picture field naming a file of this device: a picture is sent to the
// store and the product carries the store's path; anything else is refused
// before a request leaves, and the product keeps its picture.
void TestAdminMenu::pictureFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The place is part of the row's name, which is how StaffPlaces learns whether to start a
    // kiosk for it. No column holds it, so the names must keep this beginning.
    for (const char *place : {"local", "kiosk"}) {
        QTest::addRow("%s, png", place) << "png" << QStringLiteral("Produit modifié");
        QTest::addRow("%s, text file", place)
            << "text" << QStringLiteral("Erreur: le fichier n'est pas une image");
        QTest::addRow("%s, over 5 MiB", place)
            << "large" << QStringLiteral("Erreur: image trop grande (5 Mo au plus)");
    }
}

void TestAdminMenu::pictureFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The kind becomes the file's ending, for example "chosen.png" or "chosen.text".
    const QString path = m_dir->filePath(QStringLiteral("chosen.") + kind);
    if (kind == QLatin1String("png")) {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(path, "PNG"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The large file is one byte over the limit. It is no picture either, yet its message is
        // about the size, so the size is judged before the content.
        const qint64 size = kind == QLatin1String("large") ? PictureStore::kMaxBytes + 1 : 64;
        file.write(QByteArray(size, 'x'));
    }

    auto controller = openMenu();
    QVERIFY(controller);
    // Connected after the menu was read, so the first notice seen is the answer to the save.
    QSignalSpy notices(controller.get(), &MenuManagementController::notice);
    const QVariantMap loaded = recordOf(controller->products(), kProduct);
    QVariantMap form = formOf(loaded);
    form.insert(QStringLiteral("imageUrl"), path);
    // Saving goes on after this call returns: the picture has to be stored before the product can
    // carry its path. The notice marks the end of both the accepted and the refused case, so the
    // test waits for it.
    controller->saveProduct(loaded, form);
    QTRY_VERIFY(!notices.isEmpty());
    QCOMPARE(notices.first().at(0).toString(), message);

    // Read from the place's database and not from the controller, so it shows what was really
    // stored.
    const QString stored = m_places->database().getProduct(kProduct)->imageUrl;
    const QDir pictures(m_places->picturesDirectory());
    if (kind == QLatin1String("png")) {
        // The product must point into the place's picture directory, under a name the store gives,
        // and no longer to the file that was chosen.
        QCOMPARE(QFileInfo(stored).absolutePath(), pictures.absolutePath());
        QVERIFY(PictureStore::isPictureName(QFileInfo(stored).fileName()));
        QVERIFY(QFile::exists(stored));
        QVERIFY(!controller->pictureUrl(stored).isEmpty());
    } else {
        // The product had no picture before and has none now. The empty directory shows that a
        // refused file leaves no copy behind.
        QCOMPARE(stored, QString());
        QCOMPARE(pictures.entryList(QDir::Files), QStringList());
    }
}

// A controller that goes while its change is out (the section left): the
// answer that comes later finds nobody, and nothing breaks.
void TestAdminMenu::goneWhileSaving()
{
    test::FakeKioskHttp fake;
    QVERIFY(fake.listen());
    // Empty lists are enough for the menu to load. The product to be saved is new, so none has to
    // exist.
    fake.setAnswer("GET", "/api/categories", 200, "[]");
    fake.setAnswer("GET", "/api/products", 200, "[]");
    fake.setAnswer("POST", "/api/products", 200, R"({"success": true})");
    HttpClientService client;
    client.setPort(fake.port());
    client.setKioskIp(fake.host());
    KioskStaffData kiosk(client);

    // Set directly on the fake kiosk's staff data. The place prepared by init() is not used here.
    auto controller = std::make_unique<MenuManagementController>(&kiosk);
    controller->loadData();
    QTRY_VERIFY(!controller->isLoading());
    // Set after the menu has loaded, so that the save alone is slow. The 200 ms give the test time
    // to destroy the controller while the answer is still to come.
    fake.setDelayMs(200);
    // The empty record makes this a new product, which is sent with POST to the path the menu was
    // read from.
    controller->saveProduct({}, {{"nameFr", "Frites"}, {"price", "250"}, {"categoryId", "cat_b"}});
    // Both methods count for the path: one GET from the load and one POST from the save. At 2 the
    // change has left, and its answer is being held back.
    QTRY_COMPARE(fake.requestCount("/api/products"), 2);
    // Destroys the controller in the middle of its save. What continues when the answer comes must
    // notice this before it touches a member.
    controller.reset();
    // The answer comes and is read by the client.
    QTRY_COMPARE(fake.inFlight(), 0);
    // Leaves the client time to hand the answer on, and a following read time to reach the fake
    // kiosk if one were made.
    QTest::qWait(100);
    // No read followed it.
    QCOMPARE(fake.requestCount("/api/products"), 2);
}

// No display is needed: the controllers are used without QML, and QImage works under a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestAdminMenu)
#include "tst_admin_menu.moc"
