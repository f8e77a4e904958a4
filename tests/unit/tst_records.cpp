/*
 * Checks how catalogue and order records are read from and written to three forms: database rows,
 * the kiosk's JSON and the JSON posted to the server, along with the time, identifier and status
 * helpers they rest on. Fixture builders supply a good record, each test changes one thing in it,
 * and the result must be either an equal record or a RecordError. Many JSON cases go through real
 * JSON text, so that number literals meet the parser as written. Expected times are local times,
 * so the tables depend on the time zone that is set before the first test runs.
 */
#include "models/cart_item.h"
#include "models/category.h"
#include "models/ids.h"
#include "models/iso_time.h"
#include "models/order.h"
#include "models/order_status.h"
#include "models/product.h"
#include "models/record_error.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <ctime>

using namespace velmo;

namespace {

// Builds a time in the process's local zone; month and day count from 1. The data functions run
// after initTestCase(), so the zone fixed there already applies to the times built in the tables.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Stops the whole run with qFatal on malformed text or a top level that is not an object: that is
// a mistake in the test data, and must not pass for a RecordError from a reader.
QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON in test: %s", text.constData());
    return document.object();
}

// The object with the string value "@" of one key replaced by a JSON literal,
// so that the value goes through the JSON parser as written.
QJsonObject withLiteral(const QJsonObject &object, const QByteArray &literal)
{
    // The quotes are part of the searched text, so the literal takes the place of the whole
    // string: {"number":"@"} with 4.5 becomes {"number":4.5}. Each "@" value in the object is
    // replaced, so a fixture should hold the mark once.
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    text.replace("\"@\"", literal);
    return parseObject(text);
}

// Holds the same values as productRow(), field by field, because productFromRow() compares the
// two. Change one and the other must follow.
Product sampleProduct()
{
    Product p;
    p.id = QStringLiteral("prod_1");
    p.nameFr = QStringLiteral("Frites");
    p.nameEn = QStringLiteral("Fries");
    p.nameAr = QStringLiteral("بطاطس");
    p.descriptionFr = QStringLiteral("Croustillantes");
    p.descriptionEn = QStringLiteral("Crispy");
    p.descriptionAr = QStringLiteral("مقرمشة");
    // This price, like 2.5 and 1.25 below, has an exact binary form, so products such as 250.5 × 3
    // = 751.5 carry no rounding error into the comparisons.
    p.price = 250.5;
    p.imageUrl = QStringLiteral("C:/images/fries.png");
    p.categoryId = QStringLiteral("cat_1");
    p.isAvailable = false;
    return p;
}

// A row as the database hands it over: column names as keys, integers as qlonglong, an empty
// column as an invalid QVariant. The barcode and the two timestamps have no counterpart in
// sampleProduct(), so reading this row also shows that such columns do no harm.
QVariantMap productRow()
{
    return {
        {"id", "prod_1"},
        {"name_fr", "Frites"},
        {"name_en", "Fries"},
        {"name_ar", "بطاطس"},
        {"description_fr", "Croustillantes"},
        {"description_en", "Crispy"},
        {"description_ar", "مقرمشة"},
        {"price", 250.5},
        {"image_url", "C:/images/fries.png"},
        {"category_id", "cat_1"},
        {"barcode", QVariant()},
        {"is_available", qlonglong(0)},
        {"created_at", "2024-01-15T14:30:05.007"},
        {"updated_at", "2024-01-15T14:30:05.007"},
    };
}

// The number and service_mode columns are left out here; tests that need them add them. The total
// of 12.5 deliberately differs from the 7.5 of orderItemRow(), which lets orderFromRow() tell a
// total that is read from one that is summed.
QVariantMap orderRow()
{
    return {
        {"id", "order_1705325405007"},
        {"restaurant_id", "restaurant_1"},
        {"total_price", 12.5},
        {"status", "ready"},
        {"kiosk_id", "kiosk_1"},
        {"created_at", "2024-01-15T14:30:05.007"},
        {"updated_at", "2024-01-15T14:31:00.000"},
    };
}

// The id is the order id and the product id joined by an underscore, and the total is 2.5 × 3 =
// 7.5. There is no options column, which a reader has to take as a line without options.
QVariantMap orderItemRow()
{
    return {
        {"id", "order_1705325405007_prod_1"},
        {"order_id", "order_1705325405007"},
        {"product_id", "prod_1"},
        {"product_name", "Frites"},
        {"product_price", 2.5},
        {"quantity", qlonglong(3)},
        {"total_price", 7.5},
    };
}

// An order whose lines are line products, so that both JSON forms carry it
// whole.
Order sampleOrder()
{
    Order o;
    o.id = QStringLiteral("order_1705325405007");
    o.restaurantId = QStringLiteral("restaurant_1");
    o.items = {CartItem{Product::lineProduct("prod_1", "Frites", 2.5), 3},
               CartItem{Product::lineProduct("prod_2", "Coca", 1.25), 2}};
    // Set by hand to match the lines: 2.5 × 3 + 1.25 × 2 = 10.0. It is a plain field, so a test
    // that changes the lines has to set it again if it needs the sum to hold.
    o.totalPrice = 10.0;
    o.status = OrderStatus::preparing;
    // With local time one hour ahead of UTC this is 1705325405007 ms since the epoch, the number
    // in the order id.
    o.createdAt = local(2024, 1, 15, 14, 30, 5, 7);
    o.kioskId = QStringLiteral("kiosk_1");
    return o;
}

// Comparing complete sorted key lists makes a test fail on an extra key as well as on a missing
// one, whatever order the object lists them in.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Takes its list by value, so a braced list of names can be passed straight in, in whatever order
// reads best.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// QtTest runs the private slots as tests, after initTestCase(). A slot whose name ends in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once for
// each row and picks up its columns with QFETCH.
class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void isoFormat_data();
    void isoFormat();
    void isoParse_data();
    void isoParse();
    void isoParseOrThrow();

    void ids();
    void orderNumber_data();
    void orderNumber();

    void statusNames();
    void statusReaders_data();
    void statusReaders();

    void categoryConversions();
    void productFromRow();
    void productAvailability_data();
    void productAvailability();
    void productJsonForms();
    void lineProduct();
    void badRowNumbers_data();
    void badRowNumbers();

    void orderItemRows();
    void orderFromRow();
    void orderFromRowStatus_data();
    void orderFromRowStatus();
    void copyWithKeepsEverythingElse();

    void kioskJsonUnitPrice_data();
    void kioskJsonUnitPrice();
    void kioskJsonShape();
    void postedJsonShape();
    void orderJsonRoundTrips();
    void shortNumberFromJson_data();
    void shortNumberFromJson();
    void shortNumberFromRow_data();
    void shortNumberFromRow();
    void displayNumber_data();
    void displayNumber();
    void badOrderJson_data();
    void badOrderJson();
    void jsonIntegers_data();
    void jsonIntegers();
    void jsonPrices_data();
    void jsonPrices();
    void optionsAndServiceModeTravel();
    void serviceModeForms_data();
    void serviceModeForms();
    void optionsColumn_data();
    void optionsColumn();
    void digestOfOptionsAndServiceMode();
};

// Runs once before the tests and their tables. If its check fails, QtTest runs none of the tests,
// so a wrong zone shows up here and not as many puzzling time differences.
void RecordsTest::initTestCase()
{
    // A fixed zone, one hour ahead of UTC all year, so that offsets in the
    // parse table have one known local answer.
    qputenv("TZ", "Africa/Algiers");
    ::tzset();
    // A July date is used because a zone with summer time could show one hour in winter and two in
    // July. It also proves that the zone name was found and took effect.
    QCOMPARE(local(2024, 7, 1, 12).offsetFromUtc(), 3600);
}

