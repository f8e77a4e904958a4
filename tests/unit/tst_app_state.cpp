/*
 * Checks the shopping cart state: how lines merge and total up, which additions and promotions are
 * refused, and what discount the cart yields. The helpers build products and promotion rows around
 * one fixed moment, and init() installs a ManualClock set to that same moment before each test
 * row, so period limits can be tested to the millisecond. Some tests drive Cart directly, but most
 * go through AppState and watch its changed signal with a QSignalSpy, since how often it fires is
 * part of what is checked. CartModel is read back to see that rows follow the cart. Most expected
 * discounts come from one sample cart worth 80.
 */
#include "models/app_state.h"
#include "models/cart.h"
#include "models/cart_model.h"
#include "models/iso_time.h"
#include "models/product_options.h"
#include "platform/clock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace velmo;

namespace {

// Both the clock and the dates made by at() start from this moment, so changing it moves them
// together. The exception is the row "start date without milliseconds" in applyPromotion_data(),
// which spells out 2024-06-15T12:00:00 and has to be changed by hand to match.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0, 0, 0), Qt::LocalTime);

// The texts and image path are derived from the id, so a test can predict them: "prod_b" gives "fr
// prod_b", "en prod_b" and "/images/prod_b.png". A given name replaces the French one only, which
// is enough to tell two records with the same id apart.
Product product(const QString &id, double price,
                const QString &categoryId = QStringLiteral("cat_1"), const QString &name = {})
{
    Product p;
    p.id = id;
    p.nameFr = name.isEmpty() ? QStringLiteral("fr ") + id : name;
    p.nameEn = QStringLiteral("en ") + id;
    p.nameAr = QStringLiteral("ar ") + id;
    p.price = price;
    p.imageUrl = QStringLiteral("/images/") + id + QStringLiteral(".png");
    p.categoryId = categoryId;
    return p;
}

// Folds each line into id, "x" and quantity, in cart order, so that one comparison checks the
// lines, their order and their quantities: five pieces of "p" read "px5".
QStringList lineIds(const Cart &cart)
{
    QStringList ids;
    for (const CartItem &item : cart.items())
        ids << item.product.id + QLatin1Char('x') + QString::number(item.quantity);
    return ids;
}

// Counts from kNow and not from the installed clock. The _data slots need this, because Qt Test
// runs them before init(), when no ManualClock is in place yet.
QString at(qint64 msecsFromNow)
{
    return iso_time::format(kNow.addMSecs(msecsFromNow));
}

// A promotion row as the promotions table gives it: a 10 % promotion on the
// whole cart, active, from a day before now to a day after, unlimited.
QVariantMap promotionRow(const QVariantMap &changes = {})
{
    // 86,400,000 ms; the qint64 keeps the later sums with it in 64 bits.
    const qint64 day = 24 * 3600 * 1000;
    QVariantMap row{
        {QStringLiteral("id"), QStringLiteral("promo_1")},
        {QStringLiteral("name"), QStringLiteral("Summer")},
        {QStringLiteral("description"), QString()},
        {QStringLiteral("type"), QStringLiteral("percentage")},
        {QStringLiteral("value"), 10.0},
        {QStringLiteral("product_id"), QVariant()},
        {QStringLiteral("category_id"), QVariant()},
        {QStringLiteral("start_date"), at(-day)},
        {QStringLiteral("end_date"), at(day)},
        {QStringLiteral("is_active"), qlonglong(1)},
        {QStringLiteral("barcode"), QStringLiteral("2123456780001")},
        {QStringLiteral("qr_code"), QVariant()},
        {QStringLiteral("usage_limit"), QVariant()},
        {QStringLiteral("usage_count"), qlonglong(0)},
        {QStringLiteral("created_at"), at(-2 * day)},
        {QStringLiteral("updated_at"), at(-2 * day)},
    };
    // insert() replaces the value of a key that is already there, so a change overrides the
    // default. A change to kNull keeps the key and gives it an invalid value; it does not take the
    // key out of the row.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The two nulls differ in QVariant's eyes: this one is invalid, while kJsNull is valid and holds a
// nullptr, so isValid() tells them apart and isNull() is true for both. Rows use both to check
// that either one means "not set".
const QVariant kNull;                                  // NULL as a database row holds it
const QVariant kJsNull = QVariant::fromValue(nullptr); // null as QML passes it

} // namespace

// Qt Test finds the tests through the meta-object: each private slot is a test, except init() and
// cleanup(), which run around every test row, and the slots ending in _data, which fill the table
// for the slot they are named after. A table's slot runs once per row, so each row starts from a
// fresh clock and a fresh AppState.
class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Created anew for every row, so a test that moved the clock could not affect the next
        // one. The clock has to be in place before a test calls applyPromotion(), whose answer
        // depends on the present time.
        m_clock = std::make_unique<ManualClock>(kNow);
        Clock::setInstance(m_clock.get());
    }
    void cleanup()
    {
        // The instance is taken back before the clock is destroyed; in the other order Clock would
        // for a moment hold a pointer to a deleted object.
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void cartMergesByProductIdKeepingFirstPositionAndRecord();
    void cartTotals_data();
    void cartTotals();
    void cartRemoveItemRemovesEveryLineOfThatId();
    void itemsIsACopy();

    void operationsNotifyOnce();
    void removingAbsentProductChangesNothingButNotifies();
    void changingQuantityMovesLineToTheEnd();
    void cartModelFollowsTheCart();
    void addToCartFromQmlValues_data();
    void addToCartFromQmlValues();
    void quantityBelowOneRefused_data();
    void quantityBelowOneRefused();
    void replaceOnePieceOfALine_data();
    void replaceOnePieceOfALine();

    void applyPromotion_data();
    void applyPromotion();
    void refusedPromotionChangesAndNotifiesNothing();
    void acceptedPromotionReplacesTheEarlierOne();
    void removeFromCartKeepsPromotion();
    void clearCartForgetsPromotion();
    void serviceMode_data();
    void serviceMode();

    void discount_data();
    void discount();
    void discountNeverAboveTheSubtotal_data();
    void discountNeverAboveTheSubtotal();
    void discountFollowsTheCurrentCart();

private:
    // Two lines of category "cat_c" worth 40 + 10 and one of "cat_other"
    // worth 30: 80 in all.
    static void fillSampleCart(AppState &state)
    {
        // The order matters as well as the sums: prod_a, prod_b and prod_d take rows 0, 1 and 2,
        // and cartModelFollowsTheCart() relies on prod_b being row 1. The discount tables rely on
        // the amounts, so a change of price, quantity or category here means working out their
        // expected values again.
        state.addToCart(product(QStringLiteral("prod_a"), 20.0, QStringLiteral("cat_c")), 2);
        state.addToCart(product(QStringLiteral("prod_b"), 10.0, QStringLiteral("cat_c")), 1);
        state.addToCart(product(QStringLiteral("prod_d"), 15.0, QStringLiteral("cat_other")), 2);
    }

    // Owned here, while Clock is only handed the raw pointer; the object must therefore outlive
    // its registration, which init() and cleanup() see to.
    std::unique_ptr<ManualClock> m_clock;
};

