#include "services/network/kiosk_server.h"

#include "models/category.h"
#include "models/iso_time.h"
#include "models/order.h"
#include "models/order_status.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/sniffing_tcp_server.h"
#include "services/promotion/promotion_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

namespace velmo {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QString kListenVariable = QStringLiteral("VELMO_KIOSK_LISTEN");
const QString kDeviceNameKey = QStringLiteral("device/name");

const QByteArray kSuccess = QByteArrayLiteral("{\"success\": true}");
const QString kChangesPath = QStringLiteral("/api/orders/changes");

// A failure of the request itself, with its text.
class RequestError : public std::runtime_error
{
public:
    explicit RequestError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// One JSON value as compact text.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonText(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

template <typename List, typename ToJson> QByteArray listJson(const List &list, ToJson toJson)
{
    QJsonArray array;
    for (const auto &entry : list)
        array.append(toJson(entry));
    return jsonText(array);
}

// The value of a header, its name compared without case.
QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool isJsonContentType(const QHttpServerRequest &request)
{
    const QByteArray value = headerValue(request, "Content-Type");
    const qsizetype semicolon = value.indexOf(';');
    const QByteArray mediaType = (semicolon < 0 ? value : value.left(semicolon)).trimmed();
    return mediaType.compare("application/json", Qt::CaseInsensitive) == 0;
}

bool asksToClose(const QHttpServerRequest &request)
{
    const QList<QByteArray> tokens = headerValue(request, "Connection").split(',');
    for (const QByteArray &token : tokens) {
        if (token.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The body as UTF-8 text decoded as JSON; any fault throws.
QJsonDocument decodeBody(const QHttpServerRequest &request)
{
    const QByteArray body = request.body();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw RequestError(QStringLiteral("FormatException: the body is not valid UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw RequestError(QStringLiteral("FormatException: %1 at offset %2")
                               .arg(parseError.errorString())
                               .arg(parseError.offset));
    }
    return document;
}

QJsonObject bodyObject(const QJsonDocument &document)
{
    if (!document.isObject())
        throw RecordError(QStringLiteral("Expected a JSON object as the request body"));
    return document.object();
}

std::optional<QString> queryValue(const QHttpServerRequest &request, const QString &key)
{
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString errorMessage(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const sql::DatabaseError *>(&error))
        return database->message();
    return errorText(error);
}

QString statusReason(Status status)
{
    switch (status) {
    case Status::PayloadTooLarge:
        return QStringLiteral("Payload Too Large");
    case Status::LengthRequired:
        return QStringLiteral("Length Required");
    default:
        return {};
    }
}

const QString kPicturesPath = QStringLiteral("/api/pictures");

// The `wait` of a change request in milliseconds: none when absent, -1
// when it is not a number of seconds ≥ 0.
std::optional<qint64> waitMsOf(const QHttpServerRequest &request)
{
    const auto text = queryValue(request, QStringLiteral("wait"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double seconds = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return -1;
    // Anything longer than a day is as good as a day: the hold is capped.
    return qint64(std::ceil(std::min(seconds, 86400.0) * 1000));
}

} // namespace

// A change request held until the orders change or its time runs out: the
// responder that answers it, and its timer. A child of its connection, so
// it goes with it.
class KioskServer::HeldChange : public QObject
{
public:
    HeldChange(QHttpServerResponder &&responder, QTcpSocket *socket, bool asksToClose)
        : QObject(socket), responder(std::move(responder)), socket(socket), close(asksToClose)
    {
        timer.setSingleShot(true);
    }

    QHttpServerResponder responder;
    QTcpSocket *socket;
    bool close;
    QTimer timer;
};

KioskServer &KioskServer::instance()
{
    static KioskServer server(DatabaseService::instance());
    return server;
}

KioskServer::KioskServer(DatabaseService &database, QObject *parent)
    : QAbstractHttpServer(parent), m_database(database), m_data(database),
      m_versionToken(QString::number(QRandomGenerator::global()->generate(), 36))
{
    m_ordersListener = m_database.addOrdersListener([this] { _ordersChanged(); });
}

KioskServer::~KioskServer()
{
    m_database.removeOrdersListener(m_ordersListener);
}

QByteArray KioskServer::errorBody(const QString &message)
{
    return QByteArrayLiteral("{\"error\": ") + jsonText(QJsonValue(message)) + '}';
}

bool KioskServer::startServer()
{
    QHostAddress address(QHostAddress::AnyIPv4);
    quint16 port = kPort;
    if (const auto listen = env::value(kListenVariable.toLatin1().constData());
        listen && !listen->isEmpty()) {
        const qsizetype colon = listen->lastIndexOf(u':');
        address = QHostAddress(colon < 0 ? *listen : listen->left(colon));
        if (colon >= 0)
            port = quint16(listen->mid(colon + 1).toUInt());
    }
    return startServer(address, port);
}

bool KioskServer::startServer(const QHostAddress &address, quint16 port)
{
    if (m_listener)
        return m_listener->isListening();
    m_listener = new SniffingTcpServer(this);
    m_listener->setIdleTimeoutMs(m_idleTimeoutMs);
    m_listener->setMaxBodyBytes(kMaxBodyBytes);
    // Pictures are larger than any JSON body.
    m_listener->setBodyLimit([](const QByteArray &requestLine) -> qint64 {
        return requestLine.startsWith("POST " + kPicturesPath.toLatin1() + ' ') ? kMaxPictureBytes
                                                                                : -1;
    });
    m_listener->setDiscoveryAnswer(
        [this] { return QByteArrayLiteral("VELMO_APP:KIOSK:") + deviceName().toUtf8() + '\n'; });
    m_listener->setRefusal([](int status) {
        SniffingTcpServer::Refusal refusal;
        refusal.status = status;
        refusal.reason = statusReason(Status(status)).toLatin1();
        refusal.body = errorBody(status == 413 ? QStringLiteral("Request body too large")
                                               : QStringLiteral("Length required"));
        return refusal;
    });
    if (!m_listener->listen(address, port)) {
        consoleLine(QStringLiteral("Failed to start server: ") + m_listener->errorString());
        return false;
    }
    bind(m_listener);
    consoleLine(QStringLiteral("Kiosk server started on port %1").arg(m_listener->serverPort()));
    return true;
}

bool KioskServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 KioskServer::serverPort() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

QString KioskServer::deviceName() const
{
    QString name = SettingsStore::instance().value(kDeviceNameKey).toString().trimmed();
    if (name.isEmpty())
        name = m_deviceId;
    // One line: a line break would end the answer early.
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    return name;
}

bool KioskServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Answers leave in the order of their requests: one held on this
    // connection goes first.
    _releaseHeldOn(socket);
    if (const auto holdMs = _changeHoldMs(request)) {
        _hold(request, socket, *holdMs);
        return true;
    }
    const Answer answer = _handleRequest(request);
    QHttpServerResponder responder = makeResponder(request, socket);
    _respond(responder, socket, answer, asksToClose(request));
    return true;
}

void KioskServer::_respond(QHttpServerResponder &responder, QTcpSocket *socket,
                           const Answer &answer, bool asksToClose)
{
    responder.write(answer.body,
                    {{QByteArrayLiteral("Content-Type"), answer.contentType},
                     {QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")}},
                    answer.status);
    // Every answered request takes its note, whatever the headers say here.
    const bool close = SniffingTcpServer::closesAfterAnswer(socket);
    if (close || asksToClose)
        socket->disconnectFromHost();
}

QString KioskServer::ordersVersion() const
{
    return m_versionToken + u'-' + QString::number(m_ordersRevision);
}

int KioskServer::heldRequestCount() const
{
    int count = 0;
    for (const auto &held : m_held)
        count += !held.isNull();
    return count;
}

QByteArray KioskServer::_versionBody() const
{
    return QByteArrayLiteral("{\"version\": ") + jsonText(QJsonValue(ordersVersion())) + '}';
}

std::optional<int> KioskServer::_changeHoldMs(const QHttpServerRequest &request) const
{
    if (request.method() != QHttpServerRequest::Method::Get || request.url().path() != kChangesPath)
        return std::nullopt;
    const auto since = queryValue(request, QStringLiteral("since"));
    const auto waitMs = waitMsOf(request);
    if (!since || *since != ordersVersion() || !waitMs || *waitMs <= 0)
        return std::nullopt;
    if (heldRequestCount() >= kMaxHeldRequests)
        return std::nullopt;
    return int(std::min<qint64>(*waitMs, m_maxHoldMs));
}

void KioskServer::_hold(const QHttpServerRequest &request, QTcpSocket *socket, int holdMs)
{
    auto *held = new HeldChange(makeResponder(request, socket), socket, asksToClose(request));
    m_held.removeIf([](const QPointer<HeldChange> &entry) { return entry.isNull(); });
    m_held.append(held);
    SniffingTcpServer::setHeld(socket, true);
    connect(&held->timer, &QTimer::timeout, this, [this, held] { _answerHeld(held); });
    held->timer.start(holdMs);
}

void KioskServer::_answerHeld(HeldChange *held)
{
    m_held.removeAll(held);
    held->timer.stop();
    QTcpSocket *socket = held->socket;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        SniffingTcpServer::setHeld(socket, false);
        _respond(held->responder, socket, {Status::Ok, _versionBody()}, held->close);
    }
    held->deleteLater();
}

void KioskServer::_releaseHeldOn(QTcpSocket *socket)
{
    const QList<QPointer<HeldChange>> held = m_held;
    for (const auto &entry : held) {
        if (entry && entry->socket == socket)
            _answerHeld(entry);
    }
}

void KioskServer::_ordersChanged()
{
    ++m_ordersRevision;
    // The held requests are answered from the event loop, after the write
    // that changed the orders has returned; changes that come together are
    // answered once.
    if (m_releaseQueued || heldRequestCount() == 0)
        return;
    m_releaseQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releaseQueued = false;
            const QList<QPointer<HeldChange>> held = std::exchange(m_held, {});
            for (const auto &entry : held) {
                if (entry)
                    _answerHeld(entry);
            }
        },
        Qt::QueuedConnection);
}

void KioskServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(errorBody(QStringLiteral("Not found")),
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                     {QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")}},
                    Status::NotFound);
}

struct KioskServer::Call
{
    const QHttpServerRequest &request;
    QStringList captures;
    QJsonDocument body;

    std::optional<QString> query(const QString &key) const { return queryValue(request, key); }
    QJsonObject object() const { return bodyObject(body); }
};

struct KioskServer::Route
{
    QHttpServerRequest::Method method;
    // Path segments; "*" matches any one segment, which is captured.
    QStringList pattern;
    Answer (KioskServer::*handle)(const Call &);
    // Whether the body must be sent, and is decoded, as JSON.
    bool json = false;

    std::optional<QStringList> match(const QStringList &segments) const
    {
        if (segments.size() != pattern.size())
            return std::nullopt;
        QStringList captures;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == u'*')
                captures.append(segments[i]);
            else if (pattern[i] != segments[i])
                return std::nullopt;
        }
        return captures;
    }
};

const QList<KioskServer::Route> &KioskServer::routes()
{
    using M = QHttpServerRequest::Method;
    const auto path = [](const char *text) { return QString::fromLatin1(text).split(u'/'); };
    static const QList<Route> table = {
        {M::Get, path("/api/categories"), &KioskServer::_getCategories},
        {M::Get, path("/api/products"), &KioskServer::_getProducts},
        {M::Get, path("/api/orders"), &KioskServer::_getOrders},
        {M::Get, path("/api/orders/open"), &KioskServer::_getOpenOrders},
        {M::Get, path("/api/orders/changes"), &KioskServer::_getOrderChanges},
        {M::Get, path("/api/promotions"), &KioskServer::_getPromotions},
        {M::Get, path("/api/barcode"), &KioskServer::_getBarcode},
        {M::Get, path("/api/statistics"), &KioskServer::_getStatistics},
        {M::Get, path("/api/pictures/file"), &KioskServer::_getRecordPicture},
        {M::Get, path("/api/pictures/*"), &KioskServer::_getPicture},
        {M::Get, path("/api/restaurant"), &KioskServer::_getRestaurant},
        {M::Get, path("/api/sync"), &KioskServer::_getSync},
        {M::Post, path("/api/orders"), &KioskServer::_postOrder, true},
        {M::Post, path("/api/products"), &KioskServer::_postProduct, true},
        {M::Post, path("/api/categories"), &KioskServer::_postCategory, true},
        {M::Post, path("/api/products/availability"), &KioskServer::_postAvailability, true},
        {M::Post, path("/api/products/delete"), &KioskServer::_postProductDeletion, true},
        {M::Post, path("/api/categories/delete"), &KioskServer::_postCategoryDeletion, true},
        {M::Post, path("/api/pictures"), &KioskServer::_postPicture},
        {M::Post, path("/api/promotions"), &KioskServer::_postPromotion, true},
        {M::Post, path("/api/promotions/usage"), &KioskServer::_postPromotionUsage, true},
        {M::Post, path("/api/promotions/update"), &KioskServer::_postPromotionUpdate, true},
        {M::Post, path("/api/promotions/switch"), &KioskServer::_postPromotionSwitch, true},
        {M::Post, path("/api/promotions/delete"), &KioskServer::_postPromotionDeletion, true},
        {M::Post, path("/api/restaurant"), &KioskServer::_postRestaurant, true},
        {M::Put, path("/api/orders/*/status"), &KioskServer::_putOrderStatus, true},
        {M::Post, path("/api/sync/resend"), &KioskServer::_postSyncResend, true},
    };
    return table;
}

namespace {

using Status = QHttpServerResponder::StatusCode;

Status statusOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::invalid:
        return Status::BadRequest;
    case Refusal::notFound:
        return Status::NotFound;
    case Refusal::tooLarge:
        return Status::PayloadTooLarge;
    case Refusal::unsupportedType:
        return Status::UnsupportedMediaType;
    case Refusal::failed:
        break;
    }
    return Status::InternalServerError;
}

// The answer of a write: {"success": true}, or the refusal.
KioskServer::Answer written(const StaffReply &reply)
{
    if (reply.ok())
        return {Status::Ok, kSuccess};
    return {statusOf(reply.refusal), KioskServer::errorBody(reply.reason)};
}

// The answer of a read: the encoded value, or the refusal.
template <typename T, typename Encode>
KioskServer::Answer read(const StaffResult<T> &result, Encode encode)
{
    if (!result.ok())
        return written(result);
    return {Status::Ok, encode(result.value)};
}

QByteArray ordersJson(const QList<Order> &orders)
{
    return listJson(orders, [](const Order &o) { return o.toKioskJson(); });
}

} // namespace

