// Printer discovery: the probes of one subnet (every host and port at once,
// the list in candidate and port order whatever order answers arrive in,
// the ESC/POS status request), the customer and kitchen choice,
// USB printers from the Windows listing and from the Linux device files, and
// the subnets a discovery covers.
//
// Every probe stays on loopback: the scan scope is always VELMO_SCAN_SUBNETS
// set to a loopback base of this test's own, and the interface list is
// injected. Fake printers listen on fixed ports (9100, 631...) of distinct
// 127.0.77.x addresses, so this program must not run next to another copy
// of itself.

#include "platform/network_interfaces.h"
#include "platform/process_runner.h"
#include "services/printing/printer_discovery_service.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace velmo;

// The data tables below keep these lists in QVariant columns, which needs them known as meta
// types.
Q_DECLARE_METATYPE(QList<velmo::NetworkInterfaceInfo>)
Q_DECLARE_METATYPE(QList<velmo::ScanSubnet>)
Q_DECLARE_METATYPE(QList<velmo::DiscoveredPrinter>)

// Starts fake devices, or ends the test function when one cannot listen.
#define START_DEVICES(...)                                                                         \
    do {                                                                                           \
        const QString problem = startDevices(__VA_ARGS__);                                         \
        if (problem.startsWith(QLatin1String("skip:")))                                            \
            QSKIP(qPrintable(problem.mid(5)));                                                     \
        if (!problem.isEmpty())                                                                    \
            QFAIL(qPrintable(problem));                                                            \
    } while (false)

namespace {

// The loopback subnets the discoveries of this test cover.
const QString kBase = QStringLiteral("127.0.77");
const QString kSecondBase = QStringLiteral("127.0.78");

QString hostOn(const QString &base, int host)
{
    return base + QLatin1Char('.') + QString::number(host);
}

QString escPosName(int host, int port, const QString &base = kBase)
{
    return QStringLiteral("RJ45 ESC/POS Printer (%1:%2)").arg(hostOn(base, host)).arg(port);
}

// The expected name when a port was merely open and no status answer was received, as with 515,
// 631 or 23.
QString networkName(int host, int port)
{
    return QStringLiteral("Network Printer (%1:%2)").arg(hostOn(kBase, host)).arg(port);
}

// A device on one loopback address and port. `answers` replies to the
// status request with one status byte; `silent` accepts and never writes;
// `closes` hangs up as soon as it has accepted; `held` answers once
// released.
class FakeDevice : public QObject
{
public:
    // startDevices() casts a position in its list of words to this type, so the order here and
    // there has to stay the same.
    enum Behaviour { answers, silent, closes, held };

    FakeDevice(QString address, quint16 port, Behaviour behaviour)
        : m_address(std::move(address)), m_port(port), m_behaviour(behaviour)
    {
        // Connected in the constructor, before listen() can be called, so the first connection is
        // not missed.
        connect(&m_server, &QTcpServer::newConnection, this, &FakeDevice::accept);
    }

    bool listen() { return m_server.listen(QHostAddress(m_address), m_port); }
    QString errorString() const { return m_server.errorString(); }
    QAbstractSocket::SocketError error() const { return m_server.serverError(); }
    // Counts accepted connections, including those a `closes` device drops at once. Tests use it
    // to show that a port was asked exactly once or not at all.
    int connections() const { return m_connections; }
    QString where() const { return m_address + u':' + QString::number(m_port); }

    // Lets a `held` device answer. The flag is set first, so a request that arrives later is
    // answered at once in accept(). Requests already waiting are answered here, with one callback
    // for all of them. If none is waiting, no callback runs until a request comes in.
    void release()
    {
        m_released = true;
        for (QTcpSocket *socket : std::as_const(m_waiting))
            answer(socket);
        // The callback runs while the waiting list is still filled, so it may release other
        // devices but not this one, whose sockets would then be answered twice.
        if (!m_waiting.isEmpty() && onAnswered)
            onAnswered();
        m_waiting.clear();
    }

    // Called each time this device has answered a status request.
    std::function<void()> onAnswered;

private:
    void accept()
    {
        // One newConnection signal can stand for several pending connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // The device becomes the owner of the socket, so deleting the device in cleanup() also
            // ends its open connections.
            socket->setParent(this);
            if (m_behaviour == closes) {
                // Closed before readyRead is connected, so this device does not react to anything
                // the service sends. The connection has been counted by then.
                socket->close();
                continue;
            }
            // A `silent` device reads the request as well but matches neither branch below, so
            // from outside it is an open port without an answer.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                const QByteArray received = socket->readAll();
                // The explicit length 3 fixes the bytes compared. Data without the status request
                // is dropped and the connection stays open.
                if (!received.contains(QByteArray("\x10\x04\x01", 3)))
                    return;
                // A released `held` device behaves like `answers`, which covers a release that
                // came before the request did.
                if (m_behaviour == answers || (m_behaviour == held && m_released)) {
                    answer(socket);
                    if (onAnswered)
                        onAnswered();
                } else if (m_behaviour == held)
                    m_waiting.append(socket);
            });
        }
    }

    static void answer(QTcpSocket *socket)
    {
        // The service may have given up and hung up while the request was held, and a closed
        // socket cannot be written to.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(QByteArray("\x12", 1)); // online, no error
    }

    QTcpServer m_server;
    QString m_address;
    quint16 m_port;
    Behaviour m_behaviour;
    int m_connections = 0;
    bool m_released = false;
    // Sockets whose request waits for release(). The pointers do not own anything; the sockets are
    // children of the device.
    QList<QTcpSocket *> m_waiting;
};

