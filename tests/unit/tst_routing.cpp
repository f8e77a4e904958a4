// Role routing: first location, sign-in redirect, the account's own route on
// staff devices, "/" and unknown paths, and what the start order does for
// each role.

#include "app/router.h"
#include "app/start_order.h"
#include "platform/clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;

namespace {

// The signed-in account's role in a table: "-" for nobody.
std::optional<UserRole> accountFrom(const QString &name)
{
    if (name == QLatin1String("-"))
        return std::nullopt;
    const auto role = roleFromName(name);
    // Stops the run on a misspelt role. Returned as it is, the empty value would read like "-" and
    // the row would be tested as signed out.
    if (!role)
        qFatal("no account role %s", qPrintable(name));
    return role;
}

// Sets DEVICE_ROLE for one test: "<absent>" unsets it.
void setRole(const QString &role)
{
    // An unset variable and an empty one are two cases: the rows "absent" and "empty" of
    // roleTable_data differ in whether the client is given an address.
    if (role == QLatin1String("<absent>"))
        qunsetenv("DEVICE_ROLE");
    else
        qputenv("DEVICE_ROLE", role.toUtf8());
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table for the slot of the
// same name. The tests steer Router and StartPlan through the process environment: DEVICE_ROLE
// decides the routes, so a test sets it before it navigates. The account comes from a callback
// handed to the router, or as an argument to the static Router::resolve().
class TestRouting : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each row of a table, also when a failed
    // comparison left the function early. The environment is shared by the whole process, so a
    // role left set would leak into the next test.
    void cleanup()
    {
        qunsetenv("DEVICE_ROLE");
        qunsetenv("DEVICE_ID");
        // deviceIdentity() installs a clock that lives on its own stack, so the pointer must be
        // gone before another test asks for the time.
        Clock::setInstance(nullptr);
    }

    void roleTable_data()
    {
        // "initial" is what the router names before it starts, "firstShown" is where start()
        // lands. They differ when the initial location itself lies behind sign-in.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("firstShown");
        QTest::addColumn<bool>("signInRequired");
        QTest::addColumn<bool>("serverStarted");
        QTest::addColumn<bool>("clientGivenAddress");

        QTest::newRow("absent") << "<absent>"
                                << "/kiosk"
                                << "/kiosk" << false << true << false;
        // Routes and server are those of an absent role, but the client is given the address, as
        // on a staff device.
        QTest::newRow("empty") << ""
                               << "/kiosk"
                               << "/kiosk" << false << true << true;
        QTest::newRow("kiosk") << "kiosk"
                               << "/kiosk"
                               << "/kiosk" << false << true << false;
        QTest::newRow("kitchen") << "kitchen"
                                 << "/login"
                                 << "/login" << true << false << true;
        QTest::newRow("restaurant") << "restaurant"
                                    << "/login"
                                    << "/login" << true << false << true;
        QTest::newRow("admin") << "admin"
                               << "/login"
                               << "/login" << true << false << true;
        // The pickup screen: its one screen, no sign-in, paired like staff.
        QTest::newRow("board") << "board"
                               << "/board"
                               << "/board" << false << false << true;
        QTest::newRow("board, its former name") << "pickup"
                                                << "/board"
                                                << "/board" << false << false << true;
        // A value that is no known role has "/kiosk" as its initial location but needs sign-in, so
        // start() ends at "/login".
        QTest::newRow("other value") << "cashier"
                                     << "/kiosk"
                                     << "/login" << true << false << true;
        // Role names are compared with their case: "Kitchen" gets the results of "cashier", not
        // those of "kitchen", whose initial location is already "/login".
        QTest::newRow("case differs") << "Kitchen"
                                      << "/kiosk"
                                      << "/login" << true << false << true;
    }

    void roleTable()
    {
        QFETCH(QString, role);
        setRole(role);

        Router router;
        QTEST(router.initialLocation(), "initial");
        // The spy is attached before start() so that it catches the first change. One signal is
        // expected in each row: the way from "/kiosk" to "/login" for "cashier" is announced once,
        // and a kiosk that stays at "/kiosk" announces its location too.
        QSignalSpy changed(&router, &Router::locationChanged);
        router.start();
        QFETCH(QString, firstShown);
        QCOMPARE(router.location(), firstShown);
        QCOMPARE(changed.count(), 1);

        // False covers two cases: a kiosk shows "/admin" itself, while a board answers "/board".
        QFETCH(bool, signInRequired);
        // A staff screen asked for without sign-in leads to the sign-in page.
        QCOMPARE(Router::resolve(QStringLiteral("/admin"), std::nullopt) == QLatin1String("/login"),
                 signInRequired);

        // The plan reads the same DEVICE_ROLE as the router above, so one row ties the routes to
        // what the device starts.
        const StartPlan plan = StartPlan::forCurrentDevice();
        QTEST(plan.startsKioskServer, "serverStarted");
        QTEST(plan.givesClientKioskAddress, "clientGivenAddress");
    }

    // A row holds the device role, the account, the path asked for and the path shown. On a staff
    // device the account decides the way home: {"admin", "kitchen", "/admin", "/kitchen"} sends a
    // kitchen account on an admin device to "/kitchen". The device decides whether the account
    // counts at all; kiosk and board rows for "/admin", "/login" or "/" do not depend on it.
    void accountReachesOnlyItsOwnRoute_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");

        struct Row
        {
            const char *device, *account, *target, *expected;
        };
        // clang-format off
        static const Row rows[] = {
            // Each staff account on the device of its own role.
            {"admin",      "admin",      "/login",      "/admin"},
            {"admin",      "admin",      "/admin",      "/admin"},
            {"restaurant", "restaurant", "/login",      "/restaurant"},
            {"kitchen",    "kitchen",    "/login",      "/kitchen"},
            {"kitchen",    "kitchen",    "/kitchen",    "/kitchen"},
            // Another staff route, or the customer screens, lead back home.
            {"admin",      "kitchen",    "/admin",      "/kitchen"},
            {"admin",      "kitchen",    "/restaurant", "/kitchen"},
            {"admin",      "kitchen",    "/kiosk",      "/kitchen"},
            {"admin",      "restaurant", "/admin",      "/restaurant"},
            {"kitchen",    "restaurant", "/kitchen",    "/restaurant"},
            {"kitchen",    "admin",      "/kitchen",    "/admin"},
            {"restaurant", "kitchen",    "/restaurant", "/kitchen"},
            // An account of another role works on its own screen there.
            {"kitchen",    "admin",      "/login",      "/admin"},
            {"restaurant", "admin",      "/admin",      "/admin"},
            {"admin",      "kitchen",    "/",           "/kitchen"},
            // Any other non-kiosk value is a staff device too.
            {"cashier",    "kitchen",    "/login",      "/kitchen"},
            {"cashier",    "kitchen",    "/kiosk",      "/kitchen"},
            {"cashier",    "admin",      "/",           "/admin"},
            // An unknown path keeps its error page, whose way home is "/".
            {"kitchen",    "kitchen",    "/menu",       "/menu"},
            // Signed out: everything but the sign-in page leads to it.
            {"kitchen",    "-",          "/kitchen",    "/login"},
            {"kitchen",    "-",          "/login",      "/login"},
            {"admin",      "-",          "/kiosk",      "/login"},
            {"cashier",    "-",          "/",           "/login"},
            // A kiosk account has no screen on a staff device.
            {"kitchen",    "kiosk",      "/login",      "/login"},
            {"kitchen",    "kiosk",      "/kiosk",      "/login"},
            {"admin",      "kiosk",      "/admin",      "/login"},
            {"cashier",    "kiosk",      "/",           "/login"},
            // A kiosk device never redirects, whoever is signed in.
            {"kiosk",      "-",          "/admin",      "/admin"},
            {"kiosk",      "-",          "/login",      "/login"},
            {"kiosk",      "kitchen",    "/admin",      "/admin"},
            {"kiosk",      "kitchen",    "/login",      "/login"},
            {"kiosk",      "kiosk",      "/kiosk",      "/kiosk"},
            {"kiosk",      "admin",      "/",           "/kiosk"},
            {"<absent>",   "restaurant", "/kitchen",    "/kitchen"},
            // The pickup screen shows only itself, whoever the account.
            {"board",      "-",          "/admin",      "/board"},
            {"board",      "-",          "/login",      "/board"},
            {"board",      "-",          "/kiosk",      "/board"},
            {"board",      "-",          "/",           "/board"},
            {"board",      "kitchen",    "/kitchen",    "/board"},
            {"board",      "admin",      "/board",      "/board"},
            {"board",      "-",          "/menu",       "/menu"},
            {"kitchen",    "kitchen",    "/board",      "/kitchen"},
            {"kitchen",    "-",          "/board",      "/login"},
            {"",           "kitchen",    "/restaurant", "/restaurant"},
        };
        // clang-format on
        for (const Row &row : rows)
            QTest::addRow("%s device, %s account, %s", row.device, row.account, row.target)
                << QString::fromLatin1(row.device) << QString::fromLatin1(row.account)
                << QString::fromLatin1(row.target) << QString::fromLatin1(row.expected);
    }

