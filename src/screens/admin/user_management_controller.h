#pragma once

#include "models/user.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class AuthService;
class StaffData;
struct StaffReply;

// The staff accounts as the accounts page shows and edits them, on the
// staff data: the kiosk's accounts once the device was given a kiosk (the
// kiosk checks every sign-in of the installation), else this device's own,
// which `localData` tells. French only.
//
// Saving checks the form first and says what is missing under the field
// (nothing is sent): a user name and an e-mail address are required, and
// a password for a new account. A password given (new, or changed on an
// edited account) has at least kMinimumPasswordLength characters ("Au
// moins 8 caractères"). User names and e-mail addresses are taken without
// surrounding spaces. An edited account keeps its password when the
// password field is left empty, and keeps its active state. A user name or
// e-mail used by another account is refused under its field, whether the
// list shown or the store finds it. The outcome of a save that was sent
// comes by saveFinished(); a kiosk that does not answer stores nothing.
//
// The status button switches an account between active and inactive (an
// inactive account cannot sign in; one signed in on a staff device is
// signed out there at its next request); the signed-in account cannot
// switch itself off, nor can the last active administrator be switched
// off or lose its role.
class UserManagementController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Every account, newest first, as rows: "id", "username", "email",
    // "role" (name), "restaurantId" (empty when none), "isActive",
    // "isCurrentUser".
    Q_PROPERTY(QVariantList users READ users NOTIFY usersChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // Why the accounts could not be read the last time; empty after a good
    // read.
    Q_PROPERTY(QString loadError READ loadError NOTIFY usersChanged)
    // Whether the accounts are this device's own rather than the kiosk's.
    Q_PROPERTY(bool localData READ isLocalData NOTIFY usersChanged)
    // A save or a switch is on its way (the buttons wait).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    static constexpr qsizetype kMinimumPasswordLength = 8;
    static constexpr const char *kUnreachable = "Borne injoignable : rien n'a été enregistré";

    // On the process-wide staff data and account service.
    explicit UserManagementController(QObject *parent = nullptr);
    // On these (tests); `auth` tells the signed-in account.
    UserManagementController(StaffData *data, AuthService *auth, QObject *parent = nullptr);

    QVariantList users() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    bool isLocalData() const;
    bool isBusy() const { return m_busy > 0; }

    // Reads the accounts again; on failure the list stays as it was.
    Q_INVOKABLE void loadUsers();

    // Saves the account `id` (empty: a new account) with the form's texts
    // and role name. Answers {"ok": bool, "sent": bool, "usernameError",
    // "emailError", "passwordError", "error": texts, empty when fine}: when
    // the form is refused here, "sent" is false and nothing is sent;
    // otherwise saveFinished() brings the store's outcome in the same form
    // (maybe before this returns). On success the list is read again and
    // notice("Utilisateur enregistré", true) follows.
    Q_INVOKABLE QVariantMap saveUser(const QString &id, const QString &username,
                                     const QString &email, const QString &password,
                                     const QString &role, const QString &restaurantId);

    // Switches the account active or inactive; reports with notice().
    Q_INVOKABLE void toggleUserStatus(const QString &id);

    // The message a refusal or an unanswered request shows.
    static QString failureText(const StaffReply &reply);

signals:
    void usersChanged();
    void loadingChanged();
    void busyChanged();
    // A message for the message bar: the text and whether it is good news.
    void notice(const QString &message, bool ok);
    // The outcome of a save that was sent, in saveUser()'s form.
    void saveFinished(const QVariantMap &answer);
    // A read of the accounts ended; `reached` is false when the kiosk did
    // not answer it.
    void kioskRead(bool reached);

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> send(User user, bool isNew, QString password);
    QCoro::Task<> switchStatus(User user);
    std::optional<User> findUser(const QString &id) const;
    // Whether the accounts other than `id` hold an active administrator.
    bool otherActiveAdmin(const QString &id) const;
    void setLoading(bool loading);
    void addBusy(int delta);

    QPointer<StaffData> m_data;
    QPointer<AuthService> m_auth;
    quint64 m_generation = 0;
    QList<User> m_users;
    QVariantList m_rows;
    QString m_loadError;
    bool m_loading = true;
    int m_busy = 0;
};

} // namespace velmo