// The product is added at 4.0, then again at 9.0 under another name and category. The line must
// stay first, keep the first record and hold 2 + 3 = 5 pieces, so the total is 5 × 4.0 + 1.5 =
// 21.5 and the later price never enters it.
void TestAppState::cartMergesByProductIdKeepingFirstPositionAndRecord()
{
    Cart cart;
    cart.addItem(
        product(QStringLiteral("p"), 4.0, QStringLiteral("cat_1"), QStringLiteral("First")), 2);
    cart.addItem(product(QStringLiteral("q"), 1.5), 1);
    // Same id, another record: only the quantity is taken.
    cart.addItem(
        product(QStringLiteral("p"), 9.0, QStringLiteral("cat_2"), QStringLiteral("Later")), 3);

    QCOMPARE(lineIds(cart), QStringList({QStringLiteral("px5"), QStringLiteral("qx1")}));
    const CartItem first = cart.items().first();
    QCOMPARE(first.product.nameFr, QStringLiteral("First"));
    QCOMPARE(first.product.price, 4.0);
    QCOMPARE(first.product.categoryId, QStringLiteral("cat_1"));
    QCOMPARE(cart.totalItems(), 6);
    QCOMPARE(cart.totalPrice(), 5 * 4.0 + 1.5);
}

// Prices and quantities are parallel lists, one entry per line. "several lines" works out as 2 ×
// 2.5 + 1 × 10 + 10 × 0.1 = 16 for 13 pieces, and "free product" shows that pieces priced at zero
// still count: 4 + 1 = 5 pieces for 3.0.
void TestAppState::cartTotals_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QList<int>>("quantities");
    QTest::addColumn<double>("totalPrice");
    QTest::addColumn<int>("totalItems");

    QTest::newRow("empty") << QList<double>{} << QList<int>{} << 0.0 << 0;
    QTest::newRow("one line") << QList<double>{450.0} << QList<int>{3} << 1350.0 << 3;
    QTest::newRow("several lines")
        << QList<double>{2.5, 10.0, 0.1} << QList<int>{2, 1, 10} << 16.0 << 13;
    QTest::newRow("free product") << QList<double>{0.0, 3.0} << QList<int>{4, 1} << 3.0 << 5;
}

void TestAppState::cartTotals()
{
    QFETCH(QList<double>, prices);
    QFETCH(QList<int>, quantities);
    QFETCH(double, totalPrice);
    QFETCH(int, totalItems);

    Cart cart;
    // Each index gives its own id (p0, p1, ...), so nothing merges and the number of lines equals
    // the length of the lists.
    for (qsizetype i = 0; i < prices.size(); ++i)
        cart.addItem(product(QStringLiteral("p%1").arg(i), prices.at(i)), quantities.at(i));
    // QCOMPARE compares doubles with a relative tolerance, so rounding in sums such as 10 × 0.1
    // does no harm. Against an expected 0.0 that tolerance shrinks to nothing, and the empty cart
    // must give exactly zero.
    QCOMPARE(cart.totalPrice(), totalPrice);
    QCOMPARE(cart.totalItems(), totalItems);
}

// Taking out the middle line shows that the others keep their order and quantities. An id that no
// line has must leave the cart as it was.
void TestAppState::cartRemoveItemRemovesEveryLineOfThatId()
{
    Cart cart;
    cart.addItem(product(QStringLiteral("a"), 1.0), 1);
    cart.addItem(product(QStringLiteral("b"), 2.0), 2);
    cart.addItem(product(QStringLiteral("c"), 3.0), 3);

    cart.removeItem(QStringLiteral("b"));
    QCOMPARE(lineIds(cart), QStringList({QStringLiteral("ax1"), QStringLiteral("cx3")}));
    cart.removeItem(QStringLiteral("none"));
    QCOMPARE(lineIds(cart), QStringList({QStringLiteral("ax1"), QStringLiteral("cx3")}));
    cart.clear();
    QVERIFY(cart.items().isEmpty());
    QCOMPARE(cart.totalPrice(), 0.0);
}

