// Orders taken by the kiosk: POST /api/orders on a real KioskServer over a
// database file of its own, through the staff devices' own client. What is
// refused (numbers out of range or not numbers at all, quantities, no line, a
// total that is not its lines less its discount) is refused with 400 and the
// reason before anything is stored; an order sent again after a lost answer
// is answered as the first time and stored once (one row, one use of its
// promotion, one cloud row, one kitchen ticket), and another order under its
// id gets 409. The kiosk's own checkout builds orders that pass the same
// rules, whatever its promotion. A staff device reading the kiosk's lists
// leaves an order it cannot read out and keeps the others.

#include "fakes/fake_kiosk_http.h"
#include "models/app_state.h"
#include "models/iso_time.h"
#include "models/order.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/kiosk/checkout_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/sync/sync_queue.h"
#include "support/client_pairing.h"
#include "support/sql_helpers.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace velmo;

namespace {

// The clock stands at this moment when a test starts. The promotion's dates lie a day on either
// side of it, and the posted order was created thirty seconds before it.
const QDateTime kNow(QDate(2026, 6, 2), QTime(12, 0));

// Two lines, 1550 in all.
QJsonObject postedOrder(const QString &id = QStringLiteral("order_api_1"))
{
    // 2 × 650 + 1 × 250 = 1550, so the order is consistent as it stands. A test that changes a
    // price or a quantity has to change totalPrice with it, or the order is refused for its sum
    // rather than for the value under test.
    return QJsonObject{
        {"id", id},
        {"restaurantId", "restaurant_1"},
        {"totalPrice", 1550.0},
        {"status", "pending"},
        {"createdAt", "2026-06-02T11:59:30.000"},
        {"kioskId", "kiosk_2"},
        {"items", QJsonArray{QJsonObject{{"productId", "prod_burger"},
                                         {"productName", "Burger"},
                                         {"productPrice", 650.0},
                                         {"quantity", 2}},
                             QJsonObject{{"productId", "prod_fries"},
                                         {"productName", "Frites"},
                                         {"productPrice", 250.0},
                                         {"quantity", 1}}}},
    };
}

// Sets `value` at a path of keys and list places ("items/0/quantity").
QJsonValue patched(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    // The path is used up: the value takes the place of what stood here, whatever its type.
    if (path.isEmpty())
        return value;
    const QString key = path.takeFirst();
    if (at.isArray()) {
        // toArray() gives a copy, so the change has to be handed back up. Each level puts the new
        // child into its own copy and returns that.
        QJsonArray array = at.toArray();
        // The place has to exist already, since the array is indexed and not extended. A key that
        // is not a number reads as 0.
        const int index = key.toInt();
        array[index] = patched(array.at(index), path, value);
        return array;
    }
    // A key that is missing gives an empty object here, so a path may add what the order lacks, as
    // the rows that set "discount" or "items/1/options" do.
    QJsonObject object = at.toObject();
    // The key has already been taken off, so an empty path means it was the last one. Undefined
    // drops the key, while null stays in the object as a JSON null.
    if (path.isEmpty() && value.isUndefined())
        object.remove(key);
    else
        object[key] = patched(object.value(key), path, value);
    return object;
}

// An order's changes: path → value (undefined: the key removed).
using Changes = QList<std::pair<QString, QJsonValue>>;

QJsonObject changed(QJsonObject order, const Changes &changes)
{
    // The changes are applied in turn, each to the result of the one before. "items/0/quantity"
    // goes from the order to its list, to the first line, to the quantity.
    for (const auto &[path, value] : changes)
        order = patched(order, path.split(u'/'), value).toObject();
    return order;
}

// A chosen option of a line with this supplement.
QJsonObject option(const QString &optionId, const QJsonValue &priceDelta)
{
    // The supplement is a JSON value and not a double so that a row can also pass null. Adding an
    // option leaves the line's price alone: the row raises productPrice and totalPrice itself.
    return {{"groupId", "extras"},
            {"optionId", optionId},
            {"nameFr", "Supplément " + optionId},
            {"nameEn", "Extra " + optionId},
            {"nameAr", "إضافة"},
            {"priceDelta", priceDelta},
            {"productId", QJsonValue::Null}};
}

// `count` options of 1 each.
QJsonArray options(int count)
{
    // The ids differ (o0, o1, …) and the supplements add up to `count`, so a line carrying the
    // list needs a unit price of at least that much.
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(option(QStringLiteral("o%1").arg(i), 1.0));
    return list;
}

QJsonObject discount(double amount)
{
    // The id is that of the promotion init() stores, whose uses counts() reads. The amount is not
    // taken off the order here: the row lowers totalPrice too.
    return {{"promotionId", "promo_1"}, {"promotionName", "Été"}, {"amount", amount}};
}

Product product(const QString &id, double price, const QString &categoryId)
{
    // The fields not set here keep their defaults. The category is there for promotions limited to
    // one.
    Product p;
    p.id = id;
    p.nameFr = QStringLiteral("Produit ") + id;
    p.price = price;
    p.categoryId = categoryId;
    return p;
}

QVariantMap promotionRow(const QString &type, double value, const QVariant &productId,
                         const QVariant &categoryId)
{
    // The keys are column names, and the same map serves both as a database row and as the
    // promotion applied to a cart. The dates span kNow, so the promotion is running under the test
    // clock, and its uses start at 0.
    return {{"id", "promo_1"},
            {"name", "Été"},
            {"description", "-"},
            {"type", type},
            {"value", value},
            {"product_id", productId},
            {"category_id", categoryId},
            {"start_date", iso_time::format(kNow.addDays(-1))},
            {"end_date", iso_time::format(kNow.addDays(1))},
            {"is_active", 1},
            {"usage_limit", QVariant()},
            {"usage_count", 0},
            {"created_at", iso_time::format(kNow.addDays(-2))},
            {"updated_at", iso_time::format(kNow.addDays(-2))}};
}

} // namespace

