// The staff screens' side of the accounts: the sign-in page's controller,
// the shared session (sign-out, and the kiosk signing an account out), the
// accounts page and the paired devices page. Against scripted staff data
// (each refusal kind the kiosk can answer) and, for the whole path, against
// the device's own stores and a real kiosk on loopback.

#include "app/router.h"
#include "models/paired_device.h"
#include "models/user.h"
#include "platform/settings_store.h"
#include "screens/admin/paired_devices_controller.h"
#include "screens/admin/user_management_controller.h"
#include "screens/auth/login_controller.h"
#include "screens/auth/session_controller.h"
#include "screens/auth/staff_session.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/staff/kiosk_staff_data.h"
#include "services/staff/local_staff_data.h"
#include "support/sql_helpers.h"
#include "support/staff_places.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sodium.h>

using namespace velmo;

namespace {

// Staff data whose account and device answers are set by the test, as a
// kiosk would give them; every call is recorded.
class ScriptedStaffData : public LocalStaffData
{
public:
    using LocalStaffData::LocalStaffData;

    // LocalStaffData is the base, so calls that are not overridden here still run on the database
    // given to the constructor. Answering false presents this object as a remote kiosk all the
    // same.
    bool isLocal() const override { return false; }

    // Both answers are set by the test beforehand. With signedOut queued in signInAnswers and an
    // account in signInAnswer, the first call gets the refusal and the second the account. The
    // call is recorded before it is answered, so refused attempts count in signIns too.
    QCoro::Task<StaffResult<User>> signIn(QString username, QString password) override
    {
        signIns.append({username, password});
        // Emitted before the answer is given, so a directly connected listener knows about the
        // pairing by the time it sees the refusal. The refusal alone cannot tell: an unpaired
        // device and a wrong password are both answered "unauthorized".
        if (refusePairing)
            emit pairingRequired();
        if (!signInAnswers.isEmpty())
            co_return signInAnswers.takeFirst();
        co_return copyOf(signInAnswer);
    }
    // Answers done whatever the test scripted, so a test reads signOuts to learn whether the
    // account was released at the kiosk, and how often.
    QCoro::Task<StaffReply> signOut() override
    {
        ++signOuts;
        co_return StaffReply::done();
    }
    QCoro::Task<StaffResult<QList<User>>> users() override
    {
        ++userReads;
        co_return copyOf(usersAnswer);
    }
    // The account comes back exactly as it was sent, so a created account keeps its empty id: no
    // store is here to give it one. It is recorded before writeAnswer is looked at, which lets
    // tests inspect what was sent even when the write is refused.
    QCoro::Task<StaffResult<User>> createUser(User user, QString password) override
    {
        created.append(user);
        passwords.append(password);
        if (!writeAnswer.ok())
            co_return copyOf(writeAnswer);
        co_return StaffResult<User>(user);
    }
    // The password is optional because an edit may leave it alone: nullopt means no new password,
    // which differs from an empty one. It goes to the same list as the passwords of createUser.
    QCoro::Task<StaffReply> updateUser(User user, std::optional<QString> newPassword) override
    {
        updated.append(user);
        passwords.append(newPassword);
        co_return copyOf(writeAnswer);
    }
    QCoro::Task<StaffResult<QList<PairedDevice>>> pairedDevices() override
    {
        ++deviceReads;
        co_return copyOf(devicesAnswer);
    }
    // Shares writeAnswer with the account writes, so one refusal set by a test applies to
    // creating, updating and revoking alike.
    QCoro::Task<StaffReply> revokeDevice(QString id) override
    {
        revoked.append(id);
        co_return copyOf(writeAnswer);
    }

    // Each call answers a copy: the coroutine's return takes what it is
    // given.
    template <typename T> static T copyOf(const T &answer) { return answer; }

    StaffResult<User> signInAnswer;
    // Answered first, in order, before signInAnswer.
    QList<StaffResult<User>> signInAnswers;
    // Holds for every sign-in call until it is changed, unlike signInAnswers, whose entries are
    // used up one per call.
    bool refusePairing = false;
    StaffResult<QList<User>> usersAnswer;
    StaffResult<QList<PairedDevice>> devicesAnswer;
    // Starts as done, so a test that says nothing about writes sees them succeed.
    StaffReply writeAnswer = StaffReply::done();

    QList<QPair<QString, QString>> signIns;
    int signOuts = 0;
    int userReads = 0;
    int deviceReads = 0;
    QList<User> created;
    QList<User> updated;
    // One entry for each create or update, in call order across both. After one create and then
    // one edit, index 0 is the create's password and index 1 the edit's.
    QList<std::optional<QString>> passwords;
    QStringList revoked;
};

User account(const QString &id, const QString &name, UserRole role, bool active = true)
{
    User user;
    user.id = id;
    user.username = name;
    user.email = name + QStringLiteral("@example.test");
    user.role = role;
    user.isActive = active;
    user.createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0));
    return user;
}

