#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class AuthService;

// The staff sign-in: validates the two fields, asks the account service and
// tells the page where the account's screen is. Texts are French only.
//
// A sign-in sets `loading`, then runs from the event loop, so the page shows
// its disabled button and progress ring first; while it runs, further
// sign-ins are ignored. The user name is checked without its surrounding
// spaces, the password exactly as typed. On a staff device only staff
// accounts are let in: a kiosk account is signed out again and refused,
// since the customer screens there would have no way back to sign-in.
// Destroying the controller (the page closes) drops a sign-in not yet run.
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

    // On the process-wide account service.
    explicit LoginController(QObject *parent = nullptr);
    // On this one (tests).
    explicit LoginController(AuthService *auth, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }

    // The fields' validators: the error text, or empty when the text passes.
    Q_INVOKABLE static QString validateUsername(const QString &text);
    Q_INVOKABLE static QString validatePassword(const QString &text);

    // Validates both fields and, when they pass and no sign-in runs, starts
    // one: true when it started.
    Q_INVOKABLE bool login(const QString &username, const QString &password);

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
    void _run(const QString &username, const QString &password);
    void _setLoading(bool loading);

    AuthService *m_auth;
    bool m_loading = false;
    QString m_usernameError;
    QString m_passwordError;
};

} // namespace velmo