// Callers may change or empty the list they get without touching the cart, which can therefore
// only be altered through its own methods, such as addItem(), removeItem() and clear().
void TestAppState::itemsIsACopy()
{
    Cart cart;
    cart.addItem(product(QStringLiteral("a"), 1.0), 1);
    QList<CartItem> items = cart.items();
    items.first().quantity = 99;
    items.clear();
    QCOMPARE(lineIds(cart), QStringList({QStringLiteral("ax1")}));
}

// Each call on AppState must emit changed exactly once, however much it alters. The count is
// checked after every step, so an extra or lost signal shows at the call that caused it.
void TestAppState::operationsNotifyOnce()
{
    AppState state;
    QSignalSpy spy(&state, &AppState::changed);

    state.addToCart(product(QStringLiteral("a"), 2.0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(state.cart().items().first().quantity, 1); // one piece by default
    state.addToCart(product(QStringLiteral("a"), 2.0), 4);
    QCOMPARE(spy.count(), 2);
    QVERIFY(state.applyPromotion(promotionRow()));
    QCOMPARE(spy.count(), 3);
    state.removeFromCart(QStringLiteral("a"));
    QCOMPARE(spy.count(), 4);
    // The cart is already empty here but the promotion is still applied; dropping it must also
    // give a single signal.
    state.clearCart();
    QCOMPARE(spy.count(), 5);
}

// AppState announces the removal even when no line matched, so a listener cannot take changed to
// mean that the cart differs. The model is stricter: it must not report removed rows when none
// went.
void TestAppState::removingAbsentProductChangesNothingButNotifies()
{
    AppState state;
    fillSampleCart(state);
    const QStringList before = lineIds(state.cart());
    QSignalSpy spy(&state, &AppState::changed);
    QSignalSpy rowsRemoved(state.cartModel(), &QAbstractItemModel::rowsRemoved);

    state.removeFromCart(QStringLiteral("prod_none"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(rowsRemoved.count(), 0);
    QCOMPARE(lineIds(state.cart()), before);
}

void TestAppState::changingQuantityMovesLineToTheEnd()
{
    // How the cart panel changes a quantity: remove, then add again.
    AppState state;
    // Kept in a variable because the same record is added again after its removal.
    const Product a = product(QStringLiteral("a"), 1.0);
    state.addToCart(a);
    state.addToCart(product(QStringLiteral("b"), 1.0));
    state.removeFromCart(a.id);
    state.addToCart(a, 2);
    // Removing first means there is no line left to merge with, so the product comes back as a new
    // line behind "b". Adding without removing would have kept its place, as the merge test shows.
    QCOMPARE(lineIds(state.cart()), QStringList({QStringLiteral("bx1"), QStringLiteral("ax2")}));
    // itemCount() counts lines and totalItems() counts pieces: two lines, 1 + 2 = 3 pieces.
    QCOMPARE(state.itemCount(), 2);
    QCOMPARE(state.totalItems(), 3);
}

void TestAppState::cartModelFollowsTheCart()
{
    AppState state;
    CartModel *model = state.cartModel();
    // Listens to the model's signals and checks at each change that the model keeps Qt's rules,
    // such as row counts that agree with the rows announced. In this mode a breach counts as a
    // test failure. It is declared after state, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy countSpy(model, &CartModel::countChanged);
    QSignalSpy dataSpy(model, &QAbstractItemModel::dataChanged);

    fillSampleCart(state);
    QCOMPARE(model->rowCount(), 3);
    // One countChanged for each of the three new lines, so the count is announced per insertion.
    QCOMPARE(countSpy.count(), 3);

    // A merge changes the quantity and total of the existing row only.
    state.addToCart(product(QStringLiteral("prod_b"), 10.0, QStringLiteral("cat_c")), 2);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(dataSpy.count(), 1);
    // The index of the changed row is the first argument of dataChanged; row 1 is prod_b, the
    // second product of the sample cart.
    QCOMPARE(dataSpy.first().at(0).toModelIndex().row(), 1);
    // get() hands out one row as a map with named values. The quantity is the 1 piece of the
    // sample plus the 2 just added, and the line total follows: 3 × 10.0 = 30.0, while the unit
    // price stays 10.0.
    const QVariantMap line = model->get(1);
    QCOMPARE(line.value(QStringLiteral("productId")).toString(), QStringLiteral("prod_b"));
    QCOMPARE(line.value(QStringLiteral("quantity")).toInt(), 3);
    QCOMPARE(line.value(QStringLiteral("lineTotal")).toDouble(), 30.0);
    QCOMPARE(line.value(QStringLiteral("price")).toDouble(), 10.0);
    QCOMPARE(line.value(QStringLiteral("nameFr")).toString(), QStringLiteral("fr prod_b"));
    QCOMPARE(line.value(QStringLiteral("nameEn")).toString(), QStringLiteral("en prod_b"));
    QCOMPARE(line.value(QStringLiteral("nameAr")).toString(), QStringLiteral("ar prod_b"));
    QCOMPARE(line.value(QStringLiteral("imageUrl")).toString(),
             QStringLiteral("/images/prod_b.png"));
    // The whole product travels in the row too, and must equal the one in the cart at the same
    // position.
    QCOMPARE(line.value(QStringLiteral("product")).value<Product>(),
             state.cart().items().at(1).product);

    state.removeFromCart(QStringLiteral("prod_a"));
    QCOMPARE(model->rowCount(), 2);
    // With prod_a gone, prod_b moves up from row 1 to row 0.
    QCOMPARE(model->get(0).value(QStringLiteral("productId")).toString(), QStringLiteral("prod_b"));
    // A row past the end gives an empty map, so a caller with an outdated index gets no values
    // instead of a failure.
    QCOMPARE(model->get(5), QVariantMap());

    state.clearCart();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->count(), 0);
}

// The values a screen may pass as a product. A whole number is accepted as a price, since 450 and
// 450.0 are the same number to QML, but a price written as text is not converted. The accepted map
// also shows that the other names and the image may be left out, whereas the id may not.
void TestAppState::addToCartFromQmlValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("added");
    QTest::addColumn<double>("price");

    QTest::newRow("Product") << QVariant::fromValue(product(QStringLiteral("prod_1"), 7.5)) << true
                             << 7.5;
    QTest::newRow("map with integer price")
        << QVariant(QVariantMap{{QStringLiteral("id"), QStringLiteral("prod_1")},
                                {QStringLiteral("nameFr"), QStringLiteral("fr prod_1")},
                                {QStringLiteral("price"), 450},
                                {QStringLiteral("categoryId"), QStringLiteral("cat_1")}})
        << true << 450.0;
    QTest::newRow("map without id")
        << QVariant(QVariantMap{{QStringLiteral("price"), 1.0}}) << false << 0.0;
    QTest::newRow("map with text price")
        << QVariant(QVariantMap{{QStringLiteral("id"), QStringLiteral("prod_1")},
                                {QStringLiteral("price"), QStringLiteral("4.5")}})
        << false << 0.0;
    // An undefined value from QML arrives as an invalid QVariant.
    QTest::newRow("undefined") << QVariant() << false << 0.0;
    QTest::newRow("text") << QVariant(QStringLiteral("prod_1")) << false << 0.0;
}

void TestAppState::addToCartFromQmlValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, added);
    QFETCH(double, price);

    AppState state;
    QSignalSpy spy(&state, &AppState::changed);
    // The expected warning is announced before the call, and only for refused rows: Qt Test fails
    // a test whose announced message never comes.
    if (!added)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not a product")));
    // A QVariant argument picks the overload meant for QML, which has to turn the value into a
    // Product first. It returns false when it cannot, and the cart and the signal count must then
    // stay untouched.
    QCOMPARE(state.addToCart(value, 2), added);
    QCOMPARE(spy.count(), added ? 1 : 0);
    QCOMPARE(state.itemCount(), added ? 1 : 0);
    if (added) {
        const CartItem line = state.cart().items().first();
        QCOMPARE(line.product.id, QStringLiteral("prod_1"));
        QCOMPARE(line.product.nameFr, QStringLiteral("fr prod_1"));
        QCOMPARE(line.product.categoryId, QStringLiteral("cat_1"));
        QCOMPARE(line.product.price, price);
        QCOMPARE(line.quantity, 2);
    }
}

