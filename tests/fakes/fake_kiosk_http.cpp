/*
 * Answers one HTTP request per connection from a table keyed by method and path, and counts what
 * arrives. onReadyRead() collects a connection's bytes in a property of its socket until the
 * request is complete, records it and starts a delay, after which answer() replies and closes. A
 * discovery line can get a raw answer instead. useTls() replaces the server object, so it has to
 * come before listen().
 */
#include "fakes/fake_kiosk_http.h"

#include "fakes/http_message.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velmo::test {

namespace {

// A listener whose connections speak TLS with one certificate: each is
// taken at once, its handshake started; what it reads is the decrypted
// stream.
class TlsListener : public QTcpServer
{
public:
    TlsListener(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
        : QTcpServer(parent)
    {
        m_configuration = QSslConfiguration::defaultConfiguration();
        m_configuration.setLocalCertificate(certificate);
        m_configuration.setPrivateKey(key);
        m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_configuration);
        socket->startServerEncryption();
        // An override of incomingConnection() has to queue the socket itself, or
        // nextPendingConnection() would not return it. The handshake goes on in the event loop.
        addPendingConnection(socket);
    }

private:
    QSslConfiguration m_configuration;
};

} // namespace

FakeKioskHttp::FakeKioskHttp(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    watchServer();
}

void FakeKioskHttp::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto *server = new TlsListener(certificate, key, this);
    delete m_server;
    m_server = server;
    // The connection made for the old server went with it, so the new one has to be watched again.
    watchServer();
}

void FakeKioskHttp::watchServer()
{
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connectionCount;
            socket->setParent(this);
            QObject::connect(socket, &QIODevice::readyRead, this,
                             [this, socket] { onReadyRead(socket); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeKioskHttp::~FakeKioskHttp() = default;

bool FakeKioskHttp::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    m_address = address;
    // With port 0 asked for, this is the port the system picked.
    m_port = m_server->serverPort();
    return true;
}

void FakeKioskHttp::setAnswer(const QByteArray &method, const QByteArray &path, int status,
                              const QByteArray &body)
{
    m_answers.insert(method + ' ' + path, Answer{status, body});
    // Bodies left over from setAnswers() would otherwise replace this answer after its first use.
    m_answerTurns.remove(method + ' ' + path);
}

void FakeKioskHttp::setAnswers(const QByteArray &method, const QByteArray &path, int status,
                               const QList<QByteArray> &bodies)
{
    m_answers.insert(method + ' ' + path, Answer{status, bodies.value(0)});
    // The first body is ready at once and the rest wait their turn. With A, B and C, requests get
    // A, B, C and then C again each time.
    m_answerTurns.insert(method + ' ' + path, bodies.mid(1));
}

int FakeKioskHttp::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const Request &request : m_requests)
        count += request.path == path;
    return count;
}

void FakeKioskHttp::onReadyRead(QTcpSocket *socket)
{
    const QByteArray received = socket->readAll();
    m_bytesReceived += received.size();
    // Bytes that come after the one request are counted but otherwise ignored.
    if (socket->property("velmoRead").toBool())
        return;
    QByteArray data = socket->property("velmoBuffer").toByteArray() + received;
    // A discovery request is a single line with no blank line after it, so it is looked for before
    // the end of an HTTP head. Until its newline arrives, the data is buffered below.
    if (!m_discoveryAnswer.isEmpty() && data.startsWith("VELMO_APP_DISCOVERY") &&
        data.contains('\n')) {
        socket->setProperty("velmoRead", true);
        ++m_discoveryCount;
        if (!m_silent) {
            socket->write(m_discoveryAnswer);
            socket->disconnectFromHost();
        }
        return;
    }
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("velmoBuffer", data);
        return;
    }
    const RequestHead head = parseRequestHead(data.left(headEnd));
    Request request{head.method, head.path, head.headers, data.mid(headEnd + 4)};
    if (request.body.size() < head.contentLength()) {
        // The head is stored again along with the partial body, because the next call parses from
        // the start.
        socket->setProperty("velmoBuffer", data);
        return;
    }
    socket->setProperty("velmoRead", true);
    m_requests.append(request);
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    const int pathInFlight = ++m_inFlightByPath[request.path];
    m_maxInFlightByPath[request.path] =
        std::max(m_maxInFlightByPath.value(request.path), pathInFlight);
    // A silent server starts no timer, so the request stays in flight and adds to the counts.
    if (m_silent)
        return;
    // The client may leave during the delay and its socket be deleted. The guard is then null and
    // no answer is written, but the counts still go down.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(m_pathDelayMs.value(request.path, m_delayMs), this, [this, guard, request] {
        --m_inFlight;
        --m_inFlightByPath[request.path];
        if (guard)
            answer(guard, request);
    });
}

void FakeKioskHttp::answer(QTcpSocket *socket, const Request &request)
{
    const QByteArray key = request.method + ' ' + request.path;
    // A copy, so the body to send now is not changed when the next one is put in the table.
    const Answer found = m_answers.value(key, Answer{404, R"({"error": "Not found"})"});
    // The next answer in turn, for the next request.
    if (auto turns = m_answerTurns.find(key); turns != m_answerTurns.end() && !turns->isEmpty())
        m_answers[key].body = turns->takeFirst();
    socket->write(jsonAnswer(found.status, found.body, true));
    socket->disconnectFromHost();
}

} // namespace velmo::test