// Turns the word in a data row into the reply it stands for. "unreachable" is built apart because
// no answer came at all, so it is not one of the kinds a kiosk can refuse with. The other replies
// carry the same reason text, which the "store failure" row expects to find in the page's message.
StaffReply refusal(const QString &kind)
{
    if (kind == QLatin1String("unreachable"))
        return StaffReply::unreachable(QStringLiteral("Connection refused"));
    static const QHash<QString, Refusal> kinds{
        {QStringLiteral("unauthorized"), Refusal::unauthorized},
        {QStringLiteral("forbidden"), Refusal::forbidden},
        {QStringLiteral("signedOut"), Refusal::signedOut},
        {QStringLiteral("tooManyAttempts"), Refusal::tooManyAttempts},
        {QStringLiteral("notFound"), Refusal::notFound},
        {QStringLiteral("conflict"), Refusal::conflict},
        {QStringLiteral("failed"), Refusal::failed}};
    // QHash::value gives the enum's zero value for a word missing from the table, without any
    // warning. A new kind used in a data row must be added above first; "invalid" is not there,
    // which is why saveRefusal builds that reply itself.
    return StaffReply::refused(kinds.value(kind), QStringLiteral("the store's reason"));
}

// Gives the first row whose value under the key matches as text, or an empty map when none does.
// Callers can thus use isEmpty() as "not listed yet" and poll on it.
QVariantMap rowNamed(const QVariantList &rows, const QString &key, const QString &value)
{
    for (const QVariant &row : rows) {
        if (row.toMap().value(key).toString() == value)
            return row.toMap();
    }
    return {};
}

} // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so it
// starts with new stores, a new script and nobody signed in. Only m_dataDir and the environment
// set in initTestCase() last for the whole run.
class TestAccountScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Sign-in page.
    void signInOutcome_data();
    void signInOutcome();
    void kioskAccountIsRefusedAndReleased();
    void closedPageTakesNoAccount();

    // Session.
    void kioskSignOutEndsTheSession();
    void signOutTellsTheStaffData();

    // Accounts page.
    void saveRefusal_data();
    void saveRefusal();
    void saveSendsTheForm();
    void switchOffRefusal_data();
    void switchOffRefusal();
    void unreadableAccountsKeepTheList();

    // Devices page.
    void devicesAreListed();
    void revokeOutcome_data();
    void revokeOutcome();

    // The whole path, on the device's own stores and on a real kiosk.
    void accountLifecycle_data();
    void accountLifecycle();

private:
    QTemporaryDir m_dataDir;
    // Held by pointers so that init() can build them anew for each test. The declaration order
    // matters as well: members are destroyed last to first, so the session would go before the
    // services it refers to, and the folder after the database file inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<ScriptedStaffData> m_data;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<StaffSession> m_session;
};

// QtTest runs this once, before the first init(). Both variables are therefore in place before the
// test code first touches SettingsStore::instance() or AuthService::instance().
void TestAccountScreens::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // The process-wide services keep to a folder of the test's own.
    qputenv("VELMO_DATA_DIR", m_dataDir.path().toUtf8());
    qputenv("DEVICE_ROLE", "kitchen");
}

// Built from the bottom up: the folder first, then the database in it, then the staff data and the
// account service that refer to the database, and last the session that refers to both of those.
void TestAccountScreens::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings store is shared by the whole process. Pointing it at a file in this test's
    // folder keeps what one test writes from reaching the next.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_database = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("own.db")));
    m_data = std::make_unique<ScriptedStaffData>(*m_database);
    m_auth = std::make_unique<AuthService>(*m_database);
    m_session = std::make_unique<StaffSession>(*m_auth, *m_data);
}

