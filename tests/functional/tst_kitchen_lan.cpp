// A kitchen on a real LAN: a test network of network namespaces (a bridge,
// one namespace per host, 198.18.31.0/24) holds a kiosk at host 50 (the
// program, serving on its own port 8080 as in a shop, on a database with 3
// open orders and 120 newer completed ones) and a kitchen device at host
// 60, which is this program run again inside its namespace, showing the
// real kitchen display:
//
//   - it shows the 3 open orders;
//   - the kiosk's link is cut, a cook taps "Commencer": the card says it is
//     being sent, the board that it may be out of date; the link comes back
//     and the card moves to the preparing column; the kiosk's database file
//     then holds the order as preparing;
//   - a kitchen started while the kiosk is away (its address remembered,
//     not found) comes up with the network setup; back from it, it says it
//     does not know the orders.
//
// The two sides follow each other through marker files in a folder both
// see. Needs root and iproute2; skips with the reason otherwise. Every run
// makes namespaces of its own names and removes them whatever happens.

#include "models/order.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/network_detection_service.h"
#include "support/orders.h"
#include "support/paired_client.h"
#include "support/quick_items.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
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
const char *const kMarkersVariable = "VELMO_KITCHEN_LAN_MARKERS";
const QString kSubnet = QStringLiteral("198.18.31");
const QString kTapped = QStringLiteral("order_open_1");
const int kOpenOrders = 3;
const int kNewerCompleted = 120;

QString marker(const QString &name)
{
    return QDir(qEnvironmentVariable(kMarkersVariable)).filePath(name);
}

void putMarker(const QString &name)
{
    QFile file(marker(name));
    file.open(QIODevice::WriteOnly);
}

QString cardName(const QString &id)
{
    return QStringLiteral("kitchenOrderCard:") + id;
}

// A button of the window pressed where a finger would.
void press(QQuickWindow *window, QQuickItem *button)
{
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// ---- The kitchen devices, run inside their namespace ---------------------------

// The real kitchen display, full HD, in a window of its own.
class KitchenWindow
{
public:
    bool open(QString *error)
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_window.reset(test::createScreenWindow(
            *m_engine, QStringLiteral("KitchenDisplayScreen { anchors.fill: parent }"),
            QSize(1920, 1080), QDir::temp().filePath(QStringLiteral("kitchen_lan.qml")), error));
        return m_window && QTest::qWaitForWindowExposed(m_window.get());
    }
    void close()
    {
        m_window.reset();
        m_engine.reset();
    }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *find(const QString &name, QQuickItem *from = nullptr) const
    {
        return visualChild(from ? from : m_window->contentItem(), name);
    }
    QQuickItem *cardIn(const QString &column, const QString &id) const
    {
        return find(cardName(id), find(QStringLiteral("kitchenColumnList:") + column));
    }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

// A kitchen whose kiosk answers at first, then loses it for a while.
class KitchenChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The kiosk as this device's setup left it: its address known.
        NetworkDetectionService::instance().useKioskAddress(qEnvironmentVariable(kKioskVariable));
        QString error;
        QVERIFY2(m_kitchen.open(&error), qPrintable(error));
    }

    void showsEveryOpenOrder()
    {
        for (int i = 1; i <= kOpenOrders; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(
                m_kitchen.cardIn(QStringLiteral("pending"), QStringLiteral("order_open_%1").arg(i)),
                15000);
        QVERIFY(!m_kitchen.find(QStringLiteral("staleBanner")));
    }

    void startTappedWhileTheKioskIsAway()
    {
        putMarker(QStringLiteral("shown"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker(QStringLiteral("cut"))), 30000);

        QPointer<QQuickItem> card = m_kitchen.cardIn(QStringLiteral("pending"), kTapped);
        QVERIFY(card);
        QPointer<QQuickItem> start = m_kitchen.find(QStringLiteral("startButton"), card);
        QVERIFY(start);
        press(m_kitchen.window(), start);
        // Kept, shown as being sent, where the kiosk's list put it; the
        // board says it may be out of date.
        QTRY_VERIFY(m_kitchen.find(QStringLiteral("pendingBadge"), card));
        QVERIFY(!start->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_kitchen.find(QStringLiteral("staleBanner")), 20000);
        QVERIFY(m_kitchen.cardIn(QStringLiteral("pending"), kTapped));
        putMarker(QStringLiteral("tapped"));

        // The link back: sent, and the card moves.
        QTRY_VERIFY_WITH_TIMEOUT(m_kitchen.cardIn(QStringLiteral("preparing"), kTapped), 40000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_kitchen.find(QStringLiteral("staleBanner")), 20000);
        QTRY_VERIFY(!m_kitchen.find(QStringLiteral("pendingBadge"),
                                    m_kitchen.cardIn(QStringLiteral("preparing"), kTapped)));
    }

    void cleanupTestCase() { m_kitchen.close(); }

private:
    KitchenWindow m_kitchen;
};

