// The menu section's controller on the staff data, over both places: the
// device's own stores (LocalStaffData on a database file of its own) and a
// real kiosk (KioskStaffData through a client to a KioskServer on
// loopback). The form rules alone; what a product form sends; the kiosk
// reads reported to the administration's frame; pictures named by a file
// of this device, sent to the store or refused before anything leaves; a
// controller that goes while its request is out.

#include "fakes/fake_kiosk_http.h"
#include "platform/settings_store.h"
#include "screens/admin/menu_management_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/staff_places.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmo;

namespace {

const QString kProduct = QStringLiteral("prod_1");

// A product form as the dialog fills it from the seeded product.
QVariantMap formOf(const QVariantMap &record)
{
    QVariantMap form = record;
    form.insert(QStringLiteral("price"), QStringLiteral("450.0"));
    return form;
}

QVariantMap recordOf(const QVariantList &list, const QString &id)
{
    for (const QVariant &entry : list) {
        if (entry.toMap().value(QStringLiteral("id")) == id)
            return entry.toMap();
    }
    return {};
}

} // namespace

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

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::StaffPlaces> m_places;
};

void TestAdminMenu::places()
{
    test::StaffPlaces::addPlaceRows();
}

void TestAdminMenu::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_places = std::make_unique<test::StaffPlaces>(m_dir->path());
    DatabaseService &db = m_places->ownDatabase();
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

void TestAdminMenu::cleanup()
{
    m_places.reset();
    SettingsStore::instance().reopen();
    m_dir.reset();
}

StaffData &TestAdminMenu::data()
{
    return m_places->data();
}

std::unique_ptr<MenuManagementController> TestAdminMenu::openMenu()
{
    auto controller = std::make_unique<MenuManagementController>(&data());
    controller->loadData();
    if (!QTest::qWaitFor([&] { return !controller->isLoading(); }, 5000))
        return nullptr;
    return controller;
}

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
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("below 0 is read (the form refuses it)") << "-1" << true << -1.0;
    QTest::newRow("comma") << "12,5" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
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
    if (read)
        QCOMPARE(*price, value);
}

void TestAdminMenu::orderRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("order");
    QTest::newRow("whole") << "7" << 7;
    QTest::newRow("negative") << " -2 " << -2;
    QTest::newRow("decimal") << "1.5" << 1;
    QTest::newRow("letters") << "abc" << 1;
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
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("problem");
    // The change's wire form; empty: nothing is saved.
    QTest::addColumn<QVariantMap>("change");

    const QVariantMap none;
    QTest::newRow("edit, price only") << false << QVariantMap{{"price", "475"}} << QString()
                                      << QVariantMap{{"id", kProduct}, {"price", 475.0}};
    QTest::newRow("edit, same price written otherwise")
        << false << QVariantMap{{"price", "450.00"}} << QString() << QVariantMap{{"id", kProduct}};
    QTest::newRow("edit, Arabic name only")
        << false << QVariantMap{{"nameAr", "كلاسيكي"}} << QString()
        << QVariantMap{{"id", kProduct}, {"nameAr", "كلاسيكي"}};
    QTest::newRow("edit, emptied English name takes the French one")
        << false << QVariantMap{{"nameEn", ""}} << QString()
        << QVariantMap{{"id", kProduct}, {"nameEn", "Classique"}};
    QTest::newRow("edit, emptied English description stays empty")
        << false << QVariantMap{{"descriptionEn", ""}} << QString()
        << QVariantMap{{"id", kProduct}, {"descriptionEn", ""}};
    QTest::newRow("edit, empty picture keeps the stored one")
        << false << QVariantMap{{"imageUrl", ""}} << QString() << QVariantMap{{"id", kProduct}};
    QTest::newRow("edit, comma in the price")
        << false << QVariantMap{{"price", "12,5"}} << QStringLiteral("Prix invalide") << none;
    QTest::newRow("edit, price below 0")
        << false << QVariantMap{{"price", "-0.5"}} << QStringLiteral("Prix invalide") << none;
    QTest::newRow("edit, French name emptied")
        << false << QVariantMap{{"nameFr", ""}} << QString() << none;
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
    QTest::newRow("new, without price")
        << true << QVariantMap{{"nameFr", "Frites"}, {"price", ""}, {"categoryId", "cat_b"}}
        << QString() << none;
}

