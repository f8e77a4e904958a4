#pragma once

#include "models/category.h"
#include "models/order.h"
#include "models/order_status.h"
#include "models/period_statistics.h"
#include "models/product.h"
#include "models/promotion.h"
#include "services/database/order_store.h"
#include "services/database/sqlite.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QObject;
class QThread;

namespace velmo {

// Owner of the process's connection to the database file (catalogue, orders,
// promotions, and the accounts and audit tables of their own services).
// Closed until the first call of database(); open from then on. The
// operations are a front over the stores that hold their statements
// (schema_upgrade, CatalogueStore, OrderStore, PromotionStore), each of
// which works on any connection to the file.
//
// The data-access operations run synchronously on the caller's thread (the
// event loop's), each through database() and with bound parameters. None
// catches errors: sql::DatabaseError (constraint, busy file, closed
// connection) and RecordError (a row of unexpected types, which fails the
// whole list) reach the caller. "Now" is Clock::instance().now() as
// ISO-8601 text, taken once per operation.
//
// One connection per thread: the thread that made the service (the event
// loop's) has the one described at database(), whose open brings the schema
// up to date; any other thread that calls an operation (the kiosk API's
// workers) gets a connection of its own to the same file on its first call,
// opened with the connection settings (WAL, busy time-out) and no schema
// work, and closed when that thread ends. Readers of different threads run
// side by side; writes stay one at a time (IMMEDIATE transactions and the
// busy time-out).
class DatabaseService
{
public:
    // The process-wide service on paths::databaseFile(), created on first use.
    static DatabaseService &instance();

    // A service on a file of its own (tests).
    explicit DatabaseService(QString filePath);
    DatabaseService(const DatabaseService &) = delete;
    DatabaseService &operator=(const DatabaseService &) = delete;
    ~DatabaseService();

    // The open connection. The first call creates the file's directory,
    // opens the file and brings its schema to version 2; a failure throws
    // sql::DatabaseError and leaves the service closed, so the next call
    // tries again. A file of an older version, whose catalogue, orders and
    // promotions are dropped, is first copied with SQLite's backup to a new
    // "<name>.v<version>-<yyyyMMdd-HHmmss>.bak" beside it (never over an
    // existing file) and a console line says where; when that copy fails the
    // open fails with the reason and the file is left as it was. Every open
    // adds what version 2 gained later when it is missing: the orders'
    // "number" and "content_hash" columns, the number counter and the
    // kitchen tickets' queue. A file that fails SQLite's quick check or
    // cannot be written is refused, left as it is; a zero-byte file is kept
    // aside and a new one made (see schema_upgrade::open). The open runs
    // synchronously, so every caller gets the one connection kept here.
    sql::Connection &database();

    // The path under which an empty (zero-byte) database file was kept when
    // this service opened the file, given once: the caller writes it down
    // (the audit log, once it exists).
    std::optional<QString> takeEmptyFileKeptAs() { return std::exchange(m_emptyFileKeptAs, {}); }

    // Opens the file now, so that start-up stops on a database failure.
    void initialize();

    QString filePath() const { return m_filePath; }

    // Changes whenever the file's data may have changed, as the calling
    // thread's connection sees it: a write through that connection (its
    // count of changed rows) or a commit by any other connection to the same
    // file, of this process or another (SQLite's data version). Equal stamps
    // of one thread mean that what that thread read in between can still be
    // used; stamps of two threads are not to be compared.
    std::pair<qint64, qint64> changeStamp();

    // Called after each change of the orders made through this service is
    // committed (an order stored, an order's status set), on the thread that
    // made the service: at once when the change was made there, else queued
    // to it. Returns the handle that removeOrdersListener() takes; listeners
    // are added and removed on that thread. Every change also reaches
    // OrderChanges, which the whole process hears.
    int addOrdersListener(std::function<void()> listener);
    void removeOrdersListener(int handle);

    // ---- Catalogue --------------------------------------------------------

