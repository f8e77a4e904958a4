// Kiosk discovery on a real LAN: a test network of network namespaces (a
// bridge, one namespace per host, 198.18.21.0/24) where a real kiosk runs at
// host 50, outside the likely host numbers, and every host without a
// namespace is silent, so probes there run into their connect time-out.
//
// A real kitchen device at host 20 finds the kiosk by the full scan and
// remembers it; started again, it tries the remembered kiosk first and
// scans nothing. Small fake kiosks (this program again, in a namespace of
// their own, on port 8080) stand at the likely host numbers: one at 110 is
// found by the first probe round alone; of two at 101 and 120 the one at
// 101 is taken; a host answering 404 is not taken. The searching side is
// the real discovery on the namespace's own eth0 (no scan scope), run by
// this program as "finder".
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "fakes/fake_kiosk_http.h"
#include "platform/settings_store.h"
#include "services/network/network_detection_service.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QCoreApplication>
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
const char *const kStatusVariable = "VELMO_LAN_STATUS";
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

// A fake kiosk on port 8080 whose /api/categories answers with the status
// of VELMO_LAN_STATUS.
int runFakeKiosk()
{
    const int status = qEnvironmentVariableIntValue(kStatusVariable);
    test::FakeKioskHttp kiosk;
    kiosk.setAnswer("GET", "/api/categories", status, status == 200 ? "[]" : "{}");
    if (!kiosk.listen(QHostAddress::AnyIPv4, 8080)) {
        say(QStringLiteral("cannot listen"));
        return 2;
    }
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}

// One start of a staff device's discovery on the real interfaces, with the
// settings of VELMO_DATA_DIR: prints what it found and how many probes ran.
int runFinder()
{
    NetworkDetectionService service;
    int probes = 0;
    QObject::connect(&service, &NetworkDetectionService::probeStarted, &service,
                     [&probes] { ++probes; });
    QCoro::waitFor(service.initialize());
    say(QStringLiteral("found: ") + service.kioskServerIP().value_or(QStringLiteral("none")));
    say(QStringLiteral("probes: %1").arg(probes));
    return 0;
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

    // A fake kiosk at `host` answering /api/categories with `status`; null
    // when it did not start.
    QProcess *startFake(test::TestLan &lan, int host, int status)
    {
        QProcess &process = startInNamespace(
            lan, host, QCoreApplication::applicationFilePath(),
            {{kRoleVariable, QStringLiteral("fake")}, {kStatusVariable, QString::number(status)}});
        QString output;
        return waitForOutput(process, QStringLiteral("listening"), output, 10000) ? &process
                                                                                  : nullptr;
    }

    // The finder at host 20 with the settings of `dataDir`; its output.
    QString find(test::TestLan &lan, const QString &dataDir)
    {
        QProcess &finder = startInNamespace(lan, 20, QCoreApplication::applicationFilePath(),
                                            {{kRoleVariable, QStringLiteral("finder")},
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
        const QString kitchenDir = dirs.filePath(QStringLiteral("kitchen"));

        // The real kiosk at host 50.
        QProcess &kiosk =
            startInNamespace(lan, 50, QStringLiteral(VELMO_EXECUTABLE),
                             {{QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk")},
                              {QStringLiteral("KIOSK_MODE"), QStringLiteral("window")},
                              {QStringLiteral("VELMO_DATA_DIR"), dirs.filePath("kiosk")}});
        QString kioskOutput;
        QVERIFY2(waitForOutput(kiosk, QStringLiteral("Kiosk server started on port 8080"),
                               kioskOutput, 30000),
                 qPrintable(kioskOutput));

        // A real kitchen device at host 20: nothing at the likely hosts, so
        // the full scan finds the kiosk, and the device remembers it.
        {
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
            QSettings settings(kitchenDir + QStringLiteral("/settings.ini"), QSettings::IniFormat);
            QCOMPARE(settings.value(NetworkDetectionService::rememberedAddressKey()).toString(),
                     at(50));
        }

        // Started again, it tries the remembered kiosk first: one probe, no
        // scan.
        {
            const QString output = find(lan, kitchenDir);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(50) + u'\n'),
                     qPrintable(output));
            QVERIFY2(!output.contains(kFullScanLine), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("probes: 1\n")), qPrintable(output));
        }

        // A kiosk at host 110 is found by the likely hosts alone.
        {
            QProcess *fake = startFake(lan, 110, 200);
            QVERIFY(fake);
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-110")));
            stop(*fake);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(110) + u'\n'),
                     qPrintable(output));
            QVERIFY2(!output.contains(kFullScanLine), qPrintable(output));
        }

        // Two kiosks at 120 and 101: 101, the earlier in the likely list.
        {
            QProcess *first = startFake(lan, 120, 200);
            QVERIFY(first);
            QProcess *second = startFake(lan, 101, 200);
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
            QProcess *fake = startFake(lan, 100, 404);
            QVERIFY(fake);
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-404")));
            stop(*fake);
            QVERIFY2(output.contains(kFullScanLine), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("Kiosk server found at: ") + at(50) + u'\n'),
                     qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(50) + u'\n'),
                     qPrintable(output));
        }

        stop(kiosk);
    }
};

int main(int argc, char *argv[])
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    QCoreApplication app(argc, argv);
    if (role == QLatin1String("fake"))
        return runFakeKiosk();
    if (role == QLatin1String("finder"))
        return runFinder();
    TestKioskDiscovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kiosk_discovery.moc"