// --- ISO-8601 time ----------------------------------------------------------

void RecordsTest::isoFormat_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    QTest::newRow("milliseconds padded")
        << local(2024, 1, 15, 14, 30, 5, 7) << "2024-01-15T14:30:05.007";
    QTest::newRow("whole second keeps .000")
        << local(2024, 12, 31, 23, 59, 59) << "2024-12-31T23:59:59.000";
    // 13:30:05.250 UTC is 14:30:05.250 one hour further east. The text carries no zone mark, so it
    // can be read back correctly only as local time.
    QTest::newRow("utc shown as local time")
        << QDateTime(QDate(2024, 1, 15), QTime(13, 30, 5, 250), Qt::UTC)
        << "2024-01-15T14:30:05.250";
    // The offset is in seconds, here one hour behind UTC: 23:00 there is 00:00 UTC on the 16th and
    // 01:00 local, so the date changes too.
    QTest::newRow("offset shown as local time")
        << QDateTime(QDate(2024, 1, 15), QTime(23, 0), Qt::OffsetFromUTC, -3600)
        << "2024-01-16T01:00:00.000";
    QTest::newRow("invalid") << QDateTime() << "";
}

// Checks the text, then reads it back. QDateTime compares instants, so the UTC and offset rows
// also match although the parsed value is in local time.
void RecordsTest::isoFormat()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(iso_time::format(time), expected);
    // An invalid time formats to empty text, which the parser refuses, so there is nothing to read
    // back for that row.
    if (time.isValid())
        QCOMPARE(iso_time::parse(expected), std::optional<QDateTime>(time));
}

// Rows with a valid time list the accepted spellings, those with an invalid one the refused
// spellings. Text without a zone is taken as local time; text with Z or an offset is converted to
// local time.
void RecordsTest::isoParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: not readable

    const QDateTime none;
    QTest::newRow("date only") << "2024-01-15" << local(2024, 1, 15);
    QTest::newRow("T, milliseconds")
        << "2024-01-15T14:30:05.007" << local(2024, 1, 15, 14, 30, 5, 7);
    QTest::newRow("space separator") << "2024-01-15 14:30:05" << local(2024, 1, 15, 14, 30, 5);
    QTest::newRow("without seconds") << "2024-01-15T14:30" << local(2024, 1, 15, 14, 30);
    // The digit is a decimal fraction: .5 means 500 ms, not 5 ms.
    QTest::newRow("one fraction digit")
        << "2024-01-15T14:30:05.5" << local(2024, 1, 15, 14, 30, 5, 500);
    QTest::newRow("microseconds truncated")
        << "2024-01-15T14:30:05.123456" << local(2024, 1, 15, 14, 30, 5, 123);
    // Digits past the third are cut off. Rounding would give 14:30:06.000 and so move the time
    // into the next second.
    QTest::newRow("nanoseconds not rounded")
        << "2024-01-15T14:30:05.999999999" << local(2024, 1, 15, 14, 30, 5, 999);
    QTest::newRow("Z") << "2024-01-15T14:30:05Z" << local(2024, 1, 15, 15, 30, 5);
    QTest::newRow("Z with microseconds")
        << "2024-01-15T14:30:05.123456Z" << local(2024, 1, 15, 15, 30, 5, 123);
    // The offset is subtracted to reach UTC, then the local hour added: 14:30 − 2:00 = 12:30 UTC,
    // 13:30 local.
    QTest::newRow("+02:00") << "2024-01-15T14:30:05+02:00" << local(2024, 1, 15, 13, 30, 5);
    // A negative offset goes the other way, half hours included: 14:30 + 3:30 = 18:00 UTC, 19:00
    // local.
    QTest::newRow("-03:30") << "2024-01-15T14:30:05-03:30" << local(2024, 1, 15, 19, 0, 5);
    // 23:30 one hour behind UTC is 00:30 UTC on the 16th, so the local answer of 01:30 also falls
    // on the next day.
    QTest::newRow("offset across midnight")
        << "2024-01-15T23:30:00-01:00" << local(2024, 1, 16, 1, 30);
    QTest::newRow("basic form") << "20240115T143005Z" << local(2024, 1, 15, 15, 30, 5);
    // Hour 24 stands for midnight at the end of the day and becomes 00:00 of the next one. It is
    // allowed with zero minutes; the 24:30 row below must be refused.
    QTest::newRow("24:00 ends the day") << "2024-01-15T24:00:00" << local(2024, 1, 16);
    QTest::newRow("leap day") << "2024-02-29" << local(2024, 2, 29);

    // From here on the text must give no time at all. Impossible dates are not carried over, so 30
    // February does not become 1 March, and text before or after a good date spoils the whole.
    QTest::newRow("empty") << "" << none;
    QTest::newRow("garbage") << "garbage" << none;
    QTest::newRow("french date") << "15/01/2024" << none;
    QTest::newRow("month 13") << "2024-13-01" << none;
    QTest::newRow("february 30") << "2024-02-30" << none;
    QTest::newRow("not a leap year") << "2023-02-29" << none;
    QTest::newRow("hour 25") << "2024-01-15T25:00" << none;
    QTest::newRow("24:30") << "2024-01-15T24:30" << none;
    QTest::newRow("minute 60") << "2024-01-15T14:60" << none;
    QTest::newRow("T without time") << "2024-01-15T" << none;
    QTest::newRow("one-digit offset") << "2024-01-15T14:30:05+2" << none;
    QTest::newRow("zone without time") << "2024-01-15Z" << none;
    QTest::newRow("leading space") << " 2024-01-15" << none;
    QTest::newRow("trailing text") << "2024-01-15T14:30:05.007 extra" << none;
    QTest::newRow("one-digit month") << "2024-1-15" << none;
}

void RecordsTest::isoParse()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> parsed = iso_time::parse(text);
    if (!expected.isValid()) {
        // The message names the time that was wrongly read. The inner test keeps it from
        // dereferencing the optional when that is empty, as it is when the row passes.
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
        return;
    }
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, expected);
    // Equality of the instant is not enough: 14:30 UTC equals 15:30 local, yet shows another hour.
    // The zone kind and the clock time are therefore checked separately.
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed->time(), expected.time());
}

// Good text gives the same value as parse(); text for which parse() returns nothing becomes a
// RecordError, the error the record readers report.
void RecordsTest::isoParseOrThrow()
{
    QCOMPARE(iso_time::parseOrThrow("2024-01-15T14:30:05.007"), local(2024, 1, 15, 14, 30, 5, 7));
    QVERIFY_THROWS_EXCEPTION(RecordError, iso_time::parseOrThrow("yesterday"));
    QVERIFY_THROWS_EXCEPTION(RecordError, iso_time::parseOrThrow(""));
}

// --- Identifiers -------------------------------------------------------------

