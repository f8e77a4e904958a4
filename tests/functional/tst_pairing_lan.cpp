// A paired kitchen on a real LAN meets another kiosk at its kiosk's
// address: a test network of network namespaces (198.18.33.0/24) holds the
// kiosk at host 50 (the program, port 8080 as in a shop) and a kitchen at
// host 60, this program run again inside its namespace, paired with the
// kiosk from the console (velmo --pairing-code on the kiosk's data, velmo
// --pair in the kitchen's namespace):
//
//   - the kitchen reads the kiosk's open orders over its pinned link;
//   - the kiosk goes and another one (another data directory: another
//     certificate, orders of its own) starts at the same address: the
//     kitchen reads nothing there, says why, and its status change never
//     reaches that kiosk; discovery does not take it for the kitchen's
//     kiosk either.
//
// The two sides follow each other through marker files. Needs root and
// iproute2; skips with the reason otherwise.

#include "models/order.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/staff_data_service.h"
#include "support/orders.h"
#include "support/test_lan.h"
#include "support/test_process.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velmo;
using test::killProcess;
using test::waitForLine;

namespace {

const char *const kRoleVariable = "VELMO_PAIRING_LAN_ROLE";
const char *const kKioskVariable = "VELMO_PAIRING_LAN_KIOSK";
const char *const kMarkersVariable = "VELMO_PAIRING_LAN_MARKERS";
const QString kSubnet = QStringLiteral("198.18.33");

QString marker(const QString &name)
{
    return QDir(qEnvironmentVariable(kMarkersVariable)).filePath(name);
}

void putMarker(const QString &name)
{
    QFile file(marker(name));
    file.open(QIODevice::WriteOnly);
}

bool waitForMarker(const QString &name, int timeoutMs, QProcess *other = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(marker(name))) {
        if ((other && other->state() == QProcess::NotRunning) || timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool holds(const QList<Order> &orders, const QString &id)
{
    for (const Order &order : orders) {
        if (order.id == id)
            return true;
    }
    return false;
}

// ---- The kitchen, run inside its namespace ---------------------------------------

class KitchenChecks : public QObject
{
    Q_OBJECT

private slots:
    void readsItsKioskOverThePinnedLink()
    {
        HttpClientService &client = HttpClientService::instance();
        QVERIFY(client.isPaired());
        NetworkDetectionService::instance().useKioskAddress(qEnvironmentVariable(kKioskVariable));
        StaffResult<QList<Order>> orders;
        QTRY_VERIFY_WITH_TIMEOUT(
            (orders = QCoro::waitFor(StaffDataService::instance().openOrders())).ok(), 20000);
        QVERIFY(holds(orders.value, QStringLiteral("order_first_1")));
        putMarker(QStringLiteral("read"));
    }

    void refusesAnotherKioskAtThatAddress()
    {
        QVERIFY(waitForMarker(QStringLiteral("swapped"), 60000));
        HttpClientService &client = HttpClientService::instance();
        const QString address = qEnvironmentVariable(kKioskVariable);
        StaffData &data = StaffDataService::instance();

        const StaffResult<QList<Order>> orders = QCoro::waitFor(data.openOrders());
        QVERIFY(!orders.ok());
        QCOMPARE(orders.reason, HttpClientService::unknownCertificateText());
        QVERIFY(!holds(orders.value, QStringLiteral("order_other_1")));
        const StaffReply change = QCoro::waitFor(
            data.setOrderStatus(QStringLiteral("order_other_1"), OrderStatus::ready));
        QVERIFY(!change.ok());
        QVERIFY(client.isCertificateRefused());
        QVERIFY(client.isPaired());
        // The other kiosk answers the discovery line, but it is not this
        // device's kiosk.
        NetworkDetectionService &detection = NetworkDetectionService::instance();
        QVERIFY(!QCoro::waitFor(detection._testKioskServer(address)).has_value());
        putMarker(QStringLiteral("refused"));
    }
};

// ---- The test, in the machine's own namespace ----------------------------------

void seedKiosk(const QString &file, const QString &orderId)
{
    DatabaseService database(file);
    database.storeOrder(test::kioskOrder(orderId, {test::orderLine("prod_b1", "Burger", 450, 1)},
                                         QDateTime::currentDateTime().addSecs(-600)));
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

} // namespace

class TestPairingLan : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_markers;

private slots:
    void aPairedKitchenRefusesAnotherKiosk()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vpl"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_markers.isValid());
        qputenv(kMarkersVariable, m_markers.path().toUtf8());

        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString firstDir = dirs.filePath(QStringLiteral("kiosk"));
        const QString otherDir = dirs.filePath(QStringLiteral("other"));
        const QString kitchenDir = dirs.filePath(QStringLiteral("kitchen"));
        QVERIFY(QDir().mkpath(firstDir) && QDir().mkpath(otherDir) && QDir().mkpath(kitchenDir));
        qputenv("VELMO_DATA_DIR", dirs.filePath(QStringLiteral("own")).toUtf8());
        const QString otherFile = otherDir + QStringLiteral("/restaurant_database.db");
        seedKiosk(firstDir + QStringLiteral("/restaurant_database.db"),
                  QStringLiteral("order_first_1"));
        seedKiosk(otherFile, QStringLiteral("order_other_1"));

        QProcess *kiosk =
            &lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {},
                     test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), firstDir));
        QString kioskOutput;
        QCOMPARE(waitForLine(*kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));

        // Paired from the console: a code on the kiosk's data, --pair in the
        // kitchen's namespace.
        QProcessEnvironment codeEnvironment =
            test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), firstDir);
        const test::Run code = test::runProgram(
            QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--pairing-code")}, codeEnvironment);
        QVERIFY2(code.exitCode == 0, qPrintable(code.out + code.err));
        QProcessEnvironment kitchenEnvironment = QProcessEnvironment::systemEnvironment();
        kitchenEnvironment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
        kitchenEnvironment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kitchen"));
        kitchenEnvironment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("kitchen-lan"));
        kitchenEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kitchenEnvironment.insert(QStringLiteral("VELMO_DATA_DIR"), kitchenDir);
        QProcess &pair =
            lan.run(60, QStringLiteral(VELMO_EXECUTABLE),
                    {QStringLiteral("--pair"), code.out.trimmed().section(u'\n', -1).trimmed(),
                     QStringLiteral("--kiosk"), lan.address(50)},
                    kitchenEnvironment, QProcess::MergedChannels);
        QVERIFY(pair.waitForFinished(30000));
        const QString paired = QString::fromUtf8(pair.readAll());
        QVERIFY2(pair.exitCode() == 0, qPrintable(paired));

        // The kitchen reads its kiosk.
        kitchenEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("kitchen"));
        kitchenEnvironment.insert(QString::fromLatin1(kKioskVariable), lan.address(50));
        kitchenEnvironment.insert(QString::fromLatin1(kMarkersVariable), m_markers.path());
        QProcess &kitchen = lan.run(60, QCoreApplication::applicationFilePath(), {},
                                    kitchenEnvironment, QProcess::MergedChannels);
        const bool read = waitForMarker(QStringLiteral("read"), 60000, &kitchen);

        // Another kiosk where it was.
        killProcess(*kiosk);
        kiosk = &lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {},
                         test::lanKioskEnvironment(QStringLiteral("other-lan"), otherDir));
        QString otherOutput;
        const QString started =
            waitForLine(*kiosk, QStringLiteral("Kiosk server started"), otherOutput, 30000);
        putMarker(QStringLiteral("swapped"));
        const bool ended = kitchen.waitForFinished(90000);
        if (!ended)
            killProcess(kitchen);
        const QString report = QString::fromUtf8(kitchen.readAll());
        qInfo().noquote() << report.trimmed();
        QVERIFY2(read, "the kitchen did not read its kiosk (see above)");
        QCOMPARE(started, QStringLiteral("Kiosk server started on port 8080"));
        QVERIFY2(ended && kitchen.exitCode() == 0, "the kitchen's checks failed (see above)");
        QVERIFY(QFile::exists(marker(QStringLiteral("refused"))));
        QVERIFY2(report.contains(
                     QStringLiteral("Kiosk at %1 refused: its certificate").arg(lan.address(50))),
                 qPrintable(report));
        // Nothing of the kitchen reached the other kiosk.
        QCOMPARE(statusOnKiosk(otherFile, QStringLiteral("order_other_1")),
                 QStringLiteral("pending"));
        const bool alive = kiosk->state() == QProcess::Running;
        killProcess(*kiosk);
        QVERIFY2(alive, qPrintable(otherOutput + QString::fromUtf8(kiosk->readAll())));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("kitchen")) {
        KitchenChecks checks;
        return QTest::qExec(&checks, QStringList{QCoreApplication::applicationFilePath()});
    }
    TestPairingLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pairing_lan.moc"