    // All categories, "sort_order ASC".
    QList<Category> getCategories();
    // All products, available or not, "name_fr ASC". Products come with
    // their option groups and allergens.
    QList<Product> getAllProducts();
    // One product or category by id, available or not.
    std::optional<Product> getProduct(const QString &id);
    std::optional<Category> getCategory(const QString &id);
    // Whether a product or a category has this picture path.
    bool isMenuPicture(const QString &path);
    // Available products of a category, in storage order.
    QList<Product> getProductsByCategory(const QString &categoryId);
    // The menu's tiles of a category: its available products without their
    // groups and allergens, each with whether it has option groups.
    QList<std::pair<Product, bool>> getProductTiles(const QString &categoryId);
    // The available meals that offer `productId` among their options, with
    // their groups and allergens, by French name (an indexed lookup).
    QList<Product> getMealsOffering(const QString &productId);
    // The stored picture paths of these products, by id.
    QHash<QString, QString> getProductImages(const QStringList &productIds);
    // Those of these products that are stored and unavailable (sold out).
    QSet<QString> getUnavailableProducts(const QStringList &productIds);
    // The available product with this barcode, if any.
    std::optional<Product> getProductByBarcode(const QString &barcode);
    // Updates the product when its id is stored (availability, barcode and
    // created_at kept; image_url kept when imageUrl is none), otherwise
    // inserts it available, with image_url imageUrl or "" and no barcode.
    void saveProduct(const QString &id, const QString &nameFr, const QString &nameEn,
                     const QString &nameAr, const QString &descriptionFr,
                     const QString &descriptionEn, const QString &descriptionAr, double price,
                     const QString &categoryId,
                     const std::optional<QString> &imageUrl = std::nullopt);
    // The same with the product's picture (as it is: empty for none), its
    // option groups and allergens, which replace the stored ones.
    void saveProduct(const Product &product);
    // As saveProduct: update (image_url kept when none) or insert.
    void saveCategory(const QString &id, const QString &nameFr, const QString &nameEn,
                      const QString &nameAr, int sortOrder,
                      const std::optional<QString> &imageUrl = std::nullopt);
    void updateProductAvailability(const QString &productId, bool isAvailable);
    // With its option groups and allergens.
    void deleteProduct(const QString &id);
    // Its products stay.
    void deleteCategory(const QString &id);

    // ---- Orders -----------------------------------------------------------

    // Stores the order as storeOrder() does; returns its id.
    QString createOrder(const Order &order);
    // Stores the order and its lines in one transaction, created_at and
    // updated_at = now (not order.createdAt), with the next short number of
    // the day (1, 2, 3... from local midnight; never given twice on a day in
    // this file, also after a restart or once its order was deleted; any
    // number the order carried is not used; a clock set back across
    // midnight goes on with the numbers of the later day). In the same
    // transaction the promotion of order.discount, when set, counts one use
    // (none when its id names no promotion), the kitchen ticket's row is
    // queued (kitchen_ticket_queue), and, while a cloud back-office is
    // configured ("cloud/base_url"), the stored order's kiosk form is queued
    // for it (sync_queue). Returns the order as stored: its number, and the
    // time of storing as createdAt.
    //
    // The same order again (an id already stored with the same content:
    // Order::contentHash) stores nothing a second time and returns the
    // order as stored then. Another order under a stored id throws
    // OrderConflict; any other failing insert (two lines of one product, a
    // queue row) rolls everything back, number and use included, and throws.
    Order storeOrder(const Order &order);
    // The same, telling whether the order was stored before.
    StoredOrder storeOrderOnce(const Order &order);
    // At most 100 orders, "created_at DESC". A status filters by status only
    // (the restaurant is then ignored); else a restaurant filters by
    // restaurant; else all. Lines in storage order, read for all the orders
    // in one query.
    QList<Order> getOrders(const std::optional<QString> &restaurantId = std::nullopt,
                           const std::optional<OrderStatus> &status = std::nullopt);
    // Every open order (pending, preparing, ready), however old and however
    // many, "created_at ASC" (the longest waiting first); lines as getOrders.
    QList<Order> getOpenOrders();
    // Every order whose created_at lies in [from, to) (a bound left out does
    // not limit), "created_at DESC", with no count limit; lines as getOrders.
    QList<Order> getOrdersBetween(const std::optional<QDateTime> &from,
                                  const std::optional<QDateTime> &to);

