// The kitchen's sold-out switch: the list of the menu's products by
// category, and a product marked sold out from a kitchen device through a
// real kiosk server on loopback, which the kiosk's own menu then stops
// offering within seconds (and offers again once it is back). Only the
// kitchen (and the administration) may do it; a refusal or a kiosk that
// does not answer shows the product as it still is, with the reason.

#include "models/category.h"
#include "models/product.h"
#include "screens/kiosk/kiosk_home_controller.h"
#include "screens/kiosk/kiosk_menu_controller.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_stock_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/staff/kiosk_staff_data.h"
#include "support/client_pairing.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;

Q_DECLARE_METATYPE(velmo::DeviceRole)

namespace {

Category category(const QString &id, const QString &name, int sortOrder)
{
    Category c;
    c.id = id;
    c.nameFr = name;
    c.sortOrder = sortOrder;
    return c;
}

Product product(const QString &id, const QString &name, const QString &categoryId,
                bool available = true)
{
    Product p;
    p.id = id;
    p.nameFr = name;
    p.categoryId = categoryId;
    p.isAvailable = available;
    return p;
}

QStringList idsOf(const RecordListModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.count(); ++row)
        ids << model.get(row).value(QStringLiteral("id")).toString();
    return ids;
}

// What the list shows of each product: "category / name: on|off".
QStringList shown(const QList<QVariantMap> &records)
{
    QStringList lines;
    for (const QVariantMap &record : records)
        lines << record.value("categoryName").toString() + " / " + record.value("name").toString() +
                     ": " + (record.value("available").toBool() ? "on" : "off");
    return lines;
}

} // namespace