KioskServer::Answer KioskServer::_handleRequest(const QHttpServerRequest &request)
{
    using M = QHttpServerRequest::Method;
    const M method = request.method();
    if (method != M::Get && method != M::Post && method != M::Put)
        return {Status::MethodNotAllowed, errorBody(QStringLiteral("Method not allowed"))};
    // Segments as they are: "/api/categories/" is not "/api/categories".
    const QStringList segments = request.url().path().split(u'/');
    for (const Route &route : routes()) {
        if (route.method != method)
            continue;
        const std::optional<QStringList> captures = route.match(segments);
        if (!captures)
            continue;
        try {
            Call call{request, *captures, {}};
            if (route.json) {
                // A web page of another origin cannot send JSON without a
                // preflight, which the 405 above refuses.
                if (!isJsonContentType(request)) {
                    return {Status::UnsupportedMediaType,
                            errorBody(QStringLiteral("Content-Type must be application/json"))};
                }
                call.body = decodeBody(request);
            }
            return (this->*route.handle)(call);
        } catch (const std::exception &error) {
            const QString message = errorMessage(error);
            qCWarning(lcHttp).noquote() << "request failed:" << request.url().path() << message;
            return {Status::InternalServerError, errorBody(message)};
        } catch (...) {
            return {Status::InternalServerError, errorBody(QStringLiteral("Unknown error"))};
        }
    }
    return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
}

