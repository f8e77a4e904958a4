/*
 * Keeps staff accounts in the users table and the signed-in user in memory. Passwords become
 * hashes in _hashPassword() when accounts are seeded, created or given a new password, and sign-in
 * goes through checkCredentials() to _verifyPassword(). login(), signInAs(), logout() and
 * updateUser() change the current user through _setCurrentUser(), which emits the signal. The
 * constructor prepares libsodium before the other methods use it, and initializeUsersTable() makes
 * the table they read and write.
 */
#include "services/auth/auth_service.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>

namespace velmo {

namespace {

// Leaves out password_hash, so the accounts getAllUsers() lists are built without it.
const QString kSelectUserColumns = QStringLiteral(
    "SELECT id, username, email, role, restaurant_id, is_active, created_at FROM users");

// Letters and digits that cannot be mistaken for one another when read off
// a sheet: no 0/O, 1/l/I.
constexpr char kPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
// With 57 characters to choose from, each adds about 5.8 bits, so 16 of them give about 93 bits.
constexpr int kGeneratedPasswordLength = 16;

QString generatePassword()
{
    // The array ends with a NUL that sizeof counts: 58 - 1 = 57. Without the subtraction a NUL
    // could be drawn into a password. randombytes_uniform() then picks each index with equal
    // chance, which a plain modulo would not.
    const auto alphabetSize = static_cast<uint32_t>(sizeof(kPasswordAlphabet) - 1);
    QString password;
    password.reserve(kGeneratedPasswordLength);
    for (int i = 0; i < kGeneratedPasswordLength; ++i)
        password.append(QLatin1Char(kPasswordAlphabet[randombytes_uniform(alphabetSize)]));
    return password;
}

qint64 countUsers(sql::Connection &db)
{
    sql::Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM users"));
    return count.step() ? count.columnInt64(0) : 0;
}

// The first accounts, in seeding order.
struct FirstAccount
{
    const char *id;
    const char *username;
    UserRole role;
    const char *restaurantId; // nullptr: none
};

// The last three belong to the same restaurant, "restaurant_1"; that this is also the id of the
// second account has no effect, as the two go into different columns.
constexpr FirstAccount kFirstAccounts[] = {
    {"admin_1", "admin", UserRole::admin, nullptr},
    {"restaurant_1", "restaurant", UserRole::restaurant, "restaurant_1"},
    {"kitchen_1", "cuisine", UserRole::kitchen, "restaurant_1"},
    {"kiosk_1", "kiosk", UserRole::kiosk, "restaurant_1"},
};

// The account as it is stored: sign-in compares user names exactly with the
// trimmed typed name, so a name kept with surrounding spaces could never
// sign in.
User storedForm(User user)
{
    user.username = user.username.trimmed();
    return user;
}

} // namespace

AuthService &AuthService::instance()
{
    static AuthService service(DatabaseService::instance());
    return service;
}

AuthService::AuthService(DatabaseService &database, QObject *parent)
    : QObject(parent), m_database(database), m_opsLimit(crypto_pwhash_OPSLIMIT_INTERACTIVE),
      m_memLimit(crypto_pwhash_MEMLIMIT_INTERACTIVE)
{
    // sodium_init() returns 0 the first time and 1 when already initialised, so only a negative
    // result is a failure and a second service can be built.
    if (sodium_init() < 0)
        throw std::runtime_error("The cryptography library could not be initialised");
}

QString AuthService::emailKey(const QString &username)
{
    return QStringLiteral("accounts/%1/email").arg(username);
}

QString AuthService::initialPasswordKey(const QString &username)
{
    return QStringLiteral("accounts/%1/initial_password").arg(username);
}

QString AuthService::defaultPasswordKey()
{
    return QStringLiteral("accounts/default_password");
}

void AuthService::initializeUsersTable()
{
    sql::Connection &db = m_database.database();
    db.exec(QString::fromLatin1(schema::kCreateUsers));
    // A table with rows ends the work here, so the slow hashing is not repeated at each start.
    if (countUsers(db) != 0)
        return;

    // Hashing is slow: done before the write lock is taken.
    const QList<SeedAccount> accounts = _seedAccounts();
    // Filled in the order of `accounts`; the insert loop pairs the two lists by index.
    QStringList hashes;
    for (const SeedAccount &account : accounts)
        hashes.append(_hashPassword(account.password));

    // Immediate takes the write lock at once, so no other program can add accounts between the
    // second count and the inserts.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    // Another program on this machine sharing the file may have seeded it
    // meanwhile.
    if (countUsers(db) != 0)
        return;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QVariantMap row = accounts.at(i).user.toMap();
        sql::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO users (id, username, email, password_hash, role, "
            "restaurant_id, is_active, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        insert.bindAll(
            {row.value(QStringLiteral("id")), row.value(QStringLiteral("username")),
             row.value(QStringLiteral("email")), hashes.at(i), row.value(QStringLiteral("role")),
             row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("is_active")),
             row.value(QStringLiteral("created_at"))});
        insert.run();
    }

    // Only passwords made up here go to the file; those configured in the settings are already
    // known to whoever set them.
    QList<SeedAccount> generated;
    for (const SeedAccount &account : accounts) {
        if (account.generated)
            generated.append(account);
    }
    const QString passwordsFile = _initialPasswordsFile();
    // The passwords are on disk before the accounts exist, so that no account
    // is left with a password nobody can read.
    if (!generated.isEmpty())
        _writeInitialPasswords(passwordsFile, generated);
    // When the commit fails the accounts do not exist, so the file that lists their passwords is
    // removed and the same exception is passed on.
    try {
        transaction.commit();
    } catch (...) {
        if (!generated.isEmpty())
            QFile::remove(passwordsFile);
        throw;
    }

    qCInfo(lcAuth) << "Seeded" << accounts.size() << "staff accounts";
    if (!generated.isEmpty()) {
        // Prints where the file is, not the passwords themselves.
        consoleLine(QStringLiteral("Initial passwords of the staff accounts written to ") +
                    QDir::toNativeSeparators(passwordsFile));
    }
}

