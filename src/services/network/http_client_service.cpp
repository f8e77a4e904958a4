/*
 * Talks to the kiosk over HTTP, or over HTTPS once a pairing exists: it reads orders and
 * statistics, writes order statuses and menu updates, polls for orders and trades a code for a
 * pairing. Apart from the pairing exchange and the certificate probes, traffic goes through
 * request(), which picks the scheme, pins the certificate, bounds the time and reports failure in
 * an Answer; sortAnswer() then judges whether a kiosk wrote it. Pairing, pinned certificate and
 * pinned address belong together: setPairing() drops the pin when the pairing changes, and the
 * next paired request looks it up again. Members may change at each co_await, so coroutines work
 * on copies and compare a generation number when they resume.
 */
#include "services/network/http_client_service.h"

#include "models/category.h"
#include "models/iso_time.h"
#include "models/product.h"
#include "models/record_error.h"
#include "models/restaurant_settings.h"
#include "platform/diagnostics.h"
#include "services/network/kiosk_link.h"
#include "services/network/kiosk_server.h"
#include "services/network/kiosk_tls.h"
#include "services/network/network_detection_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>
#include <exception>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace velmo {

namespace {

// Throws on malformed text, an empty body included, so that callers handle a broken body and a
// wrong form in the same catch block.
QJsonDocument decodeJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw RecordError(QStringLiteral("invalid JSON: ") + error.errorString());
    return document;
}

// The figures of both forms of the statistics (the overall one and the
// period's): an object holding at least one of them, each a number.
bool hasKioskFigures(const QJsonObject &object)
{
    static const QStringList figures{
        QStringLiteral("totalRevenue"),  QStringLiteral("totalOrders"),
        QStringLiteral("todayRevenue"),  QStringLiteral("todayOrders"),
        QStringLiteral("pendingOrders"), QStringLiteral("preparingOrders"),
        QStringLiteral("readyOrders"),   QStringLiteral("cancelledOrders")};
    bool any = false;
    for (const QString &key : figures) {
        const QJsonValue value = object.value(key);
        // A missing figure is tolerated because the two forms need not hold the same ones, but a
        // figure of the wrong type rejects the object: {"totalOrders": 12} passes, {"totalOrders":
        // "12"} does not, and {} fails because `any` stays false.
        if (value.isUndefined())
            continue;
        if (!value.isDouble())
            return false;
        any = true;
    }
    return any;
}

// A hard bound on the whole exchange, not only on silence: the reply is
// aborted `timeoutMs` after now. The timer is the reply's own, so it goes
// with it.
void boundReply(QNetworkReply *reply, int timeoutMs)
{
    auto *bound = new QTimer(reply);
    bound->setSingleShot(true);
    // The timer outlives the exchange until the reply is deleted, so it can fire on a finished
    // reply; hence the isRunning() test. The abort ends the reply with OperationCanceledError,
    // which the callers word as "no answer within N ms".
    QObject::connect(bound, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    bound->start(timeoutMs);
}

// How a read's JSON answer stands against its route's form.
enum class Form { other, empty, records };

// A list whose first entry `read` takes (it throws on anything else).
template <typename Read> Form listForm(const QJsonDocument &document, Read read)
{
    // Judges by the first entry alone, so a later entry that cannot be read does not change the
    // form.
    if (!document.isArray())
        return Form::other;
    const QJsonArray list = document.array();
    // An empty list is kept apart because `[]` could come from any server: sortAnswer() makes it
    // kioskRead, and noteAnswer() emits kioskReached() for records only.
    if (list.isEmpty())
        return Form::empty;
    if (!list.first().isObject())
        return Form::other;
    // The record read is thrown away; what counts is whether reading it throws.
    try {
        read(list.first().toObject());
    } catch (const std::exception &) {
        return Form::other;
    }
    return Form::records;
}

// An object has no `empty` form: one that fails `holds` is `other`, which sortAnswer() takes as an
// answer not written by a kiosk.
Form objectForm(const QJsonDocument &document, bool (*holds)(const QJsonObject &))
{
    return document.isObject() && holds(document.object()) ? Form::records : Form::other;
}

// A key that is missing, null or a number fails, since isString() is false for each of them.
bool isPromotionRow(const QJsonObject &row)
{
    for (const char *key : {"id", "name", "type"}) {
        if (!row.value(QLatin1String(key)).isString())
            return false;
    }
    return true;
}

bool isRestaurantDetails(const QJsonObject &object)
{
    try {
        RestaurantSettings::fromJson(object);
    } catch (const std::exception &) {
        return false;
    }
    // The kiosk writes every field, empty or not.
    const QJsonObject all = RestaurantSettings().toJson();
    // The keys come from a default-constructed object, so a field added to toJson() becomes
    // required here at once, and a kiosk that does not send it yet is then sorted as notKiosk.
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!object.contains(it.key()))
            return false;
    }
    return true;
}

// The form of a GET answer of the kiosk's data routes; none for another
// route.
std::optional<Form> readForm(const QString &route, const QJsonDocument &document)
{
    // Routes are compared whole and without their query. "/api/orders/changes" matches none of
    // them, so its answer is judged by the general rule that a kiosk answers with a JSON object;
    // watchChanges() adds its own check of the version.
    if (route == QLatin1String("/api/categories"))
        return listForm(document, &Category::fromJson);
    if (route == QLatin1String("/api/products"))
        return listForm(document, &Product::fromJson);
    if (route == QLatin1String("/api/orders") || route == QLatin1String("/api/orders/open"))
        return listForm(document, &Order::fromKioskJson);
    if (route == QLatin1String("/api/promotions")) {
        return listForm(document, [](const QJsonObject &row) {
            if (!isPromotionRow(row))
                throw RecordError(QStringLiteral("not a promotion"));
        });
    }
    if (route == QLatin1String("/api/statistics"))
        return objectForm(document, &hasKioskFigures);
    if (route == QLatin1String("/api/restaurant"))
        return objectForm(document, &isRestaurantDetails);
    return std::nullopt;
}

} // namespace

// The client is made on the first call and never deleted, so its destructor does not run at exit.
// The linking step stands outside the initialiser: it runs on each call, once the client exists.
HttpClientService &HttpClientService::instance()
{
    static HttpClientService *client = [] {
        auto *made = new HttpClientService;
        // The device's own link to its kiosk: nothing guarded leaves
        // without a pairing.
        made->setRequirePairing(true);
        made->m_publishesLink = true;
        return made;
    }();
    // The process-wide client follows the one current kiosk address.
    linkProcessWideKioskServices();
    return *client;
}

