// The program's menu import as a process: the shipped demo menu into a new
// data directory, the empty-catalogue guard that scripts/run relies on, and
// a refused file.

#include "models/product.h"
#include "models/product_options.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using velmo::test::Run;

// Runs the built program to its end as a child process, so the tests judge it by exit code, output
// and the files it leaves. The executable path is a compile-time definition.
Run runVelmo(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return velmo::test::runProgram(QStringLiteral(VELMO_EXECUTABLE), arguments, environment);
}

// No display at all: the import must not need one.
QProcessEnvironment consoleEnvironment(const QString &dataDir)
{
    // Starts from the caller's environment and takes out only what could change the outcome:
    // display settings, and a device role or id set on the developer's machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "DEVICE_ROLE", "DEVICE_ID"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    return environment;
}

QString demoMenu()
{
    // The path is built from a directory defined at compile time and cleaned of its ".." part, so
    // it has one plain form that can be compared with the path the program prints.
    return QDir::cleanPath(QStringLiteral(VELMO_TEST_DATA_DIR "/../../data/demo-menu/menu.json"));
}

// Reads the database file directly, without the program's own service layer, so a check sees what
// was really stored. Each row becomes a map from column name to value; a statement that yields no
// rows gives an empty list.
QList<QVariantMap> rows(const QString &dataDir, const QString &statement)
{
    velmo::sql::Connection db(dataDir + QStringLiteral("/restaurant_database.db"));
    velmo::sql::Statement query = db.prepare(statement);
    QList<QVariantMap> result;
    while (query.step())
        result.append(query.row());
    return result;
}

// True as soon as one character lies in U+0600 to U+06FF, so Arabic text mixed with Latin words or
// digits passes, while an empty or purely Latin text does not.
bool hasArabicLetters(const QString &text)
{
    static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    return arabic.match(text).hasMatch();
}

// Every way of choosing the parts of a meal (one option of each group whose
// options are products): the meal's price with those supplements, and what
// the same products cost bought alone.
void mealPrices(const velmo::Product &meal, qsizetype group, double withMeal, double alone,
                QStringList chosen, QList<std::tuple<QString, double, double>> &out,
                const QHash<QString, velmo::Product> &products)
{
    // Past the last group a combination is complete, and its two totals are recorded under the
    // chosen option ids joined with "+". A meal without any product group therefore still records
    // one entry, with nothing chosen.
    if (group == meal.optionGroups.size()) {
        out.append({chosen.join(QLatin1Char('+')), withMeal, alone});
        return;
    }
    const velmo::OptionGroup &parts = meal.optionGroups.at(group);
    // The first option decides for the whole group whether it lists products. Other groups are
    // passed over with both totals unchanged, so they neither multiply the combinations nor enter
    // the comparison.
    if (parts.options.isEmpty() || !parts.options.front().productId) {
        mealPrices(meal, group + 1, withMeal, alone, chosen, out, products);
        return;
    }
    // One recursive call per option, each with its own copy of the chosen list, while the results
    // go into one shared list. For example, a meal at 800 whose option adds 50 and stands for a
    // product sold at 300 goes on with 850 and 300. Two groups of 2 and 3 products give 6 entries.
    for (const velmo::ProductOption &option : parts.options) {
        // The part counts at its own base price, without any option of that product. An unknown id
        // would give a default-constructed product here, so the caller checks first that the ids
        // exist.
        const double price = products.value(option.productId.value_or(QString())).price;
        mealPrices(meal, group + 1, withMeal + option.priceDelta, alone + price,
                   chosen + QStringList{option.id}, out, products);
    }
}

} // namespace

