// Peer discovery: the answer line, the sorting by role, the interfaces it
// covers, and whole discoveries against in-process responders (the 12 host
// numbers, the device's own address skipped, batches of 6, bounded probes,
// only the first data of an answer).
//
// Every probe stays on loopback: the scan scope is VELMO_SCAN_SUBNETS set to
// a loopback base of this test's own, the interface list is injected, and
// the responders share one free port, which the service is told to probe.

#include "platform/network_interfaces.h"
#include "services/network/device_discovery_service.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace velmo;

// Lets the struct be a test-data column, as addColumn and QFETCH in coveredInterfaces() need; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(velmo::NetworkInterfaceInfo)

namespace {

// Three octets without a final dot, because the scan scope takes this form and hostOn() adds the
// host number.
const QString kBase = QStringLiteral("127.0.66");

QString hostOn(int host)
{
    return kBase + QLatin1Char('.') + QString::number(host);
}

// A peer on one loopback address. `answers` writes its line once it has
// read the request; `silent` accepts and never writes; `closes` hangs up at
// once; `split` writes the first part of its line, then the rest later.
class Responder : public QObject
{
public:
    // The order must match the word list in startResponders(), which casts a word's index to this
    // type.
    enum Behaviour { answers, silent, closes, split };

    // The signal is connected before listen() can be called, so no connection is missed.
    Responder(int host, Behaviour behaviour, QByteArray line)
        : m_host(host), m_behaviour(behaviour), m_line(std::move(line))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &Responder::accept);
    }

    // Port 0 lets the system choose a free port, which port() then reports. A later responder
    // passes that number to share it on another address.
    bool listen(quint16 port) { return m_server.listen(QHostAddress(hostOn(m_host)), port); }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; }

private:
    // Takes over waiting connections and sets up the reply. It runs from the event loop, so a
    // responder answers only while the test is waiting in one.
    void accept()
    {
        // One signal may stand for several waiting connections, so take them until the server
        // returns null.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // The server would otherwise own the socket; now it lives until the Responder is
            // deleted.
            socket->setParent(this);
            if (m_behaviour == closes) {
                // Closing before readyRead is connected leaves m_received empty, which discovery()
                // allows for. The connection has already been counted.
                socket->close();
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // The request may arrive in pieces, so it is gathered until it ends with a
                // newline. The buffer belongs to the responder, not to one socket: a second
                // request would be appended to the first and fail the exact comparison in
                // discovery().
                m_received += socket->readAll();
                if (!m_received.endsWith('\n') || m_behaviour == silent)
                    return;
                if (m_behaviour == answers) {
                    socket->write(m_line);
                } else if (m_behaviour == split) {
                    // The 28 bytes of "VELMO_APP:KITCHEN:Cuisine 1\n" split at 14, so the first
                    // part is "VELMO_APP:KITC": a valid prefix with a single field, which is no
                    // device. A line cut after its second colon would already parse as one.
                    const qsizetype half = m_line.size() / 2;
                    socket->write(m_line.left(half));
                    // Sends the first part now, so that it cannot leave together with the rest.
                    // The timer below has the socket as its context and dies with it.
                    socket->flush();
                    // Long after the prober has read the first part.
                    QTimer::singleShot(1000, socket,
                                       [socket, rest = m_line.mid(half)] { socket->write(rest); });
                }
            });
        }
    }

    QTcpServer m_server;
    int m_host;
    Behaviour m_behaviour;
    // Left empty for the silent and closing behaviours, which send nothing.
    QByteArray m_line;
    int m_connections = 0;
    QByteArray m_received;
};

// Builds an interface that is up and running, so that name and kind alone decide whether it is
// covered.
NetworkInterfaceInfo interface(const QString &name, InterfaceKind kind, QStringList addresses = {})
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

// One string per device lets QCOMPARE check address, type, name and list order together, and show
// readable text on a mismatch.
QStringList describe(const QList<DiscoveredDevice> &devices)
{
    QStringList lines;
    for (const DiscoveredDevice &device : devices)
        lines.append(device.address + " | " + device.type + " | " + device.name);
    return lines;
}

