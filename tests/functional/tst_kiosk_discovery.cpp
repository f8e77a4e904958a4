// Kiosk discovery on a real LAN: a test network of network namespaces (a
// bridge, one namespace per host, 198.18.21.0/24) where a real kiosk runs at
// host 50, outside the likely host numbers, and every host without a
// namespace is silent, so probes there run into their connect time-out.
//
// A web server answering 200 to everything stands at host 100, a likely
// host: a real kitchen device at host 20 passes it by and finds the kiosk
// by the full scan. The searching side of the other cases is the real
// discovery on the namespace's own eth0 (no scan scope), run by this
// program as "finder": paired with a code of the kiosk's console command,
// it remembers the kiosk once it read the kiosk's orders there, and started
// again it tries the remembered kiosk first and scans nothing. Small fake
// kiosks (this program again, in a namespace of their own, on port 8080,
// answering the discovery line) stand at the likely host numbers: one at
// 110 is found by the first probe round alone; of two at 101 and 120 the
// one at 101 is taken; a host answering 404 is not taken.
//
// Then the kiosk moves: its namespace's address changes from host 50 to
// host 77 (a new DHCP lease). A staff device reading the orders every 5 s
// (this program as "follower") finds it again at its new address within
// 30 s, never takes the web server meanwhile, and remembers the new
// address once it read there.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "fakes/fake_kiosk_http.h"
#include "fakes/fake_web_server.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "support/paired_client.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace velmo;
using test::waitForOutput;