// Quantities of 0, -2 and the lowest int are each tried on an empty cart and on a cart that
// already has the product, because merging takes another path than adding a line.
void TestAppState::quantityBelowOneRefused_data()
{
    QTest::addColumn<bool>("alreadyInCart");
    QTest::addColumn<int>("quantity");

    for (bool inCart : {false, true}) {
        const char *where = inCart ? "to a line" : "as a new line";
        QTest::addRow("0 %s", where) << inCart << 0;
        QTest::addRow("-2 %s", where) << inCart << -2;
        QTest::addRow("lowest int %s", where) << inCart << std::numeric_limits<int>::min();
    }
    // A line cannot grow beyond what its quantity holds.
    QTest::newRow("past the largest int, to a line") << true << std::numeric_limits<int>::max() - 1;
}

// A refusal must leave no trace: false is returned, the lines stay as they were, and neither
// AppState nor its model emits anything. The same is asked of both addToCart() overloads and then
// of Cart by itself.
void TestAppState::quantityBelowOneRefused()
{
    QFETCH(bool, alreadyInCart);
    QFETCH(int, quantity);

    const Product fries = product(QStringLiteral("prod_fries"), 2.5);
    AppState state;
    if (alreadyInCart)
        QVERIFY(state.addToCart(fries, 2));
    const QStringList before = lineIds(state.cart());
    // The spies start after the first addition, so the signals of the set-up are not counted.
    QSignalSpy changed(&state, &AppState::changed);
    QSignalSpy inserted(state.cartModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy dataChanged(state.cartModel(), &QAbstractItemModel::dataChanged);

    const QRegularExpression refused(QStringLiteral("Quantity refused"));
    QTest::ignoreMessage(QtWarningMsg, refused);
    QVERIFY(!state.addToCart(fries, quantity));
    // An ignored message is used up by the first match, so the second call needs its own
    // announcement.
    QTest::ignoreMessage(QtWarningMsg, refused);
    QVERIFY(!state.addToCart(QVariant::fromValue(fries), quantity)); // as screens call it
    QCOMPARE(lineIds(state.cart()), before);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(dataChanged.count(), 0);

    // The cart record itself refuses too.
    Cart cart;
    if (alreadyInCart)
        QVERIFY(cart.addItem(fries, 2));
    QVERIFY(!cart.addItem(fries, quantity));
    QCOMPARE(lineIds(cart), before);
}

// "lines" is the cart expected afterwards, starting from the given number of burgers and one
// portion of fries. With three burgers one is taken off and the meal is appended: burger x2, fries
// x1, meal x1. With a single burger its line disappears.
void TestAppState::replaceOnePieceOfALine_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QStringList>("lines");

    // Lines are addressed by a key made from the product id and the chosen options, here none, and
    // not by the id alone.
    const QString burgerKey = option_rules::lineKey(QStringLiteral("burger"), {});
    QTest::newRow("one piece of three")
        << 3 << burgerKey << true << QStringList{"burger x2", "fries x1", "meal x1"};
    QTest::newRow("the last piece: the line goes")
        << 1 << burgerKey << true << QStringList{"fries x1", "meal x1"};
    QTest::newRow("no such line") << 2 << option_rules::lineKey(QStringLiteral("other"), {})
                                  << false << QStringList{"burger x2", "fries x1"};
}

