/*
 * Searches the local subnets for a host that answers as the kiosk and keeps the resulting address
 * as shared state. Link changes, a repeating timer and explicit calls all lead to the same
 * discovery coroutine, which needs the link flags that handleLinks() sets. Discovery, client
 * reports and link loss all change the address through one setter, which also saves it and signals
 * the change. Runs can overlap, since each suspends while its probes wait, so a counter rather
 * than a flag tells whether any is going on.
 */
#include "services/network/network_detection_service.h"

#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "platform/tcp_probe.h"
#include "services/network/http_client_service.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <exception>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <vector>

namespace velmo {

namespace {

// The status code of an HTTP status line ("HTTP/1.1 200 OK" → 200), or 0.
int statusOf(const QByteArray &statusLine)
{
    // Trimming drops the "\r" left before the line end. "HTTP/1.1 404 Not Found" gives 404, while
    // a line with one word, another protocol or a code that isn't a number gives 0, which no
    // caller takes for success.
    const QList<QByteArray> parts = statusLine.trimmed().split(' ');
    if (parts.size() < 2 || !parts.at(0).startsWith("HTTP/"))
        return 0;
    bool ok = false;
    const int status = parts.at(1).toInt(&ok);
    return ok ? status : 0;
}

} // namespace

QString NetworkDetectionService::rememberedAddressKey()
{
    return QStringLiteral("kiosk/address");
}

void linkProcessWideKioskServices()
{
    // Each instance() has made its object before it calls this, so the
    // nested instance() calls below find theirs and return at once.
    static bool linked = false;
    if (linked)
        return;
    // Set before the calls below, because each of them comes back into this function; the nested
    // call then returns at the check above instead of recursing.
    linked = true;
    NetworkDetectionService::instance().attachClient(&HttpClientService::instance());
}

NetworkDetectionService &NetworkDetectionService::instance()
{
    static NetworkDetectionService *service = new NetworkDetectionService;
    linkProcessWideKioskServices();
    return *service;
}

NetworkDetectionService::NetworkDetectionService(Connectivity *connectivity,
                                                 NetworkInterfaces *interfaces, QObject *parent)
    : QObject(parent), m_connectivity(connectivity), m_interfaces(interfaces)
{
    // Only the period is set here; the timer stays idle until initialize() starts it.
    m_rediscoveryTimer.setInterval(kDefaultRediscoveryIntervalMs);
    connect(&m_rediscoveryTimer, &QTimer::timeout, this,
            &NetworkDetectionService::onRediscoveryTick);
}

Connectivity &NetworkDetectionService::connectivity() const
{
    return m_connectivity ? *m_connectivity : Connectivity::instance();
}

NetworkInterfaces &NetworkDetectionService::interfaces() const
{
    return m_interfaces ? *m_interfaces : NetworkInterfaces::instance();
}

// The order matters: when several of these hosts answer, discovery takes the one listed first.
const QList<int> &NetworkDetectionService::priorityHosts()
{
    static const QList<int> hosts{100, 101, 102, 103, 104, 105, 110, 111, 112, 120};
    return hosts;
}

bool NetworkDetectionService::coversInterface(const NetworkInterfaceInfo &interface)
{
    // The system's report outranks the name: a wired or wireless interface is covered whatever it
    // is called, and a loopback one is refused even if its name would match. Names decide only for
    // the remaining kinds.
    if (interface.kind == InterfaceKind::wired || interface.kind == InterfaceKind::wireless)
        return true;
    if (interface.kind == InterfaceKind::loopback)
        return false;
    const QString name = interface.name.toLower();
    return name.contains(QLatin1String("ethernet")) || name.contains(QLatin1String("eth")) ||
           name.contains(QLatin1String("wifi")) || name.contains(QLatin1String("wi-fi")) ||
           name.contains(QLatin1String("wlan"));
}

QList<ScanSubnet> NetworkDetectionService::scanScope(const QList<NetworkInterfaceInfo> &interfaces)
{
    // The velmo:: prefix picks the free function, which this method's own name would otherwise
    // hide.
    return velmo::scanScope(interfaces, &NetworkDetectionService::coversInterface);
}

std::optional<QString> NetworkDetectionService::rememberedAddress()
{
    const QString address =
        SettingsStore::instance().value(rememberedAddressKey()).toString().trimmed();
    // A setting that is missing or holds only spaces counts as no remembered address.
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

// The two connections form a loop: a reached kiosk sets the address here, and the change is passed
// back to the client. It ends because setKioskServerIP() signals nothing when the address is
// already current.
void NetworkDetectionService::attachClient(HttpClientService *client)
{
    // The client follows the current address; it keeps its last one when
    // the address is cleared (its requests then fail on their own).
    connect(this, &NetworkDetectionService::kioskServerIPChanged, client, [this, client] {
        if (m_kioskServerIP)
            client->setKioskIp(*m_kioskServerIP);
    });
    // A kiosk the client reached (the setup screen's connection test, any
    // answered request) is the current kiosk.
    connect(client, &HttpClientService::kioskReached, this,
            &NetworkDetectionService::useKioskAddress);
    // The signal only tells of later changes, so an address known before attaching is handed over
    // here.
    if (m_kioskServerIP)
        client->setKioskIp(*m_kioskServerIP);
}

void NetworkDetectionService::useKioskAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    setKioskServerIP(trimmed);
}

void NetworkDetectionService::setKioskServerIP(const std::optional<QString> &address)
{
    // This comes before the check for an unchanged address, so a setting that differs is brought
    // up to date even when the current address stays the same. Clearing the address skips it, so
    // the remembered kiosk survives a lost link and can be tried first later.
    if (address && rememberedAddress() != address) {
        // A kiosk answered there: tried first at the next start.
        SettingsStore::instance().setValue(rememberedAddressKey(), *address);
    }
    if (address == m_kioskServerIP)
        return;
    m_kioskServerIP = address;
    qCInfo(lcNetwork) << "kiosk address:" << kioskServerIPText();
    emit kioskServerIPChanged();
}

QCoro::Task<> NetworkDetectionService::initialize()
{
    // 1. The links as they are now; a first discovery when one is up.
    co_await handleLinks(connectivity().kinds());

    // 2. Continuous discovery until an address is known. The discovery
    //    above just ran; the timer brings the next ones. A repeated call
    //    restarts the same timer if it had stopped.
    m_timerCancelled = false;
    // An active timer is left alone, since starting it again would put off its next tick.
    if (!m_rediscoveryTimer.isActive())
        m_rediscoveryTimer.start();

    // 3. Link changes, subscribed once.
    if (!m_subscribed) {
        m_subscribed = true;
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        connect(&connectivity(), &Connectivity::changed, this,
                [this] { handleLinks(connectivity().kinds()); });
    }
}

void NetworkDetectionService::requestInitialize()
{
    // The service is passed as a parameter, not captured. Parameters are copied into the
    // coroutine's frame, whereas captures live in the lambda object, which is gone after this
    // statement while the coroutine may still be suspended.
    [](NetworkDetectionService *self) -> QCoro::Task<> {
        co_await self->initialize();
        emit self->initializeFinished();
    }(this);
}

QCoro::Task<bool> NetworkDetectionService::initializeWithin(int timeoutMs)
{
    QTimer wake;
    wake.setSingleShot(true);
    auto finished = std::make_shared<bool>(false);
    // Using the local timer as context ties the connection to it: when this coroutine ends and the
    // timer is destroyed, a late initializeFinished can no longer reach it.
    connect(this, &NetworkDetectionService::initializeFinished, &wake, [&wake, finished] {
        *finished = true;
        // Restarting with 0 replaces the running time-out, so the wait below ends on the next pass
        // of the event loop.
        wake.start(0);
    });
    requestInitialize();
    // initialize() can finish before requestInitialize() returns, for instance without a link;
    // there is then nothing to wait for.
    if (!*finished) {
        wake.start(std::max(timeoutMs, 0));
        co_await wake;
    }
    co_return *finished;
}

void NetworkDetectionService::onRediscoveryTick()
{
    // Once an address is known the timer stops itself, and only initialize() starts it again.
    if (m_kioskServerIP) {
        m_timerCancelled = true;
        m_rediscoveryTimer.stop();
        return;
    }
    if (hasLink())
        runDiscovery();
}

QCoro::Task<> NetworkDetectionService::handleLinks(LinkKinds kinds)
{
    // The flags must be updated before hasLink() is asked below, because it reads them. The signal
    // is sent only for a real difference, but a discovery runs whenever a link is up, even if the
    // flags stayed the same.
    if (kinds.wired != m_ethernetConnected || kinds.wireless != m_wifiConnected) {
        m_ethernetConnected = kinds.wired;
        m_wifiConnected = kinds.wireless;
        emit linksChanged();
    }
    if (hasLink())
        co_await runDiscovery();
    else
        setKioskServerIP(std::nullopt);
}

QCoro::Task<> NetworkDetectionService::_discoverKioskServer()
{
    co_await runDiscovery();
}

QCoro::Task<> NetworkDetectionService::runDiscovery()
{
    // The flags start out false, so a discovery asked for before initialize() has read the links
    // ends here, without discoveryFinished.
    if (!hasLink())
        co_return;
    // discoveringChanged is sent only when the count goes from 0 to 1 and back from 1 to 0, so a
    // second run that overlaps the first causes no extra signals.
    if (m_runningDiscoveries++ == 0)
        emit discoveringChanged();
    try {
        const QList<ScanSubnet> scope = scanScope(interfaces().list());
        // Without a subnet nothing is probed and the current address is left as it is.
        if (scope.isEmpty()) {
            qCInfo(lcNetwork) << "kiosk discovery: no local subnet";
        } else {
            std::optional<QString> found;

            // The remembered address first, when it lies in the scope the
            // probes may cover.
            if (const std::optional<QString> remembered = rememberedAddress()) {
                const std::optional<QStringList> override = scanSubnetOverride();
                if (!override || override->contains(subnetBase(*remembered)))
                    found = co_await _testKioskServer(*remembered);
                else
                    qCInfo(lcNetwork) << "the remembered kiosk address" << *remembered
                                      << "is outside VELMO_SCAN_SUBNETS: not tried";
                if (found)
                    qCInfo(lcNetwork) << "the remembered kiosk answers at" << *found;
            }

            // The likely host numbers, all at once; the first in list order.
            if (!found) {
                // Each probe starts as soon as it is created, so filling the vector sets them all
                // going: with two subnets, 20 at once.
                std::vector<QCoro::Task<std::optional<QString>>> probes;
                for (const ScanSubnet &subnet : scope) {
                    for (int host : priorityHosts())
                        probes.push_back(_testKioskServer(subnet.hostAddress(host)));
                }
                // Awaiting in list order makes the choice independent of speed: if 101 answers
                // before 100, 100 still wins. The loop goes on after a hit so that every probe has
                // ended before the vector is destroyed; the wait is thus that of the slowest
                // probe, about 3 s with the default time-outs.
                for (auto &probe : probes) {
                    const std::optional<QString> answer = co_await probe;
                    if (!found && answer)
                        found = answer;
                }
            }

            if (found) {
                setKioskServerIP(found);
            } else {
                consoleLine(
                    QStringLiteral("Kiosk not found in priority range, scanning full network..."));
                // The old address is cleared before the long scan, so users of the service don't
                // keep relying on a kiosk that didn't answer.
                setKioskServerIP(std::nullopt);

                // Every other host, all at once; the lowest that answers.
                std::vector<QCoro::Task<std::optional<QString>>> probes;
                for (const ScanSubnet &subnet : scope) {
                    for (int host = 1; host <= 254; ++host) {
                        // The ten hosts above have just been probed, which leaves 244 of the 254
                        // per subnet.
                        if (!priorityHosts().contains(host))
                            probes.push_back(_testKioskServer(subnet.hostAddress(host)));
                    }
                }
                for (auto &probe : probes) {
                    const std::optional<QString> answer = co_await probe;
                    if (!found && answer)
                        found = answer;
                }
                setKioskServerIP(found);
                consoleLine(found ? QStringLiteral("Kiosk server found at: ") + *found
                                  : QStringLiteral("Kiosk server not found on network"));
            }
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Network discovery failed: ") + errorText(error));
    }
    // Placed after the handler so that a failed run is counted down too; otherwise isDiscovering()
    // would stay true for good.
    if (--m_runningDiscoveries == 0)
        emit discoveringChanged();
    emit discoveryFinished();
}

// The address is taken by value because the coroutine outlives the caller's temporary string; a
// reference would dangle after the first suspension.
QCoro::Task<std::optional<QString>> NetworkDetectionService::_testKioskServer(QString address)
{
    emit probeStarted(address);
    QTcpSocket socket;
    // Connects straight to the host, whatever proxy the application has set, since the probe is
    // about this very address.
    socket.setProxy(QNetworkProxy::NoProxy);
    if (!co_await connectWithin(&socket, address, m_port, m_connectTimeoutMs))
        co_return std::nullopt;

    // The kiosk's menu route; only the status line is read, within the
    // answer time-out, so a host that accepts and stays silent ends too.
    const QByteArray request = "GET /api/categories HTTP/1.1\r\nHost: " + address.toLatin1() + ':' +
                               QByteArray::number(m_port) + "\r\nConnection: close\r\n\r\n";
    socket.write(request);
    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    // The status line may arrive in pieces, so reading goes on until a line end, 512 bytes, a
    // closed connection or the time limit. The clock covers the whole answer: with 2000 ms allowed
    // and 1500 used, the next wait lasts at most 500.
    while (!received.contains('\n') && received.size() < 512) {
        received += socket.readAll();
        if (received.contains('\n') || socket.state() != QAbstractSocket::ConnectedState)
            break;
        const qint64 left = m_answerTimeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        co_await nextSocketEvent(&socket, left);
    }
    // Picks up bytes that arrived since the last read, such as those delivered just before the
    // host closed the connection.
    received += socket.readAll();
    socket.abort();
    const qsizetype end = received.indexOf('\n');
    // No complete line means no kiosk, and so does any code but 200, redirects included.
    if (end < 0 || statusOf(received.left(end)) != 200)
        co_return std::nullopt;
    co_return address;
}

} // namespace velmo
