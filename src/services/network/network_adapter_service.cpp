/*
 * Reports whether the device is linked and by which kind of link, and picks the device's own IPv4
 * address from the interface list. Link state isn't cached: each question, and each change signal
 * from the monitor, reads the monitor again and maps the result through one static function. The
 * address search is separate from that and works on a list passed in, so it can run on made-up
 * interfaces.
 */
#include "services/network/network_adapter_service.h"

#include "platform/diagnostics.h"

#include <exception>

namespace velmo {

namespace {

bool usableAddress(const QHostAddress &ip)
{
    return ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() &&
           !ip.isLinkLocal() && !ip.isNull();
}

// The interface's own address order decides. No usable address gives nullopt, which lets the
// caller go on to its next interface.
std::optional<QString> firstAddress(const NetworkInterfaceInfo &interface)
{
    for (const InterfaceAddress &address : interface.ipv4) {
        if (usableAddress(address.ip))
            return address.ip.toString();
    }
    return std::nullopt;
}

// The match is case-sensitive, so callers must lower the name first: "Ethernet 2" matches as
// "ethernet 2", and "eth0" by the shorter text.
bool namedWired(const QString &lowerName)
{
    return lowerName.contains(QLatin1String("ethernet")) ||
           lowerName.contains(QLatin1String("eth"));
}

bool namedWireless(const QString &lowerName)
{
    return lowerName.contains(QLatin1String("wifi")) ||
           lowerName.contains(QLatin1String("wi-fi")) || lowerName.contains(QLatin1String("wlan"));
}

} // namespace

NetworkAdapterService &NetworkAdapterService::instance()
{
    // Allocated once and never deleted, so it isn't torn down with the static objects at exit.
    static NetworkAdapterService *service = new NetworkAdapterService;
    return *service;
}

// The subscription is made through this->connectivity() because the parameter of the same name
// hides the method. The pointers are stored before that call, which needs them to choose between
// the given monitor and the process-wide one.
NetworkAdapterService::NetworkAdapterService(Connectivity *connectivity,
                                             NetworkInterfaces *interfaces, QObject *parent)
    : QObject(parent), m_connectivity(connectivity), m_interfaces(interfaces)
{
    // Each change of the links is read anew, in the order of the changes.
    connect(&this->connectivity(), &Connectivity::changed, this,
            [this] { emit connectionChanged(getConnectionInfo()); });
}

Connectivity &NetworkAdapterService::connectivity() const
{
    return m_connectivity ? *m_connectivity : Connectivity::instance();
}

NetworkInterfaces &NetworkAdapterService::interfaces() const
{
    return m_interfaces ? *m_interfaces : NetworkInterfaces::instance();
}

NetworkConnectionInfo NetworkAdapterService::connectionInfo(LinkKinds kinds)
{
    NetworkConnectionInfo info;
    // With both links up the type is ethernet, since wired is tested first; isConnected is false
    // exactly when the type is none.
    info.isConnected = kinds.wired || kinds.wireless;
    info.connectionType = kinds.wired      ? ConnectionType::ethernet
                          : kinds.wireless ? ConnectionType::wifi
                                           : ConnectionType::none;
    return info;
}

NetworkConnectionInfo NetworkAdapterService::getConnectionInfo() const
{
    return connectionInfo(connectivity().kinds());
}

QString NetworkAdapterService::connectionTypeName() const
{
    switch (getConnectionInfo().connectionType) {
    case ConnectionType::ethernet:
        return QStringLiteral("ethernet");
    case ConnectionType::wifi:
        return QStringLiteral("wifi");
    case ConnectionType::none:
        break;
    }
    return QStringLiteral("none");
}

std::optional<QString>
NetworkAdapterService::localAddress(const QList<NetworkInterfaceInfo> &interfaces)
{
    // Wired first, then wireless, by name or by the system's report; then
    // any interface at all.
    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (namedWired(interface.name.toLower()) || interface.kind == InterfaceKind::wired) {
            if (const auto address = firstAddress(interface))
                return address;
        }
    }
    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (namedWireless(interface.name.toLower()) || interface.kind == InterfaceKind::wireless) {
            if (const auto address = firstAddress(interface))
                return address;
        }
    }
    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (const auto address = firstAddress(interface))
            return address;
    }
    return std::nullopt;
}

std::optional<QString> NetworkAdapterService::_getLocalIP() const
{
    try {
        // A failing interface listing is logged and then looks to the caller just like a device
        // without an address.
        return localAddress(interfaces().list());
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error getting local IP: ") + errorText(error));
    }
    return std::nullopt;
}

} // namespace velmo