// Takes things down in the reverse order of init(), so nothing outlives an object it refers to.
// QtTest calls this after a failed test too, so a test that stops halfway leaves nothing behind
// for the next.
void TestAccountScreens::cleanup()
{
    m_session.reset();
    m_auth.reset();
    m_data.reset();
    m_database.reset();
    // kioskSignOutEndsTheSession signs in on the process-wide service, not on m_auth. If that test
    // fails before its sign-out, the account would still be there for later tests.
    AuthService::instance().logout();
    // Must come before m_dir is reset: QTemporaryDir removes its folder when destroyed, and the
    // shared store would be left on a file that is gone.
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// ---- Sign-in page ----------------------------------------------------------------

void TestAccountScreens::signInOutcome_data()
{
    // The kiosk's first answer ("" when the answer comes at once), its
    // answer, whether it refused the device's pairing; where the page goes
    // or what it says, and how many times it asked.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("asked");

    // The expected texts come from the controller's own constants, so rewording a message does not
    // break these rows. What they check is which message is chosen.
    const QString wrong = QString::fromUtf8(LoginController::kWrongCredentials);
    const QString errorPrefix = QString::fromUtf8(LoginController::kConnectionErrorPrefix);
    QTest::newRow("done") << ""
                          << "done" << false << "/kitchen"
                          << "" << 1;
    QTest::newRow("wrong name or password") << ""
                                            << "unauthorized" << false << "" << wrong << 1;
    // Same refusal as the row above; only the pairing flag differs. The page must let the pairing
    // signal win over the wrong password text.
    QTest::newRow("device not paired") << ""
                                       << "unauthorized" << true << ""
                                       << QString::fromUtf8(LoginController::kPairingRequired) << 1;
    QTest::newRow("too many attempts") << ""
                                       << "tooManyAttempts" << false << ""
                                       << QString::fromUtf8(LoginController::kTooManyAttempts) << 1;
    QTest::newRow("unreachable") << ""
                                 << "unreachable" << false << ""
                                 << QString::fromUtf8(LoginController::kKioskUnreachable) << 1;
    QTest::newRow("store failure")
        << ""
        << "failed" << false << "" << errorPrefix + QStringLiteral("the store's reason") << 1;
    // The device was still bound to an account switched off since: the
    // kiosk frees it, and the sign-in asked again is answered as any.
    QTest::newRow("freed, then signed in") << "signedOut"
                                           << "done" << false << "/kitchen"
                                           << "" << 2;
    QTest::newRow("freed, then wrong password") << "signedOut"
                                                << "unauthorized" << false << "" << wrong << 2;
    // The sign-in is asked again once and no more. A second "signedOut" ends as an ordinary
    // failure with the store's reason, and the count of 2 shows that the page does not loop.
    QTest::newRow("signed out twice")
        << "signedOut"
        << "signedOut" << false << "" << errorPrefix + QStringLiteral("the store's reason") << 2;
}

void TestAccountScreens::signInOutcome()
{
    QFETCH(QString, first);
    QFETCH(QString, answer);
    QFETCH(bool, pairing);
    QFETCH(QString, route);
    QFETCH(QString, message);
    QFETCH(int, asked);

    // The kiosk's answer names the account; nothing else is known here.
    const User kiosks =
        account(QStringLiteral("user_77"), QStringLiteral("cuisine"), UserRole::kitchen);
    // Only rows with a first answer fill the queue. In "freed, then signed in" the queued
    // signedOut serves the first request and signInAnswer the second, which gives the expected
    // count of 2.
    if (!first.isEmpty())
        m_data->signInAnswers.append(StaffResult<User>(refusal(first)));
    m_data->signInAnswer = answer == QLatin1String("done") ? StaffResult<User>(kiosks)
                                                           : StaffResult<User>(refusal(answer));
    m_data->refusePairing = pairing;
    LoginController login(m_session.get());
    // The spies must be in place before login() is called, as a QSignalSpy only records what is
    // emitted after it was made.
    QSignalSpy signedIn(&login, &LoginController::signedIn);
    QSignalSpy failed(&login, &LoginController::failed);

    // The spaces are deliberate: the name must reach the kiosk trimmed, while the password must
    // arrive exactly as typed, since spaces can be part of it.
    QVERIFY(login.login(QStringLiteral("  cuisine "), QStringLiteral(" secret ")));
    QTRY_VERIFY(!login.isLoading());

    QCOMPARE(m_data->signIns.size(), asked);
    // The loop covers the repeated request as well: asking again has to send the same name and
    // password as the first time.
    for (const auto &[name, password] : std::as_const(m_data->signIns)) {
        QCOMPARE(name, QStringLiteral("cuisine"));
        QCOMPARE(password, QStringLiteral(" secret "));
    }
    if (route.isEmpty()) {
        QCOMPARE(signedIn.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), message);
        QVERIFY(!m_auth->isSignedIn());
    } else {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(signedIn[0][0].toString(), route);
        // Compares the whole account, not just the name, so the id and role kept on the device
        // must be those the kiosk answered.
        QCOMPARE(m_auth->currentUser(), std::optional<User>(kiosks));
    }
    // Neither a refusal nor a repeated request may send a sign-out. Releasing the binding is kept
    // for an account the kiosk accepted but this device turns away, as in the next test.
    QCOMPARE(m_data->signOuts, 0);
}

// A kiosk account has no way back to sign-in on a staff device: refused, and
// its binding to this device at the kiosk is released.
void TestAccountScreens::kioskAccountIsRefusedAndReleased()
{
    // The staff data accepts this sign-in, so the refusal has to come from the device itself,
    // after the kiosk has already bound the account. That is why one sign-out is expected here,
    // where the other failures expect none.
    m_data->signInAnswer = StaffResult<User>(
        account(QStringLiteral("user_1"), QStringLiteral("kiosk"), UserRole::kiosk));
    LoginController login(m_session.get());
    QSignalSpy failed(&login, &LoginController::failed);
    QVERIFY(login.login(QStringLiteral("kiosk"), QStringLiteral("kiosk-pass")));
    QTRY_VERIFY(!login.isLoading());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toString(), QString::fromUtf8(LoginController::kAccountRefused));
    QVERIFY(!m_auth->isSignedIn());
    QCOMPARE(m_data->signOuts, 1);
}

