/*
 * Builds promotion records, fills in their generated values and writes them through
 * DatabaseService. createPromotion assembles a new record and storePromotion accepts a finished
 * one; both hand it to _storeWithCodes, which inserts it and lets the database's unique
 * constraints decide whether a drawn barcode or code is free. There is no lookup beforehand, so
 * nothing can slip in between a check and the write. The writing methods log a failure and throw
 * it on, while getAllPromotions only logs it.
 */
#include "services/promotion/promotion_service.h"

#include "models/ids.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/database/database_service.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <exception>

Q_LOGGING_CATEGORY(lcPromotion, "velmo.promotion")

namespace velmo {

namespace {

enum class Collision { none, barcode, code };

// Which generated column a failed insert collided on: SQLite names the
// columns of a failed unique constraint as "UNIQUE constraint failed:
// promotions.barcode".
Collision uniqueCollision(const sql::DatabaseError &error)
{
    // In SQLite a clash on a primary key has its own extended code, so it ends here as none and is
    // not answered with a new draw.
    if (error.extendedCode() != SQLITE_CONSTRAINT_UNIQUE)
        return Collision::none;
    const QString prefix = QStringLiteral("UNIQUE constraint failed: ");
    const QString message = error.message();
    if (!message.startsWith(prefix))
        return Collision::none;
    // A constraint over several columns lists them separated by a comma and a space, so the rest
    // of the message is split and compared by whole names.
    const QStringList columns = message.mid(prefix.size()).split(QStringLiteral(", "));
    if (columns.contains(QStringLiteral("promotions.barcode")))
        return Collision::barcode;
    if (columns.contains(QStringLiteral("promotions.code")))
        return Collision::code;
    return Collision::none;
}

} // namespace

PromotionService &PromotionService::instance()
{
    static PromotionService service(DatabaseService::instance());
    return service;
}

PromotionService::PromotionService(DatabaseService &database, RandomSource random)
    : m_database(database), m_random(std::move(random))
{
}

void PromotionService::setRandomSource(RandomSource random)
{
    m_random = std::move(random);
}

// bound must be positive: the default path converts it to quint32, where a negative number would
// become a huge range.
int PromotionService::_random(int bound)
{
    if (m_random)
        return m_random(bound);
    return int(QRandomGenerator::global()->bounded(quint32(bound)));
}

QList<Promotion> PromotionService::getAllPromotions()
{
    try {
        QList<Promotion> result;
        for (const QVariantMap &row : m_database.getAllPromotions())
            result.append(Promotion::fromMap(row));
        return result;
    } catch (const std::exception &error) {
        // An empty result can mean no promotions or a failed read, and only the log tells them
        // apart. An exception on one row also discards the rows already converted.
        qCCritical(lcPromotion).noquote() << "Failed to get promotions: " + errorText(error);
        return {};
    }
}

QString PromotionService::createPromotion(const QString &name, const QString &description,
                                          PromotionType type, double value,
                                          const std::optional<QString> &productId,
                                          const std::optional<QString> &categoryId,
                                          const QDateTime &startDate, const QDateTime &endDate,
                                          const std::optional<int> &usageLimit)
{
    try {
        // Checked inside the try so that a refused value is logged like a failed insert.
        if (const std::optional<QString> problem =
                promotionValueError(promotionTypeName(type), value)) {
            throw sql::DatabaseError(SQLITE_CONSTRAINT_CHECK, *problem);
        }
        const QString id = makeId(QStringLiteral("promo_"));
        Promotion promotion;
        promotion.id = id;
        promotion.barcode = generateBarcode();
        // The QR content embeds the id and not the barcode, so it stays valid when _storeWithCodes
        // has to draw another barcode.
        promotion.qrCode = generateQRCode(id);
        promotion.name = name;
        promotion.description = description;
        promotion.type = type;
        promotion.value = value;
        promotion.productId = productId;
        promotion.categoryId = categoryId;
        promotion.startDate = startDate;
        promotion.endDate = endDate;
        promotion.isActive = true;
        promotion.usageLimit = usageLimit;
        promotion.usageCount = 0;
        const QDateTime now = Clock::instance().now();
        promotion.createdAt = now;
        promotion.updatedAt = now;

        _storeWithCodes(promotion, true);
        // The barcode is read after the insert because _storeWithCodes may have replaced the one
        // drawn above.
        qCInfo(lcPromotion).noquote()
            << "Created promotion: " + name + " with barcode: " + *promotion.barcode;
        return id;
    } catch (const std::exception &error) {
        qCCritical(lcPromotion).noquote() << "Failed to create promotion: " + errorText(error);
        throw;
    }
}

// Works on its own copy, so a barcode drawn here does not appear in the caller's record. The QR
// content is not generated here but stays as it came.
void PromotionService::storePromotion(Promotion promotion)
{
    try {
        // A barcode that came with the record is kept: a clash with another
        // promotion's is refused, not drawn again behind the sender's back.
        const bool drawBarcode = !promotion.barcode || promotion.barcode->isEmpty();
        if (drawBarcode)
            promotion.barcode = generateBarcode();
        _storeWithCodes(promotion, drawBarcode);
        qCInfo(lcPromotion).noquote()
            << "Stored promotion: " + promotion.name + " with barcode: " + *promotion.barcode;
    } catch (const std::exception &error) {
        qCCritical(lcPromotion).noquote() << "Failed to store promotion: " + errorText(error);
        throw;
    }
}

// Each pass tries one insert and, on a clash, replaces only the value that clashed. The first
// draws count towards kMaxDraws, so a limit of 20 allows 19 redraws of each value and at most 39
// inserts. A new barcode is written into the caller's record, while the code exists only in the
// row.
void PromotionService::_storeWithCodes(Promotion &promotion, bool drawBarcode)
{
    QString code = generateCode();
    int barcodeDraws = 1;
    int codeDraws = 1;
    for (;;) {
        QVariantMap row = promotion.toMap();
        row.insert(QStringLiteral("code"), code);
        try {
            m_database.createPromotion(row);
            break;
        } catch (const sql::DatabaseError &error) {
            const Collision collision = uniqueCollision(error);
            if (collision == Collision::barcode && drawBarcode && barcodeDraws < kMaxDraws) {
                qCWarning(lcPromotion).noquote()
                    << "Barcode" << *promotion.barcode << "already used; drawing again";
                promotion.barcode = generateBarcode();
                ++barcodeDraws;
            } else if (collision == Collision::code && codeDraws < kMaxDraws) {
                qCWarning(lcPromotion).noquote() << "Code" << code << "already used; drawing again";
                code = generateCode();
                ++codeDraws;
            } else {
                // Reached by a clash on a barcode that must be kept, by used-up draws and by any
                // other database error. The bare throw passes the original error on.
                throw;
            }
        }
    }
}

void PromotionService::updatePromotion(const Promotion &promotion)
{
    try {
        m_database.updatePromotion(promotion);
        qCInfo(lcPromotion).noquote() << "Updated promotion: " + promotion.name;
    } catch (const std::exception &error) {
        qCCritical(lcPromotion).noquote() << "Failed to update promotion: " + errorText(error);
        throw;
    }
}

void PromotionService::deletePromotion(const QString &id)
{
    try {
        m_database.deletePromotion(id);
        qCInfo(lcPromotion).noquote() << "Deleted promotion: " + id;
    } catch (const std::exception &error) {
        qCCritical(lcPromotion).noquote() << "Failed to delete promotion: " + errorText(error);
        throw;
    }
}

void PromotionService::togglePromotionStatus(const QString &id)
{
    try {
        const std::optional<QVariantMap> row = m_database.getPromotion(id);
        // An unknown id ends quietly, with nothing written, logged or thrown.
        if (!row)
            return;
        Promotion promotion = Promotion::fromMap(*row);
        promotion.isActive = !promotion.isActive;
        promotion.updatedAt = Clock::instance().now();
        updatePromotion(promotion);
    } catch (const std::exception &error) {
        qCCritical(lcPromotion).noquote()
            << "Failed to toggle promotion status: " + errorText(error);
        throw;
    }
}

// At 1700000012345 ms with a draw of 42 the parts are "2", "00012345" and "0042", giving
// "2000123450042". The time part repeats every 100,000,000 ms, about 28 hours, so uniqueness rests
// on the insert and not on this value.
QString PromotionService::generateBarcode()
{
    const QString time =
        QString::number(Clock::instance().msecsSinceEpoch()).right(8).rightJustified(8, u'0');
    const QString random = QString::number(_random(9999)).rightJustified(4, u'0');
    return QStringLiteral("2") + time + random;
}

QString PromotionService::generateQRCode(const QString &promotionId)
{
    return QStringLiteral("PROMO:") + promotionId + u':' +
           QString::number(Clock::instance().msecsSinceEpoch());
}

QString PromotionService::generateCode()
{
    // A draw of 0 gives 10000 and a draw of 89999 gives 99999, so no padding is needed.
    return QString::number(10000 + _random(90000));
}

} // namespace velmo
