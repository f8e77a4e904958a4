// The data-access operations of DatabaseService: catalogue, orders and
// promotions, each on a real file in a temporary directory, with a manual
// clock for every time the operations write.

#include "models/iso_time.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "support/sql_helpers.h"

#include <QFile>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace velmo;

namespace {

// Builds a time in the machine's local zone from a date and optional parts, so a call with only a
// date gives midnight. Local time matters here because the order numbers of the day start again at
// local midnight, and the day scripts parsed further down are read as local times too.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// The clock's reading when a test begins, a Friday noon plus 250 ms. The odd milliseconds make
// comparisons such as read.createdAt against kStart fail if storing or parsing drops the fraction
// of a second.
const QDateTime kStart = local(2024, 3, 15, 12, 0, 0, 250);

using test::rows;
using test::run;
using test::scalar;

// Row count of one table, for checking that a refused operation left nothing behind. A new table
// has to be added to the list before it can be counted here.
qint64 count(sql::Connection &db, const QString &table)
{
    // Table names cannot be bound; these are the test's own literals.
    static const QStringList known = {QStringLiteral("orders"), QStringLiteral("order_items"),
                                      QStringLiteral("products"), QStringLiteral("categories"),
                                      QStringLiteral("promotions")};
    // qFatal ends the whole test program, not just the running test, so a mistyped table name
    // cannot pass for an ordinary failed comparison.
    if (!known.contains(table))
        qFatal("unknown table %s", qPrintable(table));
    return scalar(db, QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
}

// Runs the action and returns a copy of the database error it threw, so a test can look at the
// codes and message after the handler has ended. An action that throws nothing gives nullopt; an
// exception that is no sql::DatabaseError is not caught and fails the test.
std::optional<sql::DatabaseError> errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const sql::DatabaseError &error) {
        return error;
    }
    return std::nullopt;
}

// Reduces a list to its ids in the order it was returned. Comparing the result with a literal list
// therefore checks the sorting as well as the content, and prints short texts when it fails.
QStringList ids(const QList<Order> &orders)
{
    QStringList result;
    for (const Order &order : orders)
        result.append(order.id);
    return result;
}

QStringList ids(const QList<Product> &products)
{
    QStringList result;
    for (const Product &product : products)
        result.append(product.id);
    return result;
}

// The same for promotion rows, which come back as maps. A row without an id adds an empty text
// rather than being skipped, so the length of the result still matches the number of rows.
QStringList ids(const QList<QVariantMap> &rowMaps)
{
    QStringList result;
    for (const QVariantMap &row : rowMaps)
        result.append(row.value(QStringLiteral("id")).toString());
    return result;
}

// A catalogue product with three distinct names: product("prod_1", "Frites", 250.0) has the
// English name "Frites (en)" and the image "/images/prod_1.png". The distinct names show which one
// an order line keeps. Nothing is stored until the product is passed to saveProduct; fields not
// set here keep the defaults of Product.
Product product(const QString &id, const QString &name, double price,
                const QString &categoryId = QStringLiteral("cat_1"))
{
    Product p;
    p.id = id;
    p.nameFr = name;
    p.nameEn = name + QStringLiteral(" (en)");
    p.nameAr = name + QStringLiteral(" (ar)");
    p.descriptionFr = QStringLiteral("Description");
    p.price = price;
    p.imageUrl = QStringLiteral("/images/") + id + QStringLiteral(".png");
    p.categoryId = categoryId;
    return p;
}

// An order whose total is the sum of its lines, without any discount. Tests that need a discounted
// total overwrite totalPrice afterwards. The order carries no number, since the service gives one
// when it stores the order.
Order order(const QString &id, QList<CartItem> items,
            const QString &restaurantId = QStringLiteral("restaurant_1"),
            OrderStatus status = OrderStatus::pending)
{
    Order o;
    o.id = id;
    o.restaurantId = restaurantId;
    // The parameter is moved from here, so the loop below has to read o.items and not items.
    o.items = std::move(items);
    double total = 0.0;
    for (const CartItem &item : o.items)
        total += item.totalPrice();
    o.totalPrice = total;
    o.status = status;
    o.createdAt = local(2020, 1, 1, 8, 0); // never stored: the time of storing is
    o.kioskId = QStringLiteral("kiosk_1");
    return o;
}

// An order line without chosen options. Lines with options are built with CartItem::of, which also
// works their price into the line.
CartItem line(const Product &p, int quantity)
{
    CartItem item;
    item.product = p;
    item.quantity = quantity;
    return item;
}

// A 20 percent promotion on cat_1, active and valid for all of 2024, which includes kStart.
// updatedAt starts equal to createdAt, so a test can tell whether a later operation touched the
// row. No code is set; withCode adds one.
Promotion promotion(const QString &id, const std::optional<QString> &barcode,
                    const QDateTime &createdAt)
{
    Promotion p;
    p.id = id;
    p.name = QStringLiteral("Promo ") + id;
    p.description = QStringLiteral("Test promotion");
    p.type = PromotionType::percentage;
    p.value = 20.0;
    p.categoryId = QStringLiteral("cat_1");
    p.startDate = local(2024, 1, 1);
    p.endDate = local(2024, 12, 31, 23, 59, 59);
    p.isActive = true;
    p.barcode = barcode;
    p.qrCode = QStringLiteral("PROMO:") + id + QStringLiteral(":1");
    p.usageLimit = 10;
    p.usageCount = 0;
    p.createdAt = createdAt;
    p.updatedAt = createdAt;
    return p;
}

// Turns a promotion into a row map with the given code. The code is a QVariant so that a test can
// also pass a null one. The map then goes through the overloads of createPromotion that take a row
// instead of a Promotion.
QVariantMap withCode(const Promotion &p, const QVariant &code)
{
    QVariantMap row = p.toMap();
    row.insert(QStringLiteral("code"), code);
    return row;
}

} // namespace

