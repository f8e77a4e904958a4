// Network adapters and kiosk discovery: which interfaces count, the link
// information, and discovery against fake kiosks on loopback addresses
// (127.0.0.x on one free port), with the remembered kiosk address.

#include "fakes/fake_kiosk_http.h"
#include "platform/connectivity.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_adapter_service.h"
#include "services/network/network_detection_service.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

using namespace velmo;
using velmo::test::FakeKioskHttp;

namespace {

// Test double for one adapter. `up` sets both the up and the running flag, so a caller cannot
// describe an adapter that is up but not running. The prefix is fixed at 24, which suits the tests
// because they name subnets by their first three octets.
NetworkInterfaceInfo interface(const QString &name, InterfaceKind kind, const QString &address,
                               bool up = true)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.kind = kind;
    info.up = up;
    info.running = up;
    // An empty address leaves the IPv4 list empty instead of adding a null QHostAddress to it.
    if (!address.isEmpty())
        info.ipv4.append({QHostAddress(address), 24});
    return info;
}

// A port that is free on 127.0.0.1 now; the fakes bind it on other
// loopback addresses too.
quint16 freePort()
{
    // Port 0 lets the system choose. The number is read before `probe` is destroyed, and its
    // destructor closes the listener, so the fakes can bind the port afterwards. A return of 0
    // means that listening failed, which initTestCase() checks.
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    return probe.serverPort();
}

QString host(int number)
{
    return QStringLiteral("127.0.0.") + QString::number(number);
}

} // namespace

// Lets interface lists travel inside QVariant, as the data tables below need for their columns.
Q_DECLARE_METATYPE(QList<velmo::NetworkInterfaceInfo>)

