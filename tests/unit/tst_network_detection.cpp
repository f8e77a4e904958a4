// Network adapters and kiosk discovery: which interfaces count, the link
// information, and discovery against fake hosts on loopback addresses
// (127.0.0.x on one free port): kiosks that answer the discovery line, a
// kiosk that only shows its menu, and hosts that are not the kiosk (a web
// server answering 200 to everything, an empty menu, a 404, a silent host,
// another device). Then what the device remembers (only where a read of
// the kiosk worked) and how it finds a kiosk that moved or came back.

#include "fakes/fake_kiosk_http.h"
#include "fakes/fake_web_server.h"
#include "models/category.h"
#include "platform/connectivity.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_adapter_service.h"
#include "services/network/network_detection_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

using namespace velmo;
using velmo::test::FakeKioskHttp;
using velmo::test::FakeWebServer;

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

// The kiosk's menu as its server sends it.
QByteArray kioskCategories()
{
    Category category;
    category.id = QStringLiteral("cat_1");
    category.nameFr = QStringLiteral("Burgers");
    category.nameEn = QStringLiteral("Burgers");
    category.nameAr = QStringLiteral("برغر");
    category.sortOrder = 1;
    return QJsonDocument(QJsonArray{category.toJson()}).toJson(QJsonDocument::Compact);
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

    // The fake hosts of one case, by their host number.
    std::map<int, std::unique_ptr<QObject>> m_hosts;

    // A host of one of these kinds at 127.0.0.<number>:
    //  kiosk    answers the discovery line as the kiosk, its menu is empty
    //  menu     a kiosk that does not answer the line: its categories
    //  empty    no line, an empty list of categories
    //  shape    no line, a list of something other than categories
    //  404      no line, 404 to the categories
    //  silent   accepts, never answers
    //  kitchen  answers the line as another device of the restaurant
    //  web      200 and "[]" to everything, the line too
    //  html     200 and a page to everything
    bool addHost(int number, const QString &kind)
    {
        if (kind == QLatin1String("web") || kind == QLatin1String("html")) {
            auto server = std::make_unique<FakeWebServer>(
                kind == QLatin1String("web") ? QByteArray("[]")
                                             : QByteArray("<html>It works</html>"));
            if (!server->listen(QHostAddress(host(number)), m_port))
                return false;
            m_hosts[number] = std::move(server);
            return true;
        }
        auto fake = std::make_unique<FakeKioskHttp>();
        if (!fake->listen(QHostAddress(host(number)), m_port))
            return false;
        if (kind == QLatin1String("kiosk")) {
            fake->setDiscoveryAnswer("VELMO_APP:KIOSK:Borne " + QByteArray::number(number) + '\n');
            fake->setAnswer("GET", "/api/categories", 200, "[]");
        } else if (kind == QLatin1String("menu")) {
            fake->setAnswer("GET", "/api/categories", 200, kioskCategories());
        } else if (kind == QLatin1String("empty")) {
            fake->setAnswer("GET", "/api/categories", 200, "[]");
        } else if (kind == QLatin1String("shape")) {
            fake->setAnswer("GET", "/api/categories", 200, R"([{"id": 1, "title": "News"}])");
        } else if (kind == QLatin1String("404")) {
            fake->setAnswer("GET", "/api/categories", 404, "{}");
        } else if (kind == QLatin1String("silent")) {
            fake->setDiscoveryAnswer("VELMO_APP:KIOSK:Borne\n");
            fake->setAnswer("GET", "/api/categories", 200, kioskCategories());
            fake->setSilent(true);
        } else if (kind == QLatin1String("kitchen")) {
            fake->setDiscoveryAnswer("VELMO_APP:KITCHEN:Cuisine 1\n");
            fake->setAnswer("GET", "/api/categories", 200, "[]");
        } else {
            return false;
        }
        fake->setAnswer("GET", "/api/orders", 200, "[]");
        m_hosts[number] = std::move(fake);
        return true;
    }

    FakeKioskHttp *fakeAt(int number)
    {
        const auto found = m_hosts.find(number);
        return found == m_hosts.end() ? nullptr
                                      : dynamic_cast<FakeKioskHttp *>(found->second.get());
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

    void configure(HttpClientService &client)
    {
        client.setPort(m_port);
        client.setRequestTimeoutMs(1000);
    }

    // A read of a staff screen: the orders.
    static void read(HttpClientService &client) { QCoro::waitFor(client.fetchOrdersFromKiosk()); }

    static QString remembered()
    {
        return NetworkDetectionService::rememberedAddress().value_or(QString());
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
            << QList{lo, interface("docker0", InterfaceKind::other, "198.18.99.1")}
            << QStringList{};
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
        QTest::newRow("wired before wireless")
            << QList{lo, interface("wlan0", InterfaceKind::wireless, "198.18.1.2"),
                     interface("eth0", InterfaceKind::wired, "198.18.2.3")}
            << "198.18.2.3";
        QTest::newRow("Wi-Fi before another kind")
            << QList{interface("docker0", InterfaceKind::other, "198.18.99.1"),
                     interface("Wi-Fi", InterfaceKind::wireless, "198.18.1.2")}
            << "198.18.1.2";
        QTest::newRow("any interface at last")
            << QList{lo, interface("docker0", InterfaceKind::other, "198.18.99.1")}
            << "198.18.99.1";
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
        QTest::addColumn<QStringList>("hosts"); // "<number>:<kind>" (see addHost)
        QTest::addColumn<int>("remembered");    // 0: none
        QTest::addColumn<int>("expected");      // 0: none
        QTest::addColumn<bool>("fullScan");

        QTest::newRow("kiosk at 110: priority probe only")
            << QStringList{"110:kiosk"} << 0 << 110 << false;
        QTest::newRow("kiosks at 120 and 101 → 101")
            << QStringList{"120:kiosk", "101:kiosk"} << 0 << 101 << false;
        QTest::newRow("kiosk at 50 after the full scan")
            << QStringList{"50:kiosk"} << 0 << 50 << true;
        QTest::newRow("kiosks at 30 and 7 → 7")
            << QStringList{"30:kiosk", "7:kiosk"} << 0 << 7 << true;
        QTest::newRow("a kiosk that does not answer the line, by its menu")
            << QStringList{"103:menu"} << 0 << 103 << false;
        QTest::newRow("a 404 host is not taken")
            << QStringList{"102:kiosk", "100:404"} << 0 << 102 << false;
        QTest::newRow("only a 404 host") << QStringList{"100:404"} << 0 << 0 << true;
        QTest::newRow("a web server answering 200 to everything is not the kiosk")
            << QStringList{"100:web", "101:html", "50:kiosk"} << 0 << 50 << true;
        QTest::newRow("only web servers") << QStringList{"100:web", "40:html"} << 0 << 0 << true;
        QTest::newRow("an empty menu or another list is not enough")
            << QStringList{"100:empty", "101:shape", "40:menu"} << 0 << 40 << true;
        QTest::newRow("another device's answer is not the kiosk's")
            << QStringList{"100:kitchen", "52:kiosk"} << 0 << 52 << true;
        QTest::newRow("silent hosts end their probes")
            << QStringList{"60:kiosk", "100:silent", "61:silent"} << 0 << 60 << true;
        QTest::newRow("the remembered kiosk first")
            << QStringList{"70:kiosk", "101:kiosk"} << 70 << 70 << false;
        QTest::newRow("a remembered address that does not answer")
            << QStringList{"110:kiosk"} << 80 << 110 << false;
        QTest::newRow("a remembered web server is not taken")
            << QStringList{"100:web", "104:kiosk"} << 100 << 104 << false;
    }

    void discovery()
    {
        QFETCH(QStringList, hosts);
        QFETCH(int, remembered);
        QFETCH(int, expected);
        QFETCH(bool, fullScan);

        for (const QString &entry : hosts) {
            const int number = entry.section(u':', 0, 0).toInt();
            QVERIFY2(addHost(number, entry.section(u':', 1)), qPrintable(entry));
        }
        if (remembered)
            SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(),
                                               host(remembered));

        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);

        QCoro::waitFor(service.initialize());

        QCOMPARE(service.kioskServerIPText(), expected ? host(expected) : QString());
        QVERIFY(service.ethernetConnected());
        QVERIFY(!service.isDiscovering());
        QStringList probed;
        for (const QList<QVariant> &probe : probes)
            probed << probe.at(0).toString();
        // Host 1 is probed only by the full scan.
        QCOMPARE(probed.contains(host(1)), fullScan);
        if (remembered == expected && remembered)
            QCOMPARE(probed, QStringList{host(remembered)});
        // Finding is not remembering: only a read there is.
        QCOMPARE(this->remembered(), remembered ? host(remembered) : QString());
        if (expected) {
            HttpClientService client;
            configure(client);
            service.attachClient(&client);
            QCOMPARE(client.kioskIp(), host(expected));
            read(client);
            QCOMPARE(this->remembered(), host(expected));
        }
    }

    // What a read at the current kiosk address makes of it: remembered for
    // the next start only when it answered with the kiosk's data, counted
    // as a failed read when the answer is not the kiosk's.
    void whatAReadTells_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("failed");

        QTest::newRow("the kiosk's categories")
            << QByteArray("GET") << QByteArray("/api/categories") << 200 << kioskCategories()
            << true << false;
        QTest::newRow("an empty list of orders") << QByteArray("GET") << QByteArray("/api/orders")
                                                 << 200 << QByteArray("[]") << true << false;
        QTest::newRow("the kiosk's figures")
            << QByteArray("GET") << QByteArray("/api/statistics") << 200
            << QByteArray(R"({"todayRevenue": 0, "totalOrders": 4})") << true << false;
        QTest::newRow("an object without figures")
            << QByteArray("GET") << QByteArray("/api/statistics") << 200
            << QByteArray(R"({"status": "ok"})") << false << true;
        QTest::newRow("a page instead of orders")
            << QByteArray("GET") << QByteArray("/api/orders") << 200 << QByteArray("<html></html>")
            << false << true;
        QTest::newRow("an object instead of categories")
            << QByteArray("GET") << QByteArray("/api/categories") << 200
            << QByteArray(R"({"categories": []})") << false << true;
        QTest::newRow("entries that are not orders")
            << QByteArray("GET") << QByteArray("/api/orders") << 200
            << QByteArray(R"([{"id": "x"}])") << false << true;
        QTest::newRow("the kiosk's refusal")
            << QByteArray("GET") << QByteArray("/api/orders") << 404
            << QByteArray(R"({"error": "Not found"})") << false << false;
        QTest::newRow("another server's 404") << QByteArray("GET") << QByteArray("/api/orders")
                                              << 404 << QByteArray("Not Found") << false << true;
        QTest::newRow("a write the kiosk took")
            << QByteArray("POST") << QByteArray("/api/products") << 200
            << QByteArray(R"({"success": true})") << false << false;
    }

    void whatAReadTells()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, remembered);
        QFETCH(bool, failed);

        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        fakeAt(110)->setAnswer(method, path, status, body);
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        // Only the read of the case: no check of the service's own.
        service.setCheckDelayMs(60000);
        HttpClientService client;
        configure(client);
        service.attachClient(&client);
        QCoro::waitFor(service.initialize());
        QCOMPARE(client.kioskIp(), host(110));

        const QByteArray sent = method == "GET" ? QByteArray() : QByteArray("{}");
        QCoro::waitFor(client.send(method, QString::fromLatin1(path), sent));
        QCOMPARE(this->remembered(), remembered ? host(110) : QString());
        QCOMPARE(service.failedReads(), failed ? 1 : 0);
        QCOMPARE(service.kioskServerIPText(), host(110));
    }

    // A web server answering 200 to everything, with any body: never the
    // kiosk, whether discovery meets it, the setup screen tries it or the
    // client is pointed at it, and never remembered.
    void aWebServerIsNeverTakenNorRemembered_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("page") << QByteArray("<html><body>It works</body></html>");
        QTest::newRow("list of something else") << QByteArray(R"([{"id": "1"}])");
    }

    void aWebServerIsNeverTakenNorRemembered()
    {
        QFETCH(QByteArray, body);
        FakeWebServer web(body);
        QVERIFY(web.listen(QHostAddress(host(100)), m_port));
        QVERIFY(addHost(60, QStringLiteral("kiosk")));
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        service.setCheckDelayMs(60000);
        HttpClientService client;
        configure(client);
        service.attachClient(&client);

        QCoro::waitFor(service.initialize());
        QCOMPARE(service.kioskServerIPText(), host(60));
        QVERIFY(web.answered() > 0);

        // The setup screen's connection test there fails and changes
        // nothing; the client's reads there count nowhere.
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        client.testConnection(host(100));
        QVERIFY(tested.wait(3000));
        QVERIFY(!tested.first().at(1).toBool());
        for (const char *path : {"/api/categories", "/api/orders", "/api/statistics"})
            QCoro::waitFor(client.send("GET", QString::fromLatin1(path)));
        QCOMPARE(service.kioskServerIPText(), host(60));
        QCOMPARE(remembered(), QString());
        QCOMPARE(service.failedReads(), 0);

        // Remembered by hand: a next start does not take it either.
        SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(),
                                           host(100));
        NetworkDetectionService next(&connectivity, &m_interfaces);
        configure(next);
        QCoro::waitFor(next.initialize());
        QCOMPARE(next.kioskServerIPText(), host(60));
    }

    // The kiosk stops answering at its address; three failed reads in a
    // row (the screen's and the device's own checks) start a search, which
    // keeps the address until a kiosk answers: at a new address (a new
    // DHCP lease) or at the old one (a restart).
    void aKioskThatMovesIsFoundAgain_data()
    {
        QTest::addColumn<int>("to");          // where it answers again
        QTest::addColumn<int>("screenReads"); // reads of the screen after the move

        QTest::newRow("to a host of the full scan, the screen reading") << 77 << 3;
        QTest::newRow("to a likely host, one read of the screen only") << 120 << 1;
        QTest::newRow("back at its address after a restart") << 110 << 3;
    }

    void aKioskThatMovesIsFoundAgain()
    {
        QFETCH(int, to);
        QFETCH(int, screenReads);

        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        service.setCheckDelayMs(20);
        service.setRediscoveryIntervalMs(100);
        HttpClientService client;
        configure(client);
        service.attachClient(&client);
        QCoro::waitFor(service.initialize());
        read(client);
        QCOMPARE(remembered(), host(110));
        QSignalSpy changes(&service, &NetworkDetectionService::kioskServerIPChanged);
        QSignalSpy searches(&service, &NetworkDetectionService::searchingAgainChanged);

        // Gone: refused at once. The screen's reads, then the device's own
        // checks, make three failures in a row.
        m_hosts.erase(110);
        for (int i = 0; i < screenReads; ++i)
            read(client);
        QTRY_VERIFY_WITH_TIMEOUT(service.isSearchingAgain(), 5000);
        // The search finds nothing yet: the address stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(!service.isDiscovering(), 5000);
        QCOMPARE(service.kioskServerIPText(), host(110));
        QCOMPARE(changes.count(), 0);

        QVERIFY(addHost(to, QStringLiteral("kiosk")));
        QTRY_VERIFY_WITH_TIMEOUT(!service.isSearchingAgain(), 10000);
        QCOMPARE(service.kioskServerIPText(), host(to));
        QCOMPARE(client.kioskIp(), host(to));
        // One change at most, straight to the kiosk: nothing in between.
        QCOMPARE(changes.count(), to == 110 ? 0 : 1);
        QCOMPARE(searches.count(), 2);
        QCOMPARE(service.failedReads(), 0);

        // The remembered address follows the first read there.
        read(client);
        QCOMPARE(remembered(), host(to));
        QVERIFY(fakeAt(to)->requestCount("/api/orders") >= 1);
    }

    // Failures count only in a row and only at the current address.
    void aSearchNeedsThreeFailedReadsInARow_data()
    {
        // The answers in turn: 0 a page (not the kiosk), 1 an empty list
        // (the kiosk's form).
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("searching");

        QTest::newRow("three not the kiosk") << QList<int>{0, 0, 0} << true;
        QTest::newRow("two, then the kiosk, then two") << QList<int>{0, 0, 1, 0, 0} << false;
        QTest::newRow("two") << QList<int>{0, 0} << false;
    }

    void aSearchNeedsThreeFailedReadsInARow()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, searching);

        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        QList<QByteArray> bodies;
        for (int kiosk : statuses)
            bodies << (kiosk ? QByteArray("[]") : QByteArray("<html></html>"));
        fakeAt(110)->setAnswers("GET", "/api/orders", 200, bodies);
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        service.setCheckDelayMs(60000);
        HttpClientService client;
        configure(client);
        service.attachClient(&client);
        QCoro::waitFor(service.initialize());

        for (qsizetype i = 0; i < statuses.size(); ++i)
            read(client);
        QCOMPARE(service.isSearchingAgain(), searching);

        // Failed reads elsewhere (the client pointed at another address)
        // are not the current kiosk's.
        if (!searching) {
            client.setKioskIp(host(111));
            for (int i = 0; i < 3; ++i)
                read(client);
            QVERIFY(!service.isSearchingAgain());
            QCOMPARE(service.kioskServerIPText(), host(110));
        }
    }

    void linksClearAndRestoreTheAddress()
    {
        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        FixedNetworkInterfaces interfaces(m_interfaces.list());
        Connectivity connectivity(&interfaces);
        NetworkDetectionService service(&connectivity, &interfaces);
        configure(service);
        QCoro::waitFor(service.initialize());
        // A second search (the setup screen) reuses the subscription.
        QCoro::waitFor(service.initialize());
        QCOMPARE(service.kioskServerIPText(), host(110));
        QSignalSpy discoveries(&service, &NetworkDetectionService::discoveryFinished);

        interfaces.setInterfaces({});
        connectivity.refresh();
        QCOMPARE(service.kioskServerIPText(), QString());
        QVERIFY(!service.ethernetConnected());

        interfaces.setInterfaces(m_interfaces.list());
        connectivity.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(service.kioskServerIPText(), host(110), 5000);
        QTest::qWait(100);
        QCOMPARE(discoveries.count(), 1);
    }

    void withoutALinkNothingIsProbed()
    {
        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        FixedNetworkInterfaces interfaces({interface("lo", InterfaceKind::loopback, "127.0.0.1")});
        Connectivity connectivity(&interfaces);
        NetworkDetectionService service(&connectivity, &interfaces);
        configure(service);
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);
        QCoro::waitFor(service.initialize());
        QCOMPARE(probes.count(), 0);
        QVERIFY(!service.kioskServerIP().has_value());
        QCOMPARE(fakeAt(110)->requestCount(), 0);
        QCOMPARE(fakeAt(110)->discoveryCount(), 0);
    }

    void theRediscoveryTimerStopsOnceAnAddressIsKnown()
    {
        // No kiosk at start: the timer keeps looking until one appears.
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        service.setRediscoveryIntervalMs(50);
        QCoro::waitFor(service.initialize());
        QVERIFY(!service.kioskServerIP().has_value());
        QVERIFY(addHost(104, QStringLiteral("kiosk")));
        QTRY_COMPARE_WITH_TIMEOUT(service.kioskServerIPText(), host(104), 10000);
        QSignalSpy probes(&service, &NetworkDetectionService::probeStarted);
        QTest::qWait(300);
        QCOMPARE(probes.count(), 0);
    }

    void theClientFollowsTheOneKioskAddress()
    {
        QVERIFY(addHost(110, QStringLiteral("kiosk")));
        QVERIFY(addHost(111, QStringLiteral("404")));
        fakeAt(111)->setAnswer("GET", "/api/statistics", 200, R"({"totalOrders": 2})");
        Connectivity connectivity(&m_interfaces);
        NetworkDetectionService service(&connectivity, &m_interfaces);
        configure(service);
        HttpClientService client;
        configure(client);
        service.attachClient(&client);

        QCoro::waitFor(service.initialize());
        QCOMPARE(client.kioskIp(), host(110));

        // A successful connection test elsewhere (the setup screen) makes
        // that address the current one, and remembers it: the kiosk's
        // figures were read there.
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        client.testConnection(host(111));
        QVERIFY(tested.wait(3000));
        QVERIFY(tested.first().at(1).toBool());
        QCOMPARE(service.kioskServerIPText(), host(111));
        QCOMPARE(remembered(), host(111));

        // A failed one changes nothing but the client's own address.
        tested.clear();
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
        QVERIFY(addHost(103, QStringLiteral("404")));
        fakeAt(103)->setAnswer("GET", "/api/statistics", 200, R"({"totalOrders": 2})");
        HttpClientService &client = HttpClientService::instance();
        configure(client);
        // A plain fake kiosk: the device is taken as one of before pairing.
        client.setRequirePairing(false);
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        client.testConnection(host(103));
        QVERIFY(tested.wait(3000));
        NetworkDetectionService &service = NetworkDetectionService::instance();
        QCOMPARE(service.kioskServerIPText(), host(103));
        QCOMPARE(remembered(), host(103));

        // An address given by hand is used at once, and remembered only
        // once a read there works.
        service.useKioskAddress(host(104));
        QCOMPARE(client.kioskIp(), host(104));
        QCOMPARE(remembered(), host(103));
    }
};

QTEST_GUILESS_MAIN(TestNetworkDetection)
#include "tst_network_detection.moc"