// Unlike a real adapter this one is up and running in every test, so kind, name and addresses
// decide the result. One adapter may carry several addresses, each with a 24-bit prefix.
NetworkInterfaceInfo interface(const QString &name, InterfaceKind kind, QStringList addresses)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.kind = kind;
    info.up = true;
    info.running = true;
    for (const QString &address : addresses)
        info.ipv4.append({QHostAddress(address), 24});
    return info;
}

// The machine as tests see it: only the loopback interface.
QList<NetworkInterfaceInfo> loopbackOnly(QStringList extra = {})
{
    return {interface(QStringLiteral("lo"), InterfaceKind::loopback,
                      QStringList{QStringLiteral("127.0.0.1")} + extra)};
}

// Keeps the order of the list, so comparisons on names also check the order of discovery results.
QStringList namesOf(const QList<DiscoveredPrinter> &printers)
{
    QStringList names;
    for (const DiscoveredPrinter &printer : printers)
        names.append(printer.name);
    return names;
}

// Readable forms, so that a failed comparison shows what differs.
QStringList describe(const QList<DiscoveredPrinter> &printers)
{
    QStringList lines;
    for (const DiscoveredPrinter &printer : printers)
        lines.append(printer.address + " | " + QString::number(printer.port) + " | " +
                     printer.name);
    return lines;
}

QStringList describe(const QList<ScanSubnet> &scope)
{
    // The own addresses are joined in their given order, so a scope with the same addresses in
    // another order compares as different.
    QStringList lines;
    for (const ScanSubnet &subnet : scope)
        lines.append(subnet.base + " own: " + subnet.ownAddresses.join(' '));
    return lines;
}

// No printer becomes an empty string, which matches the empty QString() in the expected columns.
QString nameOf(const std::optional<DiscoveredPrinter> &printer)
{
    return printer ? printer->name : QString();
}

QByteArray recorded(const QString &relative)
{
    QFile file(test::dataPath(relative));
    // Stops the whole program. An empty result would look like a listing without printers and
    // could let a test pass for the wrong reason.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(relative));
    return file.readAll();
}

const QString kWmic = QStringLiteral("wmic");
// Output is recorded under exactly this program and these arguments, and
// usbPrintersFromTheWindowsCommand() compares the service's call with them. A change to the
// service's command line therefore has to be made here too. In the filter, % is the wildcard: port
// names that begin with USB.
const QStringList kWmicArguments{QStringLiteral("printer"),
                                 QStringLiteral("where"),
                                 QStringLiteral("PortName like \"USB%\""),
                                 QStringLiteral("get"),
                                 QStringLiteral("Name,PortName"),
                                 QStringLiteral("/format:csv")};

} // namespace

// Shares one fake network, one fake process runner and the running fake devices between the tests.
// init() resets the first two and the scan scope, cleanup() ends the devices. A test starts its
// devices and changes the scope before it runs a discovery.
class TestPrinterDiscovery : public QObject
{
    Q_OBJECT

private:
    // Starts the fake devices described as "host:port:behaviour". Yields
    // what went wrong, or nothing; "skip:" marks a missing permission.
    QString startDevices(const QStringList &entries, const QString &base = kBase)
    {
        // Same order as FakeDevice::Behaviour, since the position found here is cast to that type.
        // An entry must use one of these four words.
        static const QStringList behaviours{QStringLiteral("answers"), QStringLiteral("silent"),
                                            QStringLiteral("closes"), QStringLiteral("held")};
        for (const QString &entry : entries) {
            // "103:631:silent" gives host 103, port 631 and the behaviour `silent`.
            const QStringList parts = entry.split(QLatin1Char(':'));
            // Held by a unique_ptr until it listens, so a device that fails is freed on the early
            // return. Devices started before it are already in m_devices and are freed by
            // cleanup().
            auto device = std::make_unique<FakeDevice>(
                hostOn(base, parts.at(0).toInt()), quint16(parts.at(1).toInt()),
                FakeDevice::Behaviour(behaviours.indexOf(parts.at(2))));
            if (!device->listen()) {
                const QString why = entry + QStringLiteral(" on ") + base + QStringLiteral(": ") +
                                    device->errorString();
                // The rows with ports 23, 515 and 631 need a privilege on many systems. An access
                // error therefore skips the test, while another error, such as a port in use,
                // fails it.
                if (device->error() == QAbstractSocket::SocketAccessError)
                    return QStringLiteral("skip:needs the right to bind ports below 1024: ") + why;
                return QStringLiteral("cannot listen: ") + why;
            }
            // m_devices takes over ownership here. Devices keep the order of the entries, and
            // tests rely on that when they pick one by index.
            m_devices.append(device.release());
        }
        return {};
    }

    // Each test gets its own service, so no list of printers carries over. The service is given
    // pointers to the two fakes, which outlive it as members of the test object.
    std::unique_ptr<PrinterDiscoveryService> makeService()
    {
        auto service = std::make_unique<PrinterDiscoveryService>(&m_interfaces, &m_runner);
        // Selects the Windows listing on every platform, so the USB part runs through the recorded
        // process runner and does not look at the printers of the machine.
        service->setUsbListing(DeviceListing::windowsCommands);
        // Silent devices cost the status time-out; keep it short.
        service->setStatusAnswerTimeout(300);
        return service;
    }