// The page went before the sign-in ran: nobody signs in, nothing is sent.
void TestAccountScreens::closedPageTakesNoAccount()
{
    m_data->signInAnswer = StaffResult<User>(
        account(QStringLiteral("user_1"), QStringLiteral("admin"), UserRole::admin));
    auto login = std::make_unique<LoginController>(m_session.get());
    QVERIFY(login->login(QStringLiteral("admin"), QStringLiteral("admin-pass")));
    // Destroyed before the event loop has run again. login() has accepted the attempt by then, but
    // the request itself only leaves from the event loop, so it must be dropped together with the
    // page.
    login.reset();
    // There is no signal to wait for when the point is that nothing happens. The short wait gives
    // any work still queued the chance to run and show up in signIns.
    QTest::qWait(50);
    QVERIFY(m_data->signIns.isEmpty());
    QVERIFY(!m_auth->isSignedIn());
}

// ---- Session ---------------------------------------------------------------------

// The kiosk answered a request "signedOut": the account goes, the staff
// screen leads to the sign-in page, and the page says why, once.
void TestAccountScreens::kioskSignOutEndsTheSession()
{
    // The router is given no account service, so this session works on the process-wide one for
    // the two to agree on who is signed in. The m_session of init() stands on m_auth, where nobody
    // signs in during this test.
    StaffSession session(AuthService::instance(), *m_data);
    QSignalSpy ended(&session, &StaffSession::endedByKiosk);
    Router router;
    session.begin(account(QStringLiteral("user_5"), QStringLiteral("cuisine"), UserRole::kitchen));
    router.go(QStringLiteral("/kitchen"));
    QCOMPARE(router.location(), QStringLiteral("/kitchen"));

    // The checks below follow without any wait, so the sign-out, the change of route and the
    // notice must all happen within this emit.
    emit m_data->accountSignedOut();
    QVERIFY(!AuthService::instance().isSignedIn());
    QCOMPARE(router.location(), QStringLiteral("/login"));
    QCOMPARE(ended.size(), 1);
    const QString notice = QString::fromUtf8(StaffSession::kSessionEnded);
    QCOMPARE(ended[0][0].toString(), notice);
    // This page is made after the session ended, so it cannot have heard endedByKiosk. The notice
    // has to be kept by the session until a page takes it; the first take clears it and the second
    // gets an empty text.
    LoginController page(&session);
    QCOMPARE(page.takeNotice(), notice);
    QCOMPARE(page.takeNotice(), QString());

    // Nobody signed in: nothing to end, nothing to say.
    emit m_data->accountSignedOut();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(session.takeNotice(), QString());
    // The kiosk already freed the account: no sign-out is sent for it.
    QCOMPARE(m_data->signOuts, 0);
}

void TestAccountScreens::signOutTellsTheStaffData()
{
    SessionController controller(m_session.get());
    QSignalSpy changed(&controller, &SessionController::changed);
    // Starts the session directly, without a sign-in request. Of the two changes counted below,
    // one comes from this call and the other from signOut().
    m_session->begin(
        account(QStringLiteral("user_5"), QStringLiteral("gerant"), UserRole::restaurant));
    QCOMPARE(controller.username(), QStringLiteral("gerant"));
    controller.signOut();
    QVERIFY(!controller.isSignedIn());
    QCOMPARE(controller.username(), QString());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m_data->signOuts, 1);
    // Signed out already: nothing more is sent.
    controller.signOut();
    QCOMPARE(m_data->signOuts, 1);
}

// ---- Accounts page ---------------------------------------------------------------

void TestAccountScreens::saveRefusal_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    // The key of the outcome map that must hold the message, empty for the row that succeeds.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("done") << "done"
                          << ""
                          << ""
                          << "";
    // The store's conflicts name the field (the kiosk sends the same texts).
    QTest::newRow("user name used") << "conflict"
                                    << "This user name is already used"
                                    << "usernameError"
                                    << "Ce nom d'utilisateur est déjà utilisé";
    QTest::newRow("e-mail used") << "conflict"
                                 << "This e-mail address is already used"
                                 << "emailError"
                                 << "Cet email est déjà utilisé";
    // The kiosk's own word is not shown: this refusal, like the pairing one below, has a fixed
    // sentence. Only the "invalid" row passes the reason on to the user, after "Erreur: ".
    QTest::newRow("forbidden") << "forbidden"
                               << "Forbidden"
                               << "error"
                               << "Refusé : cet appareil ne peut pas gérer les comptes";
    QTest::newRow("unreachable") << "unreachable"
                                 << ""
                                 << "error"
                                 << QString::fromUtf8(UserManagementController::kUnreachable);
    QTest::newRow("device not paired") << "unauthorized"
                                       << "Pairing required"
                                       << "error"
                                       << "Refusé par la borne : appairage requis";
    QTest::newRow("invalid") << "invalid"
                             << "An account needs a user name"
                             << "error"
                             << "Erreur: An account needs a user name";
}