    // Checks one rule in two ways: resolve() with the role passed in, then a router that obtains
    // the role through its account check. If the first comparison fails, QTEST leaves the function
    // and the router part does not run.
    void accountReachesOnlyItsOwnRoute()
    {
        QFETCH(QString, device);
        QFETCH(QString, account);
        QFETCH(QString, target);
        setRole(device);
        const auto role = accountFrom(account);
        QTEST(Router::resolve(target, role), "expected");

        // A router at its first location ends at the same place.
        Router router;
        // Set before start(), because start() already navigates and needs the account to choose
        // the first location.
        router.setAccountCheck([role] { return role; });
        router.start();
        // In some rows start() has already reached the expected place, as for a signed-out kitchen
        // device asked for "/login"; go() must then leave it there.
        router.go(target);
        QTEST(router.location(), "expected");
    }

    void signingInAndOutMovesBetweenLoginAndOwnRoute()
    {
        setRole(QStringLiteral("admin"));
        Router router;
        std::optional<UserRole> account;
        // Captured by reference, unlike in the table tests, so later changes of the variable reach
        // the router without setting a new check.
        router.setAccountCheck([&account] { return account; });
        router.start();
        QCOMPARE(router.location(), QStringLiteral("/login"));

        // The account is read at each navigation, not at construction.
        account = UserRole::kitchen;
        // Asking for the sign-in page while signed in is the way onward after sign-in. It leads to
        // "/kitchen", the account's route, although the device is an admin one.
        router.go(QStringLiteral("/login"));
        QCOMPARE(router.location(), QStringLiteral("/kitchen"));
        router.go(QStringLiteral("/admin"));
        QCOMPARE(router.location(), QStringLiteral("/kitchen"));

        // After sign-out, even the route the router stands on leads to sign-in when it is asked
        // for again.
        account.reset();
        router.go(QStringLiteral("/kitchen"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }

    void rootPathReturnsToInitialLocation_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kiosk") << "kiosk"
                               << "-"
                               << "/kiosk";
        QTest::newRow("absent") << "<absent>"
                                << "-"
                                << "/kiosk";
        QTest::newRow("kitchen, signed out") << "kitchen"
                                             << "-"
                                             << "/login";
        QTest::newRow("kitchen, signed in") << "kitchen"
                                            << "kitchen"
                                            << "/kitchen";
        // The initial location for "cashier" is "/kiosk", yet "/" ends at "/login": the sign-in
        // redirect applies to the target of "/" as well.
        QTest::newRow("other, signed out") << "cashier"
                                           << "-"
                                           << "/login";
    }

    void rootPathReturnsToInitialLocation()
    {
        QFETCH(QString, role);
        QFETCH(QString, account);
        setRole(role);
        Router router;
        const auto signedIn = accountFrom(account);
        router.setAccountCheck([signedIn] { return signedIn; });
        // Leaves home first, so that "/" has somewhere to return from: a kiosk or a signed-in
        // kitchen then stands on an unknown path. go() is used here without a start() before it.
        router.go(QStringLiteral("/nowhere"));
        router.go(QStringLiteral("/"));
        QTEST(router.location(), "expected");
    }

    void roleIsReadAtEachNavigation()
    {
        setRole(QStringLiteral("kiosk"));
        // One router lives through both roles. It has no account check, which counts as nobody
        // signed in, so the admin role turns "/kitchen" into "/login" where the kiosk role showed
        // "/admin" unchanged.
        Router router;
        router.go(QStringLiteral("/admin"));
        QCOMPARE(router.location(), QStringLiteral("/admin"));
        setRole(QStringLiteral("admin"));
        router.go(QStringLiteral("/kitchen"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
        // "/" reads the role now, not the one of the router's construction.
        QCOMPARE(Router::resolve(QStringLiteral("/"), std::nullopt), QStringLiteral("/login"));
    }

    void unknownPathIsShownAsUnknown()
    {
        setRole(QStringLiteral("kiosk"));
        Router router;
        // A kiosk keeps the path it was asked for and reports it through locationKnown() instead
        // of replacing it.
        router.go(QStringLiteral("/menu"));
        QCOMPARE(router.location(), QStringLiteral("/menu"));
        QVERIFY(!router.locationKnown());
        router.go(QStringLiteral("/kiosk/"));
        QVERIFY2(!router.locationKnown(), "paths are exact");

        // Behind sign-in, an unknown path leads to the sign-in page first.
        setRole(QStringLiteral("admin"));
        // Nobody is signed in here. With a kitchen account on a kitchen device the same path stays
        // "/menu", as a row of accountReachesOnlyItsOwnRoute_data shows.
        router.go(QStringLiteral("/menu"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }

    void deviceIdentity()
    {
        ManualClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000));
        Clock::setInstance(&clock);
        // The process may have inherited a DEVICE_ID, and cleanup() runs after a test, not before
        // the first one.
        qunsetenv("DEVICE_ID");
        // Without DEVICE_ID the id is "device_" followed by the clock's milliseconds since the
        // epoch. It is built again on each call, so moving the clock gives another id; code that
        // needs one stable id has to keep the plan it got.
        const QString first = StartPlan::forCurrentDevice().deviceId;
        clock.advance(1500);
        const QString second = StartPlan::forCurrentDevice().deviceId;
        QCOMPARE(first, QStringLiteral("device_1700000000000"));
        QVERIFY(first != second);

        qputenv("DEVICE_ID", "kiosk-entrance");
        QCOMPARE(StartPlan::forCurrentDevice().deviceId, QStringLiteral("kiosk-entrance"));
        // An absent role is reported as "kiosk" while an empty one stays empty, which keeps the
        // two cases apart in the plan.
        QCOMPARE(StartPlan::forCurrentDevice().role, QStringLiteral("kiosk"));
        qputenv("DEVICE_ROLE", "");
        QCOMPARE(StartPlan::forCurrentDevice().role, QString());
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below must stay: the Q_OBJECT
// class is defined in this .cpp file and its meta-object code has to be compiled with it.
QTEST_GUILESS_MAIN(TestRouting)
#include "tst_routing.moc"