void RecordsTest::ids()
{
    // The clock stands still at a known millisecond until advance() is called, so the generated
    // ids can be compared with fixed texts.
    ManualClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000));
    Clock::setInstance(&clock);
    // A failed QCOMPARE returns from the function at once, so the reset hangs on a guard. Being
    // declared after the clock, it runs before the clock is destroyed, and the global instance is
    // not left pointing at a dead local variable.
    const auto restore = qScopeGuard([] { Clock::setInstance(nullptr); });

    QCOMPARE(makeId("order_"), QStringLiteral("order_1700000000000"));
    clock.advance(42);
    // Exactly 42 ms later than the id above: an id is the prefix followed by the clock's
    // milliseconds at the moment of the call.
    QCOMPARE(makeId("prod_"), QStringLiteral("prod_1700000000042"));
    QCOMPARE(makeId(""), QStringLiteral("1700000000042"));

    // A line id has no time of its own. It follows from the order id and the product id, so the
    // same pair gives the same id again.
    QCOMPARE(orderLineId("order_1700000000000", "prod_17"),
             QStringLiteral("order_1700000000000_prod_17"));
}

// The number is whatever follows the last underscore: "a_b_c" gives "c". Without an underscore the
// whole id is used, and nothing needs to be left after one.
void RecordsTest::orderNumber_data()
{
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("order id") << "order_1700000000000"
                              << "1700000000000";
    QTest::newRow("last part only") << "a_b_c"
                                    << "c";
    QTest::newRow("no underscore") << "1700000000000"
                                   << "1700000000000";
    QTest::newRow("trailing underscore") << "order_"
                                         << "";
    QTest::newRow("empty") << ""
                           << "";
}

void RecordsTest::orderNumber()
{
    QFETCH(QString, orderId);
    QFETCH(QString, expected);
    // The namespace is needed: inside this class the plain name finds the test method, which takes
    // no arguments.
    QCOMPARE(velmo::orderNumber(orderId), expected);
}

// --- Order status ------------------------------------------------------------

void RecordsTest::statusNames()
{
    const QList<std::pair<OrderStatus, QString>> all{{OrderStatus::pending, "pending"},
                                                     {OrderStatus::preparing, "preparing"},
                                                     {OrderStatus::ready, "ready"},
                                                     {OrderStatus::completed, "completed"}};
    // Checks both directions, because the name written for a status has to be read back as the
    // same status.
    for (const auto &[status, name] : all) {
        QCOMPARE(statusName(status), name);
        QCOMPARE(statusFromName(name), std::optional(status));
    }
}

// Names must match exactly: another case or a leading space makes a text unknown. The status is
// kept as an int so that -1 can mark the rows that name none.
void RecordsTest::statusReaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: names no status

    QTest::newRow("pending") << "pending" << int(OrderStatus::pending);
    QTest::newRow("preparing") << "preparing" << int(OrderStatus::preparing);
    QTest::newRow("ready") << "ready" << int(OrderStatus::ready);
    QTest::newRow("cancelled") << "cancelled" << int(OrderStatus::cancelled);
    QTest::newRow("completed") << "completed" << int(OrderStatus::completed);
    QTest::newRow("unknown") << "lost" << -1;
    QTest::newRow("case differs") << "Ready" << -1;
    QTest::newRow("surrounding space") << " ready" << -1;
    QTest::newRow("empty") << "" << -1;
}

// Four readers share the same names and differ in what they do with an unknown one. The plain
// lookup returns nothing, the database reader falls back to pending, and the readers for server
// requests and kiosk JSON throw.
void RecordsTest::statusReaders()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    if (expected < 0) {
        QVERIFY(!statusFromName(text));
        // Stored rows stay readable with a status nobody knows, whereas the same text arriving as
        // JSON is refused below.
        QCOMPARE(statusFromDatabase(text), OrderStatus::pending);
        QVERIFY_THROWS_EXCEPTION(RecordError, statusFromServerRequest(text));
        QVERIFY_THROWS_EXCEPTION(RecordError, statusFromKioskJson(text));
        return;
    }
    const auto status = OrderStatus(expected);
    QCOMPARE(statusFromName(text), std::optional(status));
    QCOMPARE(statusFromDatabase(text), status);
    QCOMPARE(statusFromServerRequest(text), status);
    QCOMPARE(statusFromKioskJson(text), status);
}

// --- Catalogue ---------------------------------------------------------------

void RecordsTest::categoryConversions()
{
    // The created_at column has no field in Category and is passed over by the reader.
    const QVariantMap row{{"id", "cat_1"},
                          {"name_fr", "Boissons"},
                          {"name_en", "Drinks"},
                          {"name_ar", "مشروبات"},
                          {"image_url", ""},
                          {"sort_order", qlonglong(3)},
                          {"created_at", "2024-01-15"}};
    const Category category = Category::fromRow(row);
    QCOMPARE(category.id, QStringLiteral("cat_1"));
    QCOMPARE(category.nameFr, QStringLiteral("Boissons"));
    QCOMPARE(category.nameEn, QStringLiteral("Drinks"));
    QCOMPARE(category.nameAr, QStringLiteral("مشروبات"));
    QCOMPARE(category.imageUrl, QString());
    QCOMPARE(category.sortOrder, 3);

    const QJsonObject json = category.toJson();
    // Exact key list: a key added to the JSON form has to be added here too.
    QCOMPARE(sortedKeys(json),
             sorted({"id", "nameFr", "nameEn", "nameAr", "imageUrl", "sortOrder"}));
    QCOMPARE(json.value("sortOrder"), QJsonValue(3));
    QCOMPARE(json.value("nameAr"), QJsonValue(QStringLiteral("مشروبات")));

    // Goes through text, not just the object in memory, so that the Arabic name and the number are
    // also encoded and parsed.
    const QByteArray text = QJsonDocument(json).toJson();
    QCOMPARE(Category::fromJson(parseObject(text)), category);

    QJsonObject missing = json;
    // A missing name is an error; it is not read as an empty name.
    missing.remove("nameEn");
    QVERIFY_THROWS_EXCEPTION(RecordError, Category::fromJson(missing));
}

void RecordsTest::productFromRow()
{
    // One comparison covers the fields that Product's equality looks at, so the expected values
    // live in sampleProduct().
    const Product product = Product::fromRow(productRow());
    QCOMPARE(product, sampleProduct());
}

// Availability means a numeric value equal to 1, whether it is stored as an integer or a real.
// QVariant::toBool() would not do: it also gives true for 2, -1, "1", "true" and a bool, which
// have to read as not available here. Odd values do not raise an error.
void RecordsTest::productAvailability_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1 as read from SQLite") << QVariant(qlonglong(1)) << true;
    QTest::newRow("1 as int") << QVariant(1) << true;
    QTest::newRow("1 as REAL") << QVariant(1.0) << true;
    QTest::newRow("0") << QVariant(qlonglong(0)) << false;
    QTest::newRow("2") << QVariant(qlonglong(2)) << false;
    QTest::newRow("-1") << QVariant(qlonglong(-1)) << false;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
    QTest::newRow("bool true") << QVariant(true) << false;
    QTest::newRow("null") << QVariant() << false;
}

void RecordsTest::productAvailability()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    QVariantMap row = productRow();
    // Replaces the 0 that productRow() holds. The null row stays in the map as a key with an empty
    // value.
    row.insert("is_available", value);
    QCOMPARE(Product::fromRow(row).isAvailable, expected);
}

