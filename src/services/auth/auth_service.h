#pragma once

#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace velmo {

class DatabaseService;

// A password could not be hashed (the key derivation ran out of memory).
class PasswordHashError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Staff accounts and sign-in. Keeps the accounts in the users table of the
// device's database, seeds the first four into an empty table, checks user
// name and password, and remembers the signed-in user until sign-out.
// Database failures are not caught: they reach the caller.
//
// Settings (the settings store):
//   accounts/<username>/email             e-mail of a seeded account
//   accounts/<username>/initial_password  its first password
//   accounts/default_password             given by user management to an
//                                         edited account saved without one
// A seeded account without a configured initial password gets a random one;
// those are written once, readable by the owner only, to
// initial_passwords.txt next to the database file.
class AuthService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY currentUserChanged)

public:
    // The process-wide service on DatabaseService::instance().
    static AuthService &instance();

    // A service on a database of its own (tests).
    explicit AuthService(DatabaseService &database, QObject *parent = nullptr);

    // Creates the users table when missing and, when it holds no row, seeds
    // the four first accounts in order.
    void initializeUsersTable();

    // The active account whose user name equals `username` exactly and whose
    // password verifies; it becomes the current user. Otherwise nullopt and
    // the current user stays as it was.
    std::optional<User> login(const QString &username, const QString &password);
    // The same check without signing in: the current user is left as it
    // is (the kiosk checks the accounts of its staff devices this way).
    // Safe on any thread that has its own connection to the file.
    std::optional<User> checkCredentials(const QString &username, const QString &password) const;
    // An account whose password another place checked (the kiosk, for a
    // staff device given one) becomes the current user; no password is
    // read or kept here.
    void signInAs(const User &user);
    void logout();
    std::optional<User> currentUser() const { return m_currentUser; }
    bool isSignedIn() const { return m_currentUser.has_value(); }

    // Every account, newest first. One row with a role that names no role
    // fails the whole read (RecordError).
    QList<User> getAllUsers();
    // Adds the account with the hash of `password`. A used id, user name or
    // e-mail makes the insert fail. User names are stored without
    // surrounding spaces (here and in updateUser), as sign-in compares them.
    void createUser(const User &user, const QString &password);
    // Replaces user name, e-mail, role, restaurant and active flag of the
    // account with `user.id`, and its password hash when `newPassword` is
    // given. A user name or e-mail used by another account makes it fail, and
    // so does an id that names no account.
    void updateUser(const User &user, std::optional<QString> newPassword);

    // The password user management gives an edited account saved without
    // one; empty when not configured.
    QString defaultPassword() const;

    // The text stored in password_hash: Argon2id with a random salt, the
    // salt and cost parameters carried in the text itself.
    QString _hashPassword(const QString &password) const;
    // True when `password` is the one `hash` (a text of _hashPassword) was
    // made from; its own cost parameters are read from the text.
    static bool _verifyPassword(const QString &hash, const QString &password);

    // Cost of new hashes; the interactive limits unless lowered (tests).
    void setHashLimits(unsigned long long opsLimit, std::size_t memLimit);

    // Settings keys.
    static QString emailKey(const QString &username);
    static QString initialPasswordKey(const QString &username);
    static QString defaultPasswordKey();
    // Name of the file of generated initial passwords, in the database's
    // directory.
    static constexpr const char *kInitialPasswordsFileName = "initial_passwords.txt";

signals:
    void currentUserChanged();

private:
    struct SeedAccount
    {
        User user;
        QString password;
        bool generated = false;
    };

    QList<SeedAccount> _seedAccounts() const;
    QString _initialPasswordsFile() const;
    void _writeInitialPasswords(const QString &path, const QList<SeedAccount> &accounts) const;
    void _setCurrentUser(std::optional<User> user);

    DatabaseService &m_database;
    std::optional<User> m_currentUser;
    unsigned long long m_opsLimit;
    std::size_t m_memLimit;
};

} // namespace velmo
