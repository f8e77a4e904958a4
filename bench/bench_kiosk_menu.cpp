// The kiosk's menu at scale: a new database in a temporary data directory
// with 20 categories of 500 products each (10 000 products), the real kiosk
// shell in a 1920 x 1080 window on the menu, then
//
//   - category switch: a touch on another category's tile until the frame
//     that shows its products has been drawn (goal: 50 ms at most);
//   - add to cart: one product into the visit until the frame that shows the
//     new cart total has been drawn (goal: 5 ms at most), the cart operation
//     alone, and for comparison a frame drawn with nothing changed;
//   - a meal's product dialog (its groups name 24 products of the menu):
//     from the touch until the frame that shows the laid-out dialog (goal:
//     100 ms at most), and the product read with its selection alone.
//
// Runs: 40 switches, 200 additions and 30 dialogs unless given as the
// first, second and third arguments. Prints mean, median, min and max in
// ms (and the 95th percentile of the dialog); asserts nothing. Runs
// offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench_screens.h"
#include "bench_stats.h"
#include "models/app_state.h"
#include "screens/kiosk/product_selection.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "support/quick_items.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;
using test::visualChild;

namespace {

constexpr int kCategories = 20;
constexpr int kProductsPerCategory = 500;

using bench::summarise;
using bench::Summary;

void print(const char *what, const std::vector<double> &ms, double goal)
{
    const Summary s = summarise(ms);
    std::printf("%-34s runs %4zu  mean %8.3f ms  median %8.3f ms  min %8.3f ms  max %8.3f ms", what,
                ms.size(), s.mean, s.median, s.min, s.max);
    if (goal > 0)
        std::printf("  (goal <= %.0f ms)", goal);
    std::printf("\n");
}

// What every product of the menu offers, as a fast-food menu does: three
// groups (a size, a sauce, extras) of four options each, and two allergens.
constexpr int kGroupsPerProduct = 3;
constexpr int kOptionsPerGroup = 4;

void addOptions(sql::Connection &db, const QString &productId)
{
    sql::Statement group = db.prepare(QStringLiteral(
        "INSERT INTO product_option_groups (product_id, id, position, name_fr, name_en, name_ar, "
        "min_choices, max_choices) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    sql::Statement option = db.prepare(QStringLiteral(
        "INSERT INTO product_group_options (product_id, group_id, id, position, name_fr, "
        "name_en, name_ar, price_delta, is_default, option_product_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"));
    sql::Statement allergen = db.prepare(QStringLiteral(
        "INSERT INTO product_allergens (product_id, allergen, presence) VALUES (?, ?, ?)"));
    for (int g = 0; g < kGroupsPerProduct; ++g) {
        const QString groupId = QStringLiteral("group_%1").arg(g);
        group.reset();
        group.bindAll({productId, groupId, g, QStringLiteral("Groupe %1").arg(g),
                       QStringLiteral("Group %1").arg(g), QStringLiteral("مجموعة %1").arg(g),
                       g == 0 ? 1 : 0, g == 2 ? 3 : 1});
        group.run();
        for (int o = 0; o < kOptionsPerGroup; ++o) {
            option.reset();
            option.bindAll({productId, groupId, QStringLiteral("option_%1").arg(o), o,
                            QStringLiteral("Option %1").arg(o), QStringLiteral("Option %1").arg(o),
                            QStringLiteral("خيار %1").arg(o), 50.0 * o, o == 0 ? 1 : 0});
            option.run();
        }
    }
    for (const char *key : {"gluten", "milk"}) {
        allergen.reset();
        allergen.bindAll({productId, QString::fromLatin1(key), QStringLiteral("contains")});
        allergen.run();
    }
}

void fillMenu(DatabaseService &database)
{
    sql::Connection &db = database.database();
    const QString now = QStringLiteral("2024-01-01T09:00:00.000");
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    sql::Statement category = db.prepare(QStringLiteral(
        "INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, '', ?, ?, ?)"));
    sql::Statement product = db.prepare(QStringLiteral(
        "INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
        "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, 1, ?, ?)"));
    for (int c = 0; c < kCategories; ++c) {
        const QString categoryId = QStringLiteral("cat_%1").arg(c, 2, 10, QLatin1Char('0'));
        category.reset();
        category.bindAll({categoryId, QStringLiteral("Catégorie %1").arg(c),
                          QStringLiteral("Category %1").arg(c), QStringLiteral("فئة %1").arg(c), c,
                          now, now});
        category.run();
        for (int p = 0; p < kProductsPerCategory; ++p) {
            const int n = c * kProductsPerCategory + p;
            product.reset();
            product.bindAll({QStringLiteral("prod_%1").arg(n, 5, 10, QLatin1Char('0')),
                             QStringLiteral("Produit %1").arg(n),
                             QStringLiteral("Product %1").arg(n), QStringLiteral("منتج %1").arg(n),
                             QStringLiteral("Une description du produit %1").arg(n),
                             QStringLiteral("A description of product %1").arg(n),
                             QStringLiteral("وصف المنتج %1").arg(n), 100 + n % 900, categoryId, now,
                             now});
            product.run();
            addOptions(db, QStringLiteral("prod_%1").arg(n, 5, 10, QLatin1Char('0')));
        }
    }
    transaction.commit();
}

// A meal of the menu: a burger among ten products, a side among six, a
// drink among eight (the large ones +50), and a sauce of its own.
constexpr const char *kMealId = "prod_meal";

void addMeal(DatabaseService &database)
{
    Product meal;
    meal.id = QString::fromLatin1(kMealId);
    meal.nameFr = QStringLiteral("Menu du bench");
    meal.nameEn = QStringLiteral("Bench meal");
    meal.nameAr = QStringLiteral("وجبة");
    meal.descriptionFr = QStringLiteral("Un burger, un accompagnement, une boisson");
    meal.price = 900;
    meal.categoryId = QStringLiteral("cat_meals");
    database.saveCategory(meal.categoryId, QStringLiteral("Menus"), QStringLiteral("Meals"),
                          QStringLiteral("وجبات"), kCategories);
    const auto part = [](const QString &id, int first, int count, bool larger) {
        OptionGroup group{id, id, id, id, 1, 1, {}};
        for (int i = 0; i < count; ++i) {
            const QString productId =
                QStringLiteral("prod_%1").arg(first + i, 5, 10, QLatin1Char('0'));
            group.options.append({productId, QStringLiteral("Choix %1").arg(i),
                                  QStringLiteral("Choice %1").arg(i),
                                  QStringLiteral("خيار %1").arg(i), larger && i % 2 ? 50.0 : 0.0,
                                  i == 0, productId});
        }
        return group;
    };
    meal.optionGroups = {
        part(QStringLiteral("burger"), 0, 10, false),
        part(QStringLiteral("side"), 500, 6, false),
        part(QStringLiteral("drink"), 1000, 8, true),
        {QStringLiteral("sauce"),
         QStringLiteral("Sauce"),
         QStringLiteral("Sauce"),
         QStringLiteral("Sauce"),
         0,
         1,
         {{QStringLiteral("bbq"), QStringLiteral("Barbecue"), QStringLiteral("Barbecue"),
           QStringLiteral("Barbecue"), 20.0, false, std::nullopt}}}};
    meal.allergens = {{Allergen::gluten, AllergenPresence::contains}};
    database.saveProduct(meal);
}

double percentile(std::vector<double> ms, double p)
{
    std::sort(ms.begin(), ms.end());
    const size_t at = std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5));
    return ms[at];
}