// Swaps one piece of a line for a meal. Both steps have to succeed or neither: when the key
// matches no line, the meal must not be added, and when the meal is refused, the burger must not
// be taken off.
void TestAppState::replaceOnePieceOfALine()
{
    QFETCH(int, pieces);
    QFETCH(QString, key);
    QFETCH(bool, replaced);
    QFETCH(QStringList, lines);

    AppState state;
    QAbstractItemModelTester tester(state.cartModel());
    // Added without options, so the line gets the key that the table built with an empty list of
    // choices.
    state.addToCart(product(QStringLiteral("burger"), 450.0), pieces);
    state.addToCart(product(QStringLiteral("fries"), 200.0), 1);
    QSignalSpy changed(&state, &AppState::changed);
    Product meal = product(QStringLiteral("meal"), 700.0);
    meal.optionGroups = {
        {QStringLiteral("burger"),
         QStringLiteral("Burger"),
         QStringLiteral("Burger"),
         QStringLiteral("Burger"),
         1,
         1,
         {{QStringLiteral("classic"), QStringLiteral("Classique"), QStringLiteral("Classic"),
           QStringLiteral("Classic"), 0.0, false, QStringLiteral("burger")}}}};
    // The meal and its choices are passed as plain maps and lists, the form in which screens hold
    // them, so the conversion back is tested along with the replacement.
    const QVariantMap mealForm = meal.toJson().toVariantMap();
    const QVariantList chosen =
        ChosenOption::listToJson(
            {ChosenOption::of(meal.optionGroups.at(0), meal.optionGroups.at(0).options.at(0))})
            .toVariantList();
    // A meal without its required choice is refused, whatever the line.
    QVERIFY(!state.replaceOne(key, mealForm, 1, {}));
    QCOMPARE(state.replaceOne(key, mealForm, 1, chosen), replaced);
    // The spy has also seen the refused call above, so this proves that the refusal was silent as
    // well as that the replacement, which takes off one line's piece and adds another line,
    // signals once.
    QCOMPARE(changed.count(), replaced ? 1 : 0);
    QStringList shown;
    for (const CartItem &item : state.cart().items())
        shown << item.product.id + QStringLiteral(" x") + QString::number(item.quantity);
    QCOMPARE(shown, lines);
}

// Each row changes a few fields of the valid default row and says whether the promotion is still
// accepted. Both ends of the period belong to it: a start or end exactly at now passes, while a
// start 1 ms later or an end 1 ms earlier does not.
void TestAppState::applyPromotion_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<bool>("accepted");

    const qint64 hour = 3600 * 1000;
    QTest::newRow("within its period") << QVariantMap{} << true;
    QTest::newRow("starts exactly now")
        << QVariantMap{{QStringLiteral("start_date"), at(0)}} << true;
    QTest::newRow("ends exactly now") << QVariantMap{{QStringLiteral("end_date"), at(0)}} << true;
    QTest::newRow("starts and ends exactly now")
        << QVariantMap{{QStringLiteral("start_date"), at(0)}, {QStringLiteral("end_date"), at(0)}}
        << true;
    QTest::newRow("starts 1 ms from now")
        << QVariantMap{{QStringLiteral("start_date"), at(1)}} << false;
    QTest::newRow("ended 1 ms ago") << QVariantMap{{QStringLiteral("end_date"), at(-1)}} << false;
    QTest::newRow("starts in an hour") << QVariantMap{{QStringLiteral("start_date"), at(hour)},
                                                      {QStringLiteral("end_date"), at(2 * hour)}}
                                       << false;
    QTest::newRow("start date without milliseconds")
        << QVariantMap{{QStringLiteral("start_date"), QStringLiteral("2024-06-15T12:00:00")}}
        << true;
    QTest::newRow("inactive") << QVariantMap{{QStringLiteral("is_active"), qlonglong(0)}} << false;
    QTest::newRow("is_active null") << QVariantMap{{QStringLiteral("is_active"), kNull}} << false;
    // The flag has to be a number: the text "1" does not count as active, but 1.0 does, since
    // numbers coming from QML may be doubles.
    QTest::newRow("is_active text 1")
        << QVariantMap{{QStringLiteral("is_active"), QStringLiteral("1")}} << false;
    QTest::newRow("is_active 1 from QML")
        << QVariantMap{{QStringLiteral("is_active"), 1.0}} << true;
    QTest::newRow("usage at the limit")
        << QVariantMap{{QStringLiteral("usage_limit"), qlonglong(10)},
                       {QStringLiteral("usage_count"), qlonglong(10)}}
        << false;
    QTest::newRow("usage over the limit")
        << QVariantMap{{QStringLiteral("usage_limit"), qlonglong(10)},
                       {QStringLiteral("usage_count"), qlonglong(11)}}
        << false;
    // Use must be strictly below the limit: 9 of 10 passes, 10 of 10 does not.
    QTest::newRow("usage one below the limit")
        << QVariantMap{{QStringLiteral("usage_limit"), qlonglong(10)},
                       {QStringLiteral("usage_count"), qlonglong(9)}}
        << true;
    // A null count is taken as 0, so a limit of 1 still leaves one use (0 < 1), while a limit of 0
    // leaves none (0 < 0 is false). A null limit means there is none, whatever the count.
    QTest::newRow("null usage count, limit 1")
        << QVariantMap{{QStringLiteral("usage_limit"), qlonglong(1)},
                       {QStringLiteral("usage_count"), kNull}}
        << true;
    QTest::newRow("null usage count, limit 0")
        << QVariantMap{{QStringLiteral("usage_limit"), qlonglong(0)},
                       {QStringLiteral("usage_count"), kNull}}
        << false;
    QTest::newRow("null limit, heavy use")
        << QVariantMap{{QStringLiteral("usage_limit"), kNull},
                       {QStringLiteral("usage_count"), qlonglong(100000)}}
        << true;
    QTest::newRow("QML null limit") << QVariantMap{{QStringLiteral("usage_limit"), kJsNull},
                                                   {QStringLiteral("usage_count"), qlonglong(5)}}
                                    << true;
    // Acceptance does not look at what is in the cart; a promotion for an absent product is kept
    // and simply gives no discount until that product is added.
    QTest::newRow("product not in the cart")
        << QVariantMap{{QStringLiteral("product_id"), QStringLiteral("prod_elsewhere")}} << true;
    QTest::newRow("unreadable end date")
        << QVariantMap{{QStringLiteral("end_date"), QStringLiteral("next week")}} << false;
    QTest::newRow("missing start date")
        << QVariantMap{{QStringLiteral("start_date"), kNull}} << false;
}

