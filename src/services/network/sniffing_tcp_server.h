#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <functional>

class QSslCertificate;
class QSslKey;
class QTcpSocket;

namespace velmo {

// The listening socket of the kiosk's port, shared by HTTP, HTTPS and the
// peer discovery line. Each new connection is held back until its first
// bytes show what it is:
// - a first byte 0x16 (a TLS handshake record), once a certificate is set
//   (setTlsIdentity()): the connection is served over TLS 1.2 or later by a
//   QSslSocket, and what follows is sniffed again once decrypted. The HTTP
//   server is given that QSslSocket, so a request can tell it came over TLS
//   (qobject_cast<QSslSocket *>); every other connection is a plain
//   QTcpSocket. A handshake that fails is closed, said in the debug log
//   only;
// - the discovery line "VELMO_APP_DISCOVERY" + line feed (or CR LF) gets
//   `discoveryAnswer()` and is closed;
// - anything else is handed to the HTTP server bound to this listener
//   (pending connection + newConnection, then its readyRead again, queued,
//   since the bytes already arrived).
// After the hand-over the connection stays watched, request after request:
// a header block whose Content-Length exceeds `maxBodyBytes` (or that uses a
// transfer coding, whose size is not known in advance) is answered with
// `refusal()` before its body is read, then closed; a header block that
// never ends within 64 KiB is closed; each request's wish to end the
// connection after its answer is noted for the HTTP server
// (closesAfterAnswer()).
//
// Hostile or broken clients cannot hold the port, over TLS as in the clear:
// - at most maxConnections() connections at once, and maxConnectionsPerPeer()
//   from one address; a connection beyond either is closed at once, before
//   anything is read, and the others are served as before;
// - a request head must be complete within headTimeoutMs() of the
//   connection or of the previous answer on it, however the bytes come (a
//   head dribbled a byte at a time, or a TLS handshake that stalls, is
//   closed all the same), and its body within bodyTimeoutMs() of the head;
//   the limits on heads and bodies count the decrypted bytes;
// - a connection without traffic for idleTimeoutMs() is closed, unless a
//   request of it is being answered: one the HTTP server holds on purpose
//   (setHeld()) or one still being worked on;
// - a failed accept (no file descriptor left: EMFILE, ENFILE, a connection
//   reset before it was taken...) pauses accepting and takes it up again
//   kAcceptRetryMs later, without spinning and without stopping for good.
class SniffingTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Refusal
    {
        int status = 413;
        QByteArray reason; // "Payload Too Large"
        QByteArray body;   // a JSON error object
    };

    static constexpr int kDefaultIdleTimeoutMs = 10000;
    static constexpr int kDefaultHeadTimeoutMs = 10000;
    static constexpr int kDefaultBodyTimeoutMs = 60000;
    static constexpr qint64 kDefaultMaxBodyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr int kDefaultMaxConnections = 512;
    static constexpr int kDefaultMaxConnectionsPerPeer = 64;
    static constexpr int kAcceptRetryMs = 250;
    // Connections the system queues before they are accepted.
    static constexpr int kListenBacklog = 1024;

    explicit SniffingTcpServer(QObject *parent = nullptr);

    // The certificate and key of the TLS connections; until they are set
    // (or when either is null) a connection that opens with 0x16 is taken
    // as any other. Takes effect for connections accepted afterwards.
    void setTlsIdentity(const QSslCertificate &certificate, const QSslKey &key);
    bool servesTls() const { return m_servesTls; }
    // The first byte of a TLS handshake record.
    static constexpr char kTlsHandshakeByte = 0x16;

    // The discovery answer, asked for each time the line arrives.
    void setDiscoveryAnswer(std::function<QByteArray()> answer) { m_discoveryAnswer = answer; }
    // The answer to a request whose body is refused; asked with the status
    // (413: too large, 411: no length given).
    void setRefusal(std::function<Refusal(int status)> refusal) { m_refusal = refusal; }

    // These take effect for connections accepted afterwards.
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    void setIdleTimeoutMs(int timeoutMs) { m_idleTimeoutMs = timeoutMs; }
    int headTimeoutMs() const { return m_headTimeoutMs; }
    void setHeadTimeoutMs(int timeoutMs) { m_headTimeoutMs = timeoutMs; }
    int bodyTimeoutMs() const { return m_bodyTimeoutMs; }
    void setBodyTimeoutMs(int timeoutMs) { m_bodyTimeoutMs = timeoutMs; }

    int maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnectionsPerPeer() const { return m_maxConnectionsPerPeer; }
    void setMaxConnectionsPerPeer(int count) { m_maxConnectionsPerPeer = count; }
    // Connections open now, in all and from one address.
    int openConnections() const { return m_open; }
    int openConnectionsFrom(const QHostAddress &peer) const;
    // Connections closed at once for a cap since the start.
    quint64 refusedConnections() const { return m_refused; }

    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    // A limit of its own for some requests, asked with the request line
    // ("POST /path HTTP/1.1"); a negative answer means maxBodyBytes().
    void setBodyLimit(std::function<qint64(const QByteArray &requestLine)> limit)
    {
        m_bodyLimit = limit;
    }
    qint64 maxBodyBytesFor(const QByteArray &requestLine) const;

    // Called once per request that the HTTP server answers, in order: true
    // when that request asked for the connection to end after its answer
    // ("Connection: close", or HTTP/1.0 without keep-alive). Its answer
    // being written, the head time of the next request starts when no other
    // request waits for its answer.
    static bool closesAfterAnswer(QTcpSocket *socket);

    // Marks a connection whose request the HTTP server holds before
    // answering it (true) or no longer (false): while held, the idle
    // time-out does not close it; released, its idle time starts again.
    static void setHeld(QTcpSocket *socket, bool held);

    // The discovery line, without its line end.
    static QByteArray discoveryLine() { return QByteArrayLiteral("VELMO_APP_DISCOVERY"); }

    // The address connections from `peer` are counted under: an IPv4
    // address written as IPv6 (::ffff:a.b.c.d) counts as the IPv4 one.
    static QString peerKey(const QHostAddress &peer);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class SniffedConnection;
    friend class UnreadConnection;
    QByteArray discoveryAnswer() const;
    Refusal refusal(int status) const;
    void onAcceptError(QAbstractSocket::SocketError error);
    void connectionGone(const QString &peer);
    // Gives the descriptor of a connection whose first byte came to its
    // socket: a QSslSocket when `tls`, else a QTcpSocket. `elapsedMs` of
    // its head time are gone already.
    void adopt(qintptr socketDescriptor, const QString &peer, bool tls, qint64 elapsedMs);

    std::function<QByteArray()> m_discoveryAnswer;
    std::function<Refusal(int)> m_refusal;
    std::function<qint64(const QByteArray &)> m_bodyLimit;
    QSslConfiguration m_tls;
    bool m_servesTls = false;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    int m_headTimeoutMs = kDefaultHeadTimeoutMs;
    int m_bodyTimeoutMs = kDefaultBodyTimeoutMs;
    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;
    int m_maxConnections = kDefaultMaxConnections;
    int m_maxConnectionsPerPeer = kDefaultMaxConnectionsPerPeer;
    int m_open = 0;
    QHash<QString, int> m_perPeer;
    quint64 m_refused = 0;
    // Refusals and accept failures are said at most once in a while.
    qint64 m_lastRefusalLogMs = 0;
    quint64 m_refusedSinceLog = 0;
    qint64 m_lastAcceptErrorLogMs = 0;
    QTimer m_resumeAccepting;
};

} // namespace velmo
