#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffSession;

// The staff sign-in: validates the two fields, has the staff data check the
// user name and password (the kiosk's accounts once the device was given a
// kiosk, else this device's own) and tells the page where the account's
// screen is. Texts are French only.
//
// A sign-in sets `loading`, then runs from the event loop, so the page shows
// its disabled button and progress ring first; while it runs, further
// sign-ins are ignored. The user name is checked without its surrounding
// spaces, the password exactly as typed; the password is never kept. The
// account's answer (id, user name, role) becomes the current user. A kiosk
// that first answers that the account it held bound to this device was
// signed out (switched off since) is asked once more. On a
// staff device only staff accounts are let in: a kiosk account is refused
// (and signed out at the kiosk again), since the customer screens there
// would have no way back to sign-in. Destroying the controller (the page
// closes) drops a sign-in not yet run, and an answer that comes after it.
class LoginController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // The fields' validation errors of the last sign-in; empty when valid.
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    static constexpr const char *kWrongCredentials = "Nom d'utilisateur ou mot de passe incorrect";
    static constexpr const char *kAccountRefused =
        "Ce compte ne peut pas être utilisé sur cet appareil";
    static constexpr const char *kConnectionErrorPrefix = "Erreur de connexion: ";
    static constexpr const char *kTooManyAttempts =
        "Trop de tentatives : veuillez patienter une minute avant de réessayer";
    static constexpr const char *kKioskUnreachable =
        "Borne injoignable : connexion impossible pour le moment";
    static constexpr const char *kPairingRequired =
        "Appairage requis : appairez cet appareil avec la borne (Configuration réseau)";

    // On the process-wide session.
    explicit LoginController(QObject *parent = nullptr);
    // On this one (tests).
    explicit LoginController(StaffSession *session, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }

    // The fields' validators: the error text, or empty when the text passes.
    Q_INVOKABLE static QString validateUsername(const QString &text);
    Q_INVOKABLE static QString validatePassword(const QString &text);

    // Validates both fields and, when they pass and no sign-in runs, starts
    // one: true when it started.
    Q_INVOKABLE bool login(const QString &username, const QString &password);

    // Why the last session ended without the user asking (the kiosk signed
    // the account out), once; empty when there is nothing to say.
    Q_INVOKABLE QString takeNotice();

signals:
    void loadingChanged();
    void errorsChanged();
    // A sign-in request goes to the account service.
    void requestStarted(const QString &username);
    // Signed in: the route of the account's screen.
    void signedIn(const QString &route);
    // Refused or failed: the red message to show.
    void failed(const QString &message);

private:
    QCoro::Task<> _run(QString username, QString password);
    void _setLoading(bool loading);

    StaffSession *m_session;
    bool m_loading = false;
    QString m_usernameError;
    QString m_passwordError;
};

} // namespace velmo
