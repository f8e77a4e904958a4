// Peer discovery on a real LAN: a test network of network namespaces (a
// bridge, one namespace per host, 198.18.66.0/24) holds two real kiosks
// (the program, at hosts 101 and 112, each answering the discovery line on
// its own port 8080), a kitchen device answering the line at 111, a host at
// 110 that accepts and never answers, a host at 103 that refuses, a kiosk
// at 120 (never a candidate), and nothing at the other candidate hosts, so
// their probes meet real silence. The prober, this program run again inside
// its namespace at host 50, discovers its own subnet with the real
// interface listing (no scan scope: its eth0 decides).
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "services/network/device_discovery_service.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_PEER_ROLE";
const char *const kLineVariable = "VELMO_PEER_LINE";
const QString kSubnet = QStringLiteral("198.18.66");

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// ---- The roles run inside the namespaces --------------------------------------

// A peer on port 8080 of its host: answers the discovery line with
// VELMO_PEER_LINE, or never answers when that is empty.
int runResponder()
{
    const QByteArray line = qgetenv(kLineVariable);
    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4, 8080)) {
        say(QStringLiteral("cannot listen: ") + server.errorString());
        return 2;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, line] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, line] {
                if (socket->readAll().endsWith('\n') && !line.isEmpty())
                    socket->write(line + '\n');
            });
        }
    });
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}

// Discovery of its own subnet, then the devices by role.
int runProber()
{
    DeviceDiscoveryService discovery;
    QElapsedTimer clock;
    clock.start();
    const QList<DiscoveredDevice> devices = QCoro::waitFor(discovery.discoverDevices());
    say(QStringLiteral("discovery ms: %1").arg(clock.elapsed()));
    for (const DiscoveredDevice &device : devices)
        say(QStringLiteral("device: %1 | %2 | %3").arg(device.address, device.type, device.name));
    const NetworkConfiguration configuration = DeviceDiscoveryService::configurationFrom(devices);
    say(QStringLiteral("kiosks: ") + configuration.kioskAddresses.join(u' '));
    say(QStringLiteral("kitchens: ") + configuration.kitchenAddresses.join(u' '));
    return 0;
}

} // namespace

class TestPeerDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void kioskFoundAmongSilentHosts()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vpd"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 101, 103, 110, 111, 112, 120});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();

        // The real kiosks; each answers the line on its own port 8080 (no
        // listening address of a test: the namespace has the port to itself).
        for (int host : {101, 112}) {
            QProcess &kiosk = lan.run(
                host, QStringLiteral(VELMO_EXECUTABLE), {},
                test::lanKioskEnvironment(QStringLiteral("borne-%1").arg(host),
                                          data.filePath(QStringLiteral("kiosk-%1").arg(host))));
            QString output;
            QVERIFY2(test::waitForOutput(kiosk, QStringLiteral("Kiosk server started on port 8080"),
                                         output, 30000),
                     qPrintable(output));
        }

        // The other peers: this program again.
        const QList<QPair<int, QString>> responders{
            {110, QString()},
            {111, QStringLiteral("VELMO_APP:KITCHEN:Cuisine 1")},
            {120, QStringLiteral("VELMO_APP:KIOSK:Hors liste")}};
        for (const auto &[host, line] : responders) {
            QProcessEnvironment environment = base;
            environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("responder"));
            environment.insert(QString::fromLatin1(kLineVariable), line);
            QProcess &peer =
                lan.run(host, QCoreApplication::applicationFilePath(), {}, environment);
            QString output;
            QVERIFY2(test::waitForOutput(peer, QStringLiteral("listening"), output, 10000),
                     qPrintable(QStringLiteral("peer at %1 did not start").arg(host)));
        }

        QProcessEnvironment environment = base;
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("prober"));
        // Inside the namespace the prober scans its own subnet, as in a shop.
        environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
        QProcess &prober = lan.run(50, QCoreApplication::applicationFilePath(), {}, environment);
        QVERIFY(prober.waitForFinished(30000));
        const QString output = QString::fromUtf8(prober.readAllStandardOutput());
        qInfo().noquote() << output.trimmed();
        QCOMPARE(prober.exitCode(), 0);

        // Host order; the silent host 110, the refusing 103 and the absent
        // hosts add nothing; 120 is not a candidate.
        const QStringList found = output.split(u'\n').filter(QStringLiteral("device: "));
        QCOMPARE(found, (QStringList{"device: 198.18.66.101 | KIOSK | borne-101",
                                     "device: 198.18.66.111 | KITCHEN | Cuisine 1",
                                     "device: 198.18.66.112 | KIOSK | borne-112"}));
        QVERIFY2(output.contains(QStringLiteral("kiosks: 198.18.66.101 198.18.66.112\n")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("kitchens: 198.18.66.111\n")), qPrintable(output));
    }
};

int main(int argc, char *argv[])
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    QCoreApplication app(argc, argv);
    if (role == QLatin1String("responder"))
        return runResponder();
    if (role == QLatin1String("prober"))
        return runProber();
    TestPeerDiscovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_peer_discovery.moc"
