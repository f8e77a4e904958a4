// Promotions: the Promotion record with its row form and texts, and
// PromotionService with its generated barcode, QR content and five-digit
// code, on real database files, a manual clock and a scripted random source.

#include "models/iso_time.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/promotion/promotion_service.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

using namespace velmo;

namespace {

// Checks Promotion records and the rows PromotionService stores against values worked out by hand.
// That works because init() replaces the two things that vary: the shared Clock by one that moves
// only when told to, and the random source by ScriptedRandom. The id comes from the time, the
// barcode from the time and one draw, the code from another draw. Two creations therefore need the
// clock moved between them, or their ids collide. Expected log lines are announced before the call
// that writes them, since QTest fails a test whose announced message does not come.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // Local time on purpose: the stored texts, such as "2024-03-15T12:00:00.250", carry no offset.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// The 250 ms are there so that a loss of milliseconds on the way through a row is noticed.
const QDateTime kStart = local(2024, 3, 15, 12, 0, 0, 250);
// Moving the clock by this much changes the id but keeps the barcode's eight
// time digits.
constexpr qint64 kSameTimeDigits = 100'000'000;

// A leading 2, eight digits of time and four random ones: thirteen digits.
const QRegularExpression kBarcodeForm(QStringLiteral("^2\\d{12}$"));
// A code is 10000 plus a draw below 90000, so it runs from 10000 to 99999 and does not begin with
// 0.
const QRegularExpression kCodeForm(QStringLiteral("^[1-9]\\d{4}$"));

// Gives fewer than eight digits for a short number, without padding, so it suits only times like
// kStart.
QString lastEightDigits(qint64 ms)
{
    return QString::number(ms).right(8);
}

// A record with a category but no product and no code. The two timestamps differ by a minute, so
// swapped columns would be noticed, and the limit of 100 is well above the 3 uses.
Promotion samplePromotion()
{
    Promotion p;
    p.id = QStringLiteral("promo_1710500000250");
    p.name = QStringLiteral("Happy hour");
    p.description = QStringLiteral("20% on burgers");
    p.type = PromotionType::percentage;
    p.value = 20.0;
    p.categoryId = QStringLiteral("cat_burgers");
    p.startDate = local(2024, 3, 1);
    p.endDate = local(2024, 3, 31, 23, 59, 59, 999);
    p.isActive = true;
    p.barcode = QStringLiteral("2005000025007");
    p.qrCode = QStringLiteral("PROMO:promo_1710500000250:1710500000251");
    p.usageLimit = 100;
    p.usageCount = 3;
    p.createdAt = kStart;
    p.updatedAt = kStart.addSecs(60);
    return p;
}

// Time that advances by one millisecond at every reading of the epoch time.
class SteppingClock : public Clock
{
public:
    explicit SteppingClock(QDateTime start) : m_start(std::move(start)) {}
    // Stands still while the epoch reading below moves on, so only values taken from
    // msecsSinceEpoch() show the order of the readings.
    QDateTime now() const override { return m_start; }
    // The counter is raised after use: the first reading gives the start itself, the second one
    // millisecond more.
    qint64 msecsSinceEpoch() const override { return m_start.toMSecsSinceEpoch() + m_reads++; }

private:
    QDateTime m_start;
    // Mutable because the reading that counts it up is a const method.
    mutable qint64 m_reads = 0;
};

// Random numbers told in advance: barcode draws (bound 9999) and code draws
// (bound 90000) each from their own list; the last value repeats.
struct ScriptedRandom
{
    // Neither list may be empty, because draw() calls last() on it at every draw, even when the
    // script has not run out.
    QList<int> barcodes{0};
    QList<int> codes{0};
    int barcodeDraws = 0;
    int codeDraws = 0;
    // Every bound asked for, in order, so a test can tell which draws were made and which came
    // first.
    QList<int> bounds;

    // The bound alone decides which list is used, and anything other than 9999 counts as a code
    // draw. With barcodes {7, 7, 7, 8} the fourth draw gives 8, and so does each one after it.
    int draw(int bound)
    {
        bounds.append(bound);
        if (bound == 9999) {
            const int value = barcodes.value(barcodeDraws, barcodes.last());
            ++barcodeDraws;
            return value;
        }
        const int value = codes.value(codeDraws, codes.last());
        ++codeDraws;
        return value;
    }
};

} // namespace

// QTest calls init() and cleanup() around each test and each data row, so the clock, database,
// service and script are new every time.
class TestPromotions : public QObject
{
    Q_OBJECT

private:
    PromotionService &service() { return *m_service; }
    sql::Connection &db() { return m_database->database(); }
    // For an id that is not stored, value() throws and the test fails there, so use getPromotion()
    // directly where a row may be absent.
    QVariantMap storedRow(const QString &id) { return m_database->getPromotion(id).value(); }
    // Creates a promotion through the service; `succeeds` expects its
    // "Created promotion" log line.
    QString create(const QString &name = QStringLiteral("Promo"), bool succeeds = true)
    {
        // Announced only when the creation should succeed, as a message that does not come would
        // itself fail the test.
        if (succeeds)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("^Created promotion: ")));
        // The period covers the whole of 2024 and so includes kStart; there is no product,
        // category or usage limit.
        return service().createPromotion(name, QStringLiteral("desc"), PromotionType::percentage,
                                         10.0, std::nullopt, std::nullopt, local(2024, 1, 1),
                                         local(2024, 12, 31));
    }
    // A service on a database that cannot be opened.
    std::unique_ptr<DatabaseService> brokenDatabase();

    // Each member below may use those above it, so destruction in reverse order takes the service
    // first and the directory last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<PromotionService> m_service;
    // Belongs to the fixture and not to the service, so a test can change the script or a counter
    // after the service has been made.
    ScriptedRandom m_random;

