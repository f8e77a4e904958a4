// Staff accounts on a real LAN: a test network of network namespaces (a
// bridge, one namespace per host, 198.18.44.0/24) holds a kiosk at host 50
// (the program, serving on its own port 8080 as in a shop), an admin
// station at host 60 and a kitchen at host 70. Both staff devices are
// paired from the console (`velmo --pair`, with codes from `velmo
// --pairing-code` on the kiosk's data); each step of a device is this
// program run again inside that device's namespace, on the device's own
// data directory, with the screens' controllers as the pages use them.
//
// The administrator signs in on the admin station with the kiosk's first
// password and makes a kitchen account; the cook signs in with it on the
// kitchen; the administrator switches the account off; the cook can no
// longer sign in. Neither staff device holds a first password of its own.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "screens/admin/user_management_controller.h"
#include "screens/auth/login_controller.h"
#include "screens/auth/staff_session.h"
#include "services/auth/auth_service.h"
#include "services/network/http_client_service.h"
#include "support/test_lan.h"
#include "support/test_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace velmo;
using test::waitForLine;

namespace {

const char *const kStepVariable = "VELMO_ACCOUNTS_LAN_STEP";
const char *const kKioskVariable = "VELMO_ACCOUNTS_LAN_KIOSK";
const char *const kUserVariable = "VELMO_ACCOUNTS_LAN_USER";
const char *const kPasswordVariable = "VELMO_ACCOUNTS_LAN_PASSWORD";
const char *const kAdminPasswordVariable = "VELMO_ACCOUNTS_LAN_ADMIN_PASSWORD";
const QString kSubnet = QStringLiteral("198.18.44");
const QString kResult = QStringLiteral("RESULT: ");

// ---- A staff device's step, run inside its namespace ------------------------------

// Signs `username` in on this device through the sign-in page's controller:
// the route it leads to, or the page's red message.
QString signIn(const QString &username, const QString &password)
{
    LoginController login;
    QSignalSpy signedIn(&login, &LoginController::signedIn);
    QSignalSpy failed(&login, &LoginController::failed);
    if (!login.login(username, password))
        return QStringLiteral("(not sent)");
    if (!QTest::qWaitFor([&] { return !login.isLoading(); }, 15000))
        return QStringLiteral("(no answer)");
    return signedIn.isEmpty() ? failed.value(0).value(0).toString() : signedIn[0][0].toString();
}

// The accounts page's row of `username`; empty when it lists none.
QVariantMap accountRow(const UserManagementController &page, const QString &username)
{
    for (const QVariant &row : page.users()) {
        if (row.toMap().value(QStringLiteral("username")).toString() == username)
            return row.toMap();
    }
    return {};
}

// "create" and "switchOff" on the admin station, "signIn" on the kitchen.
QString runStep(const QString &step)
{
    HttpClientService::instance().setKioskIp(qEnvironmentVariable(kKioskVariable));
    const QString user = qEnvironmentVariable(kUserVariable);
    const QString password = qEnvironmentVariable(kPasswordVariable);
    if (step == QLatin1String("signIn"))
        return signIn(user, password);

    const QString admin =
        signIn(QStringLiteral("admin"), qEnvironmentVariable(kAdminPasswordVariable));
    if (admin != QLatin1String("/admin"))
        return QStringLiteral("admin not signed in: ") + admin;
    UserManagementController page;
    QSignalSpy finished(&page, &UserManagementController::saveFinished);
    QSignalSpy notices(&page, &UserManagementController::notice);
    page.loadUsers();
    if (!QTest::qWaitFor([&] { return !page.isLoading(); }, 15000))
        return QStringLiteral("(accounts not read)");
    if (!page.loadError().isEmpty())
        return page.loadError();
    if (page.isLocalData())
        return QStringLiteral("(this device's own accounts)");
    if (step == QLatin1String("create")) {
        const QVariantMap form = page.saveUser({}, user, user + QStringLiteral("@example.test"),
                                               password, QStringLiteral("kitchen"), {});
        if (!form.value(QStringLiteral("sent")).toBool())
            return QStringLiteral("(form refused)");
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 15000))
            return QStringLiteral("(no answer)");
        const QVariantMap answer = finished[0][0].toMap();
        return answer.value(QStringLiteral("ok")).toBool()
                   ? QStringLiteral("saved")
                   : answer.value(QStringLiteral("error")).toString();
    }
    const QVariantMap row = accountRow(page, user);
    if (row.isEmpty())
        return QStringLiteral("(no such account)");
    page.toggleUserStatus(row.value(QStringLiteral("id")).toString());
    if (!QTest::qWaitFor([&] { return !notices.isEmpty(); }, 15000))
        return QStringLiteral("(no answer)");
    return notices[0][0].toString();
}

// ---- The test, outside the namespaces ----------------------------------------------

