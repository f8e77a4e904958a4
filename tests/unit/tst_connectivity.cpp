// The device's network links as the kiosk's offline indicator reads them:
// derived from the interface listing, with a change signal.

#include "platform/connectivity.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;

namespace {

// An empty address leaves ipv4 empty, which is how the "no address yet" row describes an interface
// that is up and running but has none.
NetworkInterfaceInfo interface(const QString &name, InterfaceKind kind, bool up, bool running,
                               const QString &address)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.kind = kind;
    info.up = up;
    info.running = running;
    if (!address.isEmpty())
        info.ipv4.append({QHostAddress(address), 24});
    return info;
}

} // namespace

// QTest data columns need the list type known to Qt's meta-type system. The macro specialises a Qt
// template, so it stands at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<velmo::NetworkInterfaceInfo>)

class TestConnectivity : public QObject
{
    Q_OBJECT

private slots:
    void linkKinds_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<bool>("wireless");

        // Up, running and with an address, so only its loopback kind can keep it from counting as
        // a link.
        const auto lo = interface("lo", InterfaceKind::loopback, true, true, "127.0.0.1");
        QTest::newRow("nothing") << QList<NetworkInterfaceInfo>{} << false << false;
        QTest::newRow("loopback only") << QList{lo} << false << false;
        QTest::newRow("eth0 up with an address")
            << QList{lo, interface("eth0", InterfaceKind::wired, true, true, "198.18.3.4")}
            << true << false;
        // Differs from the eth0 row above only in running: being up with an address is not enough.
        QTest::newRow("cable out (up, not running)")
            << QList{interface("eth0", InterfaceKind::wired, true, false, "198.18.3.4")} << false
            << false;
        QTest::newRow("switched off")
            << QList{interface("eth0", InterfaceKind::wired, false, false, "198.18.3.4")} << false
            << false;
        QTest::newRow("no address yet")
            << QList{interface("eth0", InterfaceKind::wired, true, true, QString())} << false
            << false;
        QTest::newRow("wlan0")
            << QList{interface("wlan0", InterfaceKind::wireless, true, true, "198.18.5.6")}
            << false << true;
        // Both entries have kind other, so only their names can tell them apart: "Ethernet 2" must
        // count as wired and "Wi-Fi" as wireless.
        QTest::newRow("Windows names of another kind")
            << QList{interface("Ethernet 2", InterfaceKind::other, true, true, "198.18.3.4"),
                     interface("Wi-Fi", InterfaceKind::other, true, true, "198.18.5.6")}
            << true << true;
        // Same kind other, also up with an address, but here the name matches neither sort of
        // link, so both flags stay false.
        QTest::newRow("a tunnel is no link")
            << QList{interface("tun0", InterfaceKind::other, true, true, "198.18.9.1")} << false
            << false;
    }

    void linkKinds()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(bool, wired);
        QFETCH(bool, wireless);
        const LinkKinds kinds = Connectivity::linkKinds(interfaces);
        QCOMPARE(kinds.wired, wired);
        QCOMPARE(kinds.wireless, wireless);
        QCOMPARE(kinds.none(), !wired && !wireless);
    }

    // The cable goes out and comes back: one change each way, none while
    // nothing changes; the poll finds it without being asked.
    void followsTheListing()
    {
        const auto up = interface("eth0", InterfaceKind::wired, true, true, "198.18.3.4");
        const auto down = interface("eth0", InterfaceKind::wired, true, false, "198.18.3.4");
        // Declared before connectivity, which holds a pointer to it, so that it is destroyed after
        // it.
        FixedNetworkInterfaces interfaces({up});
        Connectivity connectivity(&interfaces);
        QSignalSpy changed(&connectivity, &Connectivity::changed);
        QVERIFY(connectivity.hasLink());
        QVERIFY(connectivity.hasWired());

        connectivity.refresh();
        QCOMPARE(changed.count(), 0);

        interfaces.setInterfaces({down});
        connectivity.refresh();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!connectivity.hasLink());

        // No refresh() this time: the 20 ms poll has to notice the new listing. wait() runs the
        // event loop and succeeds only on a signal emitted after it starts, within 2000 ms.
        interfaces.setInterfaces({up});
        connectivity.setPollInterval(20);
        QVERIFY(changed.wait(2000));
        // One change for down and one for up again; a poll that finds the same listing adds none.
        QCOMPARE(changed.count(), 2);
        QVERIFY(connectivity.hasLink());
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