private slots:
    void init();
    void cleanup();

    // Record
    void typeNames();
    void rowFormHasTheSixteenColumns();
    void rowFormNulls();
    void fromMapReadsTheRowForm();
    void fromMapDefaults();
    void fromMapRefusesBadRows_data();
    void fromMapRefusesBadRows();
    void scopeText_data();
    void scopeText();
    void valueText_data();
    void valueText();
    void isValidBounds_data();
    void isValidBounds();
    void isValidReadsTheClock();

    // Service: creation and codes
    void createdPromotion();
    void barcodeRandomPart_data();
    void barcodeRandomPart();
    void barcodesFromTheDefaultGenerator();
    void qrCodeReadsTheTimeAgain();
    void codeCollisionDrawsAgain();
    void barcodeCollisionDrawsAgain();
    void collisionsBeyondTheLimitReachTheCaller();
    void idCollisionIsNotDrawnAgain();
    void defaultCodesAreUniqueFiveDigits();

    // Service: changes
    void getAllPromotionsNewestFirst();
    void toggleTwice();
    void toggleMissingIdDoesNothing();
    void updatePromotion();
    void deletePromotion();
    void failuresLoggedAndRaised_data();
    void failuresLoggedAndRaised();
    void duplicateBarcodeOnUpdateRaised();
    void valueRefusedWhenStored_data();
    void valueRefusedWhenStored();
    void getAllPromotionsFailureGivesEmptyList();
};

// The clock is installed before the database and the service are made, so neither of them meets
// the real time.
void TestPromotions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<ManualClock>(kStart);
    // Only the address is handed over; m_clock stays the owner and must outlive this registration.
    Clock::setInstance(m_clock.get());
    m_database = std::make_unique<DatabaseService>(m_dir->filePath("restaurant_database.db"));
    // The test object is shared by all tests, so the lists, counters and bounds of the previous
    // one have to be cleared.
    m_random = ScriptedRandom();
    // The function reaches the script through the fixture at each draw, so later changes to
    // m_random take effect.
    m_service = std::make_unique<PromotionService>(
        *m_database, [this](int bound) { return m_random.draw(bound); });
}

// The service goes before the database it refers to, and the database before the directory with
// its file.
void TestPromotions::cleanup()
{
    m_service.reset();
    m_database.reset();
    // The clock is unregistered before it is destroyed, so that the shared pointer does not lead
    // to freed memory.
    Clock::setInstance(nullptr);
    m_clock.reset();
    m_dir.reset();
}

// An ordinary file takes the place where the directory is needed, so the directory cannot be
// created. Making the service still succeeds; the error comes with the first operation, which is
// where the failure tests expect it.
std::unique_ptr<DatabaseService> TestPromotions::brokenDatabase()
{
    QFile blocker(m_dir->filePath("blocker"));
    if (!blocker.open(QIODevice::WriteOnly))
        qFatal("cannot write the blocker file");
    return std::make_unique<DatabaseService>(m_dir->filePath("blocker/restaurant_database.db"));
}

// ---------------------------------------------------------------------------
// Record

void TestPromotions::typeNames()
{
    // The names are what is stored in the type column, so a changed name would no longer match
    // existing rows.
    const QList<std::pair<PromotionType, QString>> names = {
        {PromotionType::percentage, "percentage"},
        {PromotionType::fixedAmount, "fixedAmount"},
        {PromotionType::buyOneGetOne, "buyOneGetOne"},
        {PromotionType::freeShipping, "freeShipping"},
    };
    for (const auto &[type, name] : names) {
        QCOMPARE(promotionTypeName(type), name);
        QCOMPARE(promotionTypeFromName(name), std::optional<PromotionType>(type));
    }
    // The lookup respects case and gives nothing for an unknown name. Promotion::fromMap() is more
    // lenient and then falls back to percentage.
    QVERIFY(!promotionTypeFromName("Percentage").has_value());
    QVERIFY(!promotionTypeFromName("").has_value());
}

void TestPromotions::rowFormHasTheSixteenColumns()
{
    // The order is compared as well as the names.
    const QStringList columns = {"id",          "name",        "description", "type",
                                 "value",       "product_id",  "category_id", "start_date",
                                 "end_date",    "is_active",   "barcode",     "qr_code",
                                 "usage_limit", "usage_count", "created_at",  "updated_at"};
    QCOMPARE(Promotion::columns(), columns);

    const QVariantMap row = samplePromotion().toMap();
    QCOMPARE(row.size(), 16);
    // The row form has no code, so a row written from a record cannot carry a changed one.
    QVERIFY(!row.contains("code"));
    // Unset fields are present as null values, the flag and the counts are 64-bit integers, and
    // the times keep their milliseconds: 60 seconds after kStart is 12:01:00.250.
    QCOMPARE(row, (QVariantMap{{"id", "promo_1710500000250"},
                               {"name", "Happy hour"},
                               {"description", "20% on burgers"},
                               {"type", "percentage"},
                               {"value", 20.0},
                               {"product_id", QVariant()},
                               {"category_id", "cat_burgers"},
                               {"start_date", "2024-03-01T00:00:00.000"},
                               {"end_date", "2024-03-31T23:59:59.999"},
                               {"is_active", qlonglong(1)},
                               {"barcode", "2005000025007"},
                               {"qr_code", "PROMO:promo_1710500000250:1710500000251"},
                               {"usage_limit", qlonglong(100)},
                               {"usage_count", qlonglong(3)},
                               {"created_at", "2024-03-15T12:00:00.250"},
                               {"updated_at", "2024-03-15T12:01:00.250"}}));
    // The type is checked by itself because QVariant treats equal numbers of different types as
    // equal, so an integer 20 would pass the comparison above.
    QCOMPARE(row.value("value").typeId(), QMetaType::Double);
}

void TestPromotions::rowFormNulls()
{
    Promotion p = samplePromotion();
    p.productId.reset();
    p.categoryId.reset();
    p.barcode.reset();
    p.qrCode.reset();
    p.usageLimit.reset();
    p.isActive = false;
    const QVariantMap row = p.toMap();
    // Reading an absent key gives a null value too, so contains() is needed to tell a null column
    // from a missing one. The column name serves as the failure text.
    for (const char *column : {"product_id", "category_id", "barcode", "qr_code", "usage_limit"})
        QVERIFY2(row.contains(column) && row.value(column).isNull(), column);
    QCOMPARE(row.value("is_active"), qlonglong(0));
    QCOMPARE(Promotion::fromMap(row), p);
}

