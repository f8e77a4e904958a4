#pragma once

#include "models/promotion.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

class DatabaseService;

// Creates promotions with their generated barcode, QR-code content and
// five-digit code; updates, deletes and switches them on and off. Failures
// of create, update, delete and toggle are logged at error level
// ("Failed to create promotion: " ...) and raised again to the caller.
class PromotionService
{
public:
    // A number from 0 up to but not including `bound` (bound > 0).
    using RandomSource = std::function<int(int bound)>;

    // Draws of a barcode or code before a collision with a stored one
    // becomes the caller's failure.
    static constexpr int kMaxDraws = 20;

    // The process-wide service on DatabaseService::instance().
    static PromotionService &instance();

    // A service on another database (tests). The random source defaults to
    // an ordinary generator.
    explicit PromotionService(DatabaseService &database, RandomSource random = {});
    PromotionService(const PromotionService &) = delete;
    PromotionService &operator=(const PromotionService &) = delete;

    // Replaces the random source (an empty function restores the default).
    void setRandomSource(RandomSource random);

    // Every promotion, newest first; a failure is logged and gives an empty
    // list.
    QList<Promotion> getAllPromotions();

    // Stores a new active promotion and returns its id ("promo_" + ms). It
    // gets a 13-digit barcode, the QR content "PROMO:<id>:<ms>", and a
    // five-digit code (10000-99999) in the code column. A barcode or code
    // already used by another promotion is drawn again, up to kMaxDraws
    // times each; then the failure reaches the caller. A value the type
    // cannot use (a percentage outside 0-100, a negative amount:
    // promotionValueError) is refused with sql::DatabaseError
    // (SQLITE_CONSTRAINT_CHECK) before anything is drawn or stored.
    QString createPromotion(const QString &name, const QString &description, PromotionType type,
                            double value, const std::optional<QString> &productId,
                            const std::optional<QString> &categoryId, const QDateTime &startDate,
                            const QDateTime &endDate,
                            const std::optional<int> &usageLimit = std::nullopt);
    // Stores a promotion record made elsewhere (an admin station sends it to
    // the kiosk) with a five-digit code drawn here, and a barcode when it
    // has none. A drawn code or barcode already used is drawn again as by
    // createPromotion; a barcode that came with the record and is already
    // used is refused with the database's error.
    void storePromotion(Promotion promotion);
    // Stores every field of the record; the stored code stays. A value the
    // type cannot use is refused as by createPromotion, unless it is the
    // one already stored (so that such a promotion can still be switched
    // off).
    void updatePromotion(const Promotion &promotion);
    void deletePromotion(const QString &id);
    // Inverts isActive and sets updatedAt = now; nothing when the id is not
    // stored.
    void togglePromotionStatus(const QString &id);

    // "2" + the last 8 digits of the time in ms + 4 random digits (0000-9998).
    QString generateBarcode();
    // "PROMO:" + id + ":" + the time in ms, read again.
    QString generateQRCode(const QString &promotionId);
    // Five digits, 10000-99999.
    QString generateCode();

private:
    int _random(int bound);
    // Inserts the record with a new five-digit code, drawing the code (and,
    // with drawBarcode, the barcode) again while another promotion holds it.
    void _storeWithCodes(Promotion &promotion, bool drawBarcode);

    DatabaseService &m_database;
    RandomSource m_random;
};

} // namespace velmo