HttpClientService::HttpClientService(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // The kiosk is on the local network: never through a proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
    // The generation is read when the tick fires, not when the connection is made, so a tick
    // belongs to the poll that is current at that moment.
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { syncTick(m_syncGeneration); });
    // Assigned directly rather than through setPairing(): there is no pin, pooled connection or
    // listener yet that a change would concern.
    m_pairing = m_pairingStore.load();
    m_watchRetry.setSingleShot(true);
    connect(&m_watchRetry, &QTimer::timeout, this, [this] {
        if (isWatching())
            watchChanges(m_watchGeneration);
    });
}

HttpClientService::~HttpClientService()
{
    // A held change request ends here, while the members it reads exist;
    // its coroutine sees that it is no longer current.
    ++m_syncGeneration;
    // The number goes up before the abort, because abort() may resume watchChanges() within the
    // call, and it must already find its own number stale.
    ++m_watchGeneration;
    m_watchRetry.stop();
    if (m_watchReply)
        m_watchReply->abort();
}

void HttpClientService::setKioskIp(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed == m_kioskIp)
        return;
    // The pin is left as it is, since it is tied to m_pinnedAddress: publishLink() hands out no
    // token for the new address until a certificate has been checked there.
    m_kioskIp = trimmed;
    publishLink();
    emit kioskIpChanged();
    // Another kiosk: its versions are its own.
    if (isWatching()) {
        // With no version stored, the next change request goes out without `since`, and the first
        // version the new kiosk names counts as news. The restart ends the request still held by
        // the former address.
        m_ordersVersion.clear();
        restartChangeWatch();
    }
}

QString HttpClientService::pairingRequiredText()
{
    return QStringLiteral("Appairage requis");
}

QString HttpClientService::unknownCertificateText()
{
    return QStringLiteral("Certificat du kiosque inconnu : appairer de nouveau cet appareil");
}

// Names what request() lets through without a pairing even when one is required. The match is
// exact: "GET" on "/api/products?x=1" passes because the query is cut off, while "/api/products/5"
// or a "POST" does not.
bool HttpClientService::isPublicRead(const QByteArray &method, const QString &path)
{
    if (method != "GET")
        return false;
    const QString route = path.section(u'?', 0, 0);
    return route == QLatin1String("/api/categories") || route == QLatin1String("/api/products");
}

void HttpClientService::setPort(int port)
{
    m_port = port;
    publishLink();
}

void HttpClientService::publishLink()
{
    // Clients without this flag keep their address, port and token to themselves, so an extra
    // instance cannot overwrite the link of the process-wide one.
    if (!m_publishesLink)
        return;
    KioskLink link;
    link.address = m_kioskIp;
    link.port = m_port;
    // Token and certificate go out together, and only when the pin was checked at the current
    // address. Otherwise the link holds address and port alone, so this must run again after each
    // change of pairing, pin, address or port.
    if (m_pairing && m_pinnedAddress == m_kioskIp) {
        link.token = m_pairing->token;
        link.certificate = m_pinnedCertificate;
    }
    KioskLink::publish(link);
}

// Takes effect from the next request on; one already under way has passed the pairing test in
// request().
void HttpClientService::setRequirePairing(bool require)
{
    if (require == m_requirePairing)
        return;
    m_requirePairing = require;
    emit requirePairingChanged();
}

void HttpClientService::setPairingDirectory(const QString &directory)
{
    // The store is replaced first: reloadPairing() then reads from the new directory, and later
    // saves and removals go there too.
    m_pairingStore = KioskPairingStore(directory);
    reloadPairing();
}

void HttpClientService::reloadPairing()
{
    setPairing(m_pairingStore.load());
}

// A file that cannot be removed is only reported; the pairing held in memory is dropped either
// way.
void HttpClientService::forgetPairing()
{
    if (!m_pairingStore.forget())
        consoleLine(
            QStringLiteral("The pairing file %1 cannot be removed").arg(m_pairingStore.filePath()));
    setPairing(std::nullopt);
}

void HttpClientService::setPairing(std::optional<KioskPairing> pairing)
{
    // Two pairings are the same when token and certificate agree, or when both are absent; a
    // different name or role does not count. The has_value() comparison comes first so that
    // m_pairing is not dereferenced while empty. This must be computed before the move below.
    const bool same = pairing.has_value() == m_pairing.has_value() &&
                      (!pairing || (pairing->token == m_pairing->token &&
                                    pairing->certificateSha256 == m_pairing->certificateSha256));
    // Stored even when `same`, so that a changed name or role is kept although nothing is reset or
    // signalled.
    m_pairing = std::move(pairing);
    if (same)
        return;
    // Another pin or token: no request may ride a connection verified for
    // the one before.
    m_pinnedCertificate = QSslCertificate();
    // The pin goes before publishLink(), so the link is published without a token until the new
    // pairing has been checked against the kiosk. The signal comes last: a slot sees the pairing,
    // the pin and the refusal flag already in agreement.
    m_pinnedAddress.clear();
    m_manager->clearConnectionCache();
    publishLink();
    setCertificateRefused(false);
    emit pairingChanged();
}

void HttpClientService::setCertificateRefused(bool refused)
{
    if (refused == m_certificateRefused)
        return;
    m_certificateRefused = refused;
    emit certificateRefusedChanged();
}

// Marks the answer as both failed and untrusted, withdraws the pin if it belonged to this address,
// and raises the refusal flag. `shown` may be null, which the console line words as "none".
void HttpClientService::refuseCertificate(const QString &address, const QSslCertificate &shown,
                                          Answer &answer)
{
    answer.failed = true;
    answer.trust = KioskTrust::unknownCertificate;
    answer.error = unknownCertificateText();
    // The request may end after setKioskIp() has moved on, so the pin of another address must stay
    // in place. When it is this address's own pin, publishing again takes the token out of the
    // link.
    if (m_pinnedAddress == address) {
        m_pinnedCertificate = QSslCertificate();
        m_pinnedAddress.clear();
        publishLink();
    }
    const QString seen = certificateFingerprint(shown);
    // Once per host and certificate: the screens ask every few seconds.
    static QSet<QString> told;
    // Address and fingerprint together form the key, so the same host is reported again if it
    // shows yet another certificate. The set is shared by all instances and grows for the life of
    // the process.
    const QString key = address + u' ' + seen;
    if (!told.contains(key)) {
        told.insert(key);
        consoleLine(QStringLiteral("Kiosk at %1 refused: its certificate (SHA-256 %2) is not the "
                                   "one this device was paired with (%3); nothing was sent. A "
                                   "kiosk installed again must be paired again.")
                        .arg(address, seen.isEmpty() ? QStringLiteral("none") : seen,
                             m_pairing ? m_pairing->certificateSha256 : QString()));
    }
    setCertificateRefused(true);
}

