#include "services/network/sniffing_tcp_server.h"

#include "platform/diagnostics.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <limits>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmo {

namespace {

// What a header block says about the body that follows it.
struct BodyLength
{
    enum Kind { known, unknown, malformed } kind = known;
    qint64 bytes = 0;
};

BodyLength bodyLengthOf(const QByteArray &headerBlock)
{
    BodyLength result;
    bool seenLength = false;
    const QList<QByteArray> lines = headerBlock.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            result.kind = BodyLength::unknown;
        } else if (name == "content-length") {
            bool ok = !value.isEmpty();
            for (char c : value)
                ok = ok && c >= '0' && c <= '9';
            // More digits than any sane length: too large, whatever it says.
            const qint64 bytes =
                value.size() > 18 ? std::numeric_limits<qint64>::max() : value.toLongLong();
            if (!ok || (seenLength && bytes != result.bytes))
                return {BodyLength::malformed, 0};
            seenLength = true;
            result.bytes = bytes;
        }
    }
    return result;
}

// Whether the client expects the connection to end after the answer:
// "Connection: close", or HTTP/1.0 without "Connection: keep-alive".
bool endsAfterAnswer(const QByteArray &headerBlock)
{
    const QList<QByteArray> lines = headerBlock.split('\n');
    bool close = lines.value(0).trimmed().endsWith("HTTP/1.0");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "connection")
            continue;
        for (const QByteArray &token : line.mid(colon + 1).split(',')) {
            const QByteArray word = token.trimmed().toLower();
            if (word == "close")
                close = true;
            else if (word == "keep-alive")
                close = false;
        }
    }
    return close;
}

const char *const kConnectionName = "velmo-sniffed-connection";

// The first byte waiting on an accepted descriptor, left there for whoever
// reads it next.
enum class FirstByte { came, notYet, none };
FirstByte peekFirstByte(qintptr descriptor, char &byte)
{
#ifdef Q_OS_WIN
    const int got = ::recv(SOCKET(descriptor), &byte, 1, MSG_PEEK);
    if (got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)
        return FirstByte::notYet;
#else
    ssize_t got = 0;
    do {
        got = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return FirstByte::notYet;
#endif
    // 0: the client closed before sending anything; < 0: a failed socket.
    return got > 0 ? FirstByte::came : FirstByte::none;
}

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(SOCKET(descriptor));
#else
    ::close(int(descriptor));
#endif
}

QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
#ifdef Q_OS_WIN
    int length = sizeof address;
    if (::getpeername(SOCKET(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
#else
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
#endif
    return QHostAddress(reinterpret_cast<const sockaddr *>(&address));
}

} // namespace

// An accepted connection before its first byte has come: a descriptor, and
// no socket object yet. Whether a connection is TLS is known by its first
// byte only, and a QTcpSocket reads everything that has arrived as soon as
// it holds the descriptor: the ClientHello would then be in its buffer, out
// of reach of a QSslSocket made afterwards (Qt 6.4 has no way to hand it
// over). So the byte is peeked at on the descriptor itself (recv with
// MSG_PEEK, left in the system's buffer), and the socket that fits is made
// then: a QSslSocket for 0x16, a QTcpSocket for anything else. A QSslSocket
// for every connection, encrypting only those that ask, would peek just as
// well, but would give the HTTP server a QSslSocket for plain connections
// too.
//
// Counted in the caps from its accept; closed when nothing came within the
// head (or idle) time, or when the client left without a byte.
class UnreadConnection : public QObject
{
public:
    UnreadConnection(SniffingTcpServer *server, qintptr descriptor, QString peer)
        : QObject(server), m_server(server), m_descriptor(descriptor), m_peer(std::move(peer)),
          m_notifier(descriptor, QSocketNotifier::Read)
    {
        m_since.start();
        connect(&m_notifier, &QSocketNotifier::activated, this, &UnreadConnection::onReadable);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            qCDebug(lcHttp) << "closing a connection from" << m_peer << "after nothing came";
            finish();
        });
        m_deadline.start(qMin(server->headTimeoutMs(), server->idleTimeoutMs()));
    }

    ~UnreadConnection() override
    {
        if (m_descriptor >= 0)
            closeDescriptor(m_descriptor);
    }

