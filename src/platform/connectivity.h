#pragma once

#include "platform/network_interfaces.h"

#include <QObject>
#include <QTimer>

namespace velmo {

// The kinds of network link a device has.
struct LinkKinds
{
    bool wired = false;
    bool wireless = false;

    bool none() const { return !wired && !wireless; }
    bool operator==(const LinkKinds &) const = default;
};

// The device's network links: which kinds of link (wired, wireless) are up
// now, and a signal when that changes. Derived from the interface listing
// (the process-wide NetworkInterfaces, or the one given): an interface counts
// when it is up and running, wired or wireless (or named like a Windows
// "Ethernet" / "Wi-Fi" adapter), and has an IPv4 address. The listing is read
// again every pollInterval milliseconds and on refresh().
class Connectivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(bool wired READ hasWired NOTIFY changed)
    Q_PROPERTY(bool wireless READ hasWireless NOTIFY changed)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)

public:
    static constexpr int kDefaultPollIntervalMs = 3000;

    // The process-wide monitor, on the process-wide interface listing.
    static Connectivity &instance();

    // A monitor of its own (tests); a null lister means the process-wide one,
    // looked up at each reading.
    explicit Connectivity(NetworkInterfaces *interfaces = nullptr, QObject *parent = nullptr);

    LinkKinds kinds() const { return m_kinds; }
    bool hasLink() const { return !m_kinds.none(); }
    bool hasWired() const { return m_kinds.wired; }
    bool hasWireless() const { return m_kinds.wireless; }

    int pollInterval() const { return m_timer.interval(); }
    void setPollInterval(int milliseconds);

    // The link kinds these interfaces give.
    static LinkKinds linkKinds(const QList<NetworkInterfaceInfo> &interfaces);

    // Reads the listing now; emits changed() when the kinds differ.
    Q_INVOKABLE void refresh();

signals:
    void changed();
    void pollIntervalChanged();

private:
    NetworkInterfaces *m_interfaces = nullptr;
    LinkKinds m_kinds;
    QTimer m_timer;
};

} // namespace velmo
