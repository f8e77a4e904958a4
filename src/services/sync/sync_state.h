#pragma once

#include "services/sync/sync_queue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmo {

// The state of the cloud synchronisation as the monitoring shows it: how
// many rows wait, the rows set aside (the oldest kListLimit, with the count
// of all), why the last pass ended early, and when the next one is
// planned.
//
// Wire form (GET /api/sync):
//   {"enabled": true, "waiting": 3, "setAsideCount": 1,
//    "setAside": [{"rowId": 12, "orderId": "order_…", "orderNumber": 7,
//                  "operation": "INSERT", "reason": "refused with HTTP 422…",
//                  "createdAt": "2026-06-10T11:58:00.000"}],
//    "lastError": "HTTP 503", "nextAttempt": "2026-06-10T12:00:05.000"}
// "orderNumber" and "nextAttempt" are null when there is none; "lastError"
// is empty after a pass that went through.
struct SyncState
{
    static constexpr int kListLimit = 200;

    bool enabled = false; // a back-office is configured
    int waiting = 0;
    int setAsideCount = 0;
    QList<sync_queue::SetAsideRow> setAside;
    QString lastError;
    QDateTime nextAttempt; // invalid: none planned

    QJsonObject toJson() const;
    // Throws RecordError on a missing key or a wrong type.
    static SyncState fromJson(const QJsonObject &json);

    bool operator==(const SyncState &) const = default;
};

} // namespace velmo