void RecordsTest::productJsonForms()
{
    Product product = sampleProduct();

    const QJsonObject full = product.toJson();
    QCOMPARE(sortedKeys(full), sorted({"id", "nameFr", "nameEn", "nameAr", "descriptionFr",
                                       "descriptionEn", "descriptionAr", "price", "imageUrl",
                                       "categoryId", "isAvailable", "optionGroups", "allergens"}));
    // None of either: an empty list, an empty object (not declared).
    QCOMPARE(full.value("optionGroups"), QJsonValue(QJsonArray()));
    QCOMPARE(full.value("allergens"), QJsonValue(QJsonObject()));
    // The type is checked first because QJsonValue::toBool() returns false for a value that is no
    // boolean, so a 0 would pass the next line.
    QVERIFY(full.value("isAvailable").isBool());
    QCOMPARE(full.value("isAvailable").toBool(), false);
    QCOMPARE(full.value("price"), QJsonValue(250.5));
    QCOMPARE(Product::fromJson(parseObject(QJsonDocument(full).toJson())), product);

    // The sample is not available, so a second round with the flag set catches a reader that
    // returns a fixed value.
    product.isAvailable = true;
    QCOMPARE(Product::fromJson(product.toJson()), product);

    // Seven of the full form's thirteen keys. Besides what is named below, option groups and
    // allergens are left out as well.
    const QJsonObject shortForm = product.toShortJson();
    QCOMPARE(sortedKeys(shortForm),
             sorted({"id", "nameFr", "nameEn", "nameAr", "price", "imageUrl", "categoryId"}));
    QCOMPARE(shortForm.value("nameAr").toString(), product.nameAr);
    QCOMPARE(shortForm.value("categoryId").toString(), product.categoryId);

    // The short form lacks the descriptions and the flag.
    QVERIFY_THROWS_EXCEPTION(RecordError, Product::fromJson(shortForm));
    // The flag must be a JSON boolean; the text "true" is refused and not converted. A database
    // row is more lenient, as productAvailability() shows.
    QJsonObject flagAsText = full;
    flagAsText.insert("isAvailable", "true");
    QVERIFY_THROWS_EXCEPTION(RecordError, Product::fromJson(flagAsText));
}

// An order line knows a product by id, one name and a price. The name is put into all three
// languages, the product counts as available and the rest stays empty, which is why reading a line
// back cannot restore a full catalogue product.
void RecordsTest::lineProduct()
{
    const Product p = Product::lineProduct("prod_9", "Burger", 4.75);
    QCOMPARE(p.id, QStringLiteral("prod_9"));
    QCOMPARE(p.nameFr, QStringLiteral("Burger"));
    QCOMPARE(p.nameEn, QStringLiteral("Burger"));
    QCOMPARE(p.nameAr, QStringLiteral("Burger"));
    QVERIFY(p.descriptionFr.isEmpty() && p.descriptionEn.isEmpty() && p.descriptionAr.isEmpty());
    QCOMPARE(p.price, 4.75);
    QVERIFY(p.imageUrl.isEmpty());
    QVERIFY(p.categoryId.isEmpty());
    QVERIFY(p.isAvailable);
}

// Each row spoils one column of one otherwise good record, so the error can come from that column
// alone. Values must already have the right type, since QVariant would quietly convert many of
// these.
void RecordsTest::badRowNumbers_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value"); // invalid QVariant: column left out

    QTest::newRow("price text") << "products"
                                << "price" << QVariant("abc");
    QTest::newRow("price numeric text") << "products"
                                        << "price" << QVariant("12.5");
    // A typed null is still a valid QVariant, so badRowNumbers() inserts it: the column is present
    // and holds NULL. The invalid QVariant of other rows leaves the column out instead.
    QTest::newRow("price null") << "products"
                                << "price" << QVariant(QMetaType::fromType<double>());
    QTest::newRow("product id missing") << "products"
                                        << "id" << QVariant();
    QTest::newRow("sort_order text") << "categories"
                                     << "sort_order" << QVariant("1");
    // Refused, not cut down to 1 or rounded to 2.
    QTest::newRow("sort_order fraction") << "categories"
                                         << "sort_order" << QVariant(1.5);
    QTest::newRow("total_price text") << "orders"
                                      << "total_price" << QVariant("abc");
    QTest::newRow("created_at not a date") << "orders"
                                           << "created_at" << QVariant("yesterday");
    QTest::newRow("created_at missing") << "orders"
                                        << "created_at" << QVariant();
    // The kiosk id may be null or absent, but when it has a value that value must be text.
    QTest::newRow("kiosk_id a number") << "orders"
                                       << "kiosk_id" << QVariant(qlonglong(1));
    QTest::newRow("quantity text") << "order_items"
                                   << "quantity" << QVariant("2");
    QTest::newRow("quantity fraction") << "order_items"
                                       << "quantity" << QVariant(2.5);
    // 2 to the power 40 is far above the int limit of 2147483647. Keeping just the low 32 bits
    // would give 0, a believable but wrong quantity.
    QTest::newRow("quantity too large") << "order_items"
                                        << "quantity" << QVariant(qlonglong(1) << 40);
    QTest::newRow("product_price text") << "order_items"
                                        << "product_price" << QVariant("abc");
    QTest::newRow("product_name missing") << "order_items"
                                          << "product_name" << QVariant();
}

void RecordsTest::badRowNumbers()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);

    // Starts from a complete row for the named table. Any name other than the first three falls
    // through to order_items, here and in the second chain below, so a new table needs a branch in
    // both.
    QVariantMap row;
    if (table == "products")
        row = productRow();
    else if (table == "categories")
        row = {{"id", "cat_1"},  {"name_fr", "a"},  {"name_en", "b"},
               {"name_ar", "c"}, {"image_url", ""}, {"sort_order", 1}};
    else if (table == "orders")
        row = orderRow();
    else
        row = orderItemRow();

    // The validity of the QVariant is the switch between a bad value and no column at all.
    if (value.isValid())
        row.insert(column, value);
    else
        row.remove(column);

    // An order gets an empty line list, so an error can come from nothing but its own row.
    if (table == "products")
        QVERIFY_THROWS_EXCEPTION(RecordError, Product::fromRow(row));
    else if (table == "categories")
        QVERIFY_THROWS_EXCEPTION(RecordError, Category::fromRow(row));
    else if (table == "orders")
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromRow(row, {}));
    else
        QVERIFY_THROWS_EXCEPTION(RecordError, CartItem::fromOrderItemRow(row));
}

// --- Order lines and orders --------------------------------------------------

void RecordsTest::orderItemRows()
{
    const CartItem line = CartItem::fromOrderItemRow(orderItemRow());
    QCOMPARE(line.product, Product::lineProduct("prod_1", "Frites", 2.5));
    QCOMPARE(line.quantity, 3);
    // Worked out from the unit price and the quantity: 2.5 × 3.
    QCOMPARE(line.totalPrice(), 7.5);

    // Writing keeps only the French name; reading puts it in all three.
    const CartItem ordered{sampleProduct(), 2};
    // The order id is passed in because a line does not hold one; it fills order_id and the first
    // part of the line's own id.
    const QVariantMap row = ordered.toOrderItemRow("order_1705325405007");
    QCOMPARE(sorted(row.keys()), sorted({"id", "order_id", "product_id", "product_name",
                                         "product_price", "quantity", "total_price", "options"}));
    // A line without options still has the column in its row, holding null, not the text of an
    // empty list.
    QVERIFY(row.value("options").isNull());
    QCOMPARE(row.value("id").toString(), QStringLiteral("order_1705325405007_prod_1"));
    QCOMPARE(row.value("order_id").toString(), QStringLiteral("order_1705325405007"));
    QCOMPARE(row.value("product_id").toString(), QStringLiteral("prod_1"));
    QCOMPARE(row.value("product_name").toString(), QStringLiteral("Frites"));
    QCOMPARE(row.value("product_price").toDouble(), 250.5);
    QCOMPARE(row.value("quantity").toInt(), 2);
    QCOMPARE(row.value("total_price").toDouble(), 501.0);

    const CartItem readBack = CartItem::fromOrderItemRow(row);
    // The expected product is a line product and not sampleProduct(): descriptions, image,
    // category and the other two names have no column in the row.
    QCOMPARE(readBack.product, Product::lineProduct("prod_1", "Frites", 250.5));
    QCOMPARE(readBack.quantity, 2);
}

