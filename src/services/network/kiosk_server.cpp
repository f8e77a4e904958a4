/*
 * Answers the kiosk's HTTP API and runs the server's life from start to stop. startServer()
 * prepares the database, the TLS identity and a thread of its own, on which an ApiFront listens;
 * stopServer() takes these down in reverse. A request goes from _handleOnWorker() to
 * _handleRequest(), which checks the method, asks the guard in _refusal(), and runs the handler of
 * the first matching row in routes(). Handlers mostly pass the work to m_data and turn its result
 * into an Answer through read() or written(). The certificate, device id, route hook and listening
 * error are shared between threads under m_mutex.
 */
#include "services/network/kiosk_server.h"

#include "models/category.h"
#include "models/iso_time.h"
#include "models/order.h"
#include "models/order_status.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "models/user.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/open_files.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/order_changes.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "services/network/sniffing_tcp_server.h"
#include "services/promotion/promotion_service.h"
#include "services/restaurant/restaurant_settings_store.h"
#include "services/trust/access_guard.h"
#include "services/trust/pairing_codes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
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
    // A JSON document holds an object or an array but no bare value, so the value is wrapped in an
    // array of one and the brackets are cut off: 5 becomes [5], three bytes, of which the one in
    // the middle is kept.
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
QByteArray headerValue(const ApiRequest &request, const QByteArray &name)
{
    return request.value(name);
}

bool isJsonContentType(const ApiRequest &request)
{
    const QByteArray value = headerValue(request, "Content-Type");
    // Parameters are cut off before the comparison: "application/json; charset=utf-8" counts as
    // "application/json".
    const qsizetype semicolon = value.indexOf(';');
    const QByteArray mediaType = (semicolon < 0 ? value : value.left(semicolon)).trimmed();
    return mediaType.compare("application/json", Qt::CaseInsensitive) == 0;
}

// The body as UTF-8 text decoded as JSON; any fault throws.
QJsonDocument decodeBody(const ApiRequest &request)
{
    const QByteArray body = request.body();
    // Stateless makes a character cut short at the end of the body an error, where a stateful
    // decoder would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy, and the work is done by the conversion to QString. The result must
    // therefore be stored as a QString before hasError() is asked.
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

std::optional<QString> queryValue(const ApiRequest &request, const QString &key)
{
    // A key that is present but empty is not the same as an absent one: "?status=" gives an empty
    // text, no status at all gives none.
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString errorMessage(const std::exception &error)
{
    // A database error carries its message as a text of its own, so it is asked for that before
    // the general errorText().
    if (const auto *database = dynamic_cast<const sql::DatabaseError *>(&error))
        return database->message();
    return errorText(error);
}

// The `wait` of a change request in milliseconds: none when absent, -1
// when it is not a number of seconds ≥ 0.
std::optional<qint64> waitMsOf(const ApiRequest &request)
{
    const auto text = queryValue(request, QStringLiteral("wait"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double seconds = text->trimmed().toDouble(&ok);
    // "abc", "-1" and "inf" all give -1, which _getOrderChanges() answers with a 400. A valid
    // number is rounded up, so 0.0001 s still means 1 ms and not "no wait". The cap of 86400 s
    // gives 86400000 ms, which fits the int that _changeHoldMs() returns.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return -1;
    // Anything longer than a day is as good as a day: the hold is capped.
    return qint64(std::ceil(std::min(seconds, 86400.0) * 1000));
}

// Set by instance() and cleared by the destructor, so that existingInstance() can look for the
// server without creating it.
KioskServer *g_instance = nullptr;

// The longest name a paired device may be given.
constexpr int kMaxDeviceNameLength = 64;

// A refusal of the guard or of the trust routes: {"error", "reason"}.
QByteArray reasonBody(const QString &message, const QString &reason)
{
    return QByteArrayLiteral("{\"error\": ") + jsonText(QJsonValue(message)) +
           QByteArrayLiteral(", \"reason\": ") + jsonText(QJsonValue(reason)) + '}';
}

// 429 with the seconds to wait, in the body and as Retry-After.
ApiAnswer tooManyAttempts(const QString &what, int waitSeconds)
{
    ApiAnswer answer{
        QHttpServerResponder::StatusCode::TooManyRequests,
        KioskServer::errorBody(
            QStringLiteral("Too many %1: try again in %2 s").arg(what).arg(waitSeconds))};
    answer.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(waitSeconds)});
    return answer;
}

// The peer's address as one text, an IPv4 address mapped into IPv6 as
// the IPv4 one.
QString peerKey(const QHostAddress &address)
{
    // Both notations of one peer must give the same key, or _postPair() would count its wrong
    // codes in two places.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// The writes after which a picture may no longer be named by any record.
bool changesPictures(const ApiRequest &request)
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return false;
    // Compared with the path as it came, still encoded, like the route table. Uploads to
    // /api/pictures are not in the set: a new picture takes no name away from a record.
    static const QSet<QString> paths = {
        QStringLiteral("/api/products"),        QStringLiteral("/api/categories"),
        QStringLiteral("/api/products/delete"), QStringLiteral("/api/categories/delete"),
        QStringLiteral("/api/restaurant"),
    };
    return paths.contains(request.url().path(QUrl::FullyEncoded));
}

} // namespace

KioskServer &KioskServer::instance()
{
    static KioskServer server(DatabaseService::instance());
    g_instance = &server;
    return server;
}

KioskServer *KioskServer::existingInstance()
{
    return g_instance;
}

// The version token is drawn anew for each server object. A version that a client kept from an
// earlier run thus does not match by chance when the revision count reaches the same number again.
KioskServer::KioskServer(DatabaseService &database, QObject *parent)
    : QObject(parent), m_database(database), m_data(database), m_audit(database),
      m_versionToken(QString::number(QRandomGenerator::global()->generate(), 36)),
      m_changesKey(OrderChanges::keyOf(database.filePath()))
{
}

// The server's thread works on this object, so it has to be stopped before the members go.
KioskServer::~KioskServer()
{
    stopServer();
    if (g_instance == this)
        g_instance = nullptr;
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
        // The split is at the last colon: a value ending in ":9000" gives port 9000 and the
        // address before it. With no colon the whole value is the address and the port stays at
        // kPort.
        const qsizetype colon = listen->lastIndexOf(u':');
        address = QHostAddress(colon < 0 ? *listen : listen->left(colon));
        if (colon >= 0)
            port = quint16(listen->mid(colon + 1).toUInt());
    }
    return startServer(address, port);
}

