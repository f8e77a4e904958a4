/*
 * Decides whether a request may be served, from its method, its path and what is known of its
 * caller. accessTo runs its checks in a fixed order and stops at the first that settles the
 * answer. For the rights, kindOf sorts the route into a Kind and mayCall judges the pair of role
 * and Kind. A route kindOf does not recognise becomes Kind::other, which mayCall grants to admin
 * alone. The name functions turn roles and refusal reasons into text, and role names back into
 * roles; nothing here keeps state.
 */
#include "services/trust/access_guard.h"

#include <QStringList>
#include <array>

namespace velmo {

namespace {

using Method = QHttpServerRequest::Method;

// deviceRoleFromName searches this list, so a role added to DeviceRole must be added here too, or
// its name could not be read back.
constexpr std::array kAllRoles{DeviceRole::kitchen, DeviceRole::restaurant, DeviceRole::admin,
                               DeviceRole::board, DeviceRole::counter};

// What a route is, for the rights.
enum class Kind {
    other,        // admin only
    orderRead,    // GET order lists
    orderWatch,   // GET open orders and their changes: the pickup screen's too
    orderStatus,  // PUT /api/orders/<id>/status
    orderLine,    // PUT /api/orders/<id>/lines/<lineId>/done: the kitchen crosses lines off
    reprint,      // POST /api/orders/<id>/reprint: the kitchen ticket again
    statistics,   // GET /api/statistics
    restaurant,   // GET /api/restaurant
    availability, // POST /api/products/availability: the kitchen's sold-out switch
    everyDevice,  // sign-in, sign-out, record pictures
};

// Paths are compared whole and with their case: "/api/orders/" with a trailing slash is not
// "/api/orders" and ends as Kind::other.
Kind kindOf(Method method, const QString &path)
{
    if (method == Method::Get) {
        if (path == QLatin1String("/api/orders"))
            return Kind::orderRead;
        if (path == QLatin1String("/api/orders/open") ||
            path == QLatin1String("/api/orders/changes"))
            return Kind::orderWatch;
        if (path == QLatin1String("/api/statistics"))
            return Kind::statistics;
        if (path == QLatin1String("/api/restaurant"))
            return Kind::restaurant;
        if (path == QLatin1String("/api/pictures/file"))
            return Kind::everyDevice;
        return Kind::other;
    }
    if (method == Method::Post &&
        (path == QLatin1String("/api/auth/signin") || path == QLatin1String("/api/auth/signout")))
        return Kind::everyDevice;
    if (method == Method::Post && path == QLatin1String("/api/products/availability"))
        return Kind::availability;
    if (method == Method::Post) {
        const QStringList segments = path.split(u'/');
        // The leading slash gives an empty first segment: "/api/orders/12/reprint" splits into "",
        // "api", "orders", "12" and "reprint", five in all. The exact count keeps longer paths
        // out, and an empty id ("/api/orders//reprint") does not match.
        if (segments.size() == 5 && segments[0].isEmpty() && segments[1] == QLatin1String("api") &&
            segments[2] == QLatin1String("orders") && !segments[3].isEmpty() &&
            segments[4] == QLatin1String("reprint"))
            return Kind::reprint;
    }
    if (method == Method::Put) {
        // "/api/orders/<id>/status", the id one segment however it is
        // escaped.
        const QStringList segments = path.split(u'/');
        if (segments.size() == 5 && segments[0].isEmpty() && segments[1] == QLatin1String("api") &&
            segments[2] == QLatin1String("orders") && !segments[3].isEmpty() &&
            segments[4] == QLatin1String("status"))
            return Kind::orderStatus;
        // "/api/orders/<id>/lines/<lineId>/done".
        if (segments.size() == 7 && segments[0].isEmpty() && segments[1] == QLatin1String("api") &&
            segments[2] == QLatin1String("orders") && !segments[3].isEmpty() &&
            segments[4] == QLatin1String("lines") && !segments[5].isEmpty() &&
            segments[6] == QLatin1String("done"))
            return Kind::orderLine;
    }
    return Kind::other;
}

bool mayCall(DeviceRole role, Kind kind)
{
    if (role == DeviceRole::admin)
        return true;
    // The pickup screen shows numbers and statuses: it has no account and
    // no other business with the kiosk.
    if (role == DeviceRole::board)
        return kind == Kind::orderWatch;
    // Has to stay below the board's test: above it, the pickup screen would be let through to
    // sign-in and pictures.
    if (kind == Kind::everyDevice)
        return true;
    switch (kind) {
    case Kind::orderWatch:
        return true; // every role reads the open orders
    case Kind::orderRead:
        return true;
    case Kind::orderStatus:
        return role == DeviceRole::kitchen || role == DeviceRole::counter;
    case Kind::statistics:
        return role == DeviceRole::restaurant;
    case Kind::restaurant:
        return role == DeviceRole::restaurant || role == DeviceRole::counter;
    case Kind::availability:
    case Kind::orderLine:
    case Kind::reprint:
        return role == DeviceRole::kitchen;
    // Admin and everyDevice were answered above. Both kinds are still named, without a default, so
    // that a compiler's switch warning can point out a Kind added later.
    case Kind::other:
    case Kind::everyDevice:
        break;
    }
    return false;
}

} // namespace

QString deviceRoleName(DeviceRole role)
{
    switch (role) {
    case DeviceRole::kitchen:
        return QStringLiteral("kitchen");
    case DeviceRole::restaurant:
        return QStringLiteral("restaurant");
    case DeviceRole::admin:
        return QStringLiteral("admin");
    case DeviceRole::board:
        return QStringLiteral("board");
    case DeviceRole::counter:
        return QStringLiteral("counter");
    }
    return {};
}

std::optional<DeviceRole> deviceRoleFromName(const QString &name)
{
    // Compares through deviceRoleName, so both directions share one spelling of each role.
    for (DeviceRole role : kAllRoles) {
        if (deviceRoleName(role) == name)
            return role;
    }
    if (name == QLatin1String("pickup"))
        return DeviceRole::board;
    return std::nullopt;
}

QString accessReasonName(Access access)
{
    switch (access) {
    // Leaves the switch for the empty text below, as there is no refusal to name.
    case Access::granted:
        break;
    case Access::tlsRequired:
        return QStringLiteral("tlsRequired");
    case Access::pairingRequired:
        return QStringLiteral("pairingRequired");
    case Access::forbidden:
        return QStringLiteral("forbidden");
    case Access::signedOut:
        return QStringLiteral("signedOut");
    }
    return {};
}

bool isPublicRoute(Method method, const QString &path)
{
    return method == Method::Get &&
           (path == QLatin1String("/api/categories") || path == QLatin1String("/api/products"));
}

Access accessTo(Method method, const QString &path, const Caller &caller)
{
    // Comes before the TLS test, or the menu would be refused over plain HTTP.
    if (isPublicRoute(method, path))
        return Access::granted;
    if (!caller.secure)
        return Access::tlsRequired;
    // A device has no token until it is paired, so this stands before the role test; standing
    // after the TLS test, it answers pairing over plain HTTP with tlsRequired.
    if (method == Method::Post && path == QLatin1String("/api/pair"))
        return Access::granted;
    // Must come before the rights, which dereference the role.
    if (!caller.role)
        return Access::pairingRequired;
    // For example, GET /api/statistics from a kitchen device is Kind::statistics, which mayCall
    // leaves to restaurant and admin: forbidden.
    if (!mayCall(*caller.role, kindOf(method, path)))
        return Access::forbidden;
    if (caller.accountChanged)
        return Access::signedOut;
    return Access::granted;
}

} // namespace velmo
