/*
 * Reads the signed-in flag and the user name afresh from the session's account service on each
 * call, keeping no copy here, and passes that service's change of user on to the page as
 * changed().
 */
#include "screens/auth/session_controller.h"

#include "screens/auth/staff_session.h"
#include "services/auth/auth_service.h"

namespace velmo {

SessionController::SessionController(QObject *parent)
    : SessionController(&StaffSession::instance(), parent)
{
}

SessionController::SessionController(StaffSession *session, QObject *parent)
    : QObject(parent), m_session(session)
{
    connect(&m_session->auth(), &AuthService::currentUserChanged, this,
            &SessionController::changed);
}

bool SessionController::isSignedIn() const
{
    return m_session->auth().isSignedIn();
}

QString SessionController::username() const
{
    const auto user = m_session->auth().currentUser();
    // With nobody signed in the name is empty.
    return user ? user->username : QString();
}

void SessionController::signOut()
{
    m_session->end();
}

} // namespace velmo