// ---- Reads -------------------------------------------------------------------

KioskServer::Answer KioskServer::_getCategories(const Call &)
{
    return {Status::Ok, _cached(m_categories, [this] {
                const auto categories = m_data.categoriesNow();
                if (!categories.ok())
                    throw RequestError(categories.reason);
                return listJson(categories.value, [](const Category &c) { return c.toJson(); });
            })};
}

KioskServer::Answer KioskServer::_getProducts(const Call &call)
{
    const auto categoryId = call.query(QStringLiteral("categoryId"));
    const auto products =
        categoryId ? m_data.productsOfCategoryNow(*categoryId) : m_data.productsNow();
    return read(products, [](const QList<Product> &list) {
        return listJson(list, [](const Product &p) { return p.toJson(); });
    });
}

KioskServer::Answer KioskServer::_getOrders(const Call &call)
{
    const auto from = call.query(QStringLiteral("from"));
    const auto to = call.query(QStringLiteral("to"));
    if (from || to) {
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        if (from && !(start = iso_time::parse(*from)))
            return {Status::BadRequest, errorBody(QStringLiteral("Invalid from time"))};
        if (to && !(end = iso_time::parse(*to)))
            return {Status::BadRequest, errorBody(QStringLiteral("Invalid to time"))};
        return read(m_data.ordersBetweenNow(start, end), ordersJson);
    }
    if (const auto status = call.query(QStringLiteral("status")))
        return read(m_data.latestOrdersNow(statusFromServerRequest(*status)), ordersJson);
    return {Status::Ok, _cached(m_orders, [this] {
                const auto orders = m_data.latestOrdersNow();
                if (!orders.ok())
                    throw RequestError(orders.reason);
                return ordersJson(orders.value);
            })};
}

