/*
 * Turns amounts into text with the currency suffix. formatWholePrice() hands infinite, undefined
 * and very large amounts to formatPrice(), so both word them alike.
 */
#include "models/money.h"

#include <QLocale>
#include <cmath>

namespace velmo {

QString currencyCode()
{
    return QStringLiteral("DZD");
}

QString formatAmountNumber(double amount)
{
    if (std::isnan(amount))
        return QStringLiteral("NaN");
    if (std::isinf(amount))
        return amount > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fixed notation would spell out every digit; this gives "1e+21".
    if (std::fabs(amount) >= 1e21)
        return QString::number(amount, 'g', QLocale::FloatingPointShortest);
    return QString::number(amount, 'f', 2);
}

QString formatPrice(double amount)
{
    return formatAmountNumber(amount) + u' ' + currencyCode();
}

QString formatWholePrice(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e21)
        return formatPrice(amount);
    // No "-0" for a small negative amount.
    const double whole = std::round(amount);
    // -0.4 rounds to -0.0, which equals 0.0 and is replaced by positive zero.
    return QString::number(whole == 0.0 ? 0.0 : whole, 'f', 0) + u' ' + currencyCode();
}

} // namespace velmo
