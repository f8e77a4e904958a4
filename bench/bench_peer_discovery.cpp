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

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <memory>
#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <vector>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_BENCH_ROLE";
const char *const kLineVariable = "VELMO_BENCH_LINE";
const char *const kSubnet = "198.18.67";

QString ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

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

class Lan
{
public:
    Lan()
        : m_prefix(QStringLiteral("vpp%1").arg(
              (getpid() * 7 + QDateTime::currentMSecsSinceEpoch()) % 1000000))
    {
    }
    ~Lan()
    {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
        for (const QString &name : std::as_const(m_namespaces))
            ip({QStringLiteral("netns"), QStringLiteral("del"), name});
    }

    QString switchName() const { return m_prefix + QStringLiteral("-sw"); }
    QString hostName(int host) const { return m_prefix + QStringLiteral("-h%1").arg(host); }

    QString start()
    {
        m_namespaces.append(switchName());
        for (const QStringList &step :
             {QStringList{"netns", "add", switchName()},
              QStringList{"-n", switchName(), "link", "add", "br0", "type", "bridge"},
              QStringList{"-n", switchName(), "link", "set", "br0", "up"}}) {
            if (QString error = ip(step); !error.isEmpty())
                return error;
        }
        return {};
    }

    QString addHost(int host)
    {
        const QString ns = hostName(host);
        const QString hostEnd = m_prefix + QStringLiteral("a%1").arg(host);
        const QString switchEnd = m_prefix + QStringLiteral("b%1").arg(host);
        m_namespaces.append(ns);
        const QString address = QStringLiteral("%1.%2/24").arg(QLatin1String(kSubnet)).arg(host);
        for (const QStringList &step : {
                 QStringList{"netns", "add", ns},
                 QStringList{"link", "add", hostEnd, "type", "veth", "peer", "name", switchEnd},
                 QStringList{"link", "set", hostEnd, "netns", ns},
                 QStringList{"-n", ns, "link", "set", hostEnd, "name", "eth0"},
                 QStringList{"link", "set", switchEnd, "netns", switchName()},
                 QStringList{"-n", switchName(), "link", "set", switchEnd, "master", "br0", "up"},
                 QStringList{"-n", ns, "addr", "add", address, "dev", "eth0"},
                 QStringList{"-n", ns, "link", "set", "eth0", "up"},
                 QStringList{"-n", ns, "link", "set", "lo", "up"},
             }) {
            if (QString error = ip(step); !error.isEmpty())
                return error;
        }
        return {};
    }

    // This program in `role` inside the namespace of `host`.
    QProcess &run(int host, const QString &role, const QString &line, const QStringList &args,
                  bool forward)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), role);
        environment.insert(QString::fromLatin1(kLineVariable), line);
        // The prober's own subnet is the scope, as on a shop's LAN.
        environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        if (forward)
            process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process->start(QStringLiteral("ip"),
                       QStringList{QStringLiteral("netns"), QStringLiteral("exec"), hostName(host),
                                   QCoreApplication::applicationFilePath()} +
                           args);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

private:
    QString m_prefix;
    QStringList m_namespaces;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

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

    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        std::printf("bench_peer_discovery: needs root and iproute2 (network namespaces); "
                    "nothing measured\n");
        return 0;
    }
    Lan lan;
    QString error = lan.start();
    for (int host : {50, 101, 110, 112}) {
        if (error.isEmpty())
            error = lan.addHost(host);
    }
    if (!error.isEmpty()) {
        std::printf("bench_peer_discovery: cannot make the test network: %s\n", qPrintable(error));
        return 0;
    }
    const QList<QPair<int, QString>> peers{{101, QStringLiteral("VELMO_APP:KIOSK:Borne 1")},
                                           {110, QString()},
                                           {112, QStringLiteral("VELMO_APP:KIOSK:Borne 2")}};
    for (const auto &[host, line] : peers) {
        QProcess &peer = lan.run(host, QStringLiteral("responder"), line, {}, false);
        if (!peer.waitForReadyRead(10000)) {
            std::printf("bench_peer_discovery: the peer at host %d did not start\n", host);
            return 1;
        }
    }
    QProcess &prober =
        lan.run(50, QStringLiteral("prober"), QString(), {QString::number(runs)}, true);
    prober.waitForFinished(-1);
    return prober.exitCode();
}
