/*
 * Converts promotions to and from database rows and JSON, decides whether one can be used at a
 * given moment, and words its scope and value for display. Strict reading throws RecordError at a
 * column it cannot accept; lenient reading tries the strict way first, then salvages what it can
 * and records the reason, which makes isValid() refuse the record. The JSON form is built on the
 * row map, so a change to the row keys reaches both. Amounts are rounded on their decimal digits
 * as text, not by floating-point arithmetic.
 */
#include "models/promotion.h"

#include "models/iso_time.h"
#include "models/money.h"
#include "models/record_error.h"
#include "models/record_fields.h"
#include "platform/clock.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmo {

namespace {

// promotionTypeFromName() searches only this list. A type left out would still be written by name,
// but fromMap() would read it back as percentage.
constexpr std::array kAllTypes{PromotionType::percentage, PromotionType::fixedAmount,
                               PromotionType::buyOneGetOne, PromotionType::freeShipping};

// None becomes a null variant, while a present but empty text stays a text, so the two remain
// distinct in the row.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// Null or absent → 0; otherwise an integer as rowInt reads it.
int countOrZero(const QVariantMap &row, const QString &column)
{
    // A missing key also yields a null variant, so absent and null both end here; a value of the
    // wrong type still goes to rowInt.
    if (row.value(column).isNull())
        return 0;
    return fields::rowInt(row, column);
}

// Keeps "no limit" apart from a limit of 0, which isValid() could never satisfy.
std::optional<int> optionalInt(const QVariantMap &row, const QString &column)
{
    if (row.value(column).isNull())
        return std::nullopt;
    return fields::rowInt(row, column);
}

QDateTime rowDate(const QVariantMap &row, const QString &column)
{
    const QVariant value = row.value(column);
    // The type is tested before toString(), which would otherwise turn a number into text. A
    // missing column has no type and is refused here too.
    if (value.metaType().id() != QMetaType::QString)
        throw RecordError(QStringLiteral("Expected ISO-8601 text in column \"%1\"").arg(column));
    return iso_time::parseOrThrow(value.toString());
}

} // namespace

QString promotionTypeName(PromotionType type)
{
    switch (type) {
    case PromotionType::percentage:
        return QStringLiteral("percentage");
    case PromotionType::fixedAmount:
        return QStringLiteral("fixedAmount");
    case PromotionType::buyOneGetOne:
        return QStringLiteral("buyOneGetOne");
    case PromotionType::freeShipping:
        return QStringLiteral("freeShipping");
    }
    // Reached only by a value outside the enumerators. With no default case above, compilers can
    // warn when a new type is not handled.
    return {};
}

std::optional<PromotionType> promotionTypeFromName(const QString &name)
{
    for (PromotionType type : kAllTypes) {
        if (promotionTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

const QStringList &Promotion::columns()
{
    // Built on the first call and shared afterwards. The names must stay in step with the keys of
    // toMap(), whose map sorts by key and so cannot supply the table order.
    static const QStringList kColumns = {
        QStringLiteral("id"),          QStringLiteral("name"),        QStringLiteral("description"),
        QStringLiteral("type"),        QStringLiteral("value"),       QStringLiteral("product_id"),
        QStringLiteral("category_id"), QStringLiteral("start_date"),  QStringLiteral("end_date"),
        QStringLiteral("is_active"),   QStringLiteral("barcode"),     QStringLiteral("qr_code"),
        QStringLiteral("usage_limit"), QStringLiteral("usage_count"), QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
    };
    return kColumns;
}

QVariantMap Promotion::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("type"), promotionTypeName(type)},
        {QStringLiteral("value"), value},
        {QStringLiteral("product_id"), optionalText(productId)},
        {QStringLiteral("category_id"), optionalText(categoryId)},
        {QStringLiteral("start_date"), iso_time::format(startDate)},
        {QStringLiteral("end_date"), iso_time::format(endDate)},
        {QStringLiteral("is_active"), qlonglong(isActive ? 1 : 0)},
        {QStringLiteral("barcode"), optionalText(barcode)},
        {QStringLiteral("qr_code"), optionalText(qrCode)},
        {QStringLiteral("usage_limit"), usageLimit ? QVariant(qlonglong(*usageLimit)) : QVariant()},
        {QStringLiteral("usage_count"), qlonglong(usageCount)},
        {QStringLiteral("created_at"), iso_time::format(createdAt)},
        {QStringLiteral("updated_at"), iso_time::format(updatedAt)},
    };
}

