/*
 * Turns the cook's unconfirmed changes into settings text and back, and decides when a list of
 * open orders makes one needless. The functions keep no state; reading tolerates damaged text by
 * dropping the entries it cannot use.
 */
#include "screens/kitchen/kitchen_pending.h"

#include "models/iso_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmo::kitchen {

QString pendingChangesToJson(const QList<PendingChange> &changes)
{
    QJsonArray list;
    for (const PendingChange &change : changes)
        list.append(QJsonObject{
            {QStringLiteral("orderId"), change.orderId},
            {QStringLiteral("status"), statusName(change.status)},
            {QStringLiteral("at"), iso_time::format(change.at)},
            {QStringLiteral("onBoard"), change.onBoard},
        });
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<PendingChange> pendingChangesFromJson(const QString &text)
{
    QList<PendingChange> changes;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return changes;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QString orderId = entry.value(QStringLiteral("orderId")).toString();
        const std::optional<OrderStatus> status =
            statusFromName(entry.value(QStringLiteral("status")).toString());
        if (orderId.isEmpty() || !status)
            continue;
        PendingChange change;
        change.orderId = orderId;
        change.status = *status;
        // An unreadable time does not drop the entry: the change is kept with an invalid
        // QDateTime.
        change.at =
            iso_time::parse(entry.value(QStringLiteral("at")).toString()).value_or(QDateTime());
        change.onBoard = entry.value(QStringLiteral("onBoard")).toBool(true);
        // Removing first and appending after also moves the order to its latest place: entries A,
        // B, A come back as B, A.
        changes.removeIf([&](const PendingChange &earlier) { return earlier.orderId == orderId; });
        changes.append(change);
    }
    return changes;
}

bool isSettledBy(const PendingChange &change, const QList<Order> &openOrders)
{
    for (const Order &order : openOrders) {
        if (order.id == change.orderId)
            return order.status == change.status;
    }
    // The order is absent from the list: that settles a change made on the board, while a restored
    // order is still awaited there.
    return change.onBoard;
}

} // namespace velmo::kitchen
