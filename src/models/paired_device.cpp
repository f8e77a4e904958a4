/*
 * Turns a paired device into its JSON form and back, with the times passing through iso_time as
 * text.
 */
#include "models/paired_device.h"

#include "models/iso_time.h"
#include "models/record_fields.h"

namespace velmo {

QJsonObject PairedDevice::toJson() const
{
    // "lastSeen" stays in the object as null when the time is invalid, so readers find the same
    // keys for each device.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("role"), role},
        {QStringLiteral("pairedAt"), iso_time::format(pairedAt)},
        {QStringLiteral("lastSeen"),
         lastSeen.isValid() ? QJsonValue(iso_time::format(lastSeen)) : QJsonValue()},
    };
}

PairedDevice PairedDevice::fromJson(const QJsonObject &json)
{
    using namespace fields;
    PairedDevice device;
    device.id = jsonText(json, QStringLiteral("id"));
    device.name = jsonText(json, QStringLiteral("name"));
    device.role = jsonText(json, QStringLiteral("role"));
    device.pairedAt = iso_time::parseOrThrow(jsonText(json, QStringLiteral("pairedAt")));
    // Null, missing and empty text leave lastSeen invalid, which toJson writes as null again;
    // other text must parse or it throws.
    if (const auto seen = jsonOptionalText(json, QStringLiteral("lastSeen"));
        seen && !seen->isEmpty())
        device.lastSeen = iso_time::parseOrThrow(*seen);
    return device;
}

} // namespace velmo
