#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <qcoro/qcorotask.h>

namespace velmo {

// The staff devices' side of the kiosk's TLS: the kiosk's certificate is
// self-signed, so a device trusts it by its fingerprint alone (the one it
// was paired with), never by a certificate authority.
//
// A client pinned to a certificate gives it as its only CA certificate: it
// then verifies as its own chain, and the one error left is
// HostNameMismatch (the certificate names the kiosk, not the address it is
// reached at). That error, for that certificate only, is ignored; any other
// certificate fails the handshake.

// SHA-256 of the certificate's DER bytes, lowercase hex (empty for a null
// one): what a pairing pins.
QString certificateFingerprint(const QSslCertificate &certificate);

// TLS 1.2 or later, the peer verified against `pinned` alone.
QSslConfiguration pinnedConfiguration(const QSslCertificate &pinned);
// Exactly the errors a connection pinned to `pinned` may ignore.
QList<QSslError> pinnedErrors(const QSslCertificate &pinned);

// What a TLS handshake with a host showed.
struct ShownCertificate
{
    // The TCP connection was made.
    bool connected = false;
    // The certificate the host showed; null when no handshake completed
    // (a host that does not speak TLS there, a time-out).
    QSslCertificate certificate;
    // Why there is no certificate.
    QString error;
};

// Connects to address:port, completes a TLS handshake without trusting the
// certificate (only to read it) and closes: nothing is sent but the
// handshake. Bounded by `timeoutMs` in all.
QCoro::Task<ShownCertificate> certificateShownAt(QString address, int port, int timeoutMs);

} // namespace velmo