// Qt Test calls each private slot as a test, with init() before and cleanup() after it, and does
// so for each data row as well. So tests share no stored rows and can run alone or in any order. A
// slot ending in _data only supplies the rows for the slot of the same name. Helpers must stay
// outside the slots section, or they would be run as tests.
class TestDataAccess : public QObject
{
    Q_OBJECT

private:
    // Looks the service up anew at each call, because some tests replace m_service halfway to act
    // out a restart. A reference kept across such a replacement would dangle; the same goes for
    // db().
    DatabaseService &service() { return *m_service; }
    sql::Connection &db() { return m_service->database(); }
    // The text a column should hold if it was written at the clock's present reading. A test that
    // needs an earlier time must save this text before it advances the clock.
    QString nowText() const { return iso_time::format(m_clock->now()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_service;
    std::unique_ptr<ManualClock> m_clock;

private slots:
    void init();
    void cleanup();

    // Catalogue
    void categoriesBySortOrder();
    void saveCategoryInsertsThenUpdates();
    void deleteCategoryKeepsItsProducts();
    void allProductsByNameAvailableOrNot();
    void productsByCategoryOnlyAvailableInStorageOrder();
    void productByBarcodeOnlyAvailable();
    void saveProductNewWithoutImage();
    void saveProductNewWithImage();
    void saveProductUpdateKeepsImageAvailabilityBarcode();
    void saveProductUpdateWithImage();
    void updateProductAvailability();
    void deleteProduct();
    void mistypedRowFailsTheWholeList();
    void optionGroupsAndAllergensStored();
    void pastOrderKeepsItsOptions();

    // Orders
    void orderReadBack();
    void orderWithoutKioskAndUnknownStatus();
    void hundredNewestOf150();
    void filters_data();
    void filters();
    void ordersBetweenAreNotLimited();
    void periodQueriesUseTheirIndexes();
    void duplicateOrderIdStoresNothing();
    void repeatedProductStoresNothing();
    void updateOrderStatus();
    void updateOrderStatusOfMissingOrder();
    void shortNumbersOfTheDay_data();
    void shortNumbersOfTheDay();
    void storeOrderReturnsTheStoredOrder();
    void storingCountsTheAppliedPromotion_data();
    void storingCountsTheAppliedPromotion();

    // Promotions
    void promotionRowsNewestFirst();
    void promotionRoundTrip();
    void promotionByBarcodeFindsInactive();
    void promotionByCodeActiveOnly();
    void usedBarcodeOrCodeRefused_data();
    void usedBarcodeOrCodeRefused();
    void updatePromotionKeepsCode();
    void deletePromotion();
    void incrementPromotionUsage();
    void incrementPromotionUsageOfMissingIdIsSilent();
    void unknownPromotionColumnRefused();
    void promotionValueRefusedWhenStored_data();
    void promotionValueRefusedWhenStored();
    void storedBadValueMayStillBeRenamed();

    // Failures reach the caller
    void unopenableFileReachesTheCaller();
};

// Gives each test an empty directory, a clock that moves only when told to, and a service on a new
// file. The clock is installed before the service is built, so that opening the file already runs
// on the manual time.
void TestDataAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<ManualClock>(kStart);
    // The clock is handed over as a raw pointer and m_clock keeps ownership. It must therefore
    // outlive its time as the installed instance, which cleanup() sees to.
    Clock::setInstance(m_clock.get());
    m_service = std::make_unique<DatabaseService>(m_dir->filePath("restaurant_database.db"));
    m_service->initialize();
}

// Takes things down in order of dependence. The service goes first, since it works on the file in
// the directory and reads the clock; the clock is withdrawn before it is destroyed, so no pointer
// to a dead object stays installed; the directory goes last, because some platforms refuse to
// delete a file that is still open.
void TestDataAccess::cleanup()
{
    m_service.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
    m_dir.reset();
}

// ---------------------------------------------------------------------------
// Catalogue

void TestDataAccess::categoriesBySortOrder()
{
    // Stored with sort orders 3, 1, 2, so a list in insertion order fails the comparison. So does
    // one sorted by French name, which would begin with Boissons.
    service().saveCategory("cat_c", "Desserts", "Desserts", "حلويات", 3);
    service().saveCategory("cat_a", "Burgers", "Burgers", "برغر", 1, QStringLiteral("/b.png"));
    service().saveCategory("cat_b", "Boissons", "Drinks", "مشروبات", 2);

    const QList<Category> categories = service().getCategories();
    QCOMPARE(categories.size(), 3);
    QCOMPARE(categories[0].id, "cat_a");
    QCOMPARE(categories[1].id, "cat_b");
    QCOMPARE(categories[2].id, "cat_c");
    QCOMPARE(categories[0].imageUrl, "/b.png");
    QCOMPARE(categories[1].nameEn, "Drinks");
    QCOMPARE(categories[1].nameAr, "مشروبات");
    QCOMPARE(categories[1].sortOrder, 2);
}

void TestDataAccess::saveCategoryInsertsThenUpdates()
{
    service().saveCategory("cat_1", "Burgers", "Burgers", "برغر", 1);
    // Compares the whole row, so a column added to the table has to be added here as well. Both
    // times come from the same clock reading, as nothing has advanced it since the save.
    QCOMPARE(rows(db(), "SELECT * FROM categories"),
             (QList<QVariantMap>{{{"id", "cat_1"},
                                  {"name_fr", "Burgers"},
                                  {"name_en", "Burgers"},
                                  {"name_ar", "برغر"},
                                  {"image_url", ""},
                                  {"sort_order", qlonglong(1)},
                                  {"created_at", nowText()},
                                  {"updated_at", nowText()}}}));
    // Saved before the clock moves: nowText() gives a later text from here on, while created_at
    // must go on matching this one.
    const QString created = nowText();

    // With an image, then without: the image stays.
    m_clock->advance(1000);
    service().saveCategory("cat_1", "Sandwichs", "Sandwiches", "سندويتش", 4,
                           QStringLiteral("/s.png"));
    m_clock->advance(1000);
    service().saveCategory("cat_1", "Sandwichs chauds", "Hot sandwiches", "سندويتش", 5);

    const QVariantMap row = rows(db(), "SELECT * FROM categories").value(0);
    QCOMPARE(row.value("name_fr"), "Sandwichs chauds");
    QCOMPARE(row.value("name_en"), "Hot sandwiches");
    QCOMPARE(row.value("sort_order"), qlonglong(5));
    QCOMPARE(row.value("image_url"), "/s.png");
    // The first save was at 12:00:00.250 and the last two seconds later, so the two columns must
    // now differ. An update that deleted and reinserted the row with fresh times would fail here.
    QCOMPARE(row.value("created_at"), created);
    QCOMPARE(row.value("updated_at"), nowText());
    QCOMPARE(count(db(), "categories"), 1);
}

void TestDataAccess::deleteCategoryKeepsItsProducts()
{
    service().saveCategory("cat_1", "Burgers", "Burgers", "برغر", 1);
    service().saveProduct("prod_1", "Classic", "Classic", "كلاسيك", "", "", "", 450.0, "cat_1");
    service().deleteCategory("cat_1");
    service().deleteCategory("cat_missing"); // no error
    QVERIFY(service().getCategories().isEmpty());
    // The product keeps the id of a category that no longer exists. The category query goes by the
    // id held in the product, so it still finds prod_1 although the list of categories is empty.
    QCOMPARE(ids(service().getAllProducts()), QStringList{"prod_1"});
    QCOMPARE(ids(service().getProductsByCategory("cat_1")), QStringList{"prod_1"});
}

void TestDataAccess::allProductsByNameAvailableOrNot()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 200.0, "cat_1");
    service().saveProduct("prod_2", "Burger", "Burger", "برغر", "", "", "", 450.0, "cat_1");
    service().saveProduct("prod_3", "Cola", "Cola", "كولا", "", "", "", 150.0, "cat_2");
    service().updateProductAvailability("prod_2", false);

    const QList<Product> all = service().getAllProducts();
    // By name the order is Burger, Cola, Frites, which is neither the order of saving nor that of
    // the ids. The unavailable burger stays in its place at the top, since this list does not
    // filter.
    QCOMPARE(ids(all), (QStringList{"prod_2", "prod_3", "prod_1"}));
    QCOMPARE(all[0].isAvailable, false);
    QCOMPARE(all[1].isAvailable, true);
    QCOMPARE(all[2].nameEn, "Fries");
    QCOMPARE(all[2].price, 200.0);
    QCOMPARE(all[2].categoryId, "cat_1");
}

void TestDataAccess::productsByCategoryOnlyAvailableInStorageOrder()
{
    // Names deliberately out of alphabetical order: storage order is kept.
    service().saveProduct("prod_z", "Zinger", "", "", "", "", "", 500.0, "cat_1");
    service().saveProduct("prod_a", "Ailes", "", "", "", "", "", 300.0, "cat_1");
    service().saveProduct("prod_m", "Menu", "", "", "", "", "", 800.0, "cat_1");
    service().saveProduct("prod_x", "Autre", "", "", "", "", "", 100.0, "cat_2");
    service().updateProductAvailability("prod_a", false);

    QCOMPARE(ids(service().getProductsByCategory("cat_1")), (QStringList{"prod_z", "prod_m"}));
    QCOMPARE(ids(service().getProductsByCategory("cat_2")), QStringList{"prod_x"});
    QVERIFY(service().getProductsByCategory("cat_none").isEmpty());

    // Switched on again, the product comes back at its old place between the other two, not at the
    // end: changing the availability leaves its position in storage alone.
    service().updateProductAvailability("prod_a", true);
    QCOMPARE(ids(service().getProductsByCategory("cat_1")),
             (QStringList{"prod_z", "prod_a", "prod_m"}));
}

void TestDataAccess::productByBarcodeOnlyAvailable()
{
    service().saveProduct("prod_1", "Cola", "Cola", "كولا", "", "", "", 150.0, "cat_1");
    service().saveProduct("prod_2", "Eau", "Water", "ماء", "", "", "", 80.0, "cat_1");
    // saveProduct never writes a barcode: it comes from elsewhere (cloud import).
    run(db(), "UPDATE products SET barcode = ? WHERE id = ?", {"5449000000996", "prod_1"});
    run(db(), "UPDATE products SET barcode = ? WHERE id = ?", {"3274080005003", "prod_2"});
    service().updateProductAvailability("prod_2", false);

    // Only the cola has both a matching barcode and availability. The water is stored with the
    // barcode asked for next but is switched off, so it is not found, just as an unknown or empty
    // barcode is not.
    const std::optional<Product> cola = service().getProductByBarcode("5449000000996");
    QVERIFY(cola.has_value());
    QCOMPARE(cola->id, "prod_1");
    QCOMPARE(cola->nameEn, "Cola");
    QVERIFY(!service().getProductByBarcode("3274080005003").has_value());
    QVERIFY(!service().getProductByBarcode("0000000000000").has_value());
    QVERIFY(!service().getProductByBarcode("").has_value());
}

void TestDataAccess::saveProductNewWithoutImage()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "Croustillantes", "Crispy",
                          "مقرمشة", 250.5, "cat_1");
    const QList<QVariantMap> stored = rows(db(), "SELECT * FROM products");
    QCOMPARE(stored.size(), 1);
    const QVariantMap row = stored.first();
    QCOMPARE(row.value("image_url"), QString(""));
    // A product saved without an image holds an empty text, not NULL, whereas its barcode stays
    // NULL until something writes one. Both cases are checked because the two would be easy to
    // confuse after reading.
    QVERIFY(!row.value("image_url").isNull());
    QCOMPARE(row.value("is_available"), qlonglong(1));
    QVERIFY(row.value("barcode").isNull());
    QCOMPARE(row.value("created_at"), nowText());
    QCOMPARE(row.value("updated_at"), nowText());
    QCOMPARE(row.value("price"), 250.5);
    QCOMPARE(row.value("description_ar"), "مقرمشة");

    const Product p = service().getAllProducts().value(0);
    QCOMPARE(p.imageUrl, QString());
    QCOMPARE(p.isAvailable, true);
    QCOMPARE(p.descriptionEn, "Crispy");
}

void TestDataAccess::saveProductNewWithImage()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1",
                          QStringLiteral("C:/images/fries.png"));
    QCOMPARE(service().getAllProducts().value(0).imageUrl, "C:/images/fries.png");
}

void TestDataAccess::saveProductUpdateKeepsImageAvailabilityBarcode()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1",
                          QStringLiteral("/fries.png"));
    run(db(), "UPDATE products SET barcode = ? WHERE id = ?", {"123", "prod_1"});
    service().updateProductAvailability("prod_1", false);
    const QString created = nowText();

    // The save form has no field for availability or barcode, and this call also leaves the image
    // out. All three must survive, while every field the form does have is replaced. The minute in
    // between tells created_at from updated_at.
    m_clock->advance(60 * 1000);
    service().saveProduct("prod_1", "Grandes frites", "Large fries", "بطاطس كبيرة", "d1", "d2",
                          "d3", 300.0, "cat_2");

    const QList<QVariantMap> stored = rows(db(), "SELECT * FROM products");
    QCOMPARE(stored.size(), 1);
    const QVariantMap row = stored.first();
    QCOMPARE(row.value("name_fr"), "Grandes frites");
    QCOMPARE(row.value("name_en"), "Large fries");
    QCOMPARE(row.value("name_ar"), "بطاطس كبيرة");
    QCOMPARE(row.value("description_fr"), "d1");
    QCOMPARE(row.value("description_en"), "d2");
    QCOMPARE(row.value("description_ar"), "d3");
    QCOMPARE(row.value("price"), 300.0);
    QCOMPARE(row.value("category_id"), "cat_2");
    QCOMPARE(row.value("image_url"), "/fries.png");
    QCOMPARE(row.value("is_available"), qlonglong(0));
    QCOMPARE(row.value("barcode"), "123");
    QCOMPARE(row.value("created_at"), created);
    QCOMPARE(row.value("updated_at"), nowText());
}