void RecordsTest::orderFromRow()
{
    const QList<CartItem> items{CartItem::fromOrderItemRow(orderItemRow())};
    // The lines come from another table, so the caller reads them first and hands them over; the
    // order takes them as they are.
    Order order = Order::fromRow(orderRow(), items);
    QCOMPARE(order.id, QStringLiteral("order_1705325405007"));
    QCOMPARE(order.restaurantId, QStringLiteral("restaurant_1"));
    QCOMPARE(order.items, items);
    // The total comes from the order's own column. The single line adds up to 7.5, so a sum would
    // fail here.
    QCOMPARE(order.totalPrice, 12.5);
    QCOMPARE(order.status, OrderStatus::ready);
    QCOMPARE(order.createdAt, local(2024, 1, 15, 14, 30, 5, 7));
    QCOMPARE(order.kioskId, std::optional<QString>("kiosk_1"));

    QVariantMap row = orderRow();
    row.insert("kiosk_id", QVariant());
    // A whole amount may arrive as an integer, and must be accepted as the price 12.0.
    row.insert("total_price", qlonglong(12));
    order = Order::fromRow(row, {});
    QCOMPARE(order.kioskId, std::nullopt);
    QCOMPARE(order.totalPrice, 12.0);
    QVERIFY(order.items.isEmpty());
}

// Whatever is not an exact status name reads as pending. That includes a number, which is not
// taken as a position in the enumeration, and null. Other damaged columns of the same row raise an
// error, as badRowNumbers() shows.
void RecordsTest::orderFromRowStatus_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<OrderStatus>("expected");
    QTest::newRow("completed") << QVariant("completed") << OrderStatus::completed;
    QTest::newRow("unknown name") << QVariant("lost") << OrderStatus::pending;
    QTest::newRow("upper case") << QVariant("READY") << OrderStatus::pending;
    QTest::newRow("number") << QVariant(qlonglong(2)) << OrderStatus::pending;
    QTest::newRow("null") << QVariant() << OrderStatus::pending;
}

void RecordsTest::orderFromRowStatus()
{
    QFETCH(QVariant, status);
    QFETCH(OrderStatus, expected);
    QVariantMap row = orderRow();
    row.insert("status", status);
    QCOMPARE(Order::fromRow(row, {}).status, expected);
}

void RecordsTest::copyWithKeepsEverythingElse()
{
    Order pending = sampleOrder();
    pending.status = OrderStatus::pending;

    // copyWith() returns a new order, and the check that the first one is still pending shows that
    // it is left untouched.
    const Order ready = pending.copyWith(OrderStatus::ready);
    QCOMPARE(ready.status, OrderStatus::ready);
    QCOMPARE(pending.status, OrderStatus::pending);
    QCOMPARE(ready.id, pending.id);
    QCOMPARE(ready.restaurantId, pending.restaurantId);
    QCOMPARE(ready.items, pending.items);
    QCOMPARE(ready.totalPrice, pending.totalPrice);
    QCOMPARE(ready.createdAt, pending.createdAt);
    QCOMPARE(ready.kioskId, pending.kioskId);
    // Setting the status back must give an equal order, which leaves the comparison to Order's own
    // equality and not just to the fields listed above.
    QCOMPARE(ready.copyWith(OrderStatus::pending), pending);
}

// A kiosk line has its total and quantity but no unit price, so the reader divides: 7.5 / 3 = 2.5.
// With no pieces the price has to be 0.0, where a plain 5 / 0 would give infinity. The numbers are
// kept as text to control how they appear in the JSON.
void RecordsTest::kioskJsonUnitPrice_data()
{
    QTest::addColumn<QByteArray>("totalPrice");
    QTest::addColumn<QByteArray>("quantity");
    QTest::addColumn<double>("unitPrice");
    QTest::newRow("9.0 / 3") << QByteArray("9.0") << QByteArray("3") << 3.0;
    QTest::newRow("7.5 / 3") << QByteArray("7.5") << QByteArray("3") << 2.5;
    QTest::newRow("integer total") << QByteArray("10") << QByteArray("4") << 2.5;
    QTest::newRow("no pieces") << QByteArray("5") << QByteArray("0") << 0.0;
}

