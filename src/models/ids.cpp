/*
 * Builds record ids from a prefix and the clock, extends order ids into line ids, and cuts the
 * number to show back out of an order id.
 */
#include "models/ids.h"

#include "platform/clock.h"

#include <QCryptographicHash>

namespace velmo {

QString makeId(const QString &prefix)
{
    return prefix + QString::number(Clock::instance().msecsSinceEpoch());
}

QString orderLineId(const QString &orderId, const QString &productId)
{
    return orderId + u'_' + productId;
}

QString orderLineId(const QString &orderId, const QString &productId, const QString &lineKey)
{
    const QByteArray digest =
        QCryptographicHash::hash(lineKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return orderLineId(orderId, productId) + u'_' + QString::fromLatin1(digest);
}

QString orderNumber(const QString &orderId)
{
    // Without an underscore lastIndexOf() gives -1, so mid(0) keeps the whole id.
    return orderId.mid(orderId.lastIndexOf(u'_') + 1);
}

} // namespace velmo