QList<AuthService::SeedAccount> AuthService::_seedAccounts() const
{
    const SettingsStore &settings = SettingsStore::instance();
    // Read once, so all seeded accounts carry the same creation time.
    const QDateTime now = Clock::instance().now();
    QList<SeedAccount> accounts;
    for (const FirstAccount &first : kFirstAccounts) {
        SeedAccount account;
        account.user.id = QString::fromLatin1(first.id);
        account.user.username = QString::fromLatin1(first.username);
        account.user.role = first.role;
        if (first.restaurantId)
            account.user.restaurantId = QString::fromLatin1(first.restaurantId);
        account.user.isActive = true;
        account.user.createdAt = now;

        // For "cuisine" the key is accounts/cuisine/email; when it is missing or empty the address
        // becomes cuisine@localhost.
        account.user.email = settings.value(emailKey(account.user.username)).toString();
        // E-mails are unique and required: a neutral address per account.
        if (account.user.email.isEmpty())
            account.user.email = account.user.username + QStringLiteral("@localhost");

        account.password = settings.value(initialPasswordKey(account.user.username)).toString();
        // A password configured as an empty text counts as not configured. The generated flag set
        // below is what later puts the account into the passwords file.
        if (account.password.isEmpty()) {
            account.password = generatePassword();
            account.generated = true;
        }
        accounts.append(account);
    }
    return accounts;
}

QString AuthService::_initialPasswordsFile() const
{
    // absoluteDir() makes the result absolute even when the database path is relative.
    return QFileInfo(m_database.filePath())
        .absoluteDir()
        .filePath(QString::fromLatin1(kInitialPasswordsFileName));
}