void TestDataAccess::saveProductUpdateWithImage()
{
    // Three saves of the same product, with an image, with another image, and with an empty path.
    // Only leaving the argument out keeps the stored image, as the test before this one shows;
    // passing an empty QString counts as giving one.
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1",
                          QStringLiteral("/fries.png"));
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1",
                          QStringLiteral("/new.png"));
    QCOMPARE(service().getAllProducts().value(0).imageUrl, "/new.png");
    // An explicitly empty path is a path: it replaces the stored one.
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1",
                          QString());
    QCOMPARE(service().getAllProducts().value(0).imageUrl, QString());
}

void TestDataAccess::updateProductAvailability()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1");
    // The clock moves before each switch, so updated_at matches only if that very switch wrote it.
    // The queries need no WHERE, as the table holds a single product.
    m_clock->advance(5000);
    service().updateProductAvailability("prod_1", false);
    QCOMPARE(scalar(db(), "SELECT is_available FROM products"), qlonglong(0));
    QCOMPARE(scalar(db(), "SELECT updated_at FROM products"), nowText());
    m_clock->advance(5000);
    service().updateProductAvailability("prod_1", true);
    QCOMPARE(scalar(db(), "SELECT is_available FROM products"), qlonglong(1));
    QCOMPARE(scalar(db(), "SELECT updated_at FROM products"), nowText());
    service().updateProductAvailability("prod_missing", false); // no error
}

void TestDataAccess::deleteProduct()
{
    service().saveProduct("prod_1", "Frites", "Fries", "بطاطس", "", "", "", 250.0, "cat_1");
    service().saveProduct("prod_2", "Cola", "Cola", "كولا", "", "", "", 150.0, "cat_1");
    // The order takes its lines from the object passed in, not from the catalogue, so the line's
    // name and price remain available once the product is deleted.
    service().createOrder(order("order_1", {line(product("prod_1", "Frites", 250.0), 1)}));
    service().deleteProduct("prod_1");
    service().deleteProduct("prod_missing");
    QCOMPARE(ids(service().getAllProducts()), QStringList{"prod_2"});
    // Its order lines stay.
    QCOMPARE(service().getOrders().value(0).items.value(0).product.id, "prod_1");
}

namespace {

// A group whose three names are derived from its id, from which between min and max options are to
// be chosen. The values are given by position, so they must stay in the order OptionGroup expects.
OptionGroup optionGroup(const QString &id, int min, int max, QList<ProductOption> options)
{
    return {id, id + "_fr", id + "_en", id + "_ar", min, max, std::move(options)};
}

// An option with its surcharge, whether it is preselected, and the menu product it stands for, if
// there is one. The extras of the meal below have no such product, so both cases get stored.
ProductOption productOption(const QString &id, double delta, bool isDefault = false,
                            const std::optional<QString> &productId = std::nullopt)
{
    return {id, id + "_fr", id + "_en", id + "_ar", delta, isDefault, productId};
}

// A burger meal: its drink (a large one +50, each a product of the menu)
// and up to two extras.
Product burgerMeal(const QString &id = QStringLiteral("prod_meal"))
{
    Product meal = product(id, "Menu Burger", 700.0);
    // The third group has no options on purpose. Reading groups only through their options would
    // lose it, and the comparison of the whole product would then fail.
    meal.optionGroups = {
        optionGroup("drink", 1, 1,
                    {productOption("cola", 0, true, QStringLiteral("prod_cola")),
                     productOption("cola_large", 50, false, QStringLiteral("prod_cola_large"))}),
        optionGroup("extras", 0, 2, {productOption("cheese", 100), productOption("bacon", 100)}),
        optionGroup("empty", 0, 1, {}),
    };
    meal.allergens = {{Allergen::gluten, AllergenPresence::contains},
                      {Allergen::milk, AllergenPresence::mayContain}};
    return meal;
}

} // namespace

void TestDataAccess::optionGroupsAndAllergensStored()
{
    Product meal = burgerMeal();
    service().saveProduct(meal);
    // The second meal uses the same group and option ids as the first. Storage that told them
    // apart by those ids alone, without the product, would mix up or overwrite the rows of the two
    // meals.
    Product other = burgerMeal("prod_meal_2");
    other.nameFr = QStringLiteral("Menu Poulet");
    other.optionGroups.removeLast();
    other.allergens = {{Allergen::sesame, AllergenPresence::contains}};
    service().saveProduct(other);
    service().saveProduct(product("prod_plain", "Frites", 200.0));
    run(db(), "UPDATE products SET barcode = '123' WHERE id = ?", {"prod_meal"});

    // Read back whole by every read of the catalogue, each product its own.
    QCOMPARE(service().getProduct("prod_meal"), meal);
    QCOMPARE(service().getProduct("prod_meal_2"), other);
    QCOMPARE(service().getProductByBarcode("123"), meal);
    const QList<Product> all = service().getAllProducts();
    // Sorted by French name: Frites, Menu Burger, Menu Poulet. The plain product comes first and
    // must not pick up groups or allergens from the meals read after it.
    QCOMPARE(all, (QList<Product>{service().getProduct("prod_plain").value(), meal, other}));
    QVERIFY(all[0].optionGroups.isEmpty());
    QVERIFY(all[0].allergens.empty());
    QCOMPARE(service().getProductsByCategory("cat_1").size(), 3);

    // A save replaces them, in their new order, and leaves nothing behind.
    meal.optionGroups = {meal.optionGroups[1]};
    // The only group left is the extras, whose options were cheese, bacon and are now bacon,
    // cheese. The position of an option thus has to be stored afresh at each save; rows matched by
    // id alone would come back in the old order.
    meal.optionGroups[0].options.swapItemsAt(0, 1);
    meal.allergens.clear();
    service().saveProduct(meal);
    QCOMPARE(service().getProduct("prod_meal"), meal);
    // The form without groups keeps them.
    service().saveProduct("prod_meal", "Menu Burger XL", "", "", "", "", "", 800.0, "cat_1");
    // Only the groups are compared, since this save has changed the name and price that meal still
    // holds.
    QCOMPARE(service().getProduct("prod_meal")->optionGroups, meal.optionGroups);

    // Deleting a product deletes its groups, options and allergens only.
    service().deleteProduct("prod_meal");
    // SQLite counts the rows changed directly by the latest statement and leaves out those removed
    // by a foreign key action or a trigger. The count has to be read right after the delete,
    // before another write replaces it.
    QCOMPARE(db().changes(), 1);
    // The tables are filtered by product because prod_meal_2 still has rows in them with the same
    // ids. These tables are not in the list of count(), so the query is built here.
    for (const char *table :
         {"product_option_groups", "product_group_options", "product_allergens"}) {
        QCOMPARE(scalar(db(),
                        QStringLiteral("SELECT count(*) FROM %1 WHERE product_id = ?")
                            .arg(QLatin1String(table)),
                        {"prod_meal"})
                     .toLongLong(),
                 0LL);
    }
    QCOMPARE(service().getProduct("prod_meal_2"), other);
}

void TestDataAccess::pastOrderKeepsItsOptions()
{
    Product meal = burgerMeal();
    service().saveProduct(meal);
    // Turns pairs of group id and option id into the options themselves. The result is empty when
    // the choice does not fit the meal, so it is verified before being dereferenced.
    const auto chosen =
        option_rules::resolve(meal, {{"drink", "cola_large"}, {"extras", "cheese"}});
    QVERIFY(chosen.has_value());
    Order placed = order("order_1", {CartItem::of(meal, *chosen, 2), CartItem::of(meal, {}, 1)},
                         "restaurant_1", OrderStatus::completed);
    placed.serviceMode = ServiceMode::takeAway;
    // With the large cola (+50) and cheese (+100) one meal costs 700 + 150 = 850. Two of those and
    // one without options come to 1700 + 700 = 2400.
    QCOMPARE(placed.totalPrice, 850.0 * 2 + 700.0);
    service().storeOrder(placed);

    // The menu's option renamed and repriced, then the meal deleted.
    meal.optionGroups[0].options[1].nameFr = QStringLiteral("Grand Cola");
    meal.optionGroups[0].options[1].priceDelta = 80.0;
    service().saveProduct(meal);
    service().deleteProduct("prod_meal");

    const Order read = service().getOrders().value(0);
    QCOMPARE(read.items.size(), 2);
    // The options come from the order's own copy. The catalogue last called the drink "Grand Cola"
    // at +80 and then lost the meal, so a lookup there could give neither the old name nor the 50
    // expected below.
    QCOMPARE(read.items[0].options, *chosen);
    QCOMPARE(read.items[0].options[0].nameFr, QStringLiteral("cola_large_fr"));
    QCOMPARE(read.items[0].options[0].priceDelta, 50.0);
    QCOMPARE(read.items[0].product.price, 850.0);
    QVERIFY(read.items[1].options.isEmpty());
    QCOMPARE(read.serviceMode, std::optional(ServiceMode::takeAway));
    // The order read back has a number and the time of storing, neither of which the placed one
    // had. Equal hashes show that these do not enter the hash, which covers what was ordered;
    // storeOrderOnce can thus be tested with an order sent again.
    QCOMPARE(read.contentHash(), placed.contentHash());
    // The meal sells as the meal, not as its drink or extras.
    const PeriodStatistics figures = service().getStatisticsAfter(kStart.addDays(-1));
    QCOMPARE(figures.topProducts, (QList<std::pair<QString, qint64>>{{"Menu Burger", 3}}));
    // The same 2400 as the order's total, so the revenue includes the option surcharges although
    // the options are not listed as products.
    QCOMPARE(figures.totalRevenue, 2400.0);
}

