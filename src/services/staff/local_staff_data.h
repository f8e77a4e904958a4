#pragma once

#include "services/staff/picture_store.h"
#include "services/staff/staff_data.h"

#include <optional>

namespace velmo {

class DatabaseService;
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
// pictures folder.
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
    void watchOrders(bool) override {}

private:
    SettingsStore &settings() const;

    DatabaseService &m_database;
    SettingsStore *m_settings;
    PictureStore m_pictures;
    int m_ordersListener = 0;
};

} // namespace velmo
