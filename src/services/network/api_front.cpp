/*
 * Answers the kiosk's HTTP requests: the server thread queues each one per connection, a worker
 * pool works out the answer, and the server thread writes it. A connection's Exchange hangs off
 * its socket and keeps its unanswered requests as Slots, oldest first. handleRequest appends a
 * Slot, _deliver fills it in when the answer is posted back, and _flush writes from the front for
 * as long as the front Slot is ready. Change requests stay held on the server thread until a timer
 * ends, the orders change or the same connection sends another request. Workers and timers carry
 * ids instead of pointers, so an answer for a closed connection finds nothing and is dropped.
 */
#include "services/network/api_front.h"

#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/order_changes.h"
#include "services/network/kiosk_server.h"
#include "services/network/sniffing_tcp_server.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <deque>

namespace velmo {

// ---- ApiRequest ----------------------------------------------------------------

ApiRequest::ApiRequest(const QHttpServerRequest &request, bool secure)
    : m_method(request.method()), m_url(request.url()), m_headers(request.headers()),
      m_body(request.body()), m_remoteAddress(request.remoteAddress()), m_secure(secure)
{
}

// Builds a request from its parts, without a parser; the remote address stays a null QHostAddress.
ApiRequest::ApiRequest(Method method, QUrl url, Headers headers, QByteArray body, bool secure)
    : m_method(method), m_url(std::move(url)), m_headers(std::move(headers)),
      m_body(std::move(body)), m_secure(secure)
{
}

QString ApiRequest::bearerToken() const
{
    // "bearer  abc" gives "abc": the scheme is compared without case and extra spaces are trimmed.
    // "Bearer" alone has no space left after trimming, so it counts as no token.
    const QByteArray value = this->value("Authorization").trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space < 0 || value.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromLatin1(value.mid(space + 1).trimmed());
}

QByteArray ApiRequest::value(const QByteArray &name) const
{
    // When a header is repeated, the first one wins.
    for (const auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool ApiRequest::asksToClose() const
{
    // The header is a comma-separated list: "keep-alive, Close" splits into "keep-alive" and "
    // Close", and the second matches once trimmed.
    const QList<QByteArray> tokens = value("Connection").split(',');
    for (const QByteArray &token : tokens) {
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---- The answers of one connection, in order -------------------------------------

// One request of a connection waiting for its answer to be written: worked
// on by a worker, held (a change request), or answered and waiting for the
// requests before it.
struct ApiFront::Slot
{
    Slot(ApiFront *front, quint64 id, QHttpServerResponder &&responder, bool close)
        : front(front), id(id), responder(std::move(responder)), close(close)
    {
    }
    // A connection that goes while its request is held gives its place back here. Code that ends a
    // hold earlier clears `held` first, so the same hold is not counted down twice.
    ~Slot()
    {
        if (held)
            front->_heldEnded();
    }

    // Not owned; it must outlive the Slot, because the destructor calls it.
    ApiFront *front;
    quint64 id;
    QHttpServerResponder responder;
    // The client's own "Connection: close", read when the request arrived.
    bool close;
    bool ready = false;
    ApiAnswer answer;
    // A change request held until the orders change or its timer ends.
    bool held = false;
    std::unique_ptr<QTimer> timer;
};

// The requests of one connection not answered yet, oldest first. A child
// of its socket, so it goes with it, and what it holds with it.
class ApiFront::Exchange : public QObject
{
public:
    Exchange(QTcpSocket *socket, quint64 id) : QObject(socket), socket(socket), id(id)
    {
        // _exchangeOf looks the object up by this name, so the two strings must stay equal. The
        // class has no Q_OBJECT, which leaves the name to tell it from the socket's other
        // children.
        setObjectName(QStringLiteral("velmo-api-exchange"));
    }

    QTcpSocket *socket;
    quint64 id;
    std::deque<std::unique_ptr<Slot>> waiting;
};

// ---- ApiFront ------------------------------------------------------------------

ApiFront::ApiFront(KioskServer &server)
    : m_server(server), m_changesKey(OrderChanges::keyOf(server.m_database.filePath()))
{
    m_quick.setMaxThreadCount(kQuickWorkers);
    m_slow.setMaxThreadCount(kSlowWorkers);
    // The workers keep their database connections and kept answers for the
    // server's life.
    m_quick.setExpiryTimeout(-1);
    m_slow.setExpiryTimeout(-1);
    m_quick.setObjectName(QStringLiteral("kiosk-api"));
    m_slow.setObjectName(QStringLiteral("kiosk-api-reports"));
    m_retry.setSingleShot(false);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (_listen())
            m_retry.stop();
    });
    // Told after each committed change of the orders of any connection of
    // the process, after the write has returned.
    connect(
        &OrderChanges::instance(), &OrderChanges::changed, this,
        [this](const QString &key, quint64) { _ordersChanged(key); }, Qt::QueuedConnection);
}

// The order matters: running tasks use m_server and post to this object, so both pools are drained
// before anything is torn down. Destroying the connections then runs ~Slot and the handler that
// edits m_exchanges, which both need this object's members.
ApiFront::~ApiFront()
{
    m_retry.stop();
    if (m_listener)
        m_listener->close();
    // Requests being worked on end first; what they post here is dropped
    // with this object.
    m_quick.waitForDone();
    m_slow.waitForDone();
    // The connections, and the answers they wait for, go while this object
    // is whole.
    delete m_listener;
    m_listener = nullptr;
}

// Limits, identity and callbacks are all set before _listen, so the first connection already meets
// them. A false return is not final: the retry timer goes on trying.
bool ApiFront::start(const QHostAddress &address, quint16 port)
{
    m_address = address;
    m_port = port;
    m_listener = new SniffingTcpServer(this);
    m_listener->setIdleTimeoutMs(m_server.m_idleTimeoutMs);
    m_listener->setHeadTimeoutMs(m_server.m_headTimeoutMs);
    m_listener->setMaxConnections(m_server.m_maxConnections);
    m_listener->setMaxConnectionsPerPeer(m_server.m_maxConnectionsPerPeer);
    m_listener->setMaxBodyBytes(KioskServer::kMaxBodyBytes);
    const KioskCertificate certificate = m_server.certificate();
    m_listener->setTlsIdentity(certificate.certificate(), certificate.key());
    // Pictures are larger than any JSON body.
    m_listener->setBodyLimit([](const QByteArray &requestLine) -> qint64 {
        // The space after the path makes the match exact: "POST /api/pictures HTTP/1.1" gets the
        // picture limit, while "/api/pictures/7" or "/api/pictures?x=1" gets -1, no limit of its
        // own.
        return requestLine.startsWith("POST /api/pictures ") ? KioskServer::kMaxPictureBytes : -1;
    });
    KioskServer *server = &m_server;
    m_listener->setDiscoveryAnswer([server] {
        return QByteArrayLiteral("VELMO_APP:KIOSK:") + server->deviceName().toUtf8() + '\n';
    });
    m_listener->setRefusal([](int status) {
        SniffingTcpServer::Refusal refusal;
        refusal.status = status;
        refusal.reason = status == 413 ? "Payload Too Large" : "Length Required";
        refusal.body =
            KioskServer::errorBody(status == 413 ? QStringLiteral("Request body too large")
                                                 : QStringLiteral("Length required"));
        return refusal;
    });
    if (_listen())
        return true;
    m_retry.start(m_server.m_listenRetryMs);
    return false;
}

// One attempt to bind, made by start and then by each tick of m_retry until it succeeds.
bool ApiFront::_listen()
{
    if (!m_listener->listen(m_address, m_port)) {
        const QString reason = m_listener->errorString();
        m_server._setListening(false, 0, m_listener->serverError(), reason);
        // KioskServer hears of each failed attempt, but the console is told once, or a port that
        // stays taken would fill it. Dividing by 1000.0 keeps fractions: 1500 ms prints as 1.5 s.
        if (!m_failureSaid) {
            m_failureSaid = true;
            consoleLine(QStringLiteral("Failed to start server: %1 (trying again every %2 s)")
                            .arg(reason)
                            .arg(m_server.m_listenRetryMs / 1000.0));
        }
        return false;
    }
    // QAbstractHttpServer::bind expects a server that already listens, so it comes after listen
    // has succeeded.
    bind(m_listener);
    // The port is asked of the listener, not taken from m_port: with port 0 the system picks one.
    m_server._setListening(true, m_listener->serverPort(), QAbstractSocket::UnknownSocketError,
                           QString());
    consoleLine(QStringLiteral("Kiosk server started on port %1").arg(m_listener->serverPort()));
    // Done on a worker so that the server thread can take connections meanwhile.
    m_quick.start([server = &m_server] { server->removeUnusedPictures(); });
    return true;
}

ApiFront::Exchange *ApiFront::_exchangeOf(QTcpSocket *socket)
{
    if (auto *exchange = socket->findChild<Exchange *>(QStringLiteral("velmo-api-exchange"),
                                                       Qt::FindDirectChildrenOnly))
        return exchange;
    // Ids count up and are not reused, unlike addresses: a late answer for a closed connection
    // cannot land on a newer one.
    const quint64 id = ++m_nextExchangeId;
    auto *exchange = new Exchange(socket, id);
    m_exchanges.insert(id, exchange);
    connect(exchange, &QObject::destroyed, this, [this, id] { m_exchanges.remove(id); });
    return exchange;
}

// Returns true on every path, which tells QAbstractHttpServer that the request is taken and
// missingHandler is not needed.
bool ApiFront::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Exchange *exchange = _exchangeOf(socket);
    // Answers leave in the order of their requests: a change request held
    // on this connection is answered now, with the version of this moment.
    _releaseHeld(exchange);

    ApiRequest copy(request, qobject_cast<QSslSocket *>(socket) != nullptr);
    auto slot = std::make_unique<Slot>(this, ++m_nextSlotId, makeResponder(request, socket),
                                       copy.asksToClose());
    // Stays valid after the move, since the queue takes over the same object. _flush may destroy
    // it, so it is not used after that call.
    Slot *entry = slot.get();
    exchange->waiting.push_back(std::move(slot));

    if (KioskServer::isChangesRequest(copy)) {
        // Answered here, on the server's thread: it needs no database but
        // the device's token, which is checked before anything is held.
        std::optional<ApiAnswer> refusal;
        // An exception from the token check becomes a 500 answer in the connection's queue instead
        // of escaping into the event loop.
        try {
            std::optional<PairedDevices::Session> session;
            refusal = m_server._refusal(copy, session);
        } catch (const std::exception &error) {
            refusal = ApiAnswer{QHttpServerResponder::StatusCode::InternalServerError,
                                KioskServer::errorBody(errorText(error))};
        }
        // No hold time means an answer at once. That happens when the request is refused, when
        // kMaxHeldRequests are already held, or when _changeHoldMs gives none.
        const auto holdMs = !refusal && m_heldCount < KioskServer::kMaxHeldRequests
                                ? m_server._changeHoldMs(copy)
                                : std::nullopt;
        if (!holdMs) {
            entry->answer = refusal ? *refusal : m_server._handleRequest(copy);
            entry->ready = true;
            _flush(exchange);
            return true;
        }
        // The flag, both counts, the socket's mark and the timer belong together: whatever ends
        // the hold has to undo them all.
        entry->held = true;
        ++m_heldCount;
        m_server.m_heldCount = m_heldCount;
        SniffingTcpServer::setHeld(socket, true);
        entry->timer = std::make_unique<QTimer>();
        entry->timer->setSingleShot(true);
        const quint64 exchangeId = exchange->id;
        const quint64 slotId = entry->id;
        // The version is read when the timer fires, not when the hold began.
        connect(entry->timer.get(), &QTimer::timeout, this, [this, exchangeId, slotId] {
            _deliver(exchangeId, slotId,
                     {QHttpServerResponder::StatusCode::Ok, m_server._versionBody(),
                      "application/json"});
        });
        entry->timer->start(*holdMs);
        return true;
    }

    const quint64 exchangeId = exchange->id;
    const quint64 slotId = entry->id;
    QThreadPool &pool = KioskServer::isSlowRequest(copy) ? m_slow : m_quick;
    // The task owns its copy of the request and touches neither the socket nor the Slot, which
    // belong to the server thread. The queued call brings the answer back to that thread.
    pool.start([this, exchangeId, slotId, copy = std::move(copy)] {
        ApiAnswer answer = m_server._handleOnWorker(copy);
        QMetaObject::invokeMethod(
            this,
            [this, exchangeId, slotId, answer = std::move(answer)]() mutable {
                _deliver(exchangeId, slotId, std::move(answer));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ApiFront::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(KioskServer::errorBody(QStringLiteral("Not found")),
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                    QHttpServerResponder::StatusCode::NotFound);
}

// Takes answers from workers and from hold timers. If request 2 finishes before request 1, it is
// only marked ready; once request 1 arrives, _flush writes both in order. An id no longer in the
// queue changes nothing.
void ApiFront::_deliver(quint64 exchangeId, quint64 slotId, ApiAnswer answer)
{
    Exchange *exchange = m_exchanges.value(exchangeId);
    if (!exchange)
        return; // the connection went meanwhile
    for (const auto &slot : exchange->waiting) {
        if (slot->id != slotId)
            continue;
        if (slot->held) {
            slot->held = false;
            slot->timer.reset();
            _heldEnded();
            SniffingTcpServer::setHeld(exchange->socket, false);
        }
        slot->answer = std::move(answer);
        slot->ready = true;
        break;
    }
    _flush(exchange);
}

// Only marks the held answers ready; they leave at the connection's next _flush.
void ApiFront::_releaseHeld(Exchange *exchange)
{
    for (const auto &slot : exchange->waiting) {
        if (!slot->held)
            continue;
        slot->held = false;
        slot->timer.reset();
        _heldEnded();
        slot->answer = {QHttpServerResponder::StatusCode::Ok, m_server._versionBody(),
                        "application/json"};
        slot->ready = true;
    }
    SniffingTcpServer::setHeld(exchange->socket, false);
}

void ApiFront::_ordersChanged(const QString &key)
{
    // The key stands for the database file, so changes to another database in the same process
    // wake nobody.
    if (key != m_changesKey || m_heldCount == 0)
        return;
    // Changes that come together are answered once: the first release
    // takes every held request.
    const auto exchanges = m_exchanges;
    // Walks a copy, because _flush can close a connection and so remove its entry from
    // m_exchanges. The QPointer turns null if an Exchange goes meanwhile.
    for (const QPointer<Exchange> &exchange : exchanges) {
        if (!exchange)
            continue;
        const bool holds = std::any_of(exchange->waiting.begin(), exchange->waiting.end(),
                                       [](const auto &slot) { return slot->held; });
        if (!holds)
            continue;
        _releaseHeld(exchange);
        _flush(exchange);
    }
}

void ApiFront::_flush(Exchange *exchange)
{
    QTcpSocket *socket = exchange->socket;
    while (!exchange->waiting.empty() && exchange->waiting.front()->ready) {
        // Taken out of the queue before writing, so this loop owns the Slot and its responder
        // until the end of the round.
        std::unique_ptr<Slot> slot = std::move(exchange->waiting.front());
        exchange->waiting.pop_front();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            // The client went: nothing more to write on this connection.
            exchange->waiting.clear();
            return;
        }
        const ApiAnswer &answer = slot->answer;
        // As write(body, headers, status) writes it, with the answer's own
        // headers.
        QHttpServerResponder &responder = slot->responder;
        responder.writeStatusLine(answer.status);
        responder.writeHeader(QByteArrayLiteral("Content-Type"), answer.contentType);
        for (const auto &[name, value] : answer.headers)
            responder.writeHeader(name, value);
        if (answer.anyOrigin)
            responder.writeHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), "*");
        // On a connection that stays open, the length tells the client where this answer ends and
        // the next begins.
        responder.writeHeader(QByteArrayLiteral("Content-Length"),
                              QByteArray::number(answer.body.size()));
        responder.writeBody(answer.body);
        // Every answered request takes its note, whatever its headers say.
        const bool closes = SniffingTcpServer::closesAfterAnswer(socket);
        // Nothing may follow a closing answer, so later requests are dropped unanswered, and what
        // their workers still deliver finds no Slot. disconnectFromHost lets the bytes already
        // written go out first.
        if (closes || slot->close) {
            exchange->waiting.clear();
            socket->disconnectFromHost();
            return;
        }
    }
}

// Called once for each hold that ends, on the server thread; it keeps KioskServer's copy of the
// count equal to this one.
void ApiFront::_heldEnded()
{
    --m_heldCount;
    m_server.m_heldCount = m_heldCount;
}

} // namespace velmo