KioskServer::Answer KioskServer::_getOpenOrders(const Call &)
{
    return read(m_data.openOrdersNow(), ordersJson);
}

KioskServer::Answer KioskServer::_getOrderChanges(const Call &call)
{
    if (waitMsOf(call.request).value_or(0) < 0)
        return {Status::BadRequest, errorBody(QStringLiteral("Invalid wait"))};
    return {Status::Ok, _versionBody()};
}

KioskServer::Answer KioskServer::_getPromotions(const Call &)
{
    // The rows as stored, "code" included: the promotion's wire form, also
    // for a row that cannot be read as a promotion.
    return {Status::Ok, listJson(m_database.getAllPromotions(), [](const QVariantMap &row) {
                return QJsonObject::fromVariantMap(row);
            })};
}

KioskServer::Answer KioskServer::_getBarcode(const Call &call)
{
    const auto code = call.query(QStringLiteral("code"));
    if (!code)
        return {Status::BadRequest, errorBody(QStringLiteral("Barcode parameter required"))};
    if (const auto product = m_database.getProductByBarcode(*code)) {
        return {Status::Ok, QByteArrayLiteral("{\"type\":\"product\",\"data\":") +
                                jsonText(QJsonValue(product->toShortJson())) + '}'};
    }
    const auto promotion = code->toUcs4().size() == 5 ? m_database.getPromotionByCode(*code)
                                                      : m_database.getPromotionByBarcode(*code);
    if (promotion) {
        return {Status::Ok, QByteArrayLiteral("{\"type\":\"promotion\",\"data\":") +
                                jsonText(QJsonValue(QJsonObject::fromVariantMap(*promotion))) +
                                '}'};
    }
    return {Status::NotFound, errorBody(QStringLiteral("Barcode not found"))};
}