// Lets test data hold a Changes in a column and QFETCH read it back. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Changes)

class TestOrderPlacement : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before every data row and cleanup() after it, so each row starts with a
    // new database and counts can be compared with exact numbers.
    void init();
    void cleanup();

    void refusedBeforeAnythingIsStored_data();
    void refusedBeforeAnythingIsStored();
    void takenOrders_data();
    void takenOrders();
    void sentAgain_data();
    void sentAgain();
    void checkoutOrdersPassTheRules_data();
    void checkoutOrdersPassTheRules();
    void checkoutPlacesTheLinesOptions();
    void unreadableOrdersLeftOutOfLists_data();
    void unreadableOrdersLeftOutOfLists();

private:
    // Sends the order through the paired client and blocks until the answer is there.
    HttpClientService::Answer post(const QJsonObject &order);
    // What the file holds: orders, lines, kitchen tickets, cloud rows, the
    // promotion's uses.
    QList<qlonglong> counts();

    // Members are destroyed in reverse order, so this order keeps the directory until last and the
    // database longer than the server built on it, the same order cleanup() follows.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<KioskServer> m_server;
    std::unique_ptr<HttpClientService> m_client;
};

void TestOrderPlacement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The store has to be moved to the test's own file before the next line writes to it, or the
    // setting would land in whatever file was open before.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    // A back-office is configured: every stored order queues its cloud row.
    SettingsStore::instance().setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting),
                                       QStringLiteral("https://127.0.0.1:9/api"));
    // Time moves when a test advances this clock, so stored times do not depend on the machine.
    m_clock = std::make_unique<ManualClock>(kNow);
    // The clock is registered by raw pointer: m_clock has to stay alive until cleanup() takes it
    // out again.
    Clock::setInstance(m_clock.get());
    m_database = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("kiosk.db")));
    // 150 off with no product or category, the amount the rows with a valid partial discount post.
    m_database->createPromotion(promotionRow("fixedAmount", 150, QVariant(), QVariant()));
    m_server = std::make_unique<KioskServer>(*m_database);
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The chosen
    // one is read back below with serverPort().
    QVERIFY(m_server->startServer(QHostAddress::LocalHost, 0));
    m_client = std::make_unique<HttpClientService>();
    // An admin station, paired (the kiosk takes orders from it).
    QVERIFY(test::pairClient(*m_client, *m_server, QStringLiteral("127.0.0.1"),
                             m_dir->filePath(QStringLiteral("device"))));
    // The port is known only once the server listens, so this has to come after startServer().
    m_client->setPort(m_server->serverPort());
    m_client->setKioskIp(QStringLiteral("127.0.0.1"));
}

