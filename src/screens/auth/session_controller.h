#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class StaffSession;

// The signed-in account as a staff page shows it, and its sign-out (here
// and at the kiosk). The page then navigates to the sign-in route itself;
// an account the kiosk signs out leads there through the router.
class SessionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)

public:
    // On the process-wide session.
    explicit SessionController(QObject *parent = nullptr);
    // On this one (tests).
    explicit SessionController(StaffSession *session, QObject *parent = nullptr);

    bool isSignedIn() const;
    QString username() const;

    Q_INVOKABLE void signOut();

signals:
    void changed();

private:
    StaffSession *m_session;
};

} // namespace velmo