KioskServer::Answer KioskServer::_getStatistics(const Call &call)
{
    if (const auto period = call.query(QStringLiteral("period"))) {
        return read(m_data.statisticsNow(*period),
                    [](const PeriodStatistics &figures) { return figures.toJsonText(); });
    }
    return {Status::Ok, _statistics()};
}

KioskServer::Answer KioskServer::_getPicture(const Call &call)
{
    const auto picture = m_data.pictures().read(call.captures.value(0));
    if (!picture)
        return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
    return {Status::Ok, picture->bytes, picture->contentType};
}

KioskServer::Answer KioskServer::_getRecordPicture(const Call &call)
{
    const auto path = call.query(QStringLiteral("path"));
    const auto picture = m_data.recordPictureNow(path.value_or(QString()));
    if (!picture.ok())
        return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
    return {Status::Ok, picture.value.bytes, picture.value.contentType};
}

KioskServer::Answer KioskServer::_getRestaurant(const Call &)
{
    return read(m_data.restaurantSettingsNow(), [](const RestaurantSettings &settings) {
        return QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
    });
}

KioskServer::Answer KioskServer::_getSync(const Call &)
{
    return read(m_data.syncStateNow(), [](const SyncState &state) {
        return QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    });
}

// ---- Writes ------------------------------------------------------------------

