/*
 * Turns one field of a JSON object or database row into a plain C++ value; every reader but
 * rowFlag throws RecordError, naming the field, when the value does not fit. Readers of required
 * fields go through jsonValue or rowValue, which tell an absent field from a null one, while the
 * optional readers and rowFlag call value() directly, so absent and null look alike. Types are
 * tested before converting, because Qt's own conversions return a default or parse text instead of
 * failing.
 */
#include "models/record_fields.h"

#include "models/record_error.h"

#include <QJsonValue>
#include <QMetaType>
#include <cmath>
#include <limits>

namespace velmo::fields {

namespace {

[[noreturn]] void fail(const QString &what, const QString &key)
{
    // Both texts go into one arg() call, so a "%1" inside a key is not substituted again.
    throw RecordError(QStringLiteral("%1 \"%2\"").arg(what, key));
}

QJsonValue jsonValue(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        fail(QStringLiteral("Missing key"), key);
    return it.value();
}

bool wholeInIntRange(double value)
{
    // The range test must pass before a caller casts to int, since casting a double outside int
    // range is undefined. 3.0 passes; 3.5, 2147483648.0 and NaN do not.
    return std::isfinite(value) && std::trunc(value) == value &&
           value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

bool isIntegral(const QVariant &value)
{
    // Bool is not in this list, so a variant holding true is no number for rowInt or rowDouble and
    // reads as false in rowFlag.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float;
}

QVariant rowValue(const QVariantMap &row, const QString &column)
{
    const auto it = row.constFind(column);
    if (it == row.constEnd())
        fail(QStringLiteral("Missing column"), column);
    return it.value();
}

} // namespace

QString jsonText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = jsonValue(object, key);
    if (!value.isString())
        fail(QStringLiteral("Expected a string for"), key);
    return value.toString();
}

double jsonDouble(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = jsonValue(object, key);
    if (!value.isDouble())
        fail(QStringLiteral("Expected a number for"), key);
    return value.toDouble();
}

int jsonInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = jsonValue(object, key);
    // isDouble() holds for any JSON number, so 5 and 5.0 both give 5, while 5.5 throws.
    if (!value.isDouble() || !wholeInIntRange(value.toDouble()))
        fail(QStringLiteral("Expected an integer for"), key);
    return static_cast<int>(value.toDouble());
}

bool jsonBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = jsonValue(object, key);
    if (!value.isBool())
        fail(QStringLiteral("Expected a boolean for"), key);
    return value.toBool();
}

std::optional<QString> jsonOptionalText(const QJsonObject &object, const QString &key)
{
    // A missing key gives an Undefined value here, not Null, hence the two tests below.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("Expected a string or null for"), key);
    return value.toString();
}

QString rowText(const QVariantMap &row, const QString &column)
{
    const QVariant value = rowValue(row, column);
    // Null is tested before the type, because an untyped null variant would otherwise fail the
    // QString test.
    if (value.isNull())
        return {};
    if (value.metaType().id() != QMetaType::QString)
        fail(QStringLiteral("Expected text in column"), column);
    return value.toString();
}

double rowDouble(const QVariantMap &row, const QString &column)
{
    const QVariant value = rowValue(row, column);
    if (value.isNull() || !(isIntegral(value) || isFloating(value)))
        fail(QStringLiteral("Expected a number in column"), column);
    return value.toDouble();
}

int rowInt(const QVariantMap &row, const QString &column)
{
    const QVariant value = rowValue(row, column);
    if (value.isNull() || !(isIntegral(value) || isFloating(value)))
        fail(QStringLiteral("Expected an integer in column"), column);
    if (isIntegral(value)) {
        // Each value is compared in its own signedness. The unsigned 18446744073709551615 would
        // become -1 through toLongLong() and wrongly pass as an int.
        const bool fits = isUnsigned(value)
                              ? value.toULongLong() <= qulonglong(std::numeric_limits<int>::max())
                              : value.toLongLong() >= std::numeric_limits<int>::min() &&
                                    value.toLongLong() <= std::numeric_limits<int>::max();
        if (!fits)
            fail(QStringLiteral("Integer out of range in column"), column);
        return static_cast<int>(value.toLongLong());
    }
    // A floating column may still hold a count: 4.0 gives 4, 4.5 throws.
    const double d = value.toDouble();
    if (!wholeInIntRange(d))
        fail(QStringLiteral("Expected an integer in column"), column);
    return static_cast<int>(d);
}

std::optional<QString> rowOptionalText(const QVariantMap &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return std::nullopt;
    if (value.metaType().id() != QMetaType::QString)
        fail(QStringLiteral("Expected text or null in column"), column);
    return value.toString();
}

bool rowFlag(const QVariantMap &row, const QString &column)
{
    // A missing column gives an invalid variant, which is null and so reads as false.
    const QVariant value = row.value(column);
    if (value.isNull())
        return false;
    if (isIntegral(value))
        return isUnsigned(value) ? value.toULongLong() == 1 : value.toLongLong() == 1;
    if (isFloating(value))
        return value.toDouble() == 1.0;
    return false;
}

} // namespace velmo::fields
