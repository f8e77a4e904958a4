#pragma once

#include "platform/connectivity.h"
#include "platform/network_interfaces.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class HttpClientService;
enum class KioskAnswer;

// Finds the kiosk on the local network and keeps the one current kiosk
// address (kioskServerIP) that the staff devices use.
//
// A discovery probes the kiosk's port (8080) on each subnet of the scan
// scope: first the remembered kiosk address (setting "kiosk/address"), then
// the likely host numbers (100, 101, ... 120) all at once, then, only when
// none answered, every other host of the /24 all at once. A host is the
// kiosk only when it answers as one: the discovery line
// "VELMO_APP_DISCOVERY" gets an answer beginning "VELMO_APP:KIOSK:", or,
// for a kiosk that does not answer the line, GET /api/categories answers
// 200 with a list of categories in the kiosk's form (an empty list proves
// nothing). On a device paired with its kiosk, such a host must also show
// the certificate the device pinned (a TLS handshake, nothing sent): another
// kiosk of the network is not its own. Both questions leave together as
// soon as the host accepts; a
// probe is bounded by a connect time-out of 1 s, then 2 s for the answers,
// so a host that accepts and never answers ends its probe too.
//
// The address is set by discovery and by a read of the client that
// answered with the kiosk's records (the setup screen's connection test);
// the process-wide client follows it. It is remembered for the next start
// only once a read of the kiosk's data worked there (the client's answer
// in the kiosk's form), never on a connection or an answer alone. Losing
// every link clears it; a discovery that finds nothing keeps it.
//
// The current kiosk is watched through the client's answers: after
// kFailedReadsBeforeSearch failed reads in a row there (no answer, refused,
// an answer that is not the kiosk's), the device searches again in the
// background, keeping the current address until another kiosk answers, and
// then every rediscoveryIntervalMs until the kiosk answers again, here or
// elsewhere. A failed read is followed by a read of its own checkDelayMs
// later (of the categories, bounded like a probe: 3 s), so a screen that
// reads seldom does not delay the search.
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
    Q_PROPERTY(int checkDelayMs READ checkDelayMs WRITE setCheckDelayMs)

public:
    static constexpr int kDefaultPort = 8080;
    static constexpr int kDefaultConnectTimeoutMs = 1000;
    static constexpr int kDefaultAnswerTimeoutMs = 2000;
    static constexpr int kDefaultRediscoveryIntervalMs = 10000;
    static constexpr int kDefaultCheckDelayMs = 1000;
    // Failed reads in a row at the current address that start a search.
    static constexpr int kFailedReadsBeforeSearch = 3;
    // What the kiosk's listener answers the discovery line with, first.
    static QByteArray kioskAnswerPrefix() { return QByteArrayLiteral("VELMO_APP:KIOSK:"); }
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
    int checkDelayMs() const { return m_checkTimer.interval(); }
    void setCheckDelayMs(int ms) { m_checkTimer.setInterval(ms); }
    // Failed reads in a row at the current address (0 after one that worked
    // and after a change of address).
    int failedReads() const { return m_failedReads; }
    // True while the current kiosk does not answer and the device searches
    // for it again.
    bool isSearchingAgain() const { return m_searchingAgain; }

    // Reads the links and, when one is up, runs a discovery and waits for
    // it; then keeps discovering in the background every
    // rediscoveryIntervalMs until a kiosk answers, and follows link
    // changes. A repeated call runs a new discovery but reuses the first
    // call's subscription and timer.
    QCoro::Task<> initialize();
    // For screens: initialize(), then initializeFinished().
    Q_INVOKABLE void requestInitialize();
    // initialize(), waited for at most `timeoutMs` (start-up); true when it
    // completed within that time. It goes on in the background otherwise.
    QCoro::Task<bool> initializeWithin(int timeoutMs);

    // One discovery; sets kioskServerIP to the kiosk it finds. Does nothing
    // without a link.
    QCoro::Task<> _discoverKioskServer();
    // Probes one address: yields it when the host there answers as the
    // kiosk.
    QCoro::Task<std::optional<QString>> _testKioskServer(QString address);
    // Whether an answer to GET /api/categories is the kiosk's: a non-empty
    // JSON list whose every entry reads as a category.
    static bool isKioskCategoryList(const QByteArray &body);

    // Makes `address` the current kiosk address (the setup screen's
    // connection); it is remembered once a read there works. An empty
    // address does nothing.
    Q_INVOKABLE void useKioskAddress(const QString &address);
    // The remembered kiosk address, if any.
    static std::optional<QString> rememberedAddress();

    // Makes `client` follow the current address and report its answers:
    // the kiosks it reads, the reads that fail; the checks after a failed
    // read go through it. The process-wide service does this with the
    // process-wide client.
    void attachClient(HttpClientService *client);

signals:
    void kioskServerIPChanged();
    void linksChanged();
    void discoveringChanged();
    void initializeFinished();
    // A discovery ended (with or without an address).
    void discoveryFinished();
    // The current kiosk stopped answering: a search runs (true), or it
    // answers again, here or at the address a search found (false).
    void searchingAgainChanged();
    void probeStarted(const QString &address);

private:
    Connectivity &connectivity() const;
    NetworkInterfaces &interfaces() const;
    QCoro::Task<> handleLinks(LinkKinds kinds);
    QCoro::Task<> runDiscovery();
    void setKioskServerIP(const std::optional<QString> &address);
    void remember(const QString &address);
    void onClientAnswer(const QString &address, KioskAnswer kind);
    void onReadFailed();
    void onKioskAnswered();
    void setSearchingAgain(bool searching);
    void onCheckTick();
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
    int m_failedReads = 0;
    bool m_searchingAgain = false;
    QPointer<HttpClientService> m_client;
    QTimer m_rediscoveryTimer;
    QTimer m_checkTimer;
};

// Makes the process-wide client follow the process-wide discovery's address
// and report the kiosks it reaches to it; done once, by whichever of the two
// is used first.
void linkProcessWideKioskServices();

} // namespace velmo
