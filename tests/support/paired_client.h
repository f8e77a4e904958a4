#pragma once

#include "services/trust/access_guard.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace velmo {
class KioskServer;
} // namespace velmo

namespace velmo::test {

// A staff device of a test, paired with a kiosk server of the same process:
// its token and id, and the certificate it pins.
struct PairedClient
{
    QString token;
    QString deviceId;
    QString certificateSha256;
};

// One answer of the kiosk.
struct KioskReply
{
    int status = 0; // 0: no answer (the error says why)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;

    QByteArray header(const QByteArray &name) const;
    // The "reason" of a refusal's body.
    QString reason() const;
};

// A request to the kiosk listening on address:port: over TLS pinned to
// `pinned` when it is not null (else plain HTTP), with "Authorization:
// Bearer <token>" when a token is given, and the body as application/json
// when one is given. Waits for the answer (an event loop: tests only).
KioskReply kioskRequest(QNetworkAccessManager &manager, const QHostAddress &address, quint16 port,
                        const QByteArray &method, const QString &path,
                        const QSslCertificate &pinned = QSslCertificate(),
                        const QString &token = {}, const QByteArray &body = {});

// Pairs for real: a code made on the server's database (PairingCodes),
// POST /api/pair over TLS pinned to the server's certificate. None when the
// kiosk refused.
std::optional<PairedClient> pairOverTls(QNetworkAccessManager &manager, KioskServer &server,
                                        const QHostAddress &address, DeviceRole role,
                                        const QString &name = QStringLiteral("test device"));

// A device put straight into the server's registry, for tests of routes
// that are not about pairing.
PairedClient pairDirectly(KioskServer &server, DeviceRole role,
                          const QString &name = QStringLiteral("test device"));

} // namespace velmo::test
