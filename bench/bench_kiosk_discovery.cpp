// Kiosk discovery on a /24 where every host but the kiosk is silent: the
// time a staff device needs at start to know the kiosk at host 50, which is
// not one of the likely host numbers (so the first round finds nothing and
// the whole subnet is probed). Also the time with the kiosk's address
// remembered from an earlier start, and the time a staff device reading
// the orders every 5 s (as the kitchen display does) needs to find the
// kiosk again after its address changed (a new DHCP lease: from host 50 to
// host 77 and back). Prints figures, asserts nothing.
//
// The subnet is a real one: network namespaces at 198.18.22.20 (this
// program, searching) and 198.18.22.50 (a minimal kiosk on port 8080: it
// answers the discovery line as the kiosk's listener does, its menu and its
// orders) behind a bridge; every other address is silent, so each probe
// there runs into its connect time-out. Needs root and iproute2; the
// namespaces are removed at the end.
//
//   bench_kiosk_discovery [runs]      (default 3)

#include "bench_stats.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_BENCH_ROLE";
const char *const kKioskNamespaceVariable = "VELMO_BENCH_KIOSK_NS";
const QString kSubnet = QStringLiteral("198.18.22");

QByteArray httpAnswer(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A kiosk reduced to its discovery line, its menu and its orders (none);
// any other route is not found.
int serveKiosk()
{
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket] {
                const QByteArray data = socket->property("data").toByteArray() + socket->readAll();
                socket->setProperty("data", data);
                if (data.startsWith("VELMO_APP_DISCOVERY") && data.contains('\n')) {
                    socket->write("VELMO_APP:KIOSK:bench\n");
                } else if (data.contains("\r\n\r\n")) {
                    const QByteArray path = data.left(data.indexOf('\r')).split(' ').value(1);
                    if (path == "/api/categories")
                        socket->write(httpAnswer(
                            200, R"([{"id": "cat_1", "nameFr": "Burgers", "nameEn": "Burgers",)"
                                 R"( "nameAr": "Burgers", "imageUrl": "", "sortOrder": 1}])"));
                    else if (path.startsWith("/api/orders?") || path == "/api/orders")
                        socket->write(httpAnswer(200, "[]"));
                    else
                        socket->write(httpAnswer(404, R"({"error": "Not found"})"));
                } else {
                    return;
                }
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

// Runs of a kiosk that moves while a staff device reads its orders every
// 5 s: milliseconds from the change of address until the device uses the
// new one. The kiosk moves from host 50 to 77, then back, and so on.
std::vector<double> timeMoves(int runs)
{
    const QString ns = qEnvironmentVariable(kKioskNamespaceVariable);
    SettingsStore::instance().remove(NetworkDetectionService::rememberedAddressKey());
    NetworkDetectionService service;
    HttpClientService client;
    service.attachClient(&client);
    client.startRealTimeSync([](const QList<Order> &) {});
    QCoro::waitFor(service.initialize());
    std::vector<double> times;
    int from = 50;
    for (int run = 0; run < runs && service.kioskServerIP(); ++run) {
        const int to = from == 50 ? 77 : 50;
        const auto address = [](int host) { return kSubnet + u'.' + QString::number(host); };
        // The old address first: with it would go the addresses added after.
        for (const auto &[verb, host] : {std::pair{"del", from}, std::pair{"add", to}})
            test::TestLan::ip({QStringLiteral("-n"), ns, QStringLiteral("addr"),
                               QString::fromLatin1(verb), address(host) + QStringLiteral("/24"),
                               QStringLiteral("dev"), QStringLiteral("eth0")});
        QElapsedTimer clock;
        clock.start();
        // At most two minutes: a device that does not find it is a figure too.
        while (service.kioskServerIPText() != address(to) && clock.elapsed() < 120000) {
            QCoro::waitFor(qCoro(&service, &NetworkDetectionService::kioskServerIPChanged,
                                 std::chrono::milliseconds(1000)));
        }
        const bool found = service.kioskServerIPText() == address(to);
        std::printf("  run %d: %s -> %s %s after %.3f s\n", run + 1, qPrintable(address(from)),
                    qPrintable(address(to)), found ? "found again" : "not found",
                    clock.elapsed() / 1000.0);
        if (!found)
            break;
        times.push_back(double(clock.elapsed()));
        from = to;
    }
    client.stopRealTimeSync();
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
    std::printf("the kiosk moves to another address (reads every 5 s):\n");
    const std::vector<double> moves = timeMoves(runs);
    printSummary("full scan", scanned, " (goal: under 2.5 s)");
    printSummary("remembered", remembered, "");
    printSummary("found again after a move", moves, " (goal: under 30 s)");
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
    environment.insert(QString::fromLatin1(kKioskNamespaceVariable), lan.namespaceOf(50));
    QProcess &search = lan.run(20, QCoreApplication::applicationFilePath(), {QString::number(runs)},
                               environment, QProcess::ForwardedOutputChannel);
    search.waitForFinished(-1);
    return search.exitCode();
}