void TestOrderPlacement::cleanup()
{
    // Taken down in the reverse order of init(): the client before the server it talks to, and the
    // server before the database it was given by reference.
    m_client.reset();
    m_server.reset();
    m_database.reset();
    // Before the clock is destroyed, or the global instance would point to freed memory.
    Clock::setInstance(nullptr);
    m_clock.reset();
    // Takes the store off the test's file before the directory holding that file is deleted.
    SettingsStore::instance().reopen();
    m_dir.reset();
}

HttpClientService::Answer TestOrderPlacement::post(const QJsonObject &order)
{
    // waitFor() runs an event loop until the coroutine ends, so the request can progress while the
    // test waits. An infinite number in the object would be written as null, as JSON has no
    // infinity.
    return QCoro::waitFor(m_client->send("POST", QStringLiteral("/api/orders"),
                                         QJsonDocument(order).toJson(QJsonDocument::Compact),
                                         "application/json"));
}

QList<qlonglong> TestOrderPlacement::counts()
{
    // Read from the server's own database object, so the counts show what a request has stored by
    // the time it is answered.
    sql::Connection &db = m_database->database();
    QList<qlonglong> result;
    // The order of the statements fixes what each place of the result means: sentAgain() replaces
    // place 3 (cloud rows) and checkoutOrdersPassTheRules() reads place 4 (uses).
    for (const char *statement :
         {"SELECT count(*) FROM orders", "SELECT count(*) FROM order_items",
          "SELECT count(*) FROM kitchen_ticket_queue", "SELECT count(*) FROM sync_queue",
          "SELECT usage_count FROM promotions WHERE id = 'promo_1'"})
        result << test::scalar(db, QString::fromLatin1(statement)).toLongLong();
    return result;
}

