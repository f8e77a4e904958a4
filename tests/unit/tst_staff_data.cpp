// The staff screens' data path, the same cases over both implementations:
// the device's own stores (LocalStaffData on a database file of its own)
// and a real kiosk (KioskStaffData through the client to a KioskServer on
// loopback, over a database file of its own). Both must give the same
// records and tell done, refused and unreachable apart in the same way;
// what the kiosk answers is what its own local data answers.

#include "fakes/fake_kiosk_http.h"
#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/staff/picture_store.h"
#include "support/staff_places.h"
#include "support/tls_client.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

using namespace velmo;

// One staff request, for tables of cases.
using StaffRequest = std::function<QCoro::Task<StaffReply>(StaffData &)>;
// Lets a StaffRequest travel inside a QVariant, which is how addColumn and QFETCH carry a table
// cell. The macro specialises a Qt template, so it stays outside the unnamed namespace below.
Q_DECLARE_METATYPE(StaffRequest)

namespace {

// The manual clock starts at this local time. Tests that expect "today" figures, a promotion
// running on its day or an exact update stamp rely on the clock standing on this date.
const QDateTime kStart(QDate(2026, 5, 4), QTime(11, 0));

// Builds an order with one line of one Burger, priced at the order's total so that the two agree.
// No time is set here; a test that needs orders in sequence advances the manual clock before it
// makes the next one.
Order makeOrder(const QString &id, OrderStatus status, double total)
{
    Order order;
    order.id = id;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.totalPrice = total;
    order.status = status;
    order.kioskId = QStringLiteral("kiosk_1");
    order.items = {CartItem{
        Product::lineProduct(QStringLiteral("prod_1"), QStringLiteral("Burger"), total), 1}};
    return order;
}

// Encodes a real 8 by 8 PNG in memory, so that a check of the content itself accepts it, not just
// a check of the declared type.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Blocks until the coroutine ends while an event loop keeps running, so sockets and timers on this
// thread are still served during the wait. A task cannot be copied, hence the move.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Keeps the order of the list, so comparing the result checks the sequence of the orders as well
// as which ones are there.
QStringList idsOf(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders)
        ids << order.id;
    return ids;
}

} // namespace

// Qt Test uses one object of this class for the whole run, so what a test works on lives behind
// the three pointers, which init() fills and cleanup() empties around each row. Tests reach the
// implementation under test through data() and look behind it through store(), which shows what
// was really written rather than what the interface reports.
class TestStaffData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a test with the slot of the same name ending in _data and runs the test once
    // for each row added there. Sharing places() is what puts the same body through both
    // implementations; a new test of shared behaviour needs such a slot too.
    void openOrdersWithoutCap_data() { places(); }
    void openOrdersWithoutCap();
    void orderStatus_data() { places(); }
    void orderStatus();
    void figuresLeaveCancelledOut_data() { places(); }
    void figuresLeaveCancelledOut();
    void productChangesKeepTranslations_data() { places(); }
    void productChangesKeepTranslations();
    void menuRefusals_data() { places(); }
    void menuRefusals();
    void promotions_data() { places(); }
    void promotions();
    void restaurantDetails_data() { places(); }
    void restaurantDetails();
    // Has no _data slot because it concerns the network path alone: it runs once, with a client
    // and a KioskStaffData of its own.
    void unreachableKiosk();
    void kioskRequests_data();
    void kioskRequests();
    void menuPicturesShown_data() { places(); }
    void menuPicturesShown();

private:
    static void places() { test::StaffPlaces::addPlaceRows(); }
    StaffData &data() { return m_places->data(); }
    // The database that holds the data the current place works on.
    DatabaseService &store() { return m_places->database(); }

    // Declared first and so destroyed last, should cleanup() not have emptied it: the settings
    // file and the databases lie in this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Clock is given a plain pointer to this object, so it must outlive its registration there.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<test::StaffPlaces> m_places;
};

// Builds a fresh world for one row: directory, settings, clock, places, then a small menu of one
// category and one product. The order matters, since the later parts use the directory and read
// the clock. Tests count on these exact records, such as the price of 450 and the sort order of 1.
void TestStaffData::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the shared settings at a file of this test, so that rows do not see each other's
    // settings or those of the user running the tests.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_clock = std::make_unique<ManualClock>(kStart);
    // Set before the places are built, so that whatever they stamp already carries the manual
    // time.
    Clock::setInstance(m_clock.get());
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
    DatabaseService &db = m_places->ownDatabase();
    // The category goes in first because the product below refers to it by id.
    db.saveCategory(QStringLiteral("cat_b"), QStringLiteral("Burgers"), QStringLiteral("Burgers"),
                    QStringLiteral("برغر"), 1);
    // Three names come first and then three descriptions, both in the order French, English,
    // Arabic. The texts differ between languages so that a mix-up shows in the translation tests.
    db.saveProduct(QStringLiteral("prod_1"), QStringLiteral("Classique"), QStringLiteral("Classic"),
                   QStringLiteral("كلاسيك"), QStringLiteral("Le classique"),
                   QStringLiteral("The classic"), QStringLiteral("الكلاسيكي"), 450,
                   QStringLiteral("cat_b"));
    // On the kiosk, the same data served by it.
    if (test::StaffPlaces::kioskRow())
        QVERIFY(m_places->startKiosk(&db));
}

