// Who may call what on the kiosk's API: one table of route × caller × the
// decision, over the one function the server asks before any route runs.

#include "services/trust/access_guard.h"

#include <QTest>

using namespace velmo;

// Access and the request method are column types of decision_data(), and QTest carries column
// values through Qt's metatype system.
Q_DECLARE_METATYPE(velmo::Access)
Q_DECLARE_METATYPE(QHttpServerRequest::Method)

namespace {

using M = QHttpServerRequest::Method;

// One request line. allowed() recognises a route by its address within the tables below, not by
// its contents, so a copy of a Route belongs to no group.
struct Route
{
    M method;
    const char *path;
};

// Every route of the kiosk, by what a role may do with it.
const Route kPublic[] = {{M::Get, "/api/categories"}, {M::Get, "/api/products"}};
// The one group open to each role, the board included.
const Route kOrderWatch[] = {{M::Get, "/api/orders/open"}, {M::Get, "/api/orders/changes"}};
const Route kOrderList[] = {{M::Get, "/api/orders"}};
// The second id holds an encoded slash. It must count as one path segment, so that a%2Fb gets the
// same decision as order_1.
const Route kOrderStatus[] = {{M::Put, "/api/orders/order_1/status"},
                              {M::Put, "/api/orders/a%2Fb/status"}};
const Route kStatistics[] = {{M::Get, "/api/statistics"}};
const Route kRestaurant[] = {{M::Get, "/api/restaurant"}};
const Route kAvailability[] = {{M::Post, "/api/products/availability"}};
const Route kReprint[] = {{M::Post, "/api/orders/order_1/reprint"},
                          {M::Post, "/api/orders/a%2Fb/reprint"}};
const Route kLineDone[] = {{M::Put, "/api/orders/order_1/lines/order_1_prod_1/done"},
                           {M::Put, "/api/orders/order_1/lines/a%2Fb/done"}};
// Each role but the board: allowed() turns the board away before it looks at this group.
const Route kEveryDevice[] = {
    {M::Post, "/api/auth/signin"}, {M::Post, "/api/auth/signout"}, {M::Get, "/api/pictures/file"}};
// The admin is expected to be granted even /api/unknown and the misshapen paths: the decision is
// about rights, not about whether a route exists. For the other roles a wrong method, an empty
// segment or one segment too many must be enough to lose the right.
const Route kAdminOnly[] = {
    {M::Post, "/api/orders"},
    {M::Post, "/api/products"},
    {M::Post, "/api/categories"},
    {M::Post, "/api/products/delete"},
    {M::Post, "/api/categories/delete"},
    {M::Post, "/api/pictures"},
    {M::Get, "/api/pictures/picture_1_0123abcd.png"},
    {M::Get, "/api/promotions"},
    {M::Post, "/api/promotions"},
    {M::Post, "/api/promotions/usage"},
    {M::Post, "/api/promotions/update"},
    {M::Post, "/api/promotions/switch"},
    {M::Post, "/api/promotions/delete"},
    {M::Get, "/api/barcode"},
    {M::Post, "/api/restaurant"},
    {M::Get, "/api/sync"},
    {M::Post, "/api/sync/resend"},
    {M::Get, "/api/devices"},
    {M::Post, "/api/devices/revoke"},
    {M::Get, "/api/users"},
    {M::Post, "/api/users"},
    {M::Put, "/api/users/user_1"},
    // Near misses of the rights of other roles.
    {M::Post, "/api/orders/open"},
    {M::Put, "/api/orders/order_1"},
    {M::Put, "/api/orders/x/status/more"},
    {M::Post, "/api/statistics"},
    {M::Get, "/api/categories/"},
    {M::Get, "/api/unknown"},
    {M::Get, "/api/products/availability"},
    {M::Post, "/api/products/availability/x"},
    {M::Post, "/api/orders/order_1/lines/line_1/done"},
    {M::Put, "/api/orders/order_1/lines//done"},
    {M::Put, "/api/orders/order_1/lines/line_1"},
    {M::Put, "/api/orders/order_1/items/line_1/done"},
    {M::Put, "/api/orders/order_1/reprint"},
    {M::Post, "/api/orders//reprint"},
    {M::Post, "/api/orders/order_1/reprint/x"},
};

// A role left out here gets no rows in addRows() and no check in roleNames().
const DeviceRole kRoles[] = {DeviceRole::kitchen, DeviceRole::restaurant, DeviceRole::admin,
                             DeviceRole::board, DeviceRole::counter};

// The role's rights, as the roles are meant to work: the kitchen reads
// and moves orders, the dashboard reads orders and figures, the pickup
// screen (board) shows what is open and nothing else, having no account, the
// counter is a kitchen with the restaurant's details (but no sold-out switch,
// crossing lines off or reprint), the admin station does everything.
bool allowed(DeviceRole role, const Route *group)
{
    const auto in = [group](const auto &routes) {
        return group >= std::begin(routes) && group < std::end(routes);
    };
    // The order of these tests carries meaning. The admin and the watch routes are settled first,
    // then the board is refused everything else, so the groups further down need not exclude it.
    if (role == DeviceRole::admin || in(kOrderWatch))
        return true;
    if (role == DeviceRole::board)
        return false;
    if (in(kEveryDevice) || in(kOrderList))
        return true;
    if (in(kOrderStatus))
        return role == DeviceRole::kitchen || role == DeviceRole::counter;
    if (in(kStatistics))
        return role == DeviceRole::restaurant;
    if (in(kRestaurant))
        return role == DeviceRole::restaurant || role == DeviceRole::counter;
    if (in(kAvailability) || in(kLineDone) || in(kReprint))
        return role == DeviceRole::kitchen;
    // Routes of kAdminOnly match no group above and end here, as would those of a new table
    // without a branch of its own.
    return false;
}

// Adds 13 rows for each route: two over plain HTTP, one for a guest over TLS, and two for each of
// the five roles. The loop must hold references into the table itself, since allowed() works on
// the address; with copies, only the admin would be expected to get through.
template <typename Routes> void addRows(const Routes &routes)
{
    for (const Route &route : routes) {
        const QString name = QString::fromLatin1(route.path);
        // Only for the row's name: a method other than GET and POST is shown as PUT, so a table
        // with a fourth method needs another case here.
        const QByteArray method = route.method == M::Get    ? "GET"
                                  : route.method == M::Post ? "POST"
                                                            : "PUT";
        // Plain HTTP, without a token and with one.
        for (const bool paired : {false, true}) {
            // The paired caller is an admin, who may do everything, so only the missing TLS can
            // explain the refusal.
            QTest::addRow("%s %s, plain, %s", method.constData(), route.path,
                          paired ? "paired" : "guest")
                << route.method << name << false
                << (paired ? std::optional(DeviceRole::admin) : std::nullopt) << false
                << Access::tlsRequired;
        }
        QTest::addRow("%s %s, TLS, guest", method.constData(), route.path)
            << route.method << name << true << std::optional<DeviceRole>() << false
            << Access::pairingRequired;
        for (DeviceRole role : kRoles) {
            // Example: on /api/statistics the dashboard (restaurant) expects granted, then
            // signedOut once its account changed, while the kitchen expects forbidden both times.
            // A role without the right is thus not told to sign in again for a route it could not
            // use anyway.
            const bool may = allowed(role, &route);
            QTest::addRow("%s %s, %s", method.constData(), route.path,
                          qPrintable(deviceRoleName(role)))
                << route.method << name << true << std::optional(role) << false
                << (may ? Access::granted : Access::forbidden);
            // An account changed since sign-in: signed out, but only where
            // the role may go at all.
            QTest::addRow("%s %s, %s, account changed", method.constData(), route.path,
                          qPrintable(deviceRoleName(role)))
                << route.method << name << true << std::optional(role) << true
                << (may ? Access::signedOut : Access::forbidden);
        }
    }
}

} // namespace

class AccessGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void decision_data()
    {
        // The values streamed into each row must follow this order and these types, and decision()
        // fetches them by these names.
        QTest::addColumn<M>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<std::optional<DeviceRole>>("role");
        QTest::addColumn<bool>("accountChanged");
        QTest::addColumn<Access>("expected");

        // The public menu: anyone, any way.
        for (const Route &route : kPublic) {
            // Eight rows: two routes, with and without TLS, as a guest and as a board, the role
            // with the fewest rights. kPublic is not given to addRows(), which expects tlsRequired
            // for plain HTTP.
            for (const bool secure : {false, true}) {
                for (const auto &role :
                     {std::optional<DeviceRole>(), std::optional(DeviceRole::board)}) {
                    QTest::addRow("GET %s, %s, %s", route.path, secure ? "TLS" : "plain",
                                  role ? "paired" : "guest")
                        << route.method << QString::fromLatin1(route.path) << secure << role
                        << false << Access::granted;
                }
            }
        }
        // Pairing: TLS, no token needed.
        QTest::newRow("pair, plain") << M::Post << QStringLiteral("/api/pair") << false
                                     << std::optional<DeviceRole>() << false << Access::tlsRequired;
        QTest::newRow("pair, TLS") << M::Post << QStringLiteral("/api/pair") << true
                                   << std::optional<DeviceRole>() << false << Access::granted;
        // Only POST opens pairing to a guest; the same path with GET is treated like any route
        // that needs a token.
        QTest::newRow("GET pair, TLS, guest")
            << M::Get << QStringLiteral("/api/pair") << true << std::optional<DeviceRole>() << false
            << Access::pairingRequired;

        // A new table needs a call here as well as its branch in allowed(), or its routes go
        // untested.
        addRows(kOrderWatch);
        addRows(kOrderList);
        addRows(kOrderStatus);
        addRows(kStatistics);
        addRows(kRestaurant);
        addRows(kAvailability);
        addRows(kLineDone);
        addRows(kReprint);
        addRows(kEveryDevice);
        addRows(kAdminOnly);
    }
    void decision()
    {
        QFETCH(M, method);
        QFETCH(QString, path);
        QFETCH(bool, secure);
        QFETCH(std::optional<DeviceRole>, role);
        QFETCH(bool, accountChanged);
        QFETCH(Access, expected);
        // Caller is filled by position: secure, role, accountChanged. An empty role stands for a
        // caller without a token.
        QCOMPARE(accessTo(method, path, Caller{secure, role, accountChanged}), expected);
    }

    void onlyThePublicMenuIsPublic()
    {
        // Method and path count together: reading the products is public, posting to the same path
        // is not. Pairing is not public either, although a guest may call it, because it still
        // demands TLS.
        QVERIFY(isPublicRoute(M::Get, QStringLiteral("/api/categories")));
        QVERIFY(isPublicRoute(M::Get, QStringLiteral("/api/products")));
        QVERIFY(!isPublicRoute(M::Post, QStringLiteral("/api/products")));
        QVERIFY(!isPublicRoute(M::Get, QStringLiteral("/api/orders")));
        QVERIFY(!isPublicRoute(M::Post, QStringLiteral("/api/pair")));
    }

    void roleNames()
    {
        // Each name must read back as the role it came from, so no two roles can share a name.
        for (DeviceRole role : kRoles)
            QCOMPARE(deviceRoleFromName(deviceRoleName(role)), role);
        // The pickup screen's name before it was "board", in stored
        // devices and in pairing requests of older devices.
        QCOMPARE(deviceRoleFromName(QStringLiteral("pickup")), DeviceRole::board);
        // The old name works in one direction only: "pickup" is read as the board, but the board
        // is written as "board".
        QCOMPARE(deviceRoleName(DeviceRole::board), QStringLiteral("board"));
        // Unknown names give no role instead of a default one, and the match is case-sensitive:
        // "Admin" is not "admin".
        QCOMPARE(deviceRoleFromName(QStringLiteral("kiosk")), std::nullopt);
        QCOMPARE(deviceRoleFromName(QStringLiteral("Admin")), std::nullopt);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(AccessGuardTest)
#include "tst_access_guard.moc"