QQuickItem *findItem(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    return root->findChild<QQuickItem *>(name);
}

// Runs the event loop until `done` holds or `ms` have passed.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A touch on the middle of `item`, as the window receives it.
void tap(QQuickWindow &window, QQuickItem &item)
{
    const QPointF at = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    const QPointF global = window.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

// Runs `action` and the event loop until the window has swapped a frame
// drawn after it; the elapsed time in ms (-1 when no frame came).
double timeToFrame(QQuickWindow &window, const std::function<void()> &action)
{
    bool swapped = false;
    const QMetaObject::Connection connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; },
        Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    action();
    window.update();
    const bool ok = waitUntil([&swapped] { return swapped; });
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return ok ? ms : -1.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dataDir;
    bench::prepareScreens(dataDir);

    QGuiApplication app(argc, argv);
    const int switches = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const int additions = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const int dialogs = argc > 3 ? std::max(1, atoi(argv[3])) : 30;

    DatabaseService &database = DatabaseService::instance();
    database.initialize();
    QElapsedTimer fillTimer;
    fillTimer.start();
    fillMenu(database);
    addMeal(database);
    std::printf("menu of %d products in %d categories, each with %d option groups of %d "
                "options and 2 allergens, stored in %lld ms\n",
                kCategories * kProductsPerCategory, kCategories, kGroupsPerProduct,
                kOptionsPerGroup, fillTimer.elapsed());
    {
        std::vector<double> allMs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer read;
            read.start();
            const QList<Product> all = database.getAllProducts();
            allMs.push_back(double(read.nsecsElapsed()) / 1e6);
        }
        print("every product with its options", allMs, 0);
    }

    QQmlEngine engine;
    QString error;
    QQuickWindow *window = test::createScreenWindow(
        engine, QStringLiteral("KioskShell { objectName: \"shell\"; anchors.fill: parent }"),
        QSize(1920, 1080), dataDir.filePath(QStringLiteral("kiosk_menu.qml")), &error);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", qPrintable(error));
        return 1;
    }
    QObject *root = window;
    std::printf("scene graph: %s\n", qPrintable(window->rendererInterface()->graphicsApi() ==
                                                        QSGRendererInterface::Software
                                                    ? QStringLiteral("software")
                                                    : QStringLiteral("hardware-accelerated API")));

    // From the attract screen to the menu.
    QQuickItem *home = findItem(root, QStringLiteral("kioskHomeScreen"));
    if (!home || !waitUntil([home] { return !home->property("isLoading").toBool(); })) {
        std::fprintf(stderr, "the home screen did not load its categories\n");
        return 1;
    }
    QMetaObject::invokeMethod(home, "_showKioskInterface");
    // The order starts with the eat-in question: answered, not timed.
    // Let go of once closed.
    QPointer<QObject> question = home->property("_serviceModeDialog").value<QObject *>();
    if (!question) {
        std::fprintf(stderr, "no eat-in question\n");
        return 1;
    }
    engine.singletonInstance<AppState *>(qmlTypeId("Velmo", 1, 0, "AppState"))
        ->setServiceMode(QStringLiteral("eatIn"));
    QMetaObject::invokeMethod(question, "close");
    waitUntil([&question] { return !question || !question->property("visible").toBool(); });
    QQuickItem *content = nullptr;
    if (!waitUntil(
            [&] { return (content = findItem(root, QStringLiteral("kioskMainContent"))); })) {
        std::fprintf(stderr, "no menu\n");
        return 1;
    }
    QQuickItem *grid = findItem(content, QStringLiteral("productGrid"));
    waitUntil([grid] { return grid && grid->property("count").toInt() == kProductsPerCategory; });

    // Category switches, each to the next category, as a touch on its tile.
    std::vector<double> switchMs;
    for (int i = 0; i < switches; ++i) {
        const QString id =
            QStringLiteral("cat_%1").arg((i + 1) % kCategories, 2, 10, QLatin1Char('0'));
        // The tile may need scrolling into view first: not timed.
        QQuickItem *list = findItem(content, QStringLiteral("categoryList"));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, (i + 1) % kCategories),
                                  Q_ARG(int, 0));
        QPointer<QQuickItem> tile;
        const auto shownTile = [&] {
            QCoreApplication::processEvents();
            // Delegates let go of by the view may linger until deleted.
            tile = visualChild(list, QStringLiteral("categoryTile_") + id);
            return !tile.isNull();
        };
        if (!waitUntil(shownTile)) {
            std::fprintf(stderr, "no tile for %s\n", qPrintable(id));
            return 1;
        }
        const double ms = timeToFrame(*window, [window, tile] {
            if (tile)
                tap(*window, *tile);
        });
        const QString title = QStringLiteral("Catégorie %1").arg((i + 1) % kCategories);
        if (findItem(content, QStringLiteral("menuTitle"))->property("text").toString() != title ||
            grid->property("count").toInt() != kProductsPerCategory) {
            std::fprintf(
                stderr, "category %s not shown: \"%s\", %d products\n", qPrintable(id),
                qPrintable(
                    findItem(content, QStringLiteral("menuTitle"))->property("text").toString()),
                grid->property("count").toInt());
            return 1;
        }
        if (ms >= 0)
            switchMs.push_back(ms);
    }
    print("category switch to painted grid", switchMs, 50);

    // Its first part: the category's tiles read from the database; and for
    // comparison its products read whole, groups and allergens included.
    std::vector<double> queryMs;
    std::vector<double> wholeMs;
    for (int i = 0; i < switches; ++i) {
        const QString id = QStringLiteral("cat_%1").arg(i % kCategories, 2, 10, QLatin1Char('0'));
        QElapsedTimer read;
        read.start();
        const auto tiles = database.getProductTiles(id);
        queryMs.push_back(double(read.nsecsElapsed()) / 1e6);
        read.restart();
        const QList<Product> products = database.getProductsByCategory(id);
        wholeMs.push_back(double(read.nsecsElapsed()) / 1e6);
    }
    print("  of which database read", queryMs, 0);
    print("  (products read whole instead)", wholeMs, 0);

    // Additions to the cart, each a product of the shown category.
    auto *state = engine.singletonInstance<AppState *>(qmlTypeId("Velmo", 1, 0, "AppState"));
    if (!state) {
        std::fprintf(stderr, "no visit state\n");
        return 1;
    }
    const QVariantList products = [grid] {
        QVariantList list;
        QAbstractItemModel *model = grid->property("model").value<QAbstractItemModel *>();
        for (int row = 0; model && row < model->rowCount(); ++row)
            list << model->data(model->index(row, 0), model->roleNames().key("record"));
        return list;
    }();
    std::vector<double> addMs;
    std::vector<double> addCallMs;
    for (int i = 0; i < additions; ++i) {
        const QVariant product = products.at(i % products.size());
        double callMs = 0;
        const double ms = timeToFrame(*window, [&] {
            QElapsedTimer call;
            call.start();
            state->addToCart(product, 1);
            callMs = double(call.nsecsElapsed()) / 1e6;
        });
        addCallMs.push_back(callMs);
        if (ms >= 0)
            addMs.push_back(ms);
    }
    print("add to cart to painted frame", addMs, 5);
    print("add to cart, the call alone", addCallMs, 0);

    // The floor: a frame drawn with nothing changed, on the same window.
    std::vector<double> frameMs;
    for (int i = 0; i < additions; ++i) {
        const double ms = timeToFrame(*window, [] {});
        if (ms >= 0)
            frameMs.push_back(ms);
    }
    print("a frame with nothing changed", frameMs, 0);
    std::printf("cart: %d lines, %d items\n", state->itemCount(), state->totalItems());

    // The meal's dialog, opened as a touch on its tile opens it (the tile
    // record carries no groups), until its first frame; then closed.
    const QVariantMap mealTile{{QStringLiteral("id"), QString::fromLatin1(kMealId)},
                               {QStringLiteral("nameFr"), QStringLiteral("Menu du bench")},
                               {QStringLiteral("price"), 900.0},
                               {QStringLiteral("hasOptions"), true}};
    std::vector<double> dialogMs;
    for (int i = 0; i < dialogs; ++i) {
        QVariant opened;
        const double ms = timeToFrame(*window, [&] {
            QMetaObject::invokeMethod(content, "_showProductDialog", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, mealTile));
        });
        QObject *dialog = opened.value<QObject *>();
        if (!dialog || dialog->property("steps").toList().size() != 3) {
            std::fprintf(stderr, "the meal's dialog did not open in steps\n");
            return 1;
        }
        if (ms >= 0)
            dialogMs.push_back(ms);
        // Closed, and gone before the next one.
        QPointer<QObject> gone(dialog);
        QMetaObject::invokeMethod(dialog, "close");
        waitUntil([&gone] { return gone.isNull(); });
    }
    print("meal dialog to painted frame", dialogMs, 100);
    std::printf("%-34s median %8.3f ms  p95 %8.3f ms\n", "  meal dialog",
                summarise(dialogMs).median, percentile(dialogMs, 0.95));
    std::vector<double> selectionMs;
    for (int i = 0; i < dialogs; ++i) {
        QElapsedTimer read;
        read.start();
        ProductSelection selection;
        selection.load(mealTile);
        const QVariantList groups = selection.groups();
        selectionMs.push_back(double(read.nsecsElapsed()) / 1e6);
    }
    print("  of which product and selection", selectionMs, 0);

    delete root;
    return 0;
}