private:
    void onReadable()
    {
        char first = 0;
        const FirstByte seen = peekFirstByte(m_descriptor, first);
        if (seen == FirstByte::notYet)
            return;
        if (seen == FirstByte::none) {
            finish();
            return;
        }
        const bool tls = first == SniffingTcpServer::kTlsHandshakeByte && m_server->servesTls();
        // Two watches on one descriptor must never be on at once: this one
        // ends before the socket's own begins.
        m_notifier.setEnabled(false);
        m_deadline.stop();
        // The socket holds the connection's place in the caps from now on.
        disconnect(this, &QObject::destroyed, m_server, nullptr);
        m_server->adopt(std::exchange(m_descriptor, -1), m_peer, tls, m_since.elapsed());
        deleteLater();
    }

    // Closes the descriptor and gives its place in the caps back.
    void finish()
    {
        m_notifier.setEnabled(false);
        m_deadline.stop();
        closeDescriptor(std::exchange(m_descriptor, -1));
        deleteLater();
    }

    SniffingTcpServer *m_server;
    qintptr m_descriptor;
    QString m_peer;
    QSocketNotifier m_notifier;
    QTimer m_deadline;
    QElapsedTimer m_since;
};

// One accepted connection: sniffs its first bytes, then keeps track of the
// request framing for the limits (header size, body size, the head's and
// the body's time, idle time).
class SniffedConnection : public QObject
{
public:
    // `headRemainingMs`: what is left of the first head's time, which runs
    // from the connection. A QSslSocket (`tls`) has its handshake to go
    // through first, within that time.
    SniffedConnection(SniffingTcpServer *server, QTcpSocket *socket, int headRemainingMs, bool tls)
        : QObject(socket), m_server(server), m_socket(socket),
          m_phase(tls ? Phase::handshaking : Phase::sniffing)
    {
        setObjectName(QLatin1String(kConnectionName));
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->idleTimeoutMs());
        connect(&m_idle, &QTimer::timeout, this, [this] {
            // Quiet on purpose, or waiting for the server: the answer comes
            // when the server has it.
            if (m_held || m_awaiting > 0)
                return;
            end("idle");
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_awaiting > 0 || m_phase == Phase::closing)
                return;
            end(m_phase == Phase::handshaking ? "a TLS handshake that took too long"
                : m_bodyRemaining > 0         ? "a request body that took too long"
                                              : "a request head that took too long");
        });
        // Connected before the HTTP server's own handler: this one always
        // sees the bytes first, before the server reads them.
        connect(socket, &QTcpSocket::readyRead, this, &SniffedConnection::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { m_idle.start(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            m_idle.stop();
            m_deadline.stop();
        });
        if (auto *secure = qobject_cast<QSslSocket *>(socket)) {
            connect(secure, &QSslSocket::encrypted, this, [this] {
                m_idle.start();
                m_phase = Phase::sniffing;
                if (m_socket->bytesAvailable() > 0)
                    sniff();
            });
            // The bytes of a long answer leave the socket after they were
            // encrypted: each piece that goes shows the connection alive.
            connect(secure, &QSslSocket::encryptedBytesWritten, this, [this] { m_idle.start(); });
            connect(secure, &QAbstractSocket::errorOccurred, this, [this, secure] {
                // A client that does not trust the certificate, or speaks no
                // TLS we accept: its business, nothing the kiosk must show.
                if (m_phase == Phase::handshaking)
                    qCDebug(lcHttp).noquote()
                        << "TLS handshake with" << secure->peerAddress().toString()
                        << "failed:" << secure->errorString();
            });
        }
        m_idle.start();
        m_deadline.start(qMax(0, headRemainingMs));
    }

    // Whether the oldest request not yet answered asks for the connection
    // to end after its answer. Its answer is being written: when no other
    // request waits, the next head's time starts.
    bool takeCloseAfterAnswer()
    {
        if (m_awaiting > 0 && --m_awaiting == 0 && m_bodyRemaining == 0 && m_phase == Phase::http)
            m_deadline.start(m_server->headTimeoutMs());
        return !m_closeAfter.isEmpty() && m_closeAfter.takeFirst();
    }

    void setHeld(bool held)
    {
        m_held = held;
        if (!held && m_phase == Phase::http)
            m_idle.start();
    }