void TestOrderPlacement::refusedBeforeAnythingIsStored_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("reason");

    const QString price = QStringLiteral("the price must be a number from 0 to 10000000");
    const QString quantity = QStringLiteral("the quantity must be from 1 to 999");
    const QString notTheSum = QStringLiteral("is not the sum of the lines");
    // 1e308 is a finite double and survives JSON as a number, so it meets the range check; the
    // infinite total below fails earlier, when its type is read.
    QTest::newRow("a total of 1e308")
        << Changes{{"totalPrice", 1e308}} << "The total must be a number from 0 to 10000000";
    QTest::newRow("an infinite total, as JSON sends it")
        << Changes{{"totalPrice", QJsonValue::Null}} << "Expected a number for \"totalPrice\"";
    // The total is left at 1550 and no longer fits the lines, yet the price is the reason
    // expected: lines are judged before the sum.
    QTest::newRow("a price of 1e308")
        << Changes{{"items/0/productPrice", 1e308}} << "Line 1 (prod_burger): " + price;
    // 2 × 650 − 250 = 1050: the sum holds, so the price alone is at fault.
    QTest::newRow("a negative price")
        << Changes{{"items/1/productPrice", -250.0}, {"totalPrice", 1050.0}}
        << "Line 2 (prod_fries): " + price;
    QTest::newRow("a price as text")
        << Changes{{"items/0/productPrice", "650"}} << "Expected a number for \"productPrice\"";
    // 6,000,000 is within the price range, but two of them make 12,000,000. The total posted is
    // itself in range, which leaves the line total as the first thing to fail.
    QTest::newRow("a line total out of range")
        << Changes{{"items/0/productPrice", 6'000'000.0}, {"totalPrice", 9'000'000.0}}
        << "Line 1 (prod_burger): the line total must be";
    // 0 × 650 + 250 = 250, so the total agrees with the lines.
    QTest::newRow("no piece") << Changes{{"items/0/quantity", 0}, {"totalPrice", 250.0}}
                              << quantity;
    // −1300 + 250 = −1050 matches the lines but is also out of range for a total. The reason
    // expected is still the quantity.
    QTest::newRow("a negative quantity")
        << Changes{{"items/0/quantity", -2}, {"totalPrice", -1050.0}} << quantity;
    // 1300 + 1000 × 250 = 251300, one piece above the limit of 999; the taken orders include 999.
    QTest::newRow("a thousand pieces")
        << Changes{{"items/1/quantity", 1000}, {"totalPrice", 251300.0}} << quantity;
    QTest::newRow("a fractional quantity")
        << Changes{{"items/1/quantity", 1.5}} << "Expected an integer for \"quantity\"";
    QTest::newRow("no line") << Changes{{"items", QJsonArray()}, {"totalPrice", 0.0}}
                             << "An order needs at least one line";
    QTest::newRow("a total that is not the sum") << Changes{{"totalPrice", 1549.0}} << notTheSum;
    // One cent off is already too much. The row "a total rounded to the cent" among the taken
    // orders shows the difference that is allowed, 0.001.
    QTest::newRow("a total a cent and more away") << Changes{{"totalPrice", 1550.01}} << notTheSum;
    // With 150 off, the total should be 1400 and not the 1550 left in place.
    QTest::newRow("a total without its discount")
        << Changes{{"discount", discount(150)}} << "is not the sum of the lines less the discount";
    // 1600 is more than the 1550 of the lines. The total is given as 0, not −50, so that it stays
    // in range.
    QTest::newRow("a discount above the lines")
        << Changes{{"discount", discount(1600)}, {"totalPrice", 0.0}} << "The discount must be";
    // 1550 − (−50) = 1600 adds up, so the sign of the discount is what gets the order refused.
    QTest::newRow("a negative discount")
        << Changes{{"discount", discount(-50)}, {"totalPrice", 1600.0}} << "The discount must be";
    // 1550 − 150 = 1400 adds up as well; the empty id is the one thing wrong.
    QTest::newRow("a discount of no promotion")
        << Changes{{"discount", QJsonObject{{"promotionId", ""}, {"amount", 150.0}}},
                   {"totalPrice", 1400.0}}
        << "A discount needs its promotion's id";
    QTest::newRow("no id") << Changes{{"id", ""}} << "An order needs an id";
    // Options: the supplements are inside the line's unit price.
    QTest::newRow("a negative supplement")
        << Changes{{"items/1/options", QJsonArray{option("cheese", -100.0)}}}
        << "Line 2 (prod_fries): the supplement of option \"cheese\" must be";
    QTest::newRow("an infinite supplement, as JSON sends it")
        << Changes{{"items/1/options", QJsonArray{option("cheese", QJsonValue::Null)}}}
        << "Expected a number for \"priceDelta\"";
    // One option over the limit, with the rest in order: 250 + 51 = 301 for the line and 1300 +
    // 301 = 1601 in all.
    QTest::newRow("51 options on a line") << Changes{{"items/1/productPrice", 301.0},
                                                     {"items/1/options", options(51)},
                                                     {"totalPrice", 1601.0}}
                                          << "Line 2 (prod_fries): at most 50 options";
    // The supplement of 300 is added without raising the price of 250, which has to include it.
    QTest::newRow("a price below its supplements")
        << Changes{{"items/1/options", QJsonArray{option("cheese", 300.0)}}}
        << "Line 2 (prod_fries): the price (250.00) is below its options' supplements (300.00)";
    QTest::newRow("options that are not a list")
        << Changes{{"items/1/options", QJsonObject{}}} << "Expected a list of options";
    // The first missing key is the one reported; optionId is missing too.
    QTest::newRow("an option without its ids")
        << Changes{{"items/1/options", QJsonArray{QJsonObject{{"priceDelta", 1.0}}}}}
        << "Missing key \"groupId\"";
    // Looks for the field's name in the error, where the status row below looks for the value
    // refused.
    QTest::newRow("an unknown service mode")
        << Changes{{"serviceMode", "delivery"}} << "serviceMode";
    QTest::newRow("an unknown status") << Changes{{"status", "lost"}} << "lost";
}

void TestOrderPlacement::refusedBeforeAnythingIsStored()
{
    QFETCH(Changes, changes);
    QFETCH(QString, reason);
    // Taken before the post, so the comparison holds whatever init() left in the tables.
    const QList<qlonglong> before = counts();

    const HttpClientService::Answer answer = post(changed(postedOrder(), changes));
    QCOMPARE(answer.status, 400);
    const QString error =
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("error")).toString();
    // A 400 alone would not do: the order could have been refused for another reason than the
    // row's.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(counts(), before);
}

