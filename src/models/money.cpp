#include "models/money.h"

#include <QLocale>
#include <cmath>

namespace velmo {

QString formatAmountNumber(double amount)
{
    if (std::isnan(amount))
        return QStringLiteral("NaN");
    if (std::isinf(amount))
        return amount > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (std::fabs(amount) >= 1e21)
        return QString::number(amount, 'g', QLocale::FloatingPointShortest);
    return QString::number(amount, 'f', 2);
}

QString formatPrice(double amount)
{
    return formatAmountNumber(amount) + QStringLiteral(" DZD");
}

} // namespace velmo
