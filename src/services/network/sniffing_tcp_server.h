#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace velmo {

// The listening socket of the kiosk's port, shared by HTTP and the peer
// discovery line. Each new connection is held back until its first bytes
// show what it is:
// - the discovery line "VELMO_APP_DISCOVERY" + line feed (or CR LF) gets
//   `discoveryAnswer()` and is closed;
// - anything else is handed to the HTTP server bound to this listener
//   (pending connection + newConnection, then its readyRead again, queued,
//   since the bytes already arrived).
// After the hand-over the connection stays watched, request after request:
// a header block whose Content-Length exceeds `maxBodyBytes` (or that uses a
// transfer coding, whose size is not known in advance) is answered with
// `refusal()` before its body is read, then closed; a header block that
// never ends within 64 KiB is closed; a connection without traffic for
// `idleTimeoutMs` is closed, unless the HTTP server holds a request of it
// unanswered on purpose (setHeld()). Each request's wish to end the
// connection after its answer is noted for the HTTP server
// (closesAfterAnswer()).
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
    static constexpr qint64 kDefaultMaxBodyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    explicit SniffingTcpServer(QObject *parent = nullptr);

    // The discovery answer, asked for each time the line arrives.
    void setDiscoveryAnswer(std::function<QByteArray()> answer) { m_discoveryAnswer = answer; }
    // The answer to a request whose body is refused; asked with the status
    // (413: too large, 411: no length given).
    void setRefusal(std::function<Refusal(int status)> refusal) { m_refusal = refusal; }

    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    // Takes effect for connections accepted afterwards.
    void setIdleTimeoutMs(int timeoutMs) { m_idleTimeoutMs = timeoutMs; }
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
    // ("Connection: close", or HTTP/1.0 without keep-alive).
    static bool closesAfterAnswer(QTcpSocket *socket);

    // Marks a connection whose request the HTTP server holds before
    // answering it (true) or no longer (false): while held, the idle
    // time-out does not close it; released, its idle time starts again.
    static void setHeld(QTcpSocket *socket, bool held);

    // The discovery line, without its line end.
    static QByteArray discoveryLine() { return QByteArrayLiteral("VELMO_APP_DISCOVERY"); }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class SniffedConnection;
    QByteArray discoveryAnswer() const;
    Refusal refusal(int status) const;

    std::function<QByteArray()> m_discoveryAnswer;
    std::function<Refusal(int)> m_refusal;
    std::function<qint64(const QByteArray &)> m_bodyLimit;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;
};

} // namespace velmo