void TestOrderPlacement::takenOrders_data()
{
    QTest::addColumn<Changes>("changes");
    // The uses of promo_1 expected afterwards: 1 when the order carries a discount, otherwise 0.
    QTest::addColumn<qlonglong>("uses");
    QTest::newRow("as it is") << Changes{} << 0LL;
    // 3 × 3.333 + 0 = 9.999, which is 10.00 to the cent, so the order is taken.
    QTest::newRow("a total rounded to the cent") << Changes{{"items/0/productPrice", 3.333},
                                                            {"items/0/quantity", 3},
                                                            {"items/1/productPrice", 0.0},
                                                            {"totalPrice", 10.0}}
                                                 << 0LL;
    QTest::newRow("with its discount")
        << Changes{{"discount", discount(150)}, {"totalPrice", 1400.0}} << 1LL;
    // The highest discount possible, equal to the lines: 1550 − 1550 = 0.
    QTest::newRow("all of it discounted")
        << Changes{{"discount", discount(1550)}, {"totalPrice", 0.0}} << 1LL;
    // Prices and a total of 0 are inside their ranges, and no promotion is needed to get there.
    QTest::newRow("nothing to pay") << Changes{{"items/0/productPrice", 0.0},
                                               {"items/1/productPrice", 0.0},
                                               {"totalPrice", 0.0}}
                                    << 0LL;
    // The highest quantity allowed: 1300 + 999 × 250 = 251050.
    QTest::newRow("999 pieces") << Changes{{"items/1/quantity", 999}, {"totalPrice", 251050.0}}
                                << 0LL;
    // A meal (its parts and supplements inside its price) eaten in; a large
    // drink +50, a supplement of 0.
    QTest::newRow("a meal with its options, eaten in")
        << Changes{{"items/0/productId", "prod_meal"},
                   {"items/0/productPrice", 750.0},
                   {"items/0/options",
                    QJsonArray{option("drink_large", 50.0), option("fries", 0.0)}},
                   {"serviceMode", "eatIn"},
                   {"totalPrice", 1750.0}}
        << 0LL;
    // The highest number of options: 250 + 50 × 1 = 300 for the line, 1300 + 300 = 1600 in all.
    QTest::newRow("50 options on a line") << Changes{{"items/1/productPrice", 300.0},
                                                     {"items/1/options", options(50)},
                                                     {"serviceMode", "takeAway"},
                                                     {"totalPrice", 1600.0}}
                                          << 0LL;
    // 2 × 650 + 750 = 2050. The two lines share a product id but must stay two lines, as the test
    // expects two rows in order_items.
    QTest::newRow("one product twice, with other options")
        << Changes{{"items/1/productId", "prod_burger"},
                   {"items/1/productName", "Burger"},
                   {"items/1/options", QJsonArray{option("cheese", 100.0)}},
                   {"items/1/productPrice", 750.0},
                   {"totalPrice", 2050.0}}
        << 0LL;
}

void TestOrderPlacement::takenOrders()
{
    QFETCH(Changes, changes);
    QFETCH(qlonglong, uses);

    const HttpClientService::Answer answer = post(changed(postedOrder(), changes));
    QVERIFY2(answer.status == 200, answer.body.constData());
    // Compared byte for byte, spaces included, as in sentAgain(): the first answer and a repeated
    // one have to be identical.
    QCOMPARE(answer.body, QByteArray(R"({"success": true, "orderId": "order_api_1"})"));
    // The order with its lines, its kitchen ticket, its cloud row and its
    // promotion's use.
    QCOMPARE(counts(), (QList<qlonglong>{1, 2, 1, 1, uses}));
    // Stored as posted: its lines' options and its service mode.
    const Order posted = Order::fromPostedJson(changed(postedOrder(), changes));
    // If nothing was stored, value(0) gives a default order, and the comparison of the lines fails
    // instead of reading past the list.
    const Order stored = m_database->getOrders().value(0);
    QCOMPARE(stored.items, posted.items);
    QCOMPARE(stored.serviceMode, posted.serviceMode);
}

