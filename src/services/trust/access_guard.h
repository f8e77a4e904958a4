#pragma once

#include <QHttpServerRequest>
#include <QString>
#include <optional>

namespace velmo {

// The roles a staff device pairs as; each reaches only its routes of the
// kiosk's API (accessTo).
enum class DeviceRole { kitchen, restaurant, admin, board, counter };

// The role's name on the wire and in the paired_devices table.
QString deviceRoleName(DeviceRole role);
// The role whose name equals the text exactly; "pickup", the pickup
// screen's name before it was "board", reads as board.
std::optional<DeviceRole> deviceRoleFromName(const QString &name);

// What the kiosk decides for one request before its route runs.
// tlsRequired, pairingRequired and signedOut are answered 401 with that
// reason, forbidden 403.
enum class Access { granted, tlsRequired, pairingRequired, forbidden, signedOut };

// The reason's name in a refusal's body ({"error", "reason"}); empty for
// granted.
QString accessReasonName(Access access);

// Who calls, as far as the guard is concerned.
struct Caller
{
    // The request came over TLS.
    bool secure = false;
    // The role of the paired device whose token came with the request;
    // none without a token, or for a token unknown or revoked.
    std::optional<DeviceRole> role;
    // The account signed in on that device was switched off or given
    // another role since it signed in.
    bool accountChanged = false;
};

// Whether a request of `method` on `path` (as it came, still encoded) may
// be served, in this order:
// - GET /api/categories and /api/products are public: granted to anyone,
//   over plain HTTP too;
// - POST /api/pair needs TLS and no token;
// - every other request needs TLS (tlsRequired), a paired device's token
//   (pairingRequired), a role with the right to it (forbidden), and an
//   account that is still what it was at sign-in (signedOut).
// Rights by role: kitchen the GET order reads (/api/orders, /api/orders/open,
// /api/orders/changes), PUT /api/orders/<id>/status; restaurant the order
// reads, GET /api/statistics and /api/restaurant; board (the pickup screen)
// GET /api/orders/open and /api/orders/changes and nothing else; counter the
// kitchen's order rights and GET /api/restaurant; admin everything. The
// kitchen may also mark a product sold out or available again (POST
// /api/products/availability). Every paired role but the board, which has
// no account, may sign in and out (POST /api/auth/signin,
// /api/auth/signout) and read a record's picture (GET /api/pictures/file).
Access accessTo(QHttpServerRequest::Method method, const QString &path, const Caller &caller);

// Whether the route is one of the public menu's (no token, plain HTTP
// too); only their answers may be read by a web page of any origin.
bool isPublicRoute(QHttpServerRequest::Method method, const QString &path);

} // namespace velmo
