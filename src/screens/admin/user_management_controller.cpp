/*
 * Lists the staff accounts and checks and sends changes to them. m_users holds the last list read
 * and m_rows the same accounts as rows for QML; the duplicate check and the last administrator
 * rule work on m_users, so they are as recent as that read. Saving and switching check
 * synchronously, then hand a complete User to a coroutine that reports by signal. After a success
 * the list is read again rather than patched. m_busy counts the writes in flight, while
 * m_generation lets only the newest read store its result.
 */
#include "screens/admin/user_management_controller.h"

#include "platform/diagnostics.h"
#include "screens/auth/staff_session.h"
#include "services/auth/auth_service.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

namespace {

const QString kSaved = QStringLiteral("Utilisateur enregistré");
const QString kUsernameUsed = QStringLiteral("Ce nom d'utilisateur est déjà utilisé");
const QString kEmailUsed = QStringLiteral("Cet email est déjà utilisé");

// All six keys exist from the start, so the form can read each without testing for it, and callers
// overwrite only those that apply.
QVariantMap saveAnswer(bool ok, bool sent)
{
    return {{QStringLiteral("ok"), ok},
            {QStringLiteral("sent"), sent},
            {QStringLiteral("usernameError"), QString()},
            {QStringLiteral("emailError"), QString()},
            {QStringLiteral("passwordError"), QString()},
            {QStringLiteral("error"), QString()}};
}

// A plausible address: one "@" with text on both sides, no spaces.
bool looksLikeEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // For "a@b" the position is 1 and the size 3, which passes. "@b" fails at position 0, "a@"
    // because the sign is last, "a@b@c" because the first and last signs differ, and a text
    // without one gives -1.
    return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1 &&
           !email.contains(QLatin1Char(' '));
}

QVariantMap rowOf(const User &user, const std::optional<User> &current)
{
    // With nobody signed in, isCurrentUser is false on every row.
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("username"), user.username},
            {QStringLiteral("email"), user.email},
            {QStringLiteral("role"), roleName(user.role)},
            {QStringLiteral("restaurantId"), user.restaurantId.value_or(QString())},
            {QStringLiteral("isActive"), user.isActive},
            {QStringLiteral("isCurrentUser"), current && current->id == user.id}};
}

} // namespace

UserManagementController::UserManagementController(QObject *parent)
    : UserManagementController(&StaffDataService::instance(), &AuthService::instance(), parent)
{
}

UserManagementController::UserManagementController(StaffData *data, AuthService *auth,
                                                   QObject *parent)
    : QObject(parent), m_data(data), m_auth(auth)
{
    // Another kiosk, or a kiosk given at last: its accounts are read.
    connect(m_data, &StaffData::sourceChanged, this, [this] {
        // Emptied at once: until the new list arrives, saving or switching an account of the
        // former source finds no match and is refused. loadUsers() then outdates any read still
        // running.
        m_users.clear();
        m_rows.clear();
        m_loadError.clear();
        emit usersChanged();
        loadUsers();
    });
}

bool UserManagementController::isLocalData() const
{
    return m_data && m_data->isLocal();
}

QString UserManagementController::failureText(const StaffReply &reply)
{
    // Tested before the refusal code, as no answer came that could hold one. Refusals without a
    // wording of their own here get the text shared with the staff session.
    if (reply.isUnreachable())
        return QString::fromUtf8(kUnreachable);
    switch (reply.refusal) {
    case Refusal::forbidden:
        return QStringLiteral("Refusé : cet appareil ne peut pas gérer les comptes");
    case Refusal::notFound:
        return QStringLiteral("Erreur: compte introuvable");
    default:
        break;
    }
    return StaffSession::refusalText(reply);
}

void UserManagementController::loadUsers()
{
    load(++m_generation);
}

