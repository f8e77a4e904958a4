#include "services/staff/kiosk_staff_data.h"

#include "models/ids.h"
#include "models/iso_time.h"
#include "models/record_error.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/network/http_client_service.h"
#include "services/staff/picture_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <exception>

namespace velmo {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString encoded(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// What an answer other than 200 refuses; `reason` is the "reason" of its
// body, which tells the 401s apart.
Refusal refusalOf(int status, const QString &reason)
{
    switch (status) {
    case 401:
        return reason == QLatin1String("signedOut") ? Refusal::signedOut : Refusal::unauthorized;
    case 403:
        return Refusal::forbidden;
    case 429:
        return Refusal::tooManyAttempts;
    case 400:
        return Refusal::invalid;
    case 404:
        return Refusal::notFound;
    case 409:
        return Refusal::conflict;
    case 413:
        return Refusal::tooLarge;
    case 415:
        return Refusal::unsupportedType;
    default:
        return Refusal::failed;
    }
}

// A list of records read with `read`; one that cannot be read fails all.
template <typename Record, typename Reader>
StaffResult<QList<Record>> listOf(const QJsonValue &value, Reader read)
{
    if (!value.isArray())
        return StaffReply::refused(Refusal::failed, QStringLiteral("the answer is not a list"));
    QList<Record> records;
    try {
        for (const QJsonValue &entry : value.toArray()) {
            if (!entry.isObject())
                throw RecordError(QStringLiteral("an entry of the list is not an object"));
            records.append(read(entry.toObject()));
        }
    } catch (const std::exception &error) {
        return StaffReply::refused(Refusal::failed, errorText(error));
    }
    return StaffResult<QList<Record>>(records);
}

// The orders of a list the kiosk sent. One entry that cannot be read (a
// mistyped key, an amount sent as null) is left out and said on the console
// (once per entry and reason, not at every poll), so that one bad order
// never hides the others.
StaffResult<QList<Order>> ordersOf(const QJsonValue &value)
{
    if (!value.isArray())
        return StaffReply::refused(Refusal::failed, QStringLiteral("the answer is not a list"));
    QStringList unreadable;
    const QList<Order> orders = Order::listFromKioskJson(value.toArray(), &unreadable);
    static QSet<QString> told;
    for (const QString &entry : std::as_const(unreadable)) {
        if (!told.contains(entry)) {
            told.insert(entry);
            consoleLine(QStringLiteral("Order of the kiosk's list left out, it cannot be read: ") +
                        entry);
        }
    }
    return StaffResult<QList<Order>>(orders);
}

} // namespace

KioskStaffData::KioskStaffData(HttpClientService &client, QObject *parent)
    : StaffData(parent), m_client(client)
{
    connect(&m_client, &HttpClientService::ordersVersionChanged, this, &StaffData::ordersChanged);
    connect(&m_client, &HttpClientService::kioskIpChanged, this, &StaffData::sourceChanged);
}

KioskStaffData::~KioskStaffData()
{
    while (m_watchers > 0)
        watchOrders(false);
}

QCoro::Task<KioskStaffData::Read> KioskStaffData::call(QByteArray method, QString path,
                                                       QByteArray body, QByteArray contentType)
{
    const HttpClientService::Answer answer =
        co_await m_client.send(method, path, body, contentType);
    Read read;
    if (answer.trust == KioskTrust::notPaired) {
        // Nothing guarded leaves a device that is not paired with its kiosk.
        read.reply = StaffReply::refused(Refusal::unauthorized, answer.error);
    } else if (!answer.sent) {
        read.reply = StaffReply::unreachable(QStringLiteral("no kiosk address"));
    } else if (answer.failed) {
        read.reply = StaffReply::unreachable(answer.error);
    } else {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        if (answer.status != 200) {
            const QJsonObject refusal = document.object();
            const QString message = refusal.value(QStringLiteral("error")).toString();
            const QString why = refusal.value(QStringLiteral("reason")).toString();
            read.reply = StaffReply::refused(
                refusalOf(answer.status, why),
                message.isEmpty() ? QStringLiteral("HTTP %1").arg(answer.status) : message);
            if (answer.status == 401 && why == QLatin1String("pairingRequired"))
                emit pairingRequired();
            else if (answer.status == 401 && why == QLatin1String("signedOut"))
                emit accountSignedOut();
        } else if (error.error != QJsonParseError::NoError) {
            read.reply = StaffReply::refused(Refusal::failed, QStringLiteral("invalid JSON: ") +
                                                                  error.errorString());
        } else {
            read.value =
                document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        }
    }
    if (!read.reply.ok())
        consoleLine(
            QStringLiteral("Kiosk request failed: %1 %2: %3")
                .arg(QString::fromLatin1(method), path.section(u'?', 0, 0), read.reply.reason));
    co_return read;
}

QCoro::Task<StaffReply> KioskStaffData::post(QString path, QJsonObject body)
{
    const Read read = co_await call("POST", path, compact(body));
    co_return read.reply;
}

// ---- Catalogue ---------------------------------------------------------------

QCoro::Task<StaffResult<QList<Category>>> KioskStaffData::categories()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/categories"));
    if (!read.reply.ok())
        co_return read.reply;
    co_return listOf<Category>(read.value, &Category::fromJson);
}