KioskServer::Answer KioskServer::_postOrder(const Call &call)
{
    const Order stored = m_database.storeOrder(Order::fromPostedJson(call.object()));
    return {Status::Ok, QByteArrayLiteral("{\"success\": true, \"orderId\": ") +
                            jsonText(QJsonValue(stored.id)) + '}'};
}

KioskServer::Answer KioskServer::_postProduct(const Call &call)
{
    return written(m_data.saveProductNow(ProductChange::fromJson(call.object())));
}

KioskServer::Answer KioskServer::_postCategory(const Call &call)
{
    return written(m_data.saveCategoryNow(CategoryChange::fromJson(call.object())));
}

KioskServer::Answer KioskServer::_postAvailability(const Call &call)
{
    const QJsonObject body = call.object();
    return written(
        m_data.setProductAvailableNow(fields::jsonText(body, QStringLiteral("id")),
                                      fields::jsonBool(body, QStringLiteral("isAvailable"))));
}

KioskServer::Answer KioskServer::_postProductDeletion(const Call &call)
{
    return written(m_data.deleteProductNow(fields::jsonText(call.object(), QStringLiteral("id"))));
}

KioskServer::Answer KioskServer::_postCategoryDeletion(const Call &call)
{
    return written(m_data.deleteCategoryNow(fields::jsonText(call.object(), QStringLiteral("id"))));
}

KioskServer::Answer KioskServer::_postPicture(const Call &call)
{
    return read(
        m_data.storePictureNow(call.request.body(), headerValue(call.request, "Content-Type")),
        [](const QString &path) {
            return QByteArrayLiteral("{\"success\": true, \"imageUrl\": ") +
                   jsonText(QJsonValue(path)) + '}';
        });
}

KioskServer::Answer KioskServer::_postPromotion(const Call &call)
{
    // The kiosk draws the five-digit code that customers type, where it can
    // tell that no other promotion holds it.
    return read(m_data.createPromotionNow(Promotion::fromJson(call.object())),
                [](const Promotion &stored) {
                    return QByteArrayLiteral("{\"success\": true, \"promotion\": ") +
                           jsonText(QJsonValue(stored.toJson())) + '}';
                });
}

KioskServer::Answer KioskServer::_postPromotionUsage(const Call &call)
{
    m_database.incrementPromotionUsage(
        fields::jsonText(call.object(), QStringLiteral("promotionId")));
    return {Status::Ok, kSuccess};
}