void TestPromotions::fromMapReadsTheRowForm()
{
    const Promotion p = samplePromotion();
    QCOMPARE(Promotion::fromMap(p.toMap()), p);

    // A stored row carries "code" as well: the record reads it, and its row
    // form never writes it.
    QVariantMap row = p.toMap();
    row.insert("code", "12345");
    Promotion withCode = p;
    withCode.code = QStringLiteral("12345");
    QCOMPARE(Promotion::fromMap(row), withCode);
    QVERIFY(!withCode.toMap().contains("code"));
    // Unlike the row form, the JSON form carries the code, so nothing is lost on the way there and
    // back.
    QCOMPARE(Promotion::fromJson(withCode.toJson()), withCode);

    // Any ISO-8601 form of the dates reads.
    row.insert("start_date", "2024-03-01");
    // Digits beyond the millisecond are cut off, not rounded: .999999 reads as 999 ms and does not
    // run over into 1 April.
    row.insert("end_date", "2024-03-31T23:59:59.999999");
    const Promotion read = Promotion::fromMap(row);
    QCOMPARE(read.startDate, local(2024, 3, 1));
    QCOMPARE(read.endDate, local(2024, 3, 31, 23, 59, 59, 999));

    // Every type by its name.
    row.insert("type", "buyOneGetOne");
    QCOMPARE(Promotion::fromMap(row).type, PromotionType::buyOneGetOne);
    row.insert("type", "fixedAmount");
    QCOMPARE(Promotion::fromMap(row).type, PromotionType::fixedAmount);
}

// Shows which odd values are tolerated: an unknown type, an absent count and a strange flag get
// defaults, while fromMapRefusesBadRows() has those that are refused.
void TestPromotions::fromMapDefaults()
{
    QVariantMap row = samplePromotion().toMap();
    row.insert("type", "happyHour");
    row.insert("usage_count", QVariant());
    // Only the number 1 means active; 2 is not taken as true.
    row.insert("is_active", qlonglong(2));
    const Promotion read = Promotion::fromMap(row);
    QCOMPARE(read.type, PromotionType::percentage);
    QCOMPARE(read.usageCount, 0);
    QCOMPARE(read.isActive, false);

    row.insert("is_active", "1"); // text is not 1
    QCOMPARE(Promotion::fromMap(row).isActive, false);
    // A plain int is accepted as well as the 64-bit integer of the row form.
    row.insert("is_active", 1);
    QCOMPARE(Promotion::fromMap(row).isActive, true);
    row.insert("type", 3); // not a text: no name matches
    QCOMPARE(Promotion::fromMap(row).type, PromotionType::percentage);
    // A missing column gives the same count as the null one above.
    row.remove("usage_count");
    QCOMPARE(Promotion::fromMap(row).usageCount, 0);
    // An integer value from a hand-made map is a number too.
    row.insert("value", 15);
    QCOMPARE(Promotion::fromMap(row).value, 15.0);
}

void TestPromotions::fromMapRefusesBadRows_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value"); // an invalid QVariant removes the column

    // Text is refused even though it could be converted to a number.
    QTest::newRow("value as text") << "value" << QVariant("20");
    // This value is null but valid, so the test puts it into the row; an invalid one would remove
    // the column instead.
    QTest::newRow("value null") << "value" << QVariant::fromValue(nullptr);
    QTest::newRow("start date not ISO") << "start_date" << QVariant("15/03/2024");
    QTest::newRow("end date missing") << "end_date" << QVariant();
    QTest::newRow("created_at a number") << "created_at" << QVariant(1710500000250LL);
    QTest::newRow("id missing") << "id" << QVariant();
    QTest::newRow("name a number") << "name" << QVariant(7);
    QTest::newRow("barcode a number") << "barcode" << QVariant(2005000025007LL);
    QTest::newRow("usage_limit text") << "usage_limit" << QVariant("10");
    // Refused rather than cut down to 1, whereas a null count is read as 0.
    QTest::newRow("usage_count fractional") << "usage_count" << QVariant(1.5);
}

void TestPromotions::fromMapRefusesBadRows()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    // Starts from a row that reads well and spoils one column, so that column alone can cause the
    // refusal.
    QVariantMap row = samplePromotion().toMap();
    if (value.isValid())
        row.insert(column, value);
    else
        row.remove(column);
    QVERIFY_THROWS_EXCEPTION(RecordError, Promotion::fromMap(row));
}

void TestPromotions::scopeText_data()
{
    QTest::addColumn<std::optional<QString>>("productId");
    QTest::addColumn<std::optional<QString>>("categoryId");
    QTest::addColumn<QString>("expected");

    using T = std::optional<QString>;
    QTest::newRow("neither") << T() << T() << "Universal";
    QTest::newRow("product") << T("prod_1") << T() << "Product Specific";
    // The product takes precedence when both are set.
    QTest::newRow("product and category") << T("prod_1") << T("cat_1") << "Product Specific";
    QTest::newRow("category") << T() << T("cat_1") << "Category Specific";
}

void TestPromotions::scopeText()
{
    QFETCH(std::optional<QString>, productId);
    QFETCH(std::optional<QString>, categoryId);
    QFETCH(QString, expected);
    Promotion p = samplePromotion();
    // Both fields are overwritten, since the sample's own category would otherwise turn "neither"
    // into a category promotion.
    p.productId = productId;
    p.categoryId = categoryId;
    QCOMPARE(p.scopeText(), expected);
}

