#pragma once

#include "platform/connectivity.h"
#include "platform/network_interfaces.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class HttpClientService;

// Finds the kiosk on the local network and keeps the one current kiosk
// address (kioskServerIP) that the staff devices use.
//
// A discovery probes the kiosk's port (8080) on each subnet of the scan
// scope: first the remembered kiosk address (setting "kiosk/address"), then
// the likely host numbers (100, 101, ... 120) all at once, then, only when
// none answered, every other host of the /24 all at once. A host counts
// when GET /api/categories answers 200. Probes are bounded: a connect
// time-out of 1 s, then 2 s for the answer, so a host that accepts and
// never answers ends its probe too.
//
// The address is set by discovery, by a client request that reached a kiosk
// (the setup screen's successful connection), and by the remembered
// setting; an address that was reached is remembered for the next start.
// The process-wide client follows it. Losing every link clears it.
//
// Everything runs on the event loop as coroutines; nothing blocks.
class NetworkDetectionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kioskServerIP READ kioskServerIPText NOTIFY kioskServerIPChanged)
    Q_PROPERTY(bool ethernetConnected READ ethernetConnected NOTIFY linksChanged)
    Q_PROPERTY(bool wifiConnected READ wifiConnected NOTIFY linksChanged)
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY discoveringChanged)
    Q_PROPERTY(int connectTimeoutMs READ connectTimeoutMs WRITE setConnectTimeoutMs)
    Q_PROPERTY(int answerTimeoutMs READ answerTimeoutMs WRITE setAnswerTimeoutMs)
    Q_PROPERTY(int rediscoveryIntervalMs READ rediscoveryIntervalMs WRITE setRediscoveryIntervalMs)

public:
    static constexpr int kDefaultPort = 8080;
    static constexpr int kDefaultConnectTimeoutMs = 1000;
    static constexpr int kDefaultAnswerTimeoutMs = 2000;
    static constexpr int kDefaultRediscoveryIntervalMs = 10000;
    // The setting that holds the remembered kiosk address.
    static QString rememberedAddressKey();

    // The process-wide service on the process-wide monitor and lister; the
    // process-wide client follows its address (linkProcessWideKioskServices).
    static NetworkDetectionService &instance();
    // A service of its own (tests); null means the process-wide one.
    explicit NetworkDetectionService(Connectivity *connectivity = nullptr,
                                     NetworkInterfaces *interfaces = nullptr,
                                     QObject *parent = nullptr);

    // The host numbers probed first, in order of preference.
    static const QList<int> &priorityHosts();
    // Whether discovery covers this interface: a lower-case name holding
    // "ethernet", "eth", "wifi", "wi-fi" or "wlan", or a wired or wireless
    // interface by the system's report.
    static bool coversInterface(const NetworkInterfaceInfo &interface);
    // The subnets discovery covers on these interfaces (VELMO_SCAN_SUBNETS
    // replaces them).
    static QList<ScanSubnet> scanScope(const QList<NetworkInterfaceInfo> &interfaces);

    std::optional<QString> kioskServerIP() const { return m_kioskServerIP; }
    QString kioskServerIPText() const { return m_kioskServerIP.value_or(QString()); }
    bool ethernetConnected() const { return m_ethernetConnected; }
    bool wifiConnected() const { return m_wifiConnected; }
    bool isDiscovering() const { return m_runningDiscoveries > 0; }

    // The kiosk's port: 8080; tests point it at fake servers' port.
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int answerTimeoutMs() const { return m_answerTimeoutMs; }
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }
    int rediscoveryIntervalMs() const { return m_rediscoveryTimer.interval(); }
    void setRediscoveryIntervalMs(int ms) { m_rediscoveryTimer.setInterval(ms); }

    // Reads the links and, when one is up, runs a discovery and waits for
    // it; then keeps discovering in the background every
    // rediscoveryIntervalMs until an address is known, and follows link
    // changes. A repeated call runs a new discovery but reuses the first
    // call's subscription and timer.
    QCoro::Task<> initialize();
    // For screens: initialize(), then initializeFinished().
    Q_INVOKABLE void requestInitialize();
    // initialize(), waited for at most `timeoutMs` (start-up); true when it
    // completed within that time. It goes on in the background otherwise.
    QCoro::Task<bool> initializeWithin(int timeoutMs);

    // One discovery; updates kioskServerIP. Does nothing without a link.
    QCoro::Task<> _discoverKioskServer();
    // Probes one address: yields it when a kiosk answers there.
    QCoro::Task<std::optional<QString>> _testKioskServer(QString address);

    // Makes `address` the current kiosk address and remembers it (a
    // connection to it succeeded). An empty address does nothing.
    Q_INVOKABLE void useKioskAddress(const QString &address);
    // The remembered kiosk address, if any.
    static std::optional<QString> rememberedAddress();

    // Makes `client` follow the current address and report the kiosks it
    // reaches. The process-wide service does this with the process-wide
    // client.
    void attachClient(HttpClientService *client);

signals:
    void kioskServerIPChanged();
    void linksChanged();
    void discoveringChanged();
    void initializeFinished();
    // A discovery ended (with or without an address).
    void discoveryFinished();
    void probeStarted(const QString &address);

private:
    Connectivity &connectivity() const;
    NetworkInterfaces &interfaces() const;
    QCoro::Task<> handleLinks(LinkKinds kinds);
    QCoro::Task<> runDiscovery();
    void setKioskServerIP(const std::optional<QString> &address);
    void onRediscoveryTick();
    bool hasLink() const { return m_ethernetConnected || m_wifiConnected; }

    Connectivity *m_connectivity = nullptr;
    NetworkInterfaces *m_interfaces = nullptr;
    int m_port = kDefaultPort;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_answerTimeoutMs = kDefaultAnswerTimeoutMs;
    bool m_ethernetConnected = false;
    bool m_wifiConnected = false;
    std::optional<QString> m_kioskServerIP;
    bool m_subscribed = false;
    bool m_timerCancelled = false;
    int m_runningDiscoveries = 0;
    QTimer m_rediscoveryTimer;
};

// Makes the process-wide client follow the process-wide discovery's address
// and report the kiosks it reaches to it; done once, by whichever of the two
// is used first.
void linkProcessWideKioskServices();

} // namespace velmo