void TestDataAccess::mistypedRowFailsTheWholeList()
{
    service().saveProduct("prod_1", "A", "", "", "", "", "", 1.0, "cat_1");
    service().saveProduct("prod_2", "B", "", "", "", "", "", 2.0, "cat_1");
    // SQLite accepts a text in a numeric column unless the table is declared strict, so the bad
    // price really is stored. The reads must then throw rather than return 0 for the price or
    // leave the row out, even though prod_1 in the same list is sound.
    run(db(), "UPDATE products SET price = 'cher' WHERE id = ?", {"prod_2"});
    QVERIFY_THROWS_EXCEPTION(RecordError, service().getAllProducts());
    QVERIFY_THROWS_EXCEPTION(RecordError, service().getProductsByCategory("cat_1"));
}

// ---------------------------------------------------------------------------
// Orders

void TestDataAccess::orderReadBack()
{
    const Product burger = product("prod_burger", "Burger classique", 450.0);
    const Product fries = product("prod_fries", "Frites", 200.0);
    const Product cola = product("prod_cola", "Cola", 150.0);
    // The lines are placed as cola, burger, fries, which is not the alphabetical order of their
    // product ids, so reading them by key would be noticed. Their sum is 300 + 450 + 600 = 1350;
    // the total set next is lower.
    Order placed = order("order_1710500000250", {line(cola, 2), line(burger, 1), line(fries, 3)});
    placed.totalPrice = 1250.0; // after a discount: stored as given

    QCOMPARE(service().createOrder(placed), placed.id);

    const QList<Order> orders = service().getOrders();
    QCOMPARE(orders.size(), 1);
    const Order &read = orders.first();
    QCOMPARE(read.id, placed.id);
    QCOMPARE(read.restaurantId, "restaurant_1");
    QCOMPARE(read.totalPrice, 1250.0);
    QCOMPARE(read.status, OrderStatus::pending);
    QCOMPARE(read.kioskId, std::optional<QString>("kiosk_1"));
    // The first order of the day gets number 1, although the order passed in had none. The kiosk's
    // JSON must carry it too.
    QCOMPARE(read.number, std::optional<int>(1));
    QCOMPARE(read.toKioskJson().value("number"), QJsonValue(1));
    // The time of storing, not the order's own createdAt.
    QCOMPARE(read.createdAt, kStart);
    QVERIFY(read.createdAt != placed.createdAt);

    // Lines in stored order, with line products rebuilt from name and price.
    QCOMPARE(read.items.size(), 3);
    QCOMPARE(read.items[0].product, Product::lineProduct("prod_cola", "Cola", 150.0));
    QCOMPARE(read.items[0].quantity, 2);
    QCOMPARE(read.items[1].product, Product::lineProduct("prod_burger", "Burger classique", 450.0));
    QCOMPARE(read.items[1].quantity, 1);
    QCOMPARE(read.items[2].product.id, "prod_fries");
    // The product was built with the English name "Frites (en)". An order line keeps a single
    // name, the French one, and uses it for all three languages when read back.
    QCOMPARE(read.items[2].product.nameEn, "Frites");
    QCOMPARE(read.items[2].product.nameAr, "Frites");
    QCOMPARE(read.items[2].product.descriptionFr, QString());
    QCOMPARE(read.items[2].product.imageUrl, QString());
    QCOMPARE(read.items[2].product.categoryId, QString());
    QCOMPARE(read.items[2].quantity, 3);
    QCOMPARE(read.items[2].totalPrice(), 600.0);

    // The stored rows, column by column.
    QCOMPARE(rows(db(), "SELECT * FROM orders"),
             (QList<QVariantMap>{{{"id", placed.id},
                                  {"restaurant_id", "restaurant_1"},
                                  {"total_price", 1250.0},
                                  {"status", "pending"},
                                  {"kiosk_id", "kiosk_1"},
                                  {"created_at", nowText()},
                                  {"updated_at", nowText()},
                                  {"number", qlonglong(1)},
                                  {"content_hash", placed.contentHash()},
                                  {"service_mode", QVariant()}}}));
    // The line's key is the order id joined to the product id, here
    // "order_1710500000250_prod_fries". That leaves room for each product once in an order, which
    // repeatedProductStoresNothing relies on.
    QCOMPARE(rows(db(), "SELECT * FROM order_items WHERE product_id = ?", {"prod_fries"}),
             (QList<QVariantMap>{{{"id", placed.id + "_prod_fries"},
                                  {"order_id", placed.id},
                                  {"product_id", "prod_fries"},
                                  {"product_name", "Frites"},
                                  {"product_price", 200.0},
                                  {"quantity", qlonglong(3)},
                                  {"total_price", 600.0},
                                  {"options", QVariant()},
                                  {"done_at", QVariant()}}}));
}

void TestDataAccess::orderWithoutKioskAndUnknownStatus()
{
    Order placed = order("order_1", {line(product("prod_1", "Frites", 200.0), 1)});
    placed.kioskId.reset();
    // A status other than the default shows that storing keeps the status given instead of setting
    // every new order to pending.
    placed.status = OrderStatus::ready;
    service().createOrder(placed);
    QVERIFY(scalar(db(), "SELECT kiosk_id FROM orders").isNull());

    const Order read = service().getOrders().value(0);
    QVERIFY(!read.kioskId.has_value());
    QCOMPARE(read.status, OrderStatus::ready);

    // A status text that names no status reads as pending.
    run(db(), "UPDATE orders SET status = 'lost'");
    QCOMPARE(service().getOrders().value(0).status, OrderStatus::pending);

    // An order without lines is stored and read back without lines.
    m_clock->advance(1);
    // The clock has just moved by one millisecond, which is enough to make this order the newest
    // and put it first in the list.
    service().createOrder(order("order_2", {}));
    QCOMPARE(service().getOrders().value(0).id, "order_2");
    QVERIFY(service().getOrders().value(0).items.isEmpty());
}

void TestDataAccess::hundredNewestOf150()
{
    const Product fries = product("prod_fries", "Frites", 200.0);
    QStringList stored;
    // The multiplier scatters the ids: i = 0, 1, 2 give order_0000, order_0919, order_0838. As
    // 7919 shares no factor with 1000, no id repeats within the first 1000 values, so none of the
    // 150 stores is refused.
    for (int i = 0; i < 150; ++i) {
        // Ids in an order unrelated to time, so only created_at can sort them.
        const QString id = QStringLiteral("order_%1").arg((i * 7919) % 1000, 4, 10, QChar(u'0'));
        service().createOrder(order(id, {line(fries, i % 5 + 1)}));
        stored.append(id);
        // Order i is stored at kStart plus i seconds. No two share a time, which makes newest
        // first a definite order.
        m_clock->advance(1000);
    }
    QCOMPARE(count(db(), "orders"), 150);

    QStringList expected;
    // The newest order is i = 149, so the hundred newest run down to i = 50. The 50 oldest must be
    // missing.
    for (int i = 149; i >= 50; --i)
        expected.append(stored[i]);

    const QList<Order> orders = service().getOrders();
    QCOMPARE(orders.size(), 100);
    QCOMPARE(ids(orders), expected);
    QCOMPARE(orders.first().createdAt, kStart.addMSecs(149 * 1000));
    QCOMPARE(orders.last().createdAt, kStart.addMSecs(50 * 1000));
    // Each order has its own line.
    QCOMPARE(orders.first().items.size(), 1);
    // The quantity depends on i, which shows that a line belongs to its own order: 149 % 5 + 1 = 5
    // for the newest and 50 % 5 + 1 = 1 for the oldest one listed.
    QCOMPARE(orders.first().items.first().quantity, 149 % 5 + 1);
    QCOMPARE(orders.last().items.first().quantity, 50 % 5 + 1);

    // The filters share the limit.
    QCOMPARE(service().getOrders(QStringLiteral("restaurant_1")).size(), 100);
    // All 150 orders are pending and of the same restaurant, so each filter matches every one of
    // them and only the limit can bring the result down to 100.
    QCOMPARE(service().getOrders(std::nullopt, OrderStatus::pending).size(), 100);
}