QCoro::Task<StaffResult<QList<Product>>> KioskStaffData::products()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/products"));
    if (!read.reply.ok())
        co_return read.reply;
    co_return listOf<Product>(read.value, &Product::fromJson);
}

QCoro::Task<StaffReply> KioskStaffData::saveProduct(ProductChange change)
{
    const QString path = QStringLiteral("/api/products");
    co_return co_await post(path, change.toJson());
}

QCoro::Task<StaffReply> KioskStaffData::saveCategory(CategoryChange change)
{
    const QString path = QStringLiteral("/api/categories");
    co_return co_await post(path, change.toJson());
}

QCoro::Task<StaffReply> KioskStaffData::setProductAvailable(QString id, bool available)
{
    const QString path = QStringLiteral("/api/products/availability");
    const QJsonObject body{{QString::fromLatin1("id"), id},
                           {QString::fromLatin1("isAvailable"), available}};
    co_return co_await post(path, body);
}

QCoro::Task<StaffReply> KioskStaffData::deleteCategory(QString id)
{
    const QString path = QStringLiteral("/api/categories/delete");
    const QJsonObject body{{QString::fromLatin1("id"), id}};
    co_return co_await post(path, body);
}

QCoro::Task<StaffReply> KioskStaffData::deleteProduct(QString id)
{
    const QString path = QStringLiteral("/api/products/delete");
    const QJsonObject body{{QString::fromLatin1("id"), id}};
    co_return co_await post(path, body);
}

QCoro::Task<StaffResult<QString>> KioskStaffData::storePicture(QByteArray bytes,
                                                               QByteArray contentType)
{
    const Read read =
        co_await call("POST", QString::fromLatin1("/api/pictures"), bytes, contentType);
    if (!read.reply.ok())
        co_return read.reply;
    const QString path = read.value.toObject().value(QStringLiteral("imageUrl")).toString();
    if (path.isEmpty())
        co_return StaffReply::refused(Refusal::failed, QStringLiteral("an answer without a path"));
    co_return StaffResult<QString>(path);
}