void TestPromotions::valueText_data()
{
    QTest::addColumn<PromotionType>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    const auto pct = PromotionType::percentage;
    const auto fixed = PromotionType::fixedAmount;
    // Halves go away from zero: 12.5 gives 13, and -2.5 below gives -3. Rounding halves to the
    // even digit would give 12 and -2.
    QTest::newRow("% 12.5 → 13") << pct << 12.5 << "13% OFF";
    // Rounded in one step: going by way of 12.5 would wrongly end at 13.
    QTest::newRow("% 12.4999 → 12") << pct << 12.4999 << "12% OFF";
    QTest::newRow("% 0.5 → 1") << pct << 0.5 << "1% OFF";
    QTest::newRow("% 2.5 → 3 (not to even)") << pct << 2.5 << "3% OFF";
    QTest::newRow("% 20") << pct << 20.0 << "20% OFF";
    QTest::newRow("% 99.5 → 100") << pct << 99.5 << "100% OFF";
    QTest::newRow("% 0") << pct << 0.0 << "0% OFF";
    QTest::newRow("% -2.5 → -3") << pct << -2.5 << "-3% OFF";
    // The sign is dropped when the result is zero, so no "-0%" is shown.
    QTest::newRow("% -0.4 → 0") << pct << -0.4 << "0% OFF";
    // The text does not limit the value; the range is checked when a promotion is stored.
    QTest::newRow("% 150") << pct << 150.0 << "150% OFF";
    QTest::newRow("amount 5 → 5.00") << fixed << 5.0 << "5.00 DZD OFF";
    // 0.125 is exact in binary, so this is a true half and is rounded away from zero.
    QTest::newRow("amount 0.125 → 0.13") << fixed << 0.125 << "0.13 DZD OFF";
    // The nearest double lies slightly below 2.675, so rounding its exact value would give 2.67.
    // The text follows the decimal number as typed and gives 2.68.
    QTest::newRow("amount 2.675 → 2.68 (as typed)") << fixed << 2.675 << "2.68 DZD OFF";
    QTest::newRow("amount 1.005 → 1.01 (as typed)") << fixed << 1.005 << "1.01 DZD OFF";
    // The rounding carries through all the digits, from 9.995 to 10.00.
    QTest::newRow("amount 9.995 → 10.00") << fixed << 9.995 << "10.00 DZD OFF";
    QTest::newRow("amount 2.674 → 2.67") << fixed << 2.674 << "2.67 DZD OFF";
    QTest::newRow("amount 1234.5") << fixed << 1234.5 << "1234.50 DZD OFF";
    QTest::newRow("amount 0.1") << fixed << 0.1 << "0.10 DZD OFF";
    // A number whose shortest form has an exponent must still come out as plain digits.
    QTest::newRow("amount 1e-7 → 0.00") << fixed << 1e-7 << "0.00 DZD OFF";
    QTest::newRow("amount -1.005 → -1.01") << fixed << -1.005 << "-1.01 DZD OFF";
    // Rounds to zero and so loses its sign, as with the percentages.
    QTest::newRow("amount -0.001 → 0.00") << fixed << -0.001 << "0.00 DZD OFF";
    // All 22 digits before the point are written out, with no exponent.
    QTest::newRow("amount 1e21") << fixed << 1e21 << "1000000000000000000000.00 DZD OFF";
    // The value of 50 does not appear: for this type and the next the text is fixed.
    QTest::newRow("buy one get one") << PromotionType::buyOneGetOne << 50.0 << "Buy 1 Get 1 Free";
    QTest::newRow("free shipping") << PromotionType::freeShipping << 0.0 << "Free Shipping";
}

void TestPromotions::valueText()
{
    QFETCH(PromotionType, type);
    QFETCH(double, value);
    QFETCH(QString, expected);
    Promotion p = samplePromotion();
    p.type = type;
    p.value = value;
    QCOMPARE(p.valueText(), expected);
}

void TestPromotions::isValidBounds_data()
{
    QTest::addColumn<qint64>("offsetFromStart"); // ms after startDate
    QTest::addColumn<bool>("isActive");
    QTest::addColumn<std::optional<int>>("usageLimit");
    QTest::addColumn<int>("usageCount");
    QTest::addColumn<bool>("expected");

    const Promotion p = samplePromotion();
    // The offsets are counted from the start, so the rows can hit the end instant to the
    // millisecond.
    const qint64 length = p.startDate.msecsTo(p.endDate);
    using L = std::optional<int>;
    QTest::newRow("before start") << qint64(-1) << true << L() << 0 << false;
    // Both ends are excluded: the start instant is not yet valid, and the end instant below no
    // longer is.
    QTest::newRow("at the start instant") << qint64(0) << true << L() << 0 << false;
    QTest::newRow("1 ms after start") << qint64(1) << true << L() << 0 << true;
    QTest::newRow("1 ms before end") << length - 1 << true << L() << 0 << true;
    QTest::newRow("at the end instant") << length << true << L() << 0 << false;
    QTest::newRow("after end") << length + 1 << true << L() << 0 << false;
    QTest::newRow("inactive") << qint64(1000) << false << L() << 0 << false;
    // Valid as long as the count is less than the limit: 9 of 10 passes, 10 of 10 does not.
    QTest::newRow("usage below limit") << qint64(1000) << true << L(10) << 9 << true;
    QTest::newRow("usage at limit") << qint64(1000) << true << L(10) << 10 << false;
    QTest::newRow("usage above limit") << qint64(1000) << true << L(10) << 11 << false;
    QTest::newRow("no limit, many uses") << qint64(1000) << true << L() << 100000 << true;
    // A limit of 0 allows no use at all; only an unset limit means unlimited.
    QTest::newRow("limit 0") << qint64(1000) << true << L(0) << 0 << false;
}

void TestPromotions::isValidBounds()
{
    QFETCH(qint64, offsetFromStart);
    QFETCH(bool, isActive);
    QFETCH(std::optional<int>, usageLimit);
    QFETCH(int, usageCount);
    QFETCH(bool, expected);

    Promotion p = samplePromotion();
    p.isActive = isActive;
    p.usageLimit = usageLimit;
    p.usageCount = usageCount;
    // The instant is passed in, so the installed clock plays no part here; isValidReadsTheClock()
    // covers the call without an argument.
    QCOMPARE(p.isValid(p.startDate.addMSecs(offsetFromStart)), expected);
}

void TestPromotions::isValidReadsTheClock()
{
    Promotion p = samplePromotion();
    p.usageLimit.reset();
    // Set exactly to the excluded start instant, so one further millisecond is enough to change
    // the answer.
    m_clock->set(p.startDate);
    QVERIFY(!p.isValid());
    m_clock->advance(1);
    QVERIFY(p.isValid());
    m_clock->set(p.endDate);
    QVERIFY(!p.isValid());
}

