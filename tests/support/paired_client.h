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
class DatabaseService;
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
    // The certificate the device pins.
    QSslCertificate certificate;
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

// The devices paired with one kiosk's database are paired with another's
// too (a second kiosk of a test that the same device reads).
void copyPairedDevices(DatabaseService &from, DatabaseService &to);

// Pairs over the network with a code (of `velmo --pairing-code`, say) as a
// staff device does: the certificate the kiosk shows at address:port is
// trusted on first use, and kept only when the answer names it. None when
// the kiosk refused or named another certificate.
std::optional<PairedClient> pairWithCode(QNetworkAccessManager &manager,
                                         const QHostAddress &address, quint16 port,
                                         const QString &code, DeviceRole role,
                                         const QString &name = QStringLiteral("test device"));

// A code made by `program --pairing-code` on the data directory (the
// kiosk's console command, without a display); empty when it failed.
QString makePairingCode(const QString &program, const QString &dataDirectory);

// A device put straight into the server's registry, for tests of routes
// that are not about pairing.
PairedClient pairDirectly(KioskServer &server, DeviceRole role,
                          const QString &name = QStringLiteral("test device"));

} // namespace velmo::test
