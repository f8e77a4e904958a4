// What a scanned or typed code does on the kiosk, on a real database file:
// products are looked up first, then promotions by code (5 characters) or
// by barcode; scanning never counts a use (an order stored with the
// promotion does). The menu opens the product dialog, the checkout puts one
// piece in the cart. What the customer is told is in the kiosk's language.

#include "models/app_state.h"
#include "screens/kiosk/scanned_code_handler.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/locale/locale_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;

// Each test, and each row of a table, works on its own database file and its own AppState, both
// made in init(). A test builds a ScannedCodeHandler, connects it to the two, attaches spies to
// its signals and feeds it codes. What happened is then read from three places: the signals, the
// cart and promotion in AppState, and the usage counts in the database. The locale is the one
// shared state, held by a singleton that cleanup() resets.
class TestScannedCodes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codeOnTheMenu_data();
    void codeOnTheMenu();
    void messagesFollowTheLanguage_data();
    void messagesFollowTheLanguage();
    void productAtCheckoutGoesIntoTheCart();
    void productWithOptionsAtCheckout();
    void acceptedPromotionAtCheckoutChangesTheTotal();
    void failedReadIsReportedAsNotFound();

private:
    // A negative usageLimit stands for no limit and is stored as NULL. Zero is a real limit, which
    // makes a promotion used up from the start.
    void addPromotion(const QString &id, const QString &code, const QString &barcode,
                      const QString &endDate, int usageLimit = -1,
                      const QString &type = QStringLiteral("percentage"));
    // Reads the count from the table itself, not through AppState. An id without a row gives an
    // invalid QVariant, whose toInt() is 0 as well, so pass ids that init() has inserted.
    QVariant usageCount(const QString &id);

    // The order matters: the database file lies inside m_dir, so the directory is declared first
    // and destroyed last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_db;
    std::unique_ptr<AppState> m_state;
};

// Runs before each test and each row, so a test may change products or drop tables without
// touching the next one. The codes chosen here are the ones the tables below rely on; changing one
// means changing its rows too.
void TestScannedCodes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("codes.db")));
    m_state = std::make_unique<AppState>();
    m_db->saveCategory(QStringLiteral("cat_burgers"), QStringLiteral("Burgers"),
                       QStringLiteral("Burgers"), QStringLiteral("برغر"), 1);
    // The price of 450 is the base of the sums checked later: 900 for two pieces, 500 with an
    // option, 405 after the discount. The three names differ by language so that a message shows
    // which one was taken.
    m_db->saveProduct(QStringLiteral("prod_classic"), QStringLiteral("Burger classique"),
                      QStringLiteral("Classic burger"), QStringLiteral("برغر كلاسيكي"), QString(),
                      QString(), QString(), 450, QStringLiteral("cat_burgers"));
    m_db->saveProduct(QStringLiteral("prod_hidden"), QStringLiteral("Caché"),
                      QStringLiteral("Hidden"), QStringLiteral("مخفي"), QString(), QString(),
                      QString(), 300, QStringLiteral("cat_burgers"));
    // A product whose barcode has 5 characters, like a promotion code.
    m_db->database().exec(
        QStringLiteral("UPDATE products SET barcode = '55555' WHERE id = 'prod_classic'"));
    // Has a barcode that would match, so that is_available = 0 is the reason the scan finds
    // nothing.
    m_db->database().exec(QStringLiteral(
        "UPDATE products SET barcode = '7777777', is_available = 0 WHERE id = 'prod_hidden'"));

    // The one promotion here that can be applied: running until 2100, without a limit, of a type
    // the kiosk prices. It can be reached by its code or its barcode.
    addPromotion(QStringLiteral("promo_code"), QStringLiteral("12345"),
                 QStringLiteral("2000000000001"), QStringLiteral("2100-01-01T00:00:00.000"));
    // Started in 2000 and ended in 2001, so its dates alone rule it out.
    addPromotion(QStringLiteral("promo_expired"), QStringLiteral("23456"),
                 QStringLiteral("2000000000002"), QStringLiteral("2001-01-01T00:00:00.000"));
    // A limit of 0 with a count of 0 is already used up, so no order has to be stored first. The
    // dates are valid, which leaves the limit as the reason for refusal.
    addPromotion(QStringLiteral("promo_used_up"), QStringLiteral("34567"),
                 QStringLiteral("2000000000003"), QStringLiteral("2100-01-01T00:00:00.000"), 0);
    // A barcode of 5 characters: never found by a 5-character code.
    addPromotion(QStringLiteral("promo_short_barcode"), QStringLiteral("45678"),
                 QStringLiteral("99999"), QStringLiteral("2100-01-01T00:00:00.000"));
    // Types the kiosk cannot price.
    addPromotion(QStringLiteral("promo_bogo"), QStringLiteral("56789"),
                 QStringLiteral("2000000000005"), QStringLiteral("2100-01-01T00:00:00.000"), -1,
                 QStringLiteral("buyOneGetOne"));
    // Valid dates and no limit, as for promo_bogo, so the type alone explains why it is refused.
    addPromotion(QStringLiteral("promo_shipping"), QStringLiteral("67890"),
                 QStringLiteral("2000000000006"), QStringLiteral("2100-01-01T00:00:00.000"), -1,
                 QStringLiteral("freeShipping"));
}