void AuthService::_writeInitialPasswords(const QString &path,
                                         const QList<SeedAccount> &accounts) const
{
    // Always throws, so the code after a call to it runs only when the step before succeeded.
    const auto fail = [&path](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Cannot write the initial passwords to %1: %2")
                                     .arg(QDir::toNativeSeparators(path), reason)
                                     .toStdString());
    };

    // The file is made anew, owner-only from its creation, so no reader can
    // have opened it before the passwords are in it. A file left by an
    // earlier database lists passwords that no longer exist.
    if (QFile::exists(path) && !QFile::remove(path))
        fail(QStringLiteral("the previous file cannot be removed"));
    // NewOnly makes the opening fail if a file has appeared at this path since the removal above,
    // instead of writing into it.
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        fail(file.errorString());
    // The process's umask can take bits away from the mode given at creation; this sets exactly
    // owner read and write.
    if (!file.setPermissions(ownerOnly))
        fail(file.errorString());

    QByteArray text("# user name, initial password of the staff accounts. Give each account a "
                    "password of its own, then delete this file.\n");
    for (const SeedAccount &account : accounts)
        text += account.user.username.toUtf8() + ' ' + account.password.toUtf8() + '\n';
    // QFile buffers what it is given, so a full disk may show only at flush(); both results count.
    const bool written = file.write(text) == text.size() && file.flush();
    // Wipes the passwords from this buffer whether or not the write succeeded; unlike a plain
    // memset, this call is not optimised away.
    sodium_memzero(text.data(), size_t(text.size()));
    if (!written) {
        // Read before close(), which resets the error text.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        fail(reason);
    }
    file.close();
}

std::optional<User> AuthService::login(const QString &username, const QString &password)
{
    std::optional<User> user = checkCredentials(username, password);
    if (!user)
        return std::nullopt;
    _setCurrentUser(user);
    qCInfo(lcAuth) << "Signed in:" << user->username;
    return user;
}

std::optional<User> AuthService::checkCredentials(const QString &username,
                                                  const QString &password) const
{
    sql::Connection &db = m_database.database();
    // Filled inside the block, so the statement is gone before the slow password check starts.
    QVariantMap row;
    {
        sql::Statement select = db.prepare(
            QStringLiteral("SELECT id, username, email, password_hash, role, restaurant_id, "
                           "is_active, created_at FROM users WHERE username = ? AND is_active = 1 "
                           "LIMIT 1"));
        // The name is compared as given, without trimming, while stored names have no surrounding
        // spaces; a caller with typed text trims it first.
        select.bind(1, username);
        if (!select.step())
            return std::nullopt;
        row = select.row();
    }

    // take() also removes the hash from the row, so it is not handed to User::fromMap(). An
    // unknown name, an inactive account and a wrong password all give the same nullopt.
    const QString hash = row.take(QStringLiteral("password_hash")).toString();
    if (!_verifyPassword(hash, password))
        return std::nullopt;
    return User::fromMap(row);
}

void AuthService::signInAs(const User &user)
{
    _setCurrentUser(user);
    qCInfo(lcAuth) << "Signed in:" << user.username;
}

void AuthService::logout()
{
    _setCurrentUser(std::nullopt);
}

// Setting an equal user, or signing out when nobody is signed in, changes nothing and emits no
// signal. The member is assigned before the signal, so receivers read the new user.
void AuthService::_setCurrentUser(std::optional<User> user)
{
    if (m_currentUser == user)
        return;
    m_currentUser = std::move(user);
    emit currentUserChanged();
}

QList<User> AuthService::getAllUsers()
{
    // Accounts with the same creation time, as the seeded ones have, come in no fixed order among
    // themselves.
    sql::Statement select = m_database.database().prepare(
        kSelectUserColumns + QStringLiteral(" ORDER BY created_at DESC"));
    QList<User> users;
    while (select.step())
        users.append(User::fromMap(select.row()));
    return users;
}

