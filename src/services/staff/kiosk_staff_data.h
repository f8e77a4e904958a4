#pragma once

#include "services/staff/staff_data.h"

namespace velmo {

class HttpClientService;

// The staff data of the kiosk, through its API (the client's kiosk
// address). A request that gets no answer, or that leaves without a kiosk
// address, is unreachable: nothing was read or stored. An answer other than
// 200 is a refusal with the kiosk's own error text (400 invalid, 404 not
// found, 409 conflict, 413 too large, 415 unsupported type, 401 signedOut
// when its reason says so and unauthorized otherwise, 403 forbidden, 429
// too many attempts, anything else failed); an answer of 200 that cannot be
// read is refused as failed. A 401 "pairingRequired" also emits
// pairingRequired(), a 401 "signedOut" accountSignedOut().
class KioskStaffData : public StaffData
{
    Q_OBJECT

public:
    explicit KioskStaffData(HttpClientService &client, QObject *parent = nullptr);
    ~KioskStaffData() override;

    HttpClientService &client() const { return m_client; }

    bool isLocal() const override { return false; }

    QCoro::Task<StaffResult<QList<Category>>> categories() override;
    QCoro::Task<StaffResult<QList<Product>>> products() override;
    QCoro::Task<StaffReply> saveProduct(ProductChange change) override;
    QCoro::Task<StaffReply> saveCategory(CategoryChange change) override;
    QCoro::Task<StaffReply> setProductAvailable(QString id, bool available) override;
    QCoro::Task<StaffReply> deleteCategory(QString id) override;
    QCoro::Task<StaffReply> deleteProduct(QString id) override;
    QCoro::Task<StaffResult<QString>> storePicture(QByteArray bytes,
                                                   QByteArray contentType) override;
    // The kiosk's address of one of its pictures (GET /api/pictures/<name>).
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
    struct Read
    {
        StaffReply reply;
        QJsonValue value; // the decoded answer of a 200
    };
    QCoro::Task<Read> call(QByteArray method, QString path, QByteArray body = {},
                           QByteArray contentType = {});
    QCoro::Task<StaffReply> post(QString path, QJsonObject body);
    QCoro::Task<StaffResult<QList<Order>>> readOrders(QString path);

    HttpClientService &m_client;
    int m_watchers = 0;
};

} // namespace velmo
