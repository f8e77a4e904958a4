/*
 * Two sides of trusting a self-signed peer: settings for a client that already holds the
 * certificate, and a one-off probe that fetches the certificate from an unknown host. The pinned
 * configuration and the tolerated error come from the same certificate and only work as a pair.
 * The probe uses neither, since it has nothing to compare with yet.
 */
#include "services/network/kiosk_tls.h"

#include "services/network/kiosk_certificate.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace velmo {

QString certificateFingerprint(const QSslCertificate &certificate)
{
    return KioskCertificate::fingerprint(certificate);
}

QSslConfiguration pinnedConfiguration(const QSslCertificate &pinned)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setCaCertificates({pinned});
    return configuration;
}

QList<QSslError> pinnedErrors(const QSslCertificate &pinned)
{
    return {QSslError(QSslError::HostNameMismatch, pinned)};
}

QCoro::Task<ShownCertificate> certificateShownAt(QString address, int port, int timeoutMs)
{
    QSslSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // The certificate is asked for and read, not judged: the caller compares
    // its fingerprint. Nothing but the handshake goes over this connection.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket.setSslConfiguration(configuration);

    ShownCertificate shown;
    // Declared after the socket, so destroyed before it. As the context object of the connections
    // it takes them along, and the socket's teardown cannot call lambdas whose captures are gone.
    QTimer wake;
    wake.setSingleShot(true);
    // One timer is both deadline and wake-up: restarting it at 0 replaces the remaining time-out
    // and resumes the coroutine from the event loop, not inside the socket's signal.
    const auto nudge = [&wake] { wake.start(0); };
    QObject::connect(&socket, &QSslSocket::connected, &wake, [&shown] { shown.connected = true; });
    QObject::connect(&socket, &QSslSocket::encrypted, &wake, nudge);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &wake, nudge);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &wake, nudge);
    wake.start(std::max(timeoutMs, 0));
    socket.connectToHostEncrypted(address, quint16(port));
    co_await wake;
    // UnknownSocketError is a socket's initial value, so meeting it here means the deadline passed
    // without a reported error.
    if (socket.isEncrypted())
        shown.certificate = socket.peerCertificate();
    else if (socket.error() != QAbstractSocket::UnknownSocketError)
        shown.error = socket.errorString();
    else
        shown.error = QStringLiteral("no TLS handshake within %1 ms").arg(timeoutMs);
    socket.abort();
    co_return shown;
}

} // namespace velmo