private:
    enum class Phase { handshaking, sniffing, http, closing };

    void onReadyRead()
    {
        m_idle.start();
        switch (m_phase) {
        case Phase::handshaking:
            // Decrypted bytes come after the handshake only.
            break;
        case Phase::sniffing:
            sniff();
            break;
        case Phase::http:
            // Everything still unread is new: the HTTP server reads all that
            // is available right after this handler.
            track(m_socket->peek(m_socket->bytesAvailable()));
            break;
        case Phase::closing:
            m_socket->readAll();
            break;
        }
    }

    void sniff()
    {
        const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        if (data.isEmpty())
            return;
        const QByteArray line = SniffingTcpServer::discoveryLine();
        const QByteArray lf = line + '\n';
        const QByteArray crlf = line + "\r\n";
        if (data.startsWith(lf) || data.startsWith(crlf)) {
            m_phase = Phase::closing;
            m_deadline.stop();
            m_socket->readAll();
            m_socket->write(m_server->discoveryAnswer());
            m_socket->disconnectFromHost();
            return;
        }
        if (lf.startsWith(data) || crlf.startsWith(data))
            return; // a part of the line so far: wait for the rest
        handOver();
    }

    void handOver()
    {
        m_phase = Phase::http;
        m_server->addPendingConnection(m_socket);
        emit m_server->newConnection();
        // The bytes arrived before the HTTP server listened for them: the
        // tracking sees them then too, as they are handed over again.
        QPointer<QTcpSocket> socket = m_socket;
        QMetaObject::invokeMethod(
            m_socket,
            [socket] {
                if (socket && socket->bytesAvailable() > 0)
                    emit socket->readyRead();
            },
            Qt::QueuedConnection);
    }

    // Follows the requests in the byte stream: header block, then body of
    // Content-Length bytes, then the next header block.
    void track(QByteArray data)
    {
        while (!data.isEmpty() && m_phase == Phase::http) {
            if (m_bodyRemaining > 0) {
                const qint64 take = qMin<qint64>(m_bodyRemaining, data.size());
                m_bodyRemaining -= take;
                data.remove(0, take);
                if (m_bodyRemaining == 0)
                    requestComplete();
                continue;
            }
            m_header.append(data);
            data.clear();
            // Line ends between requests are allowed.
            qsizetype start = 0;
            while (start < m_header.size() && (m_header[start] == '\r' || m_header[start] == '\n'))
                ++start;
            m_header.remove(0, start);
            qsizetype end = m_header.indexOf("\r\n\r\n");
            qsizetype endLength = 4;
            const qsizetype bareEnd = m_header.indexOf("\n\n");
            if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
                end = bareEnd;
                endLength = 2;
            }
            if (end < 0) {
                if (m_header.size() > SniffingTcpServer::kMaxHeaderBytes)
                    close("a header block without end");
                return;
            }
            const QByteArray block = m_header.left(end);
            data = m_header.mid(end + endLength);
            m_header.clear();
            const BodyLength length = bodyLengthOf(block);
            if (length.kind == BodyLength::malformed) {
                close("a malformed Content-Length");
                return;
            }
            if (length.kind == BodyLength::unknown) {
                refuse(411);
                return;
            }
            const qsizetype lineEnd = block.indexOf('\n');
            if (length.bytes >
                m_server->maxBodyBytesFor(block.left(lineEnd < 0 ? block.size() : lineEnd))) {
                refuse(413);
                return;
            }
            m_bodyRemaining = length.bytes;
            m_closeAfter.append(endsAfterAnswer(block));
            if (m_bodyRemaining == 0)
                requestComplete();
            else
                m_deadline.start(m_server->bodyTimeoutMs());
        }
    }

    // A whole request came: its answer is the server's business now, with
    // no time limit of the connection's.
    void requestComplete()
    {
        ++m_awaiting;
        m_deadline.stop();
    }

    // Answers the request without reading its body, and closes.
    void refuse(int status)
    {
        qCInfo(lcHttp) << "refusing a request body from" << m_socket->peerAddress().toString()
                       << "with status" << status;
        stopHttpServer();
        const SniffingTcpServer::Refusal answer = m_server->refusal(status);
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason +
                           "\r\nContent-Type: application/json\r\n"
                           "Connection: close\r\n"
                           "Content-Length: " +
                           QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
        m_socket->write(bytes);
        m_socket->disconnectFromHost();
    }

    void close(const char *why)
    {
        qCInfo(lcHttp) << "closing a connection from" << m_socket->peerAddress().toString()
                       << "after" << why;
        stopHttpServer();
        m_socket->disconnectFromHost();
    }

    // Ends a connection that the time-outs give up on, whoever watches it.
    void end(const char *why)
    {
        qCDebug(lcHttp) << "closing a connection from" << m_socket->peerAddress().toString()
                        << "after" << why;
        m_phase = Phase::closing;
        m_deadline.stop();
        m_socket->disconnectFromHost();
        // A connection the HTTP server never took (still sniffing), or whose
        // request it rejected, is no longer watched by it: it goes here.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            m_socket->deleteLater();
    }

    // The HTTP server no longer reads this connection; what still arrives
    // is read and dropped.
    void stopHttpServer()
    {
        m_phase = Phase::closing;
        m_deadline.stop();
        disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(m_socket, &QTcpSocket::readyRead, this, &SniffedConnection::onReadyRead);
        m_socket->readAll();
    }

    SniffingTcpServer *m_server;
    QTcpSocket *m_socket;
    QTimer m_idle;
    // The head's time (from the connection or the last answer), then the
    // body's (from the head).
    QTimer m_deadline;
    Phase m_phase;
    QByteArray m_header;
    qint64 m_bodyRemaining = 0;
    QList<bool> m_closeAfter; // per request seen, in order
    // Whole requests whose answer is not written yet.
    int m_awaiting = 0;
    bool m_held = false;
};

