#pragma once

#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AuthService;

// The staff accounts of the device's database as the accounts page shows
// and edits them, through AuthService. French only.
//
// Saving checks the form first and says what is missing under the field
// (nothing is saved): a user name and an e-mail address are required, and
// a password for a new account. A password given (new, or changed on an
// edited account) has at least kMinimumPasswordLength characters ("Au
// moins 8 caractères"). User names and e-mail addresses are taken without
// surrounding spaces. An edited account keeps its password when the
// password field is left empty, and keeps its active state. A user name or
// e-mail used by another account is refused under its field.
//
// The status button switches an account between active and inactive (an
// inactive account cannot sign in); the signed-in account cannot switch
// itself off, nor can the last active administrator be switched off or
// lose its role.
class UserManagementController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Every account, newest first, as rows: "id", "username", "email",
    // "role" (name), "restaurantId" (empty when none), "isActive",
    // "isCurrentUser".
    Q_PROPERTY(QVariantList users READ users NOTIFY usersChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    static constexpr qsizetype kMinimumPasswordLength = 8;

    // On the process-wide account service.
    explicit UserManagementController(QObject *parent = nullptr);
    // On this one (tests).
    explicit UserManagementController(AuthService *auth, QObject *parent = nullptr);

    QVariantList users() const { return m_rows; }
    bool isLoading() const { return m_loading; }

    // Reads the accounts again; on failure the list stays as it was.
    Q_INVOKABLE void loadUsers();

    // Saves the account `id` (empty: a new account) with the form's texts
    // and role name. Answers {"ok": bool, "usernameError", "emailError",
    // "passwordError", "error": texts, empty when fine}. On success the
    // list is read again and notice("Utilisateur enregistré", true) follows.
    Q_INVOKABLE QVariantMap saveUser(const QString &id, const QString &username,
                                     const QString &email, const QString &password,
                                     const QString &role, const QString &restaurantId);

    // Switches the account active or inactive; reports with notice().
    Q_INVOKABLE void toggleUserStatus(const QString &id);

signals:
    void usersChanged();
    void loadingChanged();
    // A message for the message bar: the text and whether it is good news.
    void notice(const QString &message, bool ok);

private:
    std::optional<User> findUser(const QString &id) const;
    // Whether the accounts other than `id` hold an active administrator.
    bool otherActiveAdmin(const QString &id) const;
    QString newUserId() const;
    void setLoading(bool loading);

    AuthService *m_auth;
    QList<User> m_users;
    QVariantList m_rows;
    bool m_loading = true;
};

} // namespace velmo