void TestOrderPlacement::sentAgain_data()
{
    // The status the kitchen gives the order between the two posts; empty when it does not touch
    // it.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<Changes>("again");
    QTest::addColumn<int>("status");

    // 1550 − 150 = 1400: a valid order in itself, so it is refused for differing from the stored
    // one and not for its sum.
    const Changes withDiscount{{"discount", discount(150)}, {"totalPrice", 1400.0}};
    QTest::newRow("the same order") << QString() << Changes{} << 200;
    // The creation time is not part of what makes two orders the same.
    QTest::newRow("the same order, sent with another time")
        << QString() << Changes{{"createdAt", "2026-06-02T12:00:05.000"}} << 200;
    // The second post still says "pending" while the stored row says "preparing". It has to count
    // as the same order all the same.
    QTest::newRow("the same order, once the kitchen took it") << "preparing" << Changes{} << 200;
    // 1300 + 2 × 250 = 1800. The totals in these rows are kept right so that the answer is 409 and
    // not 400.
    QTest::newRow("another quantity")
        << QString() << Changes{{"items/1/quantity", 2}, {"totalPrice", 1800.0}} << 409;
    QTest::newRow("another price")
        << QString() << Changes{{"items/1/productPrice", 200.0}, {"totalPrice", 1500.0}} << 409;
    QTest::newRow("another product")
        << QString() << Changes{{"items/1/productId", "prod_x"}} << 409;
    QTest::newRow("another kiosk") << QString() << Changes{{"kioskId", "kiosk_3"}} << 409;
    QTest::newRow("another status") << QString() << Changes{{"status", "ready"}} << 409;
    QTest::newRow("with a discount it did not have") << QString() << withDiscount << 409;
}

// The first post is answered, the answer lost; the client sends it again.
void TestOrderPlacement::sentAgain()
{
    QFETCH(QString, meanwhile);
    QFETCH(Changes, again);
    QFETCH(int, status);

    QCOMPARE(post(postedOrder()).status, 200);
    const QList<qlonglong> once = counts();
    // One order, two lines, one ticket, one cloud row, and no use since the order has no discount.
    QCOMPARE(once, (QList<qlonglong>{1, 2, 1, 1, 0}));
    // The whole row is kept, so that a rewrite of any column shows up at the end.
    const QList<QVariantMap> stored =
        test::rows(m_database->database(), QStringLiteral("SELECT * FROM orders"));
    if (!meanwhile.isEmpty())
        QVERIFY(m_database->updateOrderStatus("order_api_1", statusFromDatabase(meanwhile)));
    // Counted after the status change, which may queue cloud rows of its own; those are not the
    // second post's doing.
    const qlonglong rowsAfterChange =
        test::scalar(m_database->database(), QStringLiteral("SELECT count(*) FROM sync_queue"))
            .toLongLong();
    // Time moves on between the posts, so a row written again would carry other times and fail the
    // last comparison.
    m_clock->advance(20'000);

    const HttpClientService::Answer answer = post(changed(postedOrder(), again));
    QCOMPARE(answer.status, status);
    const QString error =
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("error")).toString();
    if (status == 200)
        QCOMPARE(answer.body, QByteArray(R"({"success": true, "orderId": "order_api_1"})"));
    else
        QVERIFY2(error.contains(QStringLiteral("already stored, with other content")),
                 qPrintable(error));

    // Nothing stored a second time: the same row (number, time, status as
    // the kitchen set it), lines, ticket, cloud rows and uses.
    QList<qlonglong> expected = once;
    // Place 3 is the cloud rows: what was queued up to the second post, and nothing from it.
    expected[3] = rowsAfterChange;
    QCOMPARE(counts(), expected);
    QList<QVariantMap> now =
        test::rows(m_database->database(), QStringLiteral("SELECT * FROM orders"));
    QCOMPARE(now.size(), 1);
    // The status change altered these two columns on purpose. They are checked or set back to
    // their first values, so the rest of the row can be compared whole.
    if (!meanwhile.isEmpty()) {
        QCOMPARE(now[0].value("status").toString(), meanwhile);
        now[0]["status"] = stored[0].value("status");
        now[0]["updated_at"] = stored[0].value("updated_at");
    }
    QCOMPARE(now, stored);
}

