#pragma once

#include "models/order.h"
#include "models/order_status.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velmo::kitchen {

// A cook's tap that the kiosk has not confirmed yet: the order, the status
// asked for and when. `onBoard` tells whether the order was on the board
// when the change was made (a "Prêt" or "Servie"), as opposed to an order
// brought back from a served or cancelled state (the undo of "Servie" or
// "Annuler"), which the board does not show until the kiosk has it.
//
// Pending changes are kept in the settings store as JSON text, so that a
// kitchen restarted while the kiosk does not answer still sends them.
struct PendingChange
{
    QString orderId;
    OrderStatus status = OrderStatus::ready;
    QDateTime at;
    bool onBoard = true;

    bool operator==(const PendingChange &) const = default;
};

// The settings key the kitchen keeps its pending changes under.
inline constexpr const char *kPendingChangesKey = "kitchen/pending_changes";

// [{"orderId", "status", "at", "onBoard"}, ...] as compact JSON text.
QString pendingChangesToJson(const QList<PendingChange> &changes);
// What pendingChangesToJson() wrote. Entries that cannot be read (no order
// id, an unknown status) are left out; text that is not a JSON array gives
// none. One change per order: a later entry replaces an earlier one.
QList<PendingChange> pendingChangesFromJson(const QString &text);

// Whether a good list of open orders makes the change needless: the list
// shows its order at the status asked for, or, for a change about an order
// that was on the board, no longer shows the order at all (it was served,
// cancelled or finished elsewhere).
bool isSettledBy(const PendingChange &change, const QList<Order> &openOrders);

} // namespace velmo::kitchen
