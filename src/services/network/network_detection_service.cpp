#include "services/network/network_detection_service.h"

#include "models/category.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "platform/tcp_probe.h"
#include "services/network/http_client_service.h"
#include "services/network/sniffing_tcp_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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

// The longest answer a probe reads: a kiosk's categories are far shorter.
constexpr qsizetype kMaxProbeAnswerBytes = 1024 * 1024;

// The value of one header of an HTTP header block, its name compared
// without case; none when absent.
std::optional<QByteArray> headerOf(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// Reads from `socket` until `enough` says the bytes read so far suffice,
// the peer closes, kMaxProbeAnswerBytes arrived or `timeoutMs` has passed
// since the call. The bytes read.
template <typename Enough>
QCoro::Task<QByteArray> readWithin(QTcpSocket *socket, qint64 timeoutMs, Enough enough)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    while (true) {
        // What arrived, also after the peer closed (an abort leaves none).
        if (socket->bytesAvailable() > 0)
            received += socket->read(kMaxProbeAnswerBytes - received.size());
        if (enough(received) || received.size() >= kMaxProbeAnswerBytes ||
            socket->state() != QAbstractSocket::ConnectedState)
            break;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        co_await nextSocketEvent(socket, left);
    }
    co_return received;
}

// GET /api/categories on `socket`, within `timeoutMs` from the call (its
// connection included): true when the answer is 200 with the kiosk's
// categories, and then `line` (the discovery line's connection, which such
// a kiosk leaves unanswered) is aborted, so that its wait ends too. An
// abort of `socket` ends it early.
QCoro::Task<bool> answersWithKioskCategories(std::shared_ptr<QTcpSocket> socket,
                                             QPointer<QTcpSocket> line, QString address, int port,
                                             int connectTimeoutMs, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!co_await connectWithin(socket.get(), address, port, std::min(connectTimeoutMs, timeoutMs)))
        co_return false;
    const QByteArray request = "GET /api/categories HTTP/1.1\r\nHost: " + address.toLatin1() + ':' +
                               QByteArray::number(port) +
                               "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    socket->write(request);
    const QByteArray answer =
        co_await readWithin(socket.get(), timeoutMs - clock.elapsed(), [](const QByteArray &got) {
            const qsizetype headEnd = got.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            const std::optional<QByteArray> length =
                headerOf(got.left(headEnd), QByteArrayLiteral("Content-Length"));
            return length && got.size() - headEnd - 4 >= length->toLongLong();
        });
    socket->abort();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        co_return false;
    const QByteArray head = answer.left(headEnd);
    if (statusOf(head.left(head.indexOf('\n'))) != 200)
        co_return false;
    QByteArray body = answer.mid(headEnd + 4);
    if (const std::optional<QByteArray> length =
            headerOf(head, QByteArrayLiteral("Content-Length")))
        body.truncate(length->toLongLong());
    else if (headerOf(head, QByteArrayLiteral("Transfer-Encoding")))
        co_return false; // a coding the kiosk never uses
    const bool kiosk = NetworkDetectionService::isKioskCategoryList(body);
    if (kiosk && line)
        line->abort();
    co_return kiosk;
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
    m_rediscoveryTimer.setInterval(kDefaultRediscoveryIntervalMs);
    connect(&m_rediscoveryTimer, &QTimer::timeout, this,
            &NetworkDetectionService::onRediscoveryTick);
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setInterval(kDefaultCheckDelayMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &NetworkDetectionService::onCheckTick);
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