void TestDataAccess::ordersBetweenAreNotLimited()
{
    const Product fries = product("prod_fries", "Frites", 200.0);
    QStringList stored;
    for (int i = 0; i < 150; ++i) {
        const QString id = QStringLiteral("order_%1").arg((i * 7919) % 1000, 4, 10, QChar(u'0'));
        service().createOrder(order(id, {line(fries, i % 5 + 1)}));
        // Prepending keeps the list newest first, as the service returns it. Order i therefore
        // stands at index 149 - i, which the slices below depend on.
        stored.prepend(id);
        m_clock->advance(1000);
    }

    // No bound: every order, newest first, each with its line.
    const QList<Order> all = service().getOrdersBetween(std::nullopt, std::nullopt);
    QCOMPARE(ids(all), stored);
    QCOMPARE(all.last().items.value(0).quantity, 1);
    QCOMPARE(all.first().items.value(0).quantity, 149 % 5 + 1);

    // [from, to): the order stored at `from` is in, the one at `to` is not.
    const QList<Order> middle = service().getOrdersBetween(kStart.addSecs(10), kStart.addSecs(130));
    // The range holds the orders i = 10 to 129, that is 120 of them. The newest, i = 129, stands
    // at index 149 - 129 = 20, hence mid(20, 120).
    QCOMPARE(ids(middle), stored.mid(20, 120));
    // With one bound only: from i = 10 on there are 140 orders, at indexes 0 to 139. Below it are
    // the ten oldest, from index 140 to the end. Together the two ranges give each order exactly
    // once.
    QCOMPARE(ids(service().getOrdersBetween(kStart.addSecs(10), std::nullopt)), stored.mid(0, 140));
    QCOMPARE(ids(service().getOrdersBetween(std::nullopt, kStart.addSecs(10))), stored.mid(140));
    // With equal bounds nothing can match, even though an order was stored at exactly that moment,
    // because the upper bound is excluded.
    QVERIFY(service().getOrdersBetween(kStart.addSecs(10), kStart.addSecs(10)).isEmpty());
}

// A month of a busy kiosk must not be read row by row: the period figures and
// the order ranges go through the index on created_at, lines through the one
// on order_id, and a file that lacks them gets them when opened.
void TestDataAccess::periodQueriesUseTheirIndexes()
{
    run(db(), "DROP INDEX orders_created_at");
    run(db(), "DROP INDEX order_items_order_id");
    // Opens the same file again, now without the two indexes. The new service is built before the
    // assignment destroys the old one, and initialize() runs when only the new one is left.
    m_service = std::make_unique<DatabaseService>(m_dir->filePath("restaurant_database.db"));
    m_service->initialize();
    // Returns SQLite's plan for a statement as one text, in which the index used is named. EXPLAIN
    // QUERY PLAN does not run the statement, so the bound "x" need not be a real time, but each
    // statement passed in must have exactly one placeholder.
    const auto plan = [this](const QString &statement) {
        QStringList details;
        for (const QVariantMap &row :
             rows(db(), QStringLiteral("EXPLAIN QUERY PLAN ") + statement, {"x"}))
            details << row.value("detail").toString();
        return details.join(u'|');
    };
    const QString byTime = plan("SELECT sum(total_price) FROM orders WHERE created_at > ?");
    QVERIFY2(byTime.contains("orders_created_at"), qPrintable(byTime));
    // Follows the path of the period figures over the lines: orders are picked by time, then their
    // lines are looked up by order id. Without the second index the whole table of lines would
    // have to be searched.
    const QString lines = plan("SELECT i.quantity FROM orders o JOIN order_items i "
                               "ON i.order_id = o.id WHERE o.created_at > ?");
    QVERIFY2(lines.contains("order_items_order_id"), qPrintable(lines));
}

void TestDataAccess::filters_data()
{
    QTest::addColumn<std::optional<QString>>("restaurantId");
    QTest::addColumn<std::optional<OrderStatus>>("status");
    QTest::addColumn<QStringList>("expected");

    using R = std::optional<QString>;
    using S = std::optional<OrderStatus>;
    // Stored (oldest first): o1 r1 pending, o2 r2 ready, o3 r1 ready, o4 r2 pending.
    QTest::newRow("no filter") << R() << S() << QStringList{"o4", "o3", "o2", "o1"};
    QTest::newRow("restaurant") << R("r1") << S() << QStringList{"o3", "o1"};
    QTest::newRow("status") << R() << S(OrderStatus::ready) << QStringList{"o3", "o2"};
    // When both filters are given the status alone decides. That is why o2 is expected here
    // although it belongs to r2, and why an unknown restaurant in the next row does not empty the
    // result.
    QTest::newRow("both: status only")
        << R("r1") << S(OrderStatus::ready) << QStringList{"o3", "o2"};
    QTest::newRow("both, restaurant unknown: status only")
        << R("r_unknown") << S(OrderStatus::pending) << QStringList{"o4", "o1"};
    QTest::newRow("restaurant unknown") << R("r_unknown") << S() << QStringList{};
    QTest::newRow("status without orders") << R() << S(OrderStatus::completed) << QStringList{};
    // Only a missing value means no filter. An empty text is compared like any other id, and no
    // order has it, so the list is empty.
    QTest::newRow("empty restaurant text is a filter") << R("") << S() << QStringList{};
}

void TestDataAccess::filters()
{
    QFETCH(std::optional<QString>, restaurantId);
    QFETCH(std::optional<OrderStatus>, status);
    QFETCH(QStringList, expected);

    const Product p = product("prod_1", "Frites", 200.0);
    service().createOrder(order("o1", {line(p, 1)}, "r1", OrderStatus::pending));
    // The gap gives each order its own time of storing, so the expected lists, newest first, do
    // not depend on how equal times would be sorted.
    m_clock->advance(10);
    service().createOrder(order("o2", {line(p, 1)}, "r2", OrderStatus::ready));
    m_clock->advance(10);
    service().createOrder(order("o3", {line(p, 1)}, "r1", OrderStatus::ready));
    m_clock->advance(10);
    service().createOrder(order("o4", {line(p, 1)}, "r2", OrderStatus::pending));

    QCOMPARE(ids(service().getOrders(restaurantId, status)), expected);
}

void TestDataAccess::duplicateOrderIdStoresNothing()
{
    const Product fries = product("prod_fries", "Frites", 200.0);
    const Product cola = product("prod_cola", "Cola", 150.0);
    service().createOrder(order("order_1", {line(fries, 1)}));

    // A second store that replaced the first order would now leave a later createdAt, which the
    // comparison with kStart further down would show.
    m_clock->advance(1000);
    const auto error = errorOf([&] {
        service().createOrder(order("order_1", {line(cola, 2), line(fries, 4)}));
    });
    QVERIFY(error.has_value());
    QCOMPARE(error->code(), SQLITE_CONSTRAINT);
    // The extended code names the primary key. The plain code above would be the same for other
    // kinds of constraint, such as a unique column or a check.
    QCOMPARE(error->extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);

    // Still one order and its one line: neither the cola nor the second fries line of the refused
    // order may have been stored.
    QCOMPARE(count(db(), "orders"), 1);
    QCOMPARE(count(db(), "order_items"), 1);
    const Order kept = service().getOrders().value(0);
    QCOMPARE(kept.createdAt, kStart);
    QCOMPARE(kept.items.size(), 1);
    QCOMPARE(kept.items.first().quantity, 1);
    // The failed store must roll its transaction back itself. If it stayed open, the next store
    // could not begin its own, which is why one more order is stored below.
    QVERIFY(!db().inTransaction());

    // The connection is usable afterwards.
    service().createOrder(order("order_2", {line(cola, 2)}));
    QCOMPARE(count(db(), "orders"), 2);
}