    FixedNetworkInterfaces m_interfaces;
    RecordedProcessRunner m_runner;
    // Owned through raw pointers: released from their unique_ptr in startDevices() and deleted in
    // cleanup().
    QList<FakeDevice *> m_devices;
    QByteArray m_savedScope;

private slots:
    void initTestCase()
    {
        m_savedScope = qgetenv("VELMO_SCAN_SUBNETS");
        // Replaces the process-wide instances as well, so that code which does not take the
        // service's pointers also meets the fakes. cleanupTestCase() withdraws them again, because
        // they are members and end with this object.
        NetworkInterfaces::setInstance(&m_interfaces);
        ProcessRunner::setInstance(&m_runner);
    }

    void cleanupTestCase()
    {
        NetworkInterfaces::setInstance(nullptr);
        ProcessRunner::setInstance(nullptr);
        qputenv("VELMO_SCAN_SUBNETS", m_savedScope);
    }

    void init()
    {
        // Set before each test or row, so a scope changed by an earlier one cannot leak into the
        // next discovery.
        qputenv("VELMO_SCAN_SUBNETS", kBase.toLatin1());
        m_interfaces.setInterfaces(loopbackOnly());
        m_runner.clear();
        // No USB printer unless a test records one.
        m_runner.recordOutput(kWmic, kWmicArguments, QByteArray("\r\r\n"));
    }

    void cleanup()
    {
        // Frees the ports, because many rows listen on the same address and port, such as
        // 100:9100. It runs after failed and skipped tests too.
        qDeleteAll(m_devices);
        m_devices.clear();
        qputenv("VELMO_SCAN_SUBNETS", kBase.toLatin1());
    }

    // --- The customer and kitchen choice from what the probes find -------

    void printerChoice_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("kitchen");

