#include "support/paired_client.h"

#include "services/database/database_service.h"
#include "services/network/kiosk_server.h"
#include "services/trust/pairing_codes.h"
#include "support/tls_client.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace velmo::test {

QByteArray KioskReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString KioskReply::reason() const
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("reason")).toString();
}

KioskReply kioskRequest(QNetworkAccessManager &manager, const QHostAddress &address, quint16 port,
                        const QByteArray &method, const QString &path,
                        const QSslCertificate &pinned, const QString &token, const QByteArray &body)
{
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
    QBuffer *data = new QBuffer;
    data->setData(body);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, data);
    data->setParent(reply);
    if (!pinned.isNull())
        reply->ignoreSslErrors(pinnedErrors(pinned));
    KioskReply answer;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) {
        reply->abort();
        answer.error = QStringLiteral("no answer within 10 s");
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    if (answer.status == 0 && answer.error.isEmpty())
        answer.error = reply->errorString();
    reply->deleteLater();
    return answer;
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
    return client;
}

PairedClient pairDirectly(KioskServer &server, DeviceRole role, const QString &name)
{
    const PairedDevices::Pairing pairing = server.devices().pair(name, role);
    return {pairing.token, pairing.device.id, server.certificateSha256()};
}

} // namespace velmo::test
