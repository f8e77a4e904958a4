/*
 * Answers staff requests straight from the local database, the settings store and the picture
 * folder. The work sits in plain methods whose names end in Now; the coroutines at the end of the
 * file only hand their arguments to them. A request is checked first where it has rules of its
 * own, then runs inside guarded(), which turns exceptions into refusals, so a caller reads success
 * or refusal from the returned value. Catalogue edits also leave marks for the menu import, in the
 * same transaction as the edit. Account writes go through accountWrite(), which names the field
 * that collides.
 */
#include "services/staff/local_staff_data.h"

#include "models/ids.h"
#include "models/iso_time.h"
#include "models/record_error.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/database/order_store.h"
#include "services/database/sqlite.h"
#include "services/promotion/promotion_service.h"
#include "services/restaurant/restaurant_settings_store.h"
#include "services/sync/local_edits.h"
#include "services/sync/sync_service.h"
#include "services/trust/paired_devices.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace velmo {

namespace {

// Runs one operation of the stores; what it throws becomes a refusal: a
// record that cannot be read or applied, or a constraint of the file, is
// the sender's fault (invalid); anything else a failure of the store.
template <typename Operation> auto guarded(Operation operation) -> decltype(operation())
{
    // The operation's return type must be constructible from a StaffReply, because every catch
    // clause returns a refusal as that type. The std::exception clause has to stay last: placed
    // earlier, it would take over the types that derive from it and their more precise refusals
    // would be lost.
    try {
        return operation();
    } catch (const OrderConflict &error) {
        return StaffReply::refused(Refusal::conflict, error.message());
    } catch (const RecordError &error) {
        return StaffReply::refused(Refusal::invalid, error.message());
    } catch (const sql::DatabaseError &error) {
        // The result code separates the two cases: a broken constraint comes from the values sent,
        // while a locked or full file, for example, is reported as failed.
        const Refusal refusal =
            error.code() == SQLITE_CONSTRAINT ? Refusal::invalid : Refusal::failed;
        return StaffReply::refused(refusal, error.message());
    } catch (const std::exception &error) {
        return StaffReply::refused(Refusal::failed, errorText(error));
    }
}

StaffReply notFound(const QString &what)
{
    return StaffReply::refused(Refusal::notFound, what + QStringLiteral(" not found"));
}

} // namespace

// The account and device stores are built on the same database object as this class, so all of
// them work on one file. The listener id is kept because the destructor needs it to unregister.
LocalStaffData::LocalStaffData(DatabaseService &database, SettingsStore *settings, QObject *parent)
    : StaffData(parent), m_database(database), m_settings(settings),
      m_auth(std::make_unique<AuthService>(database)),
      m_devices(std::make_unique<PairedDevices>(database))
{
    // Told after the write that changed the orders has returned.
    m_ordersListener = m_database.addOrdersListener([this] {
        // The queued call emits ordersChanged from this object's event loop and not from inside
        // the write. A slot that reads the orders again therefore runs after the database call has
        // finished.
        QMetaObject::invokeMethod(this, &StaffData::ordersChanged, Qt::QueuedConnection);
    });
}

LocalStaffData::~LocalStaffData()
{
    // The listener captures this, so it must be gone before the object is: a later order write
    // would otherwise call into a destroyed object.
    m_database.removeOrdersListener(m_ordersListener);
}

// Falls back to the shared instance when the constructor got a null store. The choice is made at
// each call, so code here should go through settings() and not touch m_settings directly.
SettingsStore &LocalStaffData::settings() const
{
    return m_settings ? *m_settings : SettingsStore::instance();
}

// ---- Catalogue ---------------------------------------------------------------

StaffResult<QList<Category>> LocalStaffData::categoriesNow()
{
    return guarded([&] { return StaffResult<QList<Category>>(m_database.getCategories()); });
}

StaffResult<QList<Product>> LocalStaffData::productsNow()
{
    return guarded([&] { return StaffResult<QList<Product>>(m_database.getAllProducts()); });
}

StaffResult<QList<Product>> LocalStaffData::productsOfCategoryNow(const QString &categoryId)
{
    return guarded(
        [&] { return StaffResult<QList<Product>>(m_database.getProductsByCategory(categoryId)); });
}