QProcessEnvironment deviceEnvironment(const QString &role, const QString &dataDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEVICE_ROLE"), role);
    environment.insert(QStringLiteral("DEVICE_ID"), role + QStringLiteral("-lan"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    // Inside its namespace a device scans its own /24, as in a shop.
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    environment.remove(QStringLiteral("VELMO_KIOSK_LISTEN"));
    return environment;
}

// The first password of `username` in the kiosk's initial_passwords.txt.
QString firstPassword(const QString &kioskDir, const QString &username)
{
    QFile file(QDir(kioskDir).filePath(QStringLiteral("initial_passwords.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (!line.startsWith('#') && fields.size() == 2 && fields[0] == username.toUtf8())
            return QString::fromUtf8(fields[1]);
    }
    return {};
}

} // namespace

class TestAccountsLan : public QObject
{
    Q_OBJECT

private slots:
    void switchedOffAccountCannotSignInOnTheKitchen()
    {
        test::TestLan lan(kSubnet, QStringLiteral("acl"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60, 70});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir kioskData;
        QTemporaryDir adminData;
        QTemporaryDir kitchenData;
        QVERIFY(kioskData.isValid() && adminData.isValid() && kitchenData.isValid());

        QProcess &kiosk =
            lan.run(50, QStringLiteral(VELMO_EXECUTABLE), {},
                    test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), kioskData.path()));
        QString kioskOutput;
        QCOMPARE(waitForLine(kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));
        const QString adminPassword = firstPassword(kioskData.path(), QStringLiteral("admin"));
        QVERIFY2(!adminPassword.isEmpty(), "the kiosk wrote its first passwords");

        pair(lan, 60, QStringLiteral("admin"), adminData.path(), kioskData.path());
        pair(lan, 70, QStringLiteral("kitchen"), kitchenData.path(), kioskData.path());

        const QString cook = QStringLiteral("leila");
        const QString cookPassword = QStringLiteral("four onions");
        QCOMPARE(step(lan, 60, QStringLiteral("admin"), adminData.path(), QStringLiteral("create"),
                      cook, cookPassword, adminPassword),
                 QStringLiteral("saved"));
        QCOMPARE(step(lan, 70, QStringLiteral("kitchen"), kitchenData.path(),
                      QStringLiteral("signIn"), cook, cookPassword, {}),
                 QStringLiteral("/kitchen"));
        QCOMPARE(step(lan, 60, QStringLiteral("admin"), adminData.path(),
                      QStringLiteral("switchOff"), cook, {}, adminPassword),
                 QStringLiteral("Compte désactivé"));
        QCOMPARE(step(lan, 70, QStringLiteral("kitchen"), kitchenData.path(),
                      QStringLiteral("signIn"), cook, cookPassword, {}),
                 QString::fromUtf8(LoginController::kWrongCredentials));

        // The first passwords exist on the kiosk only.
        for (const QTemporaryDir *device : {&adminData, &kitchenData})
            QVERIFY(!QFile::exists(
                QDir(device->path()).filePath(QStringLiteral("initial_passwords.txt"))));
    }

private:
    // Pairs the device at `host` from its console with a code made on the
    // kiosk's data.
    static void pair(test::TestLan &lan, int host, const QString &role, const QString &dataDir,
                     const QString &kioskDir)
    {
        QProcess code;
        QProcessEnvironment codeEnvironment = QProcessEnvironment::systemEnvironment();
        codeEnvironment.insert(QStringLiteral("VELMO_DATA_DIR"), kioskDir);
        codeEnvironment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk"));
        code.setProcessEnvironment(codeEnvironment);
        code.start(QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--pairing-code")});
        QVERIFY(code.waitForFinished(30000));
        QCOMPARE(code.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(code.readAllStandardOutput()).trimmed().split(u'\n');
        const QString typed = lines.constLast().trimmed();

        QProcess &paired =
            lan.run(host, QStringLiteral(VELMO_EXECUTABLE),
                    {QStringLiteral("--pair"), typed, QStringLiteral("--kiosk"), lan.address(50)},
                    deviceEnvironment(role, dataDir), QProcess::MergedChannels);
        QVERIFY(paired.waitForFinished(30000));
        QVERIFY2(paired.exitCode() == 0, qPrintable(QString::fromUtf8(paired.readAll())));
    }

    // Runs one step on the device at `host`; what it reported.
    static QString step(test::TestLan &lan, int host, const QString &role, const QString &dataDir,
                        const QString &name, const QString &user, const QString &password,
                        const QString &adminPassword)
    {
        QProcessEnvironment environment = deviceEnvironment(role, dataDir);
        environment.insert(QString::fromLatin1(kStepVariable), name);
        environment.insert(QString::fromLatin1(kKioskVariable), lan.address(50));
        environment.insert(QString::fromLatin1(kUserVariable), user);
        environment.insert(QString::fromLatin1(kPasswordVariable), password);
        environment.insert(QString::fromLatin1(kAdminPasswordVariable), adminPassword);
        QProcess &device = lan.run(host, QCoreApplication::applicationFilePath(), {}, environment);
        QString output;
        const QString line = waitForLine(device, kResult, output, 60000);
        device.waitForFinished(10000);
        if (line.isEmpty())
            return QStringLiteral("(no result) ") + output;
        return line.mid(kResult.size());
    }
};

int main(int argc, char *argv[])
{
    const QString step = qEnvironmentVariable(kStepVariable);
    if (!step.isEmpty()) {
        QCoreApplication app(argc, argv);
        const QString result = runStep(step);
        std::fputs((kResult + result + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestAccountsLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accounts_lan.moc"
