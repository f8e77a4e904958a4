// Printer discovery over a subnet where no candidate host answers: the time a
// kiosk without printers spends looking for them at start and at each
// reinitialization. Prints figures, asserts nothing.
//
// The subnet is a real one: a network namespace of its own holding only this
// program, at 198.18.10.50/24 on an eth0 behind a bridge, so every other
// candidate address is silent and each probe runs into its connect time-out
// (loopback would refuse at once and measure nothing). Needs root and
// iproute2; the namespaces are removed at the end.
//
//   bench_printer_discovery [runs]      (default 3)

#include "services/printing/printer_discovery_service.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const char *const kInsideVariable = "VELMO_BENCH_INSIDE";

// Inside the namespace: the discoveries themselves.
int measure(int runs)
{
    PrinterDiscoveryService discovery(nullptr, nullptr);
    int probes = 0;
    QObject::connect(&discovery, &PrinterDiscoveryService::probeStarted, &discovery,
                     [&probes] { ++probes; });
    std::printf("printer discovery, silent /24 (198.18.10.0/24, 30 candidate hosts, own "
                "address skipped)\n");
    std::printf("time-outs: ESC/POS connect %d ms, status answer %d ms, other ports %d ms\n",
                discovery.escPosConnectTimeout(), discovery.statusAnswerTimeout(),
                discovery.otherPortConnectTimeout());
    qint64 total = 0;
    qint64 worst = 0;
    for (int run = 1; run <= runs; ++run) {
        probes = 0;
        QElapsedTimer clock;
        clock.start();
        const QList<DiscoveredPrinter> found = QCoro::waitFor(discovery.discoverPrinters());
        const qint64 elapsed = clock.elapsed();
        total += elapsed;
        worst = std::max(worst, elapsed);
        std::printf("run %d: %.2f s, %d hosts probed, %d printers found\n", run, elapsed / 1000.0,
                    probes, int(found.size()));
    }
    std::printf("mean %.2f s, worst %.2f s (goal: under 15 s; in batches of 8 hosts with one "
                "port after the other it was about 72 s)\n",
                total / 1000.0 / runs, worst / 1000.0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3);
    if (qEnvironmentVariableIsSet(kInsideVariable))
        return measure(runs);

    test::TestLan lan(QStringLiteral("198.18.10"), QStringLiteral("vpb"));
    QString error = lan.start();
    if (error.isEmpty())
        error = lan.addHost(50);
    if (!error.isEmpty()) {
        std::printf("bench_printer_discovery: no test network (%s); nothing measured\n",
                    qPrintable(error));
        return 0;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    // The namespace's own subnet is the scope, as on a shop's LAN.
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    QProcess &inside = lan.run(50, QCoreApplication::applicationFilePath(), {QString::number(runs)},
                               environment, QProcess::ForwardedOutputChannel);
    inside.waitForFinished(-1);
    return inside.exitCode();
}