// Handles both a new product and an edit: for an unknown id, stored is empty and appliedTo()
// builds the product from the change alone. What appliedTo() throws for a change that does not fit
// reaches guarded() before anything is written.
StaffReply LocalStaffData::saveProductNow(const ProductChange &change)
{
    return guarded([&] {
        // The old record has to be read before the save, because changedColumns() compares it with
        // the new one. Read afterwards, both would be equal and no edited column would be marked.
        const std::optional<Product> stored = m_database.getProduct(change.id);
        const Product product = change.appliedTo(stored);
        // The edited fields are marked with the edit: a menu import keeps them.
        sql::Transaction transaction(m_database.database(), sql::Transaction::Mode::Immediate);
        m_database.saveProduct(product);
        local_edits::note(m_database.database(), local_edits::kProduct, product.id,
                          local_edits::changedColumns(stored, product),
                          iso_time::format(Clock::instance().now()));
        // The record and its edit marks become permanent together. A save without its marks could
        // be overwritten by the next menu import.
        transaction.commit();
        return StaffReply::done();
    });
}

// Works like saveProductNow(): read the old record, apply the change, then save and mark within
// one transaction. The store takes the category's fields one by one here, so a new field must be
// added to this call as well.
StaffReply LocalStaffData::saveCategoryNow(const CategoryChange &change)
{
    return guarded([&] {
        const std::optional<Category> stored = m_database.getCategory(change.id);
        const Category category = change.appliedTo(stored);
        sql::Transaction transaction(m_database.database(), sql::Transaction::Mode::Immediate);
        m_database.saveCategory(category.id, category.nameFr, category.nameEn, category.nameAr,
                                category.sortOrder, category.imageUrl);
        local_edits::note(m_database.database(), local_edits::kCategory, category.id,
                          local_edits::changedColumns(stored, category),
                          iso_time::format(Clock::instance().now()));
        transaction.commit();
        return StaffReply::done();
    });
}

// Writes a single column without loading the product. That is why the edited column is named by
// hand below: there is no old record for changedColumns() to compare with.
StaffReply LocalStaffData::setProductAvailableNow(const QString &id, bool available)
{
    return guarded([&] {
        sql::Transaction transaction(m_database.database(), sql::Transaction::Mode::Immediate);
        m_database.updateProductAvailability(id, available);
        // The count belongs to the latest write on the connection, so it must be read before
        // note() writes its own rows. Zero means that no product has this id; the method then
        // leaves without a commit and without a mark.
        if (m_database.database().changes() == 0)
            return notFound(QStringLiteral("Product"));
        local_edits::note(m_database.database(), local_edits::kProduct, id,
                          {QStringLiteral("is_available")},
                          iso_time::format(Clock::instance().now()));
        transaction.commit();
        return StaffReply::done();
    });
}

// The delete itself does not report an unknown id, so the number of changed rows decides between
// done and not found. No other statement may come between the delete and changes().
StaffReply LocalStaffData::deleteCategoryNow(const QString &id)
{
    return guarded([&] {
        m_database.deleteCategory(id);
        return m_database.database().changes() > 0 ? StaffReply::done()
                                                   : notFound(QStringLiteral("Category"));
    });
}

// Tells an unknown id from a deleted product by the changed rows, as deleteCategoryNow() does.
StaffReply LocalStaffData::deleteProductNow(const QString &id)
{
    return guarded([&] {
        m_database.deleteProduct(id);
        return m_database.database().changes() > 0 ? StaffReply::done()
                                                   : notFound(QStringLiteral("Product"));
    });
}

// A new banner or logo has to pass through here before saveRestaurantSettingsNow() names it, since
// that method accepts a new picture only once m_pictures holds it.
StaffResult<QString> LocalStaffData::storePictureNow(const QByteArray &bytes,
                                                     const QByteArray &contentType)
{
    return m_pictures.store(bytes, contentType);
}

// Looks in two places. A path inside the picture folder is read through the folder's store by its
// name; any other path is read only when a menu record or the restaurant's details name exactly
// that path. A path that nothing names gets the same "not found" as a missing file, so the reply
// does not tell whether the file exists.
StaffResult<PictureStore::Picture> LocalStaffData::recordPictureNow(const QString &path)
{
    if (m_pictures.holds(path)) {
        if (auto picture = m_pictures.read(PictureStore::nameOf(path)))
            return StaffResult<PictureStore::Picture>(*picture);
        // A path that belongs to the folder ends here even when its file cannot be read; it is not
        // tried again as an ordinary file.
        return notFound(QStringLiteral("Picture"));
    }
    return guarded([&]() -> StaffResult<PictureStore::Picture> {
        const RestaurantSettings details = restaurant_settings::load(settings());
        // The test for an empty path matters because a restaurant without a banner or logo has an
        // empty text there, and an empty path would otherwise count as named by the details.
        const bool named =
            m_database.isMenuPicture(path) ||
            (!path.isEmpty() && (path == details.bannerImage || path == details.logoImage));
        const auto picture = named ? PictureStore::readFile(path) : std::nullopt;
        if (!picture)
            return notFound(QStringLiteral("Picture"));
        return StaffResult<PictureStore::Picture>(*picture);
    });
}

