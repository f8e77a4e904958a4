#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmo {

// The kind of link an interface gives, as the system reports it.
enum class InterfaceKind { wired, wireless, loopback, other };

struct InterfaceAddress
{
    QHostAddress ip;
    int prefixLength = -1; // -1 when the system does not say
};

// One network interface of the machine.
struct NetworkInterfaceInfo
{
    // The name people see: "Ethernet", "Wi-Fi 2" on Windows; "eth0",
    // "enp3s0", "wlan0" on Linux.
    QString name;
    InterfaceKind kind = InterfaceKind::other;
    bool up = false;
    bool running = false;
    QList<InterfaceAddress> ipv4; // IPv4 addresses only, in the system's order
};

// Lists the machine's network interfaces. Production reads QNetworkInterface;
// tests put a fixed list in its place.
class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;
    // Interfaces and their addresses in the order the system lists them.
    virtual QList<NetworkInterfaceInfo> list() const;

    // The process-wide lister: the system's, or the one set for tests.
    static NetworkInterfaces &instance();
    // Replaces the process-wide lister; nullptr restores the system's. The
    // caller keeps ownership.
    static void setInstance(NetworkInterfaces *interfaces);
};

// A list given in advance (tests).
class FixedNetworkInterfaces : public NetworkInterfaces
{
public:
    FixedNetworkInterfaces() = default;
    explicit FixedNetworkInterfaces(QList<NetworkInterfaceInfo> interfaces)
        : m_interfaces(std::move(interfaces))
    {
    }
    void setInterfaces(QList<NetworkInterfaceInfo> interfaces)
    {
        m_interfaces = std::move(interfaces);
    }
    QList<NetworkInterfaceInfo> list() const override { return m_interfaces; }

private:
    QList<NetworkInterfaceInfo> m_interfaces;
};

// The kind of a system interface from its type, its loopback flag and its
// name. Linux reports some wireless adapters as Ethernet; their names
// ("wlan0", "wlp2s0") tell them apart.
InterfaceKind classifyInterface(QNetworkInterface::InterfaceType type, bool loopback,
                                const QString &name);

// The /24 base of a dotted IPv4 address ("192.168.1" for "192.168.1.37"),
// or an empty text when the address does not have four parts.
QString subnetBase(const QString &address);

// One /24 subnet that a probe covers, with the device's own addresses on it
// (the probes that skip the device's own address skip each of these).
struct ScanSubnet
{
    QString base;             // "192.168.1"
    QStringList ownAddresses; // may be empty

    QString hostAddress(int host) const { return base + QLatin1Char('.') + QString::number(host); }
    bool isOwnAddress(const QString &address) const { return ownAddresses.contains(address); }
    bool operator==(const ScanSubnet &) const = default;
};

// The bases named by VELMO_SCAN_SUBNETS (comma-separated, for example
// "127.0.0" or "127.0.0,127.0.1"; "a.b.c.0" and "a.b.c.0/24" are read as
// "a.b.c"), in order and without repeats; entries that are not a base are
// left out with a warning. None when the variable is not set. A variable
// set but naming no valid base gives an empty list: nothing is scanned.
std::optional<QStringList> scanSubnetOverride();

// Which interfaces an unrestricted scan covers.
using InterfaceFilter = std::function<bool(const NetworkInterfaceInfo &)>;

// The subnets every subnet probe covers. With VELMO_SCAN_SUBNETS set, its
// bases and nothing else; the device's own addresses on them are taken from
// every listed interface. Unset, the /24 of each IPv4, non-loopback address
// of the interfaces `covers` keeps, interface by interface; a subnet reached
// by several addresses is covered once, with all of them as own addresses.
QList<ScanSubnet> scanScope(const QList<NetworkInterfaceInfo> &interfaces,
                            const InterfaceFilter &covers);

} // namespace velmo