    // Sales figures over the orders created strictly after `start`, computed
    // with SQL aggregates over all of them: sales are the completed orders,
    // open orders the pending, preparing and ready ones, cancelled orders
    // count only as such. Best sellers: equal quantities in the order the
    // names are first met, the orders taken newest first and their lines in
    // storage order.
    using PeriodStatistics = velmo::PeriodStatistics;
    PeriodStatistics getStatisticsAfter(const QDateTime &start);

    // Sets the status; returns whether an order has this id (nothing is
    // changed when none has). Setting the status an order already has
    // changes nothing and returns true. While a cloud back-office is
    // configured, a change of a stored order queues {"status", "updatedAt"}
    // for it in the same transaction.
    bool updateOrderStatus(const QString &orderId, OrderStatus status);
    // Crosses a line of the order off or back (OrderStore::setLineDone: the
    // order is ready once all its lines are done); returns whether the order
    // has a line of this id.
    bool setOrderLineDone(const QString &orderId, const QString &lineId, bool done);
    // Queues a copy of the order's kitchen ticket, printed by the receipt
    // service that follows this file's orders; whether the order exists.
    bool queueKitchenCopy(const QString &orderId);

    // ---- Promotions (row maps: column name → value, every column) ----------

    // "created_at DESC".
    QList<QVariantMap> getAllPromotions();
    std::optional<QVariantMap> getPromotion(const QString &id);
    // Active or not.
    std::optional<QVariantMap> getPromotionByBarcode(const QString &barcode);
    // Active promotions only.
    std::optional<QVariantMap> getPromotionByCode(const QString &code);
    // Inserts the row map's columns (any subset of the promotions table's,
    // "code" included; an unknown key throws DatabaseError). A barcode or
    // code already used fails on the unique constraint. A value its type
    // cannot use (promotionValueError) throws DatabaseError
    // (SQLITE_CONSTRAINT_CHECK) with the reason, and nothing is stored.
    void createPromotion(const QVariantMap &promotion);
    void createPromotion(const Promotion &promotion) { createPromotion(promotion.toMap()); }
    // Sets every column of the row map, id included, where id = its "id".
    // The record's row form has no "code", so the stored code stays. A type
    // and value (the row's, else the stored ones) that promotionValueError
    // refuses throw as for createPromotion, unless that pair is the one
    // already stored.
    void updatePromotion(const QVariantMap &promotion);
    void updatePromotion(const Promotion &promotion) { updatePromotion(promotion.toMap()); }
    void deletePromotion(const QString &id);
    // usage_count + 1; nothing, and no error, when no promotion has this id.
    void incrementPromotionUsage(const QString &id);

    // Most orders getOrders() returns.
    static constexpr int kOrderListLimit = 100;

private:
    void _ordersChanged();
    void _callOrdersListeners();
    // The connection of a thread other than the one that made the service.
    sql::Connection &_threadConnection();

    // The file's key for OrderChanges.
    QString m_changesKey;
    // Unique in the process: names this service's connections of other
    // threads (an address can be used again).
    quint64 m_serial = 0;
    QThread *m_ownerThread = nullptr;
    // Set once the schema is up to date, by the first open of any thread.
    std::atomic<bool> m_schemaReady = false;
    std::mutex m_openMutex;
    // Lives on the thread that made the service: listeners of changes made
    // on other threads are called through it.
    std::unique_ptr<QObject> m_ownerContext;

    QString m_filePath;
    std::unique_ptr<sql::Connection> m_connection;
    std::optional<QString> m_emptyFileKeptAs;
    std::map<int, std::function<void()>> m_ordersListeners;
    int m_nextOrdersListener = 0;
};

} // namespace velmo
