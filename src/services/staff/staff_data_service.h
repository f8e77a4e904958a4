#pragma once

#include "services/staff/staff_data.h"

#include <memory>

namespace velmo {

class HttpClientService;
class KioskStaffData;
class LocalStaffData;

// The staff data a device's screens use: the kiosk's, through its API, as
// soon as the device was given a kiosk (the client has a kiosk address, or
// one is remembered from an earlier start); this device's own stores only
// on a device that was never given one, such as the kiosk itself. The
// choice is made at each request, so a device that finds its kiosk later
// moves to it; sourceChanged() tells the screens to read again.
//
// Once a kiosk was given, nothing falls back to the device's own data: a
// kiosk that does not answer is unreachable, and nothing is stored
// anywhere else.
class StaffDataService : public StaffData
{
    Q_OBJECT

public:
    // The process-wide selection on the process-wide client and database.
    static StaffDataService &instance();

    StaffDataService(KioskStaffData &kiosk, LocalStaffData &local, QObject *parent = nullptr);
    ~StaffDataService() override;

    // The one in use now.
    StaffData &current() const;
    bool kioskGiven() const;

    bool isLocal() const override;
    QCoro::Task<StaffResult<QList<Category>>> categories() override;
    QCoro::Task<StaffResult<QList<Product>>> products() override;
    QCoro::Task<StaffReply> saveProduct(ProductChange change) override;
    QCoro::Task<StaffReply> saveCategory(CategoryChange change) override;
    QCoro::Task<StaffReply> setProductAvailable(QString id, bool available) override;
    QCoro::Task<StaffReply> deleteCategory(QString id) override;
    QCoro::Task<StaffReply> deleteProduct(QString id) override;
    QCoro::Task<StaffResult<QString>> storePicture(QByteArray bytes,
                                                   QByteArray contentType) override;
    QUrl pictureUrl(const QString &path) const override;
    QCoro::Task<StaffResult<QList<Order>>> openOrders() override;
    QCoro::Task<StaffResult<QList<Order>>> latestOrders() override;
    QCoro::Task<StaffResult<QList<Order>>> ordersBetween(QDateTime from, QDateTime to) override;
    QCoro::Task<StaffReply> setOrderStatus(QString orderId, OrderStatus status) override;
    QCoro::Task<StaffReply> setOrderLineDone(QString orderId, QString lineId, bool done) override;
    QCoro::Task<StaffReply> reprintKitchenTicket(QString orderId) override;
    QCoro::Task<StaffResult<PeriodStatistics>> statistics(QString period) override;
    QCoro::Task<StaffResult<QList<Promotion>>> promotions() override;
    QCoro::Task<StaffResult<Promotion>> createPromotion(Promotion promotion) override;
    QCoro::Task<StaffReply> updatePromotion(Promotion promotion) override;
    QCoro::Task<StaffReply> setPromotionActive(QString id, bool active) override;
    QCoro::Task<StaffReply> deletePromotion(QString id) override;
    QCoro::Task<StaffResult<RestaurantSettings>> restaurantSettings() override;
    QCoro::Task<StaffReply> saveRestaurantSettings(RestaurantSettings settings) override;
    QCoro::Task<StaffResult<SyncState>> syncState() override;
    QCoro::Task<StaffResult<int>> resendSetAside() override;
    QCoro::Task<StaffResult<User>> signIn(QString username, QString password) override;
    QCoro::Task<StaffReply> signOut() override;
    QCoro::Task<StaffResult<QList<User>>> users() override;
    QCoro::Task<StaffResult<User>> createUser(User user, QString password) override;
    QCoro::Task<StaffReply> updateUser(User user, std::optional<QString> newPassword) override;
    QCoro::Task<StaffResult<QList<PairedDevice>>> pairedDevices() override;
    QCoro::Task<StaffReply> revokeDevice(QString id) override;
    void watchOrders(bool watch) override;

private:
    void checkSource();

    KioskStaffData &m_kiosk;
    LocalStaffData &m_local;
    bool m_wasLocal = true;
    int m_watchers = 0;
};

} // namespace velmo
