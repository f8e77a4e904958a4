#include "services/network/http_client_service.h"

#include "models/category.h"
#include "models/iso_time.h"
#include "models/product.h"
#include "models/record_error.h"
#include "models/restaurant_settings.h"
#include "platform/diagnostics.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_detection_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <exception>
#include <qcoro/qcoronetworkreply.h>

namespace velmo {

namespace {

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
        if (value.isUndefined())
            continue;
        if (!value.isDouble())
            return false;
        any = true;
    }
    return any;
}

// How a read's JSON answer stands against its route's form.
enum class Form { other, empty, records };

// A list whose first entry `read` takes (it throws on anything else).
template <typename Read> Form listForm(const QJsonDocument &document, Read read)
{
    if (!document.isArray())
        return Form::other;
    const QJsonArray list = document.array();
    if (list.isEmpty())
        return Form::empty;
    if (!list.first().isObject())
        return Form::other;
    try {
        read(list.first().toObject());
    } catch (const std::exception &) {
        return Form::other;
    }
    return Form::records;
}

Form objectForm(const QJsonDocument &document, bool (*holds)(const QJsonObject &))
{
    return document.isObject() && holds(document.object()) ? Form::records : Form::other;
}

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

HttpClientService &HttpClientService::instance()
{
    static HttpClientService *client = new HttpClientService;
    // The process-wide client follows the one current kiosk address.
    linkProcessWideKioskServices();
    return *client;
}

HttpClientService::HttpClientService(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // The kiosk is on the local network: never through a proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { syncTick(m_syncGeneration); });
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
    m_kioskIp = trimmed;
    emit kioskIpChanged();
    // Another kiosk: its versions are its own.
    if (isWatching()) {
        m_ordersVersion.clear();
        restartChangeWatch();
    }
}

QCoro::Task<HttpClientService::Answer> HttpClientService::send(QByteArray method, QString path,
                                                               QByteArray body,
                                                               QByteArray contentType,
                                                               int timeoutMs)
{
    co_return co_await request(method, path, body, timeoutMs, false, contentType);
}

void HttpClientService::startWatchingOrders()
{
    const bool was = isWatching();
    ++m_orderWatchers;
    if (!was)
        restartChangeWatch();
}

void HttpClientService::stopWatchingOrders()
{
    if (m_orderWatchers == 0)
        return;
    --m_orderWatchers;
    if (!isWatching())
        restartChangeWatch();
}

QCoro::Task<HttpClientService::Answer> HttpClientService::request(QByteArray method, QString path,
                                                                  QByteArray body, int timeoutMs,
                                                                  bool watch,
                                                                  QByteArray contentType)
{
    const int timeout = timeoutMs > 0 ? timeoutMs : m_requestTimeoutMs;
    Answer answer;
    if (m_kioskIp.isEmpty())
        co_return answer;
    answer.sent = true;
    answer.address = m_kioskIp;

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_kioskIp);
    url.setPort(m_port);
    // Paths and queries come percent-encoded where a part needs it.
    const qsizetype queryAt = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(queryAt), QUrl::TolerantMode);
    if (queryAt >= 0)
        url.setQuery(path.mid(queryAt + 1), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        answer.failed = true;
        answer.error = QStringLiteral("invalid kiosk address: ") + m_kioskIp;
        co_return answer;
    }
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          contentType.isEmpty() ? QByteArrayLiteral("application/json")
                                                : contentType);
    // A hard bound on the whole exchange, not only on silence.
    request.setTransferTimeout(timeout);
    QNetworkReply *reply = body.isEmpty() && method == "GET"
                               ? m_manager->get(request)
                               : m_manager->sendCustomRequest(request, method, body);
    QPointer<QNetworkReply> guard(reply);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    bound.start(timeout);
    if (watch)
        m_watchReply = reply;
    co_await reply;
    bound.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.status = status.toInt();
        answer.body = reply->readAll();
    } else {
        answer.failed = true;
        answer.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QStringLiteral("no answer within %1 ms").arg(timeout)
                           : reply->errorString();
    }
    reply->deleteLater();
    // A change request is told apart when it ends by itself: the end of
    // the watch aborts it too.
    if (!watch)
        noteAnswer(method, path, answer);
    co_return answer;
}

KioskAnswer HttpClientService::sortAnswer(const QByteArray &method, const QString &path,
                                          const Answer &answer)
{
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
    if (!answer.sent)
        return;
    const KioskAnswer kind = sortAnswer(method, path, answer);
    const bool reachable = !answer.failed && answer.status == 200;
    if (reachable != m_kioskReachable) {
        m_kioskReachable = reachable;
        emit kioskReachableChanged();
    }
    emit answered(answer.address, kind);
    if (kind == KioskAnswer::kioskRecords)
        emit kioskReached(answer.address);
}

Order HttpClientService::_orderFromJson(const QJsonObject &json)
{
    return Order::fromKioskJson(json);
}