void RecordsTest::kioskJsonUnitPrice()
{
    QFETCH(QByteArray, totalPrice);
    QFETCH(QByteArray, quantity);
    QFETCH(double, unitPrice);

    // The quantity and line total are pasted in as raw literals. The order's own total stays at 9
    // whatever the line says, so the reader must not insist that the two agree.
    const QByteArray text = R"({"id": "order_1", "restaurantId": "restaurant_1",
        "totalPrice": 9, "status": "pending", "createdAt": "2024-01-15T14:30:05.007",
        "kioskId": null, "items": [{"productId": "prod_1", "productName": "Frites",
        "quantity": )" + quantity +
                            R"(, "totalPrice": )" + totalPrice + "}]}";
    const Order order = Order::fromKioskJson(parseObject(text));
    QCOMPARE(order.items.size(), 1);
    QCOMPARE(order.items[0].product, Product::lineProduct("prod_1", "Frites", unitPrice));
    QCOMPARE(order.items[0].quantity, quantity.toInt());
    QCOMPARE(order.kioskId, std::nullopt);
}

void RecordsTest::kioskJsonShape()
{
    Order order = sampleOrder();
    // The order's total is left at 10.0, although the first line alone now comes to 751.5. The
    // checks below thus show that the writer copies the order total from its field and works out
    // the line total.
    order.items[0].product = sampleProduct(); // 250.5 × 3
    const QJsonObject json = order.toKioskJson();

    QCOMPARE(sortedKeys(json), sorted({"id", "restaurantId", "totalPrice", "status", "createdAt",
                                       "kioskId", "items"}));
    QCOMPARE(json.value("createdAt").toString(), QStringLiteral("2024-01-15T14:30:05.007"));
    QCOMPARE(json.value("status").toString(), QStringLiteral("preparing"));
    QCOMPARE(json.value("kioskId").toString(), QStringLiteral("kiosk_1"));
    QCOMPARE(json.value("totalPrice"), QJsonValue(10.0));

    const QJsonObject line = json.value("items").toArray().at(0).toObject();
    QCOMPARE(sortedKeys(line),
             sorted({"productId", "productName", "quantity", "totalPrice", "options"}));
    QCOMPARE(line.value("options"), QJsonValue(QJsonArray()));
    QCOMPARE(line.value("productName").toString(), QStringLiteral("Frites"));
    QCOMPARE(line.value("quantity"), QJsonValue(3));
    QCOMPARE(line.value("totalPrice"), QJsonValue(751.5));

    order.kioskId.reset();
    // An order without a kiosk still has the key, with null as its value. A missing key would give
    // an undefined value, for which isNull() is false.
    QVERIFY(order.toKioskJson().value("kioskId").isNull());

    // The short number is an added key, there only when the order has one.
    QVERIFY(!order.toKioskJson().contains("number"));
    order.number = 47;
    QCOMPARE(sortedKeys(order.toKioskJson()), sorted({"id", "restaurantId", "totalPrice", "status",
                                                      "createdAt", "kioskId", "items", "number"}));
    QCOMPARE(order.toKioskJson().value("number"), QJsonValue(47));
}

// The posted form differs from the kiosk form in its lines: they carry the unit price as
// productPrice and no line total, so nothing has to be divided when reading.
void RecordsTest::postedJsonShape()
{
    Order order = sampleOrder();
    order.kioskId.reset();
    const QJsonObject json = order.toPostedJson();

    QCOMPARE(sortedKeys(json), sorted({"id", "restaurantId", "totalPrice", "status", "createdAt",
                                       "kioskId", "items"}));
    QVERIFY(json.value("kioskId").isNull());
    const QJsonArray lines = json.value("items").toArray();
    QCOMPARE(lines.size(), 2);
    // The second line is taken because its price and quantity, 1.25 and 2, differ from those of
    // the first.
    const QJsonObject line = lines.at(1).toObject();
    QCOMPARE(sortedKeys(line),
             sorted({"productId", "productName", "productPrice", "quantity", "options"}));
    QCOMPARE(line.value("productId").toString(), QStringLiteral("prod_2"));
    QCOMPARE(line.value("productPrice"), QJsonValue(1.25));
    QCOMPARE(line.value("quantity"), QJsonValue(2));
}

// Covers an order with both optional values and one with neither.
void RecordsTest::orderJsonRoundTrips()
{
    for (bool withKiosk : {true, false}) {
        Order order = sampleOrder();
        if (!withKiosk)
            order.kioskId.reset();
        else
            order.number = 12; // the short number travels with it

        // Through the text that goes over the network.
        const QByteArray sent = QJsonDocument(order.toKioskJson()).toJson();
        // The kiosk form loses the unit prices, yet equality holds because the divisions give them
        // back exactly: 7.5 / 3 = 2.5 and 2.5 / 2 = 1.25. Sample prices with no exact binary form
        // could make this fail.
        QCOMPARE(Order::fromKioskJson(parseObject(sent)), order);
        const QByteArray posted = QJsonDocument(order.toPostedJson()).toJson();
        QCOMPARE(Order::fromPostedJson(parseObject(posted)), order);
    }

    // A missing "kioskId" reads as none, like null.
    QJsonObject json = sampleOrder().toPostedJson();
    json.remove("kioskId");
    QCOMPARE(Order::fromPostedJson(json).kioskId, std::nullopt);
}

// No number is a normal state, whether the key is absent or null, and differs from a wrong one,
// which is refused. Rows marked as refused have no expected value to compare.
void RecordsTest::shortNumberFromJson_data()
{
    // The JSON text of "number", or "" to leave the key out.
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::addColumn<bool>("refused");

    using N = std::optional<int>;
    QTest::newRow("absent (an older kiosk)") << QByteArray() << N() << false;
    QTest::newRow("null") << QByteArray("null") << N() << false;
    QTest::newRow("first of the day") << QByteArray("1") << N(1) << false;
    QTest::newRow("47") << QByteArray("47") << N(47) << false;
    // JSON has one number type, so 47.0 is the integer 47; what counts is that no fraction is
    // left, as in 4.5.
    QTest::newRow("written with a point") << QByteArray("47.0") << N(47) << false;
    QTest::newRow("text") << QByteArray("\"47\"") << N() << true;
    QTest::newRow("fraction") << QByteArray("4.5") << N() << true;
    QTest::newRow("boolean") << QByteArray("true") << N() << true;
    // A whole number, but above the int limit of 2147483647, so it must be refused and not
    // wrapped.
    QTest::newRow("beyond int") << QByteArray("1e12") << N() << true;
    QTest::newRow("object") << QByteArray("{}") << N() << true;
}

void RecordsTest::shortNumberFromJson()
{
    QFETCH(QByteArray, literal);
    QFETCH(std::optional<int>, expected);
    QFETCH(bool, refused);

    // Adds the mark as a string and lets withLiteral() swap in the literal. The object is taken by
    // value, so the sample is not changed, and an empty literal returns it without the key.
    const auto withNumber = [&](QJsonObject json) {
        if (literal.isEmpty())
            return json;
        json.insert("number", "@");
        return withLiteral(json, literal);
    };
    const QJsonObject sent = withNumber(sampleOrder().toKioskJson());
    const QJsonObject posted = withNumber(sampleOrder().toPostedJson());
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromKioskJson(sent));
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromPostedJson(posted));
        return;
    }
    const Order fromKiosk = Order::fromKioskJson(sent);
    QCOMPARE(fromKiosk.number, expected);
    QCOMPARE(Order::fromPostedJson(posted).number, expected);
    // Everything else reads as without the key.
    Order expectedOrder = sampleOrder();
    expectedOrder.number = expected;
    // The number must be the sole difference, so reading it may not disturb another field.
    QCOMPARE(fromKiosk, expectedOrder);
}

// The extra bool is needed because an invalid QVariant stands for a NULL in one row and for
// nothing in the other: it tells whether the column is there at all. Both cases read as no number.
void RecordsTest::shortNumberFromRow_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<int>>("expected");
    QTest::addColumn<bool>("refused");

    using N = std::optional<int>;
    QTest::newRow("no column (older file)") << false << QVariant() << N() << false;
    QTest::newRow("null (stored before numbers)") << true << QVariant() << N() << false;
    QTest::newRow("integer") << true << QVariant(qlonglong(3)) << N(3) << false;
    QTest::newRow("text") << true << QVariant(QStringLiteral("3")) << N() << true;
    QTest::newRow("fraction") << true << QVariant(2.5) << N() << true;
}

void RecordsTest::shortNumberFromRow()
{
    QFETCH(bool, present);
    QFETCH(QVariant, stored);
    QFETCH(std::optional<int>, expected);
    QFETCH(bool, refused);

    QVariantMap row = orderRow();
    if (present)
        row.insert("number", stored);
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromRow(row, {}));
        return;
    }
    QCOMPARE(Order::fromRow(row, {}).number, expected);
}

// The short number wins when there is one. Without it the digits of the id are shown, as
// orderNumber() would cut them from "order_1705325405007".
void RecordsTest::displayNumber_data()
{
    QTest::addColumn<std::optional<int>>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short number") << std::optional<int>(47) << "47";
    QTest::newRow("none: the id's digits") << std::optional<int>() << "1705325405007";
}

void RecordsTest::displayNumber()
{
    QFETCH(std::optional<int>, number);
    QFETCH(QString, expected);
    Order order = sampleOrder();
    order.number = number;
    QCOMPARE(order.displayNumber(), expected);
}