        // With one printer found, customer and kitchen get the same one.
        QTest::newRow("one printer at host 100 serves both")
            << QStringList{"100:9100:answers"} << QStringList{escPosName(100, 9100)}
            << escPosName(100, 9100) << escPosName(100, 9100);
        // Host 202 is started first, but the candidates 100 to 105 come before 200 to 205. So 101
        // heads the list and becomes the customer printer.
        QTest::newRow("hosts 101 and 202 give customer and kitchen")
            << QStringList{"202:9100:answers", "101:9100:answers"}
            << QStringList{escPosName(101, 9100), escPosName(202, 9100)} << escPosName(101, 9100)
            << escPosName(202, 9100);
        // The candidate groups run 200s, 150s, then 10 and up, so the list is 200, 150, 10. The
        // first goes to the customer, the second to the kitchen, and the third stays in the list
        // without a role.
        QTest::newRow("three printers: the kitchen gets the second found")
            << QStringList{"10:9100:answers", "150:9100:answers", "200:9100:answers"}
            << QStringList{escPosName(200, 9100), escPosName(150, 9100), escPosName(10, 9100)}
            << escPosName(200, 9100) << escPosName(150, 9100);
        // The device would answer properly. It is missed because 99 lies outside the candidates,
        // between the groups 50 to 55 and 100 to 105.
        QTest::newRow("host 99 is not a candidate")
            << QStringList{"99:9100:answers"} << QStringList{} << QString() << QString();
        // An open 9100 is not enough: the ESC/POS ports count only with an answer to the status
        // request.
        QTest::newRow("a silent 9100 is not a printer")
            << QStringList{"103:9100:silent"} << QStringList{} << QString() << QString();
        QTest::newRow("hanging up without answering is not a printer")
            << QStringList{"52:9100:closes"} << QStringList{} << QString() << QString();
        // 631 needs no answer, being open suffices. The host is therefore listed by 631 although
        // its 9100 stayed silent.
        QTest::newRow("a silent 9100 with 631 open is a network printer")
            << QStringList{"103:9100:silent", "103:631:silent"}
            << QStringList{networkName(103, 631)} << networkName(103, 631) << networkName(103, 631);
        QTest::newRow("only 631 gives a Network Printer")
            << QStringList{"104:631:silent"} << QStringList{networkName(104, 631)}
            << networkName(104, 631) << networkName(104, 631);
        // Nothing listens on 9100 and 9101, so both are refused, and the probe still goes on to
        // count the answer at 9102.
        QTest::newRow("the status answer on 9102 after two refusals")
            << QStringList{"105:9102:answers"} << QStringList{escPosName(105, 9102)}
            << escPosName(105, 9102) << escPosName(105, 9102);
        QTest::newRow("ESC/POS ports come before the others")
            << QStringList{"50:515:silent", "50:9103:answers"} << QStringList{escPosName(50, 9103)}
            << escPosName(50, 9103) << escPosName(50, 9103);
        // The devices are started in reverse, and all three ports are open. The host appears once,
        // with the port that ranks highest, 515.
        QTest::newRow("515 before 631 before 23")
            << QStringList{"51:23:silent", "51:631:silent", "51:515:silent"}
            << QStringList{networkName(51, 515)} << networkName(51, 515) << networkName(51, 515);
        // Three ports of one host are open: 9100 gives no answer, 515 would be accepted as merely
        // open, and 9101 answers. The answer decides, and the host is listed once.
        QTest::newRow("an answering 9101 wins over a silent 9100")
            << QStringList{"54:9100:silent", "54:9101:answers", "54:515:silent"}
            << QStringList{escPosName(54, 9101)} << escPosName(54, 9101) << escPosName(54, 9101);
        QTest::newRow("the first answering ESC/POS port wins")
            << QStringList{"55:9102:answers", "55:9100:answers"}
            << QStringList{escPosName(55, 9100)} << escPosName(55, 9100) << escPosName(55, 9100);
        QTest::newRow("telnet alone")
            << QStringList{"53:23:silent"} << QStringList{networkName(53, 23)}
            << networkName(53, 23) << networkName(53, 23);
    }

    void printerChoice()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, found);
        // The macro has to stand in the test function itself: QSKIP and QFAIL return from the
        // function they are written in, and inside a helper the test would carry on.
        START_DEVICES(devices);
        auto service = makeService();

        const PrinterConfiguration configuration = QCoro::waitFor(service->autoConfigurePrinters());

        QCOMPARE(namesOf(service->printers()), found);
        // QTEST fetches the named column of the current row and compares with it, so these two
        // columns need no QFETCH.
        QTEST(nameOf(configuration.customerPrinter), "customer");
        QTEST(nameOf(configuration.kitchenPrinter), "kitchen");
        QCOMPARE(configuration.hasPrinters(), !found.isEmpty());
    }

    void aSilentHostDoesNotHideOthers()
    {
        // A device that accepts 9100 and never answers holds its probe for
        // the status time-out only; the printer next to it is still found.
        START_DEVICES({"100:9100:silent", "100:9101:silent", "100:9102:silent", "100:9103:silent",
                       "101:9100:answers"});
        auto service = makeService();
        // Host 100 accepts all four ESC/POS ports and answers on none. It drops out of the list
        // once its 300 ms waits are over, leaving 101.
        const QList<DiscoveredPrinter> found = QCoro::waitFor(service->discoverPrinters());
        QCOMPARE(namesOf(found), QStringList{escPosName(101, 9100)});
        QCOMPARE(found.at(0).address, hostOn(kBase, 101));
        QCOMPARE(found.at(0).port, 9100);
        // Index 0 is port 9100 and index 3 is port 9103, in the order of the entries. One
        // connection each shows that the silent port neither stops the later ones from being asked
        // nor is tried again.
        QCOMPARE(m_devices.at(0)->connections(), 1);
        QCOMPARE(m_devices.at(3)->connections(), 1);
    }

    // Answers arrive in the reverse of the candidate order (each device
    // answers only once the next one has): the list, and so the customer
    // and kitchen choice, still follows the candidate order.
    void listFollowsTheCandidateOrder_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("found");
        // Candidate order: 100..105, 200..205, 50..55, 150..155, 10, 11, 12,
        // 20, 21, 22.
        QTest::newRow("three hosts, last first")
            << QStringList{"100:9100:held", "200:9100:held", "22:9100:answers"}
            << QStringList{escPosName(100, 9100), escPosName(200, 9100), escPosName(22, 9100)};
        // Port 9103 answers first and releases 9100. The earlier port still wins, so an early
        // answer must not settle the host while a port before it is undecided.
        QTest::newRow("one host, the later port answers first")
            << QStringList{"150:9100:held", "150:9103:answers"}
            << QStringList{escPosName(150, 9100)};
    }

    void listFollowsTheCandidateOrder()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, found);
        START_DEVICES(devices);
        // Each device answers once the one after it in the list has.
        for (qsizetype i = m_devices.size() - 1; i > 0; --i) {
            // Device i releases device i - 1. The loop ends at 1, since the first device has none
            // before it. The pointer is captured by value, because `earlier` is a new variable in
            // each round.
            FakeDevice *earlier = m_devices.at(i - 1);
            m_devices.at(i)->onAnswered = [earlier] { earlier->release(); };
        }
        QStringList answered;
        for (FakeDevice *device : std::as_const(m_devices)) {
            // Wraps the callback set above instead of replacing it, since that one keeps the chain
            // of releases going.
            auto previous = device->onAnswered;
            device->onAnswered = [&answered, device, previous] {
                // Recorded before the earlier device is released. That release can answer and call
                // back right away, so recording afterwards would note 100, 200, 22 for answers
                // that came as 22, 200, 100.
                answered.append(device->where());
                if (previous)
                    previous();
            };
        }
        auto service = makeService();
        // The first candidate waits for the whole chain of answers. The 300 ms of makeService()
        // could run out on a busy machine and drop a printer, so this test allows 30 seconds.
        service->setStatusAnswerTimeout(30000);
        const PrinterConfiguration configuration = QCoro::waitFor(service->autoConfigurePrinters());
        // The answers did come last first.
        QCOMPARE(answered.size(), devices.size());
        // Confirms that the last device really was first to answer; otherwise the order of the
        // list below would prove nothing.
        QCOMPARE(answered.first(), m_devices.last()->where());
        QCOMPARE(namesOf(service->printers()), found);
        QCOMPARE(nameOf(configuration.customerPrinter), found.value(0));
        // With one printer found the kitchen falls back to the first. With three it gets the
        // second, here host 200.
        QCOMPARE(nameOf(configuration.kitchenPrinter), found.value(found.size() > 1 ? 1 : 0));
        QCOMPARE(configuration.discovered, service->printers());
    }

    void allHostsAreProbedAtOnce()
    {
        // Silent devices keep their probes open for the status time-out:
        // every probe of the subnet has started before any of them ends.
        START_DEVICES({"100:9100:silent", "205:9100:silent", "22:9100:silent"});
        // 201 is a candidate, so leaving it out shows that own addresses are dropped before the
        // probes start.
        m_interfaces.setInterfaces(loopbackOnly({hostOn(kBase, 201)})); // skipped: own address
        auto service = makeService();

        QStringList started;
        QStringList finished;
        int running = 0;
        int mostAtOnce = 0;
        // Overwritten at every start, so in the end it holds how many probes had finished when the
        // last one began. The initial -1 differs from the expected 0 and would reveal that no
        // probe had started.
        int finishedBeforeLastStart = -1;
        connect(service.get(), &PrinterDiscoveryService::probeStarted, this,
                [&](const QString &address) {
                    started.append(address);
                    // Counts the new probe before comparing, so the highest value includes it.
                    mostAtOnce = std::max(mostAtOnce, ++running);
                    finishedBeforeLastStart = int(finished.size());
                });
        connect(service.get(), &PrinterDiscoveryService::probeFinished, this,
                [&](const QString &address) {
                    finished.append(address);
                    --running;
                });

        QCoro::waitFor(service->discoverPrinters());

        QStringList expected;
        // The expected list is taken from the service's own candidates, in their order and without
        // 201. With the 30 hosts listed at listFollowsTheCandidateOrder_data() that leaves 29.
        for (int host : PrinterDiscoveryService::candidateHosts()) {
            if (host != 201)
                expected.append(hostOn(kBase, host));
        }
        QCOMPARE(started, expected);
        // Only the number is compared here, since the order in which probes end depends on timing.
        QCOMPARE(finished.size(), expected.size());
        // No probe had ended when the last one began. Together with the next check this shows that
        // all of them ran at the same time.
        QCOMPARE(finishedBeforeLastStart, 0);
        QCOMPARE(mostAtOnce, int(expected.size()));
        // Each silent device was asked once on its port.
        for (FakeDevice *device : std::as_const(m_devices))
            QCOMPARE(device->connections(), 1);
    }

    void eachScopeBaseIsProbedInTurn()
    {
        // Both bases are named in the setting, and their order there is the order of the results.
        qputenv("VELMO_SCAN_SUBNETS", (kBase + QLatin1Char(',') + kSecondBase).toLatin1());
        // On the second base 202 is started first. The result still begins with 155 from the first
        // base, although 202 ranks before 155 within one subnet.
        START_DEVICES({"202:9100:answers"}, kSecondBase);
        START_DEVICES({"155:9100:answers"}, kBase);
        auto service = makeService();
        QSignalSpy started(service.get(), &PrinterDiscoveryService::probeStarted);
        const QList<DiscoveredPrinter> found = QCoro::waitFor(service->discoverPrinters());
        QCOMPARE(namesOf(found),
                 (QStringList{escPosName(155, 9100), escPosName(202, 9100, kSecondBase)}));
        // Every candidate is probed once on each base, so two bases give twice the number of
        // candidates.
        QCOMPARE(started.size(), 2 * PrinterDiscoveryService::candidateHosts().size());
        for (const QList<QVariant> &arguments : std::as_const(started)) {
            const QString address = arguments.at(0).toString();
            QVERIFY2(address.startsWith(kBase + '.') || address.startsWith(kSecondBase + '.'),
                     qPrintable(address));
        }
    }

    void theDeviceItselfIsNotProbed()
    {
        START_DEVICES({"101:9100:answers", "102:9100:answers"});
        // Makes 101 the machine's own address. The device there would answer, so its absence from
        // the result comes from the scope and not from a failed probe.
        m_interfaces.setInterfaces(loopbackOnly({hostOn(kBase, 101)}));
        auto service = makeService();
        QCOMPARE(namesOf(QCoro::waitFor(service->discoverPrinters())),
                 QStringList{escPosName(102, 9100)});
        // Not even a connection was made, so the address was left out before probing and not
        // filtered from the list afterwards.
        QCOMPARE(m_devices.at(0)->connections(), 0);
    }

    void aSecondDiscoveryJoinsTheRunningOne()
    {
        START_DEVICES({"100:9100:answers"});
        auto service = makeService();
        QSignalSpy started(service.get(), &PrinterDiscoveryService::probeStarted);
        // A QCoro task starts running when it is called and continues up to its first suspension.
        // The discovery is therefore under way before anything waits for it.
        QCoro::Task<QList<DiscoveredPrinter>> first = service->discoverPrinters();
        QVERIFY(service->isDiscovering());
        // Called while the first is still running, with no event loop in between. It has to join
        // that discovery and not start its own.
        QCoro::Task<QList<DiscoveredPrinter>> second = service->discoverPrinters();
        const QList<DiscoveredPrinter> firstFound = QCoro::waitFor(first);
        const QList<DiscoveredPrinter> secondFound = QCoro::waitFor(second);
        QCOMPARE(namesOf(firstFound), QStringList{escPosName(100, 9100)});
        QCOMPARE(secondFound, firstFound);
        // One round of starts, not two, although two callers received the list.
        QCOMPARE(started.size(), PrinterDiscoveryService::candidateHosts().size());
        QVERIFY(!service->isDiscovering());
        QCOMPARE(m_devices.at(0)->connections(), 1);
    }

    void aNewDiscoveryStartsFromAnEmptyList()
    {
        START_DEVICES({"100:9100:answers"});
        auto service = makeService();
        QCOMPARE(QCoro::waitFor(service->discoverPrinters()).size(), 1);
        // Deleting the device closes its port, so the second discovery of the same service finds
        // nothing. A list that was added to and not rebuilt would still hold the first printer.
        qDeleteAll(m_devices);
        m_devices.clear();
        QCOMPARE(QCoro::waitFor(service->discoverPrinters()).size(), 0);
        QVERIFY(service->printers().isEmpty());
    }

    void noSubnetNoProbe()
    {
        qputenv("VELMO_SCAN_SUBNETS", "");
        auto service = makeService();
        QSignalSpy started(service.get(), &PrinterDiscoveryService::probeStarted);
        QSignalSpy finished(service.get(), &PrinterDiscoveryService::discoveryFinished);
        QVERIFY(QCoro::waitFor(service->discoverPrinters()).isEmpty());
        QCOMPARE(started.size(), 0);
        // Even with nothing to probe, the end of the discovery is announced, and just once, so
        // listeners are not left waiting.
        QCOMPARE(finished.size(), 1);
    }

    // --- USB printers -----------------------------------------------------

    void usbListingParse_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<DiscoveredPrinter>>("expected");

        // For a USB printer the address field holds the port name, such as USB001, and the port
        // number is 0.
        QTest::newRow("recorded listing")
            << QString::fromLatin1(recorded("printing/wmic_usb_printers.csv"))
            << QList<DiscoveredPrinter>{
                   {QStringLiteral("USB001"), 0, QStringLiteral("EPSON TM-T20II Receipt")},
                   {QStringLiteral("USB002"), 0, QStringLiteral("POS-80C")}};
        // The spaces around the fields and the doubled carriage return before the line feed must
        // not end up in the name or the port.
        QTest::newRow("spaces and carriage returns trimmed")
            << QStringLiteral("PC , Receipt A , USB004 \r\r\n")
            << QList<DiscoveredPrinter>{{QStringLiteral("USB004"), 0, QStringLiteral("Receipt A")}};
        // Splitting at commas gives four parts. The first is the computer and the last the port,
        // so those between them, "Star TSP100" and " Cutter", are joined again to the full name.
        QTest::newRow("a comma inside the printer name")
            << QStringLiteral("PC,Star TSP100, Cutter,USB003\n")
            << QList<DiscoveredPrinter>{
                   {QStringLiteral("USB003"), 0, QStringLiteral("Star TSP100, Cutter")}};
        // Each line fails for a reason of its own: the header and the LPT1 line do not contain
        // USB, and the last line has no comma.
        QTest::newRow("lines without USB or without comma")
            << QStringLiteral("Node,Name,PortName\nPC,Office,LPT1\nUSB001\n")
            << QList<DiscoveredPrinter>{};
        QTest::newRow("fewer than three parts")
            << QStringLiteral("PC,USB001\n") << QList<DiscoveredPrinter>{};
        // In the first line the name is empty. In the second, USB occurs in the name while the
        // port is empty, so finding USB somewhere in a line is not enough.
        QTest::newRow("empty name or port")
            << QStringLiteral("PC,,USB001\nPC,USB printer,\n") << QList<DiscoveredPrinter>{};
    }

    void usbListingParse()
    {
        QFETCH(QString, output);
        QFETCH(QList<DiscoveredPrinter>, expected);
        QCOMPARE(describe(PrinterDiscoveryService::parseUsbPrinterListing(output)),
                 describe(expected));
    }

    void usbPrintersFromTheWindowsCommand()
    {
        // Removes the empty listing that init() recorded, so that the one below is the only answer
        // for this command.
        m_runner.clear();
        m_runner.recordOutput(kWmic, kWmicArguments, recorded("printing/wmic_usb_printers.csv"));
        auto service = makeService();
        const QList<DiscoveredPrinter> found = QCoro::waitFor(service->discoverUSBPrinters());
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0), (DiscoveredPrinter{"USB001", 0, "EPSON TM-T20II Receipt"}));
        QCOMPARE(m_runner.calls().size(), 1);
        QCOMPARE(m_runner.calls().at(0).program, kWmic);
        QCOMPARE(m_runner.calls().at(0).arguments, kWmicArguments);
    }

    void usbListingWrittenAsUtf16()
    {
        const QString text = QString::fromLatin1(recorded("printing/wmic_usb_printers.csv"));
        QByteArray utf16("\xFF\xFE", 2);
        // Two bytes for each UTF-16 unit, after the byte order mark FF FE that tells the reader
        // how to decode them. The result must equal that of the same listing in 8-bit text.
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        m_runner.clear();
        m_runner.recordOutput(kWmic, kWmicArguments, utf16);
        auto service = makeService();
        QCOMPARE(namesOf(QCoro::waitFor(service->discoverUSBPrinters())),
                 (QStringList{"EPSON TM-T20II Receipt", "POS-80C"}));
    }

    void usbListingFailures()
    {
        auto service = makeService();
        m_runner.clear();
        // The text is the listing that gives two printers elsewhere, so the final 1 alone has to
        // make the result empty.
        m_runner.recordOutput(kWmic, kWmicArguments, recorded("printing/wmic_usb_printers.csv"), 1);
        QVERIFY(QCoro::waitFor(service->discoverUSBPrinters()).isEmpty());

        m_runner.clear(); // nothing recorded: the program cannot be started
        // Announced before the call, since the message is logged during it. Qt Test also fails the
        // test if the expected warning does not appear, so this checks that the failure is
        // reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Failed to discover USB printers: .+"));
        QVERIFY(QCoro::waitFor(service->discoverUSBPrinters()).isEmpty());
    }

    void aUsbPrinterServesBothWithoutNetworkPrinters()
    {
        m_runner.clear();
        m_runner.recordOutput(kWmic, kWmicArguments, recorded("printing/wmic_usb_printers.csv"));
        auto service = makeService();
        const PrinterConfiguration configuration = QCoro::waitFor(service->autoConfigurePrinters());
        const DiscoveredPrinter expected{"USB001", 0, "EPSON TM-T20II Receipt"};
        // Checked before the two optionals are dereferenced below.
        QVERIFY(configuration.customerPrinter && configuration.kitchenPrinter);
        QCOMPARE(*configuration.customerPrinter, expected);
        // The listing has two USB printers, yet the second is not used for the kitchen: without
        // network printers the first one serves both.
        QCOMPARE(*configuration.kitchenPrinter, expected);
    }

    void networkPrintersComeBeforeUsbPrinters()
    {
        START_DEVICES({"100:9100:answers"});
        m_runner.clear();
        m_runner.recordOutput(kWmic, kWmicArguments, recorded("printing/wmic_usb_printers.csv"));
        auto service = makeService();
        const PrinterConfiguration configuration = QCoro::waitFor(service->autoConfigurePrinters());
        QCOMPARE(nameOf(configuration.customerPrinter), escPosName(100, 9100));
        // The kitchen gets the single network printer a second time and not one of the two USB
        // printers, so a USB printer does not fill up an incomplete network choice.
        QCOMPARE(nameOf(configuration.kitchenPrinter), escPosName(100, 9100));
        QCOMPARE(m_runner.calls().size(), 1); // USB was still listed
    }

    void usbPrintersFromLinuxDeviceFiles()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString r = root.path();
        // Paths are given as on a real system and placed under the temporary root. A QVERIFY in
        // here marks the test as failed but leaves only the lambda.
        const auto write = [&r](const QString &path, const QByteArray &content) {
            QVERIFY(QDir().mkpath(QFileInfo(r + path).absolutePath()));
            QFile file(r + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        // Links both ends below the root, so following a link cannot lead out to the machine's own
        // /sys.
        const auto link = [&r](const QString &target, const QString &path) {
            QVERIFY(QDir().mkpath(QFileInfo(r + path).absolutePath()));
            QVERIFY(QFile::link(r + target, r + path));
        };
        // lp0: an Epson whose printer interface gives its IEEE 1284 id.
        const QString epson = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
        write(epson + "/manufacturer", "EPSON\n");
        write(epson + "/product", "TM-T20II\n");
        write(epson + "/1-1:1.0/ieee1284_id",
              "MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;DES:EPSON TM-T20II;\n");
        // The link leads to the interface directory 1-1:1.0, where the device id lies. The
        // manufacturer and product files are one level higher, so a reader has to go up from the
        // link's target.
        link(epson + "/1-1:1.0", "/sys/class/usbmisc/lp0/device");
        // lp1: no device id; named by the USB strings.
        const QString xprinter = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
        write(xprinter + "/manufacturer", "Xprinter\n");
        write(xprinter + "/product", "XP-58IIH\n");
        // The interface directory is created without an ieee1284_id file. It has to exist as the
        // link's target, and its parent then supplies the name.
        QVERIFY(QDir().mkpath(r + xprinter + "/1-4:1.0"));
        link(xprinter + "/1-4:1.0", "/sys/class/usbmisc/lp1/device");
        // lp10: nothing in sysfs.
        write("/dev/usb/lp0", "");
        // Created before lp1, while the expected list has lp1 first, so the result does not depend
        // on the order of creation.
        write("/dev/usb/lp10", "");
        write("/dev/usb/lp1", "");
        // Lies in the same directory but is no printer file, so it must not appear in the list.
        write("/dev/usb/hiddev0", "");

        auto service = makeService();
        // Replaces the Windows listing chosen by makeService(). From here on the printers come
        // from files below the given root.
        service->setUsbListing(DeviceListing::linuxSystemFiles);
        service->setSystemRoot(r);
        const QList<DiscoveredPrinter> found = QCoro::waitFor(service->discoverUSBPrinters());
        // The three names show the fallbacks in turn: device id, then the USB manufacturer and
        // product, then the name of the device file.
        const QList<DiscoveredPrinter> expected{{"/dev/usb/lp0", 0, "EPSON TM-T20II"},
                                                {"/dev/usb/lp1", 0, "Xprinter XP-58IIH"},
                                                {"/dev/usb/lp10", 0, "USB Printer (lp10)"}};
        QCOMPARE(describe(found), describe(expected));
        // Reading the Linux files must not start a program, in particular not the Windows listing
        // command.
        QVERIFY(m_runner.calls().isEmpty());

        // No USB printer directory at all: none.
        service->setSystemRoot(r + "/nowhere");
        QVERIFY(QCoro::waitFor(service->discoverUSBPrinters()).isEmpty());
    }

    // --- The subnets a discovery covers ----------------------------------

    void scanScope_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        // Tells an unset variable from one that is set but empty, which the code under test treats
        // differently: unset uses the interfaces, empty scans nothing.
        QTest::addColumn<QByteArray>("setting"); // "-" leaves VELMO_SCAN_SUBNETS unset
        QTest::addColumn<QList<ScanSubnet>>("expected");

        using Kind = InterfaceKind;
        // The kind is `other` on purpose, so that the adapter can qualify by its name alone.
        const auto ethernet = [](QStringList a) {
            return interface(QStringLiteral("Ethernet"), Kind::other, a);
        };
        const QList<NetworkInterfaceInfo> lo = loopbackOnly();

        QTest::newRow("Windows adapter names")
            << (lo + QList{ethernet({"198.51.100.37"}),
                           interface("Wi-Fi 2", Kind::other, {"192.0.2.5"})})
            << QByteArray("-")
            << QList<ScanSubnet>{{"198.51.100", {"198.51.100.37"}}, {"192.0.2", {"192.0.2.5"}}};
        // Here the names match no Windows adapter name, so the kinds wired and wireless are what
        // brings these subnets in.
        QTest::newRow("Linux adapters by kind")
            << QList{interface("enp3s0", Kind::wired, {"198.51.100.37"}),
                     interface("wlp2s0", Kind::wireless, {"203.0.113.10"})}
            << QByteArray("-")
            << QList<ScanSubnet>{{"198.51.100", {"198.51.100.37"}},
                                 {"203.0.113", {"203.0.113.10"}}};
        // Close to the accepted "Ethernet" and "Wi-Fi", but the comparison respects case and the
        // hyphen, and the kind `other` does not help.
        QTest::newRow("ethernet and WiFi by name only are not scanned")
            << QList{interface("ethernet", Kind::other, {"198.51.100.37"}),
                     interface("WiFi", Kind::other, {"203.0.113.10"})}
            << QByteArray("-") << QList<ScanSubnet>{};
        QTest::newRow("loopback and other interfaces are not scanned")
            << (lo + QList{interface("virbr0", Kind::other, {"198.18.0.1"}),
                           interface("Ethernet 3", Kind::wired, {"127.0.5.5"})})
            << QByteArray("-") << QList<ScanSubnet>{};
        // Three addresses on two adapters share the base 198.51.100. They give one entry that
        // collects all of them as own addresses, in the order of the interfaces.
        QTest::newRow("one subnet reached twice is scanned once")
            << QList{ethernet({"198.51.100.37", "198.51.100.40"}),
                     interface("Wi-Fi", Kind::wireless, {"198.51.100.38"})}
            << QByteArray("-")
            << QList<ScanSubnet>{
                   {"198.51.100", {"198.51.100.37", "198.51.100.40", "198.51.100.38"}}};
        QTest::newRow("the setting replaces the interfaces' subnets")
            << (lo + QList{ethernet({"198.51.100.37"})}) << QByteArray("127.0.77")
            << QList<ScanSubnet>{{"127.0.77", {}}};
        QTest::newRow("own addresses on the set bases come from any interface")
            << loopbackOnly({"127.0.78.101"}) << QByteArray(" 127.0.77 ,127.0.78")
            << QList<ScanSubnet>{{"127.0.77", {}}, {"127.0.78", {"127.0.78.101"}}};
        QTest::newRow("set bases written as networks, repeated or invalid")
            << lo << QByteArray("127.0.77.0/24,garbage,127.0.77,127.0.300,127.0.78.0")
            << QList<ScanSubnet>{{"127.0.77", {}}, {"127.0.78", {}}};
        QTest::newRow("set but empty: nothing is scanned")
            << (lo + QList{ethernet({"198.51.100.37"})}) << QByteArray("") << QList<ScanSubnet>{};
    }

    void scanScope()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QByteArray, setting);
        if (setting == "-")
            qunsetenv("VELMO_SCAN_SUBNETS");
        else
            qputenv("VELMO_SCAN_SUBNETS", setting);
        // Just the row with invalid entries logs warnings. Expecting them in the other rows would
        // fail those, since an expected message that does not arrive counts as a failure.
        if (setting.contains("garbage")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("garbage"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("127\\.0\\.300"));
        }
        const QList<ScanSubnet> scope = PrinterDiscoveryService::scanScope(interfaces);
        // Put back before the comparison, which leaves the function when it fails.
        qputenv("VELMO_SCAN_SUBNETS", kBase.toLatin1());
        QFETCH(QList<ScanSubnet>, expected);
        QCOMPARE(describe(scope), describe(expected));
    }

    void interfaceKinds_data()
    {
        // Type and kind are stored as int, so the table needs no meta type for either enum.
        // interfaceKinds() converts them back or compares them as numbers.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");

        QTest::newRow("eth0") << int(QNetworkInterface::Ethernet) << false << "eth0"
                              << int(InterfaceKind::wired);
        // Some wireless adapters are reported with the type Ethernet, so the name has to overrule
        // the type here. The eth0 row has the same type and stays wired.
        QTest::newRow("wlan0 reported as Ethernet")
            << int(QNetworkInterface::Ethernet) << false << "wlan0" << int(InterfaceKind::wireless);
        QTest::newRow("Wi-Fi") << int(QNetworkInterface::Wifi) << false << "Wi-Fi"
                               << int(InterfaceKind::wireless);
        QTest::newRow("lo") << int(QNetworkInterface::Loopback) << true << "lo"
                            << int(InterfaceKind::loopback);
        // A type that is neither Ethernet, Wi-Fi nor loopback ends up as `other`, which by itself
        // does not bring an interface into the scan scope.
        QTest::newRow("tunnel") << int(QNetworkInterface::Virtual) << false << "tun0"
                                << int(InterfaceKind::other);
    }

    void interfaceKinds()
    {
        QFETCH(int, type);
        QFETCH(bool, loopback);
        QFETCH(QString, name);
        QTEST(int(classifyInterface(QNetworkInterface::InterfaceType(type), loopback, name)),
              "kind");
    }
};

QTEST_GUILESS_MAIN(TestPrinterDiscovery)
#include "tst_printer_discovery.moc"
