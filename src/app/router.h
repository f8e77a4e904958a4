#pragma once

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
    // The redirect rule for a navigation to `target`: the new target, or
    // nullopt when the navigation goes through as asked.
    static std::optional<QString> redirectFor(const QString &target, bool signedIn);
    // The route a signed-in user is sent to from "/login", by device role.
    static QString routeForDeviceRole();
    // Where a navigation to `path` ends, "/" and redirects applied.
    static QString resolve(const QString &path, bool signedIn);
    // Every path whose screen a device of the current role can show.
    static QStringList pathsForCurrentRole();

    QString location() const { return m_location; }
    bool locationKnown() const { return isRoute(m_location); }
    QString initialLocation() const { return m_initial; }

    // Tells the router whether somebody is signed in; by default it asks
    // the account service.
    void setSignedInCheck(std::function<bool()> check);

    Q_INVOKABLE void go(const QString &path);
    // Shows the initial location, through the redirect rule.
    Q_INVOKABLE void start();

signals:
    void locationChanged();

private:
    bool signedIn() const;

    QString m_initial;
    QString m_location;
    std::function<bool()> m_signedIn;
};

} // namespace velmo