void TestAppState::applyPromotion()
{
    QFETCH(QVariantMap, changes);
    QFETCH(bool, accepted);

    AppState state;
    fillSampleCart(state);
    const QVariantMap row = promotionRow(changes);
    // Picks out the two rows whose dates cannot be read, "missing start date" and "unreadable end
    // date", because only these must log a warning. The other refusals have to do without this
    // announcement, or they would fail for want of the message.
    if (!row.value(QStringLiteral("start_date")).isValid() ||
        row.value(QStringLiteral("end_date")) == QStringLiteral("next week"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable dates")));

    QCOMPARE(state.applyPromotion(row), accepted);
    QCOMPARE(state.hasPromotion(), accepted);
    QCOMPARE(state.appliedPromotion().has_value(), accepted);
    // The row is kept whole, fields that are null included. The optional is only dereferenced when
    // accepted, as it is empty otherwise.
    if (accepted)
        QCOMPARE(*state.appliedPromotion(), row);
}

void TestAppState::refusedPromotionChangesAndNotifiesNothing()
{
    AppState state;
    fillSampleCart(state);
    const QVariantMap first = promotionRow();
    QVERIFY(state.applyPromotion(first));
    QSignalSpy spy(&state, &AppState::changed);

    // The refused promotion is worth 50 %, so if it took effect the discount would be 40 and not
    // the 8 that the first one gives on 80.
    const QVariantMap expired = promotionRow({{QStringLiteral("id"), QStringLiteral("promo_2")},
                                              {QStringLiteral("value"), 50.0},
                                              {QStringLiteral("end_date"), at(-1)}});
    QVERIFY(!state.applyPromotion(expired));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(*state.appliedPromotion(), first);
    QCOMPARE(state.getDiscountAmount(), 8.0);
}

// Promotions do not add up: after the second one the discount is its own 5.0, not 8.0 + 5.0.
void TestAppState::acceptedPromotionReplacesTheEarlierOne()
{
    AppState state;
    fillSampleCart(state);
    QVERIFY(state.applyPromotion(promotionRow()));
    const QVariantMap second =
        promotionRow({{QStringLiteral("id"), QStringLiteral("promo_2")},
                      {QStringLiteral("type"), QStringLiteral("fixedAmount")},
                      {QStringLiteral("value"), 5.0}});
    QVERIFY(state.applyPromotion(second));
    QCOMPARE(state.appliedPromotionValue().toMap(), second);
    QCOMPARE(state.getDiscountAmount(), 5.0);
}

void TestAppState::removeFromCartKeepsPromotion()
{
    AppState state;
    fillSampleCart(state);
    QVERIFY(state.applyPromotion(promotionRow()));
    state.removeFromCart(QStringLiteral("prod_d"));
    QVERIFY(state.hasPromotion());
    QCOMPARE(state.getDiscountAmount(), 5.0); // 10 % of the 50 left
    QCOMPARE(state.finalTotal(), 45.0);
}

// "before" is set first and "given" is then tried on it. An empty name takes the answer back and
// does notify, repeating the same mode does not, and an unknown name or one in the wrong case
// leaves the mode as it was.
void TestAppState::serviceMode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("notified");

    QTest::newRow("eat in chosen")
        << QString() << QStringLiteral("eatIn") << QStringLiteral("eatIn") << true;
    QTest::newRow("changed to take away") << QStringLiteral("eatIn") << QStringLiteral("takeAway")
                                          << QStringLiteral("takeAway") << true;
    QTest::newRow("forgotten") << QStringLiteral("takeAway") << QString() << QString() << true;
    QTest::newRow("same again") << QStringLiteral("eatIn") << QStringLiteral("eatIn")
                                << QStringLiteral("eatIn") << false;
    QTest::newRow("unknown name") << QStringLiteral("eatIn") << QStringLiteral("delivery")
                                  << QStringLiteral("eatIn") << false;
    QTest::newRow("wrong case") << QString() << QStringLiteral("EatIn") << QString() << false;
}

void TestAppState::serviceMode()
{
    QFETCH(QString, before);
    QFETCH(QString, given);
    QFETCH(QString, after);
    QFETCH(bool, notified);

    AppState state;
    state.setServiceMode(before);
    QCOMPARE(state.serviceMode(), before);
    QSignalSpy changed(&state, &AppState::changed);
    // A refused name is written down.
    if (after != given)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Not a service mode")));
    // Written through the property by name, as QML does. The result is true even for a refused
    // mode: it says that the property exists and was written, not that the setter took the value.
    QVERIFY(state.setProperty("serviceMode", given));
    QCOMPARE(state.serviceMode(), after);
    QCOMPARE(changed.count(), notified ? 1 : 0);

    // Emptying the cart is not the end of the visit: the answer stays.
    fillSampleCart(state);
    state.clearCart();
    QCOMPARE(state.serviceMode(), after);
}

// Unlike removing lines, which keeps the promotion even if the cart runs empty, clearing ends it,
// and each way of asking must agree: the flag, the optional and the value for QML.
void TestAppState::clearCartForgetsPromotion()
{
    AppState state;
    fillSampleCart(state);
    QVERIFY(state.applyPromotion(promotionRow()));
    state.clearCart();
    QVERIFY(!state.hasPromotion());
    QVERIFY(!state.appliedPromotion().has_value());
    QVERIFY(state.appliedPromotionValue().isNull());
    QCOMPARE(state.getDiscountAmount(), 0.0);
    QCOMPARE(state.finalTotal(), 0.0);
    QCOMPARE(state.itemCount(), 0);

    // A new visit starts without a discount.
    state.addToCart(product(QStringLiteral("a"), 10.0));
    QCOMPARE(state.getDiscountAmount(), 0.0);
    QCOMPARE(state.finalTotal(), 10.0);
}

// The discount is worked out on the part of the cart the promotion is for: its product if one is
// given, else its category, else everything. So 20 % gives 10 on cat_c (50), but 2 on prod_b (10),
// and 25 % of the whole cart (80) gives 20.
void TestAppState::discount_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QVariant>("productId");
    QTest::addColumn<QVariant>("categoryId");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("finalTotal");

    // Sample cart: prod_a 40 + prod_b 10 in cat_c, prod_d 30 in cat_other.
    const QString percentage = QStringLiteral("percentage");
    const QString fixed = QStringLiteral("fixedAmount");
    const QVariant a = QStringLiteral("prod_a");
    const QVariant b = QStringLiteral("prod_b");
    const QVariant c = QStringLiteral("cat_c");
    const QVariant other = QStringLiteral("cat_other");

    QTest::newRow("percentage, category") << percentage << 20.0 << kNull << c << 10.0 << 70.0;
    QTest::newRow("percentage, product") << percentage << 20.0 << b << kNull << 2.0 << 78.0;
    QTest::newRow("percentage, whole cart") << percentage << 25.0 << kNull << kNull << 20.0 << 60.0;
    // Values a promotion cannot carry give nothing (storing them is refused).
    QTest::newRow("percentage -1") << percentage << -1.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("percentage 0") << percentage << 0.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("percentage 100") << percentage << 100.0 << kNull << kNull << 80.0 << 0.0;
    // A percentage above 100 gives nothing; it is not cut down to 100. A fixed amount is treated
    // otherwise: when it is larger than what it applies to, it is cut down to that, so 15 on
    // prod_b, worth 10, gives 10.
    QTest::newRow("percentage 101") << percentage << 101.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("percentage 150") << percentage << 150.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("percentage, product, 300") << percentage << 300.0 << a << kNull << 0.0 << 80.0;
    QTest::newRow("percentage, product, 100") << percentage << 100.0 << a << kNull << 40.0 << 40.0;
    QTest::newRow("fixedAmount 0") << fixed << 0.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("fixedAmount 5") << fixed << 5.0 << kNull << kNull << 5.0 << 75.0;
    QTest::newRow("percentage infinite")
        << percentage << std::numeric_limits<double>::infinity() << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("fixed, more than its product") << fixed << 15.0 << b << kNull << 10.0 << 70.0;
    QTest::newRow("fixed, category") << fixed << 15.0 << kNull << c << 15.0 << 65.0;
    QTest::newRow("fixed, whole cart") << fixed << 12.5 << kNull << kNull << 12.5 << 67.5;
    QTest::newRow("fixed, more than the cart") << fixed << 100.0 << kNull << kNull << 80.0 << 0.0;
    QTest::newRow("fixedAmount -5") << fixed << -5.0 << kNull << kNull << 0.0 << 80.0;
    QTest::newRow("buy one get one")
        << QStringLiteral("buyOneGetOne") << 50.0 << a << kNull << 0.0 << 80.0;
    QTest::newRow("free shipping")
        << QStringLiteral("freeShipping") << 10.0 << kNull << kNull << 0.0 << 80.0;
    // Type names are matched with their case, and a type that is not recognised gives no discount.
    QTest::newRow("unknown type") << QStringLiteral("PERCENTAGE") << 10.0 << kNull << kNull << 0.0
                                  << 80.0;
    QTest::newRow("product not in the cart")
        << percentage << 50.0 << QVariant(QStringLiteral("prod_x")) << kNull << 0.0 << 80.0;
    QTest::newRow("category not in the cart")
        << fixed << 5.0 << kNull << QVariant(QStringLiteral("cat_x")) << 0.0 << 80.0;
    // With both set, the product wins: 50 % of prod_b's 10 is 5, where cat_other's 30 would have
    // given 15.
    QTest::newRow("product before category") << percentage << 50.0 << b << other << 5.0 << 75.0;
    // A null from QML must count as "no product" so that the category is used: 10 % of 30 is 3.
    // Taken for an id, it would match no line.
    QTest::newRow("QML null product, category")
        << percentage << 10.0 << kJsNull << other << 3.0 << 77.0;
}

