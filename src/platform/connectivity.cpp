/*
 * Polls the interface listing on a timer and reduces it to two flags, wired and wireless. The
 * constructor takes the first reading without a signal; each timeout then runs refresh(), which
 * signals only a difference from the stored flags.
 */
#include "platform/connectivity.h"

namespace velmo {

namespace {

// The kind of link an interface gives, or none: wired and wireless links,
// also when only the Windows adapter name tells.
std::optional<InterfaceKind> linkKind(const NetworkInterfaceInfo &interface)
{
    if (interface.kind == InterfaceKind::wired || interface.kind == InterfaceKind::wireless)
        return interface.kind;
    // Loopback leaves before the name tests, so its name cannot make it count.
    if (interface.kind == InterfaceKind::loopback)
        return std::nullopt;
    if (interface.name.contains(QLatin1String("Wi-Fi")))
        return InterfaceKind::wireless;
    if (interface.name.contains(QLatin1String("Ethernet")))
        return InterfaceKind::wired;
    return std::nullopt;
}

} // namespace

Connectivity &Connectivity::instance()
{
    // Never deleted, so the monitor and its timer are not torn down during static destruction at
    // exit.
    static Connectivity *monitor = new Connectivity;
    return *monitor;
}

Connectivity::Connectivity(NetworkInterfaces *interfaces, QObject *parent)
    : QObject(parent), m_interfaces(interfaces)
{
    m_timer.setInterval(kDefaultPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Connectivity::refresh);
    m_kinds = linkKinds((m_interfaces ? *m_interfaces : NetworkInterfaces::instance()).list());
    m_timer.start();
}

void Connectivity::setPollInterval(int milliseconds)
{
    if (milliseconds == m_timer.interval())
        return;
    m_timer.setInterval(milliseconds);
    emit pollIntervalChanged();
}

LinkKinds Connectivity::linkKinds(const QList<NetworkInterfaceInfo> &interfaces)
{
    LinkKinds kinds;
    for (const NetworkInterfaceInfo &interface : interfaces) {
        if (!interface.up || !interface.running || interface.ipv4.isEmpty())
            continue;
        // Flags are only ever set, so the order of interfaces does not matter.
        if (const std::optional<InterfaceKind> kind = linkKind(interface))
            (*kind == InterfaceKind::wired ? kinds.wired : kinds.wireless) = true;
    }
    return kinds;
}

void Connectivity::refresh()
{
    const LinkKinds kinds =
        linkKinds((m_interfaces ? *m_interfaces : NetworkInterfaces::instance()).list());
    if (kinds == m_kinds)
        return;
    // Stored before the signal, so slots that read kinds() see the new state.
    m_kinds = kinds;
    emit changed();
}

} // namespace velmo