void TestAccountScreens::saveRefusal()
{
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QFETCH(QString, field);
    QFETCH(QString, message);

    // Each row brings its own reason, so only the kind is taken from refusal() and its fixed text
    // is dropped.
    if (answer == QLatin1String("unreachable"))
        m_data->writeAnswer = StaffReply::unreachable(QStringLiteral("timed out"));
    else if (answer == QLatin1String("invalid"))
        m_data->writeAnswer = StaffReply::refused(Refusal::invalid, reason);
    else if (answer != QLatin1String("done"))
        m_data->writeAnswer = StaffReply::refused(refusal(answer).refusal, reason);
    UserManagementController page(m_data.get(), m_auth.get());
    QSignalSpy finished(&page, &UserManagementController::saveFinished);
    QSignalSpy notices(&page, &UserManagementController::notice);

    // A save answers in two steps. The returned map tells at once whether the form was accepted
    // and sent, while the store's verdict arrives later through saveFinished.
    const QVariantMap sent =
        page.saveUser({}, QStringLiteral("sam"), QStringLiteral("sam@example.test"),
                      QStringLiteral("long-pass"), QStringLiteral("kitchen"), {});
    QVERIFY(sent.value(QStringLiteral("sent")).toBool());
    QTRY_COMPARE(finished.size(), 1);
    const QVariantMap outcome = finished[0][0].toMap();
    // loadUsers() is not called in this test, so a read counted here can only be the one that
    // follows a stored account.
    const int readsAfter = m_data->userReads;
    if (answer == QLatin1String("done")) {
        QVERIFY(outcome.value(QStringLiteral("ok")).toBool());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Utilisateur enregistré"));
        QCOMPARE(readsAfter, 1);
        return;
    }
    QVERIFY(!outcome.value(QStringLiteral("ok")).toBool());
    // Goes through all the keys, so the message must be under its own field and nowhere else. For
    // the used e-mail, emailError holds the text while usernameError, passwordError and error must
    // be empty.
    for (const char *key : {"usernameError", "emailError", "passwordError", "error"}) {
        const QString expected = field == QLatin1String(key) ? message : QString();
        QCOMPARE(outcome.value(QLatin1String(key)).toString(), expected);
    }
    // Nothing was stored: nothing is read again, no good news.
    QCOMPARE(readsAfter, 0);
    QCOMPARE(notices.size(), 0);
}

// What the form gives is what is sent: trimmed texts, the role, no
// restaurant when empty; an edit keeps the account's id, active state and
// creation time, and its password when the field is left empty.
void TestAccountScreens::saveSendsTheForm()
{
    // Made inactive on purpose: a new account is active, so an edit that forgot to carry the state
    // over would show up as true below.
    const User nadia =
        account(QStringLiteral("user_9"), QStringLiteral("nadia"), UserRole::kitchen, false);
    m_data->usersAnswer = StaffResult<QList<User>>(QList<User>{nadia});
    UserManagementController page(m_data.get(), m_auth.get());
    // The list has to be loaded before the edit. saveUser() is not given the active state or the
    // creation time, so the page can only take them from the account it already holds under that
    // id.
    page.loadUsers();
    QTRY_VERIFY(!page.isLoading());

    // An empty id means a new account. The request is recorded before saveUser() returns, so the
    // checks can follow without waiting.
    page.saveUser({}, QStringLiteral("  sam  "), QStringLiteral(" sam@example.test "),
                  QStringLiteral(" pw 1 2 3 "), QStringLiteral("restaurant"), {});
    QCOMPARE(m_data->created.size(), 1);
    const User made = m_data->created[0];
    QCOMPARE(made.id, QString());
    QCOMPARE(made.username, QStringLiteral("sam"));
    QCOMPARE(made.email, QStringLiteral("sam@example.test"));
    QCOMPARE(made.role, UserRole::restaurant);
    QCOMPARE(made.restaurantId, std::nullopt);
    QVERIFY(made.isActive);
    QCOMPARE(m_data->passwords[0], std::optional<QString>(QStringLiteral(" pw 1 2 3 ")));

    // The empty password field must be sent as nullopt, not as an empty text, or the edit would
    // ask the store to change the password.
    page.saveUser(nadia.id, QStringLiteral("nadia.b"), nadia.email, {}, QStringLiteral("admin"),
                  QStringLiteral("restaurant_2"));
    QCOMPARE(m_data->updated.size(), 1);
    const User edited = m_data->updated[0];
    QCOMPARE(edited.id, nadia.id);
    QCOMPARE(edited.username, QStringLiteral("nadia.b"));
    QCOMPARE(edited.role, UserRole::admin);
    QCOMPARE(edited.restaurantId, std::optional<QString>(QStringLiteral("restaurant_2")));
    QCOMPARE(edited.isActive, false);
    QCOMPARE(edited.createdAt, nadia.createdAt);
    QCOMPARE(m_data->passwords[1], std::nullopt);

    // A name the list already shows is refused here, and not sent.
    const QVariantMap used =
        page.saveUser({}, QStringLiteral("nadia"), QStringLiteral("n@x.test"),
                      QStringLiteral("long-pass"), QStringLiteral("kitchen"), {});
    // The scripted list still shows "nadia" although the edit renamed her, because usersAnswer was
    // not changed. The error therefore comes back in the returned map itself, and the number of
    // created accounts stays at 1.
    QVERIFY(!used.value(QStringLiteral("sent")).toBool());
    QCOMPARE(used.value(QStringLiteral("usernameError")).toString(),
             QStringLiteral("Ce nom d'utilisateur est déjà utilisé"));
    QCOMPARE(m_data->created.size(), 1);
}