KioskServer::Answer KioskServer::_postPromotionUpdate(const Call &call)
{
    // The form's fields; the kiosk keeps its own use count, codes, switch
    // and creation time.
    using namespace fields;
    const QJsonObject body = call.object();
    Promotion promotion;
    promotion.id = jsonText(body, QStringLiteral("id"));
    const QString typeName = jsonText(body, QStringLiteral("type"));
    const auto type = promotionTypeFromName(typeName);
    if (!type)
        return {Status::BadRequest,
                errorBody(QStringLiteral("Unknown promotion type: ") + typeName)};
    promotion.type = *type;
    promotion.name = jsonText(body, QStringLiteral("name"));
    promotion.description = jsonText(body, QStringLiteral("description"));
    promotion.value = jsonDouble(body, QStringLiteral("value"));
    promotion.productId = jsonOptionalText(body, QStringLiteral("product_id"));
    promotion.categoryId = jsonOptionalText(body, QStringLiteral("category_id"));
    promotion.startDate =
        iso_time::parse(jsonText(body, QStringLiteral("start_date"))).value_or(QDateTime());
    promotion.endDate =
        iso_time::parse(jsonText(body, QStringLiteral("end_date"))).value_or(QDateTime());
    if (!body.value(QStringLiteral("usage_limit")).isNull())
        promotion.usageLimit = jsonInt(body, QStringLiteral("usage_limit"));
    return written(m_data.updatePromotionNow(promotion));
}

KioskServer::Answer KioskServer::_postPromotionSwitch(const Call &call)
{
    const QJsonObject body = call.object();
    return written(
        m_data.setPromotionActiveNow(fields::jsonText(body, QStringLiteral("id")),
                                     fields::jsonBool(body, QStringLiteral("isActive"))));
}

KioskServer::Answer KioskServer::_postPromotionDeletion(const Call &call)
{
    return written(
        m_data.deletePromotionNow(fields::jsonText(call.object(), QStringLiteral("id"))));
}

KioskServer::Answer KioskServer::_postRestaurant(const Call &call)
{
    return written(m_data.saveRestaurantSettingsNow(RestaurantSettings::fromJson(call.object())));
}

KioskServer::Answer KioskServer::_putOrderStatus(const Call &call)
{
    const OrderStatus status =
        statusFromServerRequest(fields::jsonText(call.object(), QStringLiteral("status")));
    return written(m_data.setOrderStatusNow(call.captures.value(0), status));
}

KioskServer::Answer KioskServer::_postSyncResend(const Call &)
{
    return read(m_data.resendSetAsideNow(), [](int resent) {
        return QByteArrayLiteral("{\"success\": true, \"resent\": ") + QByteArray::number(resent) +
               '}';
    });
}

QByteArray KioskServer::_statistics()
{
    const QList<Order> orders = m_database.getOrders();
    const QDate today = Clock::instance().now().date();
    double todayRevenue = 0.0;
    double totalRevenue = 0.0;
    int todayOrders = 0;
    int pending = 0;
    int preparing = 0;
    int ready = 0;
    int counted = 0;
    for (const Order &order : orders) {
        // A cancelled order was never sold.
        if (order.status == OrderStatus::cancelled)
            continue;
        ++counted;
        totalRevenue += order.totalPrice;
        if (order.createdAt.date() == today) {
            todayRevenue += order.totalPrice;
            ++todayOrders;
        }
        pending += order.status == OrderStatus::pending;
        preparing += order.status == OrderStatus::preparing;
        ready += order.status == OrderStatus::ready;
    }
    // Keys in this order, which a JSON object would not keep.
    const QList<std::pair<const char *, QJsonValue>> entries = {
        {"todayRevenue", todayRevenue}, {"todayOrders", todayOrders},
        {"totalOrders", counted},       {"totalRevenue", totalRevenue},
        {"pendingOrders", pending},     {"preparingOrders", preparing},
        {"readyOrders", ready}};
    QByteArray body = "{";
    for (const auto &[key, value] : entries) {
        if (body.size() > 1)
            body += ',';
        body += '"' + QByteArray(key) + "\":" + jsonText(value);
    }
    return body + '}';
}

std::optional<QDateTime> KioskServer::periodStart(const QString &period, const QDateTime &now)
{
    return velmo::periodStart(period, now);
}

QByteArray KioskServer::_periodStatistics(const QDateTime &start)
{
    return m_database.getStatisticsAfter(start).toJsonText();
}

template <typename Encode> QByteArray KioskServer::_cached(Cached &cache, Encode encode)
{
    const auto stamp = m_database.changeStamp();
    if (!cache.valid || cache.stamp != stamp) {
        cache.body = encode();
        cache.stamp = stamp;
        cache.valid = true;
    }
    return cache.body;
}

} // namespace velmo