bool NetworkDetectionService::isKioskCategoryList(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray list = document.array();
    // Any server may answer an empty list.
    if (list.isEmpty())
        return false;
    try {
        for (const QJsonValue &entry : list) {
            if (!entry.isObject())
                return false;
            Category::fromJson(entry.toObject());
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void NetworkDetectionService::attachClient(HttpClientService *client)
{
    m_client = client;
    // The client follows the current address; it keeps its last one when
    // the address is cleared (its requests then fail on their own).
    connect(this, &NetworkDetectionService::kioskServerIPChanged, client, [this, client] {
        if (m_kioskServerIP)
            client->setKioskIp(*m_kioskServerIP);
    });
    connect(client, &HttpClientService::answered, this, &NetworkDetectionService::onClientAnswer);
    if (m_kioskServerIP)
        client->setKioskIp(*m_kioskServerIP);
}

void NetworkDetectionService::onClientAnswer(const QString &address, KioskAnswer kind)
{
    switch (kind) {
    case KioskAnswer::kioskRecords:
        // The kiosk's own records: the kiosk is there (the setup screen's
        // connection test), and is tried first at the next start.
        setKioskServerIP(address);
        remember(address);
        onKioskAnswered();
        return;
    case KioskAnswer::kioskRead:
        // A read in the kiosk's form where discovery found the kiosk.
        if (address != m_kioskServerIP)
            return;
        remember(address);
        onKioskAnswered();
        return;
    case KioskAnswer::kiosk:
        if (address == m_kioskServerIP)
            onKioskAnswered();
        return;
    case KioskAnswer::unreachable:
    case KioskAnswer::notKiosk:
    // Another certificate at the kiosk's address: not this device's kiosk.
    // It counts as a failed read, and the search that may follow takes only
    // a host showing the pinned certificate.
    case KioskAnswer::untrusted:
        if (address == m_kioskServerIP)
            onReadFailed();
        return;
    }
}

void NetworkDetectionService::onKioskAnswered()
{
    m_failedReads = 0;
    m_checkTimer.stop();
    setSearchingAgain(false);
}

void NetworkDetectionService::onReadFailed()
{
    ++m_failedReads;
    if (m_failedReads < kFailedReadsBeforeSearch) {
        // A read of its own soon, whatever the screens read.
        if (!m_checkTimer.isActive())
            m_checkTimer.start();
        return;
    }
    if (m_searchingAgain)
        return;
    m_checkTimer.stop();
    setSearchingAgain(true);
    consoleLine(
        QStringLiteral("Kiosk not answering at %1: searching again").arg(kioskServerIPText()));
    // Until the kiosk answers again, here or elsewhere.
    m_timerCancelled = false;
    m_rediscoveryTimer.start();
    if (hasLink() && !isDiscovering())
        runDiscovery();
}

void NetworkDetectionService::onCheckTick()
{
    if (!m_client || !m_kioskServerIP || m_failedReads == 0 || m_searchingAgain ||
        m_client->kioskIp() != *m_kioskServerIP)
        return;
    // Its answer comes back through answered() like any other; it waits
    // as long as a probe would.
    m_client->send("GET", QStringLiteral("/api/categories"), {}, {},
                   m_connectTimeoutMs + m_answerTimeoutMs);
}

void NetworkDetectionService::setSearchingAgain(bool searching)
{
    if (searching == m_searchingAgain)
        return;
    m_searchingAgain = searching;
    emit searchingAgainChanged();
}

void NetworkDetectionService::useKioskAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    setKioskServerIP(trimmed);
}

void NetworkDetectionService::remember(const QString &address)
{
    if (rememberedAddress() == address)
        return;
    SettingsStore::instance().setValue(rememberedAddressKey(), address);
    qCInfo(lcNetwork) << "kiosk address remembered:" << address;
}

void NetworkDetectionService::setKioskServerIP(const std::optional<QString> &address)
{
    if (address == m_kioskServerIP)
        return;
    m_kioskServerIP = address;
    // Another address: its reads are counted afresh.
    m_failedReads = 0;
    m_checkTimer.stop();
    setSearchingAgain(false);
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
    if (m_kioskServerIP && !m_searchingAgain) {
        m_timerCancelled = true;
        m_rediscoveryTimer.stop();
        return;
    }
    // A search still running (a full scan of silent hosts) is not doubled.
    if (hasLink() && !isDiscovering())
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
    if (!hasLink())
        co_return;
    const QPointer<NetworkDetectionService> self(this);
    if (m_runningDiscoveries++ == 0)
        emit discoveringChanged();
    try {
        const QList<ScanSubnet> scope = scanScope(interfaces().list());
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
                if (!self)
                    co_return;
            }

            // The likely host numbers, all at once; the first in list order.
            if (!found) {
                std::vector<QCoro::Task<std::optional<QString>>> probes;
                for (const ScanSubnet &subnet : scope) {
                    for (int host : priorityHosts())
                        probes.push_back(_testKioskServer(subnet.hostAddress(host)));
                }
                for (auto &probe : probes) {
                    const std::optional<QString> answer = co_await probe;
                    if (!found && answer)
                        found = answer;
                }
                if (!self)
                    co_return;
            }

            if (!found) {
                consoleLine(
                    QStringLiteral("Kiosk not found in priority range, scanning full network..."));
                // Every other host, all at once; the lowest that answers.
                std::vector<QCoro::Task<std::optional<QString>>> probes;
                for (const ScanSubnet &subnet : scope) {
                    for (int host = 1; host <= 254; ++host) {
                        if (!priorityHosts().contains(host))
                            probes.push_back(_testKioskServer(subnet.hostAddress(host)));
                    }
                }
                for (auto &probe : probes) {
                    const std::optional<QString> answer = co_await probe;
                    if (!found && answer)
                        found = answer;
                }
                consoleLine(found ? QStringLiteral("Kiosk server found at: ") + *found
                                  : QStringLiteral("Kiosk server not found on network"));
            }
            // A search that finds nothing keeps the address in use: the
            // screens go on asking there meanwhile.
            if (self && found) {
                if (found == m_kioskServerIP)
                    onKioskAnswered(); // back, or never gone
                else
                    setKioskServerIP(found);
            }
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Network discovery failed: ") + errorText(error));
    }
    if (!self)
        co_return;
    if (--m_runningDiscoveries == 0)
        emit discoveringChanged();
    emit discoveryFinished();
}

QCoro::Task<std::optional<QString>> NetworkDetectionService::_testKioskServer(QString address)
{
    emit probeStarted(address);
    const int port = m_port;
    const int connectTimeoutMs = m_connectTimeoutMs;
    const int answerTimeoutMs = m_answerTimeoutMs;
    const QPointer<HttpClientService> client = m_client;
    QTcpSocket line;
    line.setProxy(QNetworkProxy::NoProxy);
    if (!co_await connectWithin(&line, address, port, connectTimeoutMs))
        co_return std::nullopt;

    // The host accepted: both questions at once, each within the answer
    // time-out from now. The kiosk's listener answers the line at once; a
    // kiosk that does not may still show its categories.
    auto menu = std::make_shared<QTcpSocket>();
    menu->setProxy(QNetworkProxy::NoProxy);
    QCoro::Task<bool> categories =
        answersWithKioskCategories(menu, &line, address, port, connectTimeoutMs, answerTimeoutMs);
    line.write(SniffingTcpServer::discoveryLine() + '\n');
    const QByteArray heard = co_await readWithin(
        &line, answerTimeoutMs, [](const QByteArray &got) { return got.contains('\n'); });
    line.abort();
    const bool kiosk = heard.startsWith(kioskAnswerPrefix());
    if (kiosk)
        menu->abort();
    const bool menuOfTheKiosk = co_await categories;
    if (!kiosk && !menuOfTheKiosk)
        co_return std::nullopt;
    // A paired device's kiosk is the one with the certificate it pinned:
    // any other kiosk of the network is not its own.
    if (client && client->isPaired()) {
        const bool pinned = co_await client->showsPinnedCertificate(
            address, port, connectTimeoutMs + answerTimeoutMs);
        if (!pinned) {
            qCInfo(lcNetwork) << "a kiosk at" << address
                              << "shows another certificate than the pinned one: not taken";
            co_return std::nullopt;
        }
    }
    co_return address;
}

} // namespace velmo
