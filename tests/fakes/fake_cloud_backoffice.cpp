/*
 * Serves a small order and menu API from one listening server, plain or TLS, with answers that are
 * set beforehand. Bytes gather in a buffer per connection; onReadyRead() cuts complete requests
 * out of it, and handle() chooses the outcome, records the request and passes the reply to
 * answer(). Each request read in full goes to m_requests, and an order request that succeeds and
 * is no repeat also goes to m_stored; the query methods work from these two lists. Once a server
 * object exists, listen() and listenPlain() return false.
 */
#include "fakes/fake_cloud_backoffice.h"

#include "fakes/http_message.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

namespace velmo::test {

namespace {

// Runs the command in dir, so relative file names in the arguments are resolved there, and blocks
// until it ends. A run that takes longer than 60 seconds counts as failed.
QString openssl(const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return QStringLiteral("cannot run openssl: ") + process.errorString();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')),
                 QString::fromLocal8Bit(process.readAllStandardError()));
    }
    return {};
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

FakeCloudBackoffice::FakeCloudBackoffice(QObject *parent) : QObject(parent) {}

// Connects to the object m_server points to, so it has to be called after m_server is assigned.
void FakeCloudBackoffice::takeConnections()
{
    // This signal comes when a socket is already in the queue. newConnection could come while a
    // TLS handshake is still going on and the queue is empty.
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QIODevice::readyRead, this,
                             [this, socket] { onReadyRead(socket); });
            // Both containers are keyed by the socket's address, which a later socket may be given
            // again, so the entries must go with the connection.
            QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                m_stalled.remove(socket);
                socket->deleteLater();
            });
            // Bytes may have arrived before readyRead was connected, and no signal would come for
            // them. With nothing to read, the call leaves an empty buffer and returns.
            onReadyRead(socket);
        }
    });
}

FakeCloudBackoffice::~FakeCloudBackoffice() = default;