QUrl KioskStaffData::pictureUrl(const QString &path) const
{
    // The kiosk's own pictures by their name; any other picture a record
    // carries (a menu imported with its pictures) by its path there.
    const QUrl stored = m_client.kioskPictureUrl(path);
    if (!stored.isEmpty() || path.isEmpty() || m_client.kioskIp().isEmpty() ||
        path.contains(QLatin1String("://")))
        return stored;
    // Over the pinned link once the device is paired, as its requests go.
    QUrl url;
    url.setScheme(m_client.isPaired() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_client.kioskIp());
    url.setPort(m_client.port());
    url.setPath(QStringLiteral("/api/pictures/file"));
    QUrlQuery query;
    // Every character that would end or split the value is escaped.
    query.addQueryItem(QStringLiteral("path"),
                       QString::fromUtf8(QUrl::toPercentEncoding(path, "/")));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

// ---- Orders ----------------------------------------------------------------

QCoro::Task<StaffResult<QList<Order>>> KioskStaffData::readOrders(QString path)
{
    const Read read = co_await call("GET", path);
    if (!read.reply.ok())
        co_return read.reply;
    co_return ordersOf(read.value);
}

QCoro::Task<StaffResult<QList<Order>>> KioskStaffData::openOrders()
{
    const QString path = QStringLiteral("/api/orders/open");
    co_return co_await readOrders(path);
}

QCoro::Task<StaffResult<QList<Order>>> KioskStaffData::latestOrders()
{
    const QString path = QStringLiteral("/api/orders");
    co_return co_await readOrders(path);
}

QCoro::Task<StaffResult<QList<Order>>> KioskStaffData::ordersBetween(QDateTime from, QDateTime to)
{
    QStringList query;
    if (from.isValid())
        query << QStringLiteral("from=") + encoded(iso_time::format(from));
    if (to.isValid())
        query << QStringLiteral("to=") + encoded(iso_time::format(to));
    // Without bounds the route answers the newest orders only: ask for all
    // from the beginning of time instead.
    if (query.isEmpty())
        query << QStringLiteral("to=") + encoded(QStringLiteral("9999-12-31T23:59:59"));
    const QString path = QStringLiteral("/api/orders?");
    co_return co_await readOrders(path + query.join(u'&'));
}

QCoro::Task<StaffReply> KioskStaffData::setOrderStatus(QString orderId, OrderStatus status)
{
    // The id is one path segment: characters that would end or split it
    // are escaped.
    const QString path =
        QStringLiteral("/api/orders/") + encoded(orderId) + QStringLiteral("/status");
    const QByteArray body = compact({{QStringLiteral("status"), statusName(status)}});
    const Read read = co_await call("PUT", path, body);
    co_return read.reply;
}

QCoro::Task<StaffReply> KioskStaffData::setOrderLineDone(QString orderId, QString lineId, bool done)
{
    const QString path = QStringLiteral("/api/orders/") + encoded(orderId) +
                         QStringLiteral("/lines/") + encoded(lineId) + QStringLiteral("/done");
    const QByteArray body = compact({{QStringLiteral("done"), done}});
    const Read read = co_await call("PUT", path, body);
    co_return read.reply;
}

QCoro::Task<StaffReply> KioskStaffData::reprintKitchenTicket(QString orderId)
{
    const QString path =
        QStringLiteral("/api/orders/") + encoded(orderId) + QStringLiteral("/reprint");
    const Read read = co_await call("POST", path, QByteArray("{}"));
    co_return read.reply;
}

QCoro::Task<StaffResult<PeriodStatistics>> KioskStaffData::statistics(QString period)
{
    const Read read =
        co_await call("GET", QString::fromLatin1("/api/statistics?period=") + encoded(period));
    if (!read.reply.ok())
        co_return read.reply;
    if (!read.value.isObject())
        co_return StaffReply::refused(Refusal::failed,
                                      QStringLiteral("the answer is not an object"));
    co_return StaffResult<PeriodStatistics>(PeriodStatistics::fromJson(read.value.toObject()));
}

// ---- Promotions ------------------------------------------------------------

QCoro::Task<StaffResult<QList<Promotion>>> KioskStaffData::promotions()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/promotions"));
    if (!read.reply.ok())
        co_return read.reply;
    // A row the kiosk holds but that cannot be read is shown as such.
    co_return listOf<Promotion>(read.value, [](const QJsonObject &row) {
        return Promotion::fromMapLenient(row.toVariantMap());
    });
}

QCoro::Task<StaffResult<Promotion>> KioskStaffData::createPromotion(Promotion promotion)
{
    // The row form the kiosk reads has every column: the id and times of a
    // new promotion are given here, its codes there.
    const QDateTime now = Clock::instance().now();
    if (promotion.id.isEmpty())
        promotion.id = makeId(QStringLiteral("promo_"));
    if (!promotion.createdAt.isValid())
        promotion.createdAt = now;
    if (!promotion.updatedAt.isValid())
        promotion.updatedAt = now;
    const Read read =
        co_await call("POST", QString::fromLatin1("/api/promotions"), compact(promotion.toJson()));
    if (!read.reply.ok())
        co_return read.reply;
    const QJsonValue stored = read.value.toObject().value(QStringLiteral("promotion"));
    if (stored.isObject()) {
        try {
            co_return StaffResult<Promotion>(Promotion::fromJson(stored.toObject()));
        } catch (const std::exception &error) {
            qCWarning(lcNetwork).noquote() << "stored promotion unreadable:" << errorText(error);
        }
    }
    co_return StaffResult<Promotion>(promotion);
}

QCoro::Task<StaffReply> KioskStaffData::updatePromotion(Promotion promotion)
{
    const QVariantMap row = promotion.toMap();
    QJsonObject body;
    for (const char *key : {"id", "name", "description", "type", "value", "product_id",
                            "category_id", "start_date", "end_date", "usage_limit"})
        body.insert(QLatin1String(key), QJsonValue::fromVariant(row.value(QLatin1String(key))));
    const QString path = QStringLiteral("/api/promotions/update");
    co_return co_await post(path, body);
}

QCoro::Task<StaffReply> KioskStaffData::setPromotionActive(QString id, bool active)
{
    const QString path = QStringLiteral("/api/promotions/switch");
    const QJsonObject body{{QString::fromLatin1("id"), id},
                           {QString::fromLatin1("isActive"), active}};
    co_return co_await post(path, body);
}

QCoro::Task<StaffReply> KioskStaffData::deletePromotion(QString id)
{
    const QString path = QStringLiteral("/api/promotions/delete");
    const QJsonObject body{{QString::fromLatin1("id"), id}};
    co_return co_await post(path, body);
}

// ---- The restaurant's details ---------------------------------------------------