class TestKitchenStock : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_case = 0;
    std::unique_ptr<DatabaseService> m_kioskDatabase;
    std::unique_ptr<KioskServer> m_server;
    std::unique_ptr<HttpClientService> m_client;
    std::unique_ptr<KioskStaffData> m_data;

    // A kiosk with two categories and three burgers and a drink, and a
    // staff device paired with it as `role`.
    bool startKiosk(DeviceRole role)
    {
        const QString tag = QString::number(++m_case);
        m_kioskDatabase =
            std::make_unique<DatabaseService>(m_dir.filePath(tag + QStringLiteral("-kiosk.db")));
        DatabaseService &db = *m_kioskDatabase;
        db.saveCategory("cat_burgers", "Burgers", "Burgers", "Burgers", 1);
        db.saveCategory("cat_drinks", "Boissons", "Drinks", "Drinks", 2);
        for (const auto &[id, name, categoryId] :
             {std::tuple{"prod_classic", "Classique", "cat_burgers"},
              std::tuple{"prod_double", "Double", "cat_burgers"},
              std::tuple{"prod_chicken", "Chicken", "cat_burgers"},
              std::tuple{"prod_cola", "Cola", "cat_drinks"}})
            db.saveProduct(id, name, name, name, "", "", "", 450, categoryId);
        m_server = std::make_unique<KioskServer>(db);
        if (!m_server->startServer(QHostAddress::LocalHost, 0))
            return false;
        m_client = std::make_unique<HttpClientService>();
        if (!test::pairClient(*m_client, *m_server, QStringLiteral("127.0.0.1"),
                              m_dir.filePath(tag + QStringLiteral("-device")), role))
            return false;
        m_client->setPort(m_server->serverPort());
        m_client->setRequestTimeoutMs(1500);
        m_client->setKioskIp(QStringLiteral("127.0.0.1"));
        m_data = std::make_unique<KioskStaffData>(*m_client);
        return true;
    }
    // The stock list on the kiosk, once read.
    std::unique_ptr<KitchenStockController> openStock()
    {
        auto stock = std::make_unique<KitchenStockController>(m_data.get());
        stock->load();
        if (!QTest::qWaitFor([&] { return !stock->isLoading(); }, 5000) ||
            stock->products()->count() == 0)
            return nullptr;
        return stock;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        m_data.reset();
        m_client.reset();
        m_server.reset();
        m_kioskDatabase.reset();
    }

    // By category in the categories' order, then those of no known
    // category under "Autres"; each category's products by name.
    void listByCategory()
    {
        const QList<Category> categories{category("cat_drinks", "Boissons", 2),
                                         category("cat_burgers", "Burgers", 1)};
        const QList<Product> products{
            product("p1", "Thé", "cat_drinks"),
            product("p2", "Double", "cat_burgers", false),
            product("p3", "Menu du jour", "cat_gone"),
            product("p4", "Cola", "cat_drinks"),
            product("p5", "Classique", "cat_burgers"),
            product("p6", "Éclair", ""),
        };
        // The categories as the data gives them (by sort order).
        const QList<QVariantMap> records =
            KitchenStockController::records({categories.at(1), categories.at(0)}, products);
        QCOMPARE(shown(records), (QStringList{"Burgers / Classique: on", "Burgers / Double: off",
                                              "Boissons / Cola: on", "Boissons / Thé: on",
                                              "Autres / Éclair: on", "Autres / Menu du jour: on"}));
        QCOMPARE(records.at(0).value("categoryId").toString(), QStringLiteral("cat_burgers"));
        QVERIFY(records.at(5).value("categoryId").toString().isEmpty());
        QVERIFY(!records.at(0).value("sending").toBool());
        QList<bool> heads;
        for (const QVariantMap &record : records)
            heads << record.value("firstOfCategory").toBool();
        QCOMPARE(heads, (QList<bool>{true, false, true, false, true, false}));
    }

    // A burger sold out from the kitchen leaves the kiosk's menu within a
    // few seconds (its periodic reload is far longer), and comes back once
    // available again.
    void soldOutLeavesTheKioskMenu()
    {
        QVERIFY(startKiosk(DeviceRole::kitchen));
        KioskHomeController home;
        home.setDatabase(m_kioskDatabase.get());
        QCOMPARE(home.reloadIntervalMs(), 30000);
        home.start();
        KioskMenuController menu;
        menu.setDatabase(m_kioskDatabase.get());
        menu.setCategories(home.categories());
        menu.start();
        QCOMPARE(menu.selectedCategoryId(), QStringLiteral("cat_burgers"));
        QVERIFY(idsOf(*menu.products()).contains(QStringLiteral("prod_double")));

        auto stock = openStock();
        QVERIFY(stock);
        QCOMPARE(idsOf(*stock->products()),
                 (QStringList{"prod_chicken", "prod_classic", "prod_double", "prod_cola"}));
        QCOMPARE(stock->soldOutCount(), 0);
        QSignalSpy notices(stock.get(), &KitchenStockController::notice);

        stock->setAvailable(QStringLiteral("prod_double"), false);
        // Shown at once, marked as being sent.
        const int row = stock->products()->indexOf(QStringLiteral("prod_double"));
        QVERIFY(!stock->products()->get(row).value("available").toBool());
        QVERIFY(stock->products()->get(row).value("sending").toBool());
        QTRY_VERIFY(!stock->products()->get(row).value("sending").toBool());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Double en rupture"));
        QCOMPARE(notices.at(0).at(1).toBool(), true);
        QCOMPARE(m_kioskDatabase->getProduct(QStringLiteral("prod_double"))->isAvailable, false);
        QCOMPARE(stock->soldOutCount(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!idsOf(*menu.products()).contains(QStringLiteral("prod_double")),
                                 10000);
        QVERIFY(idsOf(*menu.products()).contains(QStringLiteral("prod_classic")));

        // Read again, the list shows it sold out; then it is back.
        stock->load();
        QTRY_VERIFY(!stock->isLoading());
        QVERIFY(!stock->products()->get(row).value("available").toBool());
        stock->setAvailable(QStringLiteral("prod_double"), true);
        QTRY_VERIFY_WITH_TIMEOUT(idsOf(*menu.products()).contains(QStringLiteral("prod_double")),
                                 10000);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Double de nouveau disponible"));
        QCOMPARE(stock->soldOutCount(), 0);
    }

    // Who may switch: the kitchen and the administration; any other role is
    // refused, the product shown as it still is, with the reason.
    void onlyTheKitchenAndTheAdministration_data()
    {
        QTest::addColumn<DeviceRole>("role");
        QTest::addColumn<bool>("stored");
        QTest::newRow("kitchen") << DeviceRole::kitchen << true;
        QTest::newRow("admin") << DeviceRole::admin << true;
        QTest::newRow("counter") << DeviceRole::counter << false;
        QTest::newRow("restaurant") << DeviceRole::restaurant << false;
    }
    void onlyTheKitchenAndTheAdministration()
    {
        QFETCH(DeviceRole, role);
        QFETCH(bool, stored);
        QVERIFY(startKiosk(role));
        auto stock = openStock();
        QVERIFY(stock);
        QSignalSpy notices(stock.get(), &KitchenStockController::notice);
        stock->setAvailable(QStringLiteral("prod_cola"), false);
        QTRY_COMPARE(notices.size(), 1);
        const QVariantMap cola =
            stock->products()->get(stock->products()->indexOf(QStringLiteral("prod_cola")));
        QCOMPARE(cola.value("available").toBool(), !stored);
        QVERIFY(!cola.value("sending").toBool());
        QCOMPARE(notices.at(0).at(1).toBool(), stored);
        if (!stored)
            QVERIFY2(notices.at(0).at(0).toString().startsWith(QStringLiteral("Erreur: ")),
                     qPrintable(notices.at(0).at(0).toString()));
        QCOMPARE(m_kioskDatabase->getProduct(QStringLiteral("prod_cola"))->isAvailable, !stored);
    }

    // The kiosk gone: nothing changes, and the screen says so.
    void kioskAway()
    {
        QVERIFY(startKiosk(DeviceRole::kitchen));
        auto stock = openStock();
        QVERIFY(stock);
        m_server.reset();
        QSignalSpy notices(stock.get(), &KitchenStockController::notice);
        stock->setAvailable(QStringLiteral("prod_cola"), false);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.at(0).at(0).toString(),
                 QString::fromUtf8(KitchenStockController::kUnreachableNotice));
        QCOMPARE(notices.at(0).at(1).toBool(), false);
        const QVariantMap cola =
            stock->products()->get(stock->products()->indexOf(QStringLiteral("prod_cola")));
        QVERIFY(cola.value("available").toBool());
        QVERIFY(!cola.value("sending").toBool());

        // A read that fails keeps the list and says it may be out of date.
        stock->load();
        QTRY_VERIFY_WITH_TIMEOUT(!stock->isLoading(), 10000);
        QVERIFY(stock->isUnreachable());
        QCOMPARE(stock->products()->count(), 4);
    }
};

QTEST_GUILESS_MAIN(TestKitchenStock)
#include "tst_kitchen_stock.moc"