void TestAppState::discount()
{
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(QVariant, productId);
    QFETCH(QVariant, categoryId);
    QFETCH(double, discount);
    QFETCH(double, finalTotal);

    AppState state;
    fillSampleCart(state);
    QCOMPARE(state.totalPrice(), 80.0);
    QCOMPARE(state.getDiscountAmount(), 0.0);
    QCOMPARE(state.finalTotal(), 80.0);

    // The promotion is accepted in every row, even with a value of -1 or an unknown type:
    // applyPromotion() does not judge these, and the discount is what comes out as zero.
    QVERIFY(state.applyPromotion(promotionRow({{QStringLiteral("type"), type},
                                               {QStringLiteral("value"), value},
                                               {QStringLiteral("product_id"), productId},
                                               {QStringLiteral("category_id"), categoryId}})));
    QCOMPARE(state.getDiscountAmount(), discount);
    // The properties are read by name as well, since that is how QML reaches them, and must agree
    // with the methods.
    QCOMPARE(state.property("discountAmount").toDouble(), discount);
    QCOMPARE(state.finalTotal(), finalTotal);
    QCOMPARE(state.property("finalTotal").toDouble(), finalTotal);
}

// Lines priced below zero make the whole cart worth less than the part a promotion is for. In the
// first row product "a" alone would give 40, but the cart is worth 40 - 30 = 10, so the discount
// stops at 10. A cart worth -20 gives 0, not a negative discount.
void TestAppState::discountNeverAboveTheSubtotal_data()
{
    // Lines "<id> <price> <category>", one piece each; the promotion's type,
    // value and product or category (empty: none).
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<double>("discount");

    QTest::newRow("all of a product, the rest priced below zero")
        << QStringList{"a 40 cat_c", "n -30 cat_other"} << "percentage" << 100.0 << "a"
        << "" << 10.0;
    QTest::newRow("fixed amount on a category, the rest priced below zero")
        << QStringList{"a 40 cat_c", "n -30 cat_other"} << "fixedAmount" << 35.0 << ""
        << "cat_c" << 10.0;
    QTest::newRow("a cart worth less than nothing")
        << QStringList{"a 10 cat_c", "n -30 cat_other"} << "percentage" << 100.0 << ""
        << "" << 0.0;
    QTest::newRow("an empty cart") << QStringList{} << "fixedAmount" << 15.0 << ""
                                   << "" << 0.0;
}

