#include "screens/auth/login_controller.h"

#include "app/device_role.h"
#include "app/router.h"
#include "platform/diagnostics.h"
#include "screens/auth/staff_session.h"
#include "services/staff/staff_data.h"

#include <QPointer>
#include <QTimer>

namespace velmo {

LoginController::LoginController(QObject *parent)
    : LoginController(&StaffSession::instance(), parent)
{
}

LoginController::LoginController(StaffSession *session, QObject *parent)
    : QObject(parent), m_session(session)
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

QString LoginController::takeNotice()
{
    return m_session->takeNotice();
}

QCoro::Task<> LoginController::_run(QString username, QString password)
{
    QPointer<LoginController> guard(this);
    StaffData &data = m_session->data();
    // A kiosk that refuses the device itself (never paired, or revoked)
    // answers 401 as for a wrong password: its signal tells them apart.
    bool pairingRefused = false;
    const QMetaObject::Connection pairing = connect(&data, &StaffData::pairingRequired, this,
                                                    [&pairingRefused] { pairingRefused = true; });
    StaffResult<User> result = co_await data.signIn(username, password);
    // The kiosk still held this device bound to an account switched off
    // since: it answers that first, and frees the device. The sign-in is
    // then asked again.
    if (guard && result.isRefused() && result.refusal == Refusal::signedOut)
        result = co_await data.signIn(username, password);
    password.fill(u'\0');
    if (!guard) {
        // The page closed meanwhile: nobody takes the account.
        if (result.ok())
            data.signOut();
        co_return;
    }
    disconnect(pairing);

    if (result.ok()) {
        const User &user = result.value;
        const QString route = Router::routeForAccountRole(user.role);
        if (!role::isKioskForRouting() && !Router::isStaffRoute(route)) {
            qCInfo(lcApp) << "sign-in refused on a staff device for role" << user.roleText();
            data.signOut();
            emit failed(QString::fromUtf8(kAccountRefused));
        } else {
            m_session->begin(user);
            _setLoading(false);
            emit signedIn(route);
            co_return;
        }
    } else if (result.isUnreachable()) {
        emit failed(QString::fromUtf8(kKioskUnreachable));
    } else if (pairingRefused) {
        emit failed(QString::fromUtf8(kPairingRequired));
    } else if (result.refusal == Refusal::unauthorized) {
        emit failed(QString::fromUtf8(kWrongCredentials));
    } else if (result.refusal == Refusal::tooManyAttempts) {
        emit failed(QString::fromUtf8(kTooManyAttempts));
    } else {
        emit failed(QString::fromUtf8(kConnectionErrorPrefix) + result.reason);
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