// ---------------------------------------------------------------------------
// Service: creation and codes

void TestPromotions::createdPromotion()
{
    // The draw of 7 becomes the barcode's last digits "0007", and 2345 becomes the code 10000 +
    // 2345 = 12345.
    m_random.barcodes = {7};
    m_random.codes = {2345};
    const qint64 ms = kStart.toMSecsSinceEpoch();
    const QString expectedBarcode = "2" + lastEightDigits(ms) + "0007";

    QTest::ignoreMessage(
        QtInfoMsg, qPrintable("Created promotion: Happy hour with barcode: " + expectedBarcode));
    const QString id = service().createPromotion(
        "Happy hour", "20% on burgers", PromotionType::percentage, 20.0, std::nullopt,
        QStringLiteral("cat_burgers"), local(2024, 3, 1), local(2024, 3, 31), 50);

    // The id is the epoch time in milliseconds behind a fixed prefix, so two creations in one
    // millisecond would get the same id.
    QCOMPARE(id, "promo_" + QString::number(ms));
    const QVariantMap row = storedRow(id);
    QCOMPARE(row.value("code"), "12345");
    QVERIFY(kCodeForm.match(row.value("code").toString()).hasMatch());

    const Promotion p = Promotion::fromMap(row);
    QCOMPARE(p.id, id);
    QCOMPARE(p.name, "Happy hour");
    QCOMPARE(p.description, "20% on burgers");
    QCOMPARE(p.type, PromotionType::percentage);
    QCOMPARE(p.value, 20.0);
    QVERIFY(!p.productId.has_value());
    QCOMPARE(p.categoryId, std::optional<QString>("cat_burgers"));
    QCOMPARE(p.startDate, local(2024, 3, 1));
    QCOMPARE(p.endDate, local(2024, 3, 31));
    QCOMPARE(p.isActive, true);
    QCOMPARE(p.usageLimit, std::optional<int>(50));
    QCOMPARE(p.usageCount, 0);
    // Both timestamps come from the one clock and are equal on creation.
    QCOMPARE(p.createdAt, kStart);
    QCOMPARE(p.updatedAt, kStart);

    QCOMPARE(p.barcode->size(), 13);
    QVERIFY(p.barcode->startsWith(u'2'));
    QCOMPARE(*p.barcode, expectedBarcode);
    QVERIFY(kBarcodeForm.match(*p.barcode).hasMatch());
    // The number at the end equals the one in the id only because the clock stands still;
    // qrCodeReadsTheTimeAgain() shows that it is a separate reading.
    QCOMPARE(*p.qrCode, "PROMO:" + id + ":" + QString::number(ms));
    QVERIFY(QRegularExpression("^PROMO:" + QRegularExpression::escape(id) + ":\\d+$")
                .match(*p.qrCode)
                .hasMatch());

    // Found by the kiosk by its barcode and by its typed code.
    QCOMPARE(m_database->getPromotionByBarcode(expectedBarcode)->value("id"), id);
    QCOMPARE(m_database->getPromotionByCode("12345")->value("id"), id);
    // Without a collision there are just two draws, the barcode's before the code's.
    // ScriptedRandom relies on these bounds to tell them apart.
    QCOMPARE(m_random.bounds, (QList<int>{9999, 90000}));
}

void TestPromotions::barcodeRandomPart_data()
{
    QTest::addColumn<int>("random");
    QTest::addColumn<QString>("lastFour");

    QTest::newRow("0") << 0 << "0000";
    QTest::newRow("7") << 7 << "0007";
    QTest::newRow("42") << 42 << "0042";
    QTest::newRow("123") << 123 << "0123";
    // The bound of 9999 is itself excluded, so no barcode ends in 9999.
    QTest::newRow("9998, the largest") << 9998 << "9998";
}

void TestPromotions::barcodeRandomPart()
{
    QFETCH(int, random);
    QFETCH(QString, lastFour);
    m_random.barcodes = {random};
    const QString barcode = service().generateBarcode();
    QCOMPARE(barcode, "2" + lastEightDigits(kStart.toMSecsSinceEpoch()) + lastFour);
    // Making a barcode alone takes a single draw and none for a code.
    QCOMPARE(m_random.bounds, QList<int>{9999});

    // An epoch time of fewer than eight digits is padded on the left.
    m_clock->set(QDateTime::fromMSecsSinceEpoch(12345));
    // 12345 is padded to "00012345", so with the leading 2 the barcode begins "200012345" and
    // keeps its thirteen digits.
    QCOMPARE(service().generateBarcode(), "200012345" + lastFour);
}

void TestPromotions::barcodesFromTheDefaultGenerator()
{
    // Made without a random source, so this service uses its own generator instead of the script.
    PromotionService plain(*m_database);
    // The clock stands still, so only the last four digits can vary. Repeats do no harm, as
    // nothing is stored here.
    for (int i = 0; i < 500; ++i) {
        const QString barcode = plain.generateBarcode();
        QVERIFY2(kBarcodeForm.match(barcode).hasMatch(), qPrintable(barcode));
        QVERIFY(barcode.right(4).toInt() < 9999);
        const QString code = plain.generateCode();
        QVERIFY2(kCodeForm.match(code).hasMatch(), qPrintable(code));
    }
}

void TestPromotions::qrCodeReadsTheTimeAgain()
{
    // Shows how often the time is read: with each reading a millisecond later, every generated
    // value tells which reading it came from.
    SteppingClock stepping(kStart);
    Clock::setInstance(&stepping);
    m_random.barcodes = {7};
    const qint64 t = kStart.toMSecsSinceEpoch();

    const QString id = create();
    // id: first reading; barcode: second; QR content: third.
    QCOMPARE(id, "promo_" + QString::number(t));
    const Promotion p = Promotion::fromMap(storedRow(id));
    QCOMPARE(*p.barcode, "2" + lastEightDigits(t + 1) + "0007");
    QCOMPARE(*p.qrCode, "PROMO:" + id + ":" + QString::number(t + 2));
    // The stepping clock is a local variable, so the fixture's clock is registered again before it
    // goes out of scope.
    Clock::setInstance(m_clock.get());
}