// Yields the certificate to pin at `address`, or a null one with the reason written to `answer`.
// The pointer stays valid because request() keeps the Answer in its own frame while it awaits
// this. Once a certificate is pinned, later requests to that address need no probe.
QCoro::Task<QSslCertificate> HttpClientService::pinnedCertificateFor(QString address, int timeoutMs,
                                                                     Answer *answer)
{
    if (!m_pinnedCertificate.isNull() && m_pinnedAddress == address)
        co_return m_pinnedCertificate;
    // Copied before the wait: the pairing may be replaced or forgotten while the probe runs, and a
    // certificate checked against the old pin must not be stored for the new pairing.
    const QString pin = m_pairing ? m_pairing->certificateSha256 : QString();
    const QPointer<HttpClientService> self(this);
    const ShownCertificate shown = co_await certificateShownAt(address, m_port, timeoutMs);
    // Nothing of the object may be touched before this test, since it can be deleted during the
    // wait. The caller makes the same test before it uses the null result.
    if (!self)
        co_return QSslCertificate();
    if (!m_pairing || m_pairing->certificateSha256 != pin) {
        answer->failed = true;
        answer->error = QStringLiteral("the pairing changed meanwhile");
        co_return QSslCertificate();
    }
    // Two failures are told apart for the message: a host that accepted the connection but showed
    // no certificate, and one that could not be reached at all.
    if (shown.certificate.isNull()) {
        answer->failed = true;
        answer->error = shown.connected
                            ? QStringLiteral("no TLS at %1: %2").arg(address, shown.error)
                            : shown.error;
        co_return QSslCertificate();
    }
    if (certificateFingerprint(shown.certificate) != pin) {
        refuseCertificate(address, shown.certificate, *answer);
        co_return QSslCertificate();
    }
    m_pinnedCertificate = shown.certificate;
    m_pinnedAddress = address;
    publishLink();
    co_return shown.certificate;
}

// Compares without storing anything or raising the refusal flag. Without a pairing there is
// nothing to compare, so the answer is true. The pin is copied beforehand and no member is used
// after the wait, so this needs no guard on the object.
QCoro::Task<bool> HttpClientService::showsPinnedCertificate(QString address, int port,
                                                            int timeoutMs)
{
    if (!m_pairing)
        co_return true;
    const QString pin = m_pairing->certificateSha256;
    const ShownCertificate shown = co_await certificateShownAt(address, port, timeoutMs);
    co_return certificateFingerprint(shown.certificate) == pin;
}

// Strings and bytes are taken by value, here as in the other coroutines: a reference to a caller's
// temporary could dangle after the first suspension.
QCoro::Task<HttpClientService::Answer> HttpClientService::send(QByteArray method, QString path,
                                                               QByteArray body,
                                                               QByteArray contentType,
                                                               int timeoutMs)
{
    co_return co_await request(method, path, body, timeoutMs, false, contentType);
}

// Calls are counted, so two starts need two stops. The state is read before the count goes up, and
// the watch is restarted only on the change from not watching to watching: a second watcher must
// not abort the request already held.
void HttpClientService::startWatchingOrders()
{
    const bool was = isWatching();
    ++m_orderWatchers;
    if (!was)
        restartChangeWatch();
}

void HttpClientService::stopWatchingOrders()
{
    // An unmatched stop is ignored, which keeps the count from going below zero.
    if (m_orderWatchers == 0)
        return;
    --m_orderWatchers;
    // With isWatching() false, restartChangeWatch() only ends the held request and the pending
    // retry; it opens no new one.
    if (!isWatching())
        restartChangeWatch();
}

