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

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <unistd.h>

using namespace velmo;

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

// ---- The test network ---------------------------------------------------------

QString ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("ip %1: did not end").arg(arguments.join(u' '));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

// A bridge in a namespace of its own and one namespace per host, each host
// joined to the bridge by a veth pair whose host end is eth0. Removed when
// the object goes.
class TestLan
{
public:
    TestLan()
        : m_prefix(QStringLiteral("vkd%1").arg(
              (QCoreApplication::applicationPid() * 7 + QDateTime::currentMSecsSinceEpoch()) %
              1000000))
    {
    }
    ~TestLan()
    {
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
        for (const QStringList &step : {
                 QStringList{"netns", "add", ns},
                 QStringList{"link", "add", hostEnd, "type", "veth", "peer", "name", switchEnd},
                 QStringList{"link", "set", hostEnd, "netns", ns},
                 QStringList{"-n", ns, "link", "set", hostEnd, "name", "eth0"},
                 QStringList{"link", "set", switchEnd, "netns", switchName()},
                 QStringList{"-n", switchName(), "link", "set", switchEnd, "master", "br0", "up"},
                 QStringList{"-n", ns, "addr", "add", at(host) + "/24", "dev", "eth0"},
                 QStringList{"-n", ns, "link", "set", "eth0", "up"},
                 QStringList{"-n", ns, "link", "set", "lo", "up"},
             }) {
            if (QString error = ip(step); !error.isEmpty())
                return error;
        }
        return {};
    }

private:
    QString m_prefix;
    QStringList m_namespaces;
};

// `program` inside namespace `ns` with these variables added; the scan scope
// of the machine is dropped: inside, a device scans its own subnet.
void startInNamespace(QProcess &process, const QString &ns, const QString &program,
                      const QStringList &arguments, const QMap<QString, QString> &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    environment.remove(QStringLiteral("VELMO_KIOSK_LISTEN"));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} +
                      arguments);
}

// Reads the process's standard output until a line holding `text` came, or
// `timeoutMs` passed; all it read is added to `output`.
bool waitForLine(QProcess &process, const QString &text, QString &output, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output.contains(text)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        if (process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            output += QString::fromUtf8(process.readAllStandardOutput());
    }
    return true;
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

    // A fake kiosk at `host` answering /api/categories with `status`.
    bool startFake(QProcess &process, TestLan &lan, int host, int status)
    {
        startInNamespace(
            process, lan.hostName(host), QCoreApplication::applicationFilePath(), {},
            {{kRoleVariable, QStringLiteral("fake")}, {kStatusVariable, QString::number(status)}});
        QString output;
        return waitForLine(process, QStringLiteral("listening"), output, 10000);
    }

    // The finder at host 20 with the settings of `dataDir`; its output.
    QString find(TestLan &lan, const QString &dataDir)
    {
        QProcess finder;
        startInNamespace(finder, lan.hostName(20), QCoreApplication::applicationFilePath(), {},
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
        if (geteuid() != 0)
            QSKIP("network namespaces need root");
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            QSKIP("iproute2 (the ip command) is not installed");

        TestLan lan;
        if (const QString error = lan.start(); !error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot make network namespaces: ") + error));
        for (int host : {20, 50, 100, 101, 110, 120}) {
            const QString error = lan.addHost(host);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString kitchenDir = dirs.filePath(QStringLiteral("kitchen"));

        // The real kiosk at host 50.
        QProcess kiosk;
        startInNamespace(kiosk, lan.hostName(50), QStringLiteral(VELMO_EXECUTABLE), {},
                         {{QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk")},
                          {QStringLiteral("KIOSK_MODE"), QStringLiteral("window")},
                          {QStringLiteral("VELMO_DATA_DIR"), dirs.filePath("kiosk")}});
        QString kioskOutput;
        QVERIFY2(waitForLine(kiosk, QStringLiteral("Kiosk server started on port 8080"),
                             kioskOutput, 30000),
                 qPrintable(kioskOutput));

        // A real kitchen device at host 20: nothing at the likely hosts, so
        // the full scan finds the kiosk, and the device remembers it.
        {
            QProcess kitchen;
            startInNamespace(kitchen, lan.hostName(20), QStringLiteral(VELMO_EXECUTABLE), {},
                             {{QStringLiteral("DEVICE_ROLE"), QStringLiteral("kitchen")},
                              {QStringLiteral("KIOSK_MODE"), QStringLiteral("window")},
                              {QStringLiteral("VELMO_DATA_DIR"), kitchenDir}});
            QString output;
            const bool found = waitForLine(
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
            QProcess fake;
            QVERIFY(startFake(fake, lan, 110, 200));
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-110")));
            stop(fake);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(110) + u'\n'),
                     qPrintable(output));
            QVERIFY2(!output.contains(kFullScanLine), qPrintable(output));
        }

        // Two kiosks at 120 and 101: 101, the earlier in the likely list.
        {
            QProcess first;
            QProcess second;
            QVERIFY(startFake(first, lan, 120, 200));
            QVERIFY(startFake(second, lan, 101, 200));
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-two")));
            stop(first);
            stop(second);
            QVERIFY2(output.contains(QStringLiteral("found: ") + at(101) + u'\n'),
                     qPrintable(output));
        }

        // A host at 100 that answers 404 is not a kiosk: the full scan
        // finds the real one at 50.
        {
            QProcess fake;
            QVERIFY(startFake(fake, lan, 100, 404));
            const QString output = find(lan, dirs.filePath(QStringLiteral("finder-404")));
            stop(fake);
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