// Gives a URL for local files only. A text that starts with "file:" and contains "://" is passed
// on without looking at the disk, another scheme gives an empty URL, and a plain path such as
// /data/a.png becomes a file URL only if it exists at this moment.
QUrl LocalStaffData::pictureUrl(const QString &path) const
{
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        return path.startsWith(QLatin1String("file:")) ? QUrl(path) : QUrl();
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}

// ---- Orders ----------------------------------------------------------------

StaffResult<QList<Order>> LocalStaffData::openOrdersNow()
{
    return guarded([&] { return StaffResult<QList<Order>>(m_database.getOpenOrders()); });
}

// The status is an optional filter; latestOrders() passes none and so gets orders of every status.
StaffResult<QList<Order>> LocalStaffData::latestOrdersNow(std::optional<OrderStatus> status)
{
    return guarded(
        [&] { return StaffResult<QList<Order>>(m_database.getOrders(std::nullopt, status)); });
}

// Either end may be missing, which leaves that side open, so the order of the two is checked only
// when both are given. Equal times pass: 10:00 to 10:00 is accepted, 10:00 to 09:59 is refused.
StaffResult<QList<Order>> LocalStaffData::ordersBetweenNow(const std::optional<QDateTime> &from,
                                                           const std::optional<QDateTime> &to)
{
    if (from && to && *to < *from)
        return StaffReply::refused(Refusal::invalid, QStringLiteral("from is after to"));
    return guarded(
        [&] { return StaffResult<QList<Order>>(m_database.getOrdersBetween(from, to)); });
}

// A false from the store means that the order is unknown. An OrderConflict thrown on the way would
// reach the sender as a conflict instead, through guarded().
StaffReply LocalStaffData::setOrderStatusNow(const QString &orderId, OrderStatus status)
{
    return guarded([&] {
        return m_database.updateOrderStatus(orderId, status) ? StaffReply::done()
                                                             : notFound(QStringLiteral("Order"));
    });
}

// Needs both ids, and one reply covers both misses: the sender cannot tell an unknown order from
// an unknown line.
StaffReply LocalStaffData::setOrderLineDoneNow(const QString &orderId, const QString &lineId,
                                               bool done)
{
    return guarded([&] {
        return m_database.setOrderLineDone(orderId, lineId, done)
                   ? StaffReply::done()
                   : notFound(QStringLiteral("Order line"));
    });
}

// Success means that the copy is queued, not that it has been printed.
StaffReply LocalStaffData::reprintKitchenTicketNow(const QString &orderId)
{
    return guarded([&] {
        return m_database.queueKitchenCopy(orderId) ? StaffReply::done()
                                                    : notFound(QStringLiteral("Order"));
    });
}

// The order is checked before the store is touched. The reply carries the order that
// storeOrderOnce() hands back and not the argument, so the caller should go on with the returned
// one.
StaffResult<Order> LocalStaffData::placeOrderNow(const Order &order)
{
    if (const auto problem = order.placementProblem())
        return StaffReply::refused(Refusal::invalid, *problem);
    return guarded([&] { return StaffResult<Order>(m_database.storeOrderOnce(order).order); });
}

// The period's name is turned into a start time, counted from the application's clock. There is no
// end time, so the figures cover everything after that start.
StaffResult<PeriodStatistics> LocalStaffData::statisticsNow(const QString &period)
{
    const std::optional<QDateTime> start = periodStart(period, Clock::instance().now());
    if (!start)
        return StaffReply::refused(Refusal::invalid, QStringLiteral("Unknown period"));
    return guarded(
        [&] { return StaffResult<PeriodStatistics>(m_database.getStatisticsAfter(*start)); });
}

// ---- Promotions ------------------------------------------------------------

