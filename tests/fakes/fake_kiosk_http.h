#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace velmo::test {

// A kiosk's HTTP port on a loopback address, for tests of its clients. It
// answers each request with the answer set for its method and path (404
// "Not found" otherwise), and records every request. One request per
// connection; the connection is closed after the answer.
//
// Its faults on demand: answer late (a delay before every answer) or never
// (silent: the connection stays open without an answer).
//
// The kiosk's discovery line ("VELMO_APP_DISCOVERY" + line feed) gets the
// answer set with setDiscoveryAnswer(), then the connection is closed;
// without one, the line waits like any unfinished request.
class FakeKioskHttp : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit FakeKioskHttp(QObject *parent = nullptr);
    ~FakeKioskHttp() override;

    // From now on (before listen()) the port speaks TLS only, with this
    // certificate and key, as the kiosk's port does for paired devices.
    void useTls(const QSslCertificate &certificate, const QSslKey &key);
    // Bytes read from clients (after decryption), requests or not: 0 when
    // nothing was ever sent to it.
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Connections taken.
    int connectionCount() const { return m_connectionCount; }

    // Starts listening; false when the address and port cannot be bound.
    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")),
                quint16 port = 0);
    QString host() const { return m_address.toString(); }
    quint16 port() const { return m_port; }

    // The answer to "METHOD /path" (the path without its query).
    void setAnswer(const QByteArray &method, const QByteArray &path, int status,
                   const QByteArray &body);
    // Answers taken in turn, one per request, the last one kept (a kiosk
    // whose data changes between requests).
    void setAnswers(const QByteArray &method, const QByteArray &path, int status,
                    const QList<QByteArray> &bodies);
    void setDelayMs(int ms) { m_delayMs = ms; }
    // A delay of its own for the requests of one path.
    void setDelayMs(const QByteArray &path, int ms) { m_pathDelayMs.insert(path, ms); }
    void setSilent(bool silent) { m_silent = silent; }
    // What the discovery line gets ("VELMO_APP:KIOSK:<name>\n"); empty: no
    // answer.
    void setDiscoveryAnswer(const QByteArray &answer) { m_discoveryAnswer = answer; }
    // Discovery lines answered so far.
    int discoveryCount() const { return m_discoveryCount; }

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    // Requests read and not yet answered, now and at most at once.
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }
    // The same, for the requests of one path.
    int requestCount(const QByteArray &path) const;
    int maxInFlight(const QByteArray &path) const { return m_maxInFlightByPath.value(path); }

private:
    struct Answer
    {
        int status = 404;
        QByteArray body;
    };
    void watchServer();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QHash<QByteArray, Answer> m_answers;
    QHash<QByteArray, QList<QByteArray>> m_answerTurns;
    QHash<QByteArray, int> m_pathDelayMs;
    QHash<QByteArray, int> m_inFlightByPath;
    QHash<QByteArray, int> m_maxInFlightByPath;
    int m_delayMs = 0;
    bool m_silent = false;
    QByteArray m_discoveryAnswer;
    int m_discoveryCount = 0;
    qint64 m_bytesReceived = 0;
    int m_connectionCount = 0;
    QList<Request> m_requests;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

} // namespace velmo::test
