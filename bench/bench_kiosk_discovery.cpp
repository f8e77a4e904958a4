// Kiosk discovery on a /24 where every host but the kiosk is silent: the
// time a staff device needs at start to know the kiosk at host 50, which is
// not one of the likely host numbers (so the first round finds nothing and
// the whole subnet is probed). Also the time with the kiosk's address
// remembered from an earlier start. Prints figures, asserts nothing.
//
// The subnet is a real one: network namespaces at 198.18.22.20 (this
// program, searching) and 198.18.22.50 (a minimal kiosk answering GET
// /api/categories on port 8080) behind a bridge; every other address is
// silent, so each probe there runs into its connect time-out. Needs root
// and iproute2; the namespaces are removed at the end.
//
//   bench_kiosk_discovery [runs]      (default 3)

#include "bench_stats.h"
#include "platform/settings_store.h"
#include "services/network/network_detection_service.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_BENCH_ROLE";
const QString kSubnet = QStringLiteral("198.18.22");

// A kiosk reduced to its menu route: every request gets 200 and an empty
// list.
int serveKiosk()
{
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 2\r\nConnection: close\r\n\r\n[]");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    if (!server.listen(QHostAddress::AnyIPv4, 8080))
        return 2;
    std::printf("listening\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Runs of one start's discovery; milliseconds until the address was known.
std::vector<double> timeRuns(int runs, bool remembered)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (remembered)
            SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(),
                                               kSubnet + QStringLiteral(".50"));
        else
            SettingsStore::instance().remove(NetworkDetectionService::rememberedAddressKey());
        NetworkDetectionService service;
        QElapsedTimer clock;
        clock.start();
        qint64 known = -1;
        QObject::connect(&service, &NetworkDetectionService::kioskServerIPChanged, &service, [&] {
            if (known < 0 && service.kioskServerIP())
                known = clock.elapsed();
        });
        QCoro::waitFor(service.initialize());
        const QString found = service.kioskServerIPText();
        std::printf("  run %d: %s known after %.3f s (discovery ended after %.3f s)\n", run + 1,
                    found.isEmpty() ? "nothing" : qPrintable(found), known / 1000.0,
                    clock.elapsed() / 1000.0);
        if (known >= 0)
            times.push_back(double(known));
    }
    return times;
}

void printSummary(const char *what, const std::vector<double> &times, const char *goal)
{
    if (times.empty()) {
        std::printf("%s: the kiosk was not found\n", what);
        return;
    }
    const bench::Summary s = bench::summarise(times);
    std::printf("%s: mean %.3f s, median %.3f s, min %.3f s, max %.3f s%s\n", what, s.mean / 1000.0,
                s.median / 1000.0, s.min / 1000.0, s.max / 1000.0, goal);
}

// Inside host 20's namespace: the measurements.
int measure(int runs)
{
    QTemporaryDir dir;
    SettingsStore::instance().reopen(dir.filePath(QStringLiteral("settings.ini")));
    NetworkDetectionService reference;
    std::printf("kiosk discovery, silent /24 (%s.0/24, kiosk at host 50, searching from 20)\n",
                qPrintable(kSubnet));
    std::printf("time-outs: connect %d ms, answer %d ms\n", reference.connectTimeoutMs(),
                reference.answerTimeoutMs());
    std::printf("no remembered address (likely hosts, then the full scan):\n");
    const std::vector<double> scanned = timeRuns(runs, false);
    std::printf("remembered address from an earlier start:\n");
    const std::vector<double> remembered = timeRuns(runs, true);
    printSummary("full scan", scanned, " (goal: under 2.5 s)");
    printSummary("remembered", remembered, "");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3);
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (role == QLatin1String("kiosk"))
        return serveKiosk();
    if (role == QLatin1String("search"))
        return measure(runs);

    test::TestLan lan(kSubnet, QStringLiteral("vkb"));
    QString error = lan.start();
    if (error.isEmpty())
        error = lan.addHosts({20, 50});
    if (!error.isEmpty()) {
        std::printf("bench_kiosk_discovery: no test network (%s); nothing measured\n",
                    qPrintable(error));
        return 0;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The namespace's own subnet is the scope, as on a shop's LAN.
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    QProcessEnvironment kioskEnvironment = environment;
    kioskEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("kiosk"));
    QProcess &kiosk = lan.run(50, QCoreApplication::applicationFilePath(), {}, kioskEnvironment,
                              QProcess::SeparateChannels);
    if (!kiosk.waitForReadyRead(10000) || kiosk.readLine().trimmed() != "listening") {
        std::printf("bench_kiosk_discovery: the kiosk did not start\n");
        return 1;
    }
    environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("search"));
    QProcess &search = lan.run(20, QCoreApplication::applicationFilePath(), {QString::number(runs)},
                               environment, QProcess::ForwardedOutputChannel);
    search.waitForFinished(-1);
    return search.exitCode();
}