class TestNetworkDetection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One port serves every fake, because the service takes a single port for all the hosts it
    // probes. The fakes therefore differ by address alone.
    quint16 m_port = 0;
    // The default machine, filled once in initTestCase(). Tests that change the links build their
    // own FixedNetworkInterfaces, so this one stays the same for the tests that follow.
    FixedNetworkInterfaces m_interfaces;

    // Fake hosts of one discovery: kiosks answer /api/categories with 200,
    // others with 404, silent ones accept and never answer.
    std::vector<std::unique_ptr<FakeKioskHttp>> m_hosts;

    // Starts one fake and keeps it only if it could bind its address. On false nothing is stored,
    // so callers check the result before they use m_hosts.back() to add further answers to the
    // newest host.
    bool addHost(int number, int status, bool silent = false)
    {
        auto fake = std::make_unique<FakeKioskHttp>();
        if (!fake->listen(QHostAddress(host(number)), m_port))
            return false;
        fake->setAnswer("GET", "/api/categories", status, status == 200 ? "[]" : "{}");
        fake->setSilent(silent);
        m_hosts.push_back(std::move(fake));
        return true;
    }

    // Call this before initialize(), so that the first search already uses the test port. The 300
    // ms limits bound what a silent host can cost; a row with silent hosts would otherwise wait
    // for the service's own time-outs.
    void configure(NetworkDetectionService &service)
    {
        service.setPort(m_port);
        service.setConnectTimeoutMs(300);
        service.setAnswerTimeoutMs(300);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Confines the scans to loopback. Without it the scope would come from the eth0 entry
        // below, 198.18.0, and the probes would leave the machine.
        qputenv("VELMO_SCAN_SUBNETS", "127.0.0");
        // A found kiosk address is written to the settings, so the store is pointed at the
        // temporary directory before any service runs.
        SettingsStore::instance().reopen(m_dir.filePath(QStringLiteral("settings.ini")));
        m_port = freePort();
        QVERIFY(m_port != 0);
        // The loopback entry alone would not count as a link and nothing would be probed, as
        // withoutALinkNothingIsProbed() shows. The wired entry supplies that link, while the
        // addresses to scan still come from the environment variable.
        m_interfaces.setInterfaces({interface("lo", InterfaceKind::loopback, "127.0.0.1"),
                                    interface("eth0", InterfaceKind::wired, "198.18.0.5")});
    }

    void init()
    {
        // A successful discovery remembers its kiosk. Without this removal the next row would
        // probe that address first and its list of probes would differ.
        SettingsStore::instance().remove(NetworkDetectionService::rememberedAddressKey());
    }

    // Destroying the fakes frees their addresses, since several rows and tests bind the same host,
    // such as 110, on the same port again. It also runs after a test that failed.
    void cleanup() { m_hosts.clear(); }

    void coversInterface_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<InterfaceKind>("kind");
        QTest::addColumn<bool>("covered");

        QTest::newRow("eth0 wired") << "eth0" << InterfaceKind::wired << true;
        QTest::newRow("enp3s0 wired") << "enp3s0" << InterfaceKind::wired << true;
        QTest::newRow("wlp2s0 wireless") << "wlp2s0" << InterfaceKind::wireless << true;
        // From here to the wlan0 row the kind is `other`, so the name alone has to qualify the
        // adapter. The docker0 and tun0 rows have the same kind and are refused by their names.
        QTest::newRow("Windows Wi-Fi by name") << "Wi-Fi" << InterfaceKind::other << true;
        QTest::newRow("Windows Ethernet 2 by name") << "Ethernet 2" << InterfaceKind::other << true;
        QTest::newRow("wlan0 by name") << "wlan0" << InterfaceKind::other << true;
        QTest::newRow("loopback") << "lo" << InterfaceKind::loopback << false;
        QTest::newRow("docker bridge") << "docker0" << InterfaceKind::other << false;
        QTest::newRow("VPN tunnel") << "tun0" << InterfaceKind::other << false;
    }

    void coversInterface()
    {
        QFETCH(QString, name);
        QFETCH(InterfaceKind, kind);
        QFETCH(bool, covered);
        // The address is the same in each row and the adapter is up, so just the name and the kind
        // can change the result.
        QCOMPARE(NetworkDetectionService::coversInterface(interface(name, kind, "198.18.2.3")),
                 covered);
    }

    void scopeWithoutOverride_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QStringList>("bases");

        const auto lo = interface("lo", InterfaceKind::loopback, "127.0.0.1");
        QTest::newRow("Linux eth0")
            << QList{lo, interface("eth0", InterfaceKind::wired, "198.18.4.20")}
            << QStringList{"198.18.4"};
        QTest::newRow("only a Wi-Fi adapter")
            << QList{interface("Wi-Fi", InterfaceKind::wireless, "198.18.6.7")}
            << QStringList{"198.18.6"};
        QTest::newRow("docker only")
            << QList{lo, interface("docker0", InterfaceKind::other, "198.18.99.1")} << QStringList{};
    }

    void scopeWithoutOverride()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QStringList, bases);
        // The override from initTestCase() has to go, or the scope would be 127.0.0 whatever the
        // interfaces are. It is put back before the comparison, because a failing QCOMPARE leaves
        // the function at once and later tests would then scan real subnets.
        const QByteArray saved = qgetenv("VELMO_SCAN_SUBNETS");
        qunsetenv("VELMO_SCAN_SUBNETS");
        const QList<ScanSubnet> scope = NetworkDetectionService::scanScope(interfaces);
        qputenv("VELMO_SCAN_SUBNETS", saved);
        QStringList got;
        for (const ScanSubnet &subnet : scope)
            got << subnet.base;
        QCOMPARE(got, bases);
    }

    void localAddress_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QString>("address"); // empty: none

        const auto lo = interface("lo", InterfaceKind::loopback, "127.0.0.1");
        // The wireless adapter is listed first and still loses, which shows that the kind outranks
        // the list order.
        QTest::newRow("wired before wireless")
            << QList{lo, interface("wlan0", InterfaceKind::wireless, "198.18.1.2"),
                     interface("eth0", InterfaceKind::wired, "198.18.2.3")}
            << "198.18.2.3";
        QTest::newRow("Wi-Fi before another kind")
            << QList{interface("docker0", InterfaceKind::other, "198.18.99.1"),
                     interface("Wi-Fi", InterfaceKind::wireless, "198.18.1.2")}
            << "198.18.1.2";
        QTest::newRow("any interface at last")
            << QList{lo, interface("docker0", InterfaceKind::other, "198.18.99.1")} << "198.18.99.1";
        // Being wired, eth0 would win by kind, but 169.254.x.x is a link-local address, so the
        // choice falls to the wireless adapter.
        QTest::newRow("link-local skipped")
            << QList{interface("eth0", InterfaceKind::wired, "169.254.3.4"),
                     interface("wlan0", InterfaceKind::wireless, "198.18.1.2")}
            << "198.18.1.2";
        QTest::newRow("loopback only") << QList{lo} << QString();
    }

    void localAddress()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QString, address);
        // value_or() turns "no address" into an empty string, so that the loopback-only row can be
        // expressed in a plain QString column.
        QCOMPARE(NetworkAdapterService::localAddress(interfaces).value_or(QString()), address);
    }

    void connectionInfo_data()
    {
        QTest::addColumn<bool>("wired");
        QTest::addColumn<bool>("wireless");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<ConnectionType>("type");

        QTest::newRow("wired") << true << false << true << ConnectionType::ethernet;
        QTest::newRow("both: ethernet") << true << true << true << ConnectionType::ethernet;
        QTest::newRow("wireless") << false << true << true << ConnectionType::wifi;
        // LinkKinds carries just the wired and wireless flags, so a mobile link looks the same as
        // no link at all and counts as not connected.
        QTest::newRow("neither (mobile only)") << false << false << false << ConnectionType::none;
    }

    void connectionInfo()
    {
        QFETCH(bool, wired);
        QFETCH(bool, wireless);
        QFETCH(bool, connected);
        QFETCH(ConnectionType, type);
        const NetworkConnectionInfo info =
            NetworkAdapterService::connectionInfo(LinkKinds{wired, wireless});
        QCOMPARE(info.isConnected, connected);
        QCOMPARE(info.connectionType, type);
    }

    void connectionStreamFollowsTheLinks()
    {
        // The later objects hold pointers to the earlier ones. This order of declaration destroys
        // the adapter service first and the interface list last.
        FixedNetworkInterfaces interfaces({interface("eth0", InterfaceKind::wired, "198.18.0.5")});
        Connectivity connectivity(&interfaces);
        NetworkAdapterService adapters(&connectivity, &interfaces);
        QSignalSpy changes(&adapters, &NetworkAdapterService::connectionChanged);
        QCOMPARE(adapters.getConnectionInfo().connectionType, ConnectionType::ethernet);

        interfaces.setInterfaces({interface("wlan0", InterfaceKind::wireless, "198.18.0.6")});
        // The changes are counted below without running an event loop, so refresh() has to emit
        // them before it returns.
        connectivity.refresh();
        interfaces.setInterfaces({});
        connectivity.refresh();
        connectivity.refresh(); // no change: nothing emitted

        // Three refreshes give two signals: ethernet to wifi, then wifi to none. The third finds
        // the state unchanged.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).value<NetworkConnectionInfo>().connectionType,
                 ConnectionType::wifi);
        QVERIFY(!changes.at(1).at(0).value<NetworkConnectionInfo>().isConnected);
        QCOMPARE(adapters.connectionTypeName(), QStringLiteral("none"));
    }

    void discovery_data()
    {
        QTest::addColumn<QList<int>>("kiosks");
        QTest::addColumn<QList<int>>("notFound"); // answer 404
        QTest::addColumn<QList<int>>("silent");   // accept, never answer
        QTest::addColumn<int>("remembered");      // 0: none
        QTest::addColumn<int>("expected");        // 0: none
        QTest::addColumn<bool>("fullScan");

        QTest::newRow("kiosk at 110: priority probe only")
            << QList<int>{110} << QList<int>{} << QList<int>{} << 0 << 110 << false;
        // The kiosks are started as 120, then 101, yet 101 is expected, so the choice does not
        // follow the order in which the fakes were started. The 30 and 7 row checks the same for
        // the full scan.
        QTest::newRow("kiosks at 120 and 101 → 101")
            << QList<int>{120, 101} << QList<int>{} << QList<int>{} << 0 << 101 << false;
        QTest::newRow("kiosk at 50 after the full scan")
            << QList<int>{50} << QList<int>{} << QList<int>{} << 0 << 50 << true;
        QTest::newRow("kiosks at 30 and 7 → 7")
            << QList<int>{30, 7} << QList<int>{} << QList<int>{} << 0 << 7 << true;
        QTest::newRow("a 404 host is not taken")
            << QList<int>{102} << QList<int>{100} << QList<int>{} << 0 << 102 << false;
        // A host that answers with 404 does not end the search. The priority addresses yield no
        // kiosk, the full scan runs too, and the result stays empty.
        QTest::newRow("only a 404 host")
            << QList<int>{} << QList<int>{100} << QList<int>{} << 0 << 0 << true;
        // One silent host is met early, at 100, and one beside the kiosk, at 61. Each holds its
        // probe until the 300 ms answer time-out, and 60 must still be found.
        QTest::newRow("silent hosts end their probes")
            << QList<int>{60} << QList<int>{} << QList<int>{100, 61} << 0 << 60 << true;
        // Host 101 would be found by the priority probe, but the remembered 70 is asked first and
        // its answer ends the search.
        QTest::newRow("the remembered kiosk first")
            << QList<int>{70, 101} << QList<int>{} << QList<int>{} << 70 << 70 << false;
        // Nothing listens on 80, so the search falls back to the priority addresses and finds 110
        // without a full scan.
        QTest::newRow("a remembered address that does not answer")
            << QList<int>{110} << QList<int>{} << QList<int>{} << 80 << 110 << false;
    }

    void discovery()
    {
        QFETCH(QList<int>, kiosks);
        QFETCH(QList<int>, notFound);
        QFETCH(QList<int>, silent);
        QFETCH(int, remembered);
        QFETCH(int, expected);
        QFETCH(bool, fullScan);

        for (int number : kiosks)
            QVERIFY2(addHost(number, 200), qPrintable(host(number)));
        for (int number : notFound)
            QVERIFY(addHost(number, 404));
        for (int number : silent)
            QVERIFY(addHost(number, 200, true));
        // Stored before the search starts, since initialize() has to find it. With 0 the key stays
        // absent, as init() left it.
        if (remembered)
            SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(),
                                               host(remembered));

        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        // Attached before initialize(), so that the first probe is recorded too.
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);

        // Runs the event loop until the whole search has ended, so the checks below see its final
        // state.
        QCoro::waitFor(service.initialize());

        QCOMPARE(service.kioskServerIPText(), expected ? host(expected) : QString());
        QVERIFY(service.ethernetConnected());
        QVERIFY(!service.isDiscovering());
        QStringList probed;
        for (const QList<QVariant> &probe : probes)
            probed << probe.at(0).toString();
        // Host 1 is probed only by the full scan.
        QCOMPARE(probed.contains(host(1)), fullScan);
        // The second condition keeps out rows where both values are 0. With 70 remembered and
        // expected, the list must hold that one address; with 80 remembered and 110 expected, this
        // check does not apply.
        if (remembered == expected && remembered)
            QCOMPARE(probed, QStringList{host(remembered)});
        // The kiosk found becomes the remembered one, also where another was stored before: in the
        // last row 110 replaces 80.
        if (expected)
            QCOMPARE(NetworkDetectionService::rememberedAddress().value_or(QString()),
                     host(expected));
    }

    void linksClearAndRestoreTheAddress()
    {
        QVERIFY(addHost(110, 200));
        // A copy of the default list, so that unplugging here leaves m_interfaces alone.
        FixedNetworkInterfaces interfaces(m_interfaces.list());
        Connectivity connectivity(&interfaces);
        NetworkDetectionService service(&connectivity, &interfaces);
        configure(service);
        QCoro::waitFor(service.initialize());
        // A second search (the setup screen) reuses the subscription.
        QCoro::waitFor(service.initialize());
        QCOMPARE(service.kioskServerIPText(), host(110));
        // Created after both initial searches, so it counts just the searches that the returning
        // link starts.
        QSignalSpy discoveries(&service, &NetworkDetectionService::discoveryFinished);

        interfaces.setInterfaces({});
        connectivity.refresh();
        // Checked with no wait: losing the link has to clear the address within refresh().
        QCOMPARE(service.kioskServerIPText(), QString());
        QVERIFY(!service.ethernetConnected());

        interfaces.setInterfaces(m_interfaces.list());
        connectivity.refresh();
        // Getting the address back takes a new search, which runs in the event loop, hence the
        // wait of up to five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(service.kioskServerIPText(), host(110), 5000);
        // Gives a second search time to finish. Had the two initialize() calls each subscribed to
        // link changes, the count below would be 2.
        QTest::qWait(100);
        QCOMPARE(discoveries.count(), 1);
    }

    void withoutALinkNothingIsProbed()
    {
        // A kiosk stands ready on a priority address inside the scan scope, so the missing link is
        // the one thing that can keep it from being found.
        QVERIFY(addHost(110, 200));
        FixedNetworkInterfaces interfaces({interface("lo", InterfaceKind::loopback, "127.0.0.1")});
        Connectivity connectivity(&interfaces);
        NetworkDetectionService service(&connectivity, &interfaces);
        configure(service);
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);
        QCoro::waitFor(service.initialize());
        QCOMPARE(probes.count(), 0);
        QVERIFY(!service.kioskServerIP().has_value());
        // Checks from the kiosk's side as well, independently of the service's own signal.
        QCOMPARE(m_hosts.front()->requestCount(), 0);
    }

    void theRediscoveryTimerStopsOnceAnAddressIsKnown()
    {
        // No kiosk at start: the timer keeps looking until one appears.
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        // Set before initialize(), so that the first interval is already short and the test does
        // not wait for the service's default.
        service.setRediscoveryIntervalMs(50);
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.kioskServerIP().has_value());
        QVERIFY(addHost(104, 200));
        QTRY_COMPARE_WITH_TIMEOUT(service.kioskServerIPText(), host(104), 10000);
        // The spy starts once the address is known. The 300 ms wait spans six intervals of 50 ms,
        // so a timer still running would have probed again.
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);
        QTest::qWait(300);
        QCOMPARE(probes.count(), 0);
    }

    void theClientFollowsTheOneKioskAddress()
    {
        QVERIFY(addHost(110, 200));
        QVERIFY(addHost(111, 404));
        // Host 111 answers 404 for the categories, so discovery passes it over, but 200 for the
        // statistics, which is enough for the connection test below. Discovery and connection test
        // can therefore disagree about this host.
        m_hosts.back()->setAnswer("GET", "/api/statistics", 200, "{}");
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        HttpClientService client;
        client.setPort(m_port);
        // Attached before the search, so the address found at 110 reaches the client without
        // another call.
        service.attachClient(&client);

        QCoro::waitFor(service.initialize());
        QCOMPARE(client.kioskIp(), host(110));

        // A successful connection test elsewhere (the setup screen) makes
        // that address the current one, and remembers it.
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        client.testConnection(host(111));
        QVERIFY(tested.wait(3000));
        // The second signal argument tells whether the test succeeded.
        QVERIFY(tested.first().at(1).toBool());
        QCOMPARE(service.kioskServerIPText(), host(111));
        QCOMPARE(NetworkDetectionService::rememberedAddress().value_or(QString()), host(111));

        // A failed one changes nothing but the client's own address.
        tested.clear();
        // Nothing listens on 112. The list of signals was cleared first, because first() would
        // otherwise still return the successful test of 111.
        client.testConnection(host(112));
        QVERIFY(tested.wait(3000));
        QVERIFY(!tested.first().at(1).toBool());
        QCOMPARE(service.kioskServerIPText(), host(111));
        QCOMPARE(client.kioskIp(), host(112));
    }

    void theProcessWideClientFollowsWhicheverIsUsedFirst()
    {
        // The client is used first (a screen), the discovery after it: they
        // are linked all the same.
        QVERIFY(addHost(103, 404));
        m_hosts.back()->setAnswer("GET", "/api/statistics", 200, "{}");
        HttpClientService &client = HttpClientService::instance();
        // The shared client has not been through a setup of this test, so it needs the port here.
        client.setPort(m_port);
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        client.testConnection(host(103));
        QVERIFY(tested.wait(3000));
        NetworkDetectionService &service = NetworkDetectionService::instance();
        // The service is asked for after the connection test has ended and must still know the
        // address, so it cannot depend on having seen the signal.
        QCOMPARE(service.kioskServerIPText(), host(103));

        // The other direction: an address given to the service reaches the client. No fake listens
        // on 104, so the address is taken over without a probe having succeeded.
        service.useKioskAddress(host(104));
        QCOMPARE(client.kioskIp(), host(104));
        QCOMPARE(NetworkDetectionService::rememberedAddress().value_or(QString()), host(104));
    }
};

QTEST_GUILESS_MAIN(TestNetworkDetection)
#include "tst_network_detection.moc"