// The same damage is done to both JSON forms, so the table keeps to keys that the two have in
// common. Line prices are not here, since one form has totalPrice and the other productPrice.
void RecordsTest::badOrderJson_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: key left out
    QTest::addColumn<bool>("inItem");

    const QJsonValue absent(QJsonValue::Undefined);
    QTest::newRow("id missing") << "id" << absent << false;
    QTest::newRow("id a number") << "id" << QJsonValue(1) << false;
    QTest::newRow("restaurantId missing") << "restaurantId" << absent << false;
    QTest::newRow("totalPrice missing") << "totalPrice" << absent << false;
    QTest::newRow("totalPrice text") << "totalPrice" << QJsonValue("10") << false;
    QTest::newRow("status missing") << "status" << absent << false;
    QTest::newRow("status unknown") << "status" << QJsonValue("lost") << false;
    QTest::newRow("createdAt missing") << "createdAt" << absent << false;
    QTest::newRow("createdAt not a date") << "createdAt" << QJsonValue("yesterday") << false;
    // These are the right milliseconds for the sample order, but a time must be text in the ISO
    // form.
    QTest::newRow("createdAt a number") << "createdAt" << QJsonValue(1705325405007.0) << false;
    QTest::newRow("kioskId a number") << "kioskId" << QJsonValue(1) << false;
    QTest::newRow("items missing") << "items" << absent << false;
    QTest::newRow("items an object") << "items" << QJsonValue(QJsonObject()) << false;
    QTest::newRow("item not an object") << "items" << QJsonValue(QJsonArray{1}) << false;
    QTest::newRow("item productId missing") << "productId" << absent << true;
    // A default QJsonValue is null, so the key stays and has no usable value; this is not the same
    // as leaving it out.
    QTest::newRow("item productName null") << "productName" << QJsonValue() << true;
    QTest::newRow("item quantity missing") << "quantity" << absent << true;
}

void RecordsTest::badOrderJson()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, inItem);

    // Damages one key of the order, or of its second line, and returns the changed copy. Using the
    // second line shows that the reader checks beyond the first.
    const auto spoil = [&](QJsonObject json) {
        QJsonObject *target = &json;
        QJsonArray items = json.value("items").toArray();
        QJsonObject line = items.at(1).toObject();
        if (inItem)
            target = &line;
        if (value.isUndefined())
            target->remove(key);
        else
            target->insert(key, value);
        // Arrays and objects taken out of a QJsonObject are copies. The changed line must be put
        // back into the list and the list into the order, or the damage would be lost.
        if (inItem) {
            items.replace(1, line);
            json.insert("items", items);
        }
        return json;
    };

    const QJsonObject sent = spoil(sampleOrder().toKioskJson());
    QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromKioskJson(sent));
    const QJsonObject posted = spoil(sampleOrder().toPostedJson());
    QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromPostedJson(posted));
}

// One rule for three integer fields: a category's sort order and the line quantity in both order
// forms. The value must be a JSON number without a fraction that fits an int; its spelling does
// not matter, so 1e2 is 100.
void RecordsTest::jsonIntegers_data()
{
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("3") << QByteArray("3") << true << 3;
    QTest::newRow("0") << QByteArray("0") << true << 0;
    // The sign is not limited at this level: a negative quantity or sort order is read as it
    // stands.
    QTest::newRow("-2") << QByteArray("-2") << true << -2;
    QTest::newRow("3.0 has no fraction") << QByteArray("3.0") << true << 3;
    QTest::newRow("exponent 1e2") << QByteArray("1e2") << true << 100;
    QTest::newRow("2.5") << QByteArray("2.5") << false << 0;
    QTest::newRow("0.1") << QByteArray("0.1") << false << 0;
    QTest::newRow("text") << QByteArray("\"3\"") << false << 0;
    QTest::newRow("null") << QByteArray("null") << false << 0;
    QTest::newRow("bool") << QByteArray("true") << false << 0;
    QTest::newRow("list") << QByteArray("[3]") << false << 0;
    // Fits an unsigned 32-bit number but not an int, whose limit is 2147483647.
    QTest::newRow("beyond int") << QByteArray("3000000000") << false << 0;
}

void RecordsTest::jsonIntegers()
{
    QFETCH(QByteArray, literal);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    QJsonObject category = Category{"cat_1", "a", "b", "c", "", 0}.toJson();
    category.insert("sortOrder", "@");
    category = withLiteral(category, literal);

    // The line total is fixed at 6 while the quantity varies. With the 0 row this also passes
    // through the reader's case for no pieces, and the quantity must still come out as 0.
    QJsonObject sent = parseObject(R"({"id": "order_1", "restaurantId": "r", "totalPrice": 1,
        "status": "ready", "createdAt": "2024-01-15", "kioskId": "k", "items": [
        {"productId": "p", "productName": "n", "totalPrice": 6, "quantity": "@"}]})");
    sent = withLiteral(sent, literal);

    // The same order in the posted form, with a unit price in place of the line total, because
    // each reader needs its own line keys.
    QJsonObject posted = parseObject(R"({"id": "order_1", "restaurantId": "r", "totalPrice": 1,
        "status": "ready", "createdAt": "2024-01-15", "kioskId": "k", "items": [
        {"productId": "p", "productName": "n", "productPrice": 2, "quantity": "@"}]})");
    posted = withLiteral(posted, literal);

    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Category::fromJson(category));
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromKioskJson(sent));
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromPostedJson(posted));
        return;
    }
    QCOMPARE(Category::fromJson(category).sortOrder, expected);
    QCOMPARE(Order::fromKioskJson(sent).items.at(0).quantity, expected);
    QCOMPARE(Order::fromPostedJson(posted).items.at(0).quantity, expected);
}

// Prices may be whole or fractional and in either notation, as 1.5e1 is 15. Text is refused even
// when it looks like a number, and null does not count as zero.
void RecordsTest::jsonPrices_data()
{
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    QTest::newRow("integer") << QByteArray("12") << true << 12.0;
    QTest::newRow("fraction") << QByteArray("12.75") << true << 12.75;
    QTest::newRow("zero") << QByteArray("0") << true << 0.0;
    QTest::newRow("exponent") << QByteArray("1.5e1") << true << 15.0;
    QTest::newRow("text") << QByteArray("\"12.5\"") << false << 0.0;
    QTest::newRow("null") << QByteArray("null") << false << 0.0;
}

void RecordsTest::jsonPrices()
{
    QFETCH(QByteArray, literal);
    QFETCH(bool, valid);
    QFETCH(double, expected);

    // Three places where a price is read: the product, the order's total and the unit price of a
    // posted line. Each object has one spoilt price, so an error can come from that value alone.
    QJsonObject product = sampleProduct().toJson();
    product.insert("price", "@");
    product = withLiteral(product, literal);

    QJsonObject order = sampleOrder().toKioskJson();
    order.insert("totalPrice", "@");
    order = withLiteral(order, literal);

    QJsonObject posted = parseObject(R"({"id": "order_1", "restaurantId": "r", "totalPrice": 1,
        "status": "ready", "createdAt": "2024-01-15", "kioskId": null, "items": [
        {"productId": "p", "productName": "n", "productPrice": "@", "quantity": 1}]})");
    posted = withLiteral(posted, literal);

    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Product::fromJson(product));
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromKioskJson(order));
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromPostedJson(posted));
        return;
    }
    QCOMPARE(Product::fromJson(product).price, expected);
    QCOMPARE(Order::fromKioskJson(order).totalPrice, expected);
    QCOMPARE(Order::fromPostedJson(posted).items.at(0).product.price, expected);
}

// --- Options of order lines and the service mode --------------------------------

namespace {

// The sample order, its first line a meal with a large drink (+50, another
// product) and an extra (+100), eaten in.
Order orderWithOptions()
{
    Order order = sampleOrder();
    const QList<ChosenOption> chosen{
        {"drink", "cola_large", "Coca grand", "Large Coke", "كوكا كبير", 50.0,
         QStringLiteral("prod_cola_large")},
        {"extras", "cheese", "Fromage", "Cheese", "جبن", 100.0, std::nullopt}};
    // CartItem::of() adds the supplements to the base price: 700 + 50 + 100 = 850. The line's
    // product therefore holds the price with options, not the menu price.
    order.items[0] =
        CartItem::of(Product::lineProduct("prod_meal", "Menu Burger", 700.0), chosen, 1);
    // One meal at 850 and two drinks at 1.25.
    order.totalPrice = 850.0 + 2.5;
    order.serviceMode = ServiceMode::eatIn;
    return order;
}

} // namespace

