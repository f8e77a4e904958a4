/*
 * Builds TLS clients that accept one given certificate, for requests through a network manager and
 * for bare sockets. Both take the same two parts from the kiosk's TLS code: a configuration to
 * verify with and the list of errors to ignore. certificateAt() stands apart: it verifies nothing
 * and only reports what a server shows.
 */
#include "support/tls_client.h"

#include "services/network/kiosk_tls.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>

namespace velmo::test {

QSslCertificate kioskCertificate(const QString &dataDirectory)
{
    // FixedString takes the path literally, so a directory name with * or [ in it is not read as a
    // pattern.
    const QList<QSslCertificate> found = QSslCertificate::fromPath(
        QDir(dataDirectory).filePath(QStringLiteral("kiosk_tls_cert.pem")), QSsl::Pem,
        QSslCertificate::PatternSyntax::FixedString);
    return found.value(0);
}

QSslConfiguration pinnedConfiguration(const QSslCertificate &pinned)
{
    // The qualification matters: without velmo:: this would call itself without end.
    return velmo::pinnedConfiguration(pinned);
}

QList<QSslError> pinnedErrors(const QSslCertificate &pinned)
{
    return velmo::pinnedErrors(pinned);
}

QNetworkRequest pinnedRequest(const QHostAddress &address, quint16 port, const QString &path,
                              const QSslCertificate &pinned)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(path);
    QNetworkRequest request(url);
    request.setSslConfiguration(pinnedConfiguration(pinned));
    return request;
}

QNetworkReply *pinnedGet(QNetworkAccessManager &manager, const QHostAddress &address, quint16 port,
                         const QString &path, const QSslCertificate &pinned)
{
    QNetworkReply *reply = manager.get(pinnedRequest(address, port, path, pinned));
    // Set before control returns to the event loop, so it is in place when the handshake reports
    // its errors.
    reply->ignoreSslErrors(pinnedErrors(pinned));
    return reply;
}

void pinSocket(QSslSocket &socket, const QSslCertificate &pinned)
{
    socket.setSslConfiguration(pinnedConfiguration(pinned));
    socket.ignoreSslErrors(pinnedErrors(pinned));
}

QSslCertificate certificateAt(const QHostAddress &address, quint16 port, int timeoutMs)
{
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // With verification on, a self-signed certificate would end the handshake before it could be
    // read.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(address.toString(), port);
    if (!socket.waitForEncrypted(timeoutMs))
        return QSslCertificate();
    const QSslCertificate seen = socket.peerCertificate();
    socket.disconnectFromHost();
    return seen;
}

} // namespace velmo::test
