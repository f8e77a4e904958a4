/*
 * Pairs test devices with a kiosk in three ways and sends requests to it. Two ways post a code to
 * /api/pair through kioskRequest, one trusting the certificate met on the network, the other
 * taking it from the server object; the third goes to the server's registry with no request. Each
 * yields a PairedClient, whose token and certificate can be handed to kioskRequest for later
 * calls. Requests wait in an event loop, so a server on the same thread can answer meanwhile.
 */
#include "support/paired_client.h"

#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/kiosk_server.h"
#include "services/trust/pairing_codes.h"
#include "support/test_support.h"
#include "support/tls_client.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QTest>

namespace velmo::test {

// HTTP header names are case-insensitive, so "content-type" finds "Content-Type". The first match
// wins, and a missing header gives the same empty array as an empty value.
QByteArray KioskReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A body that is not a JSON object reads as an empty one, so the result is then an empty string.
QString KioskReply::reason() const
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("reason")).toString();
}

KioskReply kioskRequest(QNetworkAccessManager &manager, const QHostAddress &address, quint16 port,
                        const QByteArray &method, const QString &path,
                        const QSslCertificate &pinned, const QString &token, const QByteArray &body)
{
    // Split because setPath would take a '?' as part of the path and encode it: "/a?x=1" becomes
    // "/a" and "x=1", and the query is put back once the URL is built.
    const QString pathOnly = path.section(u'?', 0, 0);
    const QString query = path.section(u'?', 1);
    QNetworkRequest request;
    if (pinned.isNull()) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(address.toString());
        url.setPort(port);
        url.setPath(pathOnly, QUrl::TolerantMode);
        request.setUrl(url);
    } else {
        request = pinnedRequest(address, port, pathOnly, pinned);
    }
    if (!query.isEmpty()) {
        QUrl url = request.url();
        url.setQuery(query);
        request.setUrl(url);
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!body.isEmpty() || method != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    // The upload is read while the event loop runs, so the buffer must live as long as the reply;
    // as its child it is deleted with it.
    QBuffer *data = new QBuffer;
    data->setData(body);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, data);
    data->setParent(reply);
    // Must come before the event loop runs the handshake. Errors outside the list still end the
    // connection.
    if (!pinned.isNull())
        reply->ignoreSslErrors(pinnedErrors(pinned));
    KioskReply answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) {
        reply->abort();
        // Set before the test on answer.error below, which then leaves this text in place of the
        // abort's own.
        answer.error = QStringLiteral("no answer within 10 s");
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    // A refusal such as 403 has a status, so its error stays empty; the network's error is
    // reported when no status came.
    if (answer.status == 0 && answer.error.isEmpty())
        answer.error = reply->errorString();
    reply->deleteLater();
    return answer;
}

std::optional<PairedClient> pairWithCode(QNetworkAccessManager &manager,
                                         const QHostAddress &address, quint16 port,
                                         const QString &code, DeviceRole role, const QString &name)
{
    const QSslCertificate shown = certificateAt(address, port);
    // A null certificate would make kioskRequest fall back to plain HTTP and send the code
    // unencrypted.
    if (shown.isNull())
        return std::nullopt;
    const QJsonObject body{{QStringLiteral("code"), code},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("role"), deviceRoleName(role)}};
    const KioskReply reply =
        kioskRequest(manager, address, port, "POST", QStringLiteral("/api/pair"), shown, {},
                     QJsonDocument(body).toJson(QJsonDocument::Compact));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    // toHex gives lowercase digits and the comparison below is exact, so the kiosk must name its
    // certificate in the same form.
    const QString sha256 = QString::fromLatin1(
        QCryptographicHash::hash(shown.toDer(), QCryptographicHash::Sha256).toHex());
    if (reply.status != 200 ||
        answer.value(QStringLiteral("certificateSha256")).toString() != sha256)
        return std::nullopt;
    return PairedClient{answer.value(QStringLiteral("token")).toString(),
                        answer.value(QStringLiteral("deviceId")).toString(), sha256, shown};
}

QString makePairingCode(const QString &program, const QString &dataDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDirectory);
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    const Run made = runProgram(program, {QStringLiteral("--pairing-code")}, environment);
    if (made.exitCode != 0)
        return {};
    // The code is taken from the last line printed: "notice\n1234\n" gives "1234". Without the
    // first trim, the final newline would make the last section empty.
    return made.out.trimmed().section(u'\n', -1).trimmed();
}

std::optional<PairedClient> pairOverTls(QNetworkAccessManager &manager, KioskServer &server,
                                        const QHostAddress &address, DeviceRole role,
                                        const QString &name)
{
    const QString code = PairingCodes(server.data().database()).make();
    const QJsonObject body{{QStringLiteral("code"), code},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("role"), deviceRoleName(role)}};
    const KioskReply reply = kioskRequest(
        manager, address, server.serverPort(), "POST", QStringLiteral("/api/pair"),
        server.certificate().certificate(), {}, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (reply.status != 200)
        return std::nullopt;
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    PairedClient client;
    client.token = answer.value(QStringLiteral("token")).toString();
    client.deviceId = answer.value(QStringLiteral("deviceId")).toString();
    client.certificateSha256 = answer.value(QStringLiteral("certificateSha256")).toString();
    client.certificate = server.certificate().certificate();
    return client;
}

void copyPairedDevices(DatabaseService &from, DatabaseService &to)
{
    // Revoked devices are left out. The token's hash is copied, so the device keeps using the
    // token it has; the certificate is not part of the row, and the second kiosk may show its own.
    sql::Statement select = from.database().prepare(QStringLiteral(
        "SELECT id, name, role, token_hash, paired_at, last_seen FROM paired_devices "
        "WHERE revoked_at IS NULL"));
    while (select.step()) {
        const QVariantMap row = select.row();
        sql::Statement insert = to.database().prepare(
            QStringLiteral("INSERT OR REPLACE INTO paired_devices (id, name, role, token_hash, "
                           "paired_at, last_seen) VALUES (?, ?, ?, ?, ?, ?)"));
        insert.bindAll({row.value(QStringLiteral("id")), row.value(QStringLiteral("name")),
                        row.value(QStringLiteral("role")), row.value(QStringLiteral("token_hash")),
                        row.value(QStringLiteral("paired_at")),
                        row.value(QStringLiteral("last_seen"))});
        insert.run();
    }
}

// Makes no request, so neither a pairing code nor an event loop is involved here.
PairedClient pairDirectly(KioskServer &server, DeviceRole role, const QString &name)
{
    const PairedDevices::Pairing pairing = server.devices().pair(name, role);
    return {pairing.token, pairing.device.id, server.certificateSha256(),
            server.certificate().certificate()};
}

} // namespace velmo::test