void AuthService::createUser(const User &user, const QString &password)
{
    // Hashed first: when this throws PasswordHashError, nothing has been written.
    const QString hash = _hashPassword(password);
    const QVariantMap row = storedForm(user).toMap();
    sql::Statement insert = m_database.database().prepare(
        QStringLiteral("INSERT INTO users (id, username, email, password_hash, role, "
                       "restaurant_id, is_active, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bindAll({row.value(QStringLiteral("id")), row.value(QStringLiteral("username")),
                    row.value(QStringLiteral("email")), hash, row.value(QStringLiteral("role")),
                    row.value(QStringLiteral("restaurant_id")),
                    row.value(QStringLiteral("is_active")),
                    row.value(QStringLiteral("created_at"))});
    insert.run();
}

// The statement is built to fit what is given, and the current user is refreshed only after the
// row was updated, so a failed edit leaves it as it was.
void AuthService::updateUser(const User &given, std::optional<QString> newPassword)
{
    const User user = storedForm(given);
    const QVariantMap row = user.toMap();
    // The order must follow the question marks of the statement: five values here, then the hash
    // if there is a new password, then the id, so six or seven in all.
    QVariantList values = {row.value(QStringLiteral("username")),
                           row.value(QStringLiteral("email")), row.value(QStringLiteral("role")),
                           row.value(QStringLiteral("restaurant_id")),
                           row.value(QStringLiteral("is_active"))};
    QString statement = QStringLiteral(
        "UPDATE users SET username = ?, email = ?, role = ?, restaurant_id = ?, is_active = ?");
    if (newPassword) {
        statement += QStringLiteral(", password_hash = ?");
        // An absent password keeps the stored hash; a present but empty one is hashed and replaces
        // it.
        values.append(_hashPassword(*newPassword));
    }
    statement += QStringLiteral(" WHERE id = ?");
    // Appended last because WHERE ends the statement.
    values.append(user.id);

    sql::Connection &db = m_database.database();
    {
        sql::Statement update = db.prepare(statement);
        update.bindAll(values);
        update.run();
    }
    // An edit of an account that is gone must not read as saved.
    if (db.changes() == 0) {
        // SQLite counts the rows matched, even when the new values equal the old, so saving an
        // unchanged account does not end here.
        throw sql::DatabaseError(SQLITE_NOTFOUND,
                                 QStringLiteral("No account with the id \"%1\"").arg(user.id));
    }

    // The signed-in user sees its own changes.
    if (m_currentUser && m_currentUser->id == user.id)
        _setCurrentUser(user);
}

QString AuthService::defaultPassword() const
{
    return SettingsStore::instance().value(defaultPasswordKey()).toString();
}

QString AuthService::_hashPassword(const QString &password) const
{
    QByteArray secret = password.toUtf8();
    // STRBYTES is the size libsodium requires for the text with its terminating NUL, which is
    // where fromLatin1() below stops.
    char hash[crypto_pwhash_STRBYTES];
    // The algorithm is named explicitly, so a change of the library's default does not alter new
    // hashes.
    const int result = crypto_pwhash_str_alg(hash, secret.constData(),
                                             static_cast<unsigned long long>(secret.size()),
                                             m_opsLimit, m_memLimit, crypto_pwhash_ALG_ARGON2ID13);
    // Before the check of the result, so the copy of the password is wiped on the failure path
    // too.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (result != 0)
        throw PasswordHashError("Password hashing failed: not enough memory");
    return QString::fromLatin1(hash);
}

bool AuthService::_verifyPassword(const QString &hash, const QString &password)
{
    const QByteArray text = hash.toUtf8();
    QByteArray secret = password.toUtf8();
    // Returns 0 on a match. A text that is not a valid hash, an empty one included, gives another
    // value and so reads as a wrong password.
    const bool verified =
        crypto_pwhash_str_verify(text.constData(), secret.constData(),
                                 static_cast<unsigned long long>(secret.size())) == 0;
    sodium_memzero(secret.data(), size_t(secret.size()));
    return verified;
}

// Applies to hashes made from now on. Stored ones still verify, since they carry the cost they
// were made with.
void AuthService::setHashLimits(unsigned long long opsLimit, std::size_t memLimit)
{
    m_opsLimit = opsLimit;
    m_memLimit = memLimit;
}

} // namespace velmo
