#pragma once

#include "platform/network_interfaces.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

// A device of the installation that answered the discovery line.
struct DiscoveredDevice
{
    QString address; // the IPv4 address probed, dotted
    QString type;    // "ADMIN", "KIOSK", "KITCHEN", "RESTAURANT" or whatever the answer held
    QString name;    // the device name of the answer

    bool operator==(const DiscoveredDevice &) const = default;
};

// The devices of the installation sorted by role.
struct NetworkConfiguration
{
    std::optional<QString> adminAddress; // the first "ADMIN" found
    QStringList kioskAddresses = {};
    QStringList kitchenAddresses = {};
    QStringList restaurantAddresses = {};

    // True when a kiosk, kitchen or restaurant device was found; an admin
    // device alone does not count.
    bool hasDevices() const
    {
        return !kioskAddresses.isEmpty() || !kitchenAddresses.isEmpty() ||
               !restaurantAddresses.isEmpty();
    }
    bool operator==(const NetworkConfiguration &) const = default;
};

// Finds the other devices of the installation with a one-line TCP exchange
// on port 8080: it sends "VELMO_APP_DISCOVERY\n" and takes a first answer
// "VELMO_APP:<ROLE>:<name>" (further ":" fields ignored) as a device.
//
// Only the 12 host numbers 100-105 and 110-115 of each subnet of the scan
// scope are probed, the device's own address skipped, in batches of 6 that
// run at once. Every probe is bounded: the connection must open within
// connectTimeout and the first data arrive within answerTimeout, so a host
// that accepts and never answers costs at most both, and a batch costs at
// most the slowest of its probes. The devices of a batch are listed in host
// order, whatever order their answers arrive in.
//
// Everything runs on the event loop as coroutines; no call blocks, no call
// throws. A discovery asked for while one runs waits for that one and
// yields its list.
class DeviceDiscoveryService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY discoveringChanged)
    Q_PROPERTY(int port READ port WRITE setPort)
    Q_PROPERTY(int connectTimeout READ connectTimeout WRITE setConnectTimeout)
    Q_PROPERTY(int answerTimeout READ answerTimeout WRITE setAnswerTimeout)

public:
    static constexpr int kDefaultPort = 8080;
    static constexpr int kDefaultConnectTimeoutMs = 2000;
    static constexpr int kDefaultAnswerTimeoutMs = 2000;
    static constexpr int kBatchSize = 6;

    // The process-wide service on the process-wide network lister, created
    // on first use.
    static DeviceDiscoveryService &instance();

    // A service of its own (tests). A null lister means the process-wide
    // one, looked up at each discovery.
    explicit DeviceDiscoveryService(NetworkInterfaces *interfaces = nullptr,
                                    QObject *parent = nullptr);

    // The host numbers probed on every subnet, in probing order.
    static const QList<int> &candidateHosts();
    // The request line, line feed included.
    static QByteArray discoveryRequest();
    // The answer prefix.
    static QString answerPrefix();

    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    int connectTimeout() const { return m_connectTimeout; }
    void setConnectTimeout(int ms) { m_connectTimeout = ms; }
    int answerTimeout() const { return m_answerTimeout; }
    void setAnswerTimeout(int ms) { m_answerTimeout = ms; }

    bool isDiscovering() const { return m_discovering; }
    // The devices of the last discovery (cleared when one starts).
    QList<DiscoveredDevice> devices() const { return m_devices; }

    // Probes every subnet of the scan scope, one after the other, and
    // yields the devices found.
    QCoro::Task<QList<DiscoveredDevice>> discoverDevices();
    // A discovery, its devices sorted by role.
    QCoro::Task<NetworkConfiguration> autoConfigureNetwork();

    // The device that this first answer from `address` names, if any:
    // valid UTF-8 starting with the prefix, then at least two ":" fields.
    static std::optional<DiscoveredDevice> parseAnswer(const QString &address,
                                                       const QByteArray &answer);
    // The devices sorted by role, in list order.
    static NetworkConfiguration configurationFrom(const QList<DiscoveredDevice> &devices);

    // Whether discovery covers this interface: named like a Windows wired or
    // wireless adapter ("Ethernet", "Wi-Fi", case-sensitive), or reported by
    // the system as wired or wireless.
    static bool coversInterface(const NetworkInterfaceInfo &interface);
    // The subnets discovery covers on these interfaces (VELMO_SCAN_SUBNETS
    // replaces them when set).
    static QList<ScanSubnet> scanScope(const QList<NetworkInterfaceInfo> &interfaces);

    // Probes the candidate hosts of one subnet in batches.
    QCoro::Task<> _scanSubnet(ScanSubnet subnet);
    // The discovery exchange with one address: the device it names, if any.
    QCoro::Task<std::optional<DiscoveredDevice>> _probeDevice(QString address);

signals:
    void discoveringChanged();
    // A probe started or ended (progress; tests follow the batches).
    void probeStarted(const QString &address);
    void probeFinished(const QString &address);
    void deviceFound(const velmo::DiscoveredDevice &device);
    // A discovery ended with this list (also devices()).
    void discoveryFinished(const QList<velmo::DiscoveredDevice> &devices);

private:
    NetworkInterfaces &interfaces() const;
    QCoro::Task<> _runDiscovery();

    NetworkInterfaces *m_interfaces = nullptr;
    int m_port = kDefaultPort;
    int m_connectTimeout = kDefaultConnectTimeoutMs;
    int m_answerTimeout = kDefaultAnswerTimeoutMs;
    bool m_discovering = false;
    QList<DiscoveredDevice> m_devices;
};

} // namespace velmo