// Does one exchange with the current kiosk. The steps depend on their order: pairing test, URL,
// certificate lookup, then the request with its token. `watch` marks the held change request,
// whose reply is kept in m_watchReply so that it can be aborted, and whose answer is left to
// watchChanges() instead of noteAnswer(). Without a kiosk address a default Answer comes back.
QCoro::Task<HttpClientService::Answer> HttpClientService::request(QByteArray method, QString path,
                                                                  QByteArray body, int timeoutMs,
                                                                  bool watch,
                                                                  QByteArray contentType)
{
    // Zero or less selects the configured timeout, which is what the callers that pass 0 rely on.
    const int timeout = timeoutMs > 0 ? timeoutMs : m_requestTimeoutMs;
    Answer answer;
    if (m_kioskIp.isEmpty())
        co_return answer;
    // A pairing made by another program meanwhile (velmo --pair).
    if (!m_pairing && QFile::exists(m_pairingStore.filePath()))
        reloadPairing();
    // One copy serves the whole exchange, so that scheme, pin and token come from the same pairing
    // even if m_pairing is replaced during a wait.
    const std::optional<KioskPairing> pairing = m_pairing;
    // `sent` stays unset here, so a request stopped for want of a pairing does not count as a
    // kiosk that fails to answer.
    if (!pairing && m_requirePairing && !isPublicRead(method, path)) {
        answer.trust = KioskTrust::notPaired;
        answer.error = pairingRequiredText();
        emit pairingNeeded();
        co_return answer;
    }
    // Copied because m_kioskIp may change during the waits; answer.address must name the host that
    // was really asked.
    const QString address = m_kioskIp;
    answer.sent = true;
    answer.address = address;

    QUrl url;
    url.setScheme(pairing ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(address);
    url.setPort(m_port);
    // Paths and queries come percent-encoded where a part needs it.
    const qsizetype queryAt = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(queryAt), QUrl::TolerantMode);
    if (queryAt >= 0)
        url.setQuery(path.mid(queryAt + 1), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        answer.failed = true;
        answer.error = QStringLiteral("invalid kiosk address: ") + address;
        co_return answer;
    }
    QNetworkRequest request(url);
    QSslCertificate pinned;
    if (pairing) {
        const QPointer<HttpClientService> self(this);
        // The lookup is given the full timeout and the request below gets it afresh, so the first
        // paired request to an address may take longer than one timeout.
        pinned = co_await pinnedCertificateFor(address, timeout, &answer);
        if (!self)
            co_return answer;
        // The reason is already in `answer`. An ordinary request still passes through
        // noteAnswer(), so that a refused or silent kiosk shows as not reachable.
        if (pinned.isNull()) {
            if (!watch)
                noteAnswer(method, path, answer);
            co_return answer;
        }
        request.setSslConfiguration(pinnedConfiguration(pinned));
        request.setRawHeader("Authorization", "Bearer " + pairing->token.toUtf8());
    }
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          contentType.isEmpty() ? QByteArrayLiteral("application/json")
                                                : contentType);
    // A hard bound on the whole exchange, not only on silence.
    request.setTransferTimeout(timeout);
    // sendCustomRequest() carries the method name as given, so PUT, or a GET that has a body,
    // takes that way too.
    QNetworkReply *reply = body.isEmpty() && method == "GET"
                               ? m_manager->get(request)
                               : m_manager->sendCustomRequest(request, method, body);
    QPointer<QNetworkReply> guard(reply);
    // Another certificate than the pinned one, seen on this connection.
    auto other = std::make_shared<QSslCertificate>();
    if (pairing) {
        reply->ignoreSslErrors(pinnedErrors(pinned));
        const QString pin = pairing->certificateSha256;
        const auto check = [reply, pin, other] {
            // Records the foreign certificate rather than acting on it: the sslErrors handler only
            // notes it, the encrypted handler also aborts, and the code after the wait turns it
            // into a refusal.
            const QSslCertificate shown = reply->sslConfiguration().peerCertificate();
            if (shown.isNull() || certificateFingerprint(shown) == pin)
                return true;
            *other = shown;
            return false;
        };
        connect(reply, &QNetworkReply::sslErrors, reply, [check] { check(); });
        // Before the request is written: a connection to another
        // certificate ends here, with nothing sent.
        connect(reply, &QNetworkReply::encrypted, reply, [reply, check] {
            if (!check())
                reply->abort();
        });
    }
    boundReply(reply, timeout);
    // Stored before the wait, as this is the handle by which restartChangeWatch() and the
    // destructor end the held request.
    if (watch)
        m_watchReply = reply;
    co_await reply;

    // A handshake can fail without either handler having recorded a certificate, so the one the
    // reply holds is compared once more. Otherwise a changed certificate would be reported as a
    // plain network error.
    if (pairing && other->isNull() && reply->error() == QNetworkReply::SslHandshakeFailedError) {
        const QSslCertificate shown = reply->sslConfiguration().peerCertificate();
        if (!shown.isNull() && certificateFingerprint(shown) != pairing->certificateSha256)
            *other = shown;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested first because the encrypted handler aborts the reply, and that abort would otherwise
    // read as a time-out.
    if (!other->isNull()) {
        refuseCertificate(address, *other, answer);
    } else if (status.isValid()) {
        // A status, whatever its value, means that the host answered: a 404 or 500 leaves `failed`
        // unset, and callers must test the status themselves.
        answer.status = status.toInt();
        answer.body = reply->readAll();
    } else {
        answer.failed = true;
        answer.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QStringLiteral("no answer within %1 ms").arg(timeout)
                           : reply->errorString();
    }
    reply->deleteLater();
    if (pairing && !answer.failed) {
        // An answer over the pinned connection shows that the kiosk has the expected certificate
        // again, which ends an earlier refusal.
        setCertificateRefused(false);
        // The kiosk no longer knows this device's token (revoked, or a
        // kiosk whose devices were cleared): the pairing is of no use.
        if (answer.status == 401 &&
            QJsonDocument::fromJson(answer.body)
                    .object()
                    .value(QStringLiteral("reason"))
                    .toString() == QLatin1String("pairingRequired") &&
            m_pairing && m_pairing->token == pairing->token) {
            // The test above compares tokens because the device may have been paired again while
            // this request ran; a 401 for the old token must not delete the new pairing.
            consoleLine(QStringLiteral("The kiosk at %1 no longer knows this device: it must be "
                                       "paired again")
                            .arg(address));
            // Forgotten before the signal, so a slot that reacts to pairingNeeded() finds the
            // device unpaired.
            forgetPairing();
            emit pairingNeeded();
        }
    }
    // A change request is told apart when it ends by itself: the end of
    // the watch aborts it too.
    if (!watch)
        noteAnswer(method, path, answer);
    co_return answer;
}

// Judges who answered, not whether the request succeeded. A 404 with {"error": "..."} is still a
// kiosk, while a 200 with an HTML page is not.
KioskAnswer HttpClientService::sortAnswer(const QByteArray &method, const QString &path,
                                          const Answer &answer)
{
    // Comes before the `failed` test, since refuseCertificate() sets both and the refusal would
    // otherwise be lost as merely unreachable.
    if (answer.trust == KioskTrust::unknownCertificate)
        return KioskAnswer::untrusted;
    if (answer.failed || !answer.sent)
        return KioskAnswer::unreachable;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    const bool json = error.error == QJsonParseError::NoError;
    if (answer.status != 200) {
        // The kiosk says why with its error object.
        return json && document.object().value(QStringLiteral("error")).isString()
                   ? KioskAnswer::kiosk
                   : KioskAnswer::notKiosk;
    }
    if (!json)
        return KioskAnswer::notKiosk;
    if (method == "GET") {
        // A data route must have its own form, so a JSON object sent for "/api/orders" is not
        // taken for a kiosk's answer. Routes that readForm() does not know fall through to the
        // general rule below.
        if (const std::optional<Form> form = readForm(path.section(u'?', 0, 0), document)) {
            switch (*form) {
            case Form::records:
                return KioskAnswer::kioskRecords;
            case Form::empty:
                return KioskAnswer::kioskRead;
            case Form::other:
                return KioskAnswer::notKiosk;
            }
        }
    }
    // Another route or a write: the kiosk answers with a JSON object.
    return document.isObject() ? KioskAnswer::kiosk : KioskAnswer::notKiosk;
}