// Qt Test runs each private slot as a test of its own. Every test makes its own temporary
// directory, so none depends on what another one stored or on the order they run in.
class TestMenuImportCli : public QObject
{
    Q_OBJECT

private slots:
    void helpNamesTheImport()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment = consoleEnvironment(dir.path());
        // The shared environment has the platform setting removed, so this run names one that
        // needs no screen. The import runs below leave it unset on purpose.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = runVelmo({QStringLiteral("--help")}, environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("--import-menu <file>")));
        QVERIFY(run.out.contains(QStringLiteral("--if-empty")));
    }

    // The shipped demo menu, imported into a new data directory: a catalogue
    // a customer can order from, in three languages, with its pictures.
    void importsTheDemoMenu()
    {
        QTemporaryDir dir;
        const Run run =
            runVelmo({QStringLiteral("--import-menu"), demoMenu()}, consoleEnvironment(dir.path()));
        // Both output streams go into the failure message, since the exit code alone would not
        // tell why the import stopped.
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

        const QList<QVariantMap> categories =
            rows(dir.path(), QStringLiteral("SELECT * FROM categories ORDER BY sort_order"));
        const QList<QVariantMap> products =
            rows(dir.path(), QStringLiteral("SELECT * FROM products"));
        // Lower bounds rather than exact counts, so the menu can grow without a change here. The
        // exact numbers are compared with the program's own report below.
        QVERIFY2(categories.size() >= 3, qPrintable(QString::number(categories.size())));
        QVERIFY2(products.size() >= 12, qPrintable(QString::number(products.size())));
        // The three captures are the file path, the category count and the product count. "Menu
        // imported from /a/menu.json: 4 categories, 15 products" would give "/a/menu.json", "4"
        // and "15".
        const QRegularExpression counts(QStringLiteral("Menu imported from (.+): (\\d+) "
                                                       "categories, (\\d+) products"));
        const QRegularExpressionMatch line = counts.match(run.out);
        QVERIFY2(line.hasMatch(), qPrintable(run.out));
        QCOMPARE(line.captured(1), demoMenu());
        // The reported counts must equal the rows read back from the database, so the message
        // cannot claim more or less than was stored.
        QCOMPARE(line.captured(2).toInt(), categories.size());
        QCOMPARE(line.captured(3).toInt(), products.size());

        // Filled while the categories are checked, then used for the products: the ids to verify
        // each reference, the sort orders to detect duplicates.
        QSet<QString> categoryIds;
        QSet<int> sortOrders;
        for (const QVariantMap &category : categories) {
            const QString id = category.value(QStringLiteral("id")).toString();
            categoryIds.insert(id);
            sortOrders.insert(category.value(QStringLiteral("sort_order")).toInt());
            for (const char *column : {"name_fr", "name_en", "name_ar"})
                QVERIFY2(!category.value(QLatin1String(column)).toString().isEmpty(),
                         qPrintable(id));
            QVERIFY2(hasArabicLetters(category.value(QStringLiteral("name_ar")).toString()),
                     qPrintable(id));
        }
        // A set drops repeated values, so the sizes match only when each category has its own sort
        // order: 1, 2, 2 would leave 2 values for 3 categories.
        QCOMPARE(sortOrders.size(), categories.size());

        QSet<QString> filledCategories;
        QSet<QString> pictures;
        for (const QVariantMap &product : products) {
            const QString id = product.value(QStringLiteral("id")).toString();
            for (const char *column : {"name_fr", "name_en", "name_ar", "description_fr",
                                       "description_en", "description_ar"}) {
                // Trimmed first, so a text made only of spaces counts as missing.
                QVERIFY2(!product.value(QLatin1String(column)).toString().trimmed().isEmpty(),
                         qPrintable(id + QLatin1Char(' ') + QLatin1String(column)));
            }
            QVERIFY2(
                hasArabicLetters(product.value(QStringLiteral("name_ar")).toString()) &&
                    hasArabicLetters(product.value(QStringLiteral("description_ar")).toString()),
                qPrintable(id));
            // Identical texts would mean that one language was copied into the other, which the
            // check for empty columns cannot notice.
            QVERIFY2(product.value(QStringLiteral("description_fr")) !=
                         product.value(QStringLiteral("description_en")),
                     qPrintable(id));
            const QVariant price = product.value(QStringLiteral("price"));
            QVERIFY2(price.typeId() == QMetaType::Double && price.toDouble() > 0, qPrintable(id));
            QCOMPARE(product.value(QStringLiteral("is_available")).toLongLong(), 1);
            const QString categoryId = product.value(QStringLiteral("category_id")).toString();
            QVERIFY2(categoryIds.contains(categoryId), qPrintable(id));
            filledCategories.insert(categoryId);

            const QString picture = product.value(QStringLiteral("image_url")).toString();
            // An absolute path keeps the picture reachable whatever directory the program is
            // started from.
            QVERIFY2(QDir::isAbsolutePath(picture) && QFile::exists(picture),
                     qPrintable(id + QStringLiteral(": ") + picture));
            pictures.insert(picture);
            QImageReader reader(picture);
            // Goes beyond the file's existence: the reader must recognise the content as an image
            // format it supports.
            QVERIFY2(reader.canRead(),
                     qPrintable(picture + QStringLiteral(": ") + reader.errorString()));
            const QSize size = reader.size();
            // Width to height must be exactly 4:3, compared by multiplication to avoid integer
            // division: 800x600 gives 2400 on both sides, 801x600 gives 2403 against 2400. An
            // unknown size is -1x-1, which gives -3 against -4 and fails too.
            QVERIFY2(size.width() * 3 == size.height() * 4, qPrintable(picture));
        }
        // Each product's category was already found among the known ids, so a difference here can
        // only be a category without products.
        QCOMPARE(filledCategories, categoryIds);
        // Equal sizes mean that no two products share a picture.
        QCOMPARE(pictures.size(), products.size());

        // Opened like a normal start: the accounts are there too.
        QCOMPARE(rows(dir.path(), QStringLiteral("SELECT id FROM users")).size(), 4);
    }

    // What the demo menu offers as a fast-food restaurant does: burgers
    // with a required cooking or sauce, removals at no cost and priced
    // extras, sizes, meals first or second whose parts are products of the
    // menu and cost less together, and a declaration of allergens on every
    // product but the drinks that have none, which say so.
    void demoMenuOptionsMealsAndAllergens()
    {
        QTemporaryDir dir;
        const Run run =
            runVelmo({QStringLiteral("--import-menu"), demoMenu()}, consoleEnvironment(dir.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // Every group and option is named in the three languages in the
        // file itself (the import would fill a missing one with French).
        QFile file(demoMenu());
        // The source file is read here and not the database, because after the import a name
        // filled in from French looks like any other.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray fileProducts = QJsonDocument::fromJson(file.readAll())
                                            .object()
                                            .value(QStringLiteral("products"))
                                            .toArray();
        for (const QJsonValue &product : fileProducts) {
            for (const QJsonValue &group : product[QStringLiteral("optionGroups")].toArray()) {
                QJsonArray named = group[QStringLiteral("options")].toArray();
                // The group is put in front of its own options, so a single loop checks the names
                // of both; they use the same three keys.
                named.prepend(group);
                for (const QJsonValue &entry : std::as_const(named))
                    for (const char *key : {"nameFr", "nameEn", "nameAr"})
                        QVERIFY2(!entry[QLatin1String(key)].toString().isEmpty(),
                                 qPrintable(product[QStringLiteral("id")].toString() +
                                            QLatin1Char(' ') +
                                            entry[QStringLiteral("id")].toString()));
            }
        }

        // Opened in the test's own process once the import has exited, and read through the
        // service so that the options and allergens arrive as typed values.
        velmo::DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
        const QList<velmo::Product> all = database.getAllProducts();
        // Indexed by id, because the parts of a meal refer to other products by id and their names
        // and prices are looked up many times.
        QHash<QString, velmo::Product> products;
        for (const velmo::Product &product : all)
            products.insert(product.id, product);

        const QList<velmo::Category> categories = database.getCategories();
        // The next line reads the first two entries, so there must be at least two.
        QVERIFY(categories.size() >= 2);
        QStringList firstTwo = {categories.at(0).nameFr, categories.at(1).nameFr};
        QVERIFY2(firstTwo.contains(QStringLiteral("Menus")), qPrintable(firstTwo.join(',')));
        // The meals' category is found by its French name, so its id is not fixed here. The check
        // just above guarantees that indexOf() gives 0 or 1, never -1.
        const QString mealsId = categories.at(firstTwo.indexOf(QStringLiteral("Menus"))).id;

        int meals = 0;
        for (const velmo::Product &product : all) {
            const QString id = product.id;
            // A problem is returned as a value that tests true, so the negation means the groups
            // obey the program's own rules.
            QVERIFY2(!velmo::optionGroupsProblem(product.optionGroups, id), qPrintable(id));
            if (product.allergens.empty()) {
                // Nothing of the fourteen: the description says it.
                QVERIFY2(product.descriptionFr.contains(QStringLiteral("Sans allergène")) &&
                             product.descriptionEn.contains(QStringLiteral("No allergens")) &&
                             product.descriptionAr.contains(QStringLiteral("مسببات الحساسية")),
                         qPrintable(id));
                // Only a drink may go without declared allergens; a dish with an empty list fails
                // even if its description claims there are none.
                QVERIFY2(product.categoryId == QStringLiteral("cat_drinks"), qPrintable(id));
            }
            for (const velmo::OptionGroup &group : product.optionGroups) {
                const QString where = id + QLatin1Char('/') + group.id;
                QVERIFY2(hasArabicLetters(group.nameAr), qPrintable(where));
                for (const velmo::ProductOption &option : group.options) {
                    QVERIFY2(hasArabicLetters(option.nameAr),
                             qPrintable(where + QLatin1Char('/') + option.id));
                    // The French prefix marks a removal. It must then cost nothing, carry the
                    // matching prefix in the other two languages, and sit in a group that allows
                    // no choice at all, so nobody is forced to remove something.
                    if (option.nameFr.startsWith(QStringLiteral("Sans "))) {
                        QCOMPARE(option.priceDelta, 0.0);
                        QVERIFY2(option.nameEn.startsWith(QStringLiteral("No ")) &&
                                     option.nameAr.startsWith(QStringLiteral("بدون ")),
                                 qPrintable(option.nameEn + QLatin1Char(' ') + option.nameAr));
                        QCOMPARE(group.minChoices, 0);
                    }
                    // A part of a meal is a product of the menu, under its
                    // names.
                    if (option.productId) {
                        // Checked before the lookup that follows and before mealPrices() runs for
                        // this product: a failed QVERIFY2 leaves the test, so neither works with
                        // an unknown id.
                        QVERIFY2(products.contains(*option.productId), qPrintable(where));
                        const velmo::Product &part = products.value(*option.productId);
                        QCOMPARE(option.nameFr, part.nameFr);
                        QCOMPARE(option.nameEn, part.nameEn);
                        QCOMPARE(option.nameAr, part.nameAr);
                    }
                }
            }
            if (product.categoryId == QStringLiteral("cat_burgers")) {
                // Exactly one choice must be made and exactly one option is preselected, so the
                // group is satisfied from the start and the customer can only swap the choice.
                auto required = [](const velmo::OptionGroup &group) {
                    const auto defaults = std::count_if(
                        group.options.cbegin(), group.options.cend(),
                        [](const velmo::ProductOption &option) { return option.isDefault; });
                    return group.minChoices == 1 && group.maxChoices == 1 && defaults == 1;
                };
                // Optional extras: none is needed, several can be taken, and each one costs
                // something. A single free option disqualifies the group.
                auto pricedExtras = [](const velmo::OptionGroup &group) {
                    return group.minChoices == 0 && group.maxChoices > 1 &&
                           std::all_of(group.options.cbegin(), group.options.cend(),
                                       [](const velmo::ProductOption &option) {
                                           return option.priceDelta > 0;
                                       });
                };
                const auto &groups = product.optionGroups;
                QVERIFY2(std::any_of(groups.cbegin(), groups.cend(), required), qPrintable(id));
                QVERIFY2(std::any_of(groups.cbegin(), groups.cend(), pricedExtras), qPrintable(id));
                // A fresh selection is complete.
                QVERIFY2(!velmo::option_rules::selectionProblem(
                             product, velmo::option_rules::defaultSelection(product)),
                         qPrintable(id));
            }
            if (product.categoryId == mealsId) {
                ++meals;
                // As for burgers, a meal must be orderable with its preselected parts, before the
                // customer changes anything.
                QVERIFY2(!velmo::option_rules::selectionProblem(
                             product, velmo::option_rules::defaultSelection(product)),
                         qPrintable(id));
                QList<std::tuple<QString, double, double>> prices;
                // The first total starts at the meal's own price and the second at zero, since
                // bought alone the parts have no common base price.
                mealPrices(product, 0, product.price, 0, {}, prices, products);
                // More than one combination proves that the meal offers a real choice of parts.
                // Without product groups there would be one entry, with 0 as the price alone.
                QVERIFY2(prices.size() > 1, qPrintable(id));
                // Strictly cheaper for every combination, not just the preselected one, so a
                // costly supplement on one part cannot cancel the saving. The joined option ids
                // name the failing combination.
                for (const auto &[parts, withMeal, alone] : std::as_const(prices))
                    QVERIFY2(withMeal < alone, qPrintable(id + QLatin1Char(' ') + parts));
            }
        }
        // Counts the meals the loop met, so the meal checks cannot pass merely because the
        // category was empty.
        QVERIFY(meals >= 2);

        // Sizes where a fast-food restaurant has them.
        for (const char *sized : {"prod_fries", "prod_cola"}) {
            const velmo::Product product = products.value(QLatin1String(sized));
            QVERIFY2(std::any_of(product.optionGroups.cbegin(), product.optionGroups.cend(),
                                 [](const velmo::OptionGroup &group) {
                                     return group.nameFr == QStringLiteral("Taille");
                                 }),
                     sized);
        }
    }

    // The guard scripts/run uses: a catalogue with a category is left alone,
    // an empty one gets the menu.
    void ifEmptyLeavesAStoredCatalogue()
    {
        QTemporaryDir dir;
        const QStringList arguments = {QStringLiteral("--import-menu"), demoMenu(),
                                       QStringLiteral("--if-empty")};
        // On a new data directory the guard finds nothing stored, so this first run must import.
        Run run = runVelmo(arguments, consoleEnvironment(dir.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Menu imported from")), qPrintable(run.out));
        // Kept as the reference for both later runs: no product may be lost or added.
        const int products = rows(dir.path(), QStringLiteral("SELECT id FROM products")).size();

        {
            // The block closes this connection before the next process opens the same database
            // file.
            velmo::sql::Connection db(dir.filePath(QStringLiteral("restaurant_database.db")));
            // The new name marks the stored rows, since another import would bring the old names
            // back. Deleting the later categories leaves one, the smallest catalogue that still
            // counts as not empty.
            db.exec(QStringLiteral("UPDATE products SET name_fr = 'Renamed'; "
                                   "DELETE FROM categories WHERE sort_order > 1"));
        }
        run = runVelmo(arguments, consoleEnvironment(dir.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Menu not imported: the catalogue already has 1 "
                                                 "categories")),
                 qPrintable(run.out));
        QCOMPARE(rows(dir.path(), QStringLiteral("SELECT id FROM categories")).size(), 1);
        // All the products still carry the marker, including those whose category was deleted, so
        // the refused import touched no row.
        QCOMPARE(
            rows(dir.path(), QStringLiteral("SELECT id FROM products WHERE name_fr = 'Renamed'"))
                .size(),
            products);

        // Without the guard the file's rows replace the stored ones.
        run =
            runVelmo({QStringLiteral("--import-menu"), demoMenu()}, consoleEnvironment(dir.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(
            rows(dir.path(), QStringLiteral("SELECT id FROM products WHERE name_fr = 'Renamed'"))
                .isEmpty());
        // The same count as after the first import shows that the rows were replaced and not added
        // a second time.
        QCOMPARE(rows(dir.path(), QStringLiteral("SELECT id FROM products")).size(), products);
    }

    void refusedFileExitsOneWithReason_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("reason");

        // The price is a JSON string instead of a number; the refusal must name the offending
        // field.
        QTest::newRow("text price") << QByteArray(R"({
            "categories": [{"id": "cat_1", "name": "A", "sort_order": 1}],
            "products": [{"id": "prod_1", "name": "P", "price": "450", "category_id": "cat_1"}]})")
                                    << "price";
        // A default-constructed QByteArray is null, which differs from an empty one: the test then
        // creates no file at all.
        QTest::newRow("missing file") << QByteArray() << "Cannot read";
    }

    void refusedFileExitsOneWithReason()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("menu.json"));
        if (!content.isNull()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        // Kept apart from the menu file, in a subdirectory the test does not create itself.
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        const Run run =
            runVelmo({QStringLiteral("--import-menu"), file, QStringLiteral("--if-empty")},
                     consoleEnvironment(dataDir));
        QCOMPARE(run.exitCode, 1);
        // The reason is expected on standard output, together with the path as it was given.
        QVERIFY2(run.out.contains(QStringLiteral("Cannot import the menu ") + file),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(reason), qPrintable(run.out));
        // A refused file must leave no categories behind, so a later start still sees an empty
        // catalogue.
        QVERIFY(rows(dataDir, QStringLiteral("SELECT id FROM categories")).isEmpty());
    }

    void ifEmptyAloneIsAnError()
    {
        QTemporaryDir dir;
        const Run run = runVelmo({QStringLiteral("--if-empty")}, consoleEnvironment(dir.path()));
        // Wrong usage exits with 2, which a calling script can tell from the 1 of a refused file.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.contains(QStringLiteral("--if-empty goes with --import-menu")));
    }
};

// Runs the tests with a QCoreApplication and no GUI, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestMenuImportCli)
#include "tst_menu_import_cli.moc"
