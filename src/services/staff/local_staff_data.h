#pragma once

#include "services/staff/picture_store.h"
#include "services/staff/staff_data.h"
#include "services/trust/attempt_limiter.h"

#include <memory>
#include <optional>

namespace velmo {

class AuthService;
class DatabaseService;
class PairedDevices;
class SettingsStore;

// The staff data of this device's own stores: its database file (catalogue,
// orders, promotions), its settings store (the restaurant's details) and its
// pictures folder. On the kiosk it is what the API serves, through the same
// synchronous operations (the ...Now() forms); on a staff device that was
// never given a kiosk it is what the screens show, as this device's own
// data.
//
// The rules of what may be stored live here, so that the kiosk's API and a
// local screen refuse the same things: a product or category change that
// cannot be applied, a promotion whose value its type cannot use, whose
// end lies before its start or whose usage limit is negative, restaurant
// details without a name or with pictures that are not files of the
// pictures folder, an account without a user name or a plausible e-mail,
// a password shorter than kMinimumPasswordLength, the last active
// administrator switched off or given another role.
//
// The accounts are those of the users table (an AuthService on the same
// database); a sign-in here checks the user name and password only and
// keeps no session: the kiosk's API binds the account to the calling
// device (PairedDevices), the screens keep their own. Five wrong passwords
// for one user name within a minute refuse that name for a minute
// (tooManyAttempts).
class LocalStaffData : public StaffData
{
    Q_OBJECT

public:
    // On these stores; settings null: the process-wide store; pictures:
    // "<data dir>/pictures" unless set.
    explicit LocalStaffData(DatabaseService &database, SettingsStore *settings = nullptr,
                            QObject *parent = nullptr);
    ~LocalStaffData() override;

    DatabaseService &database() const { return m_database; }
    // The accounts' service on this database (tests lower its hashing
    // cost).
    AuthService &accounts() const { return *m_auth; }
    // The staff devices paired with this device (the kiosk).
    PairedDevices &devices() const { return *m_devices; }
    // The wrong passwords of sign-in, per user name.
    AttemptLimiter &passwordAttempts() { return m_passwordAttempts; }
    PictureStore &pictures() { return m_pictures; }
    const PictureStore &pictures() const { return m_pictures; }

    bool isLocal() const override { return true; }

    // ---- The same operations, answered at once.
    StaffResult<QList<Category>> categoriesNow();
    StaffResult<QList<Product>> productsNow();
    // The products of one category, available ones only (the kiosk's menu).
    StaffResult<QList<Product>> productsOfCategoryNow(const QString &categoryId);
    StaffReply saveProductNow(const ProductChange &change);
    StaffReply saveCategoryNow(const CategoryChange &change);
    StaffReply setProductAvailableNow(const QString &id, bool available);
    StaffReply deleteCategoryNow(const QString &id);
    StaffReply deleteProductNow(const QString &id);
    StaffResult<QString> storePictureNow(const QByteArray &bytes, const QByteArray &contentType);
    // A picture of this device's menu or restaurant details by the path a
    // record carries: a picture of the store, or a file that a product, a
    // category or the details name and that reads as a picture
    // (PictureStore::readFile). Any other path is not found: nothing else
    // of the device is ever read this way.
    StaffResult<PictureStore::Picture> recordPictureNow(const QString &path);
    StaffResult<QList<Order>> openOrdersNow();
    StaffResult<QList<Order>> latestOrdersNow(std::optional<OrderStatus> status = std::nullopt);
    // Either bound may be left out; a start after the end is refused.
    StaffResult<QList<Order>> ordersBetweenNow(const std::optional<QDateTime> &from,
                                               const std::optional<QDateTime> &to);
    StaffReply setOrderStatusNow(const QString &orderId, OrderStatus status);
    StaffReply setOrderLineDoneNow(const QString &orderId, const QString &lineId, bool done);
    StaffReply reprintKitchenTicketNow(const QString &orderId);
    // Takes an order sent to the kiosk: refused (invalid) with the reason
    // when it breaks the rules of Order::placementProblem, before anything
    // is stored; else stored (DatabaseService::storeOrderOnce) and given
    // back as stored. The same order sent again (a client that lost the
    // answer) is done again with the stored order; another order under a
    // stored id is refused as a conflict.
    StaffResult<Order> placeOrderNow(const Order &order);
    StaffResult<PeriodStatistics> statisticsNow(const QString &period);
    StaffResult<QList<Promotion>> promotionsNow();
    StaffResult<Promotion> createPromotionNow(Promotion promotion);
    StaffReply updatePromotionNow(const Promotion &promotion);
    StaffReply setPromotionActiveNow(const QString &id, bool active);
    StaffReply deletePromotionNow(const QString &id);
    StaffResult<RestaurantSettings> restaurantSettingsNow();
    StaffReply saveRestaurantSettingsNow(RestaurantSettings settings);
    // The queue's counts and set-aside rows, with the last error and next
    // attempt of the synchronisation started on this database, if any.
    StaffResult<SyncState> syncStateNow();
    // The set-aside rows back in the queue; the synchronisation started on
    // this database runs a pass.
    StaffResult<int> resendSetAsideNow();

    // The user name is taken without surrounding spaces.
    StaffResult<User> signInNow(const QString &username, const QString &password);
    StaffResult<QList<User>> usersNow();
    // The account with this id (notFound when none).
    StaffResult<User> userNow(const QString &id);
    StaffResult<User> createUserNow(User user, const QString &password);
    StaffReply updateUserNow(const User &user, const std::optional<QString> &newPassword);
    StaffResult<QList<PairedDevice>> pairedDevicesNow();
    StaffReply revokeDeviceNow(const QString &id);

    // Why a promotion cannot be stored, or none.
    static std::optional<QString> promotionProblem(const Promotion &promotion);

    // ---- StaffData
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
    void watchOrders(bool) override {}

private:
    SettingsStore &settings() const;
    // Why the account cannot be stored (a password given only when it
    // changes), or none.
    static std::optional<QString> userProblem(const User &user,
                                              const std::optional<QString> &password);
    // The store's refusal of a user name or e-mail used by another
    // account, as a conflict.
    template <typename Operation> auto accountWrite(Operation operation) -> decltype(operation());

    DatabaseService &m_database;
    SettingsStore *m_settings;
    PictureStore m_pictures;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<PairedDevices> m_devices;
    AttemptLimiter m_passwordAttempts;
    int m_ordersListener = 0;
};

} // namespace velmo
