// The accounts and paired devices of the staff data: the rules an account
// must follow on the device's own stores (the ones the kiosk's API serves),
// sign-in and its limit on wrong passwords, the wire forms, and how the
// kiosk's refusals of a staff device (401 and its reason, 403, 429) reach
// the screens as refusals and signals. Real database files in a temporary
// directory; the kiosk's refusals come from a fake kiosk on loopback.

#include "fakes/fake_kiosk_http.h"
#include "models/paired_device.h"
#include "models/record_error.h"
#include "models/user.h"
#include "platform/clock.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/network/http_client_service.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "services/staff/staff_data_service.h"
#include "services/trust/paired_devices.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>
#include <sodium.h>

using namespace velmo;

namespace {

// The time the manual clock starts from in each test. An account made before the clock is advanced
// has exactly this as its createdAt.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0));
const QString kPassword = QStringLiteral("correct horse");

// Waits for a coroutine from a plain test function. waitFor runs an event loop until the task
// ends, so network replies can arrive while the test stands still here.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

User account(const QString &name, UserRole role, bool active = true)
{
    User user;
    user.username = name;
    user.email = name.trimmed() + QStringLiteral("@example.test");
    user.role = role;
    user.isActive = active;
    return user;
}

} // namespace

// Each test works on a LocalStaffData over a new database file and a clock moved by hand. The
// ...Now calls are checked directly and the coroutine calls through run(), on the same stores. The
// last two tests put a KioskStaffData in front of a fake kiosk instead, to check how answers are
// read and what is sent.
class AccountsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no account,
    // device or count of wrong passwords passes from one row to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The clock is put in place before the stores are built, so that the times they take come
        // from it from the start.
        m_clock = std::make_unique<ManualClock>(kStart);
        Clock::setInstance(m_clock.get());
        m_database =
            std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("restaurant.db")));
        // The users table is created from the schema's own statement before LocalStaffData is
        // built on the database.
        m_database->database().exec(QString::fromLatin1(schema::kCreateUsers));
        m_data = std::make_unique<LocalStaffData>(*m_database);
        // Hashing at the interactive cost takes a tenth of a second each.
        m_data->accounts().setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    // Undoes init() in reverse. The staff data goes before the database it was given, the global
    // clock pointer is cleared before the clock it points to is destroyed, and the directory goes
    // last because the database file lies in it.
    void cleanup()
    {
        m_data.reset();
        m_database.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
        m_dir.reset();
    }

    // The spaces show that the name is trimmed on both ways in: " ali " is stored as "ali", and
    // signing in as " ali" still finds it.
    void aNewAccountIsStoredAndSignsIn()
    {
        const auto created =
            m_data->createUserNow(account(QStringLiteral(" ali "), UserRole::kitchen), kPassword);
        QVERIFY2(created.ok(), qPrintable(created.reason));
        QCOMPARE(created.value.username, QStringLiteral("ali"));
        QVERIFY(created.value.id.startsWith(QLatin1String("user_")));
        QCOMPARE(created.value.createdAt, kStart);

        const auto users = run(m_data->users());
        QVERIFY(users.ok());
        // Comparing with a list of one checks two things: nothing else was stored, and a fresh
        // read gives the same record that the creation returned.
        QCOMPARE(users.value, QList<User>{created.value});

        const auto signedIn = run(m_data->signIn(QStringLiteral(" ali"), kPassword));
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.reason));
        QCOMPARE(signedIn.value, created.value);
        // No session of the process is opened by it.
        QVERIFY(!m_data->accounts().isSignedIn());
    }

    // Each row breaks one rule and leaves the other fields acceptable, so the refusal can come
    // from that rule alone. The test first stores "ali", which the two conflict rows clash with.
    void anAccountThatBreaksARuleIsRefused_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("refusal");
        // The refusals travel as int, so the enum needs no handling as a table type, and a
        // mismatch is printed as two numbers.
        const int invalid = int(Refusal::invalid);
        const int conflict = int(Refusal::conflict);
        // Two spaces are not an empty string, but they count as no name once trimmed.
        QTest::newRow("no user name") << "  "
                                      << "x@example.test" << kPassword << invalid;
        QTest::newRow("no e-mail") << "sam"
                                   << "" << kPassword << invalid;
        QTest::newRow("e-mail without @") << "sam"
                                          << "sam.example.test" << kPassword << invalid;
        // Seven characters are too few, while the thirteen of kPassword pass in the other tests.
        QTest::newRow("seven characters") << "sam"
                                          << "sam@example.test"
                                          << "1234567" << invalid;
        QTest::newRow("user name of another") << "ali"
                                              << "sam@example.test" << kPassword << conflict;
        // The address is the one account() makes for "ali", so here the name is free and the
        // e-mail alone is taken.
        QTest::newRow("e-mail of another") << "sam"
                                           << "ali@example.test" << kPassword << conflict;
    }
    void anAccountThatBreaksARuleIsRefused()
    {
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, refusal);
        QVERIFY(
            m_data->createUserNow(account(QStringLiteral("ali"), UserRole::admin), kPassword).ok());
        // account() derives an e-mail from the name, so the row's own e-mail has to be set after
        // it.
        User user = account(username, UserRole::kitchen);
        user.email = email;
        const auto created = m_data->createUserNow(user, password);
        QVERIFY(created.isRefused());
        QCOMPARE(int(created.refusal), refusal);
        // One account is left, the "ali" stored above: a refused creation must not leave a row
        // behind.
        QCOMPARE(m_data->usersNow().value.size(), 1);
    }

    // An edit is found by its id, so the user name can change with the rest. The new name then
    // signs in with the new password, and the old password no longer does.
    void anEditChangesTheAccount()
    {
        const User stored =
            m_data->createUserNow(account(QStringLiteral("ali"), UserRole::kitchen), kPassword)
                .value;
        User edited = stored;
        edited.username = QStringLiteral("alia");
        edited.role = UserRole::restaurant;
        const QString newPassword = QStringLiteral("another secret");
        QVERIFY(run(m_data->updateUser(edited, newPassword)).ok());
        QCOMPARE(m_data->userNow(stored.id).value, edited);
        QVERIFY(m_data->signInNow(QStringLiteral("alia"), kPassword).isRefused());
        QVERIFY(m_data->signInNow(QStringLiteral("alia"), newPassword).ok());

        // Without a password the password stays.
        edited.isActive = false;
        // The account is switched off and on again with no password given. The second update is
        // needed because an account that is off cannot sign in, and the sign-in after it shows
        // that neither edit touched the stored password.
        QVERIFY(m_data->updateUserNow(edited, std::nullopt).ok());
        edited.isActive = true;
        QVERIFY(m_data->updateUserNow(edited, std::nullopt).ok());
        QVERIFY(m_data->signInNow(QStringLiteral("alia"), newPassword).ok());
    }

    // The table is empty, so the id matches no row. The update has to say so and neither succeed
    // silently nor create the account.
    void anEditOfNoAccountIsNotFound()
    {
        User ghost = account(QStringLiteral("ghost"), UserRole::kitchen);
        ghost.id = QStringLiteral("user_404");
        const StaffReply reply = m_data->updateUserNow(ghost, std::nullopt);
        QCOMPARE(reply.refusal, Refusal::notFound);
    }

    // With no other active administrator both ways of losing the last one are refused, switching
    // it off and giving it another role. With a second active one both are allowed.
    void theLastActiveAdministratorStays_data()
    {
        QTest::addColumn<bool>("anotherAdmin");
        QTest::addColumn<bool>("switchOff"); // else: another role
        QTest::addColumn<bool>("allowed");
        QTest::newRow("alone, switched off") << false << true << false;
        QTest::newRow("alone, made kitchen") << false << false << false;
        QTest::newRow("with another, switched off") << true << true << true;
        QTest::newRow("with another, made kitchen") << true << false << true;
    }
    // "old" is always stored as an administrator, but it is active only when the row has another
    // one. In "alone, switched off" the store therefore holds two administrators, one of them off.
    // Switching off "boss" would leave none active, so the edit is refused as invalid and not as a
    // conflict.
    void theLastActiveAdministratorStays()
    {
        QFETCH(bool, anotherAdmin);
        QFETCH(bool, switchOff);
        QFETCH(bool, allowed);
        User admin =
            m_data->createUserNow(account(QStringLiteral("boss"), UserRole::admin), kPassword)
                .value;
        // An administrator switched off does not count.
        QVERIFY(m_data
                    ->createUserNow(account(QStringLiteral("old"), UserRole::admin, anotherAdmin),
                                    kPassword)
                    .ok());
        if (switchOff)
            admin.isActive = false;
        else
            admin.role = UserRole::kitchen;
        const StaffReply reply = m_data->updateUserNow(admin, std::nullopt);
        QCOMPARE(reply.ok(), allowed);
        if (!allowed)
            QCOMPARE(reply.refusal, Refusal::invalid);
    }

    // The wrong password differs from the right one in the case of its last letter. The "off" row
    // uses the right password, so the account's state alone refuses it.
    void signInRefusals_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "ali"
                                        << "correct horsE";
        QTest::newRow("unknown name") << "alice" << kPassword;
        QTest::newRow("account switched off") << "off" << kPassword;
        QTest::newRow("empty") << ""
                               << "";
    }
    void signInRefusals()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QVERIFY(m_data->createUserNow(account(QStringLiteral("ali"), UserRole::kitchen), kPassword)
                    .ok());
        QVERIFY(
            m_data
                ->createUserNow(account(QStringLiteral("off"), UserRole::kitchen, false), kPassword)
                .ok());
        const auto reply = m_data->signInNow(username, password);
        // The four rows share one refusal, so a caller cannot tell an unknown name from a wrong
        // password or from an account that is off.
        QCOMPARE(reply.refusal, Refusal::unauthorized);
        QVERIFY(reply.isRefused());
    }

    // Failures are counted for each name. The last failure allowed is still answered as a wrong
    // password, and the block shows from the next attempt on.
    void wrongPasswordsRefuseTheNameForAMinute()
    {
        for (const char *name : {"ali", "sam"})
            QVERIFY(
                m_data->createUserNow(account(QLatin1String(name), UserRole::kitchen), kPassword)
                    .ok());
        for (int i = 0; i < AttemptLimiter::kMaxFailures; ++i)
            QCOMPARE(m_data->signInNow(QStringLiteral("ali"), QStringLiteral("guess")).refusal,
                     Refusal::unauthorized);
        // The right password too, for the name tried.
        QCOMPARE(m_data->signInNow(QStringLiteral("ali"), kPassword).refusal,
                 Refusal::tooManyAttempts);
        // The time left is given in whole seconds, and the clock has not moved since the block
        // began.
        QCOMPARE(m_data->passwordAttempts().blockedFor(QStringLiteral("ali")), 60);
        QVERIFY(m_data->signInNow(QStringLiteral("sam"), kPassword).ok());
        // One millisecond before the end the name is still refused, and at the end it is free. The
        // two attempts made during the block did not lengthen it, or the last sign-in would fail.
        m_clock->advance(AttemptLimiter::kBlockMs - 1);
        QCOMPARE(m_data->signInNow(QStringLiteral("ali"), kPassword).refusal,
                 Refusal::tooManyAttempts);
        m_clock->advance(1);
        QVERIFY(m_data->signInNow(QStringLiteral("ali"), kPassword).ok());
    }

    // Twice the limit of failures is made, but never enough of them within one window to block the
    // name.
    void wrongPasswordsSpreadOverMoreThanAMinuteAreNotCounted()
    {
        QVERIFY(m_data->createUserNow(account(QStringLiteral("ali"), UserRole::kitchen), kPassword)
                    .ok());
        for (int i = 0; i < 2 * AttemptLimiter::kMaxFailures; ++i) {
            QCOMPARE(m_data->signInNow(QStringLiteral("ali"), QStringLiteral("guess")).refusal,
                     Refusal::unauthorized);
            // The step makes kMaxFailures attempts in a row span kMaxFailures - 1 steps, which is
            // the whole window. With a limit of 5 and a window of 60000 ms, a step would be 15000
            // ms, and the first failure would be 60000 ms old at the fifth.
            m_clock->advance(AttemptLimiter::kWindowMs / (AttemptLimiter::kMaxFailures - 1));
        }
        QVERIFY(m_data->signInNow(QStringLiteral("ali"), kPassword).ok());
    }

    void theWireFormHasNoSecret()
    {
        const User stored =
            m_data->createUserNow(account(QStringLiteral("ali"), UserRole::admin), kPassword).value;
        const QJsonObject json = stored.toJson();
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical. It is compared
        // whole: a field added to the wire form fails here until it is listed.
        QCOMPARE(json.keys(), (QStringList{"createdAt", "email", "id", "isActive", "restaurantId",
                                           "role", "username"}));
        const QByteArray text = QJsonDocument(json).toJson();
        // Neither the password nor its hash may be in the text. The hash strings of libsodium's
        // default algorithm begin with "$argon2", so that word would give one away.
        QVERIFY(!text.contains(kPassword.toUtf8()));
        QVERIFY(!text.contains("argon2"));
        QCOMPARE(User::fromJson(json), stored);
    }

    // Each row is well-formed JSON with one fault. Broken JSON would be read as an empty object
    // and be refused for the missing name, whatever the row meant to test.
    void userFromJsonRefusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no user name") << QByteArray(R"({"role": "admin"})");
        QTest::newRow("no role") << QByteArray(R"({"username": "ali"})");
        QTest::newRow("unknown role") << QByteArray(R"({"username": "ali", "role": "chef"})");
        QTest::newRow("active as text")
            << QByteArray(R"({"username": "ali", "role": "admin", "isActive": "yes"})");
        QTest::newRow("unreadable time")
            << QByteArray(R"({"username": "ali", "role": "admin", "createdAt": "soon"})");
    }
    void userFromJsonRefusesWhatItCannotRead()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(RecordError,
                                 User::fromJson(QJsonDocument::fromJson(json).object()));
    }

    // Follows two devices from pairing to revocation. A revoked id is afterwards answered exactly
    // like one that was never given out.
    void pairedDevicesAreListedAndRevoked()
    {
        PairedDevices &devices = m_data->devices();
        const auto kitchen = devices.pair(QStringLiteral("Cuisine 1"), DeviceRole::kitchen);
        // Gives the two devices different pairing times. The list is expected in pairing order,
        // which by name would be the other way round.
        m_clock->advance(1000);
        const auto admin = devices.pair(QStringLiteral("Bureau"), DeviceRole::admin);

        const auto listed = run(m_data->pairedDevices());
        QVERIFY(listed.ok());
        QCOMPARE(listed.value, (QList<PairedDevice>{kitchen.device, admin.device}));
        const QJsonObject wire = kitchen.device.toJson();
        // The exact key list also shows that nothing secret from the pairing travels with a
        // device.
        QCOMPARE(wire.keys(), (QStringList{"id", "lastSeen", "name", "pairedAt", "role"}));
        QCOMPARE(PairedDevice::fromJson(wire), kitchen.device);

        QVERIFY(run(m_data->revokeDevice(kitchen.device.id)).ok());
        QCOMPARE(m_data->pairedDevicesNow().value, QList<PairedDevice>{admin.device});
        QCOMPARE(m_data->revokeDeviceNow(kitchen.device.id).refusal, Refusal::notFound);
        QCOMPARE(m_data->revokeDeviceNow(QStringLiteral("device_unknown")).refusal,
                 Refusal::notFound);
    }

    // ---- The kiosk's refusals, through its API.

    void kioskRefusalsReachTheScreens_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("pairingSignals");
        QTest::addColumn<int>("signedOutSignals");
        // body("forbidden") gives {"error": "refused", "reason": "forbidden"}. The "too many" and
        // "conflict" rows carry no reason, so there the status alone decides.
        const auto body = [](const char *reason) {
            return QByteArray(R"({"error": "refused", "reason": ")") + reason + "\"}";
        };
        QTest::newRow("tls required")
            << 401 << body("tlsRequired") << int(Refusal::unauthorized) << 0 << 0;
        // Four rows have status 401, and the reason tells them apart. This one asks for pairing,
        // "signed out" has a refusal and a signal of its own, and the other two raise no signal.
        QTest::newRow("pairing required")
            << 401 << body("pairingRequired") << int(Refusal::unauthorized) << 1 << 0;
        QTest::newRow("bad credentials")
            << 401 << body("badCredentials") << int(Refusal::unauthorized) << 0 << 0;
        QTest::newRow("signed out")
            << 401 << body("signedOut") << int(Refusal::signedOut) << 0 << 1;
        QTest::newRow("forbidden") << 403 << body("forbidden") << int(Refusal::forbidden) << 0 << 0;
        QTest::newRow("too many") << 429 << QByteArray(R"({"error": "later"})")
                                  << int(Refusal::tooManyAttempts) << 0 << 0;
        QTest::newRow("conflict") << 409 << QByteArray(R"({"error": "used"})")
                                  << int(Refusal::conflict) << 0 << 0;
    }
    // One request to the fake kiosk is answered with the row's status and body. The refusal is
    // then checked in the reply, and the signals are counted on the service.
    void kioskRefusalsReachTheScreens()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, refusal);
        QFETCH(int, pairingSignals);
        QFETCH(int, signedOutSignals);
        test::FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/users", status, body);
        HttpClientService client;
        client.setPort(kiosk.port());
        client.setKioskIp(kiosk.host());
        KioskStaffData data(client);
        // The screens hear it through the selection of the staff data.
        StaffDataService service(data, *m_data);
        // The spies watch the service and not the KioskStaffData below it, so a signal counts only
        // if it was passed on. They are set before the request, since the signals come while it is
        // answered.
        QSignalSpy pairing(&service, &StaffData::pairingRequired);
        QSignalSpy signedOut(&service, &StaffData::accountSignedOut);

        const auto users = run(service.users());
        QVERIFY(users.isRefused());
        QCOMPARE(int(users.refusal), refusal);
        QCOMPARE(pairing.count(), pairingSignals);
        QCOMPARE(signedOut.count(), signedOutSignals);
    }

    // Checks both directions of the API for creating, editing and signing in: what the client
    // makes of each answer, and what the fake kiosk received.
    void theKioskIsSentTheAccountsWireForm()
    {
        test::FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        User stored = account(QStringLiteral("ali"), UserRole::kitchen);
        stored.id = QStringLiteral("user_7");
        stored.createdAt = kStart;
        // The answer is the complete stored record. The account sent has no id or creation time,
        // so the result can equal "stored" only if it is read from the answer.
        kiosk.setAnswer("POST", "/api/users", 200, QJsonDocument(stored.toJson()).toJson());
        kiosk.setAnswer("PUT", "/api/users/user_7", 200, R"({"success": true})");
        // Three fields are enough here: User::fromJson must accept an account without e-mail,
        // state or creation time.
        kiosk.setAnswer("POST", "/api/auth/signin", 200,
                        R"({"id": "user_7", "username": "ali", "role": "kitchen"})");
        HttpClientService client;
        client.setPort(kiosk.port());
        client.setKioskIp(kiosk.host());
        KioskStaffData data(client);

        const auto created =
            run(data.createUser(account(QStringLiteral("ali"), UserRole::kitchen), kPassword));
        QVERIFY2(created.ok(), qPrintable(created.reason));
        QCOMPARE(created.value, stored);
        QVERIFY(run(data.updateUser(stored, std::nullopt)).ok());
        const auto signedIn = run(data.signIn(QStringLiteral("ali"), kPassword));
        QVERIFY(signedIn.ok());
        QCOMPARE(signedIn.value.id, stored.id);
        QCOMPARE(signedIn.value.role, UserRole::kitchen);

        const auto requests = kiosk.requests();
        // The requests are kept in the order they came: create, edit, sign-in. The indexes below
        // rely on it.
        QCOMPARE(requests.size(), 3);
        const QJsonObject sent = QJsonDocument::fromJson(requests[0].body).object();
        // User::toJson() has no password, so the client has to add it beside the account's fields.
        QCOMPARE(sent.value(QStringLiteral("password")).toString(), kPassword);
        QCOMPARE(sent.value(QStringLiteral("username")).toString(), QStringLiteral("ali"));
        // An edit without a password sends none.
        const QJsonObject edit = QJsonDocument::fromJson(requests[1].body).object();
        QVERIFY(!edit.contains(QStringLiteral("password")));
        QCOMPARE(edit.value(QStringLiteral("role")).toString(), QStringLiteral("kitchen"));
    }

private:
    // Declared in the order they depend on each other, so that destruction in reverse order is
    // right even without cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<LocalStaffData> m_data;
};

// Runs with a QCoreApplication: the coroutines and sockets need an event loop, but nothing here
// needs a display.
QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"
