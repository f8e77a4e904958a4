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
#include "support/test_lan.h"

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
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_KITCHEN_LAN_ROLE";
const char *const kKioskVariable = "VELMO_KITCHEN_LAN_KIOSK";
const QString kSubnet = QStringLiteral("198.18.31");
const QString kOrderId = QStringLiteral("order_lan_kitchen");

// ---- The kitchen device, run inside its namespace ----------------------------

// The first visible item of that name under `item`.
QQuickItem *visualChild(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = visualChild(child, name))
            return found;
    }
    return nullptr;
}

class KitchenChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The kiosk as this device's setup left it: its address remembered.
        NetworkDetectionService::instance().useKioskAddress(qEnvironmentVariable(kKioskVariable));
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData(
            "import QtQuick\nimport Velmo\n"
            "Window { width: 1280; height: 800; visible: true\n"
            "  Component.onCompleted: { ResponsiveHelper.windowWidth = 1280;"
            " ResponsiveHelper.windowHeight = 800 }\n"
            "  KitchenDisplayScreen { anchors.fill: parent } }",
            QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("kitchen_lan.qml"))));
        QTRY_VERIFY(!component.isLoading());
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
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

// Reads the process's output until a line starting with `prefix` (returned)
// or the time is up (empty).
QString waitForLine(QProcess &process, const QString &prefix, QString &output, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine());
            output += line;
            if (line.startsWith(prefix))
                return line.trimmed();
        }
        if (process.state() == QProcess::NotRunning)
            return {};
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return {};
}

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(5000);
}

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
        QProcessEnvironment kioskEnvironment = QProcessEnvironment::systemEnvironment();
        kioskEnvironment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk"));
        kioskEnvironment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("kiosk-lan"));
        kioskEnvironment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
        kioskEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kioskEnvironment.insert(QStringLiteral("VELMO_DATA_DIR"), kioskData.path());
        kioskEnvironment.remove(QStringLiteral("VELMO_KIOSK_LISTEN"));
        QProcess &kiosk = lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {}, kioskEnvironment);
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
            stop(kitchen);
        const QString report = QString::fromUtf8(kitchen.readAll());
        const bool kioskAlive = kiosk.state() == QProcess::Running;
        stop(kiosk);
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