SniffingTcpServer::SniffingTcpServer(QObject *parent) : QTcpServer(parent)
{
    setListenBacklogSize(kListenBacklog);
    m_resumeAccepting.setSingleShot(true);
    m_resumeAccepting.setInterval(kAcceptRetryMs);
    connect(&m_resumeAccepting, &QTimer::timeout, this, [this] {
        if (isListening())
            resumeAccepting();
    });
    connect(this, &QTcpServer::acceptError, this, &SniffingTcpServer::onAcceptError);
}

void SniffingTcpServer::onAcceptError(QAbstractSocket::SocketError error)
{
    // QTcpServer paused accepting: the connection waiting in the queue
    // cannot be taken now (no file descriptor left, say). Taken up again
    // shortly, when connections that end have given some back.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastAcceptErrorLogMs > 10000) {
        m_lastAcceptErrorLogMs = now;
        qCWarning(lcHttp).noquote() << "cannot accept a connection (" << int(error) << errorString()
                                    << "), trying again every" << kAcceptRetryMs << "ms";
    }
    if (!m_resumeAccepting.isActive())
        m_resumeAccepting.start();
}

QString SniffingTcpServer::peerKey(const QHostAddress &peer)
{
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : peer.toString();
}

int SniffingTcpServer::openConnectionsFrom(const QHostAddress &peer) const
{
    return m_perPeer.value(peerKey(peer));
}