// Releases things in the reverse order of init(): the database goes before the directory that
// holds its file, since an open file can keep a directory from being removed on some systems. The
// locale is reset because the singleton outlives the test, and failedReadIsReportedAsNotFound()
// relies on the starting language.
void TestScannedCodes::cleanup()
{
    LocaleService::instance().reset();
    m_state.reset();
    m_db.reset();
    m_dir.reset();
}

// Inserts an active promotion with a value of 10, which is 10 % for the default type, and a usage
// count of 0. The start date is fixed in 2000, so the end date passed in decides whether it is
// still running.
void TestScannedCodes::addPromotion(const QString &id, const QString &code, const QString &barcode,
                                    const QString &endDate, int usageLimit, const QString &type)
{
    auto query = m_db->database().prepare(QStringLiteral(
        "INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
        "is_active, barcode, code, usage_limit, usage_count, created_at, updated_at) "
        "VALUES (?, ?, '', ?, 10, '2000-01-01T00:00:00.000', ?, 1, ?, ?, ?, 0, "
        "'2000-01-01T00:00:00.000', '2000-01-01T00:00:00.000')"));
    // The values follow the placeholders of the statement, not the parameters of this method: end
    // date, barcode and code come in the opposite order. The name built from the id is what the
    // messages are expected to show.
    query.bindAll({id, QStringLiteral("Name of ") + id, type, endDate, barcode, code,
                   usageLimit < 0 ? QVariant() : QVariant(usageLimit)});
    query.step();
}

QVariant TestScannedCodes::usageCount(const QString &id)
{
    auto query =
        m_db->database().prepare(QStringLiteral("SELECT usage_count FROM promotions WHERE id = ?"));
    query.bindAll({id});
    return query.step() ? query.row().value(QStringLiteral("usage_count")) : QVariant();
}