void TestAppState::discountNeverAboveTheSubtotal()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(QString, productId);
    QFETCH(QString, categoryId);
    QFETCH(double, discount);

    AppState state;
    for (const QString &line : std::as_const(lines)) {
        // Ids and categories in the table must not contain spaces, as each line is cut into
        // exactly three parts at them.
        const QStringList parts = line.split(u' ');
        QVERIFY(state.addToCart(product(parts[0], parts[1].toDouble(), parts[2])));
    }
    // An empty id in the table stands for "none" and is passed on as a null, as a database row
    // would have it.
    QVERIFY(state.applyPromotion(promotionRow(
        {{QStringLiteral("type"), type},
         {QStringLiteral("value"), value},
         {QStringLiteral("product_id"), productId.isEmpty() ? kNull : QVariant(productId)},
         {QStringLiteral("category_id"), categoryId.isEmpty() ? kNull : QVariant(categoryId)}})));
    QCOMPARE(state.getDiscountAmount(), discount);
    // States the rule itself beside the tabled number: the discount never exceeds the cart's
    // worth, with a cart below zero counting as worth nothing.
    QVERIFY(state.getDiscountAmount() <= std::max(0.0, state.totalPrice()));
    QCOMPARE(state.finalTotal(), std::max(0.0, state.totalPrice() - discount));
}

// The discount is worked out from the cart as it is when asked, not fixed when the promotion is
// applied. A fixed 15 on "p" gives 0 with an empty cart, 12 with two pieces at 6.0, the full 15 of
// 18 with three, and 0 again once the line is gone.
void TestAppState::discountFollowsTheCurrentCart()
{
    AppState state;
    QVERIFY(
        state.applyPromotion(promotionRow({{QStringLiteral("type"), QStringLiteral("fixedAmount")},
                                           {QStringLiteral("value"), 15.0},
                                           {QStringLiteral("product_id"), QStringLiteral("p")}})));
    QCOMPARE(state.getDiscountAmount(), 0.0);
    state.addToCart(product(QStringLiteral("p"), 6.0), 2);
    QCOMPARE(state.getDiscountAmount(), 12.0);
    QCOMPARE(state.finalTotal(), 0.0);
    state.addToCart(product(QStringLiteral("p"), 6.0), 1);
    QCOMPARE(state.getDiscountAmount(), 15.0);
    QCOMPARE(state.finalTotal(), 3.0);
    state.removeFromCart(QStringLiteral("p"));
    QCOMPARE(state.getDiscountAmount(), 0.0);
}

// Runs with a QCoreApplication and needs no display, since nothing here draws. The .moc include
// below is required because a class with Q_OBJECT is declared in this .cpp file and its generated
// code has to be compiled along with it.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
