/*
 * Relays the account service's session to QML without keeping a copy: each read asks the service,
 * its currentUserChanged is passed on as changed(), and the name is empty when nobody is signed
 * in.
 */
#include "screens/auth/session_controller.h"

#include "services/auth/auth_service.h"

namespace velmo {

SessionController::SessionController(QObject *parent)
    : SessionController(&AuthService::instance(), parent)
{
}

SessionController::SessionController(AuthService *auth, QObject *parent)
    : QObject(parent), m_auth(auth)
{
    connect(m_auth, &AuthService::currentUserChanged, this, &SessionController::changed);
}

bool SessionController::isSignedIn() const
{
    return m_auth->isSignedIn();
}

QString SessionController::username() const
{
    const auto user = m_auth->currentUser();
    return user ? user->username : QString();
}

void SessionController::signOut()
{
    m_auth->logout();
}

} // namespace velmo