// In a row either "product" or "message" is filled, since on the menu a found product opens its
// dialog without a message. "applied" is filled just for the promotion that is accepted.
void TestScannedCodes::codeOnTheMenu_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("product"); // id of the product dialog opened, or empty
    QTest::addColumn<QString>("message"); // the message shown, or empty
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("applied"); // promotion applied afterwards, or empty

    QTest::newRow("product first, even with 5 characters") << "55555"
                                                           << "prod_classic"
                                                           << ""
                                                           << ""
                                                           << "";
    QTest::newRow("promotion by its code") << "12345"
                                           << ""
                                           << "Promotion applied: Name of promo_code"
                                           << "success"
                                           << "promo_code";
    // Thirteen characters, so the promotion is looked up by barcode; the result must equal that of
    // the row above, which used the code.
    QTest::newRow("promotion by its barcode") << "2000000000001"
                                              << ""
                                              << "Promotion applied: Name of promo_code"
                                              << "success"
                                              << "promo_code";
    QTest::newRow("expired promotion") << "23456"
                                       << ""
                                       << "Promotion expired or invalid"
                                       << "warning"
                                       << "";
    // Uses the barcode where the expired promotion used its code, so refusal is checked on both
    // ways of looking up.
    QTest::newRow("used-up promotion") << "2000000000003"
                                       << ""
                                       << "Promotion expired or invalid"
                                       << "warning"
                                       << "";
    // "99999" is the barcode of promo_short_barcode, whose code is "45678". Having 5 characters,
    // it is compared with codes, and no promotion has that code.
    QTest::newRow("5 characters are never a promotion barcode")
        << "99999"
        << ""
        << "No product or promotion found for: 99999"
        << "error"
        << "";
    // An unavailable product does not end the search with a message of its own: the customer gets
    // the same text as for an unknown code.
    QTest::newRow("unavailable product is not found")
        << "7777777"
        << ""
        << "No product or promotion found for: 7777777"
        << "error"
        << "";
    QTest::newRow("buy one get one is not available here")
        << "56789"
        << ""
        << "Promotion not available at this kiosk"
        << "warning"
        << "";
    QTest::newRow("free shipping is not available here") << "2000000000006"
                                                         << ""
                                                         << "Promotion not available at this kiosk"
                                                         << "warning"
                                                         << "";
    // Three characters, so it is tried as a product and then as a promotion barcode, and matches
    // neither.
    QTest::newRow("nothing at all") << "000"
                                    << ""
                                    << "No product or promotion found for: 000"
                                    << "error"
                                    << "";
}

void TestScannedCodes::codeOnTheMenu()
{
    QFETCH(QString, code);
    QFETCH(QString, product);
    QFETCH(QString, message);
    QFETCH(QString, kind);
    QFETCH(QString, applied);

    // setAddProductsToCart() is left out on purpose: without it the handler behaves as on the
    // menu.
    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    QSignalSpy products(&handler, &ScannedCodeHandler::productFound);
    QSignalSpy messages(&handler, &ScannedCodeHandler::message);

    // The English texts here; every language in messagesFollowTheLanguage.
    LocaleService::instance().changeLocale(QStringLiteral("en"));
    handler.handleCode(code);

    // The sizes are compared before first() is used, since a failed QCOMPARE leaves the function
    // and first() needs a non-empty list. They also show that one scan does not report twice.
    QCOMPARE(products.size(), product.isEmpty() ? 0 : 1);
    if (!product.isEmpty()) {
        const QVariantMap record = products.first().first().toMap();
        QCOMPARE(record.value(QStringLiteral("id")).toString(), product);
        QCOMPARE(record.value(QStringLiteral("price")).toDouble(), 450.0);
        QCOMPARE(m_state->itemCount(), 0); // the customer chooses the quantity
    }
    QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(messages.first().at(0).toString(), message);
        QCOMPARE(messages.first().at(1).toString(), kind);
    }
    // Checked in each row, so a refused promotion or a found product must leave AppState without a
    // promotion.
    QCOMPARE(m_state->hasPromotion(), !applied.isEmpty());
    if (!applied.isEmpty())
        QCOMPARE(m_state->appliedPromotionValue().toMap().value(QStringLiteral("id")).toString(),
                 applied);
    // A scan alone counts no use: only an order stored with it does.
    for (const char *id : {"promo_code", "promo_expired", "promo_used_up", "promo_short_barcode",
                           "promo_bogo", "promo_shipping"})
        QCOMPARE(usageCount(QLatin1String(id)).toInt(), 0);
}