void TestPromotions::codeCollisionDrawsAgain()
{
    m_random.barcodes = {1, 2};
    // The first promotion takes 0 and gets 10000. The second draws 0 twice, with a warning each
    // time, then 5, and gets 10005.
    m_random.codes = {0, 0, 0, 5};
    const QString first = create("First");
    QCOMPARE(storedRow(first).value("code"), "10000");

    // A new millisecond gives the second promotion its own id, so only the codes can collide.
    m_clock->advance(1);
    QTest::ignoreMessage(QtWarningMsg, "Code 10000 already used; drawing again");
    QTest::ignoreMessage(QtWarningMsg, "Code 10000 already used; drawing again");
    const QString second = create("Second");
    QCOMPARE(storedRow(second).value("code"), "10005");
    // One draw for the first promotion and three for the second.
    QCOMPARE(m_random.codeDraws, 4);
    // One barcode draw for each promotion: a collision of the code leaves the barcode as it is.
    QCOMPARE(m_random.barcodeDraws, 2);
    QCOMPARE(storedRow(first).value("code"), "10000");
    QCOMPARE(m_database->getAllPromotions().size(), 2);
}

void TestPromotions::barcodeCollisionDrawsAgain()
{
    // The first promotion uses one 7; the second draws 7 twice more before 8 gives it a free
    // barcode.
    m_random.barcodes = {7, 7, 7, 8};
    m_random.codes = {1, 2};
    const QString first = create("First");
    const QString firstBarcode = storedRow(first).value("barcode").toString();
    QVERIFY(firstBarcode.endsWith("0007"));

    // A day and some hours later the eight time digits are the same again.
    m_clock->advance(kSameTimeDigits);
    const QString collided = "Barcode " + firstBarcode + " already used; drawing again";
    QTest::ignoreMessage(QtWarningMsg, qPrintable(collided));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(collided));
    const QString second = create("Second");
    // The ids differ although the time digits of the barcodes agree, because the id holds the
    // whole epoch time.
    QVERIFY(second != first);
    const QString secondBarcode = storedRow(second).value("barcode").toString();
    // The first nine characters, the leading 2 and the time digits, are the same in both; only the
    // random part has changed.
    QCOMPARE(secondBarcode, firstBarcode.left(9) + "0008");
    QCOMPARE(m_random.barcodeDraws, 4);
    QCOMPARE(storedRow(second).value("code"), "10002");
}

