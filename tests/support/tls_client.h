#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSslSocket;

namespace velmo::test {

// A client of the kiosk's TLS port that trusts the kiosk's certificate and
// nothing else, as a paired staff device does.
//
// What a client pinned this way meets in Qt 6.4 (OpenSSL 3 backend): the
// kiosk's self-signed certificate, given as the only CA certificate, verifies
// as its own chain, so neither SelfSignedCertificate nor
// UnableToGetLocalIssuerCertificate is raised; the one error left is
// HostNameMismatch, since the certificate names the kiosk, not the address
// it is reached at. That error, for that certificate only, is ignored. Any
// other certificate (another kiosk's, a new pair made after damage) raises
// SelfSignedCertificate besides, which nothing ignores: the handshake fails
// and nothing is sent.

// The kiosk's certificate as its data directory keeps it (null when absent).
QSslCertificate kioskCertificate(const QString &dataDirectory);

// The staff devices' own pinning (services/network/kiosk_tls.h): TLS 1.2
// or later, the peer verified against `pinned` alone, and the errors such a
// client ignores, exactly [HostNameMismatch for `pinned`].
QSslConfiguration pinnedConfiguration(const QSslCertificate &pinned);
QList<QSslError> pinnedErrors(const QSslCertificate &pinned);

// https://<address>:<port><path> with the pinned configuration.
QNetworkRequest pinnedRequest(const QHostAddress &address, quint16 port, const QString &path,
                              const QSslCertificate &pinned);
// Sends GET with pinnedRequest() and ignores pinnedErrors() on the reply.
// The reply is the caller's.
QNetworkReply *pinnedGet(QNetworkAccessManager &manager, const QHostAddress &address, quint16 port,
                         const QString &path, const QSslCertificate &pinned);

// A socket set up with pinnedConfiguration() and pinnedErrors(), not yet
// connected (connectToHostEncrypted is the caller's).
void pinSocket(QSslSocket &socket, const QSslCertificate &pinned);

// The certificate a TLS server at address:port shows, read without trusting
// it (trust on first use: the caller compares its fingerprint). Null when
// no handshake completes within `timeoutMs`. Runs an event loop: tests only.
QSslCertificate certificateAt(const QHostAddress &address, quint16 port, int timeoutMs = 5000);

} // namespace velmo::test
