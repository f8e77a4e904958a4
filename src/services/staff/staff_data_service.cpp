/*
 * Forwards each staff request to one of two data sources, the kiosk's or this device's own, and
 * passes their signals on to the screens. Requests go through current(), which asks kioskGiven()
 * anew, so no pointer to the chosen side is kept. The state held is m_wasLocal, the side chosen at
 * the last check, and m_watchers, the number of order watches open. A source change reported by
 * the kiosk data leads to checkSource(), which hands the order watch over before it emits
 * sourceChanged(). Both sources are held by reference and have to outlive the service, whose
 * destructor still calls them.
 */
#include "services/staff/staff_data_service.h"

#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"

namespace velmo {

// Built on the first call and never deleted, so the two sources stay valid for as long as the
// service that refers to them, and the destructor's release of watches does not run for this
// object.
StaffDataService &StaffDataService::instance()
{
    static auto *kiosk = new KioskStaffData(HttpClientService::instance());
    static auto *local = new LocalStaffData(DatabaseService::instance());
    static auto *service = new StaffDataService(*kiosk, *local);
    return *service;
}

StaffDataService::StaffDataService(KioskStaffData &kiosk, LocalStaffData &local, QObject *parent)
    : StaffData(parent), m_kiosk(kiosk), m_local(local)
{
    // Records the side chosen at start without emitting anything, so that the first checkSource()
    // has a side to compare with.
    m_wasLocal = !kioskGiven();
    for (StaffData *data :
         {static_cast<StaffData *>(&m_kiosk), static_cast<StaffData *>(&m_local)}) {
        // Both sides stay connected and the choice is tested when the signal arrives: a change on
        // the side not in use is dropped, and no reconnecting is needed when the choice moves.
        connect(data, &StaffData::ordersChanged, this, [this, data] {
            if (&current() == data)
                emit ordersChanged();
        });
    }
    // The kiosk's refusals of this device's token or account.
    connect(&m_kiosk, &StaffData::pairingRequired, this, &StaffData::pairingRequired);
    connect(&m_kiosk, &StaffData::accountSignedOut, this, &StaffData::accountSignedOut);
    // Another kiosk address: the kiosk data's own source changes, and the
    // choice may change with it.
    connect(&m_kiosk, &StaffData::sourceChanged, this, &StaffDataService::checkSource);
}

StaffDataService::~StaffDataService()
{
    // Each pass gives back one watch and lowers m_watchers by one, so the loop ends at zero.
    while (m_watchers > 0)
        watchOrders(false);
}

bool StaffDataService::kioskGiven() const
{
    // An address in the client settles the question; the remembered one is looked up only for a
    // client that has none.
    if (!m_kiosk.client().kioskIp().isEmpty())
        return true;
    return NetworkDetectionService::rememberedAddress().has_value();
}

StaffData &StaffDataService::current() const
{
    if (kioskGiven())
        return m_kiosk;
    return m_local;
}

void StaffDataService::checkSource()
{
    const bool local = !kioskGiven();
    if (local != m_wasLocal && m_watchers > 0) {
        // The watch follows the data in use.
        (m_wasLocal ? static_cast<StaffData &>(m_local) : m_kiosk).watchOrders(false);
        (local ? static_cast<StaffData &>(m_local) : m_kiosk).watchOrders(true);
    }
    // Changed only after the hand-over, which reads the old value to find the side to release.
    m_wasLocal = local;
    // Emitted even when the side is the same, since another kiosk address also means other data.
    emit sourceChanged();
}

void StaffDataService::watchOrders(bool watch)
{
    // A release without an open watch is ignored, which keeps m_watchers from going below zero:
    // true, false, false ends at 0 and forwards two calls.
    if (!watch && m_watchers == 0)
        return;
    m_watchers += watch ? 1 : -1;
    current().watchOrders(watch);
}

bool StaffDataService::isLocal() const
{
    return current().isLocal();
}

QUrl StaffDataService::pictureUrl(const QString &path) const
{
    return current().pictureUrl(path);
}

// Each request goes to the data in use when it is made; the choice is read
// once, before the request leaves.
QCoro::Task<StaffResult<QList<Category>>> StaffDataService::categories()
{
    co_return co_await current().categories();
}

QCoro::Task<StaffResult<QList<Product>>> StaffDataService::products()
{
    co_return co_await current().products();
}

// The change is taken by value, so the coroutine owns it across the wait and can move it on,
// whatever becomes of the caller's object.
QCoro::Task<StaffReply> StaffDataService::saveProduct(ProductChange change)
{
    co_return co_await current().saveProduct(std::move(change));
}

QCoro::Task<StaffReply> StaffDataService::saveCategory(CategoryChange change)
{
    co_return co_await current().saveCategory(std::move(change));
}

QCoro::Task<StaffReply> StaffDataService::setProductAvailable(QString id, bool available)
{
    co_return co_await current().setProductAvailable(id, available);
}

QCoro::Task<StaffReply> StaffDataService::deleteCategory(QString id)
{
    co_return co_await current().deleteCategory(id);
}

QCoro::Task<StaffReply> StaffDataService::deleteProduct(QString id)
{
    co_return co_await current().deleteProduct(id);
}

QCoro::Task<StaffResult<QString>> StaffDataService::storePicture(QByteArray bytes,
                                                                 QByteArray contentType)
{
    co_return co_await current().storePicture(bytes, contentType);
}

QCoro::Task<StaffResult<QList<Order>>> StaffDataService::openOrders()
{
    co_return co_await current().openOrders();
}

QCoro::Task<StaffResult<QList<Order>>> StaffDataService::latestOrders()
{
    co_return co_await current().latestOrders();
}

QCoro::Task<StaffResult<QList<Order>>> StaffDataService::ordersBetween(QDateTime from, QDateTime to)
{
    co_return co_await current().ordersBetween(from, to);
}

// No ordersChanged() is emitted here; screens hear of the new status through this service only if
// the data in use reports it over the connection made in the constructor.
QCoro::Task<StaffReply> StaffDataService::setOrderStatus(QString orderId, OrderStatus status)
{
    co_return co_await current().setOrderStatus(orderId, status);
}

QCoro::Task<StaffReply> StaffDataService::setOrderLineDone(QString orderId, QString lineId,
                                                           bool done)
{
    co_return co_await current().setOrderLineDone(orderId, lineId, done);
}

QCoro::Task<StaffReply> StaffDataService::reprintKitchenTicket(QString orderId)
{
    co_return co_await current().reprintKitchenTicket(orderId);
}

QCoro::Task<StaffResult<PeriodStatistics>> StaffDataService::statistics(QString period)
{
    co_return co_await current().statistics(period);
}

QCoro::Task<StaffResult<QList<Promotion>>> StaffDataService::promotions()
{
    co_return co_await current().promotions();
}

QCoro::Task<StaffResult<Promotion>> StaffDataService::createPromotion(Promotion promotion)
{
    co_return co_await current().createPromotion(std::move(promotion));
}

QCoro::Task<StaffReply> StaffDataService::updatePromotion(Promotion promotion)
{
    co_return co_await current().updatePromotion(std::move(promotion));
}

QCoro::Task<StaffReply> StaffDataService::setPromotionActive(QString id, bool active)
{
    co_return co_await current().setPromotionActive(id, active);
}

QCoro::Task<StaffReply> StaffDataService::deletePromotion(QString id)
{
    co_return co_await current().deletePromotion(id);
}

QCoro::Task<StaffResult<RestaurantSettings>> StaffDataService::restaurantSettings()
{
    co_return co_await current().restaurantSettings();
}

QCoro::Task<StaffReply> StaffDataService::saveRestaurantSettings(RestaurantSettings settings)
{
    co_return co_await current().saveRestaurantSettings(std::move(settings));
}

QCoro::Task<StaffResult<SyncState>> StaffDataService::syncState()
{
    co_return co_await current().syncState();
}

QCoro::Task<StaffResult<int>> StaffDataService::resendSetAside()
{
    co_return co_await current().resendSetAside();
}

QCoro::Task<StaffResult<User>> StaffDataService::signIn(QString username, QString password)
{
    co_return co_await current().signIn(username, password);
}

QCoro::Task<StaffReply> StaffDataService::signOut()
{
    co_return co_await current().signOut();
}

QCoro::Task<StaffResult<QList<User>>> StaffDataService::users()
{
    co_return co_await current().users();
}

QCoro::Task<StaffResult<User>> StaffDataService::createUser(User user, QString password)
{
    co_return co_await current().createUser(std::move(user), password);
}

// An absent newPassword is passed on as absent, so it stays distinct from an empty text.
QCoro::Task<StaffReply> StaffDataService::updateUser(User user, std::optional<QString> newPassword)
{
    co_return co_await current().updateUser(std::move(user), newPassword);
}

QCoro::Task<StaffResult<QList<PairedDevice>>> StaffDataService::pairedDevices()
{
    co_return co_await current().pairedDevices();
}

QCoro::Task<StaffReply> StaffDataService::revokeDevice(QString id)
{
    co_return co_await current().revokeDevice(id);
}

} // namespace velmo
