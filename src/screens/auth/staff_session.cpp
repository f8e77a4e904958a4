/*
 * Keeps the account service and the staff data in step over one sign-in. Screens drive begin() and
 * end(), while accountSignedOut() answers the staff data's signal and alone leaves a notice, which
 * takeNotice() hands out once.
 */
#include "screens/auth/staff_session.h"

#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"
#include "services/staff/staff_data.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

StaffSession &StaffSession::instance()
{
    static auto *session = new StaffSession(AuthService::instance(), StaffDataService::instance());
    return *session;
}

StaffSession::StaffSession(AuthService &auth, StaffData &data, QObject *parent)
    : QObject(parent), m_auth(auth), m_data(data)
{
    connect(&m_data, &StaffData::accountSignedOut, this, &StaffSession::accountSignedOut);
}

void StaffSession::begin(const User &user)
{
    // A notice nobody read must not outlive the session it was about.
    m_notice.clear();
    m_auth.signInAs(user);
}

void StaffSession::end()
{
    // Asked before logout() changes the answer: with nobody signed in, the staff data is told
    // nothing.
    const bool wasSignedIn = m_auth.isSignedIn();
    m_auth.logout();
    if (wasSignedIn)
        m_data.signOut();
}

QString StaffSession::refusalText(const StaffReply &reply)
{
    if (reply.refusal == Refusal::unauthorized)
        return QStringLiteral("Refusé par la borne : appairage requis");
    if (reply.refusal == Refusal::signedOut)
        return QString::fromUtf8(kSessionEnded);
    return QStringLiteral("Erreur: ") + reply.reason;
}

QString StaffSession::takeNotice()
{
    return std::exchange(m_notice, QString());
}

void StaffSession::accountSignedOut()
{
    if (!m_auth.isSignedIn())
        return;
    qCInfo(lcAuth) << "the kiosk signed the account out";
    // Set before the sign-out: the sign-in page it leads to reads it as
    // it opens.
    m_notice = QString::fromUtf8(kSessionEnded);
    // Not end(): this sign-out came from the staff data, so it is not sent back there.
    m_auth.logout();
    emit endedByKiosk(m_notice);
}

} // namespace velmo
