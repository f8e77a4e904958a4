#include "app/router.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"

namespace velmo {

namespace {
const QString kLogin = QStringLiteral("/login");
const QString kKiosk = QStringLiteral("/kiosk");
const QString kRoot = QStringLiteral("/");
} // namespace

Router::Router(QObject *parent)
    : QObject(parent), m_initial(initialRoute()),
      m_signedIn([] { return AuthService::instance().isSignedIn(); })
{
}

QString Router::initialRoute()
{
    const auto role = role::current();
    if (!role || role->isEmpty())
        return kKiosk;
    if (*role == QLatin1String("kitchen") || *role == QLatin1String("restaurant") ||
        *role == QLatin1String("admin"))
        return kLogin;
    return kKiosk;
}

const QStringList &Router::routes()
{
    static const QStringList table{kLogin,
                                   kKiosk,
                                   QStringLiteral("/kitchen"),
                                   QStringLiteral("/restaurant"),
                                   QStringLiteral("/admin"),
                                   kRoot};
    return table;
}

bool Router::isRoute(const QString &path)
{
    return routes().contains(path);
}

QString Router::routeForDeviceRole()
{
    const QString role = role::current().value_or(QString());
    if (role == QLatin1String("admin"))
        return QStringLiteral("/admin");
    if (role == QLatin1String("restaurant"))
        return QStringLiteral("/restaurant");
    if (role == QLatin1String("kitchen"))
        return QStringLiteral("/kitchen");
    return kKiosk;
}

std::optional<QString> Router::redirectFor(const QString &target, bool signedIn)
{
    if (role::isKioskForRouting())
        return std::nullopt;
    const bool toLogin = target == kLogin;
    if (!signedIn && !toLogin)
        return kLogin;
    if (signedIn && toLogin)
        return routeForDeviceRole();
    return std::nullopt;
}

QString Router::resolve(const QString &path, bool signedIn)
{
    QString target = path == kRoot ? initialRoute() : path;
    // A redirect leads to a fixed route whose own redirect is settled after
    // one more step; the bound guards against a loop all the same.
    for (int step = 0; step < 4; ++step) {
        const auto next = redirectFor(target, signedIn);
        if (!next || *next == target)
            break;
        target = *next == kRoot ? initialRoute() : *next;
    }
    return target;
}

QStringList Router::pathsForCurrentRole()
{
    if (role::isKioskForRouting())
        return {kKiosk};
    const QString own = routeForDeviceRole();
    return own == kKiosk ? QStringList{kLogin, kKiosk} : QStringList{kLogin, own};
}

void Router::setSignedInCheck(std::function<bool()> check)
{
    m_signedIn = std::move(check);
}

bool Router::signedIn() const
{
    return m_signedIn && m_signedIn();
}

void Router::go(const QString &path)
{
    const QString target = resolve(path, signedIn());
    qCDebug(lcApp) << "navigate" << path << "->" << target;
    if (target == m_location)
        return;
    m_location = target;
    emit locationChanged();
}

void Router::start()
{
    go(m_initial);
}

} // namespace velmo