bool KioskServer::startServer(const QHostAddress &address, quint16 port)
{
    // A second call starts nothing and reports the present state. The flag stays set when
    // listening fails, so stopServer() has to come before another attempt with another address or
    // port.
    if (m_started)
        return isListening();
    m_started = true;
    m_requestedPort = port;
    // Every connection is a file: the soft limit would let a few hundred
    // idle clients take the port down.
    open_files::raiseToHardLimit();
    // The schema is brought up to date here, once, on this thread: the
    // workers' connections then open a file that is ready.
    try {
        m_database.initialize();
        // The changes through the API are audited.
        m_database.database().exec(QString::fromLatin1(schema::kCreateAuditLog));
    } catch (const std::exception &error) {
        // Served all the same: each request then says what fails.
        consoleLine(QStringLiteral("Kiosk server: the database cannot be opened: ") +
                    errorText(error));
    }
    // The TLS identity lives beside the database file, with the rest of
    // the kiosk's data.
    try {
        const QString directory = QFileInfo(m_database.filePath()).absolutePath();
        QString name = deviceName();
        if (name.isEmpty())
            name = QSysInfo::machineHostName();
        KioskCertificate certificate = KioskCertificate::loadOrCreate(directory, name);
        // The lock covers the hand-over alone. Loading reads and may write files, which would hold
        // up callers of certificate() on other threads.
        std::lock_guard lock(m_mutex);
        m_certificate = std::move(certificate);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Kiosk server: TLS is off, plain HTTP only: ") +
                    errorText(error));
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("kiosk-http"));
    m_thread->start();
    // This object lives on the new thread, so a call invoked with it as context runs there. The
    // front is created, started and deleted through it, all on the one thread that its sockets
    // belong to.
    m_threadContext = new QObject;
    m_threadContext->moveToThread(m_thread);
    bool listening = false;
    // Blocks until the front has tried to listen, which gives the caller a result and keeps the
    // reference to the local `listening` valid. It must not be called from the kiosk-http thread
    // itself: that thread would wait for its own event loop for ever.
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, address, port, &listening] {
            m_front = new ApiFront(*this);
            listening = m_front->start(address, port);
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

void KioskServer::stopServer()
{
    if (!m_thread)
        return;
    // The front and the context are deleted on their own thread while its event loop still runs.
    // After quit() the blocking call would find no loop to serve it and would not return, so the
    // order of these steps must stay.
    QMetaObject::invokeMethod(
        m_threadContext,
        [this] {
            delete m_front;
            m_front = nullptr;
            delete m_threadContext;
            m_threadContext = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The thread object may be deleted only once the thread has ended, which wait() makes sure of.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // exchange() hands back the old value, so the signal at the end goes out just when the server
    // had been listening. It is emitted after all the state is reset and outside the lock, so a
    // slot may ask for the error or start the server again.
    const bool wasListening = m_listening.exchange(false);
    m_port = 0;
    m_heldCount = 0;
    m_started = false;
    {
        std::lock_guard lock(m_mutex);
        m_listenError = QAbstractSocket::UnknownSocketError;
        m_listenErrorString.clear();
    }
    if (wasListening)
        emit listeningChanged();
}

void KioskServer::_setListening(bool listening, quint16 port, QAbstractSocket::SocketError error,
                                const QString &reason)
{
    // On the server's thread; the rest of the program hears it queued.
    {
        // The error is stored before the signal is queued, so whoever hears the signal can already
        // read the reason. The lock ends with this block and is not held while the signal is sent.
        std::lock_guard lock(m_mutex);
        m_listenError = listening ? QAbstractSocket::UnknownSocketError : error;
        m_listenErrorString = listening ? QString() : reason;
    }
    // A failure is announced even when the flag was false already: the reason may be a new one
    // although the state is the same. Success is announced only when it changes the state.
    const bool changed = m_listening.exchange(listening) != listening;
    m_port = listening ? port : quint16(0);
    if (changed || !listening)
        QMetaObject::invokeMethod(this, &KioskServer::listeningChanged, Qt::QueuedConnection);
}

QAbstractSocket::SocketError KioskServer::listenError() const
{
    std::lock_guard lock(m_mutex);
    return m_listenError;
}

QString KioskServer::listenErrorString() const
{
    std::lock_guard lock(m_mutex);
    return m_listenErrorString;
}

void KioskServer::setRouteHook(RouteHook hook)
{
    std::lock_guard lock(m_mutex);
    m_routeHook = std::move(hook);
}

void KioskServer::setDeviceId(const QString &deviceId)
{
    // Called outside the lock: m_audit is handed its own copy of the id, and the member below is
    // the fallback that deviceName() reads.
    m_audit.setDeviceId(deviceId);
    std::lock_guard lock(m_mutex);
    m_deviceId = deviceId;
}

QString KioskServer::deviceName() const
{
    // The name from the settings comes first and the device id is the fallback. Both may be empty;
    // startServer() then puts the machine's host name into the certificate.
    QString name = SettingsStore::instance().value(kDeviceNameKey).toString().trimmed();
    if (name.isEmpty()) {
        std::lock_guard lock(m_mutex);
        name = m_deviceId;
    }
    // One line: a line break would end the answer early.
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    return name;
}

KioskCertificate KioskServer::certificate() const
{
    std::lock_guard lock(m_mutex);
    return m_certificate;
}

QString KioskServer::certificateSha256() const
{
    // Empty while TLS is off, as the fingerprint of a null certificate is an empty text.
    return certificate().sha256();
}

QString KioskServer::ordersVersion() const
{
    // For example "1z4-12": revision 12 of this database, as told by the server object whose token
    // is 1z4. _changeHoldMs() compares it for equality alone, so a client should treat it as an
    // opaque text.
    return m_versionToken + u'-' + QString::number(OrderChanges::instance().revision(m_changesKey));
}

QByteArray KioskServer::_versionBody() const
{
    return QByteArrayLiteral("{\"version\": ") + jsonText(QJsonValue(ordersVersion())) + '}';
}

bool KioskServer::isChangesRequest(const ApiRequest &request)
{
    return request.method() == QHttpServerRequest::Method::Get &&
           request.url().path(QUrl::FullyEncoded) == kChangesPath;
}

bool KioskServer::isSlowRequest(const ApiRequest &request)
{
    if (request.method() != QHttpServerRequest::Method::Get)
        return false;
    const QString path = request.url().path(QUrl::FullyEncoded);
    if (path == QLatin1String("/api/statistics"))
        return true;
    // A `from` or `to` counts by its presence, even when it is empty, just as _getOrders() takes
    // it. Orders by status and the plain list are not slow requests.
    const QUrlQuery query = request.query();
    return path == QLatin1String("/api/orders") &&
           (query.hasQueryItem(QStringLiteral("from")) || query.hasQueryItem(QStringLiteral("to")));
}

// How long a change request may be held, or none to answer at once. It is held only when the
// client already has the current version and asked for a wait above zero; with any other version
// there is news to tell. An invalid wait (-1) is not held either, which leaves the refusal to
// _getOrderChanges(). A wait of 60 gives 60000 ms or m_maxHoldMs, whichever is less.
std::optional<int> KioskServer::_changeHoldMs(const ApiRequest &request) const
{
    const auto since = queryValue(request, QStringLiteral("since"));
    const auto waitMs = waitMsOf(request);
    if (!since || *since != ordersVersion() || !waitMs || *waitMs <= 0)
        return std::nullopt;
    return int(std::min<qint64>(*waitMs, m_maxHoldMs));
}

// What a handler is given. The request and the session are references into the running
// _handleRequest(), so a Call must not be kept or captured by work that runs later. The body stays
// a null document on routes that do not ask for JSON.
struct KioskServer::Call
{
    const ApiRequest &request;
    QStringList captures;
    QJsonDocument body;
    // The paired device that sent it; none on the public routes and the
    // pairing.
    const std::optional<PairedDevices::Session> &session;

    std::optional<QString> query(const QString &key) const { return queryValue(request, key); }
    QJsonObject object() const { return bodyObject(body); }
};

// One row of the API: what it matches, the handler, and what _handleRequest() does around it. The
// two defaults suit a read: no body is decoded and nothing is audited.
struct KioskServer::Route
{
    QHttpServerRequest::Method method;
    // Path segments; "*" matches any one segment, which is captured.
    QStringList pattern;
    Answer (KioskServer::*handle)(const Call &);
    // Whether the body must be sent, and is decoded, as JSON.
    bool json = false;
    // The audit entry of a change that went through; none for the reads
    // and for the routes that write their own.
    std::optional<AuditAction> audit = std::nullopt;

    // Matches the path's segments as they came, still encoded, so that an
    // escaped "/" stays inside its segment; the captures are decoded.
    std::optional<QStringList> match(const QStringList &segments) const
    {
        // "/api/orders/A1/status" splits into "", "api", "orders", "A1" and "status". The pattern
        // is split the same way, with its empty first segment, so both have five parts and "*"
        // captures "A1". A trailing slash adds a segment and no longer matches.
        if (segments.size() != pattern.size())
            return std::nullopt;
        QStringList captures;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            // "*" matches an empty segment too, as in "/api/orders//status". Handlers have to
            // refuse an empty capture themselves where it matters.
            if (pattern[i] == u'*')
                captures.append(QUrl::fromPercentEncoding(segments[i].toUtf8()));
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
        {M::Post, path("/api/orders"), &KioskServer::_postOrder, true, AuditAction::orderPosted},
        {M::Post, path("/api/products"), &KioskServer::_postProduct, true,
         AuditAction::menuChanged},
        {M::Post, path("/api/categories"), &KioskServer::_postCategory, true,
         AuditAction::menuChanged},
        {M::Post, path("/api/products/availability"), &KioskServer::_postAvailability, true,
         AuditAction::menuChanged},
        {M::Post, path("/api/products/delete"), &KioskServer::_postProductDeletion, true,
         AuditAction::menuChanged},
        {M::Post, path("/api/categories/delete"), &KioskServer::_postCategoryDeletion, true,
         AuditAction::menuChanged},
        {M::Post, path("/api/pictures"), &KioskServer::_postPicture, false,
         AuditAction::menuChanged},
        {M::Post, path("/api/promotions"), &KioskServer::_postPromotion, true,
         AuditAction::promotionChanged},
        {M::Post, path("/api/promotions/usage"), &KioskServer::_postPromotionUsage, true,
         AuditAction::promotionChanged},
        {M::Post, path("/api/promotions/update"), &KioskServer::_postPromotionUpdate, true,
         AuditAction::promotionChanged},
        {M::Post, path("/api/promotions/switch"), &KioskServer::_postPromotionSwitch, true,
         AuditAction::promotionChanged},
        {M::Post, path("/api/promotions/delete"), &KioskServer::_postPromotionDeletion, true,
         AuditAction::promotionChanged},
        {M::Post, path("/api/restaurant"), &KioskServer::_postRestaurant, true,
         AuditAction::settingsChanged},
        {M::Put, path("/api/orders/*/status"), &KioskServer::_putOrderStatus, true,
         AuditAction::orderStatusChanged},
        {M::Put, path("/api/orders/*/lines/*/done"), &KioskServer::_putOrderLineDone, true,
         AuditAction::orderStatusChanged},
        {M::Post, path("/api/orders/*/reprint"), &KioskServer::_postOrderReprint},
        {M::Post, path("/api/sync/resend"), &KioskServer::_postSyncResend, true,
         AuditAction::syncResent},
        // Pairing, devices and accounts.
        {M::Post, path("/api/pair"), &KioskServer::_postPair, true},
        {M::Get, path("/api/devices"), &KioskServer::_getDevices},
        {M::Post, path("/api/devices/revoke"), &KioskServer::_postDeviceRevoke, true,
         AuditAction::deviceRevoked},
        {M::Post, path("/api/auth/signin"), &KioskServer::_postSignIn, true},
        {M::Post, path("/api/auth/signout"), &KioskServer::_postSignOut, true},
        {M::Get, path("/api/users"), &KioskServer::_getUsers},
        {M::Post, path("/api/users"), &KioskServer::_postUser, true, AuditAction::accountChanged},
        {M::Put, path("/api/users/*"), &KioskServer::_putUser, true, AuditAction::accountChanged},
    };
    return table;
}

namespace {

using Status = QHttpServerResponder::StatusCode;

Status statusOf(Refusal refusal)
{
    // There is no default case, so that a compiler can warn when a new Refusal is not handled.
    // What leaves the switch, as `failed` does, is answered with 500.
    switch (refusal) {
    case Refusal::invalid:
        return Status::BadRequest;
    case Refusal::notFound:
        return Status::NotFound;
    case Refusal::tooLarge:
        return Status::PayloadTooLarge;
    case Refusal::unsupportedType:
        return Status::UnsupportedMediaType;
    case Refusal::conflict:
        return Status::Conflict;
    case Refusal::insufficientStorage:
        return Status::InsufficientStorage;
    case Refusal::unauthorized:
    case Refusal::signedOut:
        return Status::Unauthorized;
    case Refusal::forbidden:
        return Status::Forbidden;
    case Refusal::tooManyAttempts:
        return Status::TooManyRequests;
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
    // A StaffResult passes to written() as the StaffReply it is, so a refused read has the same
    // form as a refused write. `encode` is called only with the value of a read that went well.
    if (!result.ok())
        return written(result);
    return {Status::Ok, encode(result.value)};
}

QByteArray ordersJson(const QList<Order> &orders)
{
    return listJson(orders, [](const Order &o) { return o.toKioskJson(); });
}

// What the pickup screen is given: the same form without lines or prices
// ("items" empty, "totalPrice" 0), so that it reads numbers and statuses
// only.
QByteArray boardOrdersJson(const QList<Order> &orders)
{
    return listJson(orders, [](const Order &o) {
        // Works on a copy: the caller's list is const and keeps its lines and prices.
        Order shown = o;
        shown.items.clear();
        shown.totalPrice = 0.0;
        return shown.toKioskJson();
    });
}

} // namespace

KioskServer::Answer KioskServer::_handleOnWorker(const ApiRequest &request)
{
    // The hook is copied under the lock and called without it. A slow hook then holds up no other
    // thread, and a hook may itself call a method that takes m_mutex, which would deadlock
    // otherwise.
    RouteHook hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_routeHook;
    }
    if (hook)
        hook(request);
    return _handleRequest(request);
}

// Lets a request through with none, or gives the answer that refuses it. As a side effect it fills
// `session`, which the handlers and the audit use later; on a public route it returns before the
// lookup and the session stays empty.
std::optional<KioskServer::Answer>
KioskServer::_refusal(const ApiRequest &request, std::optional<PairedDevices::Session> &session)
{
    const QString path = request.url().path(QUrl::FullyEncoded);
    if (isPublicRoute(request.method(), path))
        return std::nullopt;
    Caller caller;
    caller.secure = request.isSecure();
    // A token sent in the clear is not even looked up.
    if (caller.secure)
        session = devices().find(request.bearerToken());
    // With no session the caller keeps its default role, and accessTo() judges it on that and on
    // whether the connection is secure.
    if (session) {
        caller.role = session->role;
        caller.accountChanged = session->accountChanged;
    }
    const Access access = accessTo(request.method(), path, caller);
    if (access == Access::granted)
        return std::nullopt;
    if (access == Access::signedOut && request.method() == QHttpServerRequest::Method::Post &&
        path == QLatin1String("/api/auth/signin")) {
        // The device signs in again: the account it held is let go, and the
        // sign-in answers for the account typed now.
        devices().clearAccount(session->deviceId);
        // clearAccount() works on the stored devices, not on the session already looked up, so the
        // copy in hand is corrected too.
        session->accountChanged = false;
        return std::nullopt;
    }
    QString message;
    // 401 is the answer unless the switch says otherwise: missing TLS, a missing pairing and a
    // lost account can be put right by the device. A role that may not do this gets 403, since
    // signing in again would change nothing.
    Status status = Status::Unauthorized;
    switch (access) {
    case Access::tlsRequired:
        message = QStringLiteral("This request must be sent over TLS (https)");
        break;
    case Access::pairingRequired:
        message = QStringLiteral("This device is not paired with the kiosk");
        break;
    case Access::forbidden:
        message = QStringLiteral("This device's role may not do this");
        status = Status::Forbidden;
        break;
    case Access::signedOut:
        // Its account was switched off or given another role: signed out
        // here, for the device to sign in again.
        devices().clearAccount(session->deviceId);
        message = QStringLiteral("The account was signed out: sign in again");
        break;
    // Returned above already; listed so that the switch names every value handled here.
    case Access::granted:
        break;
    }
    return Answer{status, reasonBody(message, accessReasonName(access))};
}

// Writes one audit entry with the sender's device and account added. insert() replaces a key that
// is there, so these three come from the session whatever `details` held. Without a session they
// are empty texts, so an entry has the same keys either way.
void KioskServer::_audit(AuditAction action, const std::optional<PairedDevices::Session> &session,
                         QVariantMap details)
{
    details.insert(QStringLiteral("deviceId"), session ? session->deviceId : QString());
    details.insert(QStringLiteral("deviceName"), session ? session->deviceName : QString());
    details.insert(QStringLiteral("account"), session ? session->accountName : QString());
    m_audit.logAction(action, details);
}

// Takes one request from the method check to its finished answer. The guard runs before the table
// is searched and before the body is decoded, so a refused request costs neither. Exceptions from
// the guard and the handlers are turned into answers here, so handlers may throw, but then the
// sender sees a 500; a handler that wants another status has to catch for itself.
KioskServer::Answer KioskServer::_handleRequest(const ApiRequest &request)
{
    using M = QHttpServerRequest::Method;
    const M method = request.method();
    if (method != M::Get && method != M::Post && method != M::Put)
        return {Status::MethodNotAllowed, errorBody(QStringLiteral("Method not allowed"))};
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    std::optional<PairedDevices::Session> session;
    // A check that throws ends here with a 500: no handler runs for a request whose sender could
    // not be checked.
    try {
        if (auto refusal = _refusal(request, session))
            return *refusal;
    } catch (const std::exception &error) {
        const QString message = errorMessage(error);
        qCWarning(lcHttp).noquote() << "request not checked:" << request.url().path() << message;
        return {Status::InternalServerError, errorBody(message)};
    }
    // Segments as they are, still encoded: "/api/categories/" is not
    // "/api/categories", and "a%2Fb" is one segment.
    const QStringList segments = encodedPath.split(u'/');
    for (const Route &route : routes()) {
        if (route.method != method)
            continue;
        const std::optional<QStringList> captures = route.match(segments);
        if (!captures)
            continue;
        try {
            // `session` goes in by reference, and the captures are copied out of the local
            // optional.
            Call call{request, *captures, {}, session};
            if (route.json) {
                // A web page of another origin cannot send JSON without a
                // preflight, which the 405 above refuses.
                if (!isJsonContentType(request)) {
                    return {Status::UnsupportedMediaType,
                            errorBody(QStringLiteral("Content-Type must be application/json"))};
                }
                call.body = decodeBody(request);
            }
            Answer answer = (this->*route.handle)(call);
            // A write that was refused left the records as they were, so there is nothing to clean
            // up after it.
            if (answer.status == Status::Ok && changesPictures(request))
                _schedulePictureCleanUp();
            // The entry is written after the handler and only for a 200, so the log holds changes
            // that went through and no refused attempts.
            if (answer.status == Status::Ok && route.audit) {
                QVariantMap details{
                    {QStringLiteral("request"),
                     (method == M::Put ? QStringLiteral("PUT ") : QStringLiteral("POST ")) +
                         encodedPath}};
                // The id is the path's first capture, or else the "id" of the body. A PUT to
                // "/api/orders/A1/status" logs "A1"; a POST to "/api/products/delete" with {"id":
                // "p7"} logs "p7". An id that is absent or not a text gives an empty string, and
                // the key is then left out.
                const QString id =
                    !captures->isEmpty()
                        ? captures->first()
                        : (call.body.isObject()
                               ? call.body.object().value(QStringLiteral("id")).toString()
                               : QString());
                if (!id.isEmpty())
                    details.insert(QStringLiteral("id"), id);
                _audit(*route.audit, session, details);
            }
            // The same test that spares a route the guard marks its answer here, so the two cannot
            // drift apart.
            answer.anyOrigin = isPublicRoute(method, encodedPath);
            return answer;
        } catch (const std::exception &error) {
            const QString message = errorMessage(error);
            qCWarning(lcHttp).noquote() << "request failed:" << request.url().path() << message;
            return {Status::InternalServerError, errorBody(message)};
        } catch (...) {
            return {Status::InternalServerError, errorBody(QStringLiteral("Unknown error"))};
        }
    }
    // Also reached when the path exists for another method, since rows of other methods are
    // skipped: past the guard, a PUT to "/api/products" gets this 404 and no 405.
    return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
}

// ---- Reads -------------------------------------------------------------------

KioskServer::Answer KioskServer::_getCategories(const Call &)
{
    // A failed read is thrown and not returned from the lambda: the exception leaves _cached()
    // before it stores a body, so an error is not kept and served again. _handleRequest() makes
    // the 500 of it.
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
    // Three forms, in order of precedence: a period, a status, then the latest orders. A status
    // sent along with `from` or `to` is ignored. Either bound may be missing and is then passed on
    // as none. The last form alone is cached, because it has no parameters and so a single body.
    if (from || to) {
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        // The assignment inside the condition is meant: it keeps the parsed time and tests whether
        // there is one.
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

KioskServer::Answer KioskServer::_getOpenOrders(const Call &call)
{
    // Both branches read the same open orders; the role of the paired device decides only the form
    // in which they are sent.
    if (call.session && call.session->role == DeviceRole::board)
        return read(m_data.openOrdersNow(), boardOrdersJson);
    // With the lines the kitchen crossed off, for every kitchen screen.
    return read(m_data.openOrdersNow(), [](const QList<Order> &orders) {
        return listJson(orders, [](const Order &o) { return o.toKitchenJson(); });
    });
}

KioskServer::Answer KioskServer::_getOrderChanges(const Call &call)
{
    // An absent wait counts as 0 and is fine; only the -1 of an unreadable one is refused. Nothing
    // waits in here: the version is answered as it stands now, and how long a request may be held
    // is worked out by _changeHoldMs().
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
    // Products come first, so a product's barcode wins over a promotion with the same text, even
    // when it is five characters long.
    if (const auto product = m_database.getProductByBarcode(*code)) {
        return {Status::Ok, QByteArrayLiteral("{\"type\":\"product\",\"data\":") +
                                jsonText(QJsonValue(product->toShortJson())) + '}'};
    }
    // Five characters are taken for the code that customers type, any other length for a barcode:
    // "12345" is looked up among the codes, "123456" among the barcodes. toUcs4() counts whole
    // characters, where size() would count some of them twice.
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
    // An order that cannot be read is refused like one that breaks the
    // rules: 400 with the reason, nothing stored. Sent again with the same
    // content it is answered as the first time; another order under its id
    // gets 409.
    std::optional<Order> order;
    try {
        order = Order::fromPostedJson(call.object());
    } catch (const RecordError &error) {
        return {Status::BadRequest, errorBody(error.message())};
    }
    return read(m_data.placeOrderNow(*order), [](const Order &stored) {
        return QByteArrayLiteral("{\"success\": true, \"orderId\": ") +
               jsonText(QJsonValue(stored.id)) + '}';
    });
}

KioskServer::Answer KioskServer::_postProduct(const Call &call)
{
    // A change that cannot be read (a key of the wrong type, option groups
    // or allergens of another shape) is the sender's: 400 with the reason.
    std::optional<ProductChange> change;
    try {
        change = ProductChange::fromJson(call.object());
    } catch (const RecordError &error) {
        return {Status::BadRequest, errorBody(error.message())};
    }
    return written(m_data.saveProductNow(*change));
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
    // The body is the picture's own bytes, which is why this route's row has JSON switched off.
    // The type is passed along as the sender's header gives it.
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
    // A date that cannot be read does not stop the request here: it goes on to
    // updatePromotionNow() as a null QDateTime, and so does an empty one.
    promotion.startDate =
        iso_time::parse(jsonText(body, QStringLiteral("start_date"))).value_or(QDateTime());
    promotion.endDate =
        iso_time::parse(jsonText(body, QStringLiteral("end_date"))).value_or(QDateTime());
    // Only an explicit null leaves the limit unset. A missing key is Undefined, which isNull()
    // does not count as null, so it goes to jsonInt() like any value.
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

// The answer to an order id of the order routes that may not be looked up,
// or none.
std::optional<KioskServer::Answer> KioskServer::orderIdRefusal(const QString &id)
{
    // The three handlers that take an order id from the path call this first, so an id with other
    // characters, or an empty one, does not reach m_data.
    if (isOrderIdText(id))
        return std::nullopt;
    return Answer{Status::BadRequest,
                  errorBody(QStringLiteral("Invalid order id: letters, digits, \"_\" and \"-\" "
                                           "only"))};
}

KioskServer::Answer KioskServer::_putOrderStatus(const Call &call)
{
    if (auto refusal = orderIdRefusal(call.captures.value(0)))
        return *refusal;
    const OrderStatus status =
        statusFromServerRequest(fields::jsonText(call.object(), QStringLiteral("status")));
    return written(m_data.setOrderStatusNow(call.captures.value(0), status));
}

KioskServer::Answer KioskServer::_putOrderLineDone(const Call &call)
{
    if (auto refusal = orderIdRefusal(call.captures.value(0)))
        return *refusal;
    if (call.captures.value(1).isEmpty())
        return {Status::BadRequest, errorBody(QStringLiteral("Missing line id"))};
    bool done = false;
    // Caught here because the fault is the sender's: a RecordError that got as far as
    // _handleRequest() would be answered with 500.
    try {
        done = fields::jsonBool(call.object(), QStringLiteral("done"));
    } catch (const RecordError &error) {
        return {Status::BadRequest, errorBody(error.message())};
    }
    return written(
        m_data.setOrderLineDoneNow(call.captures.value(0), call.captures.value(1), done));
}

KioskServer::Answer KioskServer::_postOrderReprint(const Call &call)
{
    if (auto refusal = orderIdRefusal(call.captures.value(0)))
        return *refusal;
    return written(m_data.reprintKitchenTicketNow(call.captures.value(0)));
}

KioskServer::Answer KioskServer::_postSyncResend(const Call &)
{
    return read(m_data.resendSetAsideNow(), [](int resent) {
        return QByteArrayLiteral("{\"success\": true, \"resent\": ") + QByteArray::number(resent) +
               '}';
    });
}

// ---- Pairing, devices and accounts --------------------------------------------

namespace {

// For handlers that want a 400 for such a body: Call::object() would throw, and _handleRequest()
// makes a 500 of what it catches.
KioskServer::Answer notAnObject()
{
    return {QHttpServerResponder::StatusCode::BadRequest,
            KioskServer::errorBody(QStringLiteral("Expected a JSON object as the request body"))};
}

} // namespace

// Trades a pairing code for a device token. The code is tried last because a successful try uses
// it up: a request with a bad name or role must be turned away before that, or the person would
// need a new code.
KioskServer::Answer KioskServer::_postPair(const Call &call)
{
    const QString peer = peerKey(call.request.remoteAddress());
    // A blocked peer is answered before its body is looked at, so even a right code does not help
    // until the wait is over.
    if (const auto wait = m_codeAttempts.blockedFor(peer))
        return tooManyAttempts(QStringLiteral("wrong pairing codes"), *wait);
    if (!call.body.isObject())
        return notAnObject();
    const QJsonObject body = call.object();
    const QJsonValue code = body.value(QStringLiteral("code"));
    const QString name = body.value(QStringLiteral("name")).toString().trimmed();
    const auto role = deviceRoleFromName(body.value(QStringLiteral("role")).toString());
    if (!code.isString())
        return {Status::BadRequest, errorBody(QStringLiteral("A pairing code is required"))};
    // The limit counts UTF-16 units of the trimmed name, so 64 plain letters pass and 65 do not.
    if (name.isEmpty() || name.size() > kMaxDeviceNameLength)
        return {
            Status::BadRequest,
            errorBody(
                QStringLiteral("A device name has 1 to %1 characters").arg(kMaxDeviceNameLength))};
    if (!role)
        return {Status::BadRequest,
                errorBody(QStringLiteral("The role is one of kitchen, restaurant, admin, board "
                                         "and counter"))};
    if (!PairingCodes(m_database).consume(code.toString())) {
        // Only a wrong code counts against the peer. The malformed requests refused above do not.
        m_codeAttempts.failed(peer);
        return {Status::Unauthorized,
                reasonBody(QStringLiteral("Wrong, expired or used pairing code"),
                           QStringLiteral("badCode"))};
    }
    const PairedDevices::Pairing pairing = devices().pair(name, *role);
    // The request came without a session, so one is put together from the new device. Otherwise
    // the audit entry would have empty texts where it names who was paired.
    PairedDevices::Session paired;
    paired.deviceId = pairing.device.id;
    paired.deviceName = pairing.device.name;
    paired.role = *role;
    _audit(AuditAction::devicePaired, paired,
           {{QStringLiteral("role"), pairing.device.role}, {QStringLiteral("peer"), peer}});
    // The fingerprint goes out with the token so that the device can store both in its
    // KioskPairing and pin the certificate from then on.
    return {Status::Ok, QByteArrayLiteral("{\"token\": ") + jsonText(QJsonValue(pairing.token)) +
                            QByteArrayLiteral(", \"deviceId\": ") +
                            jsonText(QJsonValue(pairing.device.id)) +
                            QByteArrayLiteral(", \"certificateSha256\": ") +
                            jsonText(QJsonValue(certificateSha256())) + '}'};
}

KioskServer::Answer KioskServer::_getDevices(const Call &)
{
    return read(m_data.pairedDevicesNow(), [](const QList<PairedDevice> &list) {
        return listJson(list, [](const PairedDevice &device) { return device.toJson(); });
    });
}

KioskServer::Answer KioskServer::_postDeviceRevoke(const Call &call)
{
    return written(m_data.revokeDeviceNow(fields::jsonText(call.object(), QStringLiteral("id"))));
}

KioskServer::Answer KioskServer::_postSignIn(const Call &call)
{
    if (!call.body.isObject())
        return notAnObject();
    const QJsonObject body = call.object();
    const QJsonValue username = body.value(QStringLiteral("username"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    if (!username.isString() || !password.isString())
        return {Status::BadRequest,
                errorBody(QStringLiteral("A user name and a password are required"))};
    // The trimmed name is used for the sign-in and as the key of the attempt counter alike, so
    // spaces around a name do not open a fresh count.
    const QString name = username.toString().trimmed();
    if (const auto wait = m_data.passwordAttempts().blockedFor(name))
        return tooManyAttempts(QStringLiteral("wrong passwords"), *wait);
    const StaffResult<User> user = m_data.signInNow(name, password.toString());
    // The limit can also be reached inside signInNow(), after the check above passed. The wait is
    // then asked for again, and 1 second is told if the block has run out in between.
    if (user.refusal == Refusal::tooManyAttempts && !user.ok()) {
        const auto wait = m_data.passwordAttempts().blockedFor(name);
        return tooManyAttempts(QStringLiteral("wrong passwords"), wait.value_or(1));
    }
    // The reason "badCredentials" lets a client tell a wrong password from the guard's 401
    // answers, which concern the device and not what was typed.
    if (user.refusal == Refusal::unauthorized && !user.ok())
        return {Status::Unauthorized, reasonBody(user.reason, QStringLiteral("badCredentials"))};
    if (!user.ok())
        return written(user);
    devices().bindAccount(call.session->deviceId, user.value);
    // The session was looked up before the sign-in and still shows the account from before, or
    // none. A copy gets the new account, so that the audit entry names the person who signed in.
    std::optional<PairedDevices::Session> signedIn = call.session;
    signedIn->accountId = user.value.id;
    signedIn->accountName = user.value.username;
    _audit(AuditAction::signedIn, signedIn, {});
    const QJsonObject answer{{QStringLiteral("id"), user.value.id},
                             {QStringLiteral("username"), user.value.username},
                             {QStringLiteral("role"), roleName(user.value.role)}};
    return {Status::Ok, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
}

KioskServer::Answer KioskServer::_postSignOut(const Call &call)
{
    devices().clearAccount(call.session->deviceId);
    // Signing out with no account is answered with success too, but leaves no entry. The session
    // is a copy from before clearAccount(), so it still names the account that has just gone.
    if (call.session->accountId)
        _audit(AuditAction::signedOut, call.session, {});
    return {Status::Ok, kSuccess};
}

KioskServer::Answer KioskServer::_getUsers(const Call &)
{
    return read(m_data.usersNow(), [](const QList<User> &list) {
        return listJson(list, [](const User &user) { return user.toJson(); });
    });
}

namespace {

// The password of a body: none when absent or null; anything else than a
// text throws RecordError.
std::optional<QString> passwordOf(const QJsonObject &body)
{
    const QJsonValue value = body.value(QStringLiteral("password"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return fields::jsonText(body, QStringLiteral("password"));
}

KioskServer::Answer userAnswer(const StaffResult<User> &user)
{
    return read(user, [](const User &stored) {
        return QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact);
    });
}

} // namespace

KioskServer::Answer KioskServer::_postUser(const Call &call)
{
    if (!call.body.isObject())
        return notAnObject();
    const QJsonObject body = call.object();
    std::optional<User> user;
    std::optional<QString> password;
    // Both readings share one try, so a bad field and a password that is not a text are each
    // answered with 400 and the reason.
    try {
        user = User::fromJson(body);
        password = passwordOf(body);
    } catch (const RecordError &error) {
        return {Status::BadRequest, errorBody(error.message())};
    }
    // passwordOf() allows a missing password because _putUser() shares it, where one need not be
    // sent. A new account cannot do without.
    if (!password)
        return {Status::BadRequest, errorBody(QStringLiteral("A new account needs a password"))};
    return userAnswer(m_data.createUserNow(*user, *password));
}

KioskServer::Answer KioskServer::_putUser(const Call &call)
{
    if (!call.body.isObject())
        return notAnObject();
    const QString id = call.captures.value(0);
    // Read first for two reasons: an id that cannot be read is refused here, and the stored fields
    // are the base that the body is merged into.
    const StaffResult<User> stored = m_data.userNow(id);
    if (!stored.ok())
        return written(stored);
    // The fields sent change; the others stay as stored.
    QJsonObject merged = stored.value.toJson();
    const QJsonObject body = call.object();
    // A fixed list of keys: an "id" or an unknown key in the body is ignored. With {"isActive":
    // false} just that field changes, and the name, e-mail, role and restaurant stay as stored.
    for (const char *key : {"username", "email", "role", "restaurantId", "isActive"}) {
        const QString name = QLatin1String(key);
        if (body.contains(name))
            merged.insert(name, body.value(name));
    }
    std::optional<User> user;
    std::optional<QString> password;
    try {
        // Read after the merge, so the checks of User::fromJson() apply to the whole record that
        // is about to be stored and not to the fragment that was sent.
        user = User::fromJson(merged);
        password = passwordOf(body);
    } catch (const RecordError &error) {
        return {Status::BadRequest, errorBody(error.message())};
    }
    // The id in the path decides which account is written, whatever the merged record holds.
    user->id = id;
    // Compared with the account signed in on the sending device. Switching off another account
    // passes, and so does any change to one's own that leaves it active.
    if (call.session && call.session->accountId == id && !user->isActive)
        return {Status::BadRequest,
                errorBody(QStringLiteral("The account signed in here cannot switch itself off"))};
    const StaffReply reply = m_data.updateUserNow(*user, password);
    if (!reply.ok())
        return written(reply);
    // Read again, so that the answer shows the account as it is stored now and not as it was sent.
    return userAnswer(m_data.userNow(id));
}

bool KioskServer::isOrderIdText(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        // Plain ASCII ranges on purpose: QChar::isLetterOrNumber() would also let accented letters
        // and other scripts in. "A2_b-7" passes; "a/b", "a b" and an empty id do not.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

int KioskServer::removeUnusedPictures()
{
    // The names every record uses, read once the folder has been: a
    // record written meanwhile keeps its picture.
    const int removed = m_data.pictures().removeUnused([this]() -> std::optional<QSet<QString>> {
        QSet<QString> used;
        try {
            for (const Product &product : m_database.getAllProducts())
                used.insert(PictureStore::nameOf(product.imageUrl));
            for (const Category &category : m_database.getCategories())
                used.insert(PictureStore::nameOf(category.imageUrl));
            // The banner and the logo are named in the settings and not in a product or category,
            // so without these two entries they would be removed as unused.
            const RestaurantSettings details = restaurant_settings::load(SettingsStore::instance());
            used.insert(PictureStore::nameOf(details.bannerImage));
            used.insert(PictureStore::nameOf(details.logoImage));
        } catch (const std::exception &error) {
            // Without the whole list nothing is removed.
            qCWarning(lcHttp).noquote() << "pictures not cleaned up:" << errorText(error);
            return std::nullopt;
        }
        return used;
    });
    if (removed > 0)
        qCInfo(lcHttp) << "removed" << removed << "pictures that no record names";
    return removed;
}

void KioskServer::_schedulePictureCleanUp()
{
    // On a worker, once the write's answer has gone; writes that come
    // together share one clean-up. The front outlives every worker task.
    if (!m_front || m_cleanUpQueued.exchange(true))
        return;
    // The flag was set by exchange() above, whose old value tells whether a clean-up is waiting
    // already. Of several writes in a row only the first gets here.
    m_front->runQuick([this] {
        // Cleared before the work and not after it: a write that lands while the pictures are
        // being gone through can then queue another run, and its leftovers are not missed.
        m_cleanUpQueued = false;
        removeUnusedPictures();
    });
}

QByteArray KioskServer::_statistics()
{
    // One pass over the orders gives all the figures. Suppose a pending order of 12.50 made today
    // and a cancelled one of 8.00: the totals are one order and 12.50, today's figures are the
    // same, and one order is pending.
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
        // A comparison adds 1 or 0. An order in some other status, already handed over for
        // instance, counts in the totals but in none of these three.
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
        // The opening brace is one byte, so a longer body already holds an entry and needs a comma
        // before the next.
        if (body.size() > 1)
            body += ',';
        body += '"' + QByteArray(key) + "\":" + jsonText(value);
    }
    return body + '}';
}

std::optional<QDateTime> KioskServer::periodStart(const QString &period, const QDateTime &now)
{
    // The namespace is spelled out so that the free function is called: the bare name would find
    // this method and call itself without end.
    return velmo::periodStart(period, now);
}

QByteArray KioskServer::_periodStatistics(const QDateTime &start)
{
    return m_database.getStatisticsAfter(start).toJsonText();
}

template <typename Encode>
QByteArray KioskServer::_cached(QThreadStorage<Cached> &kept, Encode encode)
{
    // This thread's: the stamp is its own connection's.
    Cached &cache = kept.localData();
    // The stamp is taken before the body is built. A change that arrives in between leaves the
    // body under the older stamp, and the next request builds it again; taken afterwards, the
    // stamp could mark an old body as current.
    const auto stamp = m_database.changeStamp();
    // `valid` covers a thread's first request, when the stamp is still a default value that might
    // happen to equal the real one.
    if (!cache.valid || cache.stamp != stamp) {
        cache.body = encode();
        cache.stamp = stamp;
        cache.valid = true;
    }
    return cache.body;
}

} // namespace velmo