void TestOrderPlacement::checkoutOrdersPassTheRules_data()
{
    // An empty type stands for no promotion, and the test then applies none.
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QVariant>("productId");
    QTest::addColumn<QVariant>("categoryId");
    QTest::newRow("no promotion") << QString() << 0.0 << QVariant() << QVariant();
    QTest::newRow("10 % off") << "percentage" << 10.0 << QVariant() << QVariant();
    // 33 % of the cart's 1409.79 is 465.2307, which is no whole number of cents: the order's
    // discount and total still have to agree.
    QTest::newRow("33 % off, not a round amount")
        << "percentage" << 33.0 << QVariant() << QVariant();
    QTest::newRow("50 off") << "fixedAmount" << 50.0 << QVariant() << QVariant();
    // 5000 is above the 1409.79 of the cart. The order passes only if its discount stays within
    // its lines.
    QTest::newRow("more off than the cart costs")
        << "fixedAmount" << 5000.0 << QVariant() << QVariant();
    // The id is that of the second product in the cart, whose line costs 159.80.
    QTest::newRow("15 % off one product")
        << "percentage" << 15.0 << QVariant("drink") << QVariant();
    QTest::newRow("20 off a category")
        << "fixedAmount" << 20.0 << QVariant() << QVariant("cat_sides");
}

// Whatever the promotion, the checkout's order passes the rules the API
// applies; its posted form too, discount and all.
void TestOrderPlacement::checkoutOrdersPassTheRules()
{
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(QVariant, productId);
    QFETCH(QVariant, categoryId);

    AppState state;
    // 3 × 333.33 + 2 × 79.90 + 250 = 1409.79, with prices that binary doubles do not hold exactly.
    state.addToCart(product(QStringLiteral("burger"), 333.33, QStringLiteral("cat_burgers")), 3);
    state.addToCart(product(QStringLiteral("drink"), 79.9, QStringLiteral("cat_drinks")), 2);
    state.addToCart(product(QStringLiteral("fries"), 250.0, QStringLiteral("cat_sides")), 1);
    // The promotion applied has the id promo_1 but the row's own type and value, while the one
    // init() stored stays at 150 off. What they share is the id, under which the uses are counted.
    if (!type.isEmpty())
        QVERIFY(state.applyPromotion(promotionRow(type, value, productId, categoryId)));

    const Order order = CheckoutController::buildOrder(state);
    // The rules are asked directly first, so a failure here points to the checkout and not to
    // storage or the network.
    QCOMPARE(order.placementProblem(), std::nullopt);
    // A discount is present exactly when a promotion was applied; without one it is absent, not 0.
    QCOMPARE(order.discount.has_value(), !type.isEmpty());

    // The first order goes into the database without HTTP, and its copy below goes through the
    // API.
    LocalStaffData local(*m_database);
    const StaffResult<Order> placed = local.placeOrderNow(order);
    QVERIFY2(placed.ok(), qPrintable(placed.reason));
    // The wire form of another such order is taken by the API as well.
    Order posted = order;
    // Under the same id the API would take it for the first order sent again and store nothing, so
    // the uses below would stay at 1.
    posted.id = order.id + QStringLiteral("_api");
    const HttpClientService::Answer answer = post(posted.toPostedJson());
    QVERIFY2(answer.status == 200, answer.body.constData());
    // One use for each of the two orders placed, or none without a promotion.
    QCOMPARE(counts().value(4), type.isEmpty() ? 0 : 2);
}

// Two lines of one burger with other options, and a meal: the order the
// checkout places keeps each line's options, stored and read back.
void TestOrderPlacement::checkoutPlacesTheLinesOptions()
{
    // The supplement and the optional product are what matter in these options; the texts all
    // repeat the option's id.
    const auto chosen = [](const QString &group, const QString &option, double delta,
                           const std::optional<QString> &productId = std::nullopt) {
        return ChosenOption{group, option, option, option, option, delta, productId};
    };
    AppState state;
    const Product burger = product(QStringLiteral("burger"), 450.0, QStringLiteral("cat_burgers"));
    // The supplement is added to the unit price: 450 + 150 = 600, twice.
    state.addToCart(burger, 2, {chosen(QStringLiteral("size"), QStringLiteral("large"), 150.0)});
    // The same burger without options must not join the line above, as their prices and options
    // differ.
    state.addToCart(burger, 1);
    state.addToCart(
        product(QStringLiteral("meal"), 700.0, QStringLiteral("cat_meals")), 1,
        {chosen(QStringLiteral("burger"), QStringLiteral("classic"), 0.0, QStringLiteral("burger")),
         chosen(QStringLiteral("drink"), QStringLiteral("cola_large"), 50.0,
                QStringLiteral("cola"))});

    const Order order = CheckoutController::buildOrder(state);
    QCOMPARE(order.placementProblem(), std::nullopt);
    QCOMPARE(order.items, state.cart().items());
    // 1200 + 450 + 750 = 2400, where the meal's 750 is 700 + 0 + 50.
    QCOMPARE(order.totalPrice, 2 * 600.0 + 450.0 + 750.0);
    LocalStaffData local(*m_database);
    const StaffResult<Order> placed = local.placeOrderNow(order);
    QVERIFY2(placed.ok(), qPrintable(placed.reason));
    const QList<Order> stored = m_database->getOrders();
    // Found by the id the checkout gave it, so the test does not rely on the order of the list.
    const auto it = std::find_if(stored.cbegin(), stored.cend(),
                                 [&order](const Order &o) { return o.id == order.id; });
    QVERIFY(it != stored.cend());
    QCOMPARE(it->items.size(), 3);
    // Compared place by place, so the lines also have to come back in the order they had in the
    // cart.
    for (qsizetype i = 0; i < 3; ++i) {
        QCOMPARE(it->items.at(i).options, order.items.at(i).options);
        QCOMPARE(it->items.at(i).product.price, order.items.at(i).product.price);
    }
}