void TestPromotions::collisionsBeyondTheLimitReachTheCaller()
{
    m_random.barcodes = {1, 2};
    m_random.codes = {0}; // every draw gives 10000
    create("First");

    m_clock->advance(1);
    // Together with the loop this announces kMaxDraws - 1 warnings: the last allowed draw is not
    // followed by another, so its failure is raised and not announced as a new draw.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Code 10000 already used"));
    for (int i = 1; i < PromotionService::kMaxDraws - 1; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Code 10000 already used"));
    // The caller gets SQLite's own message, naming the column that collided.
    QTest::ignoreMessage(QtCriticalMsg,
                         "Failed to create promotion: UNIQUE constraint failed: promotions.code");
    bool raised = false;
    try {
        create("Second", false);
    } catch (const sql::DatabaseError &error) {
        raised = true;
        // The extended code tells a uniqueness failure from other broken constraints.
        QCOMPARE(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
    QVERIFY(raised);
    // One draw for the first promotion and kMaxDraws for the second, which is not stored.
    QCOMPARE(m_random.codeDraws, 1 + PromotionService::kMaxDraws);
    QCOMPARE(m_database->getAllPromotions().size(), 1);
}

void TestPromotions::idCollisionIsNotDrawnAgain()
{
    // Different draws for both, so that the id is the only value that can collide.
    m_random.barcodes = {1, 2};
    m_random.codes = {1, 2};
    create("First");
    // Same millisecond: same id. Only the generated codes are drawn again.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Failed to create promotion: "
                                            "UNIQUE constraint failed: promotions.id"));
    // The failure is raised at once: drawing new numbers could not change an id that is made from
    // the time alone.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, create("Second", false));
    QCOMPARE(m_database->getAllPromotions().size(), 1);
}

void TestPromotions::defaultCodesAreUniqueFiveDigits()
{
    // An empty function takes the script away, and the service goes back to its own generator.
    m_service->setRandomSource({});
    QSet<QString> codes;
    for (int i = 0; i < 40; ++i) {
        // Each promotion needs a millisecond of its own for its id.
        m_clock->advance(1);
        const QString id = create();
        const QString code = storedRow(id).value("code").toString();
        QVERIFY2(kCodeForm.match(code).hasMatch(), qPrintable(code));
        codes.insert(code);
    }
    // The set drops duplicates, so 40 entries mean that all the codes differ.
    QCOMPARE(codes.size(), 40);
}

// ---------------------------------------------------------------------------
// Service: changes

void TestPromotions::getAllPromotionsNewestFirst()
{
    // A separate draw for each promotion keeps collisions out of this test.
    m_random.barcodes = {1, 2, 3};
    m_random.codes = {1, 2, 3};
    const QString a = create("A");
    m_clock->advance(1000);
    const QString b = create("B");
    m_clock->advance(1000);
    const QString c = create("C");

    const QList<Promotion> all = service().getAllPromotions();
    QCOMPARE(all.size(), 3);
    // The clock moved on a second between the creations, so the newest-first order is the reverse
    // of the order of storing.
    QCOMPARE(all[0].id, c);
    QCOMPARE(all[1].id, b);
    QCOMPARE(all[2].id, a);
    QCOMPARE(all[0].name, "C");
}

void TestPromotions::toggleTwice()
{
    m_random.codes = {777};
    const QString id = create();
    const Promotion created = Promotion::fromMap(storedRow(id));

    m_clock->advance(1000);
    // A toggle is logged as an ordinary update, under the promotion's name.
    QTest::ignoreMessage(QtInfoMsg, "Updated promotion: Promo");
    service().togglePromotionStatus(id);
    const Promotion off = Promotion::fromMap(storedRow(id));
    QCOMPARE(off.isActive, false);
    // The toggle stamps the time of the clock, not that of the creation.
    QCOMPARE(off.updatedAt, kStart.addMSecs(1000));
    // A promotion that is switched off is not found by its code, 10000 + 777, though its row is
    // still there.
    QVERIFY(!m_database->getPromotionByCode("10777").has_value());

    m_clock->advance(1000);
    QTest::ignoreMessage(QtInfoMsg, "Updated promotion: Promo");
    service().togglePromotionStatus(id);
    const Promotion on = Promotion::fromMap(storedRow(id));
    QCOMPARE(on.isActive, true);
    QCOMPARE(on.updatedAt, kStart.addMSecs(2000));
    QVERIFY(on.updatedAt > off.updatedAt);

    // Everything else unchanged, the code included.
    Promotion expected = created;
    // After two toggles the time of the change is the only field allowed to differ from the
    // created record.
    expected.updatedAt = on.updatedAt;
    QCOMPARE(on, expected);
    QCOMPARE(storedRow(id).value("code"), "10777");
    QCOMPARE(m_database->getPromotionByCode("10777")->value("id"), id);
}

// An unknown id is no error: nothing is thrown, no row is added and the existing one stays as it
// was.
void TestPromotions::toggleMissingIdDoesNothing()
{
    const QString id = create();
    const QVariantMap before = storedRow(id);
    service().togglePromotionStatus("promo_missing");
    QCOMPARE(storedRow(id), before);
    QCOMPARE(m_database->getAllPromotions().size(), 1);
}

void TestPromotions::updatePromotion()
{
    m_random.codes = {4242};
    const QString id = create();
    Promotion p = Promotion::fromMap(storedRow(id));
    p.name = QStringLiteral("Five off");
    p.type = PromotionType::fixedAmount;
    p.value = 5.0;
    p.productId = QStringLiteral("prod_1");
    p.usageCount = 4;
    // The clock still stands at kStart, so the comparison below shows that an update stores the
    // time given by the caller and sets none itself.
    p.updatedAt = kStart.addSecs(10);

    QTest::ignoreMessage(QtInfoMsg, "Updated promotion: Five off");
    service().updatePromotion(p);
    QCOMPARE(Promotion::fromMap(storedRow(id)), p);
    // The code is kept through the update: 10000 + 4242.
    QCOMPARE(storedRow(id).value("code"), "14242");
    QCOMPARE(service().getAllPromotions().value(0).valueText(), "5.00 DZD OFF");
}

void TestPromotions::deletePromotion()
{
    m_random.barcodes = {1, 2};
    m_random.codes = {1, 2};
    const QString a = create("A");
    m_clock->advance(1);
    const QString b = create("B");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Deleted promotion: " + a));
    service().deletePromotion(a);
    QVERIFY(!m_database->getPromotion(a).has_value());
    QVERIFY(m_database->getPromotion(b).has_value());
    // Its code is free again.
    m_clock->advance(1);
    // The script starts again at draw 1, which gives the code 10001 that the deleted promotion
    // had. If that were still taken, drawing again could not help, as the list holds nothing else.
    m_random.codes = {1};
    m_random.codeDraws = 0;
    const QString c = create("C");
    QCOMPARE(storedRow(c).value("code"), "10001");
}

void TestPromotions::failuresLoggedAndRaised_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("logged");

    QTest::newRow("create") << "create"
                            << "Failed to create promotion: ";
    QTest::newRow("update") << "update"
                            << "Failed to update promotion: ";
    QTest::newRow("delete") << "delete"
                            << "Failed to delete promotion: ";
    QTest::newRow("toggle") << "toggle"
                            << "Failed to toggle promotion status: ";
}

void TestPromotions::failuresLoggedAndRaised()
{
    QFETCH(QString, operation);
    QFETCH(QString, logged);

    const std::unique_ptr<DatabaseService> broken = brokenDatabase();
    // The draws do not matter here, as the database cannot be opened for any of the operations.
    PromotionService failing(*broken, [](int) { return 0; });

    // Each operation logs the failure under its own wording, followed by the cause. The pattern
    // ends at the blocked path.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^" + QRegularExpression::escape(logged) +
                                            "Cannot create the directory .*blocker$"));
    bool raised = false;
    try {
        if (operation == "create") {
            failing.createPromotion("X", "", PromotionType::freeShipping, 0.0, std::nullopt,
                                    std::nullopt, local(2024, 1, 1), local(2024, 2, 1));
        } else if (operation == "update") {
            failing.updatePromotion(samplePromotion());
        } else if (operation == "delete") {
            failing.deletePromotion("promo_1");
        } else {
            // A toggle reads the promotion first, so it fails at that reading and logs under its
            // own text, not under that of an update.
            failing.togglePromotionStatus("promo_1");
        }
    } catch (const sql::DatabaseError &error) {
        raised = true;
        // The directory that could not be made is reported with SQLite's code for a file that
        // cannot be opened.
        QCOMPARE(error.code(), SQLITE_CANTOPEN);
    }
    // Without this flag the test would pass when nothing is thrown.
    QVERIFY(raised);
}

void TestPromotions::duplicateBarcodeOnUpdateRaised()
{
    m_random.barcodes = {1, 2};
    m_random.codes = {1, 2};
    const QString a = create("A");
    m_clock->advance(1);
    const QString b = create("B");

    Promotion second = Promotion::fromMap(storedRow(b));
    // An update stores the barcode it is given, so a clash is raised to the caller; only a
    // creation draws a new one.
    second.barcode = storedRow(a).value("barcode").toString();
    QTest::ignoreMessage(QtCriticalMsg, "Failed to update promotion: UNIQUE constraint failed: "
                                        "promotions.barcode");
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().updatePromotion(second));

    // A toggle of a row that no longer reads is logged and raised.
    sql::Statement corrupt =
        db().prepare(QStringLiteral("UPDATE promotions SET start_date = 'soon' WHERE id = ?"));
    // Parameters are numbered from 1. The date is spoilt by direct SQL, as a Promotion can hold
    // only a date and not such a text.
    corrupt.bind(1, b);
    corrupt.run();
    QTest::ignoreMessage(QtCriticalMsg,
                         "Failed to toggle promotion status: Invalid date: \"soon\"");
    // The error of the record passes through unchanged, so callers of the service may meet a
    // RecordError as well as a DatabaseError.
    QVERIFY_THROWS_EXCEPTION(RecordError, service().togglePromotionStatus(b));
    // Still active: the row is read before anything is written, so the failed toggle changes
    // nothing.
    QCOMPARE(m_database->getPromotion(b)->value("is_active"), qlonglong(1));
}