Promotion Promotion::fromMap(const QVariantMap &row)
{
    using namespace fields;
    Promotion p;
    p.id = rowText(row, QStringLiteral("id"));
    p.name = rowText(row, QStringLiteral("name"));
    p.description = rowText(row, QStringLiteral("description"));
    // Unlike the other columns, a mistyped type does not throw: a number is replaced by an empty
    // name, which matches no type and falls back to percentage.
    const QVariant type = row.value(QStringLiteral("type"));
    p.type = promotionTypeFromName(type.metaType().id() == QMetaType::QString ? type.toString()
                                                                              : QString())
                 .value_or(PromotionType::percentage);
    p.value = rowDouble(row, QStringLiteral("value"));
    p.productId = rowOptionalText(row, QStringLiteral("product_id"));
    p.categoryId = rowOptionalText(row, QStringLiteral("category_id"));
    p.startDate = rowDate(row, QStringLiteral("start_date"));
    p.endDate = rowDate(row, QStringLiteral("end_date"));
    p.isActive = rowFlag(row, QStringLiteral("is_active"));
    p.barcode = rowOptionalText(row, QStringLiteral("barcode"));
    p.qrCode = rowOptionalText(row, QStringLiteral("qr_code"));
    p.code = rowOptionalText(row, QStringLiteral("code"));
    p.usageLimit = optionalInt(row, QStringLiteral("usage_limit"));
    p.usageCount = countOrZero(row, QStringLiteral("usage_count"));
    p.createdAt = rowDate(row, QStringLiteral("created_at"));
    p.updatedAt = rowDate(row, QStringLiteral("updated_at"));
    return p;
}

QJsonObject Promotion::toJson() const
{
    QVariantMap row = toMap();
    // Inserted even when there is no code, so the key is present in the JSON as null.
    row.insert(QStringLiteral("code"), code ? QVariant(*code) : QVariant());
    return QJsonObject::fromVariantMap(row);
}

Promotion Promotion::fromJson(const QJsonObject &json)
{
    return fromMap(json.toVariantMap());
}

Promotion Promotion::fromMapLenient(const QVariantMap &row)
{
    try {
        return fromMap(row);
    } catch (const RecordError &error) {
        // Starts from a fresh record, since nothing survives the strict attempt. createdAt and
        // updatedAt are not read on this path and stay invalid dates.
        Promotion p;
        p.readError = error.message();
        p.id = row.value(QStringLiteral("id")).toString();
        p.name = row.value(QStringLiteral("name")).toString();
        p.description = row.value(QStringLiteral("description")).toString();
        p.type = promotionTypeFromName(row.value(QStringLiteral("type")).toString())
                     .value_or(PromotionType::percentage);
        // QVariant conversions do not throw: the text "12" gives 12, and "abc" gives 0.
        p.value = row.value(QStringLiteral("value")).toDouble();
        // Accepts values of other types through toString(), so a barcode stored as the number 123
        // becomes "123"; null stays none.
        const auto text = [&row](const char *column) -> std::optional<QString> {
            const QVariant value = row.value(QLatin1String(column));
            return value.isNull() ? std::nullopt : std::optional(value.toString());
        };
        p.productId = text("product_id");
        p.categoryId = text("category_id");
        p.barcode = text("barcode");
        p.qrCode = text("qr_code");
        p.code = text("code");
        p.startDate = iso_time::parse(row.value(QStringLiteral("start_date")).toString())
                          .value_or(QDateTime());
        p.endDate =
            iso_time::parse(row.value(QStringLiteral("end_date")).toString()).value_or(QDateTime());
        p.isActive = row.value(QStringLiteral("is_active")).toInt() == 1;
        p.usageCount = row.value(QStringLiteral("usage_count")).toInt();
        // Without this test a null limit would convert to 0 instead of staying unlimited.
        if (!row.value(QStringLiteral("usage_limit")).isNull())
            p.usageLimit = row.value(QStringLiteral("usage_limit")).toInt();
        return p;
    }
}