void TestAdminMenu::productForm()
{
    QFETCH(bool, isNew);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, problem);
    QFETCH(QVariantMap, change);

    const std::optional<Product> stored = m_places->database().getProduct(kProduct);
    QVERIFY(stored);
    const QVariantMap loaded = isNew ? QVariantMap() : stored->toJson().toVariantMap();
    QVariantMap form = isNew ? QVariantMap() : formOf(loaded);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        form.insert(it.key(), it.value());

    const auto result =
        MenuManagementController::productChangeOf(loaded, form, QStringLiteral("prod_new"));
    QCOMPARE(result.problem, problem);
    QCOMPARE(result.change.has_value(), !change.isEmpty());
    if (result.change)
        QCOMPARE(result.change->toJson().toVariantMap(), change);
}

// The frame's offline badge follows the reads of the kiosk's menu; this
// device's own data is never reported as a kiosk read.
void TestAdminMenu::kioskReads()
{
    QFETCH(bool, onKiosk);
    auto controller = std::make_unique<MenuManagementController>(&data());
    QSignalSpy reads(controller.get(), &MenuManagementController::kioskRead);
    QSignalSpy notices(controller.get(), &MenuManagementController::notice);
    controller->loadData();
    QTRY_VERIFY(!controller->isLoading());
    QCOMPARE(controller->isLocalData(), !onKiosk);
    QCOMPARE(controller->products().size(), 1);
    QCOMPARE(reads.size(), onKiosk ? 1 : 0);
    if (!onKiosk)
        return;
    QCOMPARE(reads.takeFirst().at(0).toBool(), true);
    QVERIFY(!controller->isUnreachable());

    // The kiosk goes: the read says so, and what was shown stays.
    m_places->stopKiosk();
    controller->loadData();
    QTRY_COMPARE(reads.size(), 1);
    QCOMPARE(reads.takeFirst().at(0).toBool(), false);
    QVERIFY(controller->isUnreachable());
    QCOMPARE(controller->products().size(), 1);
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
    const QString path = m_dir->filePath(QStringLiteral("chosen.") + kind);
    if (kind == QLatin1String("png")) {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(path, "PNG"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 size = kind == QLatin1String("large") ? PictureStore::kMaxBytes + 1 : 64;
        file.write(QByteArray(size, 'x'));
    }

    auto controller = openMenu();
    QVERIFY(controller);
    QSignalSpy notices(controller.get(), &MenuManagementController::notice);
    const QVariantMap loaded = recordOf(controller->products(), kProduct);
    QVariantMap form = formOf(loaded);
    form.insert(QStringLiteral("imageUrl"), path);
    controller->saveProduct(loaded, form);
    QTRY_VERIFY(!notices.isEmpty());
    QCOMPARE(notices.first().at(0).toString(), message);

    const QString stored = m_places->database().getProduct(kProduct)->imageUrl;
    const QDir pictures(m_places->picturesDirectory());
    if (kind == QLatin1String("png")) {
        QCOMPARE(QFileInfo(stored).absolutePath(), pictures.absolutePath());
        QVERIFY(PictureStore::isPictureName(QFileInfo(stored).fileName()));
        QVERIFY(QFile::exists(stored));
        QVERIFY(!controller->pictureUrl(stored).isEmpty());
    } else {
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
    fake.setAnswer("GET", "/api/categories", 200, "[]");
    fake.setAnswer("GET", "/api/products", 200, "[]");
    fake.setAnswer("POST", "/api/products", 200, R"({"success": true})");
    HttpClientService client;
    client.setPort(fake.port());
    client.setKioskIp(fake.host());
    KioskStaffData kiosk(client);

    auto controller = std::make_unique<MenuManagementController>(&kiosk);
    controller->loadData();
    QTRY_VERIFY(!controller->isLoading());
    fake.setDelayMs(200);
    controller->saveProduct({}, {{"nameFr", "Frites"}, {"price", "250"}, {"categoryId", "cat_b"}});
    QTRY_COMPARE(fake.requestCount("/api/products"), 2);
    controller.reset();
    // The answer comes and is read by the client.
    QTRY_COMPARE(fake.inFlight(), 0);
    QTest::qWait(100);
    // No read followed it.
    QCOMPARE(fake.requestCount("/api/products"), 2);
}

QTEST_GUILESS_MAIN(TestAdminMenu)
#include "tst_admin_menu.moc"
