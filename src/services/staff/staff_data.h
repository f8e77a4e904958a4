#pragma once

#include "models/category.h"
#include "models/menu_change.h"
#include "models/order.h"
#include "models/order_status.h"
#include "models/paired_device.h"
#include "models/period_statistics.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/restaurant_settings.h"
#include "models/user.h"
#include "services/sync/sync_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

// How a request of a staff screen ended: done; refused, with the reason
// (the data was refused or could not be stored); or the kiosk could not be
// reached, so that nothing was read or stored.
enum class StaffOutcome { done, refused, unreachable };

// What kind of refusal: the kiosk answers them with 400, 404, 413, 415, 409,
// 500, 507, 401, 403 and 429. conflict: the record clashes with one stored
// under the same id (or an account's user name or e-mail with another's);
// insufficientStorage: the disk holding the kiosk's pictures is nearly
// full; unauthorized: the request needs TLS, a paired device, a valid
// pairing code or the right user name and password; forbidden: the
// device's role may not do it; signedOut: the account signed in on the
// device was switched off or given another role since; tooManyAttempts:
// too many wrong codes or passwords, try again later.
enum class Refusal {
    invalid,
    notFound,
    tooLarge,
    unsupportedType,
    conflict,
    failed,
    insufficientStorage,
    unauthorized,
    forbidden,
    signedOut,
    tooManyAttempts
};

struct StaffReply
{
    StaffOutcome outcome = StaffOutcome::done;
    Refusal refusal = Refusal::invalid;
    QString reason;

    bool ok() const { return outcome == StaffOutcome::done; }
    bool isRefused() const { return outcome == StaffOutcome::refused; }
    bool isUnreachable() const { return outcome == StaffOutcome::unreachable; }

    static StaffReply done() { return {}; }
    static StaffReply refused(Refusal refusal, QString reason)
    {
        return {StaffOutcome::refused, refusal, std::move(reason)};
    }
    static StaffReply unreachable(QString reason)
    {
        return {StaffOutcome::unreachable, Refusal::failed, std::move(reason)};
    }
};

// A reply with what was read (meaningful when ok()).
template <typename T> struct StaffResult : StaffReply
{
    T value{};

    StaffResult() = default;
    StaffResult(StaffReply reply) : StaffReply(std::move(reply)) {}
    StaffResult(T v) : value(std::move(v)) {}
};

