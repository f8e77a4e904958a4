#include "services/restaurant/restaurant_settings_store.h"

#include "platform/settings_store.h"

#include <QJsonObject>

namespace velmo::restaurant_settings {

namespace {

const QList<std::pair<QString, QString>> &fieldKeys()
{
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("address"), QStringLiteral("address")},
        {QStringLiteral("phone"), QStringLiteral("phone")},
        {QStringLiteral("email"), QStringLiteral("email")},
        {QStringLiteral("description"), QStringLiteral("description")},
        {QStringLiteral("bannerImage"), QStringLiteral("banner_image")},
        {QStringLiteral("logoImage"), QStringLiteral("logo_image")},
        {QStringLiteral("updatedAt"), QStringLiteral("updated_at")},
    };
    return keys;
}

} // namespace

QString keyOf(const QString &field)
{
    for (const auto &[name, key] : fieldKeys()) {
        if (name == field)
            return QStringLiteral("restaurant/") + key;
    }
    return {};
}

RestaurantSettings load(const SettingsStore &store)
{
    QJsonObject json;
    for (const auto &[name, key] : fieldKeys())
        json.insert(name, store.value(QStringLiteral("restaurant/") + key).toString());
    return RestaurantSettings::fromJson(json);
}

RestaurantSettings load()
{
    return load(SettingsStore::instance());
}

void save(SettingsStore &store, const RestaurantSettings &settings)
{
    const QJsonObject json = settings.toJson();
    for (const auto &[name, key] : fieldKeys())
        store.setValue(QStringLiteral("restaurant/") + key, json.value(name).toString());
}

void save(const RestaurantSettings &settings)
{
    save(SettingsStore::instance(), settings);
}

} // namespace velmo::restaurant_settings
