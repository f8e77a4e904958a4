#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AuthService;

// The signed-in account as a staff page shows it, and its sign-out. The
// page then navigates to the sign-in route itself.
class SessionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)

public:
    // On the process-wide account service.
    explicit SessionController(QObject *parent = nullptr);
    // On this one (tests).
    explicit SessionController(AuthService *auth, QObject *parent = nullptr);

    bool isSignedIn() const;
    QString username() const;

    Q_INVOKABLE void signOut();

signals:
    void changed();

private:
    AuthService *m_auth;
};

} // namespace velmo