QCoro::Task<QList<Order>> HttpClientService::getOrdersFromKiosk()
{
    const KioskOrders result = co_await fetchOrdersFromKiosk();
    co_return result.orders;
}

QCoro::Task<KioskOrders> HttpClientService::fetchOrdersFromKiosk()
{
    const KioskOrders result = co_await readOrders(QStringLiteral("/api/orders"));
    if (!result.reached)
        emit ordersFetchFailed(result.error);
    co_return result;
}

QCoro::Task<KioskOrders> HttpClientService::readOrders(QString path)
{
    KioskOrders result;
    if (m_kioskIp.isEmpty()) {
        result.error = QStringLiteral("no kiosk address");
        co_return result;
    }
    const Answer answer = co_await request("GET", path, {}, 0, false, {});
    try {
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
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("status"), statusName(status)}})
            .toJson(QJsonDocument::Compact);
    // The id is one path segment: characters that would end or split it
    // are escaped.
    const QString path = QStringLiteral("/api/orders/") +
                         QString::fromUtf8(QUrl::toPercentEncoding(orderId)) +
                         QStringLiteral("/status");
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
        if (!hasKioskFigures(document.object()))
            throw RecordError(QStringLiteral("the answer holds no figures"));
        co_return document.object();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to get statistics: ") + errorText(error));
    }
    co_return std::nullopt;
}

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

void HttpClientService::startRealTimeSync(OrdersCallback onOrders)
{
    // A new generation: a read of the replaced poll that is still running
    // delivers nothing.
    ++m_syncGeneration;
    m_syncFetchRunning = false;
    m_syncReadAgain = false;
    m_onOrders = std::move(onOrders);
    const bool wasSyncing = m_syncTimer.isActive();
    m_syncTimer.start(m_syncIntervalMs);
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
    restartChangeWatch();
    if (wasSyncing)
        emit syncingChanged();
}

QCoro::Task<> HttpClientService::syncTick(quint64 generation)
{
    if (m_syncFetchRunning) {
        emit syncTickSkipped();
        co_return;
    }
    co_await syncRead(generation);
}

QCoro::Task<> HttpClientService::syncRead(quint64 generation)
{
    m_syncFetchRunning = true;
    do {
        m_syncReadAgain = false;
        const KioskOrders result = co_await fetchOrdersFromKiosk();
        if (generation != m_syncGeneration)
            co_return;
        // Copied: the callback may start another poll, which replaces it.
        const OrdersCallback onOrders = m_onOrders;
        if (onOrders)
            onOrders(result.orders);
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
    m_watchRetry.stop();
    if (m_watchReply)
        m_watchReply->abort();
    if (isWatching())
        watchChanges(m_watchGeneration);
}

QCoro::Task<> HttpClientService::watchChanges(quint64 watch)
{
    const int holdMs = m_changeHoldMs;
    QString path = QStringLiteral("/api/orders/changes?wait=") + QString::number(holdMs / 1000.0);
    if (!m_ordersVersion.isEmpty())
        path +=
            QStringLiteral("&since=") + QString::fromUtf8(QUrl::toPercentEncoding(m_ordersVersion));
    QElapsedTimer held;
    held.start();
    const Answer answer = co_await request("GET", path, {}, holdMs + m_requestTimeoutMs, true, {});
    if (watch != m_watchGeneration)
        co_return;
    if (answer.sent) {
        // The kiosk answers with its version (or, without the route, with
        // its error object).
        KioskAnswer kind = sortAnswer("GET", path, answer);
        if (kind == KioskAnswer::kiosk && answer.status == 200 &&
            !QJsonDocument::fromJson(answer.body)
                 .object()
                 .value(QStringLiteral("version"))
                 .isString())
            kind = KioskAnswer::notKiosk;
        emit answered(answer.address, kind);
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
    watchChanges(watch);
}

void HttpClientService::onOrdersVersion(const QString &version)
{
    if (version == m_ordersVersion)
        return;
    m_ordersVersion = version;
    emit ordersVersionChanged(version);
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

QUrl HttpClientService::kioskPictureUrl(const QString &imageUrl) const
{
    if (m_kioskIp.isEmpty())
        return {};
    // The name after the last separator of either kind: the kiosk's own
    // paths are its pictures folder and one of its names.
    const qsizetype slash = std::max(imageUrl.lastIndexOf(u'/'), imageUrl.lastIndexOf(u'\\'));
    const QString name = imageUrl.mid(slash + 1);
    if (!KioskServer::isPictureName(name))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_kioskIp);
    url.setPort(m_port);
    url.setPath(QStringLiteral("/api/pictures/") + name);
    return url.isValid() ? url : QUrl();
}

void HttpClientService::testConnection(const QString &address)
{
    setKioskIp(address);
    [](HttpClientService *self, QString address) -> QCoro::Task<> {
        QPointer<HttpClientService> guard(self);
        const std::optional<QJsonObject> statistics = co_await self->getStatisticsFromKiosk();
        if (guard)
            emit self->connectionTested(address, statistics.has_value());
    }(this, address.trimmed());
}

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

} // namespace velmo