void HttpClientService::noteAnswer(const QByteArray &method, const QString &path,
                                   const Answer &answer)
{
    // A request that never left says nothing about the kiosk, so the last known state is kept.
    if (!answer.sent)
        return;
    const KioskAnswer kind = sortAnswer(method, path, answer);
    // Reachable means a 200, whatever the body, and is independent of `kind`: a 404 with the
    // kiosk's error object is sorted as `kiosk` and still makes this false.
    const bool reachable = !answer.failed && answer.status == 200;
    if (reachable != m_kioskReachable) {
        m_kioskReachable = reachable;
        emit kioskReachableChanged();
    }
    // The address asked is passed on, not m_kioskIp, which may already name another host.
    emit answered(answer.address, kind);
    if (kind == KioskAnswer::kioskRecords)
        emit kioskReached(answer.address);
}

Order HttpClientService::_orderFromJson(const QJsonObject &json)
{
    return Order::fromKioskJson(json);
}

// An empty list may mean no orders or a failed read; fetchOrdersFromKiosk() tells the two apart
// through `reached`.
QCoro::Task<QList<Order>> HttpClientService::getOrdersFromKiosk()
{
    const KioskOrders result = co_await fetchOrdersFromKiosk();
    co_return result.orders;
}

// Signals each read that did not reach the list, a missing kiosk address included, so the poll's
// failures are heard through the same signal.
QCoro::Task<KioskOrders> HttpClientService::fetchOrdersFromKiosk()
{
    const KioskOrders result = co_await readOrders(QStringLiteral("/api/orders"));
    if (!result.reached)
        emit ordersFetchFailed(result.error);
    co_return result;
}

// Failures end up in `result.error` instead of an exception. `reached` is set last, so whatever
// throws before it leaves the result marked as failed with no orders.
QCoro::Task<KioskOrders> HttpClientService::readOrders(QString path)
{
    KioskOrders result;
    if (m_kioskIp.isEmpty()) {
        result.error = QStringLiteral("no kiosk address");
        co_return result;
    }
    const Answer answer = co_await request("GET", path, {}, 0, false, {});
    try {
        // Thrown into the catch below, so that a network failure is logged and stored in the same
        // way as a body that cannot be read.
        if (answer.failed)
            throw std::runtime_error(answer.error.toStdString());
        if (answer.status != 200) {
            result.error = QStringLiteral("status %1").arg(answer.status);
        } else {
            const QJsonDocument document = decodeJson(answer.body);
            if (!document.isArray())
                throw RecordError(QStringLiteral("the answer is not a list"));
            // One order that cannot be read (an amount sent as null) is left
            // out and said once; the others still arrive.
            QStringList unreadable;
            QList<Order> orders = Order::listFromKioskJson(document.array(), &unreadable);
            // The poll reads the same list again and again; without this memory one bad order
            // would be logged at every read.
            static QSet<QString> told;
            for (const QString &entry : std::as_const(unreadable)) {
                if (!told.contains(entry)) {
                    told.insert(entry);
                    consoleLine(QStringLiteral("Order of the kiosk's list left out, it cannot be "
                                               "read: ") +
                                entry);
                }
            }
            result.orders = std::move(orders);
            result.reached = true;
        }
    } catch (const std::exception &error) {
        result.error = errorText(error);
        consoleLine(QStringLiteral("Failed to get orders from kiosk: ") + result.error);
    }
    co_return result;
}

QCoro::Task<bool> HttpClientService::updateOrderStatusOnKiosk(QString orderId, OrderStatus status)
{
    if (m_kioskIp.isEmpty())
        co_return false;
    // The body is the one field the route needs, {"status": "<name>"}, in compact form.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("status"), statusName(status)}})
            .toJson(QJsonDocument::Compact);
    // The id is one path segment: characters that would end or split it
    // are escaped.
    const QString path = QStringLiteral("/api/orders/") +
                         QString::fromUtf8(QUrl::toPercentEncoding(orderId)) +
                         QStringLiteral("/status");
    // An id "a/b" becomes "a%2Fb" and stays one segment, because request() sets the path in
    // TolerantMode, which keeps existing escapes instead of encoding the percent sign again.
    const Answer answer = co_await request("PUT", path, body, 0, false, {});
    if (answer.failed) {
        consoleLine(QStringLiteral("Failed to update order status: ") + answer.error);
        co_return false;
    }
    co_return answer.status == 200;
}

QCoro::Task<std::optional<QJsonObject>> HttpClientService::getStatisticsFromKiosk()
{
    co_return co_await readStatistics(QStringLiteral("/api/statistics"));
}

QCoro::Task<std::optional<QJsonObject>> HttpClientService::getStatisticsFromKiosk(QString period)
{
    co_return co_await readStatistics(QStringLiteral("/api/statistics?period=") +
                                      QString::fromUtf8(QUrl::toPercentEncoding(period)));
}

// Yields nothing on each kind of failure. Only the transport and content failures are logged; a
// status other than 200 ends quietly.
QCoro::Task<std::optional<QJsonObject>> HttpClientService::readStatistics(QString path)
{
    if (m_kioskIp.isEmpty())
        co_return std::nullopt;
    const Answer answer = co_await request("GET", path, {}, 0, false, {});
    try {
        if (answer.failed)
            throw std::runtime_error(answer.error.toStdString());
        if (answer.status != 200)
            co_return std::nullopt;
        const QJsonDocument document = decodeJson(answer.body);
        if (!document.isObject())
            throw RecordError(QStringLiteral("the answer is not an object"));
        // A bare JSON object is not enough: testConnection() takes a result from here as proof of
        // a kiosk, so at least one known figure must be present.
        if (!hasKioskFigures(document.object()))
            throw RecordError(QStringLiteral("the answer holds no figures"));
        co_return document.object();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to get statistics: ") + errorText(error));
    }
    co_return std::nullopt;
}

// True means that the kiosk answered 200. A transport failure is logged, while another status only
// gives false.
QCoro::Task<bool> HttpClientService::sendMenuUpdateToKiosk(QJsonObject update)
{
    if (m_kioskIp.isEmpty())
        co_return false;
    const Answer answer =
        co_await request("POST", QStringLiteral("/api/menu/sync"),
                         QJsonDocument(update).toJson(QJsonDocument::Compact), 0, false, {});
    if (answer.failed) {
        consoleLine(QStringLiteral("Failed to send menu update: ") + answer.error);
        co_return false;
    }
    co_return answer.status == 200;
}

