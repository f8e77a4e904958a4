#include "models/restaurant_settings.h"

#include "models/record_error.h"

#include <array>

namespace velmo {

namespace {

using Field = QString RestaurantSettings::*;

struct Key
{
    const char *name;
    Field field;
};

constexpr std::array<Key, 8> kKeys{{
    {"name", &RestaurantSettings::name},
    {"address", &RestaurantSettings::address},
    {"phone", &RestaurantSettings::phone},
    {"email", &RestaurantSettings::email},
    {"description", &RestaurantSettings::description},
    {"bannerImage", &RestaurantSettings::bannerImage},
    {"logoImage", &RestaurantSettings::logoImage},
    {"updatedAt", &RestaurantSettings::updatedAt},
}};

} // namespace

RestaurantSettings RestaurantSettings::formDefaults()
{
    RestaurantSettings defaults;
    defaults.name = QStringLiteral("Velmo Fast Food");
    defaults.address = QStringLiteral("123 Rue de la Paix, Paris");
    defaults.phone = QStringLiteral("+33 1 23 45 67 89");
    defaults.email = QStringLiteral("contact@velmo-fastfood.com");
    defaults.description = QStringLiteral("Délicieux fast-food avec des ingrédients frais");
    return defaults;
}

RestaurantSettings RestaurantSettings::withFormDefaults() const
{
    const RestaurantSettings defaults = formDefaults();
    RestaurantSettings filled = *this;
    for (Field field :
         {&RestaurantSettings::name, &RestaurantSettings::address, &RestaurantSettings::phone,
          &RestaurantSettings::email, &RestaurantSettings::description}) {
        if ((filled.*field).trimmed().isEmpty())
            filled.*field = defaults.*field;
    }
    return filled;
}

QJsonObject RestaurantSettings::toJson() const
{
    QJsonObject json;
    for (const Key &key : kKeys)
        json.insert(QLatin1String(key.name), this->*key.field);
    return json;
}

RestaurantSettings RestaurantSettings::fromJson(const QJsonObject &json)
{
    RestaurantSettings settings;
    for (const Key &key : kKeys) {
        const QJsonValue value = json.value(QLatin1String(key.name));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            throw RecordError(QStringLiteral("Expected a text for \"%1\"").arg(key.name));
        settings.*key.field = value.toString();
    }
    return settings;
}

QVariantMap RestaurantSettings::toVariantMap() const
{
    return toJson().toVariantMap();
}

RestaurantSettings RestaurantSettings::fromVariantMap(const QVariantMap &map)
{
    RestaurantSettings settings;
    for (const Key &key : kKeys)
        settings.*key.field = map.value(QLatin1String(key.name)).toString();
    return settings;
}

} // namespace velmo