// A kitchen started while its kiosk is away: the address is remembered
// (settings.ini), nothing answers there.
class UnknownChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_kitchen.open(&error), qPrintable(error));
    }

    void saysItDoesNotKnow()
    {
        // No kiosk address: the network setup comes first; "Retour".
        QQuickItem *back = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (back = m_kitchen.find(QStringLiteral("networkSetupBackButton"))) != nullptr, 15000);
        press(m_kitchen.window(), back);
        QTRY_VERIFY_WITH_TIMEOUT(m_kitchen.find(QStringLiteral("unknownOrdersText")), 15000);
        QQuickItem *text = m_kitchen.find(QStringLiteral("unknownOrdersText"));
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Borne injoignable — commandes inconnues"));
        QVERIFY(!m_kitchen.find(QStringLiteral("emptyOrders")));
        QVERIFY(!m_kitchen.find(QStringLiteral("loadingIndicator")));
    }

    void cleanupTestCase() { m_kitchen.close(); }

private:
    KitchenWindow m_kitchen;
};

// ---- The test, in the machine's own namespace ----------------------------------

// The kiosk's database before it starts: 3 open orders, then 120 newer
// ones, all completed.
void seedKiosk(const QString &file)
{
    DatabaseService database(file);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    for (int i = 1; i <= kOpenOrders; ++i)
        database.storeOrder(test::kioskOrder(QStringLiteral("order_open_%1").arg(i),
                                             {test::orderLine("prod_b1", "Burger", 450, i)},
                                             start.addSecs(i)));
    for (int i = 1; i <= kNewerCompleted; ++i) {
        const QString id = QStringLiteral("order_done_%1").arg(i);
        database.storeOrder(
            test::kioskOrder(id, {test::orderLine("prod_b1", "Burger", 450, 1)}, start.addSecs(i)));
        database.updateOrderStatus(id, OrderStatus::completed);
    }
}

QString statusOnKiosk(const QString &file, const QString &id)
{
    sql::Connection connection;
    connection.open(file, SQLITE_OPEN_READONLY);
    sql::Statement status =
        connection.prepare(QStringLiteral("SELECT status FROM orders WHERE id = ?"));
    status.bind(1, id);
    return status.step() ? status.row().value(QStringLiteral("status")).toString() : QString();
}

// Waits for a marker of the kitchen, or for the kitchen's end.
bool waitForMarker(QProcess &kitchen, const QString &name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(marker(name))) {
        if (kitchen.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestKitchenLan : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment kitchenEnvironment(const QString &role, const QString &dataDir,
                                           const QString &kiosk) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), role);
        environment.insert(QString::fromLatin1(kKioskVariable), kiosk);
        environment.insert(QString::fromLatin1(kMarkersVariable), m_markers.path());
        environment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kitchen"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
        return environment;
    }
    // Pairs the kitchen of `dataDir` at host 60 with the kiosk at `kiosk`, as
    // a cook would from the console, with a code of the kiosk's console
    // command on `kioskData`. The outcome's text, empty when paired.
    QString pairKitchen(test::TestLan &lan, const QString &dataDir, const QString &kiosk,
                        const QString &kioskData) const
    {
        const QString code = test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskData);
        if (code.isEmpty())
            return QStringLiteral("no pairing code was made");
        QProcessEnvironment environment = kitchenEnvironment(QString(), dataDir, kiosk);
        environment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("cuisine-lan"));
        QProcess &pair = lan.run(60, QStringLiteral(VELMO_EXECUTABLE),
                                 {QStringLiteral("--pair"), code, QStringLiteral("--kiosk"), kiosk},
                                 environment, QProcess::MergedChannels);
        const bool ended = pair.waitForFinished(30000);
        const QString output = QString::fromUtf8(pair.readAll());
        return ended && pair.exitCode() == 0 ? QString() : QStringLiteral("--pair: ") + output;
    }

    // The kitchen's report, and whether its checks passed.
    static bool finished(QProcess &kitchen, int timeoutMs)
    {
        const bool ended = kitchen.waitForFinished(timeoutMs);
        if (!ended)
            killProcess(kitchen);
        qInfo().noquote() << QString::fromUtf8(kitchen.readAll()).trimmed();
        return ended && kitchen.exitStatus() == QProcess::NormalExit && kitchen.exitCode() == 0;
    }

    QTemporaryDir m_markers;

