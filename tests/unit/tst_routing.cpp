// Role routing: first location, sign-in redirect, "/" and unknown paths, and
// what the start order does for each role.

#include "app/router.h"
#include "app/start_order.h"
#include "platform/clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;

namespace {

// Sets DEVICE_ROLE for one test: "<absent>" unsets it.
void setRole(const QString &role)
{
    if (role == QLatin1String("<absent>"))
        qunsetenv("DEVICE_ROLE");
    else
        qputenv("DEVICE_ROLE", role.toUtf8());
}

} // namespace

class TestRouting : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("DEVICE_ROLE");
        qunsetenv("DEVICE_ID");
        Clock::setInstance(nullptr);
    }

    void roleTable_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("firstShown");
        QTest::addColumn<bool>("signInRequired");
        QTest::addColumn<bool>("serverStarted");
        QTest::addColumn<bool>("clientGivenAddress");

        QTest::newRow("absent") << "<absent>"
                                << "/kiosk"
                                << "/kiosk" << false << true << false;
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
        QTest::newRow("other value") << "cashier"
                                     << "/kiosk"
                                     << "/login" << true << false << true;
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
        QSignalSpy changed(&router, &Router::locationChanged);
        router.start();
        QFETCH(QString, firstShown);
        QCOMPARE(router.location(), firstShown);
        QCOMPARE(changed.count(), 1);

        QFETCH(bool, signInRequired);
        // A staff screen asked for without sign-in leads to the sign-in page.
        QCOMPARE(Router::resolve(QStringLiteral("/admin"), false),
                 signInRequired ? QStringLiteral("/login") : QStringLiteral("/admin"));

        const StartPlan plan = StartPlan::forCurrentDevice();
        QTEST(plan.startsKioskServer, "serverStarted");
        QTEST(plan.givesClientKioskAddress, "clientGivenAddress");
    }

    void signedInUserOnLoginGoesToDeviceRoute_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("admin device") << "admin"
                                      << "/admin";
        QTest::newRow("restaurant device") << "restaurant"
                                           << "/restaurant";
        QTest::newRow("kitchen device") << "kitchen"
                                        << "/kitchen";
        QTest::newRow("other device") << "cashier"
                                      << "/kiosk";
    }

    void signedInUserOnLoginGoesToDeviceRoute()
    {
        QFETCH(QString, role);
        setRole(role);
        Router router;
        bool signedIn = false;
        router.setSignedInCheck([&signedIn] { return signedIn; });
        router.start();
        QCOMPARE(router.location(), QStringLiteral("/login"));

        // The user's own role plays no part: the device role decides.
        signedIn = true;
        router.go(QStringLiteral("/login"));
        QTEST(router.location(), "expected");
        // Signed in, other staff routes are open as asked.
        router.go(QStringLiteral("/restaurant"));
        QCOMPARE(router.location(), QStringLiteral("/restaurant"));

        // Signed out again: every staff route leads back to sign-in.
        signedIn = false;
        router.go(QStringLiteral("/kitchen"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }

    void rootPathReturnsToInitialLocation_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("kiosk") << "kiosk" << false << "/kiosk";
        QTest::newRow("absent") << "<absent>" << false << "/kiosk";
        QTest::newRow("kitchen, signed out") << "kitchen" << false << "/login";
        QTest::newRow("kitchen, signed in") << "kitchen" << true << "/kitchen";
        QTest::newRow("other, signed out") << "cashier" << false << "/login";
    }

    void rootPathReturnsToInitialLocation()
    {
        QFETCH(QString, role);
        QFETCH(bool, signedIn);
        setRole(role);
        Router router;
        router.setSignedInCheck([signedIn] { return signedIn; });
        router.go(QStringLiteral("/nowhere"));
        router.go(QStringLiteral("/"));
        QTEST(router.location(), "expected");
    }

    void roleIsReadAtEachNavigation()
    {
        setRole(QStringLiteral("kiosk"));
        Router router;
        router.go(QStringLiteral("/admin"));
        QCOMPARE(router.location(), QStringLiteral("/admin"));
        setRole(QStringLiteral("admin"));
        router.go(QStringLiteral("/kitchen"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
        // "/" reads the role now, not the one of the router's construction.
        QCOMPARE(Router::resolve(QStringLiteral("/"), false), QStringLiteral("/login"));
    }

    void unknownPathIsShownAsUnknown()
    {
        setRole(QStringLiteral("kiosk"));
        Router router;
        router.go(QStringLiteral("/menu"));
        QCOMPARE(router.location(), QStringLiteral("/menu"));
        QVERIFY(!router.locationKnown());
        router.go(QStringLiteral("/kiosk/"));
        QVERIFY2(!router.locationKnown(), "paths are exact");

        // Behind sign-in, an unknown path leads to the sign-in page first.
        setRole(QStringLiteral("admin"));
        router.go(QStringLiteral("/menu"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }

    void deviceIdentity()
    {
        ManualClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000));
        Clock::setInstance(&clock);
        qunsetenv("DEVICE_ID");
        const QString first = StartPlan::forCurrentDevice().deviceId;
        clock.advance(1500);
        const QString second = StartPlan::forCurrentDevice().deviceId;
        QCOMPARE(first, QStringLiteral("device_1700000000000"));
        QVERIFY(first != second);

        qputenv("DEVICE_ID", "kiosk-entrance");
        QCOMPARE(StartPlan::forCurrentDevice().deviceId, QStringLiteral("kiosk-entrance"));
        QCOMPARE(StartPlan::forCurrentDevice().role, QStringLiteral("kiosk"));
        qputenv("DEVICE_ROLE", "");
        QCOMPARE(StartPlan::forCurrentDevice().role, QString());
    }
};

QTEST_GUILESS_MAIN(TestRouting)
#include "tst_routing.moc"
