/*
 * Converts a SyncState to a JSON object and back, so both directions must agree on the key names
 * and on how a missing value is written. An absent order number or next attempt goes out as JSON
 * null and comes back as unset. Reading is strict about the list and its row ids: a wrong shape
 * throws RecordError, so the caller gets either a whole state or none.
 */
#include "services/sync/sync_state.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <QJsonArray>
#include <cmath>

namespace velmo {

namespace {

// Reads a whole, non-negative id. A missing key or a non-number falls back to -1 and is refused,
// as are -3 and 7.5; 0 and 42 pass.
qint64 jsonId(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || std::floor(number) != number)
        throw RecordError(QStringLiteral("Expected a row id in \"%1\"").arg(key));
    // JSON numbers are doubles here, so ids are exact only up to 2^53.
    return qint64(number);
}

} // namespace

QJsonObject SyncState::toJson() const
{
    QJsonArray rows;
    for (const sync_queue::SetAsideRow &row : setAside) {
        rows.append(QJsonObject{{QStringLiteral("rowId"), double(row.id)},
                                {QStringLiteral("orderId"), row.recordId},
                                {QStringLiteral("orderNumber"), row.orderNumber
                                                                    ? QJsonValue(*row.orderNumber)
                                                                    : QJsonValue(QJsonValue::Null)},
                                {QStringLiteral("operation"), row.operation},
                                {QStringLiteral("reason"), row.reason},
                                {QStringLiteral("createdAt"), row.createdAt}});
    }
    // The count is written from its own field, not from the length of the list, and fromJson does
    // not compare the two.
    return QJsonObject{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("waiting"), waiting},
                       {QStringLiteral("setAsideCount"), setAsideCount},
                       {QStringLiteral("setAside"), rows},
                       {QStringLiteral("lastError"), lastError},
                       {QStringLiteral("nextAttempt"),
                        nextAttempt.isValid() ? QJsonValue(iso_time::format(nextAttempt))
                                              : QJsonValue(QJsonValue::Null)}};
}

SyncState SyncState::fromJson(const QJsonObject &json)
{
    using namespace fields;
    SyncState state;
    state.enabled = jsonBool(json, QStringLiteral("enabled"));
    state.waiting = jsonInt(json, QStringLiteral("waiting"));
    state.setAsideCount = jsonInt(json, QStringLiteral("setAsideCount"));
    const QJsonValue list = json.value(QStringLiteral("setAside"));
    // A missing key gives an undefined value, which fails here too; an empty list is accepted.
    if (!list.isArray())
        throw RecordError(QStringLiteral("Expected a list in \"setAside\""));
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            throw RecordError(QStringLiteral("Expected objects in \"setAside\""));
        const QJsonObject object = entry.toObject();
        sync_queue::SetAsideRow row;
        row.id = jsonId(object, QStringLiteral("rowId"));
        row.recordId = jsonText(object, QStringLiteral("orderId"));
        const QJsonValue number = object.value(QStringLiteral("orderNumber"));
        // Null and a missing key both leave the number unset, which keeps it distinct from an
        // order number of 0.
        if (!number.isNull() && !number.isUndefined())
            row.orderNumber = jsonInt(object, QStringLiteral("orderNumber"));
        row.operation = jsonText(object, QStringLiteral("operation"));
        row.reason = jsonText(object, QStringLiteral("reason"));
        row.createdAt = jsonText(object, QStringLiteral("createdAt"));
        state.setAside.append(row);
    }
    state.lastError = jsonText(json, QStringLiteral("lastError"));
    // Without a text, nextAttempt stays an invalid QDateTime, the form toJson writes as null.
    if (const auto next = jsonOptionalText(json, QStringLiteral("nextAttempt")))
        state.nextAttempt = iso_time::parseOrThrow(*next);
    return state;
}

} // namespace velmo
