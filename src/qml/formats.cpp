/*
 * Gives QML thin access to the shared C++ formatting functions.
 */
#include "qml/formats.h"

#include "models/ids.h"
#include "models/money.h"

namespace velmo {

QString Formats::price(double amount) const
{
    return formatPrice(amount);
}

QString Formats::wholePrice(double amount) const
{
    return formatWholePrice(amount);
}

QString Formats::displayNumber(const QVariantMap &order) const
{
    const QVariant number = order.value(QStringLiteral("number"));
    // A missing key gives an invalid variant and a JSON null a null one; both fall back to the id,
    // while a number of 0 is shown.
    if (number.isValid() && !number.isNull())
        return QString::number(number.toInt());
    return velmo::orderNumber(order.value(QStringLiteral("id")).toString());
}

QString Formats::orderNumber(const QString &orderId) const
{
    return velmo::orderNumber(orderId);
}

} // namespace velmo