void TestAccountScreens::switchOffRefusal_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ok");

    QTest::newRow("done") << "done"
                          << "Compte désactivé" << true;
    QTest::newRow("unreachable") << "unreachable"
                                 << QString::fromUtf8(UserManagementController::kUnreachable)
                                 << false;
    QTest::newRow("forbidden") << "forbidden"
                               << "Refusé : cet appareil ne peut pas gérer les comptes" << false;
    QTest::newRow("signed out") << "signedOut"
                                << "Session terminée : votre compte a été modifié ou désactivé."
                                << false;
    // This kind has its own text too: the "the store's reason" given by refusal() must not appear
    // in it.
    QTest::newRow("gone meanwhile") << "notFound"
                                    << "Erreur: compte introuvable" << false;
}

void TestAccountScreens::switchOffRefusal()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, ok);

    // Active at the start, so the toggle below can only mean switching off.
    const User cook = account(QStringLiteral("user_3"), QStringLiteral("cook"), UserRole::kitchen);
    m_data->usersAnswer = StaffResult<QList<User>>(QList<User>{cook});
    if (answer != QLatin1String("done"))
        m_data->writeAnswer = refusal(answer);
    UserManagementController page(m_data.get(), m_auth.get());
    QSignalSpy notices(&page, &UserManagementController::notice);
    page.loadUsers();
    QTRY_VERIFY(!page.isLoading());

    page.toggleUserStatus(cook.id);
    QTRY_COMPARE(notices.size(), 1);
    QCOMPARE(notices[0][0].toString(), message);
    QCOMPARE(notices[0][1].toBool(), ok);
    // The update is recorded even when it is refused, so these checks hold for every row: one
    // request, with the account inactive and its password left alone.
    QCOMPARE(m_data->updated.size(), 1);
    QCOMPARE(m_data->updated[0].isActive, false);
    QCOMPARE(m_data->passwords[0], std::nullopt);
    // Read again only once stored.
    QCOMPARE(m_data->userReads, ok ? 2 : 1);
}

// A read the kiosk does not answer keeps the accounts shown and says why;
// the frame hears whether the kiosk answered.
void TestAccountScreens::unreadableAccountsKeepTheList()
{
    m_data->usersAnswer = StaffResult<QList<User>>(
        QList<User>{account(QStringLiteral("user_3"), QStringLiteral("cook"), UserRole::kitchen)});
    UserManagementController page(m_data.get(), m_auth.get());
    QSignalSpy reads(&page, &UserManagementController::kioskRead);
    page.loadUsers();
    QTRY_VERIFY(!page.isLoading());
    QCOMPARE(page.users().size(), 1);
    QCOMPARE(page.loadError(), QString());

    // Only the script changes, the page stays the same. The second load must leave its row in
    // place and set the error, where the first had left the error empty.
    m_data->usersAnswer = StaffResult<QList<User>>(StaffReply::unreachable(QStringLiteral("x")));
    page.loadUsers();
    QTRY_VERIFY(!page.isLoading());
    QCOMPARE(page.users().size(), 1);
    QCOMPARE(page.loadError(), QStringLiteral("Borne injoignable : comptes inconnus"));
    QCOMPARE(reads.size(), 2);
    // One kioskRead for each load, in order: true for the read that was answered, false for the
    // one that was not.
    QCOMPARE(reads[0][0].toBool(), true);
    QCOMPARE(reads[1][0].toBool(), false);
}

// ---- Devices page ----------------------------------------------------------------