// With setAddProductsToCart(true) a found product goes straight into the cart, and productFound is
// not sent, so no dialog opens.
void TestScannedCodes::productAtCheckoutGoesIntoTheCart()
{
    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    handler.setAddProductsToCart(true);
    QSignalSpy products(&handler, &ScannedCodeHandler::productFound);
    QSignalSpy messages(&handler, &ScannedCodeHandler::message);

    LocaleService::instance().changeLocale(QStringLiteral("en"));
    handler.handleCode(QStringLiteral("55555"));
    handler.handleCode(QStringLiteral("55555"));

    QCOMPARE(products.size(), 0);
    // The second scan raises the quantity of the existing line instead of adding another: one
    // line, two pieces, 2 x 450 = 900.
    QCOMPARE(m_state->itemCount(), 1);
    QCOMPARE(m_state->totalItems(), 2);
    QCOMPARE(m_state->totalPrice(), 900.0);
    QCOMPARE(messages.size(), 2);
    // The product by its name in the customer's language.
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Classic burger added to cart"));
    QCOMPARE(messages.last().at(1).toString(), QStringLiteral("success"));
}

// At checkout a product with options comes with its defaults; one whose
// defaults leave a required choice open is chosen in the menu instead.
void TestScannedCodes::productWithOptionsAtCheckout()
{
    // Builds a group with a single option whose id is the group's id plus "_a". A min of 1 makes
    // the choice required, delta is added to the price, and isDefault says whether the option is
    // preselected.
    const auto groupOf = [](const QString &id, int min, double delta, bool isDefault) {
        return OptionGroup{id,
                           id,
                           id,
                           id,
                           min,
                           1,
                           {{id + QStringLiteral("_a"), QStringLiteral("A"), QStringLiteral("A"),
                             QStringLiteral("A"), delta, isDefault, std::nullopt}}};
    };
    // Starts from the stored product, not a new one, so that the barcode set in init() is kept
    // when it is saved again. The dereference needs prod_classic to exist.
    Product burger = *m_db->getProduct(QStringLiteral("prod_classic"));
    // One group of each kind: "size" is required and has a default, "extras" is optional and has
    // none.
    burger.optionGroups = {groupOf(QStringLiteral("size"), 1, 50.0, true),
                           groupOf(QStringLiteral("extras"), 0, 100.0, false)};
    m_db->saveProduct(burger);
    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    handler.setAddProductsToCart(true);
    QSignalSpy messages(&handler, &ScannedCodeHandler::message);
    LocaleService::instance().changeLocale(QStringLiteral("en"));

    handler.handleCode(QStringLiteral("55555"));
    QCOMPARE(m_state->itemCount(), 1);
    // The default size is taken and the optional extra is not, so the price is 450 + 50 = 500 and
    // the extra's 100 does not appear.
    QCOMPARE(m_state->cart().line(0).options.size(), 1);
    QCOMPARE(m_state->cart().line(0).options.at(0).optionId, QStringLiteral("size_a"));
    QCOMPARE(m_state->totalPrice(), 500.0);

    // A required group without a default: the defaults no longer make a complete choice, so the
    // next scan must not add the product.
    burger.optionGroups.append(groupOf(QStringLiteral("sauce"), 1, 0.0, false));
    m_db->saveProduct(burger);
    handler.handleCode(QStringLiteral("55555"));
    // Still the one piece from the first scan; the refused scan changes nothing in the cart.
    QCOMPARE(m_state->totalItems(), 1);
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Choose this product from the menu"));
    QCOMPARE(messages.last().at(1).toString(), QStringLiteral("warning"));
}