QCoro::Task<StaffResult<RestaurantSettings>> KioskStaffData::restaurantSettings()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/restaurant"));
    if (!read.reply.ok())
        co_return read.reply;
    try {
        co_return StaffResult<RestaurantSettings>(
            RestaurantSettings::fromJson(read.value.toObject()));
    } catch (const std::exception &error) {
        co_return StaffReply::refused(Refusal::failed, errorText(error));
    }
}

QCoro::Task<StaffReply> KioskStaffData::saveRestaurantSettings(RestaurantSettings settings)
{
    const QString path = QStringLiteral("/api/restaurant");
    co_return co_await post(path, settings.toJson());
}

// ---- The cloud synchronisation ------------------------------------------------

QCoro::Task<StaffResult<SyncState>> KioskStaffData::syncState()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/sync"));
    if (!read.reply.ok())
        co_return read.reply;
    try {
        co_return StaffResult<SyncState>(SyncState::fromJson(read.value.toObject()));
    } catch (const std::exception &error) {
        co_return StaffReply::refused(Refusal::failed, errorText(error));
    }
}

QCoro::Task<StaffResult<int>> KioskStaffData::resendSetAside()
{
    const QString path = QStringLiteral("/api/sync/resend");
    const QByteArray body = QByteArrayLiteral("{}");
    const Read read = co_await call("POST", path, body);
    if (!read.reply.ok())
        co_return read.reply;
    const QJsonValue resent = read.value.toObject().value(QStringLiteral("resent"));
    if (!resent.isDouble())
        co_return StaffReply::refused(Refusal::failed, QStringLiteral("an answer without a count"));
    co_return StaffResult<int>(resent.toInt());
}

void KioskStaffData::watchOrders(bool watch)
{
    if (watch) {
        ++m_watchers;
        m_client.startWatchingOrders();
    } else if (m_watchers > 0) {
        --m_watchers;
        m_client.stopWatchingOrders();
    }
}

// ---- Accounts ------------------------------------------------------------------

namespace {

StaffResult<User> userOf(const QJsonValue &value)
{
    if (!value.isObject())
        return StaffReply::refused(Refusal::failed, QStringLiteral("the answer is not an object"));
    try {
        return StaffResult<User>(User::fromJson(value.toObject()));
    } catch (const std::exception &error) {
        return StaffReply::refused(Refusal::failed, errorText(error));
    }
}

} // namespace

QCoro::Task<StaffResult<User>> KioskStaffData::signIn(QString username, QString password)
{
    QByteArray body =
        compact({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    const Read read = co_await call("POST", QString::fromLatin1("/api/auth/signin"), body);
    body.fill('\0');
    if (!read.reply.ok())
        co_return read.reply;
    co_return userOf(read.value);
}

QCoro::Task<StaffReply> KioskStaffData::signOut()
{
    const QString path = QStringLiteral("/api/auth/signout");
    co_return co_await post(path, QJsonObject());
}

QCoro::Task<StaffResult<QList<User>>> KioskStaffData::users()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/users"));
    if (!read.reply.ok())
        co_return read.reply;
    co_return listOf<User>(read.value, &User::fromJson);
}

QCoro::Task<StaffResult<User>> KioskStaffData::createUser(User user, QString password)
{
    QJsonObject fields = user.toJson();
    fields.insert(QStringLiteral("password"), password);
    QByteArray body = compact(fields);
    const Read read = co_await call("POST", QString::fromLatin1("/api/users"), body);
    body.fill('\0');
    if (!read.reply.ok())
        co_return read.reply;
    co_return userOf(read.value);
}

QCoro::Task<StaffReply> KioskStaffData::updateUser(User user, std::optional<QString> newPassword)
{
    QJsonObject fields = user.toJson();
    // The kiosk keeps the account's id and creation time.
    fields.remove(QStringLiteral("id"));
    fields.remove(QStringLiteral("createdAt"));
    if (newPassword)
        fields.insert(QStringLiteral("password"), *newPassword);
    QByteArray body = compact(fields);
    const QString path = QStringLiteral("/api/users/") + encoded(user.id);
    const Read read = co_await call("PUT", path, body);
    body.fill('\0');
    co_return read.reply;
}

// ---- Paired devices -----------------------------------------------------------

QCoro::Task<StaffResult<QList<PairedDevice>>> KioskStaffData::pairedDevices()
{
    const Read read = co_await call("GET", QString::fromLatin1("/api/devices"));
    if (!read.reply.ok())
        co_return read.reply;
    co_return listOf<PairedDevice>(read.value, &PairedDevice::fromJson);
}

QCoro::Task<StaffReply> KioskStaffData::revokeDevice(QString id)
{
    const QString path = QStringLiteral("/api/devices/revoke");
    const QJsonObject body{{QString::fromLatin1("id"), id}};
    co_return co_await post(path, body);
}

} // namespace velmo
