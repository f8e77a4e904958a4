/*
 * Turns the machine's network interfaces, or an environment setting, into the list of /24 subnets
 * to probe. The lister reads the system through QNetworkInterface and gives each interface a kind;
 * scanScope takes such a list and groups its IPv4 addresses by their first three parts. When the
 * setting is present, its bases alone decide the scope, and the interfaces only supply the
 * device's own addresses on them. A file-level pointer, not owned here, lets another lister stand
 * in for the system's.
 */
#include "platform/network_interfaces.h"

#include "platform/diagnostics.h"
#include "platform/environment.h"

namespace velmo {

namespace {

NetworkInterfaces *g_interfaces = nullptr;

bool isByte(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok);
    // toInt() accepts a sign, so the range check alone would let "+1" and "-0" through.
    return ok && value >= 0 && value <= 255 && !part.startsWith(QLatin1Char('+')) &&
           !part.startsWith(QLatin1Char('-'));
}

// "a.b.c", "a.b.c.0" or "a.b.c.0/24" as the base "a.b.c"; empty otherwise.
QString baseFromSetting(QString entry)
{
    entry = entry.trimmed();
    if (entry.endsWith(QLatin1String("/24")))
        entry.chop(3);
    QStringList parts = entry.split(QLatin1Char('.'));
    if (parts.size() == 4 && parts.last() == QLatin1String("0"))
        parts.removeLast();
    if (parts.size() != 3)
        return {};
    for (const QString &part : parts) {
        if (!isByte(part))
            return {};
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace

QList<NetworkInterfaceInfo> NetworkInterfaces::list() const
{
    QList<NetworkInterfaceInfo> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &system : all) {
        NetworkInterfaceInfo info;
        info.name = system.humanReadableName();
        const auto flags = system.flags();
        // The kind is judged on the system name, not the readable one, because the "wl" prefix
        // test needs names such as "wlan0".
        info.kind = classifyInterface(system.type(), flags.testFlag(QNetworkInterface::IsLoopBack),
                                      system.name());
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        const QList<QNetworkAddressEntry> entries = system.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                info.ipv4.append({entry.ip(), entry.prefixLength()});
        }
        // Interfaces that are down or have no IPv4 address are listed too; choosing among them is
        // left to the caller's filter.
        result.append(info);
    }
    return result;
}

NetworkInterfaces &NetworkInterfaces::instance()
{
    static NetworkInterfaces system;
    // The override is looked up on every call, so a replacement takes effect at once, but it must
    // outlive its use here.
    return g_interfaces ? *g_interfaces : system;
}

void NetworkInterfaces::setInstance(NetworkInterfaces *interfaces)
{
    g_interfaces = interfaces;
}

InterfaceKind classifyInterface(QNetworkInterface::InterfaceType type, bool loopback,
                                const QString &name)
{
    if (loopback || type == QNetworkInterface::Loopback)
        return InterfaceKind::loopback;
    switch (type) {
    case QNetworkInterface::Wifi:
    case QNetworkInterface::Ieee80216:
        return InterfaceKind::wireless;
    case QNetworkInterface::Ethernet:
        // Linux names wireless adapters wlan0, wlp2s0...
        return name.startsWith(QLatin1String("wl")) ? InterfaceKind::wireless
                                                    : InterfaceKind::wired;
    default:
        return InterfaceKind::other;
    }
}

QString subnetBase(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    // Only the number of parts is checked, not their values; "::1" has no dots, gives one part and
    // so an empty base.
    if (parts.size() != 4)
        return {};
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

std::optional<QStringList> scanSubnetOverride()
{
    const std::optional<QString> setting = env::value(env::kScanSubnets);
    // Unset and set-but-useless must stay distinct: nullopt lets scanScope fall back to the
    // interfaces, while an empty list makes it return no subnets.
    if (!setting)
        return std::nullopt;
    QStringList bases;
    const QStringList entries = setting->split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString base = baseFromSetting(entry);
        if (base.isEmpty()) {
            qCWarning(lcNetwork) << "ignoring scan subnet" << entry.trimmed() << "in"
                                 << env::kScanSubnets;
            continue;
        }
        if (!bases.contains(base))
            bases.append(base);
    }
    return bases;
}

QList<ScanSubnet> scanScope(const QList<NetworkInterfaceInfo> &interfaces,
                            const InterfaceFilter &covers)
{
    QList<ScanSubnet> scope;
    // The pointer refers to an element of `scope` and may dangle after the next append, so it is
    // used before the list grows again.
    const auto subnetFor = [&scope](const QString &base) -> ScanSubnet * {
        for (ScanSubnet &subnet : scope) {
            if (subnet.base == base)
                return &subnet;
        }
        return nullptr;
    };
    const auto addOwn = [](ScanSubnet &subnet, const QString &address) {
        if (!subnet.ownAddresses.contains(address))
            subnet.ownAddresses.append(address);
    };

    if (const std::optional<QStringList> bases = scanSubnetOverride()) {
        for (const QString &base : *bases)
            scope.append({base, {}});
        for (const NetworkInterfaceInfo &interface : interfaces) {
            for (const InterfaceAddress &address : interface.ipv4) {
                const QString dotted = address.ip.toString();
                if (ScanSubnet *subnet = subnetFor(subnetBase(dotted)))
                    addOwn(*subnet, dotted);
            }
        }
        return scope;
    }

    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (!covers(interface))
            continue;
        for (const InterfaceAddress &address : interface.ipv4) {
            if (address.ip.protocol() != QAbstractSocket::IPv4Protocol || address.ip.isLoopback())
                continue;
            const QString dotted = address.ip.toString();
            const QString base = subnetBase(dotted);
            if (base.isEmpty())
                continue;
            ScanSubnet *subnet = subnetFor(base);
            if (!subnet) {
                scope.append({base, {}});
                subnet = &scope.last();
            }
            addOwn(*subnet, dotted);
        }
    }
    return scope;
}

} // namespace velmo
