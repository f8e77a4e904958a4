/*
 * Builds identifiers from their parts and cuts the number out of an order id.
 */
#include "models/ids.h"

#include "platform/clock.h"

namespace velmo {

QString makeId(const QString &prefix)
{
    return prefix + QString::number(Clock::instance().msecsSinceEpoch());
}

QString orderLineId(const QString &orderId, const QString &productId)
{
    return orderId + u'_' + productId;
}

QString orderNumber(const QString &orderId)
{
    // Without an underscore, lastIndexOf() gives -1, so mid(0) takes everything.
    return orderId.mid(orderId.lastIndexOf(u'_') + 1);
}

} // namespace velmo