std::optional<QString> LocalStaffData::promotionProblem(const Promotion &promotion)
{
    // Returns the first problem found, or nothing when the promotion can be stored. Shared by
    // create and update, so a rule added here holds for both.
    if (promotion.name.trimmed().isEmpty())
        return QStringLiteral("A promotion needs a name");
    if (const auto problem = promotionValueError(promotion.typeName(), promotion.value))
        return problem;
    // Validity comes before the comparison below, which means nothing for an invalid date. A
    // promotion may end at the moment it starts; only an earlier end is refused.
    if (!promotion.startDate.isValid() || !promotion.endDate.isValid())
        return QStringLiteral("Invalid start_date or end_date");
    if (promotion.endDate < promotion.startDate)
        return QStringLiteral("The end date is before the start date");
    // No limit at all and a limit of 0 are both accepted and stay distinct values; -1 is refused.
    if (promotion.usageLimit && *promotion.usageLimit < 0)
        return QStringLiteral("The usage limit must be 0 or more");
    return std::nullopt;
}

StaffResult<QList<Promotion>> LocalStaffData::promotionsNow()
{
    return guarded([&] {
        QList<Promotion> list;
        for (const QVariantMap &row : m_database.getAllPromotions()) {
            // Read leniently so that one damaged row does not take the whole list away. Such a
            // promotion stays in the list with its readError set, and the problem is also logged.
            Promotion promotion = Promotion::fromMapLenient(row);
            if (!promotion.readError.isEmpty())
                qCWarning(lcApp).noquote()
                    << "promotion" << promotion.id << "cannot be read:" << promotion.readError;
            list.append(std::move(promotion));
        }
        return StaffResult<QList<Promotion>>(list);
    });
}

// Takes its own copy because it fills in what the sender left out: id, QR code and both times.
// Values that were sent are kept, except the code, which is always cleared.
StaffResult<Promotion> LocalStaffData::createPromotionNow(Promotion promotion)
{
    if (const auto problem = promotionProblem(promotion))
        return StaffReply::refused(Refusal::invalid, *problem);
    return guarded([&] {
        PromotionService service(m_database);
        const QDateTime now = Clock::instance().now();
        // The id must be settled before the next step, as the QR code is generated from it.
        if (promotion.id.isEmpty())
            promotion.id = makeId(QStringLiteral("promo_"));
        if (!promotion.qrCode || promotion.qrCode->isEmpty())
            promotion.qrCode = service.generateQRCode(promotion.id);
        if (!promotion.createdAt.isValid())
            promotion.createdAt = now;
        if (!promotion.updatedAt.isValid())
            promotion.updatedAt = now;
        promotion.code.reset();
        service.storePromotion(promotion);
        // Read back so that the reply shows what the database holds. The refusal is wrapped in
        // StaffResult<Promotion> because the lambda's return type is deduced and both returns must
        // have the same type.
        const auto stored = m_database.getPromotion(promotion.id);
        if (!stored)
            return StaffResult<Promotion>(notFound(QStringLiteral("Promotion")));
        return StaffResult<Promotion>(Promotion::fromMap(*stored));
    });
}

// Looks for the promotion first, so an unknown id is answered with not found even when the other
// fields are invalid too.
StaffReply LocalStaffData::updatePromotionNow(const Promotion &promotion)
{
    return guarded([&] {
        const auto stored = m_database.getPromotion(promotion.id);
        if (!stored)
            return notFound(QStringLiteral("Promotion"));
        if (const auto problem = promotionProblem(promotion))
            return StaffReply::refused(Refusal::invalid, *problem);
        // An absent product or category becomes a null QVariant, which keeps "no value" apart from
        // an empty text. The usage limit is treated the same way below.
        const auto optionalText = [](const std::optional<QString> &text) {
            return text ? QVariant(*text) : QVariant();
        };
        // The active flag is not in this map, since setPromotionActiveNow() writes it. The code,
        // the QR code and the creation time are not sent either, so changes to them in the given
        // promotion have no effect here. The update time comes from the clock, whatever the sender
        // put there.
        m_database.updatePromotion(QVariantMap{
            {QStringLiteral("id"), promotion.id},
            {QStringLiteral("name"), promotion.name},
            {QStringLiteral("description"), promotion.description},
            {QStringLiteral("type"), promotion.typeName()},
            {QStringLiteral("value"), promotion.value},
            {QStringLiteral("product_id"), optionalText(promotion.productId)},
            {QStringLiteral("category_id"), optionalText(promotion.categoryId)},
            {QStringLiteral("start_date"), iso_time::format(promotion.startDate)},
            {QStringLiteral("end_date"), iso_time::format(promotion.endDate)},
            {QStringLiteral("usage_limit"),
             promotion.usageLimit ? QVariant(qlonglong(*promotion.usageLimit)) : QVariant()},
            {QStringLiteral("updated_at"), iso_time::format(Clock::instance().now())}});
        return StaffReply::done();
    });
}