// No device becomes an empty list, so a data row can expect a rejected answer with QStringList{}.
QStringList describe(const std::optional<DiscoveredDevice> &device)
{
    return device ? describe(QList<DiscoveredDevice>{*device}) : QStringList{};
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data. The helpers sit in the plain private section so that they are not taken for tests. A
// discovery test calls startResponders() first, then makeService(), which reads the port chosen
// there, and then waits on the service's coroutine.
class TestDeviceDiscovery : public QObject
{
    Q_OBJECT

private:
    // Starts the responders "host:behaviour[:line]" on one shared free port.
    bool startResponders(const QStringList &entries)
    {
        // Same order as Responder::Behaviour. A word missing from this list would give index -1
        // and match no behaviour.
        static const QStringList behaviours{QStringLiteral("answers"), QStringLiteral("silent"),
                                            QStringLiteral("closes"), QStringLiteral("split")};
        for (const QString &entry : entries) {
            // The separator is '|' because the answer line itself contains colons:
            // "111|answers|VELMO_APP:KITCHEN:Cuisine 1\n" gives host 111, the behaviour and the
            // whole line.
            const QStringList parts = entry.split(QLatin1Char('|'));
            auto responder = std::make_unique<Responder>(
                parts.at(0).toInt(), Responder::Behaviour(behaviours.indexOf(parts.at(1))),
                parts.size() > 2 ? parts.at(2).toUtf8() : QByteArray());
            // m_port is 0 for the first entry, so the system picks the port; later entries must
            // get that same port on their own address. On failure the unique_ptr frees this
            // responder, and those already listed are left to cleanup().
            if (!responder->listen(m_port)) {
                qWarning() << "cannot listen:" << entry << responder->errorString();
                return false;
            }
            m_port = responder->port();
            // The list owns the responder from here until it is deleted.
            m_responders.append(responder.release());
        }
        return true;
    }

    std::unique_ptr<DeviceDiscoveryService> makeService()
    {
        // The service is given a pointer to m_interfaces, a member of the test object, which
        // outlives the service a test holds locally.
        auto service = std::make_unique<DeviceDiscoveryService>(&m_interfaces);
        // A port of 0 means that no responder has started; 1 then takes its place.
        service->setPort(m_port ? m_port : 1);
        // Silent peers cost the answer time-out; keep it short.
        service->setAnswerTimeout(300);
        // Like the answer time-out, this stays well under the 1000 ms after which a split
        // responder sends its second part.
        service->setConnectTimeout(500);
        return service;
    }

    FixedNetworkInterfaces m_interfaces;
    // Owning raw pointers, in the order of the entries, so tests can pick a responder by index.
    QList<Responder *> m_responders;
    // 0 until the first responder of the current test or data row listens.
    quint16 m_port = 0;
    QByteArray m_savedScope;

private slots:
    void initTestCase()
    {
        // Saved before the override, which then holds for the whole run except inside
        // scopeWithoutOverride().
        m_savedScope = qgetenv("VELMO_SCAN_SUBNETS");
        qputenv("VELMO_SCAN_SUBNETS", kBase.toUtf8());
    }

    void cleanupTestCase() { qputenv("VELMO_SCAN_SUBNETS", m_savedScope); }

    // Runs before each test function and each data row, so one row's own address or port does not
    // reach the next.
    void init()
    {
        // No address here lies in the scanned range, so no candidate host counts as the device
        // itself by default.
        m_interfaces.setInterfaces(
            {interface(QStringLiteral("lo"), InterfaceKind::loopback, {"127.0.0.1"})});
        m_port = 0;
    }

    // Also runs after a failed check, which leaves the test function early. Clearing the list
    // keeps deleted pointers out of the next row.
    void cleanup()
    {
        qDeleteAll(m_responders);
        m_responders.clear();
    }

    // --- The answer line ---------------------------------------------------

    void answer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("device");

        // Must equal the address answer() passes in, since the answer line carries none.
        const QString at = QStringLiteral("127.0.0.111");
        QTest::newRow("kitchen named Cuisine 1") << QByteArray("VELMO_APP:KITCHEN:Cuisine 1\n")
                                                 << QStringList{at + " | KITCHEN | Cuisine 1"};
        QTest::newRow("a single field is ignored")
            << QByteArray("VELMO_APP:KIOSK\n") << QStringList{};
        QTest::newRow("further fields are ignored")
            << QByteArray("VELMO_APP:KIOSK:Borne 1:extra:fields\n")
            << QStringList{at + " | KIOSK | Borne 1"};
        // White space right after the prefix goes too, while the row with a space before the
        // prefix is rejected: the prefix is matched on the untrimmed answer.
        QTest::newRow("white space trimmed at both ends only")
            << QByteArray("VELMO_APP: \tADMIN:Bureau \r\n")
            << QStringList{at + " | ADMIN | Bureau"};
        // This row also lacks the final newline, so the parser must not depend on it.
        QTest::newRow("any role word is a device")
            << QByteArray("VELMO_APP:PRINTER:P1") << QStringList{at + " | PRINTER | P1"};
        QTest::newRow("an empty name is still a second field")
            << QByteArray("VELMO_APP:KIOSK:\n") << QStringList{at + " | KIOSK | "};
        QTest::newRow("UTF-8 names") << QByteArray("VELMO_APP:RESTAURANT:Salle é\n")
                                     << QStringList{at + " | RESTAURANT | Salle é"};
        QTest::newRow("the prefix is case-sensitive")
            << QByteArray("velmo_app:KIOSK:Borne 1\n") << QStringList{};
        QTest::newRow("the prefix must come first")
            << QByteArray(" VELMO_APP:KIOSK:Borne 1\n") << QStringList{};
        QTest::newRow("an HTTP answer is no device")
            << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << QStringList{};
        // The byte 0xff cannot occur in UTF-8, so the whole answer is dropped rather than kept
        // with a replacement character.
        QTest::newRow("invalid UTF-8 counts as no answer")
            << QByteArray("VELMO_APP:KIOSK:Borne \xff\n") << QStringList{};
        QTest::newRow("nothing") << QByteArray() << QStringList{};
    }

    // Feeds the bytes straight to the static parser, without a socket.
    void answer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, device);
        QCOMPARE(describe(DeviceDiscoveryService::parseAnswer("127.0.0.111", answer)), device);
    }

    // --- Sorting by role ---------------------------------------------------

    void configuration_data()
    {
        QTest::addColumn<QStringList>("devices"); // "address type"
        // An empty string stands for no admin address.
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QStringList>("kiosks");
        QTest::addColumn<QStringList>("kitchens");
        QTest::addColumn<QStringList>("restaurants");
        QTest::addColumn<bool>("hasDevices");

        QTest::newRow("nothing found") << QStringList{} << QString() << QStringList{}
                                       << QStringList{} << QStringList{} << false;
        // The lower address comes second here, which shows that list order decides and not the
        // address. An admin alone leaves hasDevices() false.
        QTest::newRow("two admins: the first found, and no devices")
            << QStringList{"127.0.0.103 ADMIN", "127.0.0.101 ADMIN"} << "127.0.0.103" << QStringList{}
            << QStringList{} << QStringList{} << false;
        // 101 stays before 100 and 111 before 110: the sorting groups the addresses by role but
        // does not reorder them.
        QTest::newRow("every role in list order")
            << QStringList{"127.0.0.111 KITCHEN",    "127.0.0.101 KIOSK",   "127.0.0.100 KIOSK",
                           "127.0.0.112 RESTAURANT", "127.0.0.110 KITCHEN", "127.0.0.105 ADMIN"}
            << "127.0.0.105" << QStringList{"127.0.0.101", "127.0.0.100"}
            << QStringList{"127.0.0.111", "127.0.0.110"} << QStringList{"127.0.0.112"} << true;
        // parseAnswer() accepts a role such as PRINTER; it is dropped only at this step.
        QTest::newRow("unknown and lower-case roles are ignored")
            << QStringList{"127.0.0.100 PRINTER", "127.0.0.101 kiosk"} << QString() << QStringList{}
            << QStringList{} << QStringList{} << false;
        QTest::newRow("a restaurant alone counts")
            << QStringList{"127.0.0.114 RESTAURANT"} << QString() << QStringList{} << QStringList{}
            << QStringList{"127.0.0.114"} << true;
    }

    void configuration()
    {
        QFETCH(QStringList, devices);
        QFETCH(QString, admin);
        QFETCH(QStringList, kiosks);
        QFETCH(QStringList, kitchens);
        QFETCH(QStringList, restaurants);
        QFETCH(bool, hasDevices);

        QList<DiscoveredDevice> list;
        for (const QString &entry : devices)
            list.append({entry.section(' ', 0, 0), entry.section(' ', 1, 1), QStringLiteral("n")});
        const NetworkConfiguration configuration = DeviceDiscoveryService::configurationFrom(list);
        // A missing admin becomes an empty string, to compare with the plain string column.
        QCOMPARE(configuration.adminAddress.value_or(QString()), admin);
        QCOMPARE(configuration.kioskAddresses, kiosks);
        QCOMPARE(configuration.kitchenAddresses, kitchens);
        QCOMPARE(configuration.restaurantAddresses, restaurants);
        QCOMPARE(configuration.hasDevices(), hasDevices);
    }

    // --- Interfaces covered -----------------------------------------------

    void coveredInterfaces_data()
    {
        QTest::addColumn<NetworkInterfaceInfo>("interface");
        QTest::addColumn<bool>("covered");

        using Kind = InterfaceKind;
        // With kind other, the name decides: "Ethernet 2" and "Wi-Fi" pass, "wi-fi" and "tun0" do
        // not. With kind wired or wireless, names like "enp3s0" pass as well.
        QTest::newRow("Windows Ethernet") << interface("Ethernet 2", Kind::other) << true;
        QTest::newRow("Windows Wi-Fi") << interface("Wi-Fi", Kind::other) << true;
        QTest::newRow("names are case-sensitive") << interface("wi-fi", Kind::other) << false;
        QTest::newRow("Linux wired by kind") << interface("enp3s0", Kind::wired) << true;
        QTest::newRow("Linux wireless by kind") << interface("wlp2s0", Kind::wireless) << true;
        QTest::newRow("Wi-Fi reported as wireless") << interface("Wi-Fi", Kind::wireless) << true;
        QTest::newRow("loopback") << interface("lo", Kind::loopback) << false;
        QTest::newRow("a tunnel") << interface("tun0", Kind::other) << false;
    }

    void coveredInterfaces()
    {
        // QFETCH names the variable after the column, so here it hides the interface() helper.
        QFETCH(NetworkInterfaceInfo, interface);
        QFETCH(bool, covered);
        QCOMPARE(DeviceDiscoveryService::coversInterface(interface), covered);
    }

    void scopeWithoutOverride()
    {
        // The override has to go, or the scope would come from it and not from the interfaces
        // passed in.
        qunsetenv("VELMO_SCAN_SUBNETS");
        const QList<ScanSubnet> scope = DeviceDiscoveryService::scanScope(
            {interface("lo", InterfaceKind::loopback, {"127.0.0.1"}),
             interface("eth0", InterfaceKind::wired, {"198.18.9.7"}),
             interface("Wi-Fi", InterfaceKind::other, {"198.18.10.7"}),
             interface("tun0", InterfaceKind::other, {"198.18.11.7"})});
        // Put back before the comparison, because a failing QCOMPARE returns at once and the
        // discoveries that follow would then scan beyond loopback.
        qputenv("VELMO_SCAN_SUBNETS", kBase.toUtf8());
        const QList<ScanSubnet> expected{{"198.18.9", {"198.18.9.7"}},
                                         {"198.18.10", {"198.18.10.7"}}};
        QCOMPARE(scope, expected);
    }

    // --- Whole discoveries -------------------------------------------------

    void discovery_data()
    {
        QTest::addColumn<QStringList>("responders"); // "host|behaviour|line"
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QStringList>("found");

        // These tails start with the separator, so "111" + kitchen is a complete entry for
        // startResponders().
        const QString kitchen = QStringLiteral("|answers|VELMO_APP:KITCHEN:Cuisine 1\n");
        const QString kiosk = QStringLiteral("|answers|VELMO_APP:KIOSK:Borne 1\n");
        QTest::newRow("a kitchen at 111") << QStringList{"111" + kitchen} << QString()
                                          << QStringList{hostOn(111) + " | KITCHEN | Cuisine 1"};
        // The responders start as 115, 104, 100, yet the list must follow host numbers. 100 and
        // 104 belong to the first batch and 115 to the second.
        QTest::newRow("listed in host order, across batches")
            << QStringList{"115" + kiosk, "104" + kitchen, "100" + kiosk} << QString()
            << QStringList{hostOn(100) + " | KIOSK | Borne 1",
                           hostOn(104) + " | KITCHEN | Cuisine 1",
                           hostOn(115) + " | KIOSK | Borne 1"};
        // These peers would answer if asked, so the empty list comes from the choice of hosts and
        // not from silence.
        QTest::newRow("hosts 120, 106 and 99 are never probed")
            << QStringList{"120" + kiosk, "106" + kiosk, "99" + kiosk} << QString()
            << QStringList{};
        QTest::newRow("the device's own address is skipped")
            << QStringList{"101" + kiosk, "102" + kitchen} << hostOn(101)
            << QStringList{hostOn(102) + " | KITCHEN | Cuisine 1"};
        // A silent peer runs into the answer time-out and a closing one gives no data; neither may
        // hold back or remove the answers of the others, in its own batch or the next.
        QTest::newRow("silent and hanging-up peers among answering ones")
            << QStringList{"100|silent", "101|closes", "102" + kiosk,
                           "103|silent", "110|silent", "111" + kitchen}
            << QString()
            << QStringList{hostOn(102) + " | KIOSK | Borne 1",
                           hostOn(111) + " | KITCHEN | Cuisine 1"};
        // The first part, "VELMO_APP:KITC", has one field and is dropped; 114 shows that the scan
        // still goes on.
        QTest::newRow("only the first data of a split answer counts")
            << QStringList{"113|split|VELMO_APP:KITCHEN:Cuisine 1\n", "114" + kiosk} << QString()
            << QStringList{hostOn(114) + " | KIOSK | Borne 1"};
        QTest::newRow("an answer with one field adds nothing")
            << QStringList{"105|answers|VELMO_APP:KIOSK\n"} << QString() << QStringList{};
    }

    void discovery()
    {
        QFETCH(QStringList, responders);
        QFETCH(QString, ownAddress);
        QFETCH(QStringList, found);

        QVERIFY(startResponders(responders));
        // Replaces the list set by init(), adding the row's address to those of the device itself.
        if (!ownAddress.isEmpty())
            m_interfaces.setInterfaces(
                {interface("lo", InterfaceKind::loopback, {"127.0.0.1", ownAddress})});
        const auto service = makeService();
        // Created before the discovery starts, so that the signal cannot be missed.
        QSignalSpy finished(service.get(), &DeviceDiscoveryService::discoveryFinished);
        // waitFor() runs an event loop until the coroutine ends. The responders live in this same
        // thread and need that loop to accept and answer.
        const QList<DiscoveredDevice> devices = QCoro::waitFor(service->discoverDevices());
        QCOMPARE(describe(devices), found);
        QCOMPARE(describe(service->devices()), found);
        // The signal marks the end of the whole discovery, not of a batch or a probe.
        QCOMPARE(finished.size(), 1);
        // Every peer probed received exactly the request line.
        for (const Responder *responder : std::as_const(m_responders)) {
            // Nothing was received by peers that were not probed or that hung up at once, so only
            // the others are compared.
            if (!responder->received().isEmpty())
                QCOMPARE(responder->received(), DeviceDiscoveryService::discoveryRequest());
        }
    }

    // The matching row in discovery() looks at the resulting list; counting connections here also
    // rules out a contact whose answer was thrown away.
    void ownAddressIsNeverContacted()
    {
        QVERIFY(startResponders(
            {"101|answers|VELMO_APP:KIOSK:Moi\n", "102|answers|VELMO_APP:KIOSK:Autre\n"}));
        m_interfaces.setInterfaces(
            {interface("lo", InterfaceKind::loopback, {"127.0.0.1", hostOn(101)})});
        const auto service = makeService();
        QCoro::waitFor(service->discoverDevices());
        QCOMPARE(m_responders.at(0)->connections(), 0);
        // The neighbour must be reached, or the zero above could simply mean that nothing was
        // scanned.
        QCOMPARE(m_responders.at(1)->connections(), 1);
    }

    // Six probes at a time: the seventh starts only when the first six have
    // ended, and never more than six run at once.
    void batchesOfSix()
    {
        // With silent peers, each probe lasts until its answer time-out, so the probes of a batch
        // overlap long enough to be counted.
        QStringList silent;
        for (int host : DeviceDiscoveryService::candidateHosts())
            silent.append(QString::number(host) + "|silent");
        QVERIFY(startResponders(silent));
        const auto service = makeService();
        // Two batches wait one after the other, so a shorter time-out keeps the test quick.
        service->setAnswerTimeout(100);
        int running = 0;
        int mostAtOnce = 0;
        QStringList events;
        connect(service.get(), &DeviceDiscoveryService::probeStarted, this,
                [&](const QString &address) {
                    // The count goes up at each start and down at each end; the highest value seen
                    // is kept.
                    mostAtOnce = std::max(mostAtOnce, ++running);
                    events.append("start " + address.section('.', 3));
                });
        connect(service.get(), &DeviceDiscoveryService::probeFinished, this,
                [&](const QString &address) {
                    --running;
                    events.append("end " + address.section('.', 3));
                });
        QCoro::waitFor(service->discoverDevices());
        // Equality checks both sides: the limit is not exceeded, and a batch is really filled.
        QCOMPARE(mostAtOnce, DeviceDiscoveryService::kBatchSize);
        const qsizetype seventh = events.indexOf("start 110");
        // indexOf() gives -1 when the host was never probed, which would make the comparisons
        // below meaningless.
        QVERIFY(seventh > 0);
        for (const QString host : {"100", "101", "102", "103", "104", "105"})
            QVERIFY2(events.indexOf("end " + QString(host)) < seventh,
                     qPrintable(events.join(", ")));
        QCOMPARE(events.filter("start").size(), 12);
        // Each start needs its end. The loop above would not notice a missing one, since -1 is
        // also less than the index of the seventh start.
        QCOMPARE(running, 0);
    }

    // A discovery asked for while one runs waits for it and shares its list;
    // the next one starts afresh.
    void concurrentDiscoveriesShareOneList()
    {
        QVERIFY(startResponders({"110|answers|VELMO_APP:KIOSK:Borne 1\n"}));
        const auto service = makeService();
        // QCoro tasks start running when called, so the first discovery is already under way when
        // the second is asked for.
        auto first = service->discoverDevices();
        auto second = service->discoverDevices();
        QCOMPARE(describe(QCoro::waitFor(first)), describe(QCoro::waitFor(second)));
        // Equal lists could also come from two separate scans; the single connection shows that
        // there was one.
        QCOMPARE(m_responders.first()->connections(), 1);
        // Deleting the responders closes their port, so a fresh scan finds nobody, while a reused
        // list would still hold host 110. Clearing the list keeps cleanup() from deleting them
        // twice.
        qDeleteAll(m_responders);
        m_responders.clear();
        QCOMPARE(QCoro::waitFor(service->discoverDevices()).size(), 0);
        // The empty result must also replace the list the service keeps from the earlier
        // discovery.
        QVERIFY(service->devices().isEmpty());
    }

    void autoConfigureSortsWhatAnswers()
    {
        // The admin at 103 starts first, but the scan lists its devices by host number, so the one
        // at 100 comes first and is chosen.
        QVERIFY(startResponders({"103|answers|VELMO_APP:ADMIN:Bureau\n",
                                 "100|answers|VELMO_APP:ADMIN:Caisse\n",
                                 "111|answers|VELMO_APP:KITCHEN:Cuisine 1\n"}));
        const auto service = makeService();
        const NetworkConfiguration configuration = QCoro::waitFor(service->autoConfigureNetwork());
        QCOMPARE(configuration.adminAddress.value_or(QString()), hostOn(100));
        QCOMPARE(configuration.kitchenAddresses, QStringList{hostOn(111)});
        // True because of the kitchen; the admins alone would not count.
        QVERIFY(configuration.hasDevices());
    }
};

// Creates an application object without a GUI, which gives the sockets and timers their event
// loop. The moc file is included below because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestDeviceDiscovery)
#include "tst_device_discovery.moc"