void TestOrderPlacement::unreadableOrdersLeftOutOfLists_data()
{
    QTest::addColumn<QByteArray>("path");
    // Picks the call to make. The last two rows share a path, so the path alone would not tell
    // them apart.
    QTest::addColumn<int>("operation");
    QTest::newRow("open orders") << QByteArray("/api/orders/open") << 0;
    QTest::newRow("latest orders") << QByteArray("/api/orders") << 1;
    QTest::newRow("orders of a period") << QByteArray("/api/orders") << 2;
}

// One order of the list cannot be read (an infinite total, sent as null;
// a status no one knows; an entry that is no object): the staff device
// shows the others rather than nothing at all.
void TestOrderPlacement::unreadableOrdersLeftOutOfLists()
{
    QFETCH(QByteArray, path);
    QFETCH(int, operation);

    // Starts from a valid order in the kiosk's own form and overwrites the two fields afterwards,
    // as the JSON can hold a null total or an unknown status that an Order could not supply.
    const auto kioskOrder = [](const QString &id, const QJsonValue &total, const QString &status) {
        Order order = Order::fromPostedJson(postedOrder(id));
        QJsonObject json = order.toKioskJson();
        json.insert("totalPrice", total);
        json.insert("status", status);
        return json;
    };
    // Five entries, of which the second, third and fourth cannot be read. A good one stands at
    // each end, so a reader that stops at the first bad entry loses order_4.
    const QJsonArray list{kioskOrder("order_1", 1550.0, "pending"),
                          kioskOrder("order_2", QJsonValue::Null, "pending"),
                          kioskOrder("order_3", 1550.0, "lost"), 7,
                          kioskOrder("order_4", 1550.0, "ready")};
    // A fake server stands in for the kiosk because the list has to contain entries that are
    // broken on purpose.
    test::FakeKioskHttp fake;
    QVERIFY(fake.listen());
    fake.setAnswer("GET", path, 200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    HttpClientService client;
    client.setPort(fake.port());
    client.setKioskIp(fake.host());
    KioskStaffData kiosk(client);

    StaffResult<QList<Order>> read;
    if (operation == 0)
        read = QCoro::waitFor(kiosk.openOrders());
    else if (operation == 1)
        read = QCoro::waitFor(kiosk.latestOrders());
    else
        read = QCoro::waitFor(kiosk.ordersBetween(QDateTime(QDate(2026, 6, 2), QTime(0, 0)),
                                                  QDateTime(QDate(2026, 6, 3), QTime(0, 0))));
    // Leaving entries out does not make the read a failure.
    QVERIFY2(read.ok(), qPrintable(read.reason));
    QStringList ids;
    for (const Order &order : std::as_const(read.value))
        ids << order.id;
    // The readable orders keep the order in which they were sent.
    QCOMPARE(ids, (QStringList{"order_1", "order_4"}));
    // The query is cut off before comparing, since a call may add parameters such as the period's
    // bounds.
    QCOMPARE(fake.requests().constFirst().path.split('?').constFirst(), path);
}

// Runs the tests with a QCoreApplication: the event loop that networking needs, and no display.
QTEST_GUILESS_MAIN(TestOrderPlacement)
#include "tst_order_placement.moc"
