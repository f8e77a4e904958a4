#include "app/router.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "services/auth/auth_service.h"

namespace velmo {

namespace {
const QString kLogin = QStringLiteral("/login");
const QString kKiosk = QStringLiteral("/kiosk");
const QString kRoot = QStringLiteral("/");
const QString kAdmin = QStringLiteral("/admin");
const QString kRestaurant = QStringLiteral("/restaurant");
const QString kKitchen = QStringLiteral("/kitchen");
const QString kBoard = QStringLiteral("/board");
} // namespace

Router::Router(QObject *parent)
    : QObject(parent), m_initial(initialRoute()), m_account([]() -> std::optional<UserRole> {
          if (const auto user = AuthService::instance().currentUser())
              return user->role;
          return std::nullopt;
      })
{
    // An account signed out while its screen shows (the kiosk switched it
    // off, say) leaves that screen for the sign-in page.
    connect(&AuthService::instance(), &AuthService::currentUserChanged, this, [this] {
        if (isStaffRoute(m_location) && !AuthService::instance().isSignedIn())
            go(m_location);
    });
}

QString Router::initialRoute()
{
    const auto role = role::current();
    if (!role || role->isEmpty())
        return kKiosk;
    if (role::isBoard())
        return kBoard;
    if (*role == QLatin1String("kitchen") || *role == QLatin1String("restaurant") ||
        *role == QLatin1String("admin"))
        return kLogin;
    return kKiosk;
}

const QStringList &Router::routes()
{
    static const QStringList table{kLogin, kKiosk, kKitchen, kRestaurant, kAdmin, kBoard, kRoot};
    return table;
}

bool Router::isRoute(const QString &path)
{
    return routes().contains(path);
}

QString Router::routeForAccountRole(UserRole role)
{
    switch (role) {
    case UserRole::admin:
        return kAdmin;
    case UserRole::restaurant:
        return kRestaurant;
    case UserRole::kitchen:
        return kKitchen;
    case UserRole::kiosk:
        break;
    }
    return kKiosk;
}

bool Router::isStaffRoute(const QString &path)
{
    return path == kAdmin || path == kRestaurant || path == kKitchen;
}

std::optional<QString> Router::redirectFor(const QString &target, std::optional<UserRole> account)
{
    if (role::isKioskForRouting())
        return std::nullopt;
    // The pickup screen signs nobody in and shows nothing else; unknown
    // paths keep their error page.
    if (role::isBoard())
        return target != kBoard && isRoute(target) ? std::optional(kBoard) : std::nullopt;
    const bool toLogin = target == kLogin;
    // Only staff accounts work on a staff device: any other is treated as
    // nobody, whatever the sign-in page left behind.
    const std::optional<QString> own =
        account ? std::optional(routeForAccountRole(*account)) : std::nullopt;
    if (!own || !isStaffRoute(*own))
        return toLogin ? std::nullopt : std::optional(kLogin);
    // Signed in: the sign-in page, the customer and pickup screens and the other staff
    // screens all lead to the account's own screen. Unknown paths keep
    // their error page, whose way home is "/".
    if (target != *own && (toLogin || target == kKiosk || target == kBoard || isStaffRoute(target)))
        return own;
    return std::nullopt;
}

QString Router::resolve(const QString &path, std::optional<UserRole> account)
{
    QString target = path == kRoot ? initialRoute() : path;
    // A redirect leads to a fixed route whose own redirect is settled after
    // one more step; the bound guards against a loop all the same.
    for (int step = 0; step < 4; ++step) {
        const auto next = redirectFor(target, account);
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
    if (role::isBoard())
        return {kBoard};
    // Any staff account may sign in here and is then shown its own screen.
    return {kLogin, kKitchen, kRestaurant, kAdmin};
}

void Router::setAccountCheck(std::function<std::optional<UserRole>()> check)
{
    m_account = std::move(check);
}

std::optional<UserRole> Router::account() const
{
    return m_account ? m_account() : std::nullopt;
}

void Router::go(const QString &path)
{
    const QString target = resolve(path, account());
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