namespace {

const char *const kRoleVariable = "VELMO_LAN_ROLE";
const char *const kKindVariable = "VELMO_LAN_KIND";
// A pairing code for the finder or the follower.
const char *const kCodeVariable = "VELMO_LAN_PAIRING_CODE";
const QString kSubnet = QStringLiteral("198.18.21");

QString at(int host)
{
    return kSubnet + QLatin1Char('.') + QString::number(host);
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// ---- The roles run inside the namespaces ------------------------------------

// On port 8080, by VELMO_LAN_KIND: "kiosk", a fake kiosk answering the
// discovery line; "404", a host whose /api/categories answers 404; "web",
// a web server answering 200 and "[]" to everything.
int runFake()
{
    const QString kind = qEnvironmentVariable(kKindVariable);
    test::FakeKioskHttp kiosk;
    test::FakeWebServer web("[]");
    bool listening = false;
    if (kind == QLatin1String("web")) {
        listening = web.listen(QHostAddress::AnyIPv4, 8080);
    } else {
        if (kind == QLatin1String("kiosk")) {
            kiosk.setDiscoveryAnswer("VELMO_APP:KIOSK:Borne\n");
            kiosk.setAnswer("GET", "/api/categories", 200, "[]");
        } else {
            kiosk.setAnswer("GET", "/api/categories", 404, "{}");
        }
        listening = kiosk.listen(QHostAddress::AnyIPv4, 8080);
    }
    if (!listening) {
        say(QStringLiteral("cannot listen"));
        return 2;
    }
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}

// A device given a code (kCodeVariable: of the kiosk's console command)
// and not yet paired pairs with the kiosk it found, as a kitchen does from
// its network setup: the orders it reads are a paired device's.
void pairWithFound(NetworkDetectionService &service, HttpClientService &client)
{
    const QString code = qEnvironmentVariable(kCodeVariable);
    const std::optional<QString> found = service.kioskServerIP();
    if (code.isEmpty() || !found || client.isPaired())
        return;
    const PairingResult result = QCoro::waitFor(client.pairWithKiosk(
        *found, code, QStringLiteral("discovery test"), QStringLiteral("kitchen")));
    say(result.ok() ? QStringLiteral("paired")
                    : QStringLiteral("not paired: ") + result.consoleText);
}

// One start of a staff device's discovery on the real interfaces, with the
// settings of VELMO_DATA_DIR: prints what it found and how many probes ran,
// then reads the kiosk's orders once and prints the remembered address.
int runFinder()
{
    NetworkDetectionService service;
    HttpClientService client;
    service.attachClient(&client);
    int probes = 0;
    QObject::connect(&service, &NetworkDetectionService::probeStarted, &service,
                     [&probes] { ++probes; });
    QCoro::waitFor(service.initialize());
    say(QStringLiteral("found: ") + service.kioskServerIP().value_or(QStringLiteral("none")));
    say(QStringLiteral("probes: %1").arg(probes));
    pairWithFound(service, client);
    QCoro::waitFor(client.fetchOrdersFromKiosk());
    say(QStringLiteral("remembered: ") +
        NetworkDetectionService::rememberedAddress().value_or(QStringLiteral("none")));
    return 0;
}

// A staff device that reads the kiosk's orders every 5 s, as the kitchen
// display does, until stopped: prints each kiosk address it uses and each
// address it remembers.
int runFollower()
{
    NetworkDetectionService service;
    HttpClientService client;
    service.attachClient(&client);
    QString remembered;
    const auto tellRemembered = [&remembered] {
        const QString now = NetworkDetectionService::rememberedAddress().value_or(QString());
        if (now != remembered && !now.isEmpty())
            say(QStringLiteral("remembered: ") + now);
        remembered = now;
    };
    QObject::connect(
        &service, &NetworkDetectionService::kioskServerIPChanged, &service,
        [&service] { say(QStringLiteral("kiosk at: ") + service.kioskServerIPText()); });
    QCoro::waitFor(service.initialize());
    pairWithFound(service, client);
    client.startRealTimeSync([&tellRemembered](const QList<Order> &) { tellRemembered(); });
    return QCoreApplication::exec();
}

// `program` inside the namespace of `host` with these variables added; the
// scan scope of the machine is dropped: inside, a device scans its own subnet.
QProcess &startInNamespace(test::TestLan &lan, int host, const QString &program,
                           const QMap<QString, QString> &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    environment.remove(QStringLiteral("VELMO_KIOSK_LISTEN"));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    return lan.run(host, program, {}, environment);
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

const QString kFullScanLine =
    QStringLiteral("Kiosk not found in priority range, scanning full network...");

} // namespace

class TestKioskDiscovery : public QObject
{
    Q_OBJECT

    // A fake host of `kind` (see runFake) at `host`; null when it did not
    // start.
    QProcess *startFake(test::TestLan &lan, int host, const QString &kind)
    {
        QProcess &process =
            startInNamespace(lan, host, QCoreApplication::applicationFilePath(),
                             {{kRoleVariable, QStringLiteral("fake")}, {kKindVariable, kind}});
        QString output;
        return waitForOutput(process, QStringLiteral("listening"), output, 10000) ? &process
                                                                                  : nullptr;
    }

    // The real kiosk at `host`; null when it did not start.
    QProcess *startKiosk(test::TestLan &lan, int host, const QString &dataDir)
    {
        QProcess &kiosk =
            startInNamespace(lan, host, QStringLiteral(VELMO_EXECUTABLE),
                             {{QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk")},
                              {QStringLiteral("KIOSK_MODE"), QStringLiteral("window")},
                              {QStringLiteral("VELMO_DATA_DIR"), dataDir}});
        QString output;
        if (waitForOutput(kiosk, QStringLiteral("Kiosk server started on port 8080"), output,
                          30000))
            return &kiosk;
        qWarning().noquote() << output;
        return nullptr;
    }

    // The finder at host 20 with the settings of `dataDir`; its output.
    QString find(test::TestLan &lan, const QString &dataDir, const QString &code = {})
    {
        QProcess &finder = startInNamespace(lan, 20, QCoreApplication::applicationFilePath(),
                                            {{kRoleVariable, QStringLiteral("finder")},
                                             {kCodeVariable, code},
                                             {QStringLiteral("VELMO_DATA_DIR"), dataDir}});
        if (!finder.waitForFinished(30000)) {
            stop(finder);
            return QStringLiteral("finder did not end");
        }
        return QString::fromUtf8(finder.readAllStandardOutput());
    }

private slots:
    void kioskFoundOnTheLan()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vkd"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({20, 50, 100, 101, 110, 120});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString finderDir = dirs.filePath(QStringLiteral("finder"));

        const QString kioskDir = dirs.filePath(QStringLiteral("kiosk"));
        QProcess *kiosk = startKiosk(lan, 50, kioskDir);
        QVERIFY(kiosk);
        QProcess *web = startFake(lan, 100, QStringLiteral("web"));
        QVERIFY(web);

        // A real kitchen device at host 20: the web server at a likely host
        // is not the kiosk, so the full scan finds the kiosk. Finding it is
        // not reading it: nothing is remembered yet.
        {
            const QString kitchenDir = dirs.filePath(QStringLiteral("kitchen"));
            QProcess &kitchen =
                startInNamespace(lan, 20, QStringLiteral(VELMO_EXECUTABLE),
                                 {{QStringLiteral("DEVICE_ROLE"), QStringLiteral("kitchen")},
                                  {QStringLiteral("KIOSK_MODE"), QStringLiteral("window")},
                                  {QStringLiteral("VELMO_DATA_DIR"), kitchenDir}});
            QString output;
            const bool found = waitForOutput(
                kitchen, QStringLiteral("Kiosk server found at: ") + at(50), output, 30000);
            stop(kitchen);
            QVERIFY2(found, qPrintable(output));
            QVERIFY2(output.indexOf(kFullScanLine) >= 0 &&
                         output.indexOf(kFullScanLine) <
                             output.indexOf(QStringLiteral("Kiosk server found at: ")),
                     qPrintable(output));
            QVERIFY2(!output.contains(at(100)), qPrintable(output));
            QSettings settings(kitchenDir + QStringLiteral("/settings.ini"), QSettings::IniFormat);
            QVERIFY(!settings.contains(NetworkDetectionService::rememberedAddressKey()));
        }

        // The finder finds it the same way and remembers it once it read
        // the kiosk's orders there.
        {
            const QString code = test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskDir);
            QVERIFY(!code.isEmpty());
            const QString output = find(lan, finderDir, code);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(50) + u'\n'),
                     qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("paired\n")), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("remembered: ") + at(50) + u'\n'),
                     qPrintable(output));
        }

        // Started again, it tries the remembered kiosk first: one probe, no
        // scan.
        {
            const QString output = find(lan, finderDir);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(50) + u'\n'),
                     qPrintable(output));
            QVERIFY2(!output.contains(kFullScanLine), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("probes: 1\n")), qPrintable(output));
        }
        stop(*web);

        // A kiosk at host 110 is found by the likely hosts alone.
        {
            QProcess *fake = startFake(lan, 110, QStringLiteral("kiosk"));
            QVERIFY(fake);
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-110")));
            stop(*fake);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(110) + u'\n'),
                     qPrintable(output));
            QVERIFY2(!output.contains(kFullScanLine), qPrintable(output));
        }

        // Two kiosks at 120 and 101: 101, the earlier in the likely list.
        {
            QProcess *first = startFake(lan, 120, QStringLiteral("kiosk"));
            QVERIFY(first);
            QProcess *second = startFake(lan, 101, QStringLiteral("kiosk"));
            QVERIFY(second);
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-two")));
            stop(*first);
            stop(*second);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(101) + u'\n'),
                     qPrintable(output));
        }

        // A host at 100 that answers 404 is not a kiosk: the full scan
        // finds the real one at 50.
        {
            QProcess *fake = startFake(lan, 100, QStringLiteral("404"));
            QVERIFY(fake);
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-404")));
            stop(*fake);
            QVERIFY2(output.contains(kFullScanLine), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("Kiosk server found at: ") + at(50) + u'\n'),
                     qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(50) + u'\n'),
                     qPrintable(output));
        }

        stop(*kiosk);
    }

    void aKioskThatMovesIsFoundAgain()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vkm"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({20, 50, 100});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString kioskDir = dirs.filePath(QStringLiteral("kiosk"));
        QProcess *kiosk = startKiosk(lan, 50, kioskDir);
        QVERIFY(kiosk);
        QProcess *web = startFake(lan, 100, QStringLiteral("web"));
        QVERIFY(web);
        const QString code = test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskDir);
        QVERIFY(!code.isEmpty());

        QProcess &follower = startInNamespace(
            lan, 20, QCoreApplication::applicationFilePath(),
            {{kRoleVariable, QStringLiteral("follower")},
             {kCodeVariable, code},
             {QStringLiteral("VELMO_DATA_DIR"), dirs.filePath(QStringLiteral("follower"))}});
        QString output;
        QVERIFY2(
            waitForOutput(follower, QStringLiteral("kiosk at: ") + at(50) + u'\n', output, 30000),
            qPrintable(output));
        QVERIFY2(
            waitForOutput(follower, QStringLiteral("remembered: ") + at(50) + u'\n', output, 30000),
            qPrintable(output));

        // A new lease: the kiosk's host now answers at 77 only (the old
        // address goes first: with it would go the addresses added after).
        const QString ns = lan.namespaceOf(50);
        for (const QStringList &step :
             {QStringList{"-n", ns, "addr", "del", at(50) + QStringLiteral("/24"), "dev", "eth0"},
              QStringList{"-n", ns, "addr", "add", at(77) + QStringLiteral("/24"), "dev",
                          "eth0"}}) {
            const QString failure = test::TestLan::ip(step);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QElapsedTimer moved;
        moved.start();
        QVERIFY2(
            waitForOutput(follower, QStringLiteral("kiosk at: ") + at(77) + u'\n', output, 30000),
            qPrintable(output));
        qInfo("found again %.1f s after the move", moved.elapsed() / 1000.0);
        QVERIFY2(
            waitForOutput(follower, QStringLiteral("remembered: ") + at(77) + u'\n', output, 15000),
            qPrintable(output));
        stop(follower);
        output += QString::fromUtf8(follower.readAllStandardOutput());
        // Never the web server, and no address in between.
        QVERIFY2(!output.contains(at(100)), qPrintable(output));
        QCOMPARE(output.count(QStringLiteral("kiosk at: ")), 2);
        stop(*web);
        stop(*kiosk);
    }
};

int main(int argc, char *argv[])
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    QCoreApplication app(argc, argv);
    if (role == QLatin1String("fake"))
        return runFake();
    if (role == QLatin1String("finder"))
        return runFinder();
    if (role == QLatin1String("follower"))
        return runFollower();
    TestKioskDiscovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kiosk_discovery.moc"
