/*
 * Checks the typed name and password, then queues the request to the account service and answers
 * by signal: signedIn() with a route, or failed() with a French message. The loading flag is
 * raised before the request is queued and lowered when it ends, so it also serves as the lock
 * against a second sign-in.
 */
#include "screens/auth/login_controller.h"

#include "app/device_role.h"
#include "app/router.h"
#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"

#include <QTimer>
#include <exception>

namespace velmo {

LoginController::LoginController(QObject *parent)
    : LoginController(&AuthService::instance(), parent)
{
}

LoginController::LoginController(AuthService *auth, QObject *parent) : QObject(parent), m_auth(auth)
{
}

QString LoginController::validateUsername(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Veuillez saisir votre nom d'utilisateur")
                                    : QString();
}

QString LoginController::validatePassword(const QString &text)
{
    // Spaces are a password like any other.
    return text.isEmpty() ? QStringLiteral("Veuillez saisir votre mot de passe") : QString();
}

bool LoginController::login(const QString &username, const QString &password)
{
    if (m_loading)
        return false;
    const QString usernameError = validateUsername(username);
    const QString passwordError = validatePassword(password);
    // One signal serves both fields, so it is sent when either text changed. A corrected field
    // loses its old error here even if the other one still fails.
    if (usernameError != m_usernameError || passwordError != m_passwordError) {
        m_usernameError = usernameError;
        m_passwordError = passwordError;
        emit errorsChanged();
    }
    if (!usernameError.isEmpty() || !passwordError.isEmpty())
        return false;

    const QString name = username.trimmed();
    _setLoading(true);
    emit requestStarted(name);
    // The check hashes the password (a noticeable moment): the page draws
    // its loading state before it runs.
    QTimer::singleShot(0, this, [this, name, password] { _run(name, password); });
    // True only means the request is queued; its result comes later through signedIn() or
    // failed().
    return true;
}

void LoginController::_run(const QString &username, const QString &password)
{
    try {
        const std::optional<User> user = m_auth->login(username, password);
        if (!user) {
            emit failed(QString::fromUtf8(kWrongCredentials));
        } else if (!role::isKioskForRouting() &&
                   !Router::isStaffRoute(Router::routeForAccountRole(user->role))) {
            qCInfo(lcApp) << "sign-in refused on a staff device for role" << user->roleText();
            // The account service has already opened the session by now, so a refusal has to close
            // it again.
            m_auth->logout();
            emit failed(QString::fromUtf8(kAccountRefused));
        } else {
            // Lowered before signedIn(), because the page may leave in answer to it; the return
            // then skips the shared reset at the end.
            _setLoading(false);
            emit signedIn(Router::routeForAccountRole(user->role));
            return;
        }
    } catch (const std::exception &error) {
        emit failed(QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what()));
    }
    _setLoading(false);
}

void LoginController::_setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

} // namespace velmo