// What the staff screens read and write on the kiosk: catalogue, orders,
// statistics, promotions and the restaurant's details, as records. One
// implementation speaks the kiosk's API (a staff device); one works on this
// device's own stores (the kiosk itself, whose API is served from it, and a
// staff device that was never given a kiosk). Screens never ask which one
// they have, but isLocal() lets them say whose data they show.
//
// No operation throws: every failure is a reply.
class StaffData : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether this is the device's own data rather than a kiosk's.
    virtual bool isLocal() const = 0;

    // ---- Catalogue: categories by sort order, every product (hidden ones
    // too) by French name.
    virtual QCoro::Task<StaffResult<QList<Category>>> categories() = 0;
    virtual QCoro::Task<StaffResult<QList<Product>>> products() = 0;
    // Stores a new product or changes only the fields of the change.
    virtual QCoro::Task<StaffReply> saveProduct(ProductChange change) = 0;
    virtual QCoro::Task<StaffReply> saveCategory(CategoryChange change) = 0;
    virtual QCoro::Task<StaffReply> setProductAvailable(QString id, bool available) = 0;
    // Its products stay.
    virtual QCoro::Task<StaffReply> deleteCategory(QString id) = 0;
    virtual QCoro::Task<StaffReply> deleteProduct(QString id) = 0;
    // Stores picture bytes (PNG, JPEG, WebP, GIF, BMP, 5 MiB at most) where
    // the kiosk keeps its pictures; the value is the path a product, a
    // category or the restaurant's details then carry.
    virtual QCoro::Task<StaffResult<QString>> storePicture(QByteArray bytes,
                                                           QByteArray contentType) = 0;
    // Where a stored picture path is shown from on this device; empty when
    // it cannot be.
    virtual QUrl pictureUrl(const QString &path) const = 0;

    // ---- Orders.
    // Every open order, oldest first, however many orders came since.
    virtual QCoro::Task<StaffResult<QList<Order>>> openOrders() = 0;
    // The newest orders, newest first: at most kLatestOrderCount.
    virtual QCoro::Task<StaffResult<QList<Order>>> latestOrders() = 0;
    // Every order created in [from, to), newest first.
    virtual QCoro::Task<StaffResult<QList<Order>>> ordersBetween(QDateTime from, QDateTime to) = 0;
    // Setting the status an order already has is harmless; an order the
    // kiosk does not hold is refused (notFound).
    virtual QCoro::Task<StaffReply> setOrderStatus(QString orderId, OrderStatus status) = 0;
    // Crosses a line of the order off (done) or back; when the last line is
    // crossed off, the kiosk sets the order ready. A line the order does not
    // have is refused (notFound).
    virtual QCoro::Task<StaffReply> setOrderLineDone(QString orderId, QString lineId,
                                                     bool done) = 0;
    // Prints the order's kitchen ticket again on the kiosk's kitchen
    // printer, headed "COPIE"; an order the kiosk does not hold is refused
    // (notFound).
    virtual QCoro::Task<StaffReply> reprintKitchenTicket(QString orderId) = 0;
    // The figures of "today", "week" or "month".
    virtual QCoro::Task<StaffResult<PeriodStatistics>> statistics(QString period) = 0;

    // ---- Promotions, newest first.
    virtual QCoro::Task<StaffResult<QList<Promotion>>> promotions() = 0;
    // A new promotion: the store gives it its codes (five-digit code,
    // barcode, QR content) and its use count; the value is the stored
    // promotion.
    virtual QCoro::Task<StaffResult<Promotion>> createPromotion(Promotion promotion) = 0;
    // Changes the form's fields (name, description, type, value, product,
    // category, dates, usage limit); the store keeps the use count, codes,
    // switch and creation time.
    virtual QCoro::Task<StaffReply> updatePromotion(Promotion promotion) = 0;
    virtual QCoro::Task<StaffReply> setPromotionActive(QString id, bool active) = 0;
    virtual QCoro::Task<StaffReply> deletePromotion(QString id) = 0;

    // ---- The restaurant's details (what is stored; empty texts were
    // never given).
    virtual QCoro::Task<StaffResult<RestaurantSettings>> restaurantSettings() = 0;
    virtual QCoro::Task<StaffReply> saveRestaurantSettings(RestaurantSettings settings) = 0;

    // ---- The cloud synchronisation: what waits, what was set aside and
    // why; the set-aside rows put back in the queue (a pass starts), the
    // value how many went back.
    virtual QCoro::Task<StaffResult<SyncState>> syncState() = 0;
    virtual QCoro::Task<StaffResult<int>> resendSetAside() = 0;

    // ---- Accounts, held by the kiosk.
    // Checks the user name and password of an active account; the value is
    // the account. Through the kiosk the account is then bound to this
    // device until signOut() (a wrong name or password, or an account
    // switched off: unauthorized; too many wrong passwords for one name:
    // tooManyAttempts).
    virtual QCoro::Task<StaffResult<User>> signIn(QString username, QString password) = 0;
    virtual QCoro::Task<StaffReply> signOut() = 0;
    // Every account, newest first; never a password or its hash.
    virtual QCoro::Task<StaffResult<QList<User>>> users() = 0;
    // A new account (a user name, a plausible e-mail, a known role, a
    // password of at least kMinimumPasswordLength characters; an empty id
    // is given one); the value is the stored account. A user name or
    // e-mail of another account is a conflict.
    virtual QCoro::Task<StaffResult<User>> createUser(User user, QString password) = 0;
    // Changes the account with user.id (not found when none): user name,
    // e-mail, role, restaurant, active flag, and the password when one is
    // given. The last active administrator keeps its role and stays on.
    virtual QCoro::Task<StaffReply> updateUser(User user, std::optional<QString> newPassword) = 0;

    // ---- The staff devices paired with the kiosk (revoked ones left out).
    virtual QCoro::Task<StaffResult<QList<PairedDevice>>> pairedDevices() = 0;
    // From then on the device's token is refused; an unknown id is not
    // found.
    virtual QCoro::Task<StaffReply> revokeDevice(QString id) = 0;

    // While at least one watcher asks for it, ordersChanged() tells when
    // the orders may have changed, so that a screen reads them at once
    // rather than at its next poll.
    virtual void watchOrders(bool watch) = 0;

    static constexpr int kLatestOrderCount = 100;
    // The fewest characters of an account's password.
    static constexpr int kMinimumPasswordLength = 8;

signals:
    // The orders may have changed: read them again.
    void ordersChanged();
    // Where the data comes from changed (another kiosk address, a kiosk
    // given to a device that had none): everything shown is to be read
    // again.
    void sourceChanged();
    // The kiosk refused this device's token (it was never paired, or was
    // revoked): the device must be paired again.
    void pairingRequired();
    // The kiosk signed the account of this device out (switched off, or
    // given another role, since it signed in).
    void accountSignedOut();
};

} // namespace velmo
