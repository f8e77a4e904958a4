#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace velmo::test {

// An ESC/POS receipt printer on a loopback address, for tests. It accepts TCP
// connections, records every byte each connection sends, and answers the
// real-time status request DLE EOT 1 (0x10 0x04 0x01) with one status byte.
//
// Its faults on demand: stay silent (never answer the status request),
// refuse (stop listening, so connection attempts are refused), stall
// (attempts never complete, so they run into their time-out), or cut each
// connection after a number of bytes.
//
// Bind it to 127.0.0.x on a free port (port 0) or a given one; tests that
// bind fixed ports use distinct loopback addresses.
class FakeEscPosPrinter : public QObject
{
    Q_OBJECT

public:
    // The answer of a printer that is online with nothing to report.
    static constexpr char kOnlineStatus = 0x12;

    explicit FakeEscPosPrinter(QObject *parent = nullptr);
    ~FakeEscPosPrinter() override;

    // Starts listening; false when the address and port cannot be bound.
    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")),
                quint16 port = 0);
    QHostAddress address() const { return m_address; }
    QString host() const { return m_address.toString(); }
    quint16 port() const { return m_port; }

    void setStatusByte(char status) { m_status = status; }
    // A silent printer records the status request and does not answer it.
    void setSilent(bool silent) { m_silent = silent; }
    // Each connection is cut (reset) once it has sent `bytes` bytes; what
    // came after them is not recorded. -1: never.
    void setCutAfter(qint64 bytes) { m_cutAfter = bytes; }
    // Stops listening: later attempts are refused at once.
    void refuse();
    // Keeps the port bound but completes no handshake any more: later
    // attempts hang until the client gives up. False when it could not be
    // set up.
    bool stall();

    // What each connection sent, in the order the connections came.
    QList<QByteArray> connections() const;
    int connectionCount() const { return int(m_connections.size()); }
    QByteArray received(int connection) const;
    // Every byte of every connection, one connection after the other.
    QByteArray allReceived() const;
    // Whether the connection has ended (closed by the client or cut).
    bool isClosed(int connection) const;
    int closedCount() const;
    // Status requests seen, and answers sent.
    int statusRequests() const { return m_statusRequests; }
    int statusAnswers() const { return m_statusAnswers; }
    // Forgets what was recorded.
    void clear();

signals:
    void connectionOpened(int connection);
    void bytesReceived(int connection);
    void connectionClosed(int connection);

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
        qsizetype scanned = 0; // where the search for status requests resumes
        bool closed = false;
    };

    void accept();
    void read(int index);
    void close(int index);

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpSocket> m_filler; // holds the only place of a stalled queue
    QHostAddress m_address;
    quint16 m_port = 0;
    char m_status = kOnlineStatus;
    bool m_silent = false;
    qint64 m_cutAfter = -1;
    int m_statusRequests = 0;
    int m_statusAnswers = 0;
    QList<std::shared_ptr<Connection>> m_connections;
};

} // namespace velmo::test