// May be called while a poll runs: it replaces the callback and starts the interval anew, and
// syncingChanged() is emitted only if no poll was active.
void HttpClientService::startRealTimeSync(OrdersCallback onOrders)
{
    // A new generation: a read of the replaced poll that is still running
    // delivers nothing.
    ++m_syncGeneration;
    // The replaced read leaves at its generation check without clearing this flag. If it stayed
    // set, the ticks of the new poll would be skipped as if a read were still running.
    m_syncFetchRunning = false;
    m_syncReadAgain = false;
    m_onOrders = std::move(onOrders);
    const bool wasSyncing = m_syncTimer.isActive();
    m_syncTimer.start(m_syncIntervalMs);
    // The timer's first tick comes only after a full interval. With the version cleared, the first
    // answer of the change watch counts as news and starts a read through onOrdersVersion(), so
    // the orders can arrive earlier.
    m_ordersVersion.clear();
    restartChangeWatch();
    if (!wasSyncing)
        emit syncingChanged();
}

void HttpClientService::stopRealTimeSync()
{
    ++m_syncGeneration;
    m_syncFetchRunning = false;
    m_syncReadAgain = false;
    m_onOrders = {};
    const bool wasSyncing = m_syncTimer.isActive();
    m_syncTimer.stop();
    // A restart rather than a plain abort: the held request ends, and a new one opens if
    // isWatching() still holds without the poll.
    restartChangeWatch();
    if (wasSyncing)
        emit syncingChanged();
}

// A read may last longer than the interval. The tick is then dropped, not queued, so that two
// reads never deliver out of order.
QCoro::Task<> HttpClientService::syncTick(quint64 generation)
{
    if (m_syncFetchRunning) {
        emit syncTickSkipped();
        co_return;
    }
    co_await syncRead(generation);
}

// Reads and delivers until no change came in during the read. If version B arrives while the list
// for A is being read, onOrdersVersion() sets m_syncReadAgain and the loop runs a second time; the
// flag is cleared before each read so that such a change is not missed.
QCoro::Task<> HttpClientService::syncRead(quint64 generation)
{
    m_syncFetchRunning = true;
    do {
        m_syncReadAgain = false;
        const KioskOrders result = co_await fetchOrdersFromKiosk();
        // Leaves m_syncFetchRunning alone on purpose: by now the flag belongs to the poll that
        // replaced this one.
        if (generation != m_syncGeneration)
            co_return;
        // Copied: the callback may start another poll, which replaces it.
        const OrdersCallback onOrders = m_onOrders;
        if (onOrders)
            onOrders(result.orders);
        // Tested again because the callback itself may have stopped or replaced the poll.
        if (generation != m_syncGeneration)
            co_return;
    } while (m_syncReadAgain);
    m_syncFetchRunning = false;
}

void HttpClientService::restartChangeWatch()
{
    // The request that runs ends here; its coroutine sees that it is no
    // longer the current one and stops.
    ++m_watchGeneration;
    // A pending retry must go too, or it would later open a second request beside the one started
    // here.
    m_watchRetry.stop();
    if (m_watchReply)
        m_watchReply->abort();
    if (isWatching())
        watchChanges(m_watchGeneration);
}

// One round of the long poll: asks for the orders' version, lets the kiosk hold the request until
// it changes or the hold runs out, then starts the next round at once or after a pause. It ends
// silently as soon as its number is no longer m_watchGeneration.
QCoro::Task<> HttpClientService::watchChanges(quint64 watch)
{
    // Copied so that the `wait` value, the timeout and the half-hold test agree even if the
    // setting changes during the request.
    const int holdMs = m_changeHoldMs;
    // The route takes seconds and the setting is in milliseconds: 25000 becomes "25" and 500
    // becomes "0.5".
    QString path = QStringLiteral("/api/orders/changes?wait=") + QString::number(holdMs / 1000.0);
    if (!m_ordersVersion.isEmpty())
        path +=
            QStringLiteral("&since=") + QString::fromUtf8(QUrl::toPercentEncoding(m_ordersVersion));
    QElapsedTimer held;
    held.start();
    // The kiosk may stay silent for the whole hold, so the timeout is added on top: a hold of
    // 25000 ms with a request timeout of 5000 ms allows 30000 ms.
    const Answer answer = co_await request("GET", path, {}, holdMs + m_requestTimeoutMs, true, {});
    if (watch != m_watchGeneration)
        co_return;
    if (answer.sent) {
        // The kiosk answers with its version (or, without the route, with
        // its error object).
        KioskAnswer kind = sortAnswer("GET", path, answer);
        // sortAnswer() accepts any JSON object on this route; a 200 without a version string is
        // not the kiosk's answer and is sorted down here.
        if (kind == KioskAnswer::kiosk && answer.status == 200 &&
            !QJsonDocument::fromJson(answer.body)
                 .object()
                 .value(QStringLiteral("version"))
                 .isString())
            kind = KioskAnswer::notKiosk;
        emit answered(answer.address, kind);
        // A slot of answered() may have changed the address or stopped the watch; this round must
        // then not touch the version.
        if (watch != m_watchGeneration)
            co_return;
    }

    QString version;
    QString error;
    if (!answer.sent) {
        error = QStringLiteral("no kiosk address");
    } else if (answer.failed) {
        error = answer.error;
    } else if (answer.status != 200) {
        error = QStringLiteral("status %1").arg(answer.status);
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        // A body that is no JSON, no object or has no string under "version" gives an empty string
        // in each case, so one test covers them all.
        version = document.object().value(QStringLiteral("version")).toString();
        if (version.isEmpty())
            error = QStringLiteral("an answer without a version");
    }
    if (!error.isEmpty()) {
        // No hot loop against a kiosk without the route or without an
        // answer: the poll carries on meanwhile.
        qCDebug(lcNetwork).noquote() << "order change request failed:" << error;
        emit changeWatchFailed(error);
        m_watchRetry.start(m_syncIntervalMs);
        co_return;
    }
    // Worked out before onOrdersVersion(), which stores the version and would make the two equal.
    const bool news = version != m_ordersVersion;
    onOrdersVersion(version);
    if (watch != m_watchGeneration)
        co_return;
    // Nothing new long before the hold ran out: this kiosk does not hold
    // requests, so asking again at once would loop.
    if (!news && held.elapsed() < holdMs / 2) {
        m_watchRetry.start(m_syncIntervalMs);
        co_return;
    }
    // Starts the next round as a coroutine of its own and ends this one; the new call returns here
    // at its first wait. It sends the version just stored as `since`.
    watchChanges(watch);
}