void TestDataAccess::repeatedProductStoresNothing()
{
    const Product fries = product("prod_fries", "Frites", 200.0);
    const Product cola = product("prod_cola", "Cola", 150.0);
    const auto error = errorOf([&] {
        service().createOrder(order("order_1", {line(fries, 1), line(cola, 1), line(fries, 2)}));
    });
    QVERIFY(error.has_value());
    // The third line would get the key "order_1_prod_fries" that the first line already has. The
    // failure comes only then, so everything written for the order before it has to be undone.
    QCOMPARE(error->extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    QCOMPARE(count(db(), "orders"), 0);
    QCOMPARE(count(db(), "order_items"), 0);
    QVERIFY(service().getOrders().isEmpty());
    QVERIFY(!db().inTransaction());
}

void TestDataAccess::updateOrderStatus()
{
    service().createOrder(order("order_1", {line(product("prod_1", "Frites", 200.0), 1)}));
    // A second order, never updated, shows that the change of status is limited to the id given.
    service().createOrder(order("order_2", {line(product("prod_1", "Frites", 200.0), 1)}));
    m_clock->advance(30 * 1000);
    service().updateOrderStatus("order_1", OrderStatus::preparing);

    QCOMPARE(scalar(db(), "SELECT status FROM orders WHERE id = ?", {"order_1"}), "preparing");
    QCOMPARE(scalar(db(), "SELECT updated_at FROM orders WHERE id = ?", {"order_1"}), nowText());
    QCOMPARE(scalar(db(), "SELECT created_at FROM orders WHERE id = ?", {"order_1"}),
             iso_time::format(kStart));
    QCOMPARE(scalar(db(), "SELECT status FROM orders WHERE id = ?", {"order_2"}), "pending");

    service().updateOrderStatus("order_1", OrderStatus::completed);
    QCOMPARE(service().getOrders(std::nullopt, OrderStatus::completed).value(0).id, "order_1");
}

void TestDataAccess::updateOrderStatusOfMissingOrder()
{
    service().createOrder(order("order_1", {line(product("prod_1", "Frites", 200.0), 1)}));
    service().updateOrderStatus("order_missing", OrderStatus::ready);
    // Read right after the update, since a later write would replace the count. An unknown id
    // changes no row and raises no error.
    QCOMPARE(db().changes(), 0);
    QCOMPARE(service().getOrders().value(0).status, OrderStatus::pending);
}

void TestDataAccess::shortNumbersOfTheDay_data()
{
    // A script, one step each:
    //   "store"          store a new order; its number is expected next
    //   "store 47"       the same, for an order that already carries 47
    //   "fail"           store the last order's id again: refused
    //   "at <time>"      the clock moves to that local time
    //   "restart"        a new service on the same file, as after a crash
    //   "delete last"    the last stored order is deleted with its lines
    //   "lose counter"   the counter's rows are gone (orders kept)
    // The clock moves on one second after each store.
    QTest::addColumn<QStringList>("steps");
    // One expected number for each step that stores an order, in their sequence. The other steps
    // add nothing to this list.
    QTest::addColumn<QList<int>>("numbers");

    QTest::newRow("1, 2, 3 in a day")
        << QStringList{"store", "store", "store"} << QList<int>{1, 2, 3};
    // The first order is stored at 23:59:58.999 and the second, a second later, at 23:59:59.999.
    // Even the last millisecond still counts to the old day, and midnight itself starts the new
    // one at 1.
    QTest::newRow("a new day starts at 1 again at local midnight")
        << QStringList{"at 2024-03-15T23:59:58.999", "store", "store",
                       "at 2024-03-16T00:00:00.000", "store", "store"}
        << QList<int>{1, 2, 1, 2};
    // The count has to live in the file, because the service that gave out 1 and 2 is gone when
    // the third order arrives.
    QTest::newRow("a restart continues the day")
        << QStringList{"store", "store", "restart", "store"} << QList<int>{1, 2, 3};
    // Taking the highest stored number plus one would give 2 a second time here, as the order with
    // number 2 has been deleted. The counter must therefore be kept apart from the orders.
    QTest::newRow("the last order's number is not given again once deleted")
        << QStringList{"store", "store", "delete last", "store"} << QList<int>{1, 2, 3};
    QTest::newRow("nor after deleting it and restarting")
        << QStringList{"store", "delete last", "restart", "store"} << QList<int>{1, 2};
    // The refused order must not use up the 2, so the counter moves in the same transaction as the
    // order or only after it.
    QTest::newRow("a failed store gives no number away")
        << QStringList{"store", "fail", "store"} << QList<int>{1, 2};
    QTest::newRow("the number an order brings is not used")
        << QStringList{"store 47", "store"} << QList<int>{1, 2};
    // The numbers of the day the clock had reached go on: the kitchen works
    // through that day's open orders, which must not share a number.
    QTest::newRow("a clock set back across midnight goes on with the later day")
        << QStringList{"at 2024-03-15T10:00:00.000",
                       "store",
                       "store",
                       "at 2024-03-16T00:01:00.000",
                       "store",
                       "at 2024-03-15T23:59:00.000",
                       "store",
                       "at 2024-03-16T00:02:00.000",
                       "store"}
        << QList<int>{1, 2, 1, 2, 3};
    // The first order belongs to the 16th. With the clock back on the 12th the numbers go on with
    // 2 instead of starting again, and after the restart with 3, so the latest day reached must be
    // stored along with the count.
    QTest::newRow("a clock set back by days goes on with the later day")
        << QStringList{"at 2024-03-16T09:00:00.000",
                       "store",
                       "at 2024-03-12T09:00:00.000",
                       "store",
                       "restart",
                       "store"}
        << QList<int>{1, 2, 3};
    QTest::newRow("a clock set forward starts the new day at once")
        << QStringList{"at 2024-03-15T10:00:00.000", "store", "store", "at 2024-03-17T10:00:00.000",
                       "store"}
        << QList<int>{1, 2, 1};
    // With the counter's rows gone, the stored orders 1 and 2 are all there is to go by. Starting
    // at 1 again would give two orders of the same day one number, so the count resumes at 3.
    QTest::newRow("a lost counter starts above the day's stored numbers")
        << QStringList{"store", "store", "lose counter", "store", "store"}
        << QList<int>{1, 2, 3, 4};
}

void TestDataAccess::shortNumbersOfTheDay()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, numbers);

    const Product fries = product("prod_fries", "Frites", 200.0);
    QList<int> given;
    QMap<QString, int> numberOf; // order id → number given
    QMap<QString, QDate> dayOf;  // order id → the day whose numbers it took
    QDate latestDay;             // the latest day the clock has shown at a store
    QString lastId;
    int sequence = 0;
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith("store")) {
            // Each store gets a new id, so it can never be refused as a duplicate; only the "fail"
            // step uses an id twice.
            Order placed = order(QStringLiteral("order_%1").arg(++sequence), {line(fries, 1)});
            if (step != "store")
                placed.number = step.section(' ', 1).toInt();
            const Order stored = service().storeOrder(placed);
            QVERIFY(stored.number.has_value());
            given.append(*stored.number);
            numberOf.insert(stored.id, *stored.number);
            // Follows the same rule as the service in a second, simple way: the numbering day
            // moves forward only. An unset QDate sorts before every valid one, so the first store
            // simply takes the clock's day.
            latestDay = std::max(latestDay, m_clock->now().date());
            dayOf.insert(stored.id, latestDay);
            lastId = stored.id;
        } else if (step == "fail") {
            QVERIFY_THROWS_EXCEPTION(sql::DatabaseError,
                                     service().storeOrder(order(lastId, {line(fries, 2)})));
        } else if (step.startsWith("at ")) {
            const std::optional<QDateTime> time = iso_time::parse(step.mid(3));
            QVERIFY(time.has_value());
            m_clock->set(*time);
        } else if (step == "restart") {
            const QString path = service().filePath();
            // The path is fetched before the old service is replaced. initialize() is not called
            // here, so the next operation has to open the file on its own.
            m_service = std::make_unique<DatabaseService>(path);
        } else if (step == "delete last") {
            // The lines are deleted before their order, so that no line is left referring to an
            // order that is gone.
            run(db(), "DELETE FROM order_items WHERE order_id = ?", {lastId});
            run(db(), "DELETE FROM orders WHERE id = ?", {lastId});
            // Keeps the final comparison to the orders that still exist. lastId stays on the
            // deleted order, so a "fail" step straight after this one would find the id free and
            // store it.
            numberOf.remove(lastId);
        } else if (step == "lose counter") {
            run(db(), "DELETE FROM order_numbers");
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
        // A failed store moves the clock as well, so the time of each later step can be worked out
        // from the script alone.
        if (step.startsWith("store") || step == "fail")
            m_clock->advance(1000);
    }
    QCOMPARE(given, numbers);

    // Every order reads back with the number it was given, and no two orders
    // of one numbering day (the latest day the clock had shown) share one.
    QSet<QString> dayAndNumber;
    for (const Order &read : service().getOrders()) {
        QCOMPARE(read.number, std::optional<int>(numberOf.value(read.id)));
        // Joins day and number to one text, for example "2024-03-15#1". The same number may come
        // back on another day, but a second order with the same text breaks the rule.
        const QString key =
            dayOf.value(read.id).toString(Qt::ISODate) + '#' + QString::number(*read.number);
        QVERIFY2(!dayAndNumber.contains(key), qPrintable(key));
        dayAndNumber.insert(key);
    }
    // Checks that no order was left out above. This works because the scripts are short:
    // getOrders() returns at most 100 orders.
    QCOMPARE(dayAndNumber.size(), numberOf.size());
}

void TestDataAccess::storeOrderReturnsTheStoredOrder()
{
    Order placed = order("order_1", {line(product("prod_1", "Frites", 200.0), 2)});
    // Two portions at 200 come to 400, less 40 gives the 360 set below. No promotion with this id
    // has been created, and the order is stored all the same.
    placed.discount = OrderDiscount{"promo_1", "Summer", 40.0};
    placed.totalPrice = 360.0;

    const Order stored = service().storeOrder(placed);
    const Order read = service().getOrders().value(0);
    QCOMPARE(stored.number, std::optional<int>(1));
    QCOMPARE(stored.number, read.number);
    // The time of storing, as read back, not the time the order was built.
    QCOMPARE(stored.createdAt, read.createdAt);
    QCOMPARE(stored.createdAt, kStart);
    // The rest is the order as given, its discount included (for its ticket).
    QCOMPARE(stored.discount, placed.discount);
    QCOMPARE(stored.items, placed.items);
    QCOMPARE(stored.totalPrice, 360.0);

    // createOrder stores the same way and gives the id.
    m_clock->advance(1000);
    QCOMPARE(service().createOrder(order("order_2", {})), "order_2");
    // The second order of the day gets number 2, so createOrder takes its numbers from the same
    // count as storeOrder.
    QCOMPARE(scalar(db(), "SELECT number FROM orders WHERE id = ?", {"order_2"}), qlonglong(2));
}

void TestDataAccess::storingCountsTheAppliedPromotion_data()
{
    // Orders stored one after the other, each "<how> <promotion id or ->":
    // "store" a new order, "duplicate" the last order's id again with other
    // content (refused), "again" the last order as it was (stored before:
    // nothing more), "repeated" a new order with two lines of one product
    // (refused).
    QTest::addColumn<QStringList>("steps");
    // The uses expected for promo_1 alone. Those of promo_2 are worked out from the steps at the
    // end of the test.
    QTest::addColumn<qlonglong>("uses");
    QTest::addColumn<qlonglong>("ordersStored");

    QTest::newRow("an order with the promotion counts one use")
        << QStringList{"store promo_1"} << 1LL << 1LL;
    QTest::newRow("an order without a promotion counts none")
        << QStringList{"store -"} << 0LL << 1LL;
    QTest::newRow("each order counts once")
        << QStringList{"store promo_1", "store -", "store promo_1"} << 2LL << 3LL;
    QTest::newRow("another promotion counts nothing here")
        << QStringList{"store promo_2"} << 0LL << 1LL;
    // An id without a promotion simply finds nothing to count. The order has been paid for at its
    // discounted price, so it must not be refused for that.
    QTest::newRow("a promotion deleted since: the order still stores")
        << QStringList{"store promo_missing"} << 0LL << 1LL;
    QTest::newRow("a refused order (id already stored) counts nothing")
        << QStringList{"store -", "duplicate promo_1"} << 0LL << 1LL;
    QTest::newRow("a refused order (a product twice) counts nothing")
        << QStringList{"repeated promo_1"} << 0LL << 0LL;
    // Sent three times, the order is stored and counted at the first one only. This goes through
    // storeOrderOnce; storeOrder would refuse the repeated id.
    QTest::newRow("the same order sent again counts once")
        << QStringList{"store promo_1", "again promo_1", "again promo_1"} << 1LL << 1LL;
}