// Crosses five outcomes with three languages, giving 15 rows. The product's name changes with the
// language, while the promotion's name has a single form and stays the same in the three texts.
void TestScannedCodes::messagesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("atCheckout");
    QTest::addColumn<QString>("message");

    struct Outcome
    {
        const char *tag;
        const char *code;
        bool atCheckout;
        const char *fr;
        const char *en;
        const char *ar;
    };
    const Outcome outcomes[] = {
        {"product at checkout", "55555", true, "Burger classique ajouté au panier",
         "Classic burger added to cart", "تم إضافة برغر كلاسيكي إلى السلة"},
        {"promotion applied", "12345", false, "Promotion appliquée: Name of promo_code",
         "Promotion applied: Name of promo_code", "تم تطبيق العرض: Name of promo_code"},
        {"promotion expired", "23456", false, "Promotion expirée ou invalide",
         "Promotion expired or invalid", "العرض منتهي الصلاحية أو غير صالح"},
        {"promotion not available here", "56789", false, "Promotion non disponible sur cette borne",
         "Promotion not available at this kiosk", "هذا العرض غير متاح على هذا الجهاز"},
        {"unknown code", "000", true, "Aucun produit ni promotion trouvé pour: 000",
         "No product or promotion found for: 000", "لم يتم العثور على أي منتج أو عرض للرمز: 000"},
    };
    for (const Outcome &outcome : outcomes) {
        // Pairs each locale with its text, so that one loop body adds the three rows of an
        // outcome.
        for (const auto &[locale, text] : {std::pair{"fr", outcome.fr}, std::pair{"en", outcome.en},
                                           std::pair{"ar", outcome.ar}}) {
            // The tag and the locale together name the row, as in "promotion expired, ar". The
            // message is read as UTF-8 because it holds accents and Arabic; locale and code are
            // plain ASCII.
            QTest::addRow("%s, %s", outcome.tag, locale)
                << QString::fromLatin1(locale) << QString::fromLatin1(outcome.code)
                << outcome.atCheckout << QString::fromUtf8(text);
        }
    }
}

// The same codes told in French, English and Arabic: the language of the
// moment, with the product's name in that language.
void TestScannedCodes::messagesFollowTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QFETCH(bool, atCheckout);
    QFETCH(QString, message);

    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    handler.setAddProductsToCart(atCheckout);
    QSignalSpy messages(&handler, &ScannedCodeHandler::message);

    // Must come before handleCode(): the signal carries finished text, not a key to be translated
    // later.
    LocaleService::instance().changeLocale(locale);
    handler.handleCode(code);

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().at(0).toString(), message);
}

// Follows one cart through a discount: accepted, kept when another promotion is refused, then
// dropped with the cart. No locale is set, as the texts are not compared here.
void TestScannedCodes::acceptedPromotionAtCheckoutChangesTheTotal()
{
    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    handler.setAddProductsToCart(true);

    handler.handleCode(QStringLiteral("55555"));
    handler.handleCode(QStringLiteral("12345"));
    // 10 % of one burger at 450 is 45, which leaves 405 to pay.
    QCOMPARE(m_state->getDiscountAmount(), 45.0);
    QCOMPARE(m_state->finalTotal(), 405.0);
    // A promotion the kiosk cannot price leaves the applied one in place.
    handler.handleCode(QStringLiteral("56789"));
    QCOMPARE(m_state->appliedPromotionValue().toMap().value(QStringLiteral("id")).toString(),
             QStringLiteral("promo_code"));
    QCOMPARE(m_state->finalTotal(), 405.0);
    // Scanning it again, then leaving the cart, counts nothing.
    handler.handleCode(QStringLiteral("12345"));
    // The cart is given up without an order, so the count must still be 0 after two scans of the
    // same promotion.
    m_state->clearCart();
    QCOMPARE(usageCount(QStringLiteral("promo_code")).toInt(), 0);
}

// A read that fails is handled like a code that matches nothing: the customer gets one error
// message and the handler carries on.
void TestScannedCodes::failedReadIsReportedAsNotFound()
{
    ScannedCodeHandler handler;
    handler.setDatabase(m_db.get());
    handler.setAppState(m_state.get());
    QSignalSpy messages(&handler, &ScannedCodeHandler::message);

    // With the products table gone, the lookup of "55555" cannot succeed, although init() stored a
    // product with that barcode. The promotions table stays, and no promotion has this code.
    m_db->database().exec(QStringLiteral("DROP TABLE order_items"));
    m_db->database().exec(QStringLiteral("DROP TABLE products"));
    handler.handleCode(QStringLiteral("55555"));

    QCOMPARE(messages.size(), 1);
    // In French, the kiosk's language at start.
    QCOMPARE(messages.first().at(0).toString(),
             QStringLiteral("Aucun produit ni promotion trouvé pour: 55555"));
    QCOMPARE(messages.first().at(1).toString(), QStringLiteral("error"));
}

// Needs no display, as the handler is tested through its signals and not through a screen. The moc
// include below belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestScannedCodes)
#include "tst_scanned_codes.moc"