// Takes three openssl runs: a self-signed authority, the server's key with a signing request, and
// the certificate that the authority issues for that request. The last run needs the files of the
// first two. The first failure ends the method and leaves out unchanged.
QString FakeCloudBackoffice::makeCertificates(const QString &dir, const QString &name,
                                              Certificates *out)
{
    const QDir folder(dir);
    const QString ca = name + QStringLiteral("-ca");
    const QString server = name + QStringLiteral("-server");
    // -nodes leaves the keys unencrypted, so listen() can load them without a passphrase. The key
    // type has to stay EC, because listen() reads the file as such.
    const QStringList curve = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QString error = openssl(
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + curve +
            QStringList{
                QStringLiteral("-keyout"), ca + QStringLiteral(".key"), QStringLiteral("-out"),
                ca + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=Velmo test authority ") + name,
                QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        dir);
    if (!error.isEmpty())
        return error;
    error = openssl(QStringList{QStringLiteral("req")} + curve +
                        QStringList{QStringLiteral("-keyout"), server + QStringLiteral(".key"),
                                    QStringLiteral("-out"), server + QStringLiteral(".csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    dir);
    if (!error.isEmpty())
        return error;
    QFile extensions(folder.filePath(server + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return extensions.errorString();
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing writes out buffered text before openssl reads the file.
    extensions.close();
    error = openssl(
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
         server + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
         QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-out"), server + QStringLiteral(".pem"), QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-extfile"), server + QStringLiteral(".ext")},
        dir);
    if (!error.isEmpty())
        return error;
    out->caFile = folder.filePath(ca + QStringLiteral(".pem"));
    out->certFile = folder.filePath(server + QStringLiteral(".pem"));
    out->keyFile = folder.filePath(server + QStringLiteral(".key"));
    return {};
}

bool FakeCloudBackoffice::listenPlain()
{
    if (m_server)
        return false;
    m_server = new QTcpServer(this);
    m_plain = true;
    takeConnections();
    // Port 0 lets the system pick a free port, which port() then reports.
    return m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

bool FakeCloudBackoffice::listen(const Certificates &certificates)
{
    if (m_server)
        return false;
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificates.certFile);
    QFile keyFile(certificates.keyFile);
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    // A file that holds no readable EC key gives a null key, and listen() returns false.
    const QSslKey key(&keyFile, QSsl::Ec);
    if (key.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(chain.first());
    configuration.setPrivateKey(key);
    // With VerifyNone the server asks the client for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    // Assigned only after the certificate and key have loaded, so after a failure above listen()
    // can be called again with other files.
    m_server = server;
    takeConnections();
    return m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
}

quint16 FakeCloudBackoffice::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

// Useful only after listening has started: before that the port in it is 0 and the scheme is
// https.
QString FakeCloudBackoffice::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api")
        .arg(m_plain ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(port());
}

QString FakeCloudBackoffice::lastStatusOf(const QString &orderId) const
{
    QString status;
    // The loop does not stop at a match, so a later PUT replaces the status of an earlier one. If
    // the last one's body has no "status" string, the result is empty.
    for (const Request &request : m_stored) {
        if (request.method == "PUT" && request.orderId == orderId)
            status = QJsonDocument::fromJson(request.body)
                         .object()
                         .value(QStringLiteral("status"))
                         .toString();
    }
    return status;
}

QList<FakeCloudBackoffice::Request> FakeCloudBackoffice::requests(const QByteArray &method) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (request.method == method)
            result.append(request);
    }
    return result;
}

QStringList FakeCloudBackoffice::storedOrderIds() const
{
    QStringList ids;
    for (const Request &request : m_stored) {
        if (request.method == "POST")
            ids.append(request.orderId);
    }
    return ids;
}

// A request met by a fault is not flagged as a repeat, because handle() returns before it looks at
// the key.
int FakeCloudBackoffice::repeats() const
{
    int count = 0;
    for (const Request &request : m_requests)
        count += request.repeat ? 1 : 0;
    return count;
}

// Handles requests that are split over several reads as well as several that arrive in one. An
// incomplete request stays in the buffer, and its head is parsed again on the next call.
void FakeCloudBackoffice::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (!m_stalled.contains(socket)) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const RequestHead head = parseRequestHead(buffer.left(headEnd));
        Request request;
        request.method = head.method;
        // Decoded so that the id in a PUT path compares equal to the one in a POST body:
        // "/api/orders/A%201" gives the id "A 1".
        request.path = QUrl::fromPercentEncoding(head.path).toUtf8();
        request.headers = head.headers;
        const qsizetype length = head.contentLength();
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 80 and a length of 20, the request
        // is complete at 104 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // After false the socket may already have disconnected, which removes its entry from
        // m_buffers, so buffer must not be touched any more.
        if (!handle(socket, request))
            return;
    }
}

// Decides in a fixed order: fault, token, menu or order, and 404 for the rest. A fault therefore
// also hits requests that have no valid token.
bool FakeCloudBackoffice::handle(QTcpSocket *socket, Request request)
{
    const bool close = request.headers.value("connection").toLower() == "close";
    const QByteArray ordersPath = "/api/orders";
    const bool isOrder = (request.method == "POST" && request.path == ordersPath) ||
                         (request.method == "PUT" && request.path.startsWith(ordersPath + '/'));
    if (isOrder) {
        request.orderId = request.method == "POST"
                              ? QJsonDocument::fromJson(request.body)
                                    .object()
                                    .value(QStringLiteral("id"))
                                    .toString()
                              : QString::fromUtf8(request.path.mid(ordersPath.size() + 1));
    }

    if (m_fault != Fault::none) {
        m_requests.append(request);
        if (m_fault == Fault::drop) {
            socket->abort();
            return false;
        }
        m_stalled.insert(socket);
        // Other requests are answered within this call or dropped, so only stalled ones raise the
        // count.
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        return false;
    }

    int status = 404;
    QByteArray body = R"({"error": "Not found"})";
    if (!m_token.isEmpty() && request.headers.value("authorization") != "Bearer " + m_token) {
        status = 401;
        body = R"({"error": "Unauthorized"})";
    } else if (request.method == "GET" && request.path == "/api/menu") {
        status = m_menuStatus;
        body = m_menu;
        // The ETag goes out only with a successful menu status. If that status is 500, even a
        // matching If-None-Match gets the 500.
        if (!m_menuEtag.isEmpty() && isSuccess(status)) {
            if (request.headers.value("if-none-match") == m_menuEtag) {
                status = 304;
                body.clear();
            }
            request.status = status;
            m_requests.append(request);
            answer(socket, status, body, close, "ETag: " + m_menuEtag + "\r\n");
            return !close;
        }
    } else if (isOrder) {
        const QByteArray key = request.headers.value("idempotency-key");
        // A repeat gets the status of the first request, even if another one has been set since.
        // Keys are kept only on success, so an order refused with 503 and sent again with the same
        // key is judged afresh.
        if (!key.isEmpty() && m_acceptedKeys.contains(key)) {
            request.repeat = true;
            status = m_acceptedKeys.value(key);
        } else {
            // The narrowest setting wins. With 500 set for "17" and 409 for "PUT 17", a PUT of
            // order 17 gets 409 and its POST gets 500.
            status = m_statusFor.value(QString::fromLatin1(request.method) + u' ' + request.orderId,
                                       m_statusFor.value(request.orderId, m_orderStatus));
        }
        body = isSuccess(status) ? QByteArray(R"({"ok": true})")
                                 : QByteArray(R"({"error": "refused"})");
        if (isSuccess(status) && !request.repeat) {
            if (!key.isEmpty())
                m_acceptedKeys.insert(key, status);
            request.status = status;
            // Both lists are filled before the callback runs, so a callback that queries this
            // object finds the request there.
            m_stored.append(request);
            m_requests.append(request);
            if (m_onStored)
                m_onStored(request);
            // The callback may have ended the connection. The order stays stored although no
            // answer is sent, and the same key sent again counts as a repeat.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return false;
            answer(socket, status, body, close);
            return !close;
        }
    }
    request.status = status;
    m_requests.append(request);
    const QByteArray retryAfter = !isSuccess(status) && !m_retryAfter.isEmpty()
                                      ? "Retry-After: " + m_retryAfter + "\r\n"
                                      : QByteArray();
    answer(socket, status, body, close, retryAfter);
    return !close;
}

// The headers argument must be whole lines, each ending in "\r\n", because it is spliced in
// between the status line and the next header.
void FakeCloudBackoffice::answer(QTcpSocket *socket, int status, const QByteArray &body, bool close,
                                 const QByteArray &headers)
{
    QByteArray message = jsonAnswer(status, body, close);
    // After the status line.
    message.insert(message.indexOf("\r\n") + 2, headers);
    socket->write(message);
    // disconnectFromHost() closes only after the pending bytes have been written, so the answer is
    // not cut short.
    if (close)
        socket->disconnectFromHost();
}

} // namespace velmo::test
