#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velmo {

// What a staff account is for; decides the screen shown after sign-in.
enum class UserRole { admin, restaurant, kitchen, kiosk };

// The value's name: its text form in the users table.
QString roleName(UserRole role);

// The first value whose name equals the text exactly.
std::optional<UserRole> roleFromName(const QString &name);

// A staff account. The password is never part of it: the users row keeps
// only its hash.
struct User
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString roleName READ roleText)
    Q_PROPERTY(bool isActive MEMBER isActive)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QString id; // "user_" + creation time in ms for accounts added by staff
    QString username;
    QString email;
    UserRole role = UserRole::kiosk;
    std::optional<QString> restaurantId;
    bool isActive = true; // only active accounts can sign in
    QDateTime createdAt;  // local time

    QString roleText() const { return roleName(role); }

    // The users columns id, username, email, role (name), restaurant_id
    // (null when none), is_active (1 or 0), created_at (ISO-8601); no
    // password_hash.
    QVariantMap toMap() const;
    // From a users row. A role text that names no role, a bad created_at or
    // a missing column throws RecordError; is_active other than 1 is false.
    static User fromMap(const QVariantMap &row);

    // The wire form: {"id", "username", "email", "role", "restaurantId"
    // (null when none), "isActive", "createdAt" (ISO-8601, "" when not
    // set)}; never a password or its hash.
    QJsonObject toJson() const;
    // "username" and "role" (a role's name) are required; the other keys
    // may be left out: "id" and "email" read as empty, "restaurantId" as
    // none, "isActive" as true, "createdAt" as not set. A key of the wrong
    // type, an unknown role or an unreadable time throws RecordError.
    static User fromJson(const QJsonObject &json);

    bool operator==(const User &) const = default;
};

} // namespace velmo

Q_DECLARE_METATYPE(velmo::User)