// Takes down what init() built in reverse: the places go while the clock and the directory they
// use still exist, and the directory goes last.
void TestStaffData::cleanup()
{
    m_places.reset();
    // Withdrawn before the clock is destroyed, otherwise Clock would keep a pointer to a dead
    // object for the next user.
    Clock::setInstance(nullptr);
    m_clock.reset();
    // Moves the shared settings off the temporary file before its directory is deleted.
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// Three open orders made long ago stay on the kitchen's list after 120
// newer completed ones and a cancelled one.
void TestStaffData::openOrdersWithoutCap()
{
    // The clock moves on between orders so that they have distinct times; without that, the
    // expected sequences below would rest on ties.
    store().storeOrder(makeOrder(QStringLiteral("order_a"), OrderStatus::pending, 5));
    m_clock->advance(1000);
    store().storeOrder(makeOrder(QStringLiteral("order_b"), OrderStatus::preparing, 5));
    m_clock->advance(1000);
    store().storeOrder(makeOrder(QStringLiteral("order_c"), OrderStatus::ready, 5));
    // With these the store holds 3 open, 120 completed and 1 cancelled order, 124 in all. An open
    // list cut from the newest 120 orders would hold the cancelled one and 119 completed ones, and
    // lose all three that the kitchen still has to make.
    for (int i = 0; i < 120; ++i) {
        m_clock->advance(1000);
        store().storeOrder(
            makeOrder(QStringLiteral("order_done%1").arg(i), OrderStatus::completed, 5));
    }
    m_clock->advance(1000);
    store().storeOrder(makeOrder(QStringLiteral("order_x"), OrderStatus::cancelled, 5));

    const auto open = run(data().openOrders());
    QVERIFY2(open.ok(), qPrintable(open.reason));
    // Oldest first, the order in which the kitchen should take them. The extra parentheses keep
    // the commas inside the braces from being read as further macro arguments.
    QCOMPARE(idsOf(open.value), (QStringList{"order_a", "order_b", "order_c"}));
    QCOMPARE(open.value.at(1).status, OrderStatus::preparing);
    QCOMPARE(open.value.at(0).items.size(), 1);

    // The latest orders follow the opposite rules: newest first, any status, and cut at a fixed
    // count. The cancelled order, stored last, therefore leads the list.
    const auto latest = run(data().latestOrders());
    QVERIFY(latest.ok());
    QCOMPARE(latest.value.size(), StaffData::kLatestOrderCount);
    QCOMPARE(latest.value.constFirst().id, QStringLiteral("order_x"));
}

void TestStaffData::orderStatus()
{
    store().storeOrder(makeOrder(QStringLiteral("order_1"), OrderStatus::pending, 5));

    const StaffReply ready =
        run(data().setOrderStatus(QStringLiteral("order_1"), OrderStatus::ready));
    QVERIFY2(ready.ok(), qPrintable(ready.reason));
    // Read from the database behind the interface, so a reply that says done without a write would
    // fail here.
    QCOMPARE(store().getOrders().constFirst().status, OrderStatus::ready);

    // Sent again (a resend after a lost answer): harmless.
    QVERIFY(run(data().setOrderStatus(QStringLiteral("order_1"), OrderStatus::ready)).ok());

    // An order that is already ready can still be cancelled, and must then leave the open list.
    const StaffReply cancelled =
        run(data().setOrderStatus(QStringLiteral("order_1"), OrderStatus::cancelled));
    QVERIFY(cancelled.ok());
    QCOMPARE(store().getOrders().constFirst().status, OrderStatus::cancelled);
    QVERIFY(run(data().openOrders()).value.isEmpty());

    // An id that no order has is a refusal with its own cause, not a success that changed nothing
    // and not an unreachable kiosk.
    const StaffReply unknown =
        run(data().setOrderStatus(QStringLiteral("order_none"), OrderStatus::ready));
    QCOMPARE(unknown.outcome, StaffOutcome::refused);
    QCOMPARE(unknown.refusal, Refusal::notFound);
}

// Revenue counts completed orders: 10 + 20 = 30 over 2 orders, an average of 15. The cancelled 500
// is large so that any leak into the sums is obvious, and the 7 still being prepared is not yet
// revenue.
void TestStaffData::figuresLeaveCancelledOut()
{
    store().storeOrder(makeOrder(QStringLiteral("order_1"), OrderStatus::completed, 10));
    store().storeOrder(makeOrder(QStringLiteral("order_2"), OrderStatus::completed, 20));
    store().storeOrder(makeOrder(QStringLiteral("order_3"), OrderStatus::cancelled, 500));
    store().storeOrder(makeOrder(QStringLiteral("order_4"), OrderStatus::preparing, 7));

    const auto today = run(data().statistics(QStringLiteral("today")));
    QVERIFY2(today.ok(), qPrintable(today.reason));
    QCOMPARE(today.value.totalRevenue, 30.0);
    QCOMPARE(today.value.totalOrders, 2);
    QCOMPARE(today.value.averageOrderValue(), 15.0);
    // The order being prepared counts here although its status is not pending: the figure covers
    // work still to be done.
    QCOMPARE(today.value.pendingOrders, 1);
    QCOMPARE(today.value.count(OrderStatus::cancelled), 1);
    QCOMPARE(today.value.count(OrderStatus::preparing), 1);
    // Placed orders are the 2 completed and the 1 in preparation; the cancelled one is left out,
    // though it keeps its own count above.
    QCOMPARE(today.value.placedOrders(), 3);
    // Two burgers, one from each completed order. The burgers of the cancelled order and of the
    // one in preparation do not count, or this would be 4.
    QCOMPARE(today.value.topProducts,
             (QList<std::pair<QString, qint64>>{{QStringLiteral("Burger"), 2}}));

    // A period name that is not known is refused as invalid, so a mistyped one cannot pass for a
    // day without sales.
    const auto unknown = run(data().statistics(QStringLiteral("year")));
    QCOMPARE(unknown.outcome, StaffOutcome::refused);
    QCOMPARE(unknown.refusal, Refusal::invalid);
}

// Only what changed is written: a price edit keeps every name and
// description in every language; a new product typed in French only takes
// the French text in the other languages.
void TestStaffData::productChangesKeepTranslations()
{
    // Fields left unset in a change mean "keep what is stored". The two edits are sent separately
    // so that the second, which has no price, also proves that it leaves the first one's 500
    // alone.
    ProductChange price;
    price.id = QStringLiteral("prod_1");
    price.price = 500;
    QVERIFY(run(data().saveProduct(price)).ok());
    ProductChange english;
    english.id = QStringLiteral("prod_1");
    english.nameEn = QStringLiteral("Classic burger");
    QVERIFY(run(data().saveProduct(english)).ok());

    const auto stored = store().getProduct(QStringLiteral("prod_1"));
    QVERIFY(stored);
    QCOMPARE(stored->price, 500.0);
    QCOMPARE(stored->nameFr, QStringLiteral("Classique"));
    QCOMPARE(stored->nameEn, QStringLiteral("Classic burger"));
    QCOMPARE(stored->nameAr, QStringLiteral("كلاسيك"));
    QCOMPARE(stored->descriptionEn, QStringLiteral("The classic"));
    QCOMPARE(stored->descriptionAr, QStringLiteral("الكلاسيكي"));

    // An id not stored yet makes the same call create a product. It gives French texts and no
    // others, so the English and Arabic ones have to be filled from them.
    ProductChange fresh;
    fresh.id = QStringLiteral("prod_2");
    fresh.nameFr = QStringLiteral("Frites");
    fresh.descriptionFr = QStringLiteral("Croustillantes");
    fresh.price = 150;
    fresh.categoryId = QStringLiteral("cat_b");
    QVERIFY(run(data().saveProduct(fresh)).ok());
    const auto made = store().getProduct(QStringLiteral("prod_2"));
    QVERIFY(made);
    QCOMPARE(made->nameEn, QStringLiteral("Frites"));
    QCOMPARE(made->nameAr, QStringLiteral("Frites"));
    QCOMPARE(made->descriptionAr, QStringLiteral("Croustillantes"));
    // Availability was not given either; a new product starts out on sale.
    QVERIFY(made->isAvailable);

    // Categories follow the same rule: the rename touches the English name, while the other names
    // and the sort order stay as init() stored them.
    CategoryChange rename;
    rename.id = QStringLiteral("cat_b");
    rename.nameEn = QStringLiteral("Our burgers");
    QVERIFY(run(data().saveCategory(rename)).ok());
    const auto category = store().getCategory(QStringLiteral("cat_b"));
    QCOMPARE(category->nameFr, QStringLiteral("Burgers"));
    QCOMPARE(category->nameEn, QStringLiteral("Our burgers"));
    QCOMPARE(category->nameAr, QStringLiteral("برغر"));
    QCOMPARE(category->sortOrder, 1);

    // What the screens read back is what is stored.
    const auto products = run(data().products());
    QVERIFY(products.ok());
    QCOMPARE(products.value.size(), 2);
    // Compares the whole record, not just its id. The copy was read before prod_2 was added, and
    // prod_1 has not been changed since, so it is still current.
    QVERIFY(products.value.contains(*stored));
}

// Each case breaks one rule and is otherwise acceptable, so the refusal can be put down to that
// rule. The cases run in a loop because the rows of this test are already taken by the places.
void TestStaffData::menuRefusals()
{
    struct Case
    {
        // Passed as the message of the checks below, since the row name alone would not tell which
        // case of the loop failed.
        const char *tag;
        std::function<QCoro::Task<StaffReply>(StaffData &)> request;
        Refusal refusal;
    };
    const QList<Case> cases = {
        {"availability of an unknown product",
         [](StaffData &d) { return d.setProductAvailable(QStringLiteral("prod_none"), false); },
         Refusal::notFound},
        {"deletion of an unknown product",
         [](StaffData &d) { return d.deleteProduct(QStringLiteral("prod_none")); },
         Refusal::notFound},
        {"deletion of an unknown category",
         [](StaffData &d) { return d.deleteCategory(QStringLiteral("cat_none")); },
         Refusal::notFound},
        {"negative price",
         [](StaffData &d) {
             ProductChange change;
             change.id = QStringLiteral("prod_1");
             // Sent for an existing product with nothing else changed, so the price is the one
             // thing to object to.
             change.price = -1;
             return d.saveProduct(change);
         },
         Refusal::invalid},
        {"new product without a price",
         [](StaffData &d) {
             ProductChange change;
             // For an existing product a missing price means "keep it"; for a new id there is
             // nothing to keep, so the same gap is refused.
             change.id = QStringLiteral("prod_new");
             change.nameFr = QStringLiteral("Nouveau");
             change.categoryId = QStringLiteral("cat_b");
             return d.saveProduct(change);
         },
         Refusal::invalid},
        {"empty French name",
         [](StaffData &d) {
             CategoryChange change;
             change.id = QStringLiteral("cat_b");
             // A lone space rather than an empty string: a name made of blanks counts as empty
             // too.
             change.nameFr = QStringLiteral(" ");
             return d.saveCategory(change);
         },
         Refusal::invalid},
    };
    for (const Case &c : cases) {
        const StaffReply reply = run(c.request(data()));
        // Checked before the cause, because a cause means something only for a refusal. The reason
        // must hold text as well, so that the staff can be told what was wrong.
        QVERIFY2(reply.isRefused(), c.tag);
        QVERIFY2(reply.refusal == c.refusal, c.tag);
        QVERIFY2(!reply.reason.isEmpty(), c.tag);
    }
    // Nothing changed.
    const auto product = store().getProduct(QStringLiteral("prod_1"));
    // Compared with the values from init(): a refusal must come before any write, not after part
    // of one.
    QCOMPARE(product->price, 450.0);
    QVERIFY(product->isAvailable);
    QVERIFY(!store().getProduct(QStringLiteral("prod_new")));
    QCOMPARE(store().getCategory(QStringLiteral("cat_b"))->nameFr, QStringLiteral("Burgers"));
}

void TestStaffData::promotions()
{
    // Id, code, barcode and QR text are left out on purpose. They are made on creation and come
    // back in the reply, which is why the test goes on with the returned record and not with this
    // one.
    Promotion promotion;
    promotion.name = QStringLiteral("Remise dix");
    promotion.description = QStringLiteral("Dix pour cent");
    promotion.type = PromotionType::percentage;
    promotion.value = 10;
    promotion.startDate = QDate(2026, 5, 4).startOfDay();
    // The last millisecond of the day. Ending at the start of the same day would make the
    // promotion cover a single instant, and the check at 18:00 below would fail.
    promotion.endDate = QDateTime(QDate(2026, 5, 4), QTime(23, 59, 59, 999));
    const auto created = run(data().createPromotion(promotion));
    QVERIFY2(created.ok(), qPrintable(created.reason));
    const Promotion stored = created.value;
    QVERIFY(stored.id.startsWith(QLatin1String("promo_")));
    // Presence is tested first, so the size is read only when there is a value; the two checks
    // below do the same.
    QVERIFY(stored.code && stored.code->size() == 5);
    QVERIFY(stored.barcode && stored.barcode->size() == 13);
    QVERIFY(stored.qrCode && stored.qrCode->startsWith(QStringLiteral("PROMO:") + stored.id));
    // A same-day promotion runs that day.
    QVERIFY(stored.isValid(QDateTime(QDate(2026, 5, 4), QTime(18, 0))));

    const auto listed = run(data().promotions());
    QVERIFY(listed.ok());
    QCOMPARE(listed.value.size(), 1);
    // The listed record equals the created one in full, so nothing is lost on its way through the
    // database or, on the kiosk row, over the network.
    QCOMPARE(listed.value.constFirst(), stored);

    // Ends one day before it starts, 3 May against 4 May. Dates are checked on an update as well
    // as on creation.
    Promotion backwards = stored;
    backwards.endDate = stored.startDate.addDays(-1);
    const StaffReply refused = run(data().updatePromotion(backwards));
    QCOMPARE(refused.outcome, StaffOutcome::refused);
    QCOMPARE(refused.refusal, Refusal::invalid);

    Promotion renamed = stored;
    renamed.name = QStringLiteral("Remise onze");
    renamed.value = 11;
    QVERIFY(run(data().updatePromotion(renamed)).ok());
    QVERIFY(run(data().setPromotionActive(stored.id, false)).ok());
    // Read straight from the database row, to see the edit and the switch as stored. Switching off
    // came second and must not bring back the old name or value.
    const Promotion after = Promotion::fromMap(*store().getPromotion(stored.id));
    QCOMPARE(after.name, QStringLiteral("Remise onze"));
    QCOMPARE(after.value, 11.0);
    QVERIFY(!after.isActive);
    // The kiosk's codes stay through edits.
    QCOMPARE(after.code, stored.code);
    QCOMPARE(after.barcode, stored.barcode);

    // Deleting something unknown reports not found, and the real promotion must survive it to be
    // deleted on the next line.
    QCOMPARE(run(data().deletePromotion(QStringLiteral("promo_none"))).refusal, Refusal::notFound);
    QVERIFY(run(data().deletePromotion(stored.id)).ok());
    QVERIFY(run(data().promotions()).value.isEmpty());
}

void TestStaffData::restaurantDetails()
{
    // Before anything has been saved the answer is a success holding default details, so a screen
    // can open an empty form instead of showing an error.
    const auto empty = run(data().restaurantSettings());
    QVERIFY(empty.ok());
    QCOMPARE(empty.value, RestaurantSettings());

    RestaurantSettings details;
    details.name = QStringLiteral("Chez Velmo");
    details.address = QStringLiteral("12 rue Didouche Mourad, Alger");
    details.phone = QStringLiteral("021 00 00 00");
    QVERIFY(run(data().saveRestaurantSettings(details)).ok());

    // The name is required. The details read back further down still carry the first name, which
    // shows that this refused save left them alone.
    RestaurantSettings nameless = details;
    nameless.name.clear();
    QCOMPARE(run(data().saveRestaurantSettings(nameless)).refusal, Refusal::invalid);

    // A picture is one of the pictures folder, stored there first; any other
    // file of the device is refused.
    RestaurantSettings stray = details;
    // A path inside the test's own directory but outside the pictures folder: where the file lies
    // is what gets it refused.
    stray.logoImage = m_dir->filePath(QStringLiteral("settings.ini"));
    QCOMPARE(run(data().saveRestaurantSettings(stray)).refusal, Refusal::invalid);

    // Storing comes first and returns the path to put in the details; the save that follows
    // accepts the banner because it now lies in the pictures folder.
    const auto picture = run(data().storePicture(pngBytes(), "image/png"));
    QVERIFY2(picture.ok(), qPrintable(picture.reason));
    QVERIFY(PictureStore::isPictureName(PictureStore::nameOf(picture.value)));
    QVERIFY(data().pictureUrl(picture.value).isValid());
    details.bannerImage = picture.value;
    QVERIFY(run(data().saveRestaurantSettings(details)).ok());

    const auto read = run(data().restaurantSettings());
    QVERIFY(read.ok());
    QCOMPARE(read.value.name, details.name);
    QCOMPARE(read.value.address, details.address);
    QCOMPARE(read.value.phone, details.phone);
    QCOMPARE(read.value.bannerImage, picture.value);
    // The caller gave no update time, so it was stamped on saving. The clock was not advanced in
    // this test, which is why the exact start time can be expected.
    QCOMPARE(read.value.updatedAt, iso_time::format(kStart));

    // The bytes and the declared type are checked apart: text declared as PNG is invalid, while a
    // real PNG declared as text is an unsupported type.
    const auto notPicture = run(data().storePicture("not a picture", "image/png"));
    QCOMPARE(notPicture.refusal, Refusal::invalid);
    const auto wrongType = run(data().storePicture(pngBytes(), "text/plain"));
    QCOMPARE(wrongType.refusal, Refusal::unsupportedType);
}

// A kiosk that does not answer: every request is unreachable, never a
// refusal, and nothing is stored anywhere.
void TestStaffData::unreachableKiosk()
{
    QTcpServer closed; // a port that was free a moment ago
    // Port 0 lets the system choose a free port. Once the listener is closed, connecting to that
    // port should find nobody there.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    HttpClientService client;
    client.setPort(port);
    // Keeps the test short should a connection attempt hang instead of being turned away at once.
    client.setRequestTimeoutMs(1000);
    client.setKioskIp(QStringLiteral("127.0.0.1"));
    KioskStaffData kiosk(client);

    QCOMPARE(run(kiosk.openOrders()).outcome, StaffOutcome::unreachable);
    QCOMPARE(run(kiosk.statistics(QStringLiteral("today"))).outcome, StaffOutcome::unreachable);
    ProductChange price;
    price.id = QStringLiteral("prod_1");
    price.price = 1;
    QCOMPARE(run(kiosk.saveProduct(price)).outcome, StaffOutcome::unreachable);
    QCOMPARE(run(kiosk.setOrderStatus(QStringLiteral("order_1"), OrderStatus::ready)).outcome,
             StaffOutcome::unreachable);
    // The device's own database still has the starting price: a change that cannot reach the kiosk
    // is not quietly written locally instead.
    QCOMPARE(store().getProduct(QStringLiteral("prod_1"))->price, 450.0);

    // With no address set there is nowhere to send to, and that counts as unreachable like a
    // silent kiosk, not as a refusal.
    client.setKioskIp(QString());
    const auto noAddress = run(kiosk.categories());
    QCOMPARE(noAddress.outcome, StaffOutcome::unreachable);
}

// What the kiosk implementation sends for each operation, and how it reads
// the kiosk's answer: a fake kiosk records the requests and answers as set.
void TestStaffData::kioskRequests_data()
{
    using Run = StaffRequest;
    // The names and types here must match the QFETCH lines of the test, and the cells of a row
    // must come in this order; Qt Test checks both at run time, not when compiling.
    QTest::addColumn<Run>("request");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // -1: done; else the refusal expected.
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("reason");

    const QByteArray json = "application/json";
    const QByteArray success = R"({"success": true})";
    // Reduces a reply that carries a value to its plain outcome, so that reads and writes fit one
    // column. The task is taken by value and so lives in the coroutine until it has been awaited;
    // nothing is captured, so the coroutine does not depend on the lambda object staying alive.
    const auto reply = [](auto task) -> QCoro::Task<StaffReply> { co_return co_await task; };
    QTest::newRow("categories") << Run([=](StaffData &d) { return reply(d.categories()); })
                                << QByteArray("GET") << QByteArray("/api/categories")
                                << QByteArray() << QByteArray() << 200
                                << QByteArray(
                                       R"([{"id":"cat_1","nameFr":"A","nameEn":"A","nameAr":"A",)"
                                       R"("imageUrl":"","sortOrder":1}])")
                                << -1 << QString();
    // Status 200 is not enough: the body is valid JSON but an object where a list is needed, and
    // this is reported as failed rather than as an empty menu.
    QTest::newRow("categories, not a list")
        << Run([=](StaffData &d) { return reply(d.categories()); }) << QByteArray("GET")
        << QByteArray("/api/categories") << QByteArray() << QByteArray() << 200 << QByteArray("{}")
        << int(Refusal::failed) << "not a list";
    // One incomplete record fails the whole read, and the reason names the field, so a damaged
    // product is not shown with blanks.
    QTest::newRow("products, a record that cannot be read")
        << Run([=](StaffData &d) { return reply(d.products()); }) << QByteArray("GET")
        << QByteArray("/api/products") << QByteArray() << QByteArray() << 200
        << QByteArray(R"([{"id":"prod_1"}])") << int(Refusal::failed) << "nameFr";
    // The kiosk's own error text is passed on as the reason, which lets the staff device show what
    // went wrong there.
    QTest::newRow("products, status 500")
        << Run([=](StaffData &d) { return reply(d.products()); }) << QByteArray("GET")
        << QByteArray("/api/products") << QByteArray() << QByteArray() << 500
        << QByteArray(R"({"error": "database is locked"})") << int(Refusal::failed)
        << "database is locked";
    // The unset fields must be absent from the body, not sent as empty texts, or the kiosk could
    // not tell "keep" from "clear".
    QTest::newRow("price change: the price alone")
        << Run([](StaffData &d) {
               ProductChange change;
               change.id = QStringLiteral("prod_1");
               change.price = 5.5;
               return d.saveProduct(change);
           })
        << QByteArray("POST") << QByteArray("/api/products") << json
        << QByteArray(R"({"id":"prod_1","price":5.5})") << 200 << success << -1 << QString();
    // Status 400 is read as invalid. The client sends the change without a French name because
    // only the kiosk knows whether cat_1 already exists.
    QTest::newRow("category refused")
        << Run([](StaffData &d) {
               CategoryChange change;
               change.id = QStringLiteral("cat_1");
               change.nameEn = QStringLiteral("Drinks");
               return d.saveCategory(change);
           })
        << QByteArray("POST") << QByteArray("/api/categories") << json
        << QByteArray(R"({"id":"cat_1","nameEn":"Drinks"})") << 400
        << QByteArray(R"({"error": "A new category needs a French name"})") << int(Refusal::invalid)
        << "A new category needs a French name";
    QTest::newRow("hide") << Run([](StaffData &d) {
        return d.setProductAvailable(QStringLiteral("prod_1"), false);
    }) << QByteArray("POST")
                          << QByteArray("/api/products/availability") << json
                          << QByteArray(R"({"id":"prod_1","isAvailable":false})") << 200 << success
                          << -1 << QString();
    // Status 404 is read as not found, the same refusal the local data gives for an unknown id.
    QTest::newRow("delete an unknown product")
        << Run([](StaffData &d) { return d.deleteProduct(QStringLiteral("prod_1")); })
        << QByteArray("POST") << QByteArray("/api/products/delete") << json
        << QByteArray(R"({"id":"prod_1"})") << 404
        << QByteArray(R"({"error": "Product not found"})") << int(Refusal::notFound)
        << "Product not found";
    // The bytes go as the raw body with their own content type, not wrapped in JSON. The hex
    // escape ends before the P, which is no hex digit, so four bytes are sent.
    QTest::newRow("picture") << Run([=](StaffData &d) {
        return reply(d.storePicture("\x89PNG", "image/png"));
    }) << QByteArray("POST") << QByteArray("/api/pictures")
                             << QByteArray("image/png") << QByteArray("\x89PNG") << 200
                             << QByteArray(
                                    R"({"success": true, "imageUrl": "/k/picture_1_0a1b2c3d.png"})")
                             << -1 << QString();
    // A success without the stored picture's path is treated as failed, since no record could then
    // name the picture.
    QTest::newRow("picture, an answer without its path")
        << Run([=](StaffData &d) { return reply(d.storePicture("\x89PNG", "image/png")); })
        << QByteArray("POST") << QByteArray("/api/pictures") << QByteArray("image/png")
        << QByteArray("\x89PNG") << 200 << success << int(Refusal::failed) << "without a path";
    // The type is not judged on the device: the request goes out as it is, and the kiosk's 415
    // becomes the unsupported type refusal.
    QTest::newRow("picture, refused type")
        << Run([=](StaffData &d) { return reply(d.storePicture("GIF", "image/tiff")); })
        << QByteArray("POST") << QByteArray("/api/pictures") << QByteArray("image/tiff")
        << QByteArray("GIF") << 415 << QByteArray(R"({"error": "Content-Type must be an image"})")
        << int(Refusal::unsupportedType) << "Content-Type";
    // The slash in the id must travel as %2F. Sent as it is, it would split the id into two path
    // segments and address something else.
    QTest::newRow("status, an id that needs escaping")
        << Run([](StaffData &d) {
               return d.setOrderStatus(QStringLiteral("order_1/x"), OrderStatus::cancelled);
           })
        << QByteArray("PUT") << QByteArray("/api/orders/order_1%2Fx/status") << json
        << QByteArray(R"({"status":"cancelled"})") << 200 << success << -1 << QString();
    QTest::newRow("switch a promotion off")
        << Run([](StaffData &d) { return d.setPromotionActive(QStringLiteral("promo_1"), false); })
        << QByteArray("POST") << QByteArray("/api/promotions/switch") << json
        << QByteArray(R"({"id":"promo_1","isActive":false})") << 200 << success << -1 << QString();
    // A number where text belongs is not converted to "12"; the answer is refused and the reason
    // names the field.
    QTest::newRow("restaurant, answer of another type")
        << Run([=](StaffData &d) { return reply(d.restaurantSettings()); }) << QByteArray("GET")
        << QByteArray("/api/restaurant") << QByteArray() << QByteArray() << 200
        << QByteArray(R"({"name": 12})") << int(Refusal::failed) << "name";
}

// Sends one row's request to a fake kiosk, then checks two things: how the set answer was read,
// and what exactly was sent to get it.
void TestStaffData::kioskRequests()
{
    QFETCH(StaffRequest, request);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(int, refusal);
    QFETCH(QString, reason);

    // Declared before the client and so destroyed after it, which keeps the listener there for as
    // long as the client exists.
    test::FakeKioskHttp fake;
    QVERIFY(fake.listen());
    // The fake matches the path as sent, escapes and all.
    fake.setAnswer(method, path, status, answer);
    HttpClientService client;
    client.setPort(fake.port());
    client.setKioskIp(fake.host());
    KioskStaffData kiosk(client);

    const StaffReply got = run(request(kiosk));
    if (refusal < 0) {
        QVERIFY2(got.ok(), qPrintable(got.reason));
    } else {
        // An answer that came but is bad is still a refusal; unreachable is kept for no answer at
        // all.
        QCOMPARE(got.outcome, StaffOutcome::refused);
        QCOMPARE(int(got.refusal), refusal);
        // Looks for a part of the text, so a row may give just the telling word, such as the name
        // of a field.
        QVERIFY2(got.reason.contains(reason), qPrintable(got.reason));
    }
    // Exactly one request, also for the error answers: a failed call is not repeated behind the
    // caller's back.
    QCOMPARE(fake.requestCount(), 1);
    const test::FakeKioskHttp::Request sentRequest = fake.requests().constFirst();
    QCOMPARE(sentRequest.method, method);
    QCOMPARE(sentRequest.path, path);
    // A missing header yields an empty value, so the rows with an empty type also check that a GET
    // declares none.
    QCOMPARE(sentRequest.headers.value("content-type"), contentType);
    // JSON is compared once parsed, so spacing and the order of the keys do not matter; any other
    // body must match byte for byte.
    if (contentType == "application/json")
        QCOMPARE(QJsonDocument::fromJson(sentRequest.body), QJsonDocument::fromJson(sent));
    else
        QCOMPARE(sentRequest.body, sent);
}

// The pictures a menu carries, wherever they lie on the device that holds
// the menu (an imported menu's own files), are shown on the staff device: the
// kiosk serves a file only when a record names it and it reads as a picture.
void TestStaffData::menuPicturesShown()
{
    // The folder and file names hold a space, an ampersand and a hash sign on purpose. Put into an
    // address unescaped, the hash would start a fragment and cut the path short.
    const QString svg = m_dir->filePath(QStringLiteral("menu images/frites & co #1.svg"));
    QVERIFY(QDir().mkpath(QFileInfo(svg).absolutePath()));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6">)"
               R"(<rect width="8" height="6" fill="#f80"/></svg>)");
    // Closed here so that the content is written out before the file is read through another
    // handle.
    file.close();
    const QString text = m_dir->filePath(QStringLiteral("settings.ini"));
    ProductChange change;
    change.id = QStringLiteral("prod_1");
    // Unlike the restaurant's logo and banner, a product may name a file outside the pictures
    // folder, as an imported menu does.
    change.imageUrl = svg;
    QVERIFY(run(data().saveProduct(change)).ok());
    CategoryChange category;
    category.id = QStringLiteral("cat_b");
    category.imageUrl = text; // a record naming a file that is no picture
    QVERIFY(run(data().saveCategory(category)).ok());

    const QUrl url = data().pictureUrl(svg);
    QVERIFY2(url.isValid() && !url.isEmpty(), qPrintable(url.toString()));
    // On the device's own data the screens open the file directly, so a file address is all there
    // is to check; the rest concerns serving over the network.
    if (!test::StaffPlaces::kioskRow()) {
        QCOMPARE(url, QUrl::fromLocalFile(svg));
        return;
    }
    // Loaded as the device's screens load it: over the link pinned to the
    // kiosk's certificate, with the device's token.
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QNetworkAccessManager network;
    // Taken from the running server itself, because a pinned certificate must be the very one it
    // presents.
    const QSslCertificate pinned = m_places->server()->certificate().certificate();
    const QByteArray token = m_places->client().pairing()->token.toLatin1();
    // Fetches one address and returns the HTTP status with the body. Without any HTTP answer the
    // status attribute is empty and becomes 0, which matches neither the 200 nor the 404 expected
    // below.
    const auto fetch = [&](const QUrl &address) {
        QNetworkRequest request(address);
        request.setSslConfiguration(test::pinnedConfiguration(pinned));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = network.get(request);
        // Called right after the request starts and before the wait, since the errors arise during
        // the handshake. Passing a list limits this to the expected errors of the pinned
        // certificate; any other one still ends the connection.
        reply->ignoreSslErrors(test::pinnedErrors(pinned));
        QCoro::waitFor(qCoro(reply).waitForFinished());
        // Deletion waits for the event loop, so the status and the body can still be read in the
        // return below.
        reply->deleteLater();
        return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         reply->readAll()};
    };
    const auto [status, bytes] = fetch(url);
    QCOMPARE(status, 200);
    // The file arrives as the SVG text it was written as, not converted to another format.
    QVERIFY(bytes.startsWith("<svg"));

    // Not a picture, or named by no record: nothing is read.
    QCOMPARE(fetch(data().pictureUrl(text)).first, 404);
    // A copy with the same valid content, so the 404 for it can come only from no record naming
    // it. The settings file above is the reverse: a record names it, but it is no picture.
    QFile::copy(svg, m_dir->filePath(QStringLiteral("unnamed.svg")));
    QCOMPARE(fetch(data().pictureUrl(m_dir->filePath(QStringLiteral("unnamed.svg")))).first, 404);
    QCOMPARE(fetch(data().pictureUrl(QStringLiteral("/etc/hostname"))).first, 404);
}

// Runs with a QCoreApplication, since no test opens a window and QImage needs no GUI application;
// the tests can thus run without a display.
QTEST_GUILESS_MAIN(TestStaffData)
#include "tst_staff_data.moc"