void TestPromotions::valueRefusedWhenStored_data()
{
    QTest::addColumn<PromotionType>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("refusal"); // empty: stored

    // The value appears in the message without decimals, so the expected number is passed as text:
    // "-1" or "101".
    const auto percent = [](const char *value) {
        return QStringLiteral("A percentage promotion takes a value from 0 to 100, not ") +
               QLatin1String(value);
    };
    const QString amount =
        QStringLiteral("A fixed amount promotion takes a value of 0 or more, not -5");
    QTest::newRow("percentage -1") << PromotionType::percentage << -1.0 << percent("-1");
    // Both ends of the range, 0 and 100, are accepted.
    QTest::newRow("percentage 0") << PromotionType::percentage << 0.0 << "";
    QTest::newRow("percentage 100") << PromotionType::percentage << 100.0 << "";
    QTest::newRow("percentage 101") << PromotionType::percentage << 101.0 << percent("101");
    QTest::newRow("fixedAmount -5") << PromotionType::fixedAmount << -5.0 << amount;
    // Zero is allowed here too; a fixed amount only has to be not negative.
    QTest::newRow("fixedAmount 0") << PromotionType::fixedAmount << 0.0 << "";
    QTest::newRow("fixedAmount 5") << PromotionType::fixedAmount << 5.0 << "";
}

void TestPromotions::valueRefusedWhenStored()
{
    QFETCH(PromotionType, type);
    QFETCH(double, value);
    QFETCH(QString, refusal);
    const bool refused = !refusal.isEmpty();

    // Created through the service.
    if (refused) {
        QTest::ignoreMessage(QtCriticalMsg, qPrintable("Failed to create promotion: " + refusal));
    } else {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Created promotion: ")));
    }
    // Keeps the error beyond the catch block, so one set of checks serves both outcomes.
    std::optional<sql::DatabaseError> error;
    try {
        service().createPromotion("Promo", "desc", type, value, std::nullopt, std::nullopt,
                                  local(2024, 1, 1), local(2024, 12, 31));
    } catch (const sql::DatabaseError &e) {
        error = e;
    }
    // Error and refusal must go together, so a value wrongly accepted fails here just as one
    // wrongly refused does.
    QCOMPARE(error.has_value(), refused);
    QCOMPARE(m_database->getAllPromotions().size(), refused ? 0 : 1);
    if (error) {
        // Reported in the same way as a broken CHECK constraint, with the readable refusal as its
        // message.
        QCOMPARE(error->extendedCode(), SQLITE_CONSTRAINT_CHECK);
        QCOMPARE(error->message(), refusal);
        QVERIFY(m_random.bounds.isEmpty()); // refused before any draw
    }

    // Updated through the service: a sound promotion given that value.
    m_clock->advance(1);
    // A stored first promotion has used the draw 0 and the code 10000; this one gets 10077. After
    // a refusal no draw was made, and 77 is then the first. The clock moved above also gives it
    // its own id and barcode.
    m_random.codes = {77};
    const QString id = create("Sound");
    const QVariantMap before = storedRow(id);
    Promotion changed = Promotion::fromMap(before);
    changed.type = type;
    changed.value = value;
    if (refused) {
        QTest::ignoreMessage(QtCriticalMsg, qPrintable("Failed to update promotion: " + refusal));
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().updatePromotion(changed));
        // A refused update leaves the whole row as it was.
        QCOMPARE(storedRow(id), before);

        // One stored with that value by other means is still switched off.
        sql::Statement legacy =
            db().prepare(QStringLiteral("UPDATE promotions SET type = ?, value = ? WHERE id = ?"));
        // Written past the service, which would refuse this value.
        legacy.bindAll({promotionTypeName(type), value, id});
        legacy.run();
        QTest::ignoreMessage(QtInfoMsg, "Updated promotion: Sound");
        // The toggle has to succeed in spite of the value, so a promotion outside the range can
        // always be taken out of use.
        service().togglePromotionStatus(id);
        QCOMPARE(storedRow(id).value("is_active"), qlonglong(0));
    } else {
        QTest::ignoreMessage(QtInfoMsg, "Updated promotion: Sound");
        service().updatePromotion(changed);
        QCOMPARE(Promotion::fromMap(storedRow(id)), changed);
    }
}

// Reading the list is the exception among the service's operations: a failure is logged but not
// raised, so a caller cannot tell an empty list from a failed one without the log.
void TestPromotions::getAllPromotionsFailureGivesEmptyList()
{
    const std::unique_ptr<DatabaseService> broken = brokenDatabase();
    PromotionService failing(*broken);
    QTest::ignoreMessage(
        QtCriticalMsg,
        QRegularExpression("^Failed to get promotions: Cannot create the directory"));
    QVERIFY(failing.getAllPromotions().isEmpty());

    // A row that does not read fails the whole list, logged, empty.
    m_random.codes = {1};
    create();
    // SQLite keeps a text that is no number as text, so the row is stored but its value can no
    // longer be read.
    sql::Statement corrupt = db().prepare(QStringLiteral("UPDATE promotions SET value = 'ten'"));
    corrupt.run();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to get promotions: "));
    QVERIFY(service().getAllPromotions().isEmpty());
}

// The tests need an application object but no window system, so the core form of the main function
// is enough.
QTEST_GUILESS_MAIN(TestPromotions)
#include "tst_promotions.moc"
