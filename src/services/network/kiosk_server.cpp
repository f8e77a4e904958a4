/*
 * Serves the kiosk's menu, orders, promotions, pictures and statistics over HTTP from its
 * database. A request enters at handleRequest, which first answers what is still held on that
 * connection, then either holds a change request or routes by method to a handler that returns an
 * Answer; an exception on that route becomes a 500. A database listener counts order changes, and
 * the version built from that count is what change requests wait on. The plain category and order
 * lists are kept encoded until the database's change stamp moves. startServer sets up the listener
 * fully before it listens and binds it only afterwards.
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
// Looked at in two places: _changeHoldMs decides whether such a request is held, and _handleGet
// answers the ones that are not.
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
    // A QJsonDocument is built from an object or an array, so a bare value is wrapped in an array
    // and the brackets are cut off again: "a" becomes ["a"], five bytes, of which the middle three
    // remain.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonText(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Encodes each entry with the given function and keeps the list's order; an empty list gives []
// and not an error.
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
    // The first header of that name wins; a missing one gives an empty array, which callers treat
    // like an unknown value.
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
    // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" is cut to
    // "application/json". A missing header leaves an empty media type and is refused.
    const qsizetype semicolon = value.indexOf(';');
    const QByteArray mediaType = (semicolon < 0 ? value : value.left(semicolon)).trimmed();
    return mediaType.compare("application/json", Qt::CaseInsensitive) == 0;
}

bool asksToClose(const QHttpServerRequest &request)
{
    // The Connection header is a comma-separated list, so "keep-alive, Close" counts as a wish to
    // close too.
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
    // Stateless makes a character that is cut off at the end of the body an error, instead of
    // keeping it back for a next chunk that will not come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw RequestError(QStringLiteral("FormatException: the body is not valid UTF-8"));
    QJsonParseError parseError;
    // The text is encoded again for the parser, so the offset in the message below counts UTF-8
    // bytes and not characters.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw RequestError(QStringLiteral("FormatException: %1 at offset %2")
                               .arg(parseError.errorString())
                               .arg(parseError.offset));
    }
    return document;
}

// A body may be valid JSON and still be an array, which passes decodeBody and is stopped here. The
// exception ends as a 500 answer in _handleRequest.
QJsonObject bodyObject(const QJsonDocument &document)
{
    if (!document.isObject())
        throw RecordError(QStringLiteral("Expected a JSON object as the request body"));
    return document.object();
}

// Tells an absent parameter from an empty one: "?code=" gives an empty string, no code at all
// gives none. Callers branch on that, for example to choose between a filtered and a full list.
std::optional<QString> queryValue(const QHttpServerRequest &request, const QString &key)
{
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString errorMessage(const std::exception &error)
{
    // A database error carries its own message, which is preferred here; anything else gets its
    // text from errorText.
    if (const auto *database = dynamic_cast<const sql::DatabaseError *>(&error))
        return database->message();
    return errorText(error);
}

// Names the two statuses that startServer's refusal callback words itself; any other gives an
// empty reason.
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

// The menu's changes of the admin station: availability and deletions. An
// id the kiosk does not hold → 404. None for any other path.
std::optional<KioskServer::Answer> menuChange(DatabaseService &database, const QString &path,
                                              const QJsonDocument &document)
{
    const bool availability = path == QLatin1String("/api/products/availability");
    const bool productDeletion = path == QLatin1String("/api/products/delete");
    const bool categoryDeletion = path == QLatin1String("/api/categories/delete");
    if (!availability && !productDeletion && !categoryDeletion)
        return std::nullopt;
    // The body is looked at only once the path is known to be one of these three, so other routes
    // get their own checks on it.
    const QJsonObject body = bodyObject(document);
    const QString id = fields::jsonText(body, QStringLiteral("id"));
    if (availability)
        database.updateProductAvailability(id,
                                           fields::jsonBool(body, QStringLiteral("isAvailable")));
    else if (productDeletion)
        database.deleteProduct(id);
    else
        database.deleteCategory(id);
    // The write itself does not say whether the id existed; a count of no changed rows is what
    // turns into the 404. Nothing else may write through this database object between the change
    // above and this check.
    if (database.database().changes() == 0) {
        return KioskServer::Answer{
            Status::NotFound,
            KioskServer::errorBody(categoryDeletion ? QStringLiteral("Category not found")
                                                    : QStringLiteral("Product not found"))};
    }
    return KioskServer::Answer{Status::Ok, kSuccess};
}

const QString kPicturesPath = QStringLiteral("/api/pictures");

// The picture formats taken and served: content type, the reader's format
// name and the file suffix.
struct PictureFormat
{
    const char *contentType;
    const char *format;
    const char *suffix;
};
// The reader's name and the suffix differ for JPEG ("jpeg" and "jpg"), hence separate columns.
// isPictureName lists the same suffixes: a format added here only would be stored but then not
// served.
constexpr PictureFormat kPictureFormats[] = {
    {"image/png", "png", "png"}, {"image/jpeg", "jpeg", "jpg"}, {"image/webp", "webp", "webp"},
    {"image/gif", "gif", "gif"}, {"image/bmp", "bmp", "bmp"},
};

// Returns a pointer into the constant table, so it stays valid and is not to be freed; null means
// the type is not taken. "image/PNG; x=1" is cut and lowered to "image/png" before the comparison.
const PictureFormat *pictureFormatOf(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray mediaType =
        (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    for (const PictureFormat &format : kPictureFormats) {
        if (mediaType == format.contentType)
            return &format;
    }
    return nullptr;
}

// The `wait` of a change request in milliseconds: none when absent, -1
// when it is not a number of seconds ≥ 0.
std::optional<qint64> waitMsOf(const QHttpServerRequest &request)
{
    const auto text = queryValue(request, QStringLiteral("wait"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Fractions are allowed and rounded up to whole milliseconds: "2.5" gives 2500, and "0.0004"
    // gives 1 rather than 0, which would mean no wait. Empty text is not a number and gives -1.
    const double seconds = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return -1;
    // Anything longer than a day is as good as a day: the hold is capped.
    return qint64(std::ceil(std::min(seconds, 86400.0) * 1000));
}

// The promotion routes of the admin station: update (the form's fields; the
// kiosk keeps its own use count, codes, switch and creation time), switch
// ({"id", "isActive"}) and deletion ({"id"}). An id the kiosk does not hold
// → 404, so that the station never reports a change that did not happen;
// fields that cannot be stored → 400. None for any other path.
std::optional<KioskServer::Answer> promotionChange(DatabaseService &database, const QString &path,
                                                   const QJsonDocument &document)
{
    const bool update = path == QLatin1String("/api/promotions/update");
    const bool toggle = path == QLatin1String("/api/promotions/switch");
    const bool remove = path == QLatin1String("/api/promotions/delete");
    if (!update && !toggle && !remove)
        return std::nullopt;
    const QJsonObject body = bodyObject(document);
    const QString id = fields::jsonText(body, QStringLiteral("id"));
    // Checked before anything is written, for all three routes, so an unknown id gives 404 even if
    // the other fields are faulty too.
    if (!database.getPromotion(id))
        return KioskServer::Answer{Status::NotFound,
                                   KioskServer::errorBody(QStringLiteral("Promotion not found"))};
    const QString now = iso_time::format(Clock::instance().now());
    const auto badRequest = [](const QString &message) {
        return KioskServer::Answer{Status::BadRequest, KioskServer::errorBody(message)};
    };
    if (remove) {
        database.deletePromotion(id);
        return KioskServer::Answer{Status::Ok, kSuccess};
    }
    // Only the switch and the update time are handed over with the id. The boolean goes in as the
    // integer 0 or 1.
    if (toggle) {
        database.updatePromotion(
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("is_active"),
                         qlonglong(fields::jsonBool(body, QStringLiteral("isActive")))},
                        {QStringLiteral("updated_at"), now}});
        return KioskServer::Answer{Status::Ok, kSuccess};
    }

    // From here on the fields are checked one after the other and the first problem is answered
    // with 400. The single write comes after the last check, so a refused update leaves the
    // promotion as it was.
    const QString typeName = fields::jsonText(body, QStringLiteral("type"));
    if (!promotionTypeFromName(typeName))
        return badRequest(QStringLiteral("Unknown promotion type: ") + typeName);
    const double value = fields::jsonDouble(body, QStringLiteral("value"));
    if (const auto problem = promotionValueError(typeName, value))
        return badRequest(*problem);
    const auto start = iso_time::parse(fields::jsonText(body, QStringLiteral("start_date")));
    const auto end = iso_time::parse(fields::jsonText(body, QStringLiteral("end_date")));
    if (!start || !end)
        return badRequest(QStringLiteral("Invalid start_date or end_date"));
    // Equal dates pass; only an end strictly before the start is refused.
    if (*end < *start)
        return badRequest(QStringLiteral("The end date is before the start date"));
    // An explicit JSON null leaves this variant invalid, which stands for no limit given. A
    // missing key reads as undefined, not null, and therefore goes on to jsonInt. A limit of 0 is
    // accepted and stays a number, distinct from null.
    QVariant usageLimit;
    if (!body.value(QStringLiteral("usage_limit")).isNull()) {
        const int limit = fields::jsonInt(body, QStringLiteral("usage_limit"));
        if (limit < 0)
            return badRequest(QStringLiteral("The usage limit must be 0 or more"));
        usageLimit = qlonglong(limit);
    }
    // An absent text becomes an invalid variant instead of an empty string, so "no product" and
    // "no category" stay distinct from an id.
    const auto optionalText = [](const std::optional<QString> &text) {
        return text ? QVariant(*text) : QVariant();
    };
    // The dates are written from their parsed values, not from the text received, so the stored
    // form is the one iso_time::format gives whatever accepted form was sent.
    database.updatePromotion(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), fields::jsonText(body, QStringLiteral("name"))},
        {QStringLiteral("description"), fields::jsonText(body, QStringLiteral("description"))},
        {QStringLiteral("type"), typeName},
        {QStringLiteral("value"), value},
        {QStringLiteral("product_id"),
         optionalText(fields::jsonOptionalText(body, QStringLiteral("product_id")))},
        {QStringLiteral("category_id"),
         optionalText(fields::jsonOptionalText(body, QStringLiteral("category_id")))},
        {QStringLiteral("start_date"), iso_time::format(*start)},
        {QStringLiteral("end_date"), iso_time::format(*end)},
        {QStringLiteral("usage_limit"), usageLimit},
        {QStringLiteral("updated_at"), now}});
    return KioskServer::Answer{Status::Ok, kSuccess};
}

} // namespace

// A change request held until the orders change or its time runs out: the
// responder that answers it, and its timer. A child of its connection, so
// it goes with it.
class KioskServer::HeldChange : public QObject
{
public:
    // The socket is also the QObject parent, which is why the raw socket pointer below stays valid
    // for as long as this object lives. The responder can only be moved, so it is taken over from
    // the caller.
    HeldChange(QHttpServerResponder &&responder, QTcpSocket *socket, bool asksToClose)
        : QObject(socket), responder(std::move(responder)), socket(socket), close(asksToClose)
    {
        timer.setSingleShot(true);
    }

    QHttpServerResponder responder;
    QTcpSocket *socket;
    // Kept from the request's Connection header, because the request is no longer at hand when the
    // answer is finally written.
    bool close;
    QTimer timer;
};

KioskServer &KioskServer::instance()
{
    static KioskServer server(DatabaseService::instance());
    return server;
}

// The random token, written in base 36, sets this run's versions apart from those of an earlier
// run. Without it, a client that kept its version over a restart could match the new count by
// accident and be held although the orders had changed.
KioskServer::KioskServer(DatabaseService &database, QObject *parent)
    : QAbstractHttpServer(parent), m_database(database),
      m_versionToken(QString::number(QRandomGenerator::global()->generate(), 36))
{
    // The callback captures this object, so the listener number is kept for the destructor, which
    // must remove it before the server is gone.
    m_ordersListener = m_database.addOrdersListener([this] { _ordersChanged(); });
}

KioskServer::~KioskServer()
{
    m_database.removeOrdersListener(m_ordersListener);
}

QByteArray KioskServer::errorBody(const QString &message)
{
    // jsonText adds the quotes and escapes the message, so a text such as a"b yields {"error":
    // "a\"b"} and stays valid JSON.
    return QByteArrayLiteral("{\"error\": ") + jsonText(QJsonValue(message)) + '}';
}

// Listens on every IPv4 interface at kPort unless the variable gives an address, with or without a
// port. An unset or empty variable keeps both defaults.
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
    // A second call does not start anew: it ignores the address and port it is given and only
    // reports whether the first listener is listening.
    if (m_listener)
        return m_listener->isListening();
    m_listener = new SniffingTcpServer(this);
    m_listener->setIdleTimeoutMs(m_idleTimeoutMs);
    m_listener->setMaxBodyBytes(kMaxBodyBytes);
    // Pictures are larger than any JSON body.
    m_listener->setBodyLimit([](const QByteArray &requestLine) -> qint64 {
        // The request line looks like "POST /api/pictures HTTP/1.1". The space after the path
        // makes the match exact, so a longer path that merely begins the same does not get the
        // picture limit.
        return requestLine.startsWith("POST " + kPicturesPath.toLatin1() + ' ') ? kMaxPictureBytes
                                                                                : -1;
    });
    // The name is read inside the callback, so a changed device name shows in the next answer
    // without a restart.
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
    // QAbstractHttpServer expects a server that listens already, so this must come after listen
    // has succeeded.
    bind(m_listener);
    // The port is asked of the listener and not taken from the argument, since the two differ when
    // port 0 was requested.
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
    // Trimmed before the test, so a name made of blanks counts as unset and the device id takes
    // its place.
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
    // The answer is complete before the responder is made. _handleRequest turns its exceptions
    // into answers, so one does not leave the request without a response.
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
    // disconnectFromHost lets bytes that are still waiting go out before it closes, so the answer
    // just written is not cut off.
    if (close || asksToClose)
        socket->disconnectFromHost();
}

// The run's token and the count of order changes, such as "k3f9-7". Clients only send it back as
// `since`; it is compared as a whole and its parts carry no order for them.
QString KioskServer::ordersVersion() const
{
    return m_versionToken + u'-' + QString::number(m_ordersRevision);
}

// A held request is deleted with its connection, which leaves a null entry in the list; those are
// not counted and so do not use up the limit.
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

// Gives the time to hold the request, or none when it must be answered at once. None is not a
// refusal: the request then goes through _handleGet, which returns the current version or the 400
// for a bad wait.
std::optional<int> KioskServer::_changeHoldMs(const QHttpServerRequest &request) const
{
    if (request.method() != QHttpServerRequest::Method::Get || request.url().path() != kChangesPath)
        return std::nullopt;
    const auto since = queryValue(request, QStringLiteral("since"));
    const auto waitMs = waitMsOf(request);
    // A `since` other than the current version means the client has missed a change, so it must
    // not wait. With the version at "k3f9-7", since=k3f9-6 is answered at once and since=k3f9-7
    // may be held.
    if (!since || *since != ordersVersion() || !waitMs || *waitMs <= 0)
        return std::nullopt;
    // Above the limit a request is answered immediately with the version the client already has,
    // rather than failing.
    if (heldRequestCount() >= kMaxHeldRequests)
        return std::nullopt;
    // The shorter of the client's wait and the server's own cap: with a cap of 8000, wait=60 gives
    // 8000 and wait=2 gives 2000. waitMsOf stops at a day, 86400000 ms, so the result fits an int.
    return int(std::min<qint64>(*waitMs, m_maxHoldMs));
}

void KioskServer::_hold(const QHttpServerRequest &request, QTcpSocket *socket, int holdMs)
{
    // The responder is made now and stored, since the request is only valid during this call.
    auto *held = new HeldChange(makeResponder(request, socket), socket, asksToClose(request));
    // Entries whose connection has closed are dropped here, so the list does not grow with clients
    // that come and go.
    m_held.removeIf([](const QPointer<HeldChange> &entry) { return entry.isNull(); });
    m_held.append(held);
    SniffingTcpServer::setHeld(socket, true);
    // The timer is a member of the held object and goes with it, so the captured pointer cannot be
    // used after a closed connection has deleted that object.
    connect(&held->timer, &QTimer::timeout, this, [this, held] { _answerHeld(held); });
    held->timer.start(holdMs);
}

// The one way a held request ends with an answer, whether by time-out, by a change of the orders
// or by a further request on its connection. The body is built here, so it has the version of this
// moment: a new one after a change, the client's own after a time-out.
void KioskServer::_answerHeld(HeldChange *held)
{
    m_held.removeAll(held);
    // Taken off the list and stopped first, so that neither the timer nor a later release answers
    // it a second time.
    held->timer.stop();
    QTcpSocket *socket = held->socket;
    // On a connection that is closing or closed nothing is written; the held object is just
    // disposed of.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        SniffingTcpServer::setHeld(socket, false);
        _respond(held->responder, socket, {Status::Ok, _versionBody()}, held->close);
    }
    // Deletion is put off to the event loop because this may run inside the signal of the object's
    // own timer, which must outlive its signal.
    held->deleteLater();
}

void KioskServer::_releaseHeldOn(QTcpSocket *socket)
{
    // Iterates over a copy, since _answerHeld removes entries from m_held while the loop runs.
    const QList<QPointer<HeldChange>> held = m_held;
    for (const auto &entry : held) {
        if (entry && entry->socket == socket)
            _answerHeld(entry);
    }
}

void KioskServer::_ordersChanged()
{
    // Counted even when nobody waits, so that a client which asks later with the old version sees
    // the difference and is answered at once.
    ++m_ordersRevision;
    // The held requests are answered from the event loop, after the write
    // that changed the orders has returned; changes that come together are
    // answered once.
    if (m_releaseQueued || heldRequestCount() == 0)
        return;
    // Three changes in one go raise the revision three times but queue a single release, and the
    // answer then carries the last version.
    m_releaseQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the answers go out, so a change that arrives from then on queues a
            // release of its own instead of being lost.
            m_releaseQueued = false;
            // The list is taken out as a whole, which leaves m_held empty for new requests while
            // these are answered. An entry may still be null if its connection has closed since.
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

KioskServer::Answer KioskServer::_handleRequest(const QHttpServerRequest &request)
{
    // Faults that a handler does not check itself arrive here as exceptions, among them malformed
    // JSON and a body that is not an object. They are answered with 500 and their text; the 4xx
    // answers are those the handlers return on purpose.
    try {
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            return _handleGet(request);
        case QHttpServerRequest::Method::Post:
            // Pictures branch off before _handlePost because that one accepts only
            // application/json, while these bodies are raw image bytes.
            if (request.url().path() == kPicturesPath)
                return _storePicture(request);
            return _handlePost(request);
        case QHttpServerRequest::Method::Put:
            return _handlePut(request);
        default:
            return {Status::MethodNotAllowed, errorBody(QStringLiteral("Method not allowed"))};
        }
    } catch (const std::exception &error) {
        const QString message = errorMessage(error);
        qCWarning(lcHttp).noquote() << "request failed:" << request.url().path() << message;
        return {Status::InternalServerError, errorBody(message)};
    } catch (...) {
        return {Status::InternalServerError, errorBody(QStringLiteral("Unknown error"))};
    }
}

KioskServer::Answer KioskServer::_handleGet(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    if (path == QLatin1String("/api/categories")) {
        return {Status::Ok, _cached(m_categories, [this] {
                    return listJson(m_database.getCategories(),
                                    [](const Category &c) { return c.toJson(); });
                })};
    }
    if (path == QLatin1String("/api/products")) {
        const auto categoryId = queryValue(request, QStringLiteral("categoryId"));
        const QList<Product> products = categoryId ? m_database.getProductsByCategory(*categoryId)
                                                   : m_database.getAllProducts();
        return {Status::Ok, listJson(products, [](const Product &p) { return p.toJson(); })};
    }
    if (path == QLatin1String("/api/orders")) {
        const auto toJson = [](const Order &o) { return o.toKioskJson(); };
        const auto from = queryValue(request, QStringLiteral("from"));
        const auto to = queryValue(request, QStringLiteral("to"));
        // A time range takes precedence: with `from` or `to` present, `status` is not looked at.
        // One bound may be missing and is then passed on as none, and equal bounds are accepted.
        if (from || to) {
            std::optional<QDateTime> start;
            std::optional<QDateTime> end;
            if (from && !(start = iso_time::parse(*from)))
                return {Status::BadRequest, errorBody(QStringLiteral("Invalid from time"))};
            if (to && !(end = iso_time::parse(*to)))
                return {Status::BadRequest, errorBody(QStringLiteral("Invalid to time"))};
            if (start && end && *end < *start)
                return {Status::BadRequest, errorBody(QStringLiteral("from is after to"))};
            return {Status::Ok, listJson(m_database.getOrdersBetween(start, end), toJson)};
        }
        if (const auto status = queryValue(request, QStringLiteral("status"))) {
            const OrderStatus wanted = statusFromServerRequest(*status);
            return {Status::Ok, listJson(m_database.getOrders(std::nullopt, wanted), toJson)};
        }
        // Only the unfiltered list goes through the cache, which holds a single body; a filtered
        // list stored there would be handed to clients that asked for everything.
        return {Status::Ok,
                _cached(m_orders, [&] { return listJson(m_database.getOrders(), toJson); })};
    }
    // The path has 13 characters, so everything from position 14, after the slash, is the name.
    if (path.startsWith(kPicturesPath + u'/'))
        return _servePicture(path.mid(kPicturesPath.size() + 1));
    if (path == kChangesPath) {
        // Reached when _changeHoldMs chose not to hold. An absent wait counts as 0 and gets the
        // version at once; "abc" or a negative number gives -1 and so a 400.
        if (waitMsOf(request).value_or(0) < 0)
            return {Status::BadRequest, errorBody(QStringLiteral("Invalid wait"))};
        return {Status::Ok, _versionBody()};
    }
    if (path == QLatin1String("/api/promotions")) {
        return {Status::Ok, listJson(m_database.getAllPromotions(), [](const QVariantMap &row) {
                    return QJsonObject::fromVariantMap(row);
                })};
    }
    if (path == QLatin1String("/api/barcode")) {
        const auto code = queryValue(request, QStringLiteral("code"));
        if (!code)
            return {Status::BadRequest, errorBody(QStringLiteral("Barcode parameter required"))};
        // Products are looked up first, so a code that belongs to both a product and a promotion
        // gives the product.
        if (const auto product = m_database.getProductByBarcode(*code)) {
            return {Status::Ok, QByteArrayLiteral("{\"type\":\"product\",\"data\":") +
                                    jsonText(QJsonValue(product->toShortJson())) + '}'};
        }
        // Five characters are taken as a code that a customer types, any other length as a
        // promotion's barcode. toUcs4 counts whole characters, where QString's own size would
        // count some of them twice.
        const auto promotion = code->toUcs4().size() == 5 ? m_database.getPromotionByCode(*code)
                                                          : m_database.getPromotionByBarcode(*code);
        if (promotion) {
            return {Status::Ok, QByteArrayLiteral("{\"type\":\"promotion\",\"data\":") +
                                    jsonText(QJsonValue(QJsonObject::fromVariantMap(*promotion))) +
                                    '}'};
        }
        return {Status::NotFound, errorBody(QStringLiteral("Barcode not found"))};
    }
    if (path == QLatin1String("/api/statistics")) {
        if (const auto period = queryValue(request, QStringLiteral("period"))) {
            const auto start = periodStart(*period, Clock::instance().now());
            if (!start)
                return {Status::BadRequest, errorBody(QStringLiteral("Unknown period"))};
            return {Status::Ok, _periodStatistics(*start)};
        }
        return {Status::Ok, _statistics()};
    }
    return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
}

KioskServer::Answer KioskServer::_handlePost(const QHttpServerRequest &request)
{
    if (!isJsonContentType(request)) {
        return {Status::UnsupportedMediaType,
                errorBody(QStringLiteral("Content-Type must be application/json"))};
    }
    // Decoded before the route is known, so a malformed body fails as such even on a path that
    // does not exist.
    const QJsonDocument document = decodeBody(request);
    const QString path = request.url().path();
    using namespace fields;
    if (path == QLatin1String("/api/orders")) {
        // The id sent back is that of the order storeOrder returns, not the one read from the
        // body, so a client should go by the answer.
        const Order stored = m_database.storeOrder(Order::fromPostedJson(bodyObject(document)));
        return {Status::Ok, QByteArrayLiteral("{\"success\": true, \"orderId\": ") +
                                jsonText(QJsonValue(stored.id)) + '}'};
    }
    if (path == QLatin1String("/api/products")) {
        const QJsonObject body = bodyObject(document);
        // All fields are read before saveProduct is entered, so one whose reader throws leaves the
        // product unsaved. C++ does not fix the order in which arguments are evaluated, so with
        // several faults it is open which one is reported.
        m_database.saveProduct(
            jsonText(body, QStringLiteral("id")), jsonText(body, QStringLiteral("nameFr")),
            jsonText(body, QStringLiteral("nameEn")), jsonText(body, QStringLiteral("nameAr")),
            jsonText(body, QStringLiteral("descriptionFr")),
            jsonText(body, QStringLiteral("descriptionEn")),
            jsonText(body, QStringLiteral("descriptionAr")),
            jsonDouble(body, QStringLiteral("price")),
            fields::jsonText(body, QStringLiteral("categoryId")),
            jsonOptionalText(body, QStringLiteral("imageUrl")));
        return {Status::Ok, kSuccess};
    }
    if (path == QLatin1String("/api/categories")) {
        const QJsonObject body = bodyObject(document);
        m_database.saveCategory(
            jsonText(body, QStringLiteral("id")), jsonText(body, QStringLiteral("nameFr")),
            jsonText(body, QStringLiteral("nameEn")), jsonText(body, QStringLiteral("nameAr")),
            jsonInt(body, QStringLiteral("sortOrder")),
            jsonOptionalText(body, QStringLiteral("imageUrl")));
        return {Status::Ok, kSuccess};
    }
    // None means that the path is not one of menuChange's, and the search goes on below;
    // promotionChange is used the same way at the end.
    if (auto answer = menuChange(m_database, path, document))
        return *answer;
    if (path == QLatin1String("/api/promotions")) {
        // The kiosk draws the five-digit code that customers type, where it
        // can tell that no other promotion holds it.
        PromotionService(m_database)
            .storePromotion(Promotion::fromMap(bodyObject(document).toVariantMap()));
        return {Status::Ok, kSuccess};
    }
    if (path == QLatin1String("/api/promotions/usage")) {
        m_database.incrementPromotionUsage(
            jsonText(bodyObject(document), QStringLiteral("promotionId")));
        return {Status::Ok, kSuccess};
    }
    if (auto answer = promotionChange(m_database, path, document))
        return *answer;
    return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
}

KioskServer::Answer KioskServer::_handlePut(const QHttpServerRequest &request)
{
    if (!isJsonContentType(request)) {
        return {Status::UnsupportedMediaType,
                errorBody(QStringLiteral("Content-Type must be application/json"))};
    }
    const QJsonDocument document = decodeBody(request);
    const QString path = request.url().path();
    if (path.startsWith(QLatin1String("/api/orders/")) && path.endsWith(QLatin1String("/status"))) {
        // Splitting "/api/orders/42/status" gives an empty first part, then "api", "orders", "42"
        // and "status", so the id is at index 3.
        const QString orderId = path.split(u'/').value(3);
        // The status is read and converted before the update, so a body without a usable one
        // throws before the order is touched.
        const OrderStatus status = statusFromServerRequest(
            fields::jsonText(bodyObject(document), QStringLiteral("status")));
        m_database.updateOrderStatus(orderId, status);
        return {Status::Ok, kSuccess};
    }
    return {Status::NotFound, errorBody(QStringLiteral("Not found"))};
}

// A directory that was set takes precedence; otherwise it is "pictures" below the data directory.
// Storing and serving both ask here, so they must see the same value for a stored picture to be
// found again.
QString KioskServer::picturesDirectory() const
{
    return m_picturesDirectory.isEmpty()
               ? QDir(paths::dataDirectory()).filePath(QStringLiteral("pictures"))
               : m_picturesDirectory;
}

bool KioskServer::isPictureName(const QString &name)
{
    // Mirrors the names _storePicture builds, such as "picture_5000_0000002a.png", and must change
    // together with them, or stored pictures would answer 404. 19 digits are enough for any
    // positive 64-bit time. The pattern has no place for a slash, so a name cannot lead to another
    // folder.
    static const QRegularExpression pattern(
        QStringLiteral("^picture_[0-9]{1,19}_[0-9a-f]{8}\\.(png|jpg|webp|gif|bmp)$"));
    return pattern.match(name).hasMatch();
}

KioskServer::Answer KioskServer::_storePicture(const QHttpServerRequest &request)
{
    // The declared type only decides whether the request is taken at all; which suffix the file
    // gets is settled further down.
    const PictureFormat *declared = pictureFormatOf(headerValue(request, "Content-Type"));
    if (!declared) {
        return {Status::UnsupportedMediaType,
                errorBody(QStringLiteral("Content-Type must be an image type "
                                         "(image/png, image/jpeg, image/webp, image/gif, "
                                         "image/bmp)"))};
    }
    const QByteArray bytes = request.body();
    if (bytes.size() > kMaxPictureBytes)
        return {Status::PayloadTooLarge, errorBody(QStringLiteral("Request body too large"))};
    // The bytes decide the format, whatever was declared; only the formats
    // taken are stored.
    QBuffer buffer;
    // QBuffer takes new data only while it is closed, so this has to come before open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    const PictureFormat *actual = nullptr;
    // A PNG sent as image/jpeg is found as "png" here and stored with that suffix. A format the
    // reader knows but the table lacks leaves the pointer null.
    for (const PictureFormat &known : kPictureFormats) {
        if (format == known.format)
            actual = &known;
    }
    // read() decodes the image, so a body that merely begins like a picture but cannot be decoded
    // is refused too. The order of the tests matters little to the result but spares decoding when
    // the format is already out.
    if (bytes.isEmpty() || !actual || reader.read().isNull())
        return {Status::BadRequest, errorBody(QStringLiteral("The body is not a picture"))};

    const QDir folder(picturesDirectory());
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        throw RequestError(QStringLiteral("cannot create ") + folder.absolutePath());
    QString name;
    // Time in milliseconds plus a random number padded to eight hex digits: 42 becomes "0000002a".
    // Should the name exist already, the loop draws another, so an earlier picture is not
    // overwritten.
    do {
        name = QStringLiteral("picture_%1_%2.%3")
                   .arg(Clock::instance().msecsSinceEpoch())
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                   .arg(QLatin1String(actual->suffix));
    } while (folder.exists(name));
    // QSaveFile writes to a temporary file and puts it in place on commit. If a step fails, no
    // half-written picture appears under the name.
    QSaveFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw RequestError(QStringLiteral("cannot store the picture: ") + file.errorString());
    // The answer carries the absolute path of the file. GET /api/pictures/ takes only its last
    // part, the file name.
    return {Status::Ok, QByteArrayLiteral("{\"success\": true, \"imageUrl\": ") +
                            jsonText(QJsonValue(folder.absoluteFilePath(name))) + '}'};
}

KioskServer::Answer KioskServer::_servePicture(const QString &name)
{
    // A name of the wrong form and a file that is missing or cannot be opened get the same answer.
    const Answer notFound{Status::NotFound, errorBody(QStringLiteral("Not found"))};
    // Only names of the kiosk's own making: nothing else is looked up.
    if (!isPictureName(name))
        return notFound;
    QFile file(QDir(picturesDirectory()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return notFound;
    const QString suffix = name.mid(name.lastIndexOf(u'.') + 1);
    QByteArray contentType;
    // Finds a match for every name that passed isPictureName, because the pattern's suffixes are
    // exactly those of the table. The suffix was chosen from the bytes when the picture was
    // stored, so the type follows the real content.
    for (const PictureFormat &format : kPictureFormats) {
        if (suffix == QLatin1String(format.suffix))
            contentType = format.contentType;
    }
    return {Status::Ok, file.readAll(), contentType};
}

QByteArray KioskServer::_statistics()
{
    // The totals cover the orders that getOrders returns, added up in one pass. With 10 and 5 from
    // today and 20 from yesterday, todayRevenue is 15, todayOrders 2, totalRevenue 35 and
    // totalOrders 3.
    const QList<Order> orders = m_database.getOrders();
    const QDate today = Clock::instance().now().date();
    double todayRevenue = 0.0;
    double totalRevenue = 0.0;
    int todayOrders = 0;
    int pending = 0;
    int preparing = 0;
    int ready = 0;
    for (const Order &order : orders) {
        totalRevenue += order.totalPrice;
        if (order.createdAt.date() == today) {
            todayRevenue += order.totalPrice;
            ++todayOrders;
        }
        // Each comparison adds 1 or 0. An order in another status is in none of the three counts,
        // though its price is still in the revenue.
        pending += order.status == OrderStatus::pending;
        preparing += order.status == OrderStatus::preparing;
        ready += order.status == OrderStatus::ready;
    }
    // Keys in this order, which a JSON object would not keep.
    const QList<std::pair<const char *, QJsonValue>> entries = {{"todayRevenue", todayRevenue},
                                                                {"todayOrders", todayOrders},
                                                                {"totalOrders", int(orders.size())},
                                                                {"totalRevenue", totalRevenue},
                                                                {"pendingOrders", pending},
                                                                {"preparingOrders", preparing},
                                                                {"readyOrders", ready}};
    QByteArray body = "{";
    for (const auto &[key, value] : entries) {
        // Only the opening brace is there before the first entry, so that one gets no comma in
        // front.
        if (body.size() > 1)
            body += ',';
        body += '"' + QByteArray(key) + "\":" + jsonText(value);
    }
    return body + '}';
}

// Gives the first moment of the current day, week or month, or none for an unknown period, which
// the caller answers with 400. Weeks begin on Monday: dayOfWeek is 1 for Monday and 7 for Sunday,
// so a Thursday goes back 1 - 4 = -3 days and a Sunday 1 - 7 = -6.
std::optional<QDateTime> KioskServer::periodStart(const QString &period, const QDateTime &now)
{
    const QDate today = now.date();
    QDate first;
    if (period == QLatin1String("today"))
        first = today;
    else if (period == QLatin1String("week"))
        first = today.addDays(1 - today.dayOfWeek());
    else if (period == QLatin1String("month"))
        first = QDate(today.year(), today.month(), 1);
    else
        return std::nullopt;
    // In local time, and not simply 00:00: where a clock change skips midnight, startOfDay gives
    // the first moment that exists.
    return first.startOfDay();
}

QByteArray KioskServer::_periodStatistics(const QDateTime &start)
{
    const DatabaseService::PeriodStatistics figures = m_database.getStatisticsAfter(start);
    QJsonObject hourly;
    // JSON keys are text and QJsonObject sorts them as such, so "10" comes before "9"; a reader
    // has to look hours up by key and not rely on their order.
    for (const auto &[hour, amount] : figures.hourlySales)
        hourly.insert(QString::number(hour), amount);
    // An array keeps the order of the figures, which an object keyed by product name would lose.
    QJsonArray top;
    for (const auto &[name, quantity] : figures.topProducts)
        top.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("quantity"), quantity}});
    // Without orders the division would be 0 by 0, which gives no number that JSON can express; 0
    // is sent instead. 45 over 3 orders gives 15.
    const double average =
        figures.totalOrders > 0 ? figures.totalRevenue / figures.totalOrders : 0.0;
    // Keys in this order, which a JSON object would not keep.
    const QList<std::pair<const char *, QJsonValue>> entries = {
        {"totalRevenue", figures.totalRevenue},
        {"totalOrders", figures.totalOrders},
        {"averageOrderValue", average},
        {"pendingOrders", figures.pendingOrders},
        {"hourlySales", hourly},
        {"topProducts", top}};
    QByteArray body = "{";
    for (const auto &[key, value] : entries) {
        if (body.size() > 1)
            body += ',';
        body += '"' + QByteArray(key) + "\":" + jsonText(value);
    }
    return body + '}';
}

// Returns the kept body while the database's change stamp is the same, and encodes anew otherwise.
// The cache does not know what it holds, so each Cached must always be used with the same query.
template <typename Encode> QByteArray KioskServer::_cached(Cached &cache, Encode encode)
{
    const auto stamp = m_database.changeStamp();
    if (!cache.valid || cache.stamp != stamp) {
        // If encode throws, the assignments below do not happen, so the old stamp stays and the
        // next call tries again.
        cache.body = encode();
        cache.stamp = stamp;
        cache.valid = true;
    }
    return cache.body;
}

} // namespace velmo
