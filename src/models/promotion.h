#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace velmo {

// Kind of discount, in this order. Text form: the value's name.
enum class PromotionType { percentage, fixedAmount, buyOneGetOne, freeShipping };

QString promotionTypeName(PromotionType type);
// The first value whose name equals the text exactly.
std::optional<PromotionType> promotionTypeFromName(const QString &name);

// A discount obtained by scanning its barcode (or typing its code) at the
// kiosk. Immutable: a change is made by building a new record.
//
// Its row form is the map of the promotions table (column name → value):
// texts as QString, numbers as qlonglong or double, booleans as 1 or 0, dates
// as ISO-8601 text, nulls as a null QVariant. The row form written by the
// record has no "code": that column is given by PromotionService at creation
// and never written through the record.
struct Promotion
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString typeName READ typeName)
    Q_PROPERTY(double value MEMBER value)
    Q_PROPERTY(std::optional<QString> productId MEMBER productId)
    Q_PROPERTY(std::optional<QString> categoryId MEMBER categoryId)
    Q_PROPERTY(QDateTime startDate MEMBER startDate)
    Q_PROPERTY(QDateTime endDate MEMBER endDate)
    Q_PROPERTY(bool isActive MEMBER isActive)
    Q_PROPERTY(std::optional<QString> barcode MEMBER barcode)
    Q_PROPERTY(std::optional<QString> qrCode MEMBER qrCode)
    Q_PROPERTY(std::optional<QString> code MEMBER code)
    Q_PROPERTY(std::optional<int> usageLimit MEMBER usageLimit)
    Q_PROPERTY(int usageCount MEMBER usageCount)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)
    Q_PROPERTY(QString scopeText READ scopeText)
    Q_PROPERTY(QString valueText READ valueText)

public:
    QString id; // "promo_" + creation time in ms
    QString name;
    QString description;
    PromotionType type = PromotionType::percentage;
    double value = 0.0; // percent, or amount; unused by the other types
    std::optional<QString> productId;
    std::optional<QString> categoryId; // used when productId is none
    QDateTime startDate;               // first instant of validity
    QDateTime endDate;                 // last instant of validity
    bool isActive = true;
    std::optional<QString> barcode; // 13 digits, unique
    std::optional<QString> qrCode;  // content of the QR code
    // The five digits customers type, drawn by the kiosk that stores the
    // promotion; read from the "code" column, never written by toMap().
    std::optional<QString> code;
    std::optional<int> usageLimit; // none = unlimited
    int usageCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    // Why the stored row could not be read whole (its dates, a mistyped
    // column): what could be read is kept, and such a promotion is never
    // valid. Empty for a readable row; never stored or sent.
    QString readError;

    // The sixteen columns of the row form, in table order (no "code").
    static const QStringList &columns();

    // The row form: the sixteen keys of columns(); product_id, category_id,
    // barcode, qr_code and usage_limit null when none.
    QVariantMap toMap() const;
    // From a row map: texts as stored (null → empty); an unknown type →
    // percentage; "value" must be a number; is_active true only for 1;
    // usage_count null → 0; dates parsed from ISO-8601 text. A missing or
    // mistyped column throws RecordError. "code" is read when present (text
    // or null); other keys are ignored.
    static Promotion fromMap(const QVariantMap &row);

    // The wire form: the row form with "code", as JSON (is_active 1 or 0,
    // nulls for none), the form the kiosk's promotion list has always had.
    QJsonObject toJson() const;
    // Reads the wire form as fromMap() reads a row; throws RecordError.
    static Promotion fromJson(const QJsonObject &json);
    // Reads what can be read of a row that fromMap() refuses, with the
    // reason in readError; a readable row reads as fromMap() reads it.
    static Promotion fromMapLenient(const QVariantMap &row);

    QString typeName() const { return promotionTypeName(type); }

    // "Universal", "Product Specific" or "Category Specific".
    QString scopeText() const;
    // "13% OFF", "5.00 DZD OFF", "Buy 1 Get 1 Free", "Free Shipping". Halves are
    // rounded away from zero on the value's shortest decimal form (the digits
    // that were typed): 12.5 → 13, 2.675 → 2.68.
    QString valueText() const;
    // Readable, active, strictly after startDate, strictly before endDate and below
    // its usage limit, at Clock::instance().now() or the given time.
    bool isValid() const;
    bool isValid(const QDateTime &now) const;

    bool operator==(const Promotion &) const = default;
};

// Why a promotion of type `typeName` cannot use `value`, or none when it
// can: every value must be a finite number; a "percentage" lies within 0 and
// 100, a "fixedAmount" is not negative. The other types do not use their
// value. Stored promotions are checked with this, and the cart gives no
// discount for a row that fails it.
std::optional<QString> promotionValueError(const QString &typeName, const QVariant &value);

// `value` with `decimals` digits after the point, halves rounded away from
// zero on its shortest decimal form (what the user typed, not the binary
// expansion: 2.675 gives "2.68", 1.005 gives "1.01").
QString formatHalfAwayFromZero(double value, int decimals);

} // namespace velmo

Q_DECLARE_METATYPE(velmo::Promotion)