void TestDataAccess::storingCountsTheAppliedPromotion()
{
    QFETCH(QStringList, steps);
    QFETCH(qlonglong, uses);
    QFETCH(qlonglong, ordersStored);

    service().createPromotion(promotion("promo_1", "2000000010001", kStart));
    service().createPromotion(promotion("promo_2", "2000000010002", kStart));
    const Product fries = product("prod_fries", "Frites", 200.0);

    QString lastId;
    int sequence = 0;
    for (const QString &step : std::as_const(steps)) {
        // Moves before each step, so the first order is stored at kStart plus one second. The time
        // expected of a repeated order and the check of updated_at both rest on this.
        m_clock->advance(1000);
        const QString how = step.section(' ', 0, 0);
        const QString promotionId = step.section(' ', 1, 1);
        // A duplicate takes over the last id without using up a number of the sequence. The other
        // kinds get a fresh id, which "again" then replaces.
        const QString id = how == "duplicate" ? lastId : QStringLiteral("order_%1").arg(++sequence);
        Order placed = how == "repeated" ? order(id, {line(fries, 1), line(fries, 2)})
                                         : order(id, {line(fries, 1)});
        if (promotionId != "-")
            placed.discount = OrderDiscount{promotionId, "Promo", 20.0};
        if (how == "store") {
            service().storeOrder(placed);
            lastId = id;
        } else if (how == "again") {
            // Restores the id of the first store, which makes the order the same in id and
            // content. The answer must then carry the number and time of that first store, not
            // those of the present moment.
            placed.id = lastId;
            const StoredOrder stored = service().storeOrderOnce(placed);
            QVERIFY(stored.alreadyStored);
            QCOMPARE(stored.order.number, std::optional<int>(1));
            QCOMPARE(stored.order.createdAt, kStart.addMSecs(1000));
            QVERIFY(!db().inTransaction());
        } else {
            // Left here are "duplicate" and "repeated", both refused by a primary key: the first
            // by that of the orders, the second by that of the lines. The promotion's use has to
            // be rolled back with them.
            QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().storeOrder(placed));
            QVERIFY(!db().inTransaction());
        }
    }

    QCOMPARE(count(db(), "orders"), ordersStored);
    // Every stored order has its kitchen ticket, written with it; a refused
    // or repeated one none.
    QCOMPARE(scalar(db(), "SELECT count(*) FROM kitchen_ticket_queue").toLongLong(), ordersStored);
    QCOMPARE(scalar(db(), "SELECT count(*) FROM kitchen_ticket_queue WHERE order_id NOT IN "
                          "(SELECT id FROM orders)")
                 .toLongLong(),
             0LL);
    const QVariantMap row = *service().getPromotion("promo_1");
    // A use is counted in the row of the promotion itself, which starts at 0 in promotion().
    QCOMPARE(row.value("usage_count"), QVariant(uses));
    // Touched only when counted.
    QCOMPARE(row.value("updated_at") == iso_time::format(kStart), uses == 0);
    // The other promotion must stay at 0 unless the script names it, so that a count without the
    // right id would be noticed.
    QCOMPARE(service().getPromotion("promo_2")->value("usage_count"),
             QVariant(qlonglong(steps.contains("store promo_2") ? 1 : 0)));
}

// ---------------------------------------------------------------------------
// Promotions

void TestDataAccess::promotionRowsNewestFirst()
{
    // Created in the order 1, 3, 2 with dates of 1, 3 and 2 February. The list goes by created_at,
    // so neither the order of insertion nor its reverse passes.
    service().createPromotion(promotion("promo_1", "2000000010001", local(2024, 2, 1)));
    service().createPromotion(promotion("promo_3", "2000000010003", local(2024, 2, 3)));
    service().createPromotion(promotion("promo_2", "2000000010002", local(2024, 2, 2)));
    QCOMPARE(ids(service().getAllPromotions()), (QStringList{"promo_3", "promo_2", "promo_1"}));
}

void TestDataAccess::promotionRoundTrip()
{
    Promotion p = promotion("promo_1", "2000000010001", kStart);
    p.productId = QStringLiteral("prod_1");
    // Without a usage limit the column must come back as NULL, not as 0, which could be taken for
    // a limit already reached.
    p.usageLimit.reset();
    service().createPromotion(withCode(p, "12345"));

    const std::optional<QVariantMap> row = service().getPromotion("promo_1");
    QVERIFY(row.has_value());
    // Exactly the table's seventeen columns.
    QCOMPARE(row->size(), 17);
    // The keys of toMap() are the column names, so the expected row is the promotion's own map
    // with the code put in. The comparison thus covers both directions, from promotion to row and,
    // below, from row to promotion.
    QVariantMap expected = p.toMap();
    expected.insert("code", "12345");
    QCOMPARE(*row, expected);
    p.code = QStringLiteral("12345");
    QCOMPARE(Promotion::fromMap(*row), p);
    QVERIFY(row->value("usage_limit").isNull());

    QVERIFY(!service().getPromotion("promo_missing").has_value());
}

void TestDataAccess::promotionByBarcodeFindsInactive()
{
    Promotion p = promotion("promo_1", "2000000010001", kStart);
    // A lookup by barcode does not filter by the active flag. It returns the row with is_active at
    // 0 and leaves it to the caller to tell a promotion that is switched off from one that does
    // not exist.
    p.isActive = false;
    service().createPromotion(p);

    const auto found = service().getPromotionByBarcode("2000000010001");
    QVERIFY(found.has_value());
    QCOMPARE(found->value("id"), "promo_1");
    QCOMPARE(found->value("is_active"), qlonglong(0));
    QVERIFY(!service().getPromotionByBarcode("2000000010002").has_value());
}

void TestDataAccess::promotionByCodeActiveOnly()
{
    Promotion inactive = promotion("promo_1", "2000000010001", kStart);
    inactive.isActive = false;
    service().createPromotion(withCode(inactive, "11111"));
    service().createPromotion(withCode(promotion("promo_2", "2000000010002", kStart), "22222"));

    // Unlike the barcode, a code finds only an active promotion. The one with "11111" is stored
    // but gives the same empty result as an unknown code.
    QVERIFY(!service().getPromotionByCode("11111").has_value());
    const auto found = service().getPromotionByCode("22222");
    QVERIFY(found.has_value());
    QCOMPARE(found->value("id"), "promo_2");
    QCOMPARE(found->value("code"), "22222");
    QVERIFY(!service().getPromotionByCode("33333").has_value());

    // Switched on, the first is found by its code too.
    run(db(), "UPDATE promotions SET is_active = 1 WHERE id = ?", {"promo_1"});
    QCOMPARE(service().getPromotionByCode("11111")->value("id"), "promo_1");
}

void TestDataAccess::usedBarcodeOrCodeRefused_data()
{
    QTest::addColumn<QVariant>("secondBarcode");
    QTest::addColumn<QVariant>("secondCode");
    QTest::addColumn<bool>("refused");

    QTest::newRow("same barcode") << QVariant("2000000010001") << QVariant("22222") << true;
    QTest::newRow("same code") << QVariant("2000000010002") << QVariant("11111") << true;
    QTest::newRow("both differ") << QVariant("2000000010002") << QVariant("22222") << false;
    // NULL is not a used value: SQLite lets a unique column hold it any number of times. The
    // columns of this table are QVariant so that a row can ask for it.
    QTest::newRow("no barcode, no code") << QVariant() << QVariant() << false;
}

