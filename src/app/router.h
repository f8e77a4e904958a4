#pragma once

#include "models/user.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmo {

// Path router of the screen tree: a fixed table of exact paths, the "/"
// route that always goes back to the initial location, and the redirect
// rule that keeps staff roles behind sign-in. The device role is read from
// the environment at each navigation.
//
// On a staff device a signed-in account reaches only the route of its own
// role: "/login", "/kiosk" and the other staff routes send it there. An
// account of a role without a staff route (kiosk) counts as signed out
// there, so it only ever sees the sign-in page. When the account service's
// account signs out while a staff screen shows, the router goes to the
// sign-in page by itself. A kiosk device never redirects.
class Router : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(bool locationKnown READ locationKnown NOTIFY locationChanged)
    Q_PROPERTY(QString initialLocation READ initialLocation CONSTANT)

public:
    explicit Router(QObject *parent = nullptr);

    static QString initialRoute();
    static const QStringList &routes();
    static bool isRoute(const QString &path);
    // The redirect rule for a navigation to `target` with the role of the
    // signed-in account (nullopt: nobody): the new target, or nullopt when
    // the navigation goes through as asked.
    static std::optional<QString> redirectFor(const QString &target,
                                              std::optional<UserRole> account);
    // The screen an account of `role` works on.
    static QString routeForAccountRole(UserRole role);
    // The staff routes, each the screen of one account role.
    static bool isStaffRoute(const QString &path);
    // Where a navigation to `path` ends, "/" and redirects applied.
    static QString resolve(const QString &path, std::optional<UserRole> account);
    // Every path whose screen a device of the current role can show.
    static QStringList pathsForCurrentRole();

    QString location() const { return m_location; }
    bool locationKnown() const { return isRoute(m_location); }
    QString initialLocation() const { return m_initial; }

    // Tells the router the role of the signed-in account (nullopt: nobody);
    // by default it asks the account service.
    void setAccountCheck(std::function<std::optional<UserRole>()> check);

    Q_INVOKABLE void go(const QString &path);
    // Shows the initial location, through the redirect rule.
    Q_INVOKABLE void start();

signals:
    void locationChanged();

private:
    std::optional<UserRole> account() const;

    QString m_initial;
    QString m_location;
    std::function<std::optional<UserRole>()> m_account;
};

} // namespace velmo