// Writes the flag and the update time only, without promotionProblem(). A promotion whose other
// fields would not pass that check can thus still be switched off.
StaffReply LocalStaffData::setPromotionActiveNow(const QString &id, bool active)
{
    return guarded([&] {
        if (!m_database.getPromotion(id))
            return notFound(QStringLiteral("Promotion"));
        m_database.updatePromotion(
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("is_active"), qlonglong(active ? 1 : 0)},
                        {QStringLiteral("updated_at"), iso_time::format(Clock::instance().now())}});
        return StaffReply::done();
    });
}

StaffReply LocalStaffData::deletePromotionNow(const QString &id)
{
    return guarded([&] {
        // Asked first so that an unknown id gets a refusal; the delete below returns nothing that
        // is looked at.
        if (!m_database.getPromotion(id))
            return notFound(QStringLiteral("Promotion"));
        m_database.deletePromotion(id);
        return StaffReply::done();
    });
}

// ---- The restaurant's details ---------------------------------------------------

StaffResult<RestaurantSettings> LocalStaffData::restaurantSettingsNow()
{
    return guarded(
        [&] { return StaffResult<RestaurantSettings>(restaurant_settings::load(settings())); });
}

// Takes the record by value because the update time is replaced before saving. The stored details
// are loaded first, so that a picture that has not changed can be told from a new one.
StaffReply LocalStaffData::saveRestaurantSettingsNow(RestaurantSettings record)
{
    if (record.name.trimmed().isEmpty())
        return StaffReply::refused(Refusal::invalid, QStringLiteral("A restaurant needs a name"));
    return guarded([&] {
        const RestaurantSettings stored = restaurant_settings::load(settings());
        // Pictures are files of the pictures folder (sent there first), or
        // the ones already stored: never any other file of the device.
        for (const auto &[picture, before] : {std::pair{record.bannerImage, stored.bannerImage},
                                              std::pair{record.logoImage, stored.logoImage}}) {
            // An empty text removes the picture and passes. An unchanged path passes even if it
            // lies outside the picture folder, so details saved earlier can be saved again.
            if (!picture.isEmpty() && picture != before && !m_pictures.holds(picture))
                return StaffReply::refused(Refusal::invalid,
                                           QStringLiteral("Not a stored picture: ") + picture);
        }
        record.updatedAt = iso_time::format(Clock::instance().now());
        restaurant_settings::save(settings(), record);
        return StaffReply::done();
    });
}

// ---- The cloud synchronisation ------------------------------------------------

StaffResult<SyncState> LocalStaffData::syncStateNow()
{
    return guarded([&] {
        sql::Connection &db = m_database.database();
        SyncState state;
        // Synchronisation counts as enabled when a base address is set; one made of spaces only
        // counts as none.
        state.enabled = !settings()
                             .value(QString::fromLatin1(sync_queue::kBaseUrlSetting))
                             .toString()
                             .trimmed()
                             .isEmpty();
        state.waiting = sync_queue::count(db, sync_queue::State::waiting);
        state.setAsideCount = sync_queue::count(db, sync_queue::State::setAside);
        // The list stops at kListLimit while setAsideCount counts every such row, so the list may
        // be shorter than the count. Use the count for totals.
        state.setAside = sync_queue::setAsideRows(db, SyncState::kListLimit);
        // The status is looked up by the path of the database file. If there is none, the last
        // error and the next attempt keep their initial values, and the counts above are still
        // valid.
        if (const auto status = SyncService::statusOf(m_database.filePath())) {
            state.lastError = status->lastError;
            state.nextAttempt = status->nextAttempt;
        }
        return StaffResult<SyncState>(state);
    });
}

StaffResult<int> LocalStaffData::resendSetAsideNow()
{
    return guarded([&] {
        const int resent = sync_queue::resendSetAside(m_database.database());
        // With no row returned to the queue there is nothing to announce, and the reply is a
        // success with 0. The sync service is told only after the rows are back.
        if (resent > 0) {
            consoleLine(QStringLiteral("Cloud sync: %1 set-aside rows sent again").arg(resent));
            SyncService::rowsReturned(m_database.filePath());
        }
        return StaffResult<int>(resent);
    });
}

// ---- Accounts ------------------------------------------------------------------