void SniffingTcpServer::setTlsIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    m_servesTls = !certificate.isNull() && !key.isNull();
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(certificate);
    m_tls.setPrivateKey(key);
    m_tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for certificates: a device proves itself with
    // its pairing token.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyNone);
}

void SniffingTcpServer::incomingConnection(qintptr socketDescriptor)
{
    const QString peer = peerKey(peerOf(socketDescriptor));
    const int fromPeer = m_perPeer.value(peer);
    if (m_open >= m_maxConnections || fromPeer >= m_maxConnectionsPerPeer) {
        ++m_refused;
        ++m_refusedSinceLog;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_lastRefusalLogMs > 10000) {
            m_lastRefusalLogMs = now;
            qCWarning(lcHttp).noquote()
                << "too many connections (" << m_open << "in all," << fromPeer << "from" << peer
                << "): closed" << m_refusedSinceLog << "at once";
            m_refusedSinceLog = 0;
        }
        closeDescriptor(socketDescriptor);
        return;
    }
    ++m_open;
    ++m_perPeer[peer];
    auto *unread = new UnreadConnection(this, socketDescriptor, peer);
    connect(unread, &QObject::destroyed, this, [this, peer] { connectionGone(peer); });
}

void SniffingTcpServer::adopt(qintptr socketDescriptor, const QString &peer, bool tls,
                              qint64 elapsedMs)
{
    QTcpSocket *socket = nullptr;
    if (tls) {
        auto *secure = new QSslSocket(this);
        secure->setSslConfiguration(m_tls);
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
    }
    connect(socket, &QObject::destroyed, this, [this, peer] { connectionGone(peer); });
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        qCWarning(lcHttp) << "cannot accept a connection:" << socket->errorString();
        closeDescriptor(socketDescriptor);
        delete socket;
        return;
    }
    // Answers go out at once: an answer written in several pieces must not
    // wait for the client's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    new SniffedConnection(this, socket, int(m_headTimeoutMs - elapsedMs), tls);
    if (tls)
        static_cast<QSslSocket *>(socket)->startServerEncryption();
}

void SniffingTcpServer::connectionGone(const QString &peer)
{
    --m_open;
    const auto entry = m_perPeer.find(peer);
    if (entry != m_perPeer.end() && --entry.value() <= 0)
        m_perPeer.erase(entry);
}

bool SniffingTcpServer::closesAfterAnswer(QTcpSocket *socket)
{
    auto *connection =
        socket->findChild<QObject *>(QLatin1String(kConnectionName), Qt::FindDirectChildrenOnly);
    return connection && static_cast<SniffedConnection *>(connection)->takeCloseAfterAnswer();
}

void SniffingTcpServer::setHeld(QTcpSocket *socket, bool held)
{
    auto *connection =
        socket->findChild<QObject *>(QLatin1String(kConnectionName), Qt::FindDirectChildrenOnly);
    if (connection)
        static_cast<SniffedConnection *>(connection)->setHeld(held);
}

QByteArray SniffingTcpServer::discoveryAnswer() const
{
    return m_discoveryAnswer ? m_discoveryAnswer() : QByteArray();
}

qint64 SniffingTcpServer::maxBodyBytesFor(const QByteArray &requestLine) const
{
    const qint64 limit = m_bodyLimit ? m_bodyLimit(requestLine.trimmed()) : -1;
    return limit < 0 ? m_maxBodyBytes : limit;
}

SniffingTcpServer::Refusal SniffingTcpServer::refusal(int status) const
{
    if (m_refusal)
        return m_refusal(status);
    return {status, status == 413 ? "Payload Too Large" : "Length Required", "{}"};
}

} // namespace velmo
