// Menu management on a real LAN: a test network of network namespaces (a
// bridge, one namespace per host, 198.18.33.0/24) holds a kiosk at host 50
// (the program, serving on its own port 8080 as in a shop) and an admin
// device at host 60, which is this program run again inside its namespace:
// there it shows the real menu section with the kiosk's address, changes a
// product's price and hides another as an administrator would, then reads
// the kiosk's API as a customer's menu does and reports. The kiosk's
// database file must then hold both changes, with the repriced product's
// English and Arabic texts as they were.
//
// Then the kiosk is stopped (its host stays, so a connection is refused as
// on a shop's network): an edit made meanwhile says the kiosk was not
// reached and is stored nowhere, not even in the admin device's own
// database; once the kiosk runs again, "Actualiser" shows its menu.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/http_client_service.h"
#include "support/paired_client.h"
#include "support/quick_items.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

// The QML module is linked statically, so its plugin has to be imported by name for "import Velmo"
// to resolve in the QML below.
Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;
using test::killProcess;
using test::visualChild;
using test::waitForLine;

namespace {

const char *const kRoleVariable = "VELMO_ADMIN_MENU_LAN_ROLE";
const char *const kKioskVariable = "VELMO_ADMIN_MENU_LAN_KIOSK";
// A folder where the test leaves a file for each step it took for the admin
// device ("kiosk-stopped", "kiosk-started").
const char *const kStepsVariable = "VELMO_ADMIN_MENU_LAN_STEPS";
const QString kStopAsked = QStringLiteral("ADMIN: stop the kiosk");
const QString kStartAsked = QStringLiteral("ADMIN: start the kiosk");
const QString kUnreachableText = QStringLiteral("Borne injoignable : rien n'a été enregistré");
const QString kSubnet = QStringLiteral("198.18.33");
const QString kCategory = QStringLiteral("cat_lan_burgers");
const QString kRepriced = QStringLiteral("prod_lan_classic");
const QString kHidden = QStringLiteral("prod_lan_double");

// ---- The admin device, run inside its namespace -----------------------------

class AdminChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        HttpClientService::instance().setKioskIp(qEnvironmentVariable(kKioskVariable));
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData(
            "import QtQuick\nimport Velmo\n"
            "Window { width: 1280; height: 800; visible: true\n"
            "  property alias menuScreen: menu\n"
            "  Component.onCompleted: { ResponsiveHelper.windowWidth = 1280;"
            " ResponsiveHelper.windowHeight = 800 }\n"
            "  MenuManagementScreen { id: menu; anchors.fill: parent } }",
            QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("admin_menu_lan.qml"))));
        QTRY_VERIFY(!component.isLoading());
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_screen = m_window->property("menuScreen").value<QQuickItem *>();
        QVERIFY(m_screen);
        // The kiosk's menu, read through its API.
        QTRY_VERIFY_WITH_TIMEOUT(
            visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kHidden), 15000);
        QVERIFY(
            !m_screen->property("controller").value<QObject *>()->property("localData").toBool());
    }

    void priceChangedAndProductHidden()
    {
        QObject *controller = m_screen->property("controller").value<QObject *>();
        QObject *dialog = m_screen->property("productDialog").value<QObject *>();
        QObject *messageBar = m_screen->property("messageBar").value<QObject *>();

        // A new price through the product's dialog.
        click(visualChild(
            visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kRepriced),
            QStringLiteral("editProductButton")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *popup = m_window->contentItem();
        QQuickItem *price = visualChild(popup, QStringLiteral("productPriceField"));
        QVERIFY(price);
        QCOMPARE(price->property("text").toString(), QStringLiteral("450.0"));
        // The kiosk's texts in the three languages.
        QCOMPARE(
            visualChild(popup, QStringLiteral("productNameEnField"))->property("text").toString(),
            QStringLiteral("Classic burger"));
        QCOMPARE(
            visualChild(popup, QStringLiteral("productNameArField"))->property("text").toString(),
            QStringLiteral("برغر كلاسيكي"));
        QCOMPARE(visualChild(popup, QStringLiteral("productDescriptionArField"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("لحم بقري مشوي"));
        price->setProperty("text", QStringLiteral("525"));
        click(visualChild(popup, QStringLiteral("saveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(messageBar->property("text").toString(),
                                  QStringLiteral("Produit modifié"), 10000);
        QTRY_VERIFY(!controller->property("loading").toBool());

        // The other one hidden with "Masquer", once the reloaded grid is
        // laid out again.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            QTest::qWait(300);
            click(visualChild(
                visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kHidden),
                QStringLiteral("editProductButton")));
            opened = QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000);
        }
        QVERIFY(opened);
        QQuickItem *availability = visualChild(popup, QStringLiteral("availabilityButton"));
        QVERIFY(availability);
        QCOMPARE(availability->property("text").toString(), QStringLiteral("Masquer"));
        click(availability);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->property("busy").toBool() &&
                                     !controller->property("loading").toBool(),
                                 10000);
        QVERIFY(messageBar->property("kind").toString() != QLatin1String("error"));

        // What a customer's menu reads now: the category's available
        // products.
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        const QUrl url(QStringLiteral("http://%1:8080/api/products?categoryId=%2")
                           .arg(qEnvironmentVariable(kKioskVariable), kCategory));
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonArray products = QJsonDocument::fromJson(reply->readAll()).array();
        QCOMPARE(products.size(), 1);
        QCOMPARE(products.at(0)[QStringLiteral("id")].toString(), kRepriced);
        QCOMPARE(products.at(0)[QStringLiteral("price")].toDouble(), 525.0);
        QCOMPARE(products.at(0)[QStringLiteral("nameEn")].toString(),
                 QStringLiteral("Classic burger"));
        QCOMPARE(products.at(0)[QStringLiteral("nameAr")].toString(),
                 QStringLiteral("برغر كلاسيكي"));
    }

    void stoppedKioskStoresNothing()
    {
        QObject *controller = m_screen->property("controller").value<QObject *>();
        QObject *dialog = m_screen->property("productDialog").value<QObject *>();
        QObject *messageBar = m_screen->property("messageBar").value<QObject *>();
        QQuickItem *popup = m_window->contentItem();
        waitForStep(kStopAsked, QStringLiteral("kiosk-stopped"));

        // A new price while the kiosk is down.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            click(visualChild(
                visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kRepriced),
                QStringLiteral("editProductButton")));
            opened = QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000);
        }
        QVERIFY(opened);
        visualChild(popup, QStringLiteral("productPriceField"))
            ->setProperty("text", QStringLiteral("600"));
        click(visualChild(popup, QStringLiteral("saveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(messageBar->property("text").toString(), kUnreachableText, 15000);
        QCOMPARE(messageBar->property("kind").toString(), QStringLiteral("error"));
        QTRY_VERIFY(!controller->property("busy").toBool());
        // Nothing went to this device's own database instead.
        QCOMPARE(DatabaseService::instance().getAllProducts().size(), 0);
        // What is shown is still the kiosk's menu as read.
        QQuickItem *card =
            visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kRepriced);
        QCOMPARE(visualChild(card, QStringLiteral("productPrice"))->property("text").toString(),
                 QStringLiteral("525.00 DZD"));

        // The kiosk again: the section reads its menu.
        waitForStep(kStartAsked, QStringLiteral("kiosk-started"));
        click(visualChild(m_window->contentItem(), QStringLiteral("refreshButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->property("loading").toBool() &&
                                     !controller->property("unreachable").toBool(),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(visualChild(visualChild(m_window->contentItem(),
                                                         QStringLiteral("productCard:") + kHidden),
                                             QStringLiteral("hiddenBadge")),
                                 10000);
        card = visualChild(m_window->contentItem(), QStringLiteral("productCard:") + kRepriced);
        QVERIFY(card);
        QCOMPARE(visualChild(card, QStringLiteral("productPrice"))->property("text").toString(),
                 QStringLiteral("525.00 DZD"));
    }

    void cleanupTestCase()
    {
        // The window goes first, because the objects created from QML need their engine until they
        // are destroyed.
        m_window.reset();
        m_engine.reset();
    }

private:
    // Asks the test for a step on the kiosk and waits until it was taken.
    static void waitForStep(const QString &request, const QString &done)
    {
        printf("%s\n", qPrintable(request));
        fflush(stdout);
        const QString marker = QDir(qEnvironmentVariable(kStepsVariable)).filePath(done);
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(marker); }, 60000), qPrintable(done));
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(item->isEnabled() && item->width() > 0);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Declared before the window, so that it also outlives the window when the members are
    // destroyed.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Belongs to the window's QML tree and is not valid once cleanupTestCase has reset the window.
    QQuickItem *m_screen = nullptr;
};

// ---- The test, in the machine's own namespace -----------------------------------

} // namespace

