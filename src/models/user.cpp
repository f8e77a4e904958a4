#include "models/user.h"

#include "models/iso_time.h"
#include "models/record_error.h"
#include "models/record_fields.h"

#include <array>

namespace velmo {

namespace {

// A role left out here could be written by toMap but not read back, so a new role needs an entry
// here and in roleName.
constexpr std::array kAllRoles{UserRole::admin, UserRole::restaurant, UserRole::kitchen,
                               UserRole::kiosk};

} // namespace

QString roleName(UserRole role)
{
    switch (role) {
    case UserRole::admin:
        return QStringLiteral("admin");
    case UserRole::restaurant:
        return QStringLiteral("restaurant");
    case UserRole::kitchen:
        return QStringLiteral("kitchen");
    case UserRole::kiosk:
        return QStringLiteral("kiosk");
    }
    return {};
}

std::optional<UserRole> roleFromName(const QString &name)
{
    for (UserRole role : kAllRoles) {
        if (roleName(role) == name)
            return role;
    }
    return std::nullopt;
}

QVariantMap User::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), roleName(role)},
        {QStringLiteral("restaurant_id"), restaurantId ? QVariant(*restaurantId) : QVariant()},
        {QStringLiteral("is_active"), isActive ? 1 : 0},
        {QStringLiteral("created_at"), iso_time::format(createdAt)},
    };
}

User User::fromMap(const QVariantMap &row)
{
    using namespace fields;
    User user;
    user.id = rowText(row, QStringLiteral("id"));
    user.username = rowText(row, QStringLiteral("username"));
    user.email = rowText(row, QStringLiteral("email"));
    const QString role = rowText(row, QStringLiteral("role"));
    const std::optional<UserRole> known = roleFromName(role);
    // A null role column arrives as empty text, matches no name and throws too.
    if (!known)
        throw RecordError(QStringLiteral("Unknown user role: \"%1\"").arg(role));
    user.role = *known;
    // This reader and the next accept an absent column, giving no restaurant and an inactive
    // account.
    user.restaurantId = rowOptionalText(row, QStringLiteral("restaurant_id"));
    user.isActive = rowFlag(row, QStringLiteral("is_active"));
    user.createdAt = iso_time::parseOrThrow(rowText(row, QStringLiteral("created_at")));
    return user;
}

QJsonObject User::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), roleName(role)},
        {QStringLiteral("restaurantId"),
         restaurantId ? QJsonValue(*restaurantId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("isActive"), isActive},
        {QStringLiteral("createdAt"),
         createdAt.isValid() ? iso_time::format(createdAt) : QString()},
    };
}

User User::fromJson(const QJsonObject &json)
{
    using namespace fields;
    const auto optionalText = [&json](const QString &key) {
        return json.contains(key) ? jsonText(json, key) : QString();
    };
    User user;
    user.id = optionalText(QStringLiteral("id"));
    user.username = jsonText(json, QStringLiteral("username"));
    user.email = optionalText(QStringLiteral("email"));
    const QString role = jsonText(json, QStringLiteral("role"));
    const std::optional<UserRole> known = roleFromName(role);
    if (!known)
        throw RecordError(QStringLiteral("Unknown user role: \"%1\"").arg(role));
    user.role = *known;
    user.restaurantId = jsonOptionalText(json, QStringLiteral("restaurantId"));
    user.isActive = json.contains(QStringLiteral("isActive"))
                        ? jsonBool(json, QStringLiteral("isActive"))
                        : true;
    const QString created = optionalText(QStringLiteral("createdAt"));
    if (!created.isEmpty())
        user.createdAt = iso_time::parseOrThrow(created);
    return user;
}

} // namespace velmo