namespace {

// A plausible address: one "@" with text on both sides, no spaces.
bool looksLikeEmail(const QString &email)
{
    // For "a@b" the sign is at 1 and the last index is 2, so it passes. "@b" fails with 0, "a@"
    // fails because 1 is not below 1, and "a@b@c" fails because the first and last sign differ.
    // Without a sign the index is -1, which fails the first test.
    const qsizetype at = email.indexOf(u'@');
    return at > 0 && at == email.lastIndexOf(u'@') && at < email.size() - 1 &&
           !email.contains(u' ');
}

// Returns a copy, so the result stays valid after the list is gone. Ids are compared exactly,
// upper and lower case included.
std::optional<User> findUser(const QList<User> &users, const QString &id)
{
    for (const User &user : users) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

// The account with the given id is left out, so the answer tells whether an active administrator
// would remain if that one lost the role.
bool otherActiveAdmin(const QList<User> &users, const QString &id)
{
    return std::any_of(users.begin(), users.end(), [&id](const User &user) {
        return user.id != id && user.isActive && user.role == UserRole::admin;
    });
}

} // namespace

// Name and address are judged without their outer spaces, and the callers trim them the same way
// before storing. A missing password means that it stays as it is and is not checked. The length
// counts code points: an emoji that takes two UTF-16 units counts as one character.
std::optional<QString> LocalStaffData::userProblem(const User &user,
                                                   const std::optional<QString> &password)
{
    if (user.username.trimmed().isEmpty())
        return QStringLiteral("An account needs a user name");
    if (!looksLikeEmail(user.email.trimmed()))
        return QStringLiteral("An account needs a valid e-mail address");
    // Counted in characters as typed, spaces included.
    if (password && password->toUcs4().size() < kMinimumPasswordLength)
        return QStringLiteral("A password has at least %1 characters").arg(kMinimumPasswordLength);
    return std::nullopt;
}

// Runs an account write within guarded(), but first catches the constraint errors of the two
// unique columns. SQLite names the column in its message, as in "UNIQUE constraint failed:
// users.email", and that text picks the reply. As a template defined in this source file, it can
// be used only by code here.
template <typename Operation>
auto LocalStaffData::accountWrite(Operation operation) -> decltype(operation())
{
    return guarded([&]() -> decltype(operation()) {
        try {
            return operation();
        } catch (const sql::DatabaseError &error) {
            const QString text = error.message();
            if (error.code() == SQLITE_CONSTRAINT && text.contains(QLatin1String("users.username")))
                return StaffReply::refused(Refusal::conflict,
                                           QStringLiteral("This user name is already used"));
            if (error.code() == SQLITE_CONSTRAINT && text.contains(QLatin1String("users.email")))
                return StaffReply::refused(Refusal::conflict,
                                           QStringLiteral("This e-mail address is already used"));
            // Passed on to guarded() outside, which still reports any other constraint as invalid
            // and the rest as failed.
            throw;
        }
    });
}

StaffResult<User> LocalStaffData::signInNow(const QString &username, const QString &password)
{
    // Trimmed once for both uses: " chef " and "chef" share one count of attempts and find the
    // same account. The password is left exactly as typed.
    const QString name = username.trimmed();
    // Asked before the credentials are looked at, so during the wait even the right password is
    // refused. The value is the remaining time in seconds.
    if (const auto wait = m_passwordAttempts.blockedFor(name)) {
        return StaffReply::refused(
            Refusal::tooManyAttempts,
            QStringLiteral("Too many wrong passwords: try again in %1 s").arg(*wait));
    }
    return guarded([&]() -> StaffResult<User> {
        const std::optional<User> user = m_auth->checkCredentials(name, password);
        if (!user) {
            // Only a completed check that finds no account counts as a failed attempt. A database
            // error leaves through guarded() and changes neither this count nor the success below.
            m_passwordAttempts.failed(name);
            return StaffReply::refused(Refusal::unauthorized,
                                       QStringLiteral("Wrong user name or password"));
        }
        m_passwordAttempts.succeeded(name);
        return StaffResult<User>(*user);
    });
}

StaffResult<QList<User>> LocalStaffData::usersNow()
{
    return guarded([&] { return StaffResult<QList<User>>(m_auth->getAllUsers()); });
}

// Searches the full list of accounts. When the list itself cannot be read, that refusal is passed
// on, so not found means that the list was read and lacks the id.
StaffResult<User> LocalStaffData::userNow(const QString &id)
{
    const StaffResult<QList<User>> all = usersNow();
    if (!all.ok())
        return StaffResult<User>(StaffReply(all));
    if (const auto user = findUser(all.value, id))
        return StaffResult<User>(*user);
    return notFound(QStringLiteral("Account"));
}

// Checks the fields, reads the accounts to find a free id, then writes. The list read here serves
// both the search for an id and the duplicate check below.
StaffResult<User> LocalStaffData::createUserNow(User user, const QString &password)
{
    if (const auto problem = userProblem(user, password))
        return StaffReply::refused(Refusal::invalid, *problem);
    const StaffResult<QList<User>> all = usersNow();
    if (!all.ok())
        return StaffResult<User>(StaffReply(all));
    user.username = user.username.trimmed();
    user.email = user.email.trimmed();
    if (user.id.isEmpty()) {
        // Two accounts made within one millisecond get distinct ids.
        qint64 ms = Clock::instance().msecsSinceEpoch();
        // Counts up from the current time in milliseconds until the id is free: at 1000 it tries
        // user_1000, and if that one is taken, user_1001.
        do {
            user.id = QStringLiteral("user_") + QString::number(ms++);
        } while (findUser(all.value, user.id));
    }
    if (!user.createdAt.isValid())
        user.createdAt = Clock::instance().now();
    return accountWrite([&]() -> StaffResult<User> {
        // Matters for an id chosen by the sender; a generated one has already been compared with
        // the same list.
        if (findUser(all.value, user.id))
            return StaffReply::refused(Refusal::conflict,
                                       QStringLiteral("Another account has this id"));
        m_auth->createUser(user, password);
        // Read back so that the reply holds the account as stored. It is a separate read after the
        // write: a refusal from it does not mean that the account was not created.
        return userNow(user.id);
    });
}

// Replaces the account's fields with the given ones and changes the password only if one is given.
// Of two active administrators, the first can be demoted because the other remains; the second is
// then refused. An administrator who is already inactive does not fall under this rule.
StaffReply LocalStaffData::updateUserNow(const User &given, const std::optional<QString> &password)
{
    const StaffResult<QList<User>> all = usersNow();
    if (!all.ok())
        return all;
    const std::optional<User> stored = findUser(all.value, given.id);
    if (!stored)
        return notFound(QStringLiteral("Account"));
    if (const auto problem = userProblem(given, password))
        return StaffReply::refused(Refusal::invalid, *problem);
    // The last active administrator stays one: without one, nobody could
    // manage the accounts any more.
    if (stored->isActive && stored->role == UserRole::admin &&
        (!given.isActive || given.role != UserRole::admin) &&
        !otherActiveAdmin(all.value, stored->id))
        return StaffReply::refused(
            Refusal::invalid,
            QStringLiteral("The last active administrator stays an active administrator"));
    // Works on a copy, in which the creation time is taken from the stored account: an update
    // cannot change it, whatever was sent.
    User user = given;
    user.username = user.username.trimmed();
    user.email = user.email.trimmed();
    user.createdAt = stored->createdAt;
    return accountWrite([&] {
        m_auth->updateUser(user, password);
        return StaffReply::done();
    });
}

StaffResult<QList<PairedDevice>> LocalStaffData::pairedDevicesNow()
{
    return guarded([&] { return StaffResult<QList<PairedDevice>>(m_devices->list()); });
}

// The store's answer decides: false means that no device was revoked for this id, which is
// reported as not found.
StaffReply LocalStaffData::revokeDeviceNow(const QString &id)
{
    return guarded([&] {
        return m_devices->revoke(id) ? StaffReply::done() : notFound(QStringLiteral("Device"));
    });
}

// ---- StaffData ---------------------------------------------------------------

QCoro::Task<StaffResult<QList<Category>>> LocalStaffData::categories()
{
    // Nothing is awaited here or in the coroutines below: the work is done on the calling thread,
    // within the call, and the task is already finished when the caller gets it. The interface
    // needs tasks because other implementations have to wait for an answer. Arguments are taken by
    // value, so they live in the coroutine's own frame.
    co_return categoriesNow();
}

QCoro::Task<StaffResult<QList<Product>>> LocalStaffData::products()
{
    co_return productsNow();
}

QCoro::Task<StaffReply> LocalStaffData::saveProduct(ProductChange change)
{
    co_return saveProductNow(change);
}

QCoro::Task<StaffReply> LocalStaffData::saveCategory(CategoryChange change)
{
    co_return saveCategoryNow(change);
}

QCoro::Task<StaffReply> LocalStaffData::setProductAvailable(QString id, bool available)
{
    co_return setProductAvailableNow(id, available);
}

QCoro::Task<StaffReply> LocalStaffData::deleteCategory(QString id)
{
    co_return deleteCategoryNow(id);
}

QCoro::Task<StaffReply> LocalStaffData::deleteProduct(QString id)
{
    co_return deleteProductNow(id);
}

QCoro::Task<StaffResult<QString>> LocalStaffData::storePicture(QByteArray bytes,
                                                               QByteArray contentType)
{
    co_return storePictureNow(bytes, contentType);
}

QCoro::Task<StaffResult<QList<Order>>> LocalStaffData::openOrders()
{
    co_return openOrdersNow();
}

QCoro::Task<StaffResult<QList<Order>>> LocalStaffData::latestOrders()
{
    co_return latestOrdersNow();
}

QCoro::Task<StaffResult<QList<Order>>> LocalStaffData::ordersBetween(QDateTime from, QDateTime to)
{
    // An invalid date stands for an open end in this interface and is turned into a missing value,
    // which ordersBetweenNow() expects. Two invalid dates thus ask for orders without any time
    // limit.
    co_return ordersBetweenNow(from.isValid() ? std::optional(from) : std::nullopt,
                               to.isValid() ? std::optional(to) : std::nullopt);
}

QCoro::Task<StaffReply> LocalStaffData::setOrderStatus(QString orderId, OrderStatus status)
{
    co_return setOrderStatusNow(orderId, status);
}

QCoro::Task<StaffReply> LocalStaffData::setOrderLineDone(QString orderId, QString lineId, bool done)
{
    co_return setOrderLineDoneNow(orderId, lineId, done);
}

QCoro::Task<StaffReply> LocalStaffData::reprintKitchenTicket(QString orderId)
{
    co_return reprintKitchenTicketNow(orderId);
}

QCoro::Task<StaffResult<PeriodStatistics>> LocalStaffData::statistics(QString period)
{
    co_return statisticsNow(period);
}

QCoro::Task<StaffResult<QList<Promotion>>> LocalStaffData::promotions()
{
    co_return promotionsNow();
}

QCoro::Task<StaffResult<Promotion>> LocalStaffData::createPromotion(Promotion promotion)
{
    // Moved because createPromotionNow() takes its own copy to fill in; the argument is not used
    // again.
    co_return createPromotionNow(std::move(promotion));
}

QCoro::Task<StaffReply> LocalStaffData::updatePromotion(Promotion promotion)
{
    co_return updatePromotionNow(promotion);
}

QCoro::Task<StaffReply> LocalStaffData::setPromotionActive(QString id, bool active)
{
    co_return setPromotionActiveNow(id, active);
}

QCoro::Task<StaffReply> LocalStaffData::deletePromotion(QString id)
{
    co_return deletePromotionNow(id);
}

QCoro::Task<StaffResult<RestaurantSettings>> LocalStaffData::restaurantSettings()
{
    co_return restaurantSettingsNow();
}

QCoro::Task<StaffReply> LocalStaffData::saveRestaurantSettings(RestaurantSettings settings)
{
    co_return saveRestaurantSettingsNow(std::move(settings));
}

QCoro::Task<StaffResult<SyncState>> LocalStaffData::syncState()
{
    co_return syncStateNow();
}

QCoro::Task<StaffResult<int>> LocalStaffData::resendSetAside()
{
    co_return resendSetAsideNow();
}

QCoro::Task<StaffResult<User>> LocalStaffData::signIn(QString username, QString password)
{
    co_return signInNow(username, password);
}

QCoro::Task<StaffReply> LocalStaffData::signOut()
{
    // No session is kept here.
    co_return StaffReply::done();
}

QCoro::Task<StaffResult<QList<User>>> LocalStaffData::users()
{
    co_return usersNow();
}

QCoro::Task<StaffResult<User>> LocalStaffData::createUser(User user, QString password)
{
    co_return createUserNow(std::move(user), password);
}

QCoro::Task<StaffReply> LocalStaffData::updateUser(User user, std::optional<QString> newPassword)
{
    co_return updateUserNow(user, newPassword);
}

QCoro::Task<StaffResult<QList<PairedDevice>>> LocalStaffData::pairedDevices()
{
    co_return pairedDevicesNow();
}

QCoro::Task<StaffReply> LocalStaffData::revokeDevice(QString id)
{
    co_return revokeDeviceNow(id);
}

} // namespace velmo
