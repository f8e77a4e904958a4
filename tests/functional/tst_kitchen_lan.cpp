// A kitchen on a real LAN: a test network of network namespaces (a bridge,
// one namespace per host, 198.18.31.0/24) holds a kiosk at host 50 (the
// program, serving on its own port 8080 as in a shop) and a kitchen device
// at host 60, which is this program run again inside its namespace: there
// it shows the real kitchen display with the kiosk's address, posts an
// order to the kiosk as another device would, waits for the order's card,
// presses its "Prêt" button and reports. The kiosk's database file must
// then hold that order as ready.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/network_detection_service.h"
#include "support/quick_items.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;
using test::killProcess;
using test::visualChild;
using test::waitForLine;

namespace {

const char *const kRoleVariable = "VELMO_KITCHEN_LAN_ROLE";
const char *const kKioskVariable = "VELMO_KITCHEN_LAN_KIOSK";
const QString kSubnet = QStringLiteral("198.18.31");
const QString kOrderId = QStringLiteral("order_lan_kitchen");

// ---- The kitchen device, run inside its namespace ----------------------------

class KitchenChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The kiosk as this device's setup left it: its address remembered.
        NetworkDetectionService::instance().useKioskAddress(qEnvironmentVariable(kKioskVariable));
        m_engine = std::make_unique<QQmlEngine>();
        QString error;
        m_window.reset(test::createScreenWindow(
            *m_engine, QStringLiteral("KitchenDisplayScreen { anchors.fill: parent }"),
            QSize(1280, 800), QDir::temp().filePath(QStringLiteral("kitchen_lan.qml")), &error));
        QVERIFY2(m_window, qPrintable(error));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Open, reading the kiosk: the kiosk has no order yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            visualChild(m_window->contentItem(), QStringLiteral("emptyOrders")), 15000);
    }

    void postedOrderShowsAndIsMadeReady()
    {
        // Another device posts an order to the kiosk.
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest post(QUrl(
            QStringLiteral("http://%1:8080/api/orders").arg(qEnvironmentVariable(kKioskVariable))));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject order{
            {"id", kOrderId},
            {"restaurantId", "restaurant_1"},
            {"totalPrice", 900},
            {"status", "pending"},
            {"createdAt", "2026-12-15T12:00:00.000"},
            {"kioskId", "kiosk_1"},
            {"items", QJsonArray{QJsonObject{{"productId", "prod_b1"},
                                             {"productName", "Burger"},
                                             {"productPrice", 450},
                                             {"quantity", 2}}}},
        };
        std::unique_ptr<QNetworkReply> reply(
            manager.post(post, QJsonDocument(order).toJson(QJsonDocument::Compact)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        // Its card on the display, in the pending column.
        const QString cardName = QStringLiteral("kitchenOrderCard:") + kOrderId;
        QQuickItem *column = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (column = visualChild(m_window->contentItem(),
                                  QStringLiteral("kitchenColumnList:pending"))) &&
                visualChild(column, cardName),
            15000);
        QPointer<QQuickItem> ready =
            visualChild(visualChild(column, cardName), QStringLiteral("readyButton"));
        QVERIFY(ready);
        QTRY_VERIFY(ready->isEnabled() && ready->width() > 0);

        // "Prêt": the card moves to the ready column once the kiosk took it.
        const QPointF centre = ready->mapToScene(QPointF(ready->width() / 2, ready->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(visualChild(visualChild(m_window->contentItem(),
                                                         QStringLiteral("kitchenColumnList:ready")),
                                             cardName),
                                 15000);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_engine.reset();
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

// ---- The test, in the machine's own namespace -----------------------------------

} // namespace

class TestKitchenLan : public QObject
{
    Q_OBJECT

private slots:
    void orderReachesTheKitchenAndComesBackReady()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vkl"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir kioskData;
        QTemporaryDir kitchenData;
        QVERIFY(kioskData.isValid() && kitchenData.isValid());

        // The kiosk at host 50.
        QProcess &kiosk =
            lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {},
                    test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), kioskData.path()));
        QString kioskOutput;
        QCOMPARE(waitForLine(kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));

        // The kitchen at host 60.
        QProcessEnvironment kitchenEnvironment = QProcessEnvironment::systemEnvironment();
        kitchenEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("kitchen"));
        kitchenEnvironment.insert(QString::fromLatin1(kKioskVariable), lan.address(50));
        kitchenEnvironment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kitchen"));
        kitchenEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kitchenEnvironment.insert(QStringLiteral("VELMO_DATA_DIR"), kitchenData.path());
        QProcess &kitchen = lan.run(60, QCoreApplication::applicationFilePath(), {},
                                    kitchenEnvironment, QProcess::MergedChannels);
        const bool ended = kitchen.waitForFinished(90000);
        if (!ended)
            killProcess(kitchen);
        const QString report = QString::fromUtf8(kitchen.readAll());
        const bool kioskAlive = kiosk.state() == QProcess::Running;
        killProcess(kiosk);
        qInfo().noquote() << report.trimmed();
        QVERIFY2(ended, "the kitchen did not finish");
        QVERIFY2(kitchen.exitCode() == 0, "the kitchen's checks failed (see above)");
        QVERIFY2(kioskAlive, qPrintable(kioskOutput + QString::fromUtf8(kiosk.readAll())));

        // The kiosk's own file holds the change.
        sql::Connection file;
        file.open(kioskData.filePath(QStringLiteral("restaurant_database.db")),
                  SQLITE_OPEN_READONLY);
        sql::Statement status =
            file.prepare(QStringLiteral("SELECT status FROM orders WHERE id = ?"));
        status.bind(1, kOrderId);
        QVERIFY(status.step());
        QCOMPARE(status.row().value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("kitchen")) {
        QGuiApplication app(argc, argv);
        KitchenChecks checks;
        return QTest::qExec(&checks, QStringList{QCoreApplication::applicationFilePath()});
    }
    QCoreApplication app(argc, argv);
    TestKitchenLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitchen_lan.moc"
