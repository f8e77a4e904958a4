/*
 * Gives each thread its own SQLite connection to one database file and passes every catalogue,
 * order and promotion call to a temporary store built on that connection. All calls start at
 * database(), which returns the owner thread's connection or the calling thread's own, opening it
 * on first need; the first successful open brings the schema up to date while the others wait.
 * Order writes that took effect then go through _ordersChanged(), which informs OrderChanges and
 * runs this service's listeners on the owner thread. Catalogue and promotion writes call no
 * listener here; a reader notices them by comparing changeStamp() values.
 */
#include "services/database/database_service.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "services/database/catalogue_store.h"
#include "services/database/order_changes.h"
#include "services/database/order_store.h"
#include "services/database/promotion_store.h"
#include "services/database/schema.h"
#include "services/database/schema_upgrade.h"
#include "services/database/sql_rows.h"

#include <QObject>
#include <QThread>
#include <unordered_map>

namespace velmo {

// The thread that makes the first call becomes the owner thread for good, so the first call has to
// come from the thread that runs the event loop.
DatabaseService &DatabaseService::instance()
{
    static DatabaseService service(paths::databaseFile());
    return service;
}

namespace {

// The connections a thread other than a service's owner has opened, by the
// service's serial; closed when the thread ends.
thread_local std::unordered_map<quint64, std::unique_ptr<sql::Connection>> t_connections;

// Pre-incremented, so the first service gets 1. Serials are not given again, so an entry that a
// destroyed service left in a thread's map cannot be taken for a newer service's connection.
std::atomic<quint64> g_nextSerial = 0;

} // namespace

// Members are initialised in the order the header declares them: m_changesKey reads filePath
// before m_filePath moves it away, so m_filePath has to stay declared after m_changesKey.
// m_ownerContext gets the constructing thread's affinity here, which is what later brings queued
// listener calls to that thread.
DatabaseService::DatabaseService(QString filePath)
    : m_changesKey(OrderChanges::keyOf(filePath)), m_serial(++g_nextSerial),
      m_ownerThread(QThread::currentThread()), m_ownerContext(std::make_unique<QObject>()),
      m_filePath(std::move(filePath))
{
}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the complete
// type to delete it. Destroying m_ownerContext also discards the listener calls still queued to
// it.
DatabaseService::~DatabaseService() = default;

sql::Connection &DatabaseService::database()
{
    if (QThread::currentThread() != m_ownerThread)
        return _threadConnection();
    // Only the owner thread reads or writes m_connection, so this quick return needs no lock.
    if (m_connection)
        return *m_connection;
    // The first open, of this thread or another, brings the schema up to
    // date; the others wait for it.
    std::lock_guard lock(m_openMutex);
    if (!m_connection) {
        schema_upgrade::OpenReport report;
        m_connection = schema_upgrade::open(m_filePath, &report);
        if (report.emptyFileKeptAs)
            m_emptyFileKeptAs = report.emptyFileKeptAs;
    }
    // Reached only when the open did not throw. After a failure the flag keeps its value and
    // m_connection stays null, so the next call tries again.
    m_schemaReady = true;
    return *m_connection;
}

sql::Connection &DatabaseService::_threadConnection()
{
    // The lookup creates a null entry on the thread's first call. It stays null if anything below
    // throws, so a failed open is retried on the next call.
    std::unique_ptr<sql::Connection> &connection = t_connections[m_serial];
    if (connection)
        return *connection;
    if (!m_schemaReady) {
        std::lock_guard lock(m_openMutex);
        // Checked again under the lock, since another thread may have finished the upgrade during
        // the wait. If workers A and B arrive together, A opens with the upgrade and keeps that
        // connection; B then finds the flag set and goes on to the plain open below.
        if (!m_schemaReady) {
            connection = schema_upgrade::open(m_filePath);
            m_schemaReady = true;
            return *connection;
        }
    }
    // Without SQLITE_OPEN_CREATE a missing file makes the open fail instead of leaving a new,
    // empty database with no schema.
    auto opened = std::make_unique<sql::Connection>(m_filePath, SQLITE_OPEN_READWRITE);
    // Waits for a writer from the first statement on, the journal mode's
    // included.
    opened->exec(QStringLiteral("PRAGMA busy_timeout=30000"));
    for (const char *setting : schema::kConnectionSettings)
        opened->exec(QString::fromLatin1(setting));
    // Kept only once every setting has been applied, so a half-configured connection is closed and
    // never reused.
    connection = std::move(opened);
    return *connection;
}

void DatabaseService::initialize()
{
    database();
}

// Both numbers are needed: data_version does not move for this connection's own commits, and
// total_changes does not count those of others. From (3, 10), updating one row here gives (3, 11),
// while a commit elsewhere changes only the first number.
std::pair<qint64, qint64> DatabaseService::changeStamp()
{
    sql::Connection &db = database();
    return {sql::scalar(db, QStringLiteral("PRAGMA data_version"), {}).toLongLong(),
            qint64(sqlite3_total_changes64(db.handle()))};
}

int DatabaseService::addOrdersListener(std::function<void()> listener)
{
    // Handles start at 1, so 0 can serve a caller as "no listener".
    const int handle = ++m_nextOrdersListener;
    m_ordersListeners.emplace(handle, std::move(listener));
    return handle;
}

void DatabaseService::removeOrdersListener(int handle)
{
    m_ordersListeners.erase(handle);
}

void DatabaseService::_ordersChanged()
{
    OrderChanges::instance().notify(m_changesKey);
    // On the owner thread the listeners have run before the writing call returns. From another
    // thread that call returns first, and the listeners wait until the owner's event loop takes
    // the queued call.
    if (QThread::currentThread() == m_ownerThread)
        _callOrdersListeners();
    else
        QMetaObject::invokeMethod(
            m_ownerContext.get(), [this] { _callOrdersListeners(); }, Qt::QueuedConnection);
}

void DatabaseService::_callOrdersListeners()
{
    // Copied: a listener may add or remove listeners.
    const auto listeners = m_ordersListeners;
    // Runs in the order the listeners were added, as handles grow. One removed during the round is
    // still called in it; one added waits for the next change.
    for (const auto &[handle, listener] : listeners)
        listener();
}

// ---- Catalogue ---------------------------------------------------------------

QList<Category> DatabaseService::getCategories()
{
    // The store holds nothing but a reference to the connection, so making one per call is cheap.
    // It must not be kept for use on another thread.
    return CatalogueStore(database()).getCategories();
}

QList<Product> DatabaseService::getAllProducts()
{
    return CatalogueStore(database()).getAllProducts();
}

QList<Product> DatabaseService::getProductsByCategory(const QString &categoryId)
{
    return CatalogueStore(database()).getProductsByCategory(categoryId);
}

QList<std::pair<Product, bool>> DatabaseService::getProductTiles(const QString &categoryId)
{
    return CatalogueStore(database()).getProductTiles(categoryId);
}

QList<Product> DatabaseService::getMealsOffering(const QString &productId)
{
    return CatalogueStore(database()).getMealsOffering(productId);
}

QSet<QString> DatabaseService::getUnavailableProducts(const QStringList &productIds)
{
    return CatalogueStore(database()).getUnavailableProducts(productIds);
}

QHash<QString, QString> DatabaseService::getProductImages(const QStringList &productIds)
{
    return CatalogueStore(database()).getProductImages(productIds);
}

std::optional<Product> DatabaseService::getProduct(const QString &id)
{
    return CatalogueStore(database()).getProduct(id);
}

std::optional<Category> DatabaseService::getCategory(const QString &id)
{
    return CatalogueStore(database()).getCategory(id);
}

bool DatabaseService::isMenuPicture(const QString &path)
{
    return CatalogueStore(database()).isMenuPicture(path);
}

std::optional<Product> DatabaseService::getProductByBarcode(const QString &barcode)
{
    return CatalogueStore(database()).getProductByBarcode(barcode);
}

// An imageUrl of nullopt keeps the stored picture, whereas an empty string is a value and replaces
// it.
void DatabaseService::saveProduct(const QString &id, const QString &nameFr, const QString &nameEn,
                                  const QString &nameAr, const QString &descriptionFr,
                                  const QString &descriptionEn, const QString &descriptionAr,
                                  double price, const QString &categoryId,
                                  const std::optional<QString> &imageUrl)
{
    CatalogueStore(database())
        .saveProduct(id, nameFr, nameEn, nameAr, descriptionFr, descriptionEn, descriptionAr, price,
                     categoryId, imageUrl);
}

// Replaces option groups and allergens with what the product carries, so one taken from
// getProductTiles(), which leaves them out, would erase the stored ones.
void DatabaseService::saveProduct(const Product &product)
{
    CatalogueStore(database()).saveProduct(product);
}

void DatabaseService::saveCategory(const QString &id, const QString &nameFr, const QString &nameEn,
                                   const QString &nameAr, int sortOrder,
                                   const std::optional<QString> &imageUrl)
{
    CatalogueStore(database()).saveCategory(id, nameFr, nameEn, nameAr, sortOrder, imageUrl);
}

void DatabaseService::updateProductAvailability(const QString &productId, bool isAvailable)
{
    CatalogueStore(database()).updateProductAvailability(productId, isAvailable);
}

void DatabaseService::deleteProduct(const QString &id)
{
    CatalogueStore(database()).deleteProduct(id);
}

void DatabaseService::deleteCategory(const QString &id)
{
    CatalogueStore(database()).deleteCategory(id);
}

// ---- Orders ------------------------------------------------------------------

QString DatabaseService::createOrder(const Order &order)
{
    return storeOrder(order).id;
}

Order DatabaseService::storeOrder(const Order &order)
{
    return storeOrderOnce(order).order;
}

// createOrder() and storeOrder() both end here, so a new order is announced in this one place.
StoredOrder DatabaseService::storeOrderOnce(const Order &order)
{
    StoredOrder stored = OrderStore(database()).storeOrder(order);
    // A client that sends the same order twice gets the stored order both times, but listeners run
    // only for the first. When the store throws, this is not reached.
    if (!stored.alreadyStored)
        _ordersChanged();
    return stored;
}

QList<Order> DatabaseService::getOrders(const std::optional<QString> &restaurantId,
                                        const std::optional<OrderStatus> &status)
{
    return OrderStore(database()).getOrders(restaurantId, status);
}

QList<Order> DatabaseService::getOpenOrders()
{
    return OrderStore(database()).getOpenOrders();
}

QList<Order> DatabaseService::getOrdersBetween(const std::optional<QDateTime> &from,
                                               const std::optional<QDateTime> &to)
{
    return OrderStore(database()).getOrdersBetween(from, to);
}

DatabaseService::PeriodStatistics DatabaseService::getStatisticsAfter(const QDateTime &start)
{
    return OrderStore(database()).getStatisticsAfter(start);
}

bool DatabaseService::updateOrderStatus(const QString &orderId, OrderStatus status)
{
    const OrderStore::StatusChange change =
        OrderStore(database()).updateOrderStatus(orderId, status);
    // An unknown id returns false and a status already set returns true, both without a
    // notification; only a real change runs the listeners.
    if (change.changed)
        _ordersChanged();
    return change.found;
}

bool DatabaseService::queueKitchenCopy(const QString &orderId)
{
    const bool found = OrderStore(database()).queueKitchenCopy(orderId);
    // The receipt service prints what waits when the orders change.
    if (found)
        _ordersChanged();
    return found;
}

bool DatabaseService::setOrderLineDone(const QString &orderId, const QString &lineId, bool done)
{
    // Unlike updateOrderStatus(), finding the line is enough to notify, so marking a done line as
    // done again still runs the listeners.
    const OrderStore::LineChange change = OrderStore(database()).setLineDone(orderId, lineId, done);
    // Other kitchen screens show the line as it is now.
    if (change.found)
        _ordersChanged();
    return change.found;
}

// ---- Promotions --------------------------------------------------------------

QList<QVariantMap> DatabaseService::getAllPromotions()
{
    return PromotionStore(database()).getAllPromotions();
}

std::optional<QVariantMap> DatabaseService::getPromotion(const QString &id)
{
    return PromotionStore(database()).getPromotion(id);
}

// Can return an inactive promotion, unlike getPromotionByCode(), so the caller has to look at its
// state before applying it.
std::optional<QVariantMap> DatabaseService::getPromotionByBarcode(const QString &barcode)
{
    return PromotionStore(database()).getPromotionByBarcode(barcode);
}

std::optional<QVariantMap> DatabaseService::getPromotionByCode(const QString &code)
{
    return PromotionStore(database()).getPromotionByCode(code);
}

void DatabaseService::createPromotion(const QVariantMap &promotion)
{
    PromotionStore(database()).createPromotion(promotion);
}

void DatabaseService::updatePromotion(const QVariantMap &promotion)
{
    // The map's own "id" selects the row, so this call cannot give a promotion a new id.
    PromotionStore(database()).updatePromotion(promotion);
}

void DatabaseService::deletePromotion(const QString &id)
{
    PromotionStore(database()).deletePromotion(id);
}

// storeOrder() already counts a use for the promotion in order.discount within its transaction;
// calling this for the same order would count it twice.
void DatabaseService::incrementPromotionUsage(const QString &id)
{
    PromotionStore(database()).incrementPromotionUsage(id);
}

} // namespace velmo