QString Promotion::scopeText() const
{
    // The product wins when both ids are set.
    if (productId)
        return QStringLiteral("Product Specific");
    if (categoryId)
        return QStringLiteral("Category Specific");
    return QStringLiteral("Universal");
}

QString Promotion::valueText() const
{
    switch (type) {
    case PromotionType::percentage:
        return formatHalfAwayFromZero(value, 0) + QStringLiteral("% OFF");
    case PromotionType::fixedAmount:
        return formatHalfAwayFromZero(value, 2) + u' ' + currencyCode() + QStringLiteral(" OFF");
    case PromotionType::buyOneGetOne:
        return QStringLiteral("Buy 1 Get 1 Free");
    case PromotionType::freeShipping:
        return QStringLiteral("Free Shipping");
    }
    return {};
}

bool Promotion::isValid() const
{
    return isValid(Clock::instance().now());
}

bool Promotion::isValid(const QDateTime &now) const
{
    // Both dates are exclusive. With a usage limit of 3, counts 0 to 2 pass and 3 is refused.
    return readError.isEmpty() && isActive && now > startDate && now < endDate &&
           (!usageLimit || usageCount < *usageLimit);
}

std::optional<QString> promotionValueError(const QString &typeName, const QVariant &value)
{
    bool isNumber = false;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        isNumber = true;
        break;
    default:
        break;
    }
    const double number = value.toDouble();
    // Must come before the range tests, because NaN compares false with both bounds and would pass
    // them.
    if (!isNumber || !std::isfinite(number)) {
        return QStringLiteral("A promotion's value must be a number, not \"%1\"")
            .arg(value.toString());
    }
    // An unknown type name gives none, which equals neither type below, so only the finite-number
    // rule applies to it.
    const std::optional<PromotionType> type = promotionTypeFromName(typeName);
    if (type == PromotionType::percentage && (number < 0.0 || number > 100.0)) {
        return QStringLiteral("A percentage promotion takes a value from 0 to 100, not %1")
            .arg(QString::number(number));
    }
    if (type == PromotionType::fixedAmount && number < 0.0) {
        return QStringLiteral("A fixed amount promotion takes a value of 0 or more, not %1")
            .arg(QString::number(number));
    }
    return std::nullopt;
}

QString formatHalfAwayFromZero(double value, int decimals)
{
    // Infinity and NaN have no decimal digits to round.
    if (!std::isfinite(value))
        return QString::number(value);
    // A negative count would index before the start of the fraction below.
    decimals = std::max(decimals, 0);

    // The shortest decimal digits that read back as this double, in fixed
    // notation: "2.675", "12.5", "1e-7" comes out as "0.0000001".
    const QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);

    // The first dropped digit alone decides: 5 or more rounds up, whatever follows. The size test
    // comes first so that at() stays in range.
    const bool roundUp = fraction.size() > decimals && fraction.at(decimals) >= u'5';
    fraction = fraction.left(decimals).leftJustified(decimals, u'0');

    // Magnitude digits without the point; add one unit in the last place.
    QString magnitude = whole + fraction;
    // Carries from the last digit leftwards. For 2.675 with 2 decimals, "267" becomes "268". For
    // 9.995, "999" turns into "000", the index runs past the front, and the prepended 1 gives
    // "1000".
    if (roundUp) {
        qsizetype i = magnitude.size() - 1;
        while (i >= 0) {
            if (magnitude[i] == u'9') {
                magnitude[i] = u'0';
                --i;
            } else {
                magnitude[i] = QChar(magnitude[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            magnitude.prepend(u'1');
    }

    // The point is placed by counting from the right, since a carry may have lengthened the whole
    // part: "1000" gives "10.00".
    QString result = magnitude.left(magnitude.size() - decimals);
    if (decimals > 0)
        result += u'.' + magnitude.right(decimals);

    // Tested after rounding, so -0.001 with 2 decimals gives "0.00" without a minus sign.
    const bool isZero =
        std::all_of(magnitude.cbegin(), magnitude.cend(), [](QChar c) { return c == u'0'; });
    if (value < 0 && !isZero)
        result.prepend(u'-');
    return result;
}

} // namespace velmo