void TestAccountScreens::devicesAreListed()
{
    PairedDevice kitchen{QStringLiteral("device_a"), QStringLiteral("Cuisine 1"),
                         QStringLiteral("kitchen"), QDateTime(QDate(2026, 5, 2), QTime(9, 5)),
                         QDateTime(QDate(2026, 5, 3), QTime(18, 42))};
    // No last-seen time: the null QDateTime must be shown as "Jamais", not as an empty text.
    PairedDevice counter{QStringLiteral("device_b"), QStringLiteral("Comptoir"),
                         QStringLiteral("counter"), QDateTime(QDate(2026, 5, 4), QTime(7, 0)),
                         QDateTime()};
    m_data->devicesAnswer = StaffResult<QList<PairedDevice>>(QList<PairedDevice>{kitchen, counter});
    PairedDevicesController page(m_data.get());
    page.load();
    QTRY_VERIFY(!page.isLoading());
    const QVariantList rows = page.devices();
    QCOMPARE(rows.size(), 2);
    const QVariantMap first = rows[0].toMap();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Cuisine 1"));
    QCOMPARE(first.value(QStringLiteral("roleText")).toString(), QStringLiteral("Cuisine"));
    // Day before month, with leading zeros: 2 May 2026 at 9:05 gives "02/05/2026 09:05". Day and
    // month differ in the kitchen's dates, so swapping them would be noticed.
    QCOMPARE(first.value(QStringLiteral("pairedText")).toString(),
             QStringLiteral("02/05/2026 09:05"));
    QCOMPARE(first.value(QStringLiteral("lastSeenText")).toString(),
             QStringLiteral("03/05/2026 18:42"));
    const QVariantMap second = rows[1].toMap();
    QCOMPARE(second.value(QStringLiteral("roleText")).toString(), QStringLiteral("Comptoir"));
    QCOMPARE(second.value(QStringLiteral("lastSeenText")).toString(), QStringLiteral("Jamais"));

    // Called on the class because the listed devices only cover two roles. "board" and "pickup"
    // are two role names that share one text.
    QCOMPARE(PairedDevicesController::roleText(QStringLiteral("restaurant")),
             QStringLiteral("Gérant (tableau de bord)"));
    QCOMPARE(PairedDevicesController::roleText(QStringLiteral("board")),
             QStringLiteral("Écran de retrait"));
    QCOMPARE(PairedDevicesController::roleText(QStringLiteral("pickup")),
             QStringLiteral("Écran de retrait"));
    QCOMPARE(PairedDevicesController::roleText(QStringLiteral("admin")),
             QStringLiteral("Administration"));
}

void TestAccountScreens::revokeOutcome_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    // Whether the list is asked for again after the answer. It is for any answer from the kiosk,
    // even a refusal, but not when the kiosk could not be reached. The accounts page differs:
    // there only a stored change leads to a new read.
    QTest::addColumn<bool>("readAgain");

    QTest::newRow("done") << "done"
                          << "Appareil révoqué : Cuisine 1" << true;
    // Revoked elsewhere meanwhile: said, and the list follows.
    QTest::newRow("not found") << "notFound"
                               << "Erreur: appareil introuvable (déjà révoqué ?)" << true;
    QTest::newRow("forbidden") << "forbidden"
                               << "Refusé : cet appareil ne peut pas gérer les appareils" << true;
    QTest::newRow("unreachable") << "unreachable"
                                 << "Borne injoignable : rien n'a été modifié" << false;
}

void TestAccountScreens::revokeOutcome()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, readAgain);

    m_data->devicesAnswer = StaffResult<QList<PairedDevice>>(QList<PairedDevice>{
        {QStringLiteral("device_a"), QStringLiteral("Cuisine 1"), QStringLiteral("kitchen"),
         QDateTime(QDate(2026, 5, 2), QTime(9, 5)), QDateTime()}});
    if (answer != QLatin1String("done"))
        m_data->writeAnswer = refusal(answer);
    PairedDevicesController page(m_data.get());
    QSignalSpy notices(&page, &PairedDevicesController::notice);
    page.load();
    QTRY_VERIFY(!page.isLoading());

    // The kiosk's list after the revocation.
    if (answer == QLatin1String("done"))
        m_data->devicesAnswer = StaffResult<QList<PairedDevice>>(QList<PairedDevice>{});
    // Only the id is passed, and the reply carries no name. The "Cuisine 1" in the success notice
    // has to come from the loaded row, although that row disappears with the next read.
    page.revoke(QStringLiteral("device_a"));
    QTRY_COMPARE(notices.size(), 1);
    QCOMPARE(m_data->revoked, QStringList{QStringLiteral("device_a")});
    QCOMPARE(notices[0][0].toString(), message);
    QCOMPARE(notices[0][1].toBool(), answer == QLatin1String("done"));
    // The notice can arrive while the list is still being read again. Without this second wait,
    // the counts below could be taken too early.
    QTRY_VERIFY(!page.isLoading());
    QCOMPARE(m_data->deviceReads, readAgain ? 2 : 1);
    // The script keeps the device listed unless the revocation succeeded, so "not found" still
    // shows one row here even though the list was read again.
    QCOMPARE(page.devices().size(), answer == QLatin1String("done") ? 0 : 1);
}

// ---- The whole path --------------------------------------------------------------

void TestAccountScreens::accountLifecycle_data()
{
    // The rows come from the shared test support, so the body below runs unchanged on each kind of
    // place; kioskRow() tells it whether a kiosk must be started.
    test::StaffPlaces::addPlaceRows();
}