private slots:
    void kitchenThroughALostLink()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vkl"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_markers.isValid());
        qputenv(kMarkersVariable, m_markers.path().toUtf8());

        QTemporaryDir kioskData;
        QTemporaryDir kitchenData;
        QTemporaryDir laterKitchenData;
        QTemporaryDir ownData;
        QVERIFY(kioskData.isValid() && kitchenData.isValid() && laterKitchenData.isValid() &&
                ownData.isValid());
        // This process's own settings, while it writes the kiosk's file.
        qputenv("VELMO_DATA_DIR", ownData.path().toUtf8());
        const QString kioskFile = kioskData.filePath(QStringLiteral("restaurant_database.db"));
        seedKiosk(kioskFile);

        // The kiosk at host 50.
        QProcess &kiosk =
            lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {},
                    test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), kioskData.path()));
        QString kioskOutput;
        QCOMPARE(waitForLine(kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));
        const QStringList linkDown = {QStringLiteral("-n"),   lan.namespaceOf(50),
                                      QStringLiteral("link"), QStringLiteral("set"),
                                      QStringLiteral("eth0"), QStringLiteral("down")};
        QStringList linkUp = linkDown;
        linkUp.last() = QStringLiteral("up");

        // Both kitchens of the test are paired with the kiosk first.
        for (const QTemporaryDir *data : {&kitchenData, &laterKitchenData}) {
            const QString unpaired =
                pairKitchen(lan, data->path(), lan.address(50), kioskData.path());
            QVERIFY2(unpaired.isEmpty(), qPrintable(unpaired));
        }

        // The kitchen at host 60: the open orders, then the kiosk's link cut
        // while a cook taps "Prêt", then the link back.
        QProcess &kitchen = lan.run(
            60, QCoreApplication::applicationFilePath(), {},
            kitchenEnvironment(QStringLiteral("kitchen"), kitchenData.path(), lan.address(50)),
            QProcess::MergedChannels);
        if (!waitForMarker(kitchen, QStringLiteral("shown"), 60000)) {
            finished(kitchen, 1000);
            QFAIL("the kitchen did not show the open orders (see above)");
        }
        QString cut = test::TestLan::ip(linkDown);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        putMarker(QStringLiteral("cut"));
        const bool tapped = waitForMarker(kitchen, QStringLiteral("tapped"), 60000);
        QTest::qWait(2000); // a few of its attempts while the link is down
        QCOMPARE(statusOnKiosk(kioskFile, kTapped), QStringLiteral("pending"));
        const QString back = test::TestLan::ip(linkUp);
        QVERIFY2(back.isEmpty(), qPrintable(back));
        QVERIFY2(finished(kitchen, 90000), "the kitchen's checks failed (see above)");
        QVERIFY(tapped);
        QCOMPARE(statusOnKiosk(kioskFile, kTapped), QStringLiteral("preparing"));

        // A kitchen that starts while the kiosk is away.
        cut = test::TestLan::ip(linkDown);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        {
            QFile settings(laterKitchenData.filePath(QStringLiteral("settings.ini")));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(QStringLiteral("[kiosk]\naddress=%1\n").arg(lan.address(50)).toUtf8());
        }
        QProcess &later = lan.run(
            60, QCoreApplication::applicationFilePath(), {},
            kitchenEnvironment(QStringLiteral("unknown"), laterKitchenData.path(), QString()),
            QProcess::MergedChannels);
        QVERIFY2(finished(later, 90000),
                 "the kitchen started without its kiosk failed (see above)");

        const bool kioskAlive = kiosk.state() == QProcess::Running;
        killProcess(kiosk);
        QVERIFY2(kioskAlive, qPrintable(kioskOutput + QString::fromUtf8(kiosk.readAll())));
    }
};

int main(int argc, char *argv[])
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (role == QLatin1String("kitchen") || role == QLatin1String("unknown")) {
        QGuiApplication app(argc, argv);
        const QStringList arguments{QCoreApplication::applicationFilePath()};
        if (role == QLatin1String("kitchen")) {
            KitchenChecks checks;
            return QTest::qExec(&checks, arguments);
        }
        UnknownChecks checks;
        return QTest::qExec(&checks, arguments);
    }
    QCoreApplication app(argc, argv);
    TestKitchenLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitchen_lan.moc"