class TestAdminMenuLan : public QObject
{
    Q_OBJECT

private slots:
    void priceAndAvailabilityReachTheKiosk()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vam"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir kioskData;
        QTemporaryDir adminData;
        QTemporaryDir steps;
        QVERIFY(kioskData.isValid() && adminData.isValid() && steps.isValid());
        const QString kioskFile = kioskData.filePath(QStringLiteral("restaurant_database.db"));
        {
            // The kiosk's menu before the administrator's changes.
            DatabaseService menu(kioskFile);
            menu.saveCategory(kCategory, QStringLiteral("Burgers"), QStringLiteral("Burgers"),
                              QStringLiteral("برغر"), 1);
            menu.saveProduct(kRepriced, QStringLiteral("Classic"), QStringLiteral("Classic burger"),
                             QStringLiteral("برغر كلاسيكي"), QStringLiteral("Bœuf grillé"),
                             QStringLiteral("Grilled beef"), QStringLiteral("لحم بقري مشوي"), 450,
                             kCategory);
            menu.saveProduct(kHidden, QStringLiteral("Double"), QStringLiteral("Double"),
                             QStringLiteral("دبل"), {}, {}, {}, 650, kCategory);
        }

        // The kiosk at host 50.
        const QProcessEnvironment kioskEnvironment =
            test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), kioskData.path());
        QProcess *kiosk = &lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {}, kioskEnvironment);
        QString kioskOutput;
        QCOMPARE(waitForLine(*kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));

        // The admin device at host 60.
        QProcessEnvironment adminEnvironment = QProcessEnvironment::systemEnvironment();
        adminEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("admin"));
        adminEnvironment.insert(QString::fromLatin1(kKioskVariable), lan.address(50));
        adminEnvironment.insert(QString::fromLatin1(kStepsVariable), steps.path());
        adminEnvironment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("admin"));
        adminEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        adminEnvironment.insert(QStringLiteral("VELMO_DATA_DIR"), adminData.path());
        // Paired first, as from the console, with a code of the kiosk's
        // console command.
        {
            const QString code =
                test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskData.path());
            QVERIFY(!code.isEmpty());
            QProcessEnvironment pairEnvironment = adminEnvironment;
            pairEnvironment.remove(QString::fromLatin1(kRoleVariable));
            pairEnvironment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("admin-lan"));
            QProcess &pair = lan.run(
                60, QStringLiteral(VELMO_EXECUTABLE),
                {QStringLiteral("--pair"), code, QStringLiteral("--kiosk"), lan.address(50)},
                pairEnvironment, QProcess::MergedChannels);
            QVERIFY(pair.waitForFinished(30000));
            QVERIFY2(pair.exitCode() == 0, pair.readAll().constData());
        }
        QProcess &admin = lan.run(60, QCoreApplication::applicationFilePath(), {}, adminEnvironment,
                                  QProcess::MergedChannels);
        QString report;
        const auto markStep = [&](const QString &name) {
            QFile marker(QDir(steps.path()).filePath(name));
            return marker.open(QIODevice::WriteOnly);
        };
        // The kiosk stopped when the admin device asks, then started again.
        bool kioskAlive = true;
        if (waitForLine(admin, kStopAsked, report, 90000) == kStopAsked) {
            kioskAlive = kiosk->state() == QProcess::Running;
            killProcess(*kiosk);
            QVERIFY(markStep(QStringLiteral("kiosk-stopped")));
            if (waitForLine(admin, kStartAsked, report, 90000) == kStartAsked) {
                kiosk = &lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {}, kioskEnvironment);
                QCOMPARE(
                    waitForLine(*kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                    QStringLiteral("Kiosk server started on port 8080"));
                QVERIFY(markStep(QStringLiteral("kiosk-started")));
            }
        }
        const bool ended = admin.waitForFinished(90000);
        if (!ended)
            killProcess(admin);
        report += QString::fromUtf8(admin.readAll());
        kioskAlive = kioskAlive && kiosk->state() == QProcess::Running;
        killProcess(*kiosk);
        qInfo().noquote() << report.trimmed();
        QVERIFY2(ended, "the admin device did not finish");
        QVERIFY2(admin.exitCode() == 0, "the admin device's checks failed (see above)");
        QVERIFY2(kioskAlive, qPrintable(kioskOutput + QString::fromUtf8(kiosk->readAll())));

        // The admin device's own database holds no menu.
        const QString adminFile = adminData.filePath(QStringLiteral("restaurant_database.db"));
        if (QFile::exists(adminFile)) {
            sql::Connection own;
            own.open(adminFile, SQLITE_OPEN_READONLY);
            sql::Statement count = own.prepare(QStringLiteral("SELECT COUNT(*) FROM products"));
            QVERIFY(count.step());
            QCOMPARE(count.row().first().toInt(), 0);
        }

        // The kiosk's own file holds both changes.
        sql::Connection file;
        file.open(kioskFile, SQLITE_OPEN_READONLY);
        sql::Statement rows = file.prepare(
            QStringLiteral("SELECT id, price, is_available FROM products ORDER BY id"));
        QStringList stored;
        while (rows.step()) {
            const QVariantMap row = rows.row();
            stored << QStringLiteral("%1 %2 %3")
                          .arg(row.value(QStringLiteral("id")).toString())
                          .arg(row.value(QStringLiteral("price")).toDouble())
                          .arg(row.value(QStringLiteral("is_available")).toInt());
        }
        QCOMPARE(stored, QStringList({kRepriced + QStringLiteral(" 525 1"),
                                      kHidden + QStringLiteral(" 650 0")}));
        // The repriced product's translations as they were.
        sql::Statement texts = file.prepare(
            QStringLiteral("SELECT name_fr, name_en, name_ar, description_fr, description_en, "
                           "description_ar FROM products WHERE id = ?"));
        texts.bindAll({kRepriced});
        QVERIFY(texts.step());
        const QVariantMap row = texts.row();
        QCOMPARE(QStringList({row.value(QStringLiteral("name_fr")).toString(),
                              row.value(QStringLiteral("name_en")).toString(),
                              row.value(QStringLiteral("name_ar")).toString(),
                              row.value(QStringLiteral("description_fr")).toString(),
                              row.value(QStringLiteral("description_en")).toString(),
                              row.value(QStringLiteral("description_ar")).toString()}),
                 QStringList({QStringLiteral("Classic"), QStringLiteral("Classic burger"),
                              QStringLiteral("برغر كلاسيكي"), QStringLiteral("Bœuf grillé"),
                              QStringLiteral("Grilled beef"), QStringLiteral("لحم بقري مشوي")}));
    }
};

int main(int argc, char *argv[])
{
    // The role is read before any application object exists, as a process can have only one: the
    // admin device needs QGuiApplication for its window, the outer test does without a display.
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("admin")) {
        QGuiApplication app(argc, argv);
        AdminChecks checks;
        // The list holds nothing but the program name, so the inner run uses the default test
        // options.
        return QTest::qExec(&checks, QStringList{QCoreApplication::applicationFilePath()});
    }
    QCoreApplication app(argc, argv);
    TestAdminMenuLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_admin_menu_lan.moc"