QCoro::Task<> UserManagementController::load(quint64 generation)
{
    QPointer<UserManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    setLoading(true);
    const StaffResult<QList<User>> result = co_await data->users();
    // An outdated read stops without clearing the loading flag, which now belongs to the newer
    // read.
    if (!guard || !data || generation != m_generation)
        co_return;
    if (result.ok()) {
        m_users = result.value;
        // Asked after the wait, so the row marked as current is that of whoever is signed in when
        // the list arrives.
        const std::optional<User> current = m_auth ? m_auth->currentUser() : std::optional<User>();
        m_rows.clear();
        for (const User &user : std::as_const(m_users))
            m_rows.append(rowOf(user, current));
        m_loadError.clear();
    } else {
        qCWarning(lcAuth) << "accounts not read:" << result.reason;
        // kUnreachable says that nothing was saved, which would not fit a read, so this case has
        // its own text. m_users and m_rows stay untouched.
        m_loadError = result.isUnreachable()
                          ? QStringLiteral("Borne injoignable : comptes inconnus")
                          : failureText(result);
    }
    // Sent on failure too, because loadError and localData are announced by this signal.
    emit usersChanged();
    setLoading(false);
    if (!data->isLocal())
        emit kioskRead(!result.isUnreachable());
}

std::optional<User> UserManagementController::findUser(const QString &id) const
{
    // The match is returned as a copy, so callers can change it without altering the list shown.
    for (const User &user : m_users) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

bool UserManagementController::otherActiveAdmin(const QString &id) const
{
    // False means that the account `id` is the last active administrator, if it is one; inactive
    // administrators do not count.
    for (const User &user : m_users) {
        if (user.id != id && user.isActive && user.role == UserRole::admin)
            return true;
    }
    return false;
}

QVariantMap UserManagementController::saveUser(const QString &id, const QString &username,
                                               const QString &email, const QString &password,
                                               const QString &role, const QString &restaurantId)
{
    QVariantMap answer = saveAnswer(false, false);
    // An empty id means a new account. An id missing from the last list read ends the save here,
    // before the fields are checked.
    const bool isNew = id.isEmpty();
    std::optional<User> existing;
    if (!isNew) {
        existing = findUser(id);
        if (!existing) {
            answer[QStringLiteral("error")] = QStringLiteral("Erreur: compte introuvable");
            return answer;
        }
    }

    // Trimmed before the checks, so the text compared with other accounts is the text stored. The
    // password is not trimmed.
    const QString name = username.trimmed();
    const QString address = email.trimmed();
    // The checks below clear this flag instead of returning, so one attempt shows the errors of
    // all fields together.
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
    // An empty password passes for an existing account, where it means no change. toUcs4 counts
    // code points: four emoji that take two QChar each have a size() of 8 but count as 4, and are
    // refused.
    if (isNew && password.isEmpty()) {
        answer[QStringLiteral("passwordError")] = QStringLiteral("Veuillez saisir un mot de passe");
        valid = false;
    } else if (!password.isEmpty() && password.toUcs4().size() < kMinimumPasswordLength) {
        // Counted in characters as typed, spaces included.
        answer[QStringLiteral("passwordError")] = QStringLiteral("Au moins 8 caractères");
        valid = false;
    }
    // The later uses of *chosenRole depend on this check: an unknown role clears `valid`, and the
    // method returns before reaching them.
    const std::optional<UserRole> chosenRole = roleFromName(role);
    if (!chosenRole) {
        answer[QStringLiteral("error")] = QStringLiteral("Erreur: rôle inconnu");
        valid = false;
    }
    // The accounts shown already tell a used name or address.
    for (const User &other : std::as_const(m_users)) {
        // Without this skip, an account saved under its unchanged name would clash with itself.
        if (other.id == id)
            continue;
        // The comparison is exact, so "Anna" and "anna" differ here. The store can still refuse
        // the name as a conflict, which send() reports.
        if (!name.isEmpty() && other.username == name) {
            answer[QStringLiteral("usernameError")] = kUsernameUsed;
            valid = false;
        }
        if (!address.isEmpty() && other.email == address) {
            answer[QStringLiteral("emailError")] = kEmailUsed;
            valid = false;
        }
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

    // An edit starts from the account as last read, so that its id and whatever the form does not
    // cover are kept.
    User user;
    if (existing)
        user = *existing;
    user.username = name;
    user.email = address;
    user.role = *chosenRole;
    // The reverse of rowOf: an empty text becomes no restaurant.
    user.restaurantId = restaurantId.isEmpty() ? std::nullopt : std::optional(restaurantId);
    user.isActive = isNew ? true : existing->isActive;

    // Here "ok" says only that the form was accepted; the store's verdict comes later with
    // saveFinished().
    answer[QStringLiteral("ok")] = true;
    answer[QStringLiteral("sent")] = true;
    send(user, isNew, password);
    return answer;
}

// The account and password are taken by value because saveUser() can return while this waits, and
// references to its locals would then dangle.
QCoro::Task<> UserManagementController::send(User user, bool isNew, QString password)
{
    QPointer<UserManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    addBusy(1);
    StaffReply reply;
    if (isNew) {
        reply = co_await data->createUser(user, password);
    } else {
        // Left without a value when the field is empty, so that "no change" is not sent as an
        // empty password.
        std::optional<QString> newPassword;
        if (!password.isEmpty())
            newPassword = password;
        reply = co_await data->updateUser(user, newPassword);
    }
    password.fill(u'\0');
    if (!guard)
        co_return;
    // Done before the signals below, so a slot on saveFinished() no longer finds this save counted
    // as busy.
    addBusy(-1);

    QVariantMap answer = saveAnswer(reply.ok(), true);
    // The field is recognised by words in the store's reason, in any letter case. A reason with
    // neither "e-mail" nor "user name" becomes the general error, so these words must match the
    // store's wording.
    if (reply.isRefused() && reply.refusal == Refusal::conflict) {
        // The store names the field another account already uses.
        if (reply.reason.contains(QLatin1String("e-mail"), Qt::CaseInsensitive))
            answer[QStringLiteral("emailError")] = kEmailUsed;
        else if (reply.reason.contains(QLatin1String("user name"), Qt::CaseInsensitive))
            answer[QStringLiteral("usernameError")] = kUsernameUsed;
        else
            answer[QStringLiteral("error")] = failureText(reply);
    } else if (!reply.ok()) {
        answer[QStringLiteral("error")] = failureText(reply);
    }
    emit saveFinished(answer);
    if (reply.ok()) {
        loadUsers();
        emit notice(kSaved, true);
    }
}

void UserManagementController::toggleUserStatus(const QString &id)
{
    std::optional<User> user = findUser(id);
    if (!user) {
        emit notice(QStringLiteral("Erreur: compte introuvable"), false);
        return;
    }
    // Only switching off is restricted. The own account is tested first, so a sole administrator
    // who is signed in gets that message.
    if (user->isActive) {
        const std::optional<User> current = m_auth ? m_auth->currentUser() : std::nullopt;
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
    // Changes the copy only: the row shown keeps its old status until the store has accepted the
    // switch and the list is read again.
    user->isActive = !user->isActive;
    switchStatus(*user);
}

QCoro::Task<> UserManagementController::switchStatus(User user)
{
    QPointer<UserManagementController> guard(this);
    QPointer<StaffData> data = m_data;
    addBusy(1);
    // The whole account is sent as last read, and without a value for the password.
    const StaffReply reply = co_await data->updateUser(user, std::nullopt);
    if (!guard)
        co_return;
    addBusy(-1);
    if (!reply.ok()) {
        emit notice(failureText(reply), false);
        co_return;
    }
    loadUsers();
    emit notice(
        user.isActive ? QStringLiteral("Compte activé") : QStringLiteral("Compte désactivé"), true);
}

void UserManagementController::setLoading(bool loading)
{
    // m_loading starts as true, so the first load sends no signal when it begins, only when it
    // ends.
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void UserManagementController::addBusy(int delta)
{
    // A count rather than a flag, as a save and a switch can overlap: going 0, 1, 2, 1, 0 emits
    // busyChanged only on leaving 0 and on returning to it.
    const bool was = isBusy();
    m_busy += delta;
    if (was != isBusy())
        emit busyChanged();
}

} // namespace velmo
