#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace velmo {

// A staff device paired with the kiosk, as the administration lists them.
// Its token is never part of it: the kiosk keeps only the token's hash.
struct PairedDevice
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QDateTime pairedAt MEMBER pairedAt)
    Q_PROPERTY(QDateTime lastSeen MEMBER lastSeen)

public:
    QString id;   // "device_<uuid>"
    QString name; // given at pairing
    // The role it paired as: kitchen, restaurant, admin, board or counter
    // (or "pickup", the board's name before).
    QString role;
    QDateTime pairedAt; // local time
    // Its last request to the kiosk, to the minute; not set when unknown.
    QDateTime lastSeen;

    // {"id", "name", "role", "pairedAt", "lastSeen"}: ISO-8601 times,
    // "lastSeen" null when not set.
    QJsonObject toJson() const;
    // Throws RecordError on a missing or mistyped key or an unreadable
    // time; "lastSeen" may be null or left out.
    static PairedDevice fromJson(const QJsonObject &json);

    bool operator==(const PairedDevice &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::PairedDevice)
