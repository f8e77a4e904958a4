#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace velmo {

// The restaurant's own details: what the customer ticket prints at its top,
// the attract screen's banner and the menu's logo. The kiosk keeps them; the
// administration edits them through the kiosk's API.
//
// A text left empty was never given (the ticket then prints no such line);
// pictures are paths of files on the kiosk, empty for none.
struct RestaurantSettings
{
    QString name;
    QString address;
    QString phone;
    QString email;
    QString description;
    QString bannerImage;
    QString logoImage;
    // ISO-8601 local time of the last save; empty before any.
    QString updatedAt;

    // What the settings form proposes before anything was saved.
    static RestaurantSettings formDefaults();
    // This record with every empty text of the form taken from
    // formDefaults() (pictures and updatedAt stay as they are).
    RestaurantSettings withFormDefaults() const;

    // The wire form: {"name", "address", "phone", "email", "description",
    // "bannerImage", "logoImage", "updatedAt"}.
    QJsonObject toJson() const;
    // Reads the wire form; a missing key reads as empty, a key of another
    // type throws RecordError.
    static RestaurantSettings fromJson(const QJsonObject &json);

    // The same keys as toJson(), for QML.
    QVariantMap toVariantMap() const;
    static RestaurantSettings fromVariantMap(const QVariantMap &map);

    bool operator==(const RestaurantSettings &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::RestaurantSettings)
