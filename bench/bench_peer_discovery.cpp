// Peer discovery of the 12 candidate hosts of a subnet where most are
// silent: the time a device spends finding the others of its installation.
// Prints figures, asserts nothing.
//
// The subnet is a real one, made of network namespaces behind a bridge
// (198.18.67.0/24): the prober at host 50, peers answering the discovery
// line at 101 and 112, a host at 110 that accepts and never answers (it
// costs the answer time-out), and nothing at the other nine candidates, so
// their probes run into the connect time-out. Peers are this program again
// inside their namespaces. Needs root and iproute2; the namespaces are
// removed at the end.
//
//   bench_peer_discovery [runs]      (default 5)

#include "bench_stats.h"
#include "services/network/device_discovery_service.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <vector>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_BENCH_ROLE";
const char *const kLineVariable = "VELMO_BENCH_LINE";
const char *const kSubnet = "198.18.67";

// A peer on port 8080 answering the line with VELMO_BENCH_LINE (never, when
// empty).
int respond()
{
    const QByteArray line = qgetenv(kLineVariable);
    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4, 8080))
        return 2;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, line] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, line] {
                if (socket->readAll().endsWith('\n') && !line.isEmpty())
                    socket->write(line + '\n');
            });
        }
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Inside the prober's namespace: the discoveries themselves.
int measure(int runs)
{
    DeviceDiscoveryService discovery;
    std::printf("peer discovery, 12 candidate hosts of %s.0/24: answering at 101 and 112, "
                "accepting without an answer at 110, nothing at the other 9\n",
                kSubnet);
    std::printf("time-outs: connect %d ms, answer %d ms; batches of %d probes\n",
                discovery.connectTimeout(), discovery.answerTimeout(),
                DeviceDiscoveryService::kBatchSize);
    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QList<DiscoveredDevice> found = QCoro::waitFor(discovery.discoverDevices());
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        std::printf("run %d: %.2f s, %d devices found\n", run, times.back() / 1000.0,
                    int(found.size()));
    }
    const bench::Summary s = bench::summarise(times);
    std::printf("median %.2f s, mean %.2f s, worst %.2f s (goal: under 4.5 s)\n", s.median / 1000.0,
                s.mean / 1000.0, s.max / 1000.0);
    return 0;
}

// This program in `role` inside the namespace of `host`.
QProcess &run(test::TestLan &lan, int host, const QString &role, const QString &line,
              const QStringList &args, bool forward)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRoleVariable), role);
    environment.insert(QString::fromLatin1(kLineVariable), line);
    // The prober's own subnet is the scope, as on a shop's LAN.
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    return lan.run(host, QCoreApplication::applicationFilePath(), args, environment,
                   forward ? QProcess::ForwardedOutputChannel : QProcess::SeparateChannels);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5);
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (role == QLatin1String("responder"))
        return respond();
    if (role == QLatin1String("prober"))
        return measure(runs);

    test::TestLan lan(QString::fromLatin1(kSubnet), QStringLiteral("vpp"));
    QString error = lan.start();
    if (error.isEmpty())
        error = lan.addHosts({50, 101, 110, 112});
    if (!error.isEmpty()) {
        std::printf("bench_peer_discovery: no test network (%s); nothing measured\n",
                    qPrintable(error));
        return 0;
    }
    const QList<QPair<int, QString>> peers{{101, QStringLiteral("VELMO_APP:KIOSK:Borne 1")},
                                           {110, QString()},
                                           {112, QStringLiteral("VELMO_APP:KIOSK:Borne 2")}};
    for (const auto &[host, line] : peers) {
        QProcess &peer = run(lan, host, QStringLiteral("responder"), line, {}, false);
        if (!peer.waitForReadyRead(10000)) {
            std::printf("bench_peer_discovery: the peer at host %d did not start\n", host);
            return 1;
        }
    }
    QProcess &prober =
        run(lan, 50, QStringLiteral("prober"), QString(), {QString::number(runs)}, true);
    prober.waitForFinished(-1);
    return prober.exitCode();
}