// Sends one order with options through both JSON texts and through the line rows, then looks at
// single keys of what was written.
void RecordsTest::optionsAndServiceModeTravel()
{
    const Order order = orderWithOptions();
    QCOMPARE(order.items[0].product.price, 850.0);

    // Through the texts that go over the network, and the rows.
    const QByteArray sent = QJsonDocument(order.toKioskJson()).toJson();
    // Equality also shows that a reader does not add the supplements again: the price is already
    // 850 when it arrives and must stay 850.
    QCOMPARE(Order::fromKioskJson(parseObject(sent)), order);
    const QByteArray posted = QJsonDocument(order.toPostedJson()).toJson();
    QCOMPARE(Order::fromPostedJson(parseObject(posted)), order);
    QList<CartItem> lines;
    for (const CartItem &item : order.items)
        lines.append(CartItem::fromOrderItemRow(item.toOrderItemRow(order.id)));
    // The rows give back full lines here because the sample's products are line products; the
    // options travel in their own column.
    QCOMPARE(lines, order.items);
    QVariantMap row = orderRow();
    row.insert("service_mode", "eatIn");
    QCOMPARE(Order::fromRow(row, lines).serviceMode, std::optional(ServiceMode::eatIn));

    const QJsonObject json = parseObject(posted);
    QCOMPARE(json.value("serviceMode"), QJsonValue("eatIn"));
    const QJsonObject line = json.value("items").toArray().at(0).toObject();
    QCOMPARE(line.value("productPrice"), QJsonValue(850.0));
    QCOMPARE(line.value("options").toArray().size(), 2);
    QCOMPARE(line.value("options").toArray().at(0).toObject().value("nameAr"),
             QJsonValue("كوكا كبير"));
    // The kiosk form's line total has the supplements too.
    QCOMPARE(parseObject(sent).value("items").toArray().at(0).toObject().value("totalPrice"),
             QJsonValue(850.0));
}

void RecordsTest::serviceModeForms_data()
{
    // The JSON text of "serviceMode", or "" to leave the key out.
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<std::optional<ServiceMode>>("expected");
    // A mode of no known name: not asked from the kiosk's lists (a newer
    // kiosk's), refused when posted.
    QTest::addColumn<bool>("knownName");

    using M = std::optional<ServiceMode>;
    QTest::newRow("absent: not asked") << QByteArray() << M() << true;
    QTest::newRow("null: not asked") << QByteArray("null") << M() << true;
    QTest::newRow("eat in") << QByteArray("\"eatIn\"") << M(ServiceMode::eatIn) << true;
    QTest::newRow("take away") << QByteArray("\"takeAway\"") << M(ServiceMode::takeAway) << true;
    QTest::newRow("another name") << QByteArray("\"delivery\"") << M() << false;
    QTest::newRow("another case") << QByteArray("\"EatIn\"") << M() << false;
    QTest::newRow("a number") << QByteArray("1") << M() << false;
}

// The two readers part ways on an unknown mode: the kiosk form reads it as no mode, while the
// posted form throws. This holds for a number as well as for an unknown name.
void RecordsTest::serviceModeForms()
{
    QFETCH(QByteArray, literal);
    QFETCH(std::optional<ServiceMode>, expected);
    QFETCH(bool, knownName);

    const auto withMode = [&](QJsonObject json) {
        if (literal.isEmpty())
            return json;
        json.insert("serviceMode", "@");
        return withLiteral(json, literal);
    };
    QCOMPARE(Order::fromKioskJson(withMode(sampleOrder().toKioskJson())).serviceMode, expected);
    const QJsonObject posted = withMode(sampleOrder().toPostedJson());
    if (knownName)
        QCOMPARE(Order::fromPostedJson(posted).serviceMode, expected);
    else
        QVERIFY_THROWS_EXCEPTION(RecordError, Order::fromPostedJson(posted));
    // Written only when set.
    Order order = sampleOrder();
    // For the unknown names the expected value is empty, so those rows check again that no key is
    // written for an order without a mode.
    order.serviceMode = expected;
    QCOMPARE(order.toPostedJson().contains("serviceMode"), expected.has_value());
}

// The options column holds a JSON list as text. Missing, NULL and an empty list all mean no
// options, but text that cannot be read as a list of options is an error, so that a damaged line
// does not pass for a plain one.
void RecordsTest::optionsColumn_data()
{
    QTest::addColumn<QVariant>("column");
    QTest::addColumn<int>("options"); // -1: refused

    QTest::newRow("missing (a file from before)") << QVariant() << 0;
    // A typed null is a valid QVariant and is inserted as a NULL column, while the plain
    // QVariant() above leaves the column out.
    QTest::newRow("NULL") << QVariant(QMetaType::fromType<QString>()) << 0;
    QTest::newRow("an empty list") << QVariant("[]") << 0;
    QTest::newRow("one option")
        << QVariant(R"([{"groupId": "g", "optionId": "o", "nameFr": "O", "nameEn": "O",
                        "nameAr": "O", "priceDelta": 1, "productId": null}])")
        << 1;
    QTest::newRow("not JSON") << QVariant("[{") << -1;
    QTest::newRow("an object") << QVariant("{}") << -1;
    QTest::newRow("an option without its supplement")
        << QVariant(R"([{"groupId": "g", "optionId": "o", "nameFr": "O"}])") << -1;
    QTest::newRow("a number") << QVariant(qlonglong(1)) << -1;
}

void RecordsTest::optionsColumn()
{
    QFETCH(QVariant, column);
    QFETCH(int, options);

    QVariantMap row = orderItemRow();
    if (column.isValid())
        row.insert("options", column);
    if (options < 0) {
        QVERIFY_THROWS_EXCEPTION(RecordError, CartItem::fromOrderItemRow(row));
        return;
    }
    QCOMPARE(CartItem::fromOrderItemRow(row).options.size(), options);
}

// The digest tells whether an order's content differs. It has to react to the service mode and to
// the options, down to a single name, but not to the creation time.
void RecordsTest::digestOfOptionsAndServiceMode()
{
    const Order order = orderWithOptions();
    // Applies a change to a copy and reports whether the digest moved, so that the changes below
    // do not build on one another.
    const auto changedBy = [&](auto change) {
        Order other = order;
        change(other);
        return other.contentHash() != order.contentHash();
    };
    QVERIFY(changedBy([](Order &o) { o.serviceMode = ServiceMode::takeAway; }));
    QVERIFY(changedBy([](Order &o) { o.serviceMode.reset(); }));
    QVERIFY(changedBy([](Order &o) { o.items[0].options[1].nameFr = "Cheddar"; }));
    QVERIFY(changedBy([](Order &o) { o.items[0].options.removeLast(); }));
    // The one change that must not count: the same order stamped five seconds later keeps its
    // digest.
    QVERIFY(!changedBy([](Order &o) { o.createdAt = o.createdAt.addSecs(5); }));
    // The same order read back has the same digest.
    QCOMPARE(Order::fromPostedJson(order.toPostedJson()).contentHash(), order.contentHash());
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
