#pragma once

#include "models/user.h"

#include <QObject>
#include <QString>

namespace velmo {

class AuthService;
class StaffData;
struct StaffReply;

// The account signed in on this device, as the staff screens share it: the
// account service holds it (the router and the pages read it there), the
// staff data checks the passwords (the kiosk, once the device was given
// one; this device's own accounts otherwise) and is told of sign-outs.
//
// When the kiosk answers that the account signed in here was switched off
// or given another role since (StaffData::accountSignedOut), the device
// signs it out at once: the router then leads back to the sign-in page,
// which shows notice() ("Session terminée : …").
class StaffSession : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kSessionEnded =
        "Session terminée : votre compte a été modifié ou désactivé.";

    // On the process-wide account service and staff data.
    static StaffSession &instance();
    StaffSession(AuthService &auth, StaffData &data, QObject *parent = nullptr);

    AuthService &auth() const { return m_auth; }
    StaffData &data() const { return m_data; }

    // The account the staff data let in becomes the current one.
    void begin(const User &user);
    // Signs out here, and tells the staff data (the kiosk frees the
    // account's binding to this device; the screens never wait for it).
    void end();

    // Why the last session ended without the user asking, once: the next
    // sign-in page shows it. Empty when there is nothing to say.
    QString takeNotice();

    // What a staff page says of a refusal that is about the device or the
    // session rather than its own data: the device not paired, the account
    // signed out; any other refusal as "Erreur: " and its reason.
    static QString refusalText(const StaffReply &reply);

signals:
    // The kiosk signed the account out; `message` is the notice.
    void endedByKiosk(const QString &message);

private:
    void accountSignedOut();

    AuthService &m_auth;
    StaffData &m_data;
    QString m_notice;
};

} // namespace velmo