void HttpClientService::onOrdersVersion(const QString &version)
{
    if (version == m_ordersVersion)
        return;
    m_ordersVersion = version;
    emit ordersVersionChanged(version);
    // Without a poll the change is only signalled; reading the orders is then up to those who
    // listen.
    if (!isSyncing())
        return;
    if (m_syncFetchRunning) {
        // Read once more when the read that runs ends: it may have read
        // the list before this change.
        m_syncReadAgain = true;
        return;
    }
    // The poll's next tick counts from this read.
    m_syncTimer.start(m_syncIntervalMs);
    syncRead(m_syncGeneration);
}

// Builds the address from the file name alone and drops the folder the kiosk reported. Scheme,
// host and port follow the same rule as request(). An empty URL means no kiosk address or a name
// that isPictureName() rejects.
QUrl HttpClientService::kioskPictureUrl(const QString &imageUrl) const
{
    if (m_kioskIp.isEmpty())
        return {};
    // The name after the last separator of either kind: the kiosk's own
    // paths are its pictures folder and one of its names.
    const qsizetype slash = std::max(imageUrl.lastIndexOf(u'/'), imageUrl.lastIndexOf(u'\\'));
    // For "pictures\a.png" the name is "a.png". With no separator `slash` is -1, and mid(0) keeps
    // the whole text.
    const QString name = imageUrl.mid(slash + 1);
    if (!KioskServer::isPictureName(name))
        return {};
    QUrl url;
    url.setScheme(m_pairing ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_kioskIp);
    url.setPort(m_port);
    url.setPath(QStringLiteral("/api/pictures/") + name);
    return url.isValid() ? url : QUrl();
}

void HttpClientService::testConnection(const QString &address)
{
    // The tested address becomes the current one and stays so whatever the result; callers that
    // only try an address must set the former one again.
    setKioskIp(address);
    // The values are parameters, not captures: parameters are copied into the coroutine's frame,
    // while captures would live in the lambda object, which is gone once this statement ends.
    [](HttpClientService *self, QString address) -> QCoro::Task<> {
        QPointer<HttpClientService> guard(self);
        const std::optional<QJsonObject> statistics = co_await self->getStatisticsFromKiosk();
        if (guard)
            emit self->connectionTested(address, statistics.has_value());
    }(this, address.trimmed());
}

// Answers by signal for callers that cannot await. A failure gives an empty map with false, so an
// empty map alone need not be interpreted.
void HttpClientService::requestStatistics()
{
    [](HttpClientService *self) -> QCoro::Task<> {
        QPointer<HttpClientService> guard(self);
        const std::optional<QJsonObject> statistics = co_await self->getStatisticsFromKiosk();
        if (guard)
            emit self->statisticsReceived(statistics ? statistics->toVariantMap() : QVariantMap(),
                                          statistics.has_value());
    }(this);
}