// An account made on the accounts page signs in with its password as typed
// (a wrong one is refused), and once switched off it can no longer sign in.
// A used e-mail the page's list did not know is refused by the store under
// its field.
void TestAccountScreens::accountLifecycle()
{
    test::StaffPlaces places(m_dir->path());
    // libsodium's lowest cost settings keep password hashing quick, as this test hashes and checks
    // several. The seeder below is a separate service and needs the same limits set again.
    places.local().accounts().setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    if (test::StaffPlaces::kioskRow())
        QVERIFY(places.startKiosk());
    StaffData &data = places.data();
    // The accounts of the place: its first ones, made as at its first start.
    AuthService seeder(places.database());
    seeder.setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    seeder.initializeUsersTable();
    // The signed-in account is kept on the device's own database, while the seeder above writes to
    // the place's. Going through both checks that the two sides agree on the account.
    AuthService auth(places.ownDatabase());
    StaffSession session(auth, data);

    UserManagementController page(&data, &auth);
    QSignalSpy finished(&page, &UserManagementController::saveFinished);
    page.loadUsers();
    QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 5000);
    // Makes sure the first read really succeeded. Otherwise the later checks would run against an
    // empty list and fail for a misleading reason.
    QCOMPARE(page.loadError(), QString());
    page.saveUser({}, QStringLiteral(" nadia "), QStringLiteral("nadia@example.test"),
                  QStringLiteral(" nadia pass "), QStringLiteral("kitchen"), {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QVERIFY2(finished[0][0].toMap().value(QStringLiteral("ok")).toBool(),
             qPrintable(finished[0][0].toMap().value(QStringLiteral("error")).toString()));
    // The page reads the list again after a save, so the new row may appear after saveFinished.
    // Looking for "nadia" also shows that the spaces typed around the name were dropped.
    QTRY_VERIFY_WITH_TIMEOUT(
        !rowNamed(page.users(), QStringLiteral("username"), QStringLiteral("nadia")).isEmpty(),
        5000);
    // The account was sent without an id, so the list is the first place where the test can learn
    // the one the store gave.
    const QString id = rowNamed(page.users(), QStringLiteral("username"), QStringLiteral("nadia"))
                           .value("id")
                           .toString();

    // Gives the route on success and the message on failure, so one comparison covers both. A new
    // controller is made each time, like a newly opened page, while the session is shared between
    // the attempts.
    const auto signIn = [&](const QString &password) -> QString {
        LoginController login(&session);
        QSignalSpy signedIn(&login, &LoginController::signedIn);
        QSignalSpy failed(&login, &LoginController::failed);
        login.login(QStringLiteral("nadia"), password);
        // The QTRY macros leave the function with a plain return, which does not compile in a
        // lambda that returns a QString. A timeout is therefore reported as a text that no
        // expected value matches.
        if (!QTest::qWaitFor([&] { return !login.isLoading(); }, 5000))
            return QStringLiteral("(still signing in)");
        return signedIn.isEmpty() ? failed.value(0).value(0).toString() : signedIn[0][0].toString();
    };
    const QString wrong = QString::fromUtf8(LoginController::kWrongCredentials);
    // The password was saved with its outer spaces, so the one without them must fail. Had it been
    // trimmed on the way in, this attempt would succeed.
    QCOMPARE(signIn(QStringLiteral("nadia pass")), wrong);
    QCOMPARE(signIn(QStringLiteral(" nadia pass ")), QStringLiteral("/kitchen"));
    QCOMPARE(auth.currentUser()->id, id);
    QCOMPARE(auth.currentUser()->username, QStringLiteral("nadia"));
    session.end();
    // The sign-out reaches the kiosk before the account is switched off
    // from this device (two requests that may take two connections).
    QTRY_COMPARE_WITH_TIMEOUT(
        test::scalar(places.database().database(),
                     QStringLiteral("SELECT COUNT(*) FROM paired_devices WHERE account_id = ?"),
                     {id})
            .toInt(),
        0, 5000);

    // Made only now, so the notice of the earlier save is not counted and the first entry is the
    // one for the switch-off.
    QSignalSpy notices(&page, &UserManagementController::notice);
    page.toggleUserStatus(id);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("Compte désactivé"));
    // This password worked a moment ago. A switched-off account is answered with the same text as
    // a wrong password, so the page does not reveal that the account exists.
    QCOMPARE(signIn(QStringLiteral(" nadia pass ")), wrong);
    QVERIFY(!auth.isSignedIn());

    // This page never loads its list, so it cannot recognise the e-mail itself and the form is
    // sent. The address belongs to an account that is now switched off, which shows that such an
    // account still holds its e-mail.
    UserManagementController fresh(&data, &auth);
    QSignalSpy refused(&fresh, &UserManagementController::saveFinished);
    fresh.saveUser({}, QStringLiteral("other"), QStringLiteral("nadia@example.test"),
                   QStringLiteral("long-pass"), QStringLiteral("kitchen"), {});
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 5000);
    QCOMPARE(refused[0][0].toMap().value(QStringLiteral("emailError")).toString(),
             QStringLiteral("Cet email est déjà utilisé"));
}

// Runs with a QCoreApplication and no display, which is enough because the controllers are tested
// without their pages. The .moc include below is needed because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