void TestDataAccess::usedBarcodeOrCodeRefused()
{
    QFETCH(QVariant, secondBarcode);
    QFETCH(QVariant, secondCode);
    QFETCH(bool, refused);

    service().createPromotion(withCode(promotion("promo_1", "2000000010001", kStart), "11111"));
    // Built without a barcode, which is then overwritten with the value of the data row. A text
    // and a null thus take the same way into the map.
    QVariantMap second = withCode(promotion("promo_2", std::nullopt, kStart), secondCode);
    second.insert("barcode", secondBarcode);

    const auto error = errorOf([&] { service().createPromotion(second); });
    QCOMPARE(error.has_value(), refused);
    if (refused) {
        // The code for a unique column, not for the primary key. The two ids differ, so only the
        // barcode or the code can have caused the refusal.
        QCOMPARE(error->extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
        QCOMPARE(count(db(), "promotions"), 1);
    } else {
        QCOMPARE(count(db(), "promotions"), 2);
    }

    // Two promotions without barcode and code coexist.
    service().createPromotion(promotion("promo_3", std::nullopt, kStart));
    service().createPromotion(promotion("promo_4", std::nullopt, kStart));
}

void TestDataAccess::updatePromotionKeepsCode()
{
    Promotion p = promotion("promo_1", "2000000010001", kStart);
    service().createPromotion(withCode(p, "12345"));

    m_clock->advance(1000);
    p.name = QStringLiteral("Renamed");
    p.type = PromotionType::fixedAmount;
    p.value = 5.0;
    // Clearing the category must reach the table as NULL. The code is treated differently: p
    // carries none, yet the stored "12345" has to stay, so a missing code means unchanged and a
    // missing category means none.
    p.categoryId.reset();
    p.isActive = false;
    p.usageLimit.reset();
    p.updatedAt = m_clock->now();
    service().updatePromotion(p);

    const QVariantMap row = *service().getPromotion("promo_1");
    QCOMPARE(row.value("code"), "12345");
    p.code = QStringLiteral("12345");
    QCOMPARE(Promotion::fromMap(row), p);
    QVERIFY(row.value("category_id").isNull());

    // A row map may set the code too.
    QVariantMap withNewCode = p.toMap();
    withNewCode.insert("code", "54321");
    service().updatePromotion(withNewCode);
    QCOMPARE(service().getPromotion("promo_1")->value("code"), "54321");

    // Updating an id that is not stored changes nothing.
    service().updatePromotion(promotion("promo_missing", std::nullopt, kStart));
    QCOMPARE(count(db(), "promotions"), 1);
}

void TestDataAccess::deletePromotion()
{
    service().createPromotion(promotion("promo_1", "2000000010001", kStart));
    service().createPromotion(promotion("promo_2", "2000000010002", kStart));
    service().deletePromotion("promo_1");
    // An id that is not stored is no error and leaves the other promotion in place.
    service().deletePromotion("promo_missing");
    QCOMPARE(ids(service().getAllPromotions()), QStringList{"promo_2"});
}

void TestDataAccess::incrementPromotionUsage()
{
    service().createPromotion(promotion("promo_1", "2000000010001", kStart));
    m_clock->advance(2000);
    // Two calls in a row must add up to 2, each counting on from the stored value. The clock has
    // moved two seconds, so updated_at shows the use while created_at keeps the time of creation.
    service().incrementPromotionUsage("promo_1");
    service().incrementPromotionUsage("promo_1");
    const QVariantMap row = *service().getPromotion("promo_1");
    QCOMPARE(row.value("usage_count"), qlonglong(2));
    QCOMPARE(row.value("updated_at"), nowText());
    QCOMPARE(row.value("created_at"), iso_time::format(kStart));
}

void TestDataAccess::incrementPromotionUsageOfMissingIdIsSilent()
{
    service().createPromotion(promotion("promo_1", "2000000010001", kStart));
    const QList<QVariantMap> before = rows(db(), "SELECT * FROM promotions");
    m_clock->advance(2000);
    service().incrementPromotionUsage("promo_missing");
    // No row matched, so nothing may have changed. The comparison of all rows adds that updated_at
    // was not touched either, although the clock has moved.
    QCOMPARE(db().changes(), 0);
    QCOMPARE(rows(db(), "SELECT * FROM promotions"), before);
}

void TestDataAccess::unknownPromotionColumnRefused()
{
    QVariantMap row = promotion("promo_1", std::nullopt, kStart).toMap();
    // The keys of a row map stand for column names, and one the table does not have must be
    // refused by both the insert and the update. The count that follows also needs the table to be
    // still there.
    row.insert("discount; DROP TABLE promotions", 1);
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().createPromotion(row));
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().updatePromotion(row));
    QCOMPARE(count(db(), "promotions"), 0);

    QVariantMap noId = promotion("promo_1", std::nullopt, kStart).toMap();
    // Without an id an update has no row to aim at. It must fail rather than do nothing or change
    // every promotion.
    noId.remove("id");
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().updatePromotion(noId));
}

void TestDataAccess::promotionValueRefusedWhenStored_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reason"); // empty: accepted

    // Parts of the messages expected on refusal. The test searches for them in the error text, so
    // rewording a message in the service means changing them here.
    const QString percent = QStringLiteral("from 0 to 100");
    const QString amount = QStringLiteral("0 or more");
    const QString number = QStringLiteral("must be a number");
    QTest::newRow("percentage -1") << "percentage" << QVariant(-1.0) << percent;
    QTest::newRow("percentage 0") << "percentage" << QVariant(0.0) << "";
    QTest::newRow("percentage 100") << "percentage" << QVariant(100.0) << "";
    QTest::newRow("percentage 101") << "percentage" << QVariant(101.0) << percent;
    QTest::newRow("percentage 100.5") << "percentage" << QVariant(100.5) << percent;
    QTest::newRow("fixedAmount -5") << "fixedAmount" << QVariant(-5.0) << amount;
    QTest::newRow("fixedAmount 0") << "fixedAmount" << QVariant(0.0) << "";
    QTest::newRow("fixedAmount 5") << "fixedAmount" << QVariant(5.0) << "";
    // A whole number held as an integer counts as a number just like 5.0, because row maps may
    // carry either.
    QTest::newRow("fixedAmount 5 as an integer") << "fixedAmount" << QVariant(5) << "";
    // Infinity is 0 or more and would pass the range check of an amount. It is refused for not
    // being a usable number, hence the different reason.
    QTest::newRow("fixedAmount infinite")
        << "fixedAmount" << QVariant(std::numeric_limits<double>::infinity()) << number;
    // The text "10" is refused although it would read as a valid percentage: the type of the value
    // counts, not only what it says.
    QTest::newRow("percentage as text") << "percentage" << QVariant(QStringLiteral("10")) << number;
    // The range depends on the type. The same -1 that is refused for a percentage is accepted
    // here.
    QTest::newRow("buyOneGetOne does not use its value") << "buyOneGetOne" << QVariant(-1.0) << "";
}

void TestDataAccess::promotionValueRefusedWhenStored()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    // The reason does double duty: an empty one marks a value that must be accepted.
    const bool refused = !reason.isEmpty();

    // Insert.
    QVariantMap row = withCode(promotion("promo_1", "2000000010001", kStart), "12345");
    row.insert("type", type);
    row.insert("value", value);
    const auto created = errorOf([&] { service().createPromotion(row); });
    QCOMPARE(created.has_value(), refused);
    QCOMPARE(count(db(), "promotions"), refused ? 0 : 1);
    if (created) {
        // The refusal is reported as a failed check, so callers can tell it from a barcode or code
        // already in use, which gives the unique code.
        QCOMPARE(created->extendedCode(), SQLITE_CONSTRAINT_CHECK);
        QVERIFY2(created->message().contains(reason), qPrintable(created->message()));
    }

    // Update of a sound promotion, by the whole row and by the value alone.
    service().createPromotion(promotion("promo_2", "2000000010002", kStart));
    // The row as stored, a percentage of 20, kept to show that a refused update leaves every
    // column alone, the type included.
    const QList<QVariantMap> before =
        rows(db(), "SELECT * FROM promotions WHERE id = ?", {"promo_2"});
    QVariantMap whole = promotion("promo_2", "2000000010002", kStart).toMap();
    whole.insert("type", type);
    whole.insert("value", value);
    QCOMPARE(errorOf([&] { service().updatePromotion(whole); }).has_value(), refused);
    if (refused) {
        QCOMPARE(rows(db(), "SELECT * FROM promotions WHERE id = ?", {"promo_2"}), before);
        // The stored type is "percentage": a bad percentage alone is refused.
        if (type == "percentage") {
            // This map holds no type, so the value can only be judged against the type already
            // stored. For the other types the test would not fit: -5 would be refused here as a
            // percentage, not as an amount.
            const QVariantMap valueOnly{{"id", "promo_2"}, {"value", value}};
            QVERIFY(errorOf([&] { service().updatePromotion(valueOnly); }).has_value());
            QCOMPARE(rows(db(), "SELECT * FROM promotions WHERE id = ?", {"promo_2"}), before);
        }
    } else {
        // An accepted update has to arrive. The type is checked because most of the accepted rows
        // change it from percentage to something else.
        QCOMPARE(scalar(db(), "SELECT type FROM promotions WHERE id = ?", {"promo_2"}), type);
    }
}

// A promotion stored before values were checked (or by another program)
// can still be renamed and switched off; only a new bad value is refused.
void TestDataAccess::storedBadValueMayStillBeRenamed()
{
    QVariantMap bad = promotion("promo_1", "2000000010001", kStart).toMap();
    service().createPromotion(bad);
    // Written straight to the table, past the service. That this succeeds shows that the range is
    // checked by the service's own operations and not by the table.
    run(db(), "UPDATE promotions SET value = 150 WHERE id = ?", {"promo_1"});
    // Read again so that the map holds the 150 as stored. The update below sends it back
    // unchanged, which is what a form that saves the whole row does.
    bad = *service().getPromotion("promo_1");

    bad.insert("name", "Renamed");
    bad.insert("is_active", qlonglong(0));
    service().updatePromotion(bad);
    QCOMPARE(scalar(db(), "SELECT name FROM promotions"), "Renamed");
    QCOMPARE(scalar(db(), "SELECT is_active FROM promotions"), qlonglong(0));

    // 120 is nearer to the allowed range than the stored 150 but still outside it. As it differs
    // from what is stored it counts as a new value and is refused, and the old one stays.
    bad.insert("value", 120.0);
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().updatePromotion(bad));
    QCOMPARE(scalar(db(), "SELECT value FROM promotions"), 150.0);
}

// ---------------------------------------------------------------------------

void TestDataAccess::unopenableFileReachesTheCaller()
{
    {
        // Creates an ordinary file called "blocker". The path used below treats it as a directory,
        // so no database can be opened or created there. The block closes the file before the
        // service is built.
        QFile blocker(m_dir->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Building the service does not open the file, so the error comes from the operations. Each of
    // them is tried on the same object, to show that a failure is reported every time and not only
    // at the first call, by reads and writes alike.
    DatabaseService broken(m_dir->filePath("blocker/restaurant_database.db"));
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, broken.getCategories());
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, broken.getOrders());
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, broken.createOrder(order("order_1", {})));
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, broken.getAllPromotions());
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, broken.incrementPromotionUsage("promo_1"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because a class with Q_OBJECT is defined in this source file, and moc's output for it
// has to be compiled along with it.
QTEST_GUILESS_MAIN(TestDataAccess)
#include "tst_data_access.moc"