// Pairs over two connections. The first only reads the certificate the host shows; the second,
// pinned to it, sends the code. The kiosk's answer then names its own certificate, and only if
// that agrees with the one seen is the pairing saved and put to use. Each outcome carries a French
// text for the screen and an English one for the console.
QCoro::Task<PairingResult> HttpClientService::pairWithKiosk(QString address, QString code,
                                                            QString name, QString role,
                                                            int timeoutMs)
{
    using Outcome = PairingResult::Outcome;
    const int timeout = timeoutMs > 0 ? timeoutMs : kDefaultPairingTimeoutMs;
    // Copied so that both connections go to the same port even if setPort() is called in between.
    const int port = m_port;
    address = address.trimmed();
    PairingResult result;
    // Fills the shared `result` and returns a copy, so fields set beforehand, such as
    // retryAfterSeconds or the pairing, are kept in what the caller gets.
    const auto end = [&result](Outcome outcome, const QString &message, const QString &console) {
        result.outcome = outcome;
        result.message = message;
        result.consoleText = console;
        return result;
    };
    // The code as the kiosk reads it: "k7pm q2xd" and "K7PM-Q2XD" are one.
    code = code.toUpper().remove(u' ').remove(u'-');

    // Trust on first use: the certificate the host shows, read before
    // anything is sent.
    const QPointer<HttpClientService> self(this);
    const ShownCertificate shown = co_await certificateShownAt(address, port, timeout);
    if (!self)
        co_return result;
    // Must come before the certificate test: an unreachable host shows no certificate either and
    // would otherwise be reported as a host that is no kiosk.
    if (!shown.connected)
        co_return end(Outcome::unreachable, QStringLiteral("Borne injoignable à ") + address,
                      QStringLiteral("No kiosk answers at %1: %2").arg(address, shown.error));
    if (shown.certificate.isNull())
        co_return end(
            Outcome::notKiosk,
            QStringLiteral("Aucune borne à %1 : l'appairage y est impossible").arg(address),
            QStringLiteral("The host at %1 is no kiosk that pairs (no TLS: %2)")
                .arg(address, shown.error));
    const QString seen = certificateFingerprint(shown.certificate);

    // The pairing request, on a manager of its own pinned to that
    // certificate: nothing of it stays pooled for later requests.
    struct Later
    {
        // The manager is released when the coroutine ends, which may happen inside a signal of its
        // own reply; a direct delete would destroy the sender while it is still emitting.
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    const std::unique_ptr<QNetworkAccessManager, Later> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address);
    url.setPort(port);
    url.setPath(QStringLiteral("/api/pair"));
    QNetworkRequest request(url);
    request.setSslConfiguration(pinnedConfiguration(shown.certificate));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeout);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                                      {QStringLiteral("name"), name},
                                                      {QStringLiteral("role"), role}})
                                .toJson(QJsonDocument::Compact);
    QNetworkReply *reply = manager->post(request, body);
    reply->ignoreSslErrors(pinnedErrors(shown.certificate));
    auto other = std::make_shared<bool>(false);
    const QList<QSslError> expected = pinnedErrors(shown.certificate);
    connect(reply, &QNetworkReply::sslErrors, reply,
            [other, expected](const QList<QSslError> &errors) {
                // The one error a pinned connection ignores is no sign of another
                // certificate; anything else fails the handshake anyway.
                for (const QSslError &error : errors) {
                    if (!expected.contains(error))
                        *other = true;
                }
            });
    connect(reply, &QNetworkReply::encrypted, reply, [reply, seen, other] {
        // Compared with the certificate of the first connection, because no pairing exists yet
        // that could supply a pin.
        if (certificateFingerprint(reply->sslConfiguration().peerCertificate()) != seen) {
            *other = true;
            reply->abort();
        }
    });
    boundReply(reply, timeout);
    co_await reply;
    // Not deleted here: the time-out's abort may be what resumed this.
    reply->deleteLater();
    if (!self)
        co_return result;

    // Comes before the status, since the abort above leaves no status and would be reported as an
    // unreachable kiosk.
    if (*other)
        co_return end(Outcome::certificateMismatch,
                      QStringLiteral("La borne à %1 a changé de certificat pendant l'appairage : "
                                     "appairage refusé")
                          .arg(address),
                      QStringLiteral("The host at %1 showed another certificate on a second "
                                     "connection: pairing refused")
                          .arg(address));
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("no answer within %1 ms").arg(timeout)
                                   : reply->errorString();
        co_return end(Outcome::unreachable, QStringLiteral("Borne injoignable à ") + address,
                      QStringLiteral("No answer to the pairing at %1: %2").arg(address, reason));
    }
    const int status = statusValue.toInt();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    const QJsonObject object = document.object();
    const QString kioskError = object.value(QStringLiteral("error")).toString();
    const bool kioskForm = parseError.error == QJsonParseError::NoError && document.isObject();

    // A 401 with another reason falls through to the general branch below, which reports the
    // kiosk's own error text.
    if (status == 401 &&
        object.value(QStringLiteral("reason")).toString() == QLatin1String("badCode"))
        co_return end(Outcome::badCode,
                      QStringLiteral("Code d'appairage refusé (faux, expiré ou déjà utilisé) : "
                                     "demander un nouveau code à la borne"),
                      QStringLiteral("Pairing refused by the kiosk at %1: wrong, expired or used "
                                     "code")
                          .arg(address));
    if (status == 429) {
        // A header that is missing or is not a whole number gives 0 and the wording "une minute";
        // "30" gives "30 s".
        result.retryAfterSeconds = reply->rawHeader("Retry-After").trimmed().toInt();
        const QString wait = result.retryAfterSeconds > 0
                                 ? QStringLiteral("%1 s").arg(result.retryAfterSeconds)
                                 : QStringLiteral("une minute");
        co_return end(Outcome::tooManyAttempts,
                      QStringLiteral("Trop d'essais de code : réessayer dans ") + wait,
                      QStringLiteral("Pairing refused by the kiosk at %1: too many wrong codes, "
                                     "try again in %2")
                          .arg(address, wait == QLatin1String("une minute")
                                            ? QStringLiteral("a minute")
                                            : wait));
    }
    if (status != 200) {
        // The error text is the sign of a kiosk: with it the refusal is the kiosk's own and is
        // shown as it stands, without it some other server has answered.
        if (!kioskForm || kioskError.isEmpty())
            co_return end(
                Outcome::notKiosk,
                QStringLiteral("Aucune borne à %1 : l'appairage y est impossible").arg(address),
                QStringLiteral("The host at %1 answered the pairing with HTTP %2, not "
                               "as a kiosk")
                    .arg(address, QString::number(status)));
        co_return end(Outcome::refused, QStringLiteral("Appairage refusé : ") + kioskError,
                      QStringLiteral("Pairing refused by the kiosk at %1 (HTTP %2): %3")
                          .arg(address, QString::number(status), kioskError));
    }

    KioskPairing pairing;
    // If the body was no JSON object, `object` is empty and so are these three fields; the test
    // below rejects that together with an incomplete answer.
    pairing.token = object.value(QStringLiteral("token")).toString();
    pairing.deviceId = object.value(QStringLiteral("deviceId")).toString();
    pairing.certificateSha256 = object.value(QStringLiteral("certificateSha256")).toString();
    pairing.role = role;
    pairing.name = name;
    pairing.pairedAt = QDateTime::currentDateTime();
    if (!kioskForm || pairing.token.isEmpty() || pairing.deviceId.isEmpty() ||
        pairing.certificateSha256.isEmpty())
        co_return end(
            Outcome::notKiosk,
            QStringLiteral("Aucune borne à %1 : l'appairage y est impossible").arg(address),
            QStringLiteral("The host at %1 answered the pairing without a token, a "
                           "device id and a certificate")
                .arg(address));
    // The kiosk names the certificate it serves with: another one than the
    // connection showed means the connection was not to the kiosk itself.
    if (pairing.certificateSha256 != seen)
        co_return end(Outcome::certificateMismatch,
                      QStringLiteral("Le certificat vu à %1 n'est pas celui de la borne : "
                                     "appairage refusé, rien n'a été enregistré")
                          .arg(address),
                      QStringLiteral("Pairing refused: the kiosk names the certificate %1, the "
                                     "connection to %2 showed %3")
                          .arg(pairing.certificateSha256, address, seen));
    try {
        // Saved before anything in memory changes, so that a disk failure leaves the former
        // pairing in use.
        m_pairingStore.save(pairing);
    } catch (const std::exception &error) {
        co_return end(Outcome::refused,
                      QStringLiteral("Appairage impossible à enregistrer sur cet appareil : ") +
                          errorText(error),
                      errorText(error));
    }
    // Must precede the two pin lines, since setPairing() clears the pin when the token or
    // certificate is new.
    setPairing(pairing);
    m_pinnedCertificate = shown.certificate;
    m_pinnedAddress = address;
    // setPairing() may have published the link without a token, as there was no pin then. Now the
    // token can go out, provided `address` is also the current kiosk address.
    publishLink();
    result.pairing = pairing;
    result.pairingFile = m_pairingStore.filePath();
    co_return end(Outcome::paired, QStringLiteral("Appareil appairé avec la borne ") + address,
                  QStringLiteral("Paired with the kiosk at %1 as \"%2\" (%3), device id %4; "
                                 "certificate SHA-256 %5")
                      .arg(address, name, role, pairing.deviceId, seen));
}

} // namespace velmo
