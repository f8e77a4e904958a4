#pragma once

#include "platform/connectivity.h"
#include "platform/network_interfaces.h"

#include <QObject>
#include <QString>
#include <optional>

namespace velmo {

// How the device is linked to the local network.
enum class ConnectionType { ethernet, wifi, none };

struct NetworkConnectionInfo
{
    bool isConnected = false;
    ConnectionType connectionType = ConnectionType::none;

    bool operator==(const NetworkConnectionInfo &) const = default;
};

// Whether the device is connected and by which kind of link, once on request
// and as a stream of changes (connectionChanged), from the connectivity
// monitor; and the device's own IPv4 address.
class NetworkAdapterService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectionChanged)
    // "ethernet", "wifi" or "none".
    Q_PROPERTY(QString connectionType READ connectionTypeName NOTIFY connectionChanged)

public:
    // The process-wide service on the process-wide monitor and lister.
    static NetworkAdapterService &instance();
    // A service of its own (tests); null means the process-wide one.
    explicit NetworkAdapterService(Connectivity *connectivity = nullptr,
                                   NetworkInterfaces *interfaces = nullptr,
                                   QObject *parent = nullptr);

    // Ethernet when a wired link is up, else wifi when a wireless one is,
    // else none; connected exactly when either is up.
    NetworkConnectionInfo getConnectionInfo() const;
    static NetworkConnectionInfo connectionInfo(LinkKinds kinds);

    bool isConnected() const { return getConnectionInfo().isConnected; }
    QString connectionTypeName() const;

    // The device's IPv4 address: the first of a wired interface (named like
    // "Ethernet"/"eth..." or reported wired), else of a wireless one (named
    // "wifi"/"wlan"/"Wi-Fi" or reported wireless), else of any interface;
    // loopback and link-local addresses never count. None when there is none.
    std::optional<QString> _getLocalIP() const;
    static std::optional<QString> localAddress(const QList<NetworkInterfaceInfo> &interfaces);

signals:
    // One per change of the links, carrying the information read anew.
    void connectionChanged(const velmo::NetworkConnectionInfo &info);

private:
    Connectivity &connectivity() const;
    NetworkInterfaces &interfaces() const;

    Connectivity *m_connectivity = nullptr;
    NetworkInterfaces *m_interfaces = nullptr;
};

} // namespace velmo
