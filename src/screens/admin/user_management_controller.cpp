#include "screens/admin/user_management_controller.h"

#include "models/ids.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"
#include "services/database/sqlite.h"

#include <exception>

namespace velmo {

namespace {

const QString kSaved = QStringLiteral("Utilisateur enregistré");

QVariantMap saveAnswer(bool ok)
{
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("usernameError"), QString()},
            {QStringLiteral("emailError"), QString()},
            {QStringLiteral("passwordError"), QString()},
            {QStringLiteral("error"), QString()}};
}

// A plausible address: one "@" with text on both sides, no spaces.
bool looksLikeEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1 &&
           !email.contains(QLatin1Char(' '));
}

} // namespace

UserManagementController::UserManagementController(QObject *parent)
    : UserManagementController(&AuthService::instance(), parent)
{
}

UserManagementController::UserManagementController(AuthService *auth, QObject *parent)
    : QObject(parent), m_auth(auth)
{
}

void UserManagementController::loadUsers()
{
    setLoading(true);
    try {
        m_users = m_auth->getAllUsers();
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "accounts not read:" << error.what();
        setLoading(false);
        return;
    }
    const std::optional<User> current = m_auth->currentUser();
    m_rows.clear();
    for (const User &user : std::as_const(m_users)) {
        m_rows.append(QVariantMap{
            {QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("email"), user.email},
            {QStringLiteral("role"), roleName(user.role)},
            {QStringLiteral("restaurantId"), user.restaurantId.value_or(QString())},
            {QStringLiteral("isActive"), user.isActive},
            {QStringLiteral("isCurrentUser"), current && current->id == user.id},
        });
    }
    emit usersChanged();
    setLoading(false);
}

std::optional<User> UserManagementController::findUser(const QString &id) const
{
    for (const User &user : m_users) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

bool UserManagementController::otherActiveAdmin(const QString &id) const
{
    for (const User &user : m_users) {
        if (user.id != id && user.isActive && user.role == UserRole::admin)
            return true;
    }
    return false;
}

QString UserManagementController::newUserId() const
{
    // Two accounts made within one millisecond get distinct ids.
    qint64 ms = Clock::instance().msecsSinceEpoch();
    QString id;
    do {
        id = QStringLiteral("user_") + QString::number(ms++);
    } while (findUser(id));
    return id;
}

QVariantMap UserManagementController::saveUser(const QString &id, const QString &username,
                                               const QString &email, const QString &password,
                                               const QString &role, const QString &restaurantId)
{
    QVariantMap answer = saveAnswer(false);
    const bool isNew = id.isEmpty();
    std::optional<User> existing;
    if (!isNew) {
        existing = findUser(id);
        if (!existing) {
            answer[QStringLiteral("error")] = QStringLiteral("Erreur: compte introuvable");
            return answer;
        }
    }

    const QString name = username.trimmed();
    const QString address = email.trimmed();
    bool valid = true;
    if (name.isEmpty()) {
        answer[QStringLiteral("usernameError")] =
            QStringLiteral("Veuillez saisir un nom d'utilisateur");
        valid = false;
    }
    if (address.isEmpty()) {
        answer[QStringLiteral("emailError")] = QStringLiteral("Veuillez saisir un email");
        valid = false;
    } else if (!looksLikeEmail(address)) {
        answer[QStringLiteral("emailError")] = QStringLiteral("Email invalide");
        valid = false;
    }
    if (isNew && password.isEmpty()) {
        answer[QStringLiteral("passwordError")] = QStringLiteral("Veuillez saisir un mot de passe");
        valid = false;
    } else if (!password.isEmpty() && password.toUcs4().size() < kMinimumPasswordLength) {
        // Counted in characters as typed, spaces included.
        answer[QStringLiteral("passwordError")] = QStringLiteral("Au moins 8 caractères");
        valid = false;
    }
    const std::optional<UserRole> chosenRole = roleFromName(role);
    if (!chosenRole) {
        answer[QStringLiteral("error")] = QStringLiteral("Erreur: rôle inconnu");
        valid = false;
    }
    if (!valid)
        return answer;

    // The last active administrator keeps its role: without one, nobody
    // could manage the accounts any more.
    if (existing && existing->isActive && existing->role == UserRole::admin &&
        *chosenRole != UserRole::admin && !otherActiveAdmin(existing->id)) {
        answer[QStringLiteral("error")] =
            QStringLiteral("Erreur: il doit rester au moins un administrateur actif");
        return answer;
    }

    User user;
    user.id = isNew ? newUserId() : existing->id;
    user.username = name;
    user.email = address;
    user.role = *chosenRole;
    if (!restaurantId.isEmpty())
        user.restaurantId = restaurantId;
    user.isActive = isNew ? true : existing->isActive;
    user.createdAt = isNew ? Clock::instance().now() : existing->createdAt;

    try {
        if (isNew)
            m_auth->createUser(user, password);
        else
            m_auth->updateUser(user, password.isEmpty() ? std::nullopt
                                                        : std::optional<QString>(password));
    } catch (const sql::DatabaseError &error) {
        // The store refuses a user name or e-mail of another account.
        const QString text = error.message();
        if (error.code() == SQLITE_CONSTRAINT && text.contains(QLatin1String("users.username")))
            answer[QStringLiteral("usernameError")] =
                QStringLiteral("Ce nom d'utilisateur est déjà utilisé");
        else if (error.code() == SQLITE_CONSTRAINT && text.contains(QLatin1String("users.email")))
            answer[QStringLiteral("emailError")] = QStringLiteral("Cet email est déjà utilisé");
        else
            answer[QStringLiteral("error")] = QStringLiteral("Erreur: ") + text;
        return answer;
    } catch (const std::exception &error) {
        answer[QStringLiteral("error")] =
            QStringLiteral("Erreur: ") + QString::fromUtf8(error.what());
        return answer;
    }

    loadUsers();
    emit notice(kSaved, true);
    return saveAnswer(true);
}

void UserManagementController::toggleUserStatus(const QString &id)
{
    std::optional<User> user = findUser(id);
    if (!user) {
        emit notice(QStringLiteral("Erreur: compte introuvable"), false);
        return;
    }
    if (user->isActive) {
        const std::optional<User> current = m_auth->currentUser();
        if (current && current->id == user->id) {
            emit notice(QStringLiteral("Vous ne pouvez pas désactiver votre propre compte"), false);
            return;
        }
        if (user->role == UserRole::admin && !otherActiveAdmin(user->id)) {
            emit notice(
                QStringLiteral("Le dernier administrateur actif ne peut pas être désactivé"),
                false);
            return;
        }
    }
    user->isActive = !user->isActive;
    try {
        m_auth->updateUser(*user, std::nullopt);
    } catch (const std::exception &error) {
        emit notice(QStringLiteral("Erreur: ") + QString::fromUtf8(error.what()), false);
        return;
    }
    loadUsers();
    emit notice(user->isActive ? QStringLiteral("Compte activé")
                               : QStringLiteral("Compte désactivé"),
                true);
}

void UserManagementController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace velmo
