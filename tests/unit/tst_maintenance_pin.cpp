// The kiosk's maintenance PIN: the first PIN made once and written once
// into the passwords file (owner-only, beside the accounts' passwords or in
// a file of its own), nothing of it in the clear anywhere else; its check;
// the rules of a new PIN; the lock after five wrong PINs, its end, a restart
// and a clock set back; and the keypad's controller over it (the change's
// three steps, the lock's minutes). Every case works on a real database file
// in a temporary directory, with a clock that moves only when told and
// hashing at libsodium's minimum cost.

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/kiosk/maintenance_pin_controller.h"
#include "services/auth/auth_service.h"
#include "services/auth/maintenance_pin.h"
#include "services/database/database_service.h"
#include "support/sql_helpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>

using namespace velmo;

// QTest keeps the cells of a data table as QVariants, so the enum must be known to Qt's meta-type
// system before change_data() can use it as a column.
Q_DECLARE_METATYPE(velmo::MaintenancePin::Change)

namespace {

// Every case starts at this instant, since init() sets the clock back to it. Lock times are
// measured from here and do not depend on when the tests run.
const QDateTime kStart(QDate(2026, 11, 3), QTime(8, 15));
// In milliseconds, the unit of the clock's steps and of lockRemainingMs(): a lock of 5 * kMinute
// is 300000.
constexpr qint64 kMinute = 60 * 1000;

// An empty result stands for an empty file as well as for one that is absent or cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PINs of the "Code PIN de maintenance : " lines of a passwords file.
QStringList pinLines(const QByteArray &text)
{
    // With the multiline option ^ and $ match at each line, so the PIN line is found anywhere in
    // the file. Six digits must end the line: "admin Xy7pQ\nCode PIN de maintenance : 730291\n"
    // gives the one entry 730291, while a seventh digit or a trailing space gives none.
    static const QRegularExpression line(QStringLiteral("^Code PIN de maintenance : (\\d{6})$"),
                                         QRegularExpression::MultilineOption);
    QStringList pins;
    auto matches = line.globalMatch(QString::fromUtf8(text));
    while (matches.hasNext())
        pins << matches.next().captured(1);
    return pins;
}

// The permission bits of a file; -1 when it cannot be read.
int fileMode(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file type that st_mode also carries: a regular file with mode 0100600
    // comes out as 0600.
    return int(status.st_mode & 07777);
}

// A well-formed PIN that is sure to differ from `pin`: 482913, or 582913 when `pin` is 482913
// itself. It has six digits and no plain sequence, so it is refused for being wrong and not for
// its form.
QString otherPin(const QString &pin)
{
    return pin == QLatin1String("482913") ? QStringLiteral("582913") : QStringLiteral("482913");
}

} // namespace

// Each case, and each row of a data table, runs between init() and cleanup() with its own folder,
// settings file and clock time. The services are not built by init(): a case calls start(),
// firstStart() or usePin(), and calls start() again to play a restart on the same files.
class TestMaintenancePin : public QObject
{
    Q_OBJECT

private:
    QString databaseFile() const
    {
        return m_dir->filePath(QStringLiteral("restaurant_database.db"));
    }
    // This path is not handed to the services. The tests expect the file beside the database under
    // this name, so both must match what the program writes.
    QString passwordsFile() const
    {
        return m_dir->filePath(QStringLiteral("initial_passwords.txt"));
    }

    // The services as a new start of the program makes them: new
    // connections to the same file.
    void start()
    {
        // Taken down in the reverse order of their making, because the PIN is built on the other
        // two and the accounts on the database. All are gone before the file is opened again, so
        // what a restart still knows must have come from disk.
        m_pin.reset();
        m_auth.reset();
        m_database.reset();
        m_database = std::make_unique<DatabaseService>(databaseFile());
        m_database->initialize();
        m_auth = std::make_unique<AuthService>(*m_database);
        // Set before anything is hashed. Each PIN check costs a hash, and the lock cases make many
        // of them.
        m_auth->setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        m_pin = std::make_unique<MaintenancePin>(*m_database, *m_auth);
    }
    // The first start of a kiosk: its accounts, then its PIN, read back from
    // the passwords file.
    QString firstStart()
    {
        // Returns an empty string when no first PIN was made or when the file does not hold
        // exactly one PIN line, so a caller has a single thing to check.
        start();
        m_auth->initializeUsersTable();
        if (!m_pin->makeFirstPin())
            return {};
        const QStringList pins = pinLines(readFile(passwordsFile()));
        return pins.size() == 1 ? pins.constFirst() : QString();
    }
    // Makes the PIN `pin` the kiosk's, through a change from the first one.
    void usePin(const QString &pin)
    {
        // The first PIN is made by the program and cannot be known beforehand, so it is read back
        // from the file and serves as the current PIN of the change.
        const QString first = firstStart();
        QVERIFY(!first.isEmpty());
        // The first PIN could happen to be the wanted one. A change to it would then answer `same`
        // and not `changed`.
        if (first != pin)
            QCOMPARE(m_pin->change(first, pin), MaintenancePin::Change::changed);
    }
    // Needs a full set of attempts: four wrong PINs answer `wrong` and the fifth answers `locked`.
    // Cases also use it to prove that the count did start again, as a leftover wrong PIN would
    // bring the lock too early.
    void lockWithWrongPins(const QString &right)
    {
        for (int i = 1; i < MaintenancePin::kAttemptsBeforeLock; ++i)
            QCOMPARE(m_pin->verify(otherPin(right)), MaintenancePin::Check::wrong);
        QCOMPARE(m_pin->verify(otherPin(right)), MaintenancePin::Check::locked);
    }

    // Holds the database, the passwords file and the settings of one case; the folder is deleted
    // with this object.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A second folder, where cleanup() points the settings store before m_dir is deleted.
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<MaintenancePin> m_pin;
    // Handed to Clock by address in init(), so cleanup() must take it out again before this object
    // ends.
    ManualClock m_clock{kStart};

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settingsDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid() && m_settingsDir->isValid());
        // The settings store is a single instance shared by the whole process. Reopening it on a
        // new file keeps one case's values out of the next.
        SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
        // An earlier case or row may have moved the clock, forwards or back.
        m_clock.set(kStart);
        Clock::setInstance(&m_clock);
    }
    void cleanup()
    {
        Clock::setInstance(nullptr);
        m_pin.reset();
        m_auth.reset();
        m_database.reset();
        // Must come before m_dir is reset, otherwise the store would still be on a file in a
        // deleted folder.
        SettingsStore::instance().reopen(m_settingsDir->filePath(QStringLiteral("unused.ini")));
        m_dir.reset();
        m_settingsDir.reset();
    }

    // ---------------------------------------------------------- first PIN

    void firstPinIsMadeOnceAndWrittenOnce()
    {
        const QString pin = firstStart();
        QVERIFY2(!pin.isEmpty(), readFile(passwordsFile()).constData());
        // The program's own PIN has to meet the same rule as one typed by a person.
        QVERIFY(!MaintenancePin::isTooSimple(pin));
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);

        // Beside the accounts' passwords, in the owner-only file.
        const QByteArray text = readFile(passwordsFile());
        // The newline before and the space after tie each name to the start of a line and to its
        // full length. A name on the very first line would not match, so some line has to come
        // before the accounts.
        for (const char *name : {"admin ", "restaurant ", "cuisine ", "kiosk "})
            QVERIFY2(text.contains(QByteArray("\n") + name), text.constData());
        // Read and write for the owner, nothing for the group or others.
        QCOMPARE(fileMode(passwordsFile()), 0600);
        QVERIFY(!QFile::exists(passwordsFile() + QStringLiteral(".new")));

        // The file keeps a hash, never the PIN.
        const auto rows =
            test::rows(m_database->database(), QStringLiteral("SELECT * FROM maintenance_pin"));
        QCOMPARE(rows.size(), 1);
        // libsodium's encoded Argon2id hashes start with this prefix, which tells a hash from a
        // PIN stored as it is.
        QVERIFY(rows.constFirst()
                    .value(QStringLiteral("pin_hash"))
                    .toString()
                    .startsWith(QStringLiteral("$argon2id$")));
        // Goes through every column of the row, so a column added later is covered as well.
        for (const QVariant &value : rows.constFirst())
            QVERIFY(!value.toString().contains(pin));
        SettingsStore::instance().setValue(QStringLiteral("sync"), true); // flushes the file
        QVERIFY(!readFile(SettingsStore::instance().fileName()).contains(pin.toLatin1()));

        // Later starts make none and leave the file as it is.
        for (int restart = 0; restart < 2; ++restart) {
            // Both steps of a first start are repeated, since either could write to the file. It
            // must stay the same byte for byte, and the PIN made at first must still open.
            start();
            m_auth->initializeUsersTable();
            QVERIFY(!m_pin->makeFirstPin());
            QCOMPARE(readFile(passwordsFile()), text);
            QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);
        }
    }

    // `before` is the file's content ahead of the start, where empty means that no file is made.
    // `kept` lists the lines that must still be there afterwards. The last row has no newline at
    // its end, so a PIN line merely appended would run into the kiosk's line and break both.
    void firstPinLineJoinsTheFileItFinds_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArrayList>("kept");
        QTest::newRow("no file") << QByteArray() << QByteArrayList{};
        QTest::newRow("accounts' passwords without a PIN line")
            << QByteArray("# user name, initial password\nadmin Xy7pQ\ncuisine Ab3kR\n")
            << QByteArrayList{"admin Xy7pQ", "cuisine Ab3kR"};
        // A PIN removed from the database by hand: a new one is made, and
        // its line replaces the old one's.
        QTest::newRow("an older PIN line")
            << QByteArray("admin Xy7pQ\nCode PIN de maintenance : 730291\nkiosk Mn4sT")
            << QByteArrayList{"admin Xy7pQ", "kiosk Mn4sT"};
    }

    void firstPinLineJoinsTheFileItFinds()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArrayList, kept);
        if (!before.isEmpty()) {
            QFile file(passwordsFile());
            // The permissions are given at opening, so the file is owner-only from its creation.
            // The end of the block closes it, which puts the text on disk before the services read
            // it.
            QVERIFY(
                file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            file.write(before);
        }
        // The accounts are left out on purpose: initializeUsersTable() is not called, so the
        // account lines checked below can only come from `before`.
        start();
        QVERIFY(m_pin->makeFirstPin());

        const QByteArray text = readFile(passwordsFile());
        const QStringList pins = pinLines(text);
        // One line and no more: an old PIN line left beside the new one would show a PIN that no
        // longer opens anything.
        QCOMPARE(pins.size(), 1);
        QCOMPARE(m_pin->verify(pins.constFirst()), MaintenancePin::Check::accepted);
        // Compared as whole lines, so a line that was cut or joined to another counts as lost.
        for (const QByteArray &line : kept)
            QVERIFY2(text.split('\n').contains(line), text.constData());
        QCOMPARE(fileMode(passwordsFile()), 0600);
    }

    void unwritableFileStoresNoPin()
    {
        // The file's place is taken by a folder.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("initial_passwords.txt")));
        start();
        // The failure must reach the caller as an exception. The `false` of makeFirstPin() already
        // has a meaning: there is a PIN and none was made.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_pin->makeFirstPin());
        // A PIN stored without its line in the file would be known to nobody, and later starts
        // would not make another.
        QVERIFY(!m_pin->exists());
        // rmdir removes empty folders only, so this also shows that nothing was left inside.
        QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("initial_passwords.txt")));
        // The same object tries again without a restart, so the failed attempt must not have left
        // it believing that a PIN exists.
        QVERIFY(m_pin->makeFirstPin());
        QCOMPARE(pinLines(readFile(passwordsFile())).size(), 1);
    }

    // ---------------------------------------------------------- check

    void verify_data()
    {
        // Each refused entry counts as a wrong attempt, even one of the wrong length or an empty
        // one. The row with a space shows that the entry is not trimmed before the check.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the PIN") << QStringLiteral("407318") << true;
        QTest::newRow("one digit off") << QStringLiteral("407319") << false;
        QTest::newRow("five digits") << QStringLiteral("40731") << false;
        QTest::newRow("seven digits") << QStringLiteral("4073180") << false;
        QTest::newRow("with a space") << QStringLiteral("407318 ") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void verify()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        usePin(QStringLiteral("407318"));
        QCOMPARE(m_pin->verify(typed),
                 accepted ? MaintenancePin::Check::accepted : MaintenancePin::Check::wrong);
        // A right PIN leaves 5 attempts and any refused entry leaves 4.
        QCOMPARE(m_pin->attemptsLeft(), MaintenancePin::kAttemptsBeforeLock - (accepted ? 0 : 1));
    }

    void change_data()
    {
        // `attemptCounted` is true only where the current PIN was looked at and found wrong. A new
        // PIN refused for its form or its simplicity costs nothing.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<MaintenancePin::Change>("result");
        QTest::addColumn<bool>("attemptCounted");
        using C = MaintenancePin::Change;
        const QString pin = QStringLiteral("407318");
        QTest::newRow("accepted") << pin << QStringLiteral("925061") << C::changed << false;
        // A PIN is text and not a number: as a number 052893 would lose its zero and have five
        // digits.
        QTest::newRow("leading zero") << pin << QStringLiteral("052893") << C::changed << false;
        QTest::newRow("wrong current PIN")
            << QStringLiteral("407319") << QStringLiteral("925061") << C::wrong << true;
        QTest::newRow("five digits") << pin << QStringLiteral("92506") << C::invalid << false;
        QTest::newRow("seven digits") << pin << QStringLiteral("9250613") << C::invalid << false;
        QTest::newRow("a letter") << pin << QStringLiteral("9250a1") << C::invalid << false;
        // These are digits to Unicode, and QChar::isDigit() would accept them. The rule is 0 to 9
        // only.
        QTest::newRow("Arabic-Indic digits")
            << pin << QStringLiteral("٩٢٥٠٦١") << C::invalid << false;
        QTest::newRow("empty") << pin << QString() << C::invalid << false;
        QTest::newRow("one digit repeated")
            << pin << QStringLiteral("777777") << C::tooSimple << false;
        QTest::newRow("going up") << pin << QStringLiteral("123456") << C::tooSimple << false;
        QTest::newRow("going up from 0")
            << pin << QStringLiteral("012345") << C::tooSimple << false;
        QTest::newRow("going down") << pin << QStringLiteral("987654") << C::tooSimple << false;
        // Each digit differs by one from its neighbour, but the direction turns: 1 2 3 4 goes up,
        // then 3 2 goes down. Only a run in one direction over the whole PIN is too simple.
        QTest::newRow("up then down") << pin << QStringLiteral("123432") << C::changed << false;
        // Refused before the current PIN is looked at: a wrong one costs
        // nothing either.
        QTest::newRow("too simple, wrong current PIN")
            << QStringLiteral("000001") << QStringLiteral("111111") << C::tooSimple << false;
        QTest::newRow("the same") << pin << pin << C::same << false;
    }

    void change()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(MaintenancePin::Change, result);
        QFETCH(bool, attemptCounted);
        const QString pin = QStringLiteral("407318");
        usePin(pin);

        QCOMPARE(m_pin->change(current, next), result);
        QCOMPARE(m_pin->attemptsLeft(),
                 MaintenancePin::kAttemptsBeforeLock - (attemptCounted ? 1 : 0));
        // The PIN expected to open from here on: the new one after a change that went through, the
        // old one after any refusal.
        const QString now = result == MaintenancePin::Change::changed ? next : pin;
        // Also for a program started afterwards.
        start();
        QCOMPARE(m_pin->verify(now), MaintenancePin::Check::accepted);
        // After a change the old PIN must no longer open, or two PINs would work side by side.
        if (now != pin)
            QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::wrong);
    }

    // ---------------------------------------------------------- lock

    void fiveWrongPinsLockForFiveMinutes()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        // `left` runs 4, 3, 2, 1: each wrong PIN takes one attempt and none of these four starts a
        // lock.
        for (int left = MaintenancePin::kAttemptsBeforeLock - 1; left > 0; --left) {
            QCOMPARE(m_pin->verify(otherPin(pin)), MaintenancePin::Check::wrong);
            QCOMPARE(m_pin->attemptsLeft(), left);
            QCOMPARE(m_pin->lockRemainingMs(), qint64(0));
        }
        QCOMPARE(m_pin->verify(otherPin(pin)), MaintenancePin::Check::locked);
        QCOMPARE(m_pin->lockRemainingMs(), 5 * kMinute);

        // Nothing is checked meanwhile: the right PIN, a change.
        m_clock.advance(5 * kMinute - 1);
        // One millisecond before the end, at 299999 of 300000, even the right PIN gets `locked`.
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::locked);
        QCOMPARE(m_pin->change(pin, QStringLiteral("925061")), MaintenancePin::Change::locked);
        QCOMPARE(m_pin->lockRemainingMs(), qint64(1));

        // Its end: the right PIN, and five attempts again.
        m_clock.advance(1);
        // The end itself is already outside the lock: with 0 ms left the PIN is checked again.
        QCOMPARE(m_pin->lockRemainingMs(), qint64(0));
        // The attempts come back with the end of the lock alone, before any right PIN is typed.
        QCOMPARE(m_pin->attemptsLeft(), MaintenancePin::kAttemptsBeforeLock);
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);
        lockWithWrongPins(pin);
    }

    void wrongCurrentPinsOfChangesLockToo()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        // The new PIN is an acceptable one, so each change gets as far as checking the current PIN
        // and is counted there.
        for (int i = 1; i < MaintenancePin::kAttemptsBeforeLock; ++i)
            QCOMPARE(m_pin->change(otherPin(pin), QStringLiteral("925061")),
                     MaintenancePin::Change::wrong);
        QCOMPARE(m_pin->change(otherPin(pin), QStringLiteral("925061")),
                 MaintenancePin::Change::locked);
        // One count and one lock serve both ways in; otherwise guessing could go on through the
        // other one.
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::locked);
    }

    void rightPinStartsTheCountAgain()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        // Four wrong PINs leave a single attempt, the last state in which a right PIN can still
        // clear the count.
        for (int i = 1; i < MaintenancePin::kAttemptsBeforeLock; ++i)
            QCOMPARE(m_pin->verify(otherPin(pin)), MaintenancePin::Check::wrong);
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);
        QCOMPARE(m_pin->attemptsLeft(), MaintenancePin::kAttemptsBeforeLock);
        lockWithWrongPins(pin);
    }

    void lockSurvivesARestart()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        for (int i = 1; i < MaintenancePin::kAttemptsBeforeLock; ++i)
            QCOMPARE(m_pin->verify(otherPin(pin)), MaintenancePin::Check::wrong);
        // The count of wrong PINs survives too.
        start();
        // 5 less the 4 wrong ones from before the restart, so the next wrong PIN locks at once.
        QCOMPARE(m_pin->attemptsLeft(), 1);
        QCOMPARE(m_pin->verify(otherPin(pin)), MaintenancePin::Check::locked);

        m_clock.advance(2 * kMinute);
        start();
        // 5 minutes less the 2 that passed. A restart neither ends the lock nor begins it anew.
        QCOMPARE(m_pin->lockRemainingMs(), 3 * kMinute);
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::locked);
        m_clock.advance(3 * kMinute);
        start();
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);
    }

    void clockSetBackDoesNotStretchTheLock()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        lockWithWrongPins(pin);
        // The end of the lock now lies 65 minutes ahead of the clock. The time left must still be
        // the full lock of 5 minutes and no more.
        m_clock.advance(-60 * kMinute);
        QCOMPARE(m_pin->lockRemainingMs(), 5 * kMinute);
        // Five minutes on the corrected clock are enough, although it is still 55 minutes before
        // the time at which the lock began.
        m_clock.advance(5 * kMinute);
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);
    }

    // ---------------------------------------------------------- keypad

    void keypadOpensWithTheRightPinOnly()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        MaintenancePinController keypad;
        keypad.setPin(m_pin.get());
        QSignalSpy accepted(&keypad, &MaintenancePinController::accepted);

        // There is no key to confirm: the sixth digit sends the PIN to the check, and a refusal
        // empties the entry for the next try.
        for (const QChar digit : otherPin(pin))
            keypad.press(digit);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(keypad.entered(), 0);
        QCOMPARE(keypad.message(),
                 QStringLiteral("Code incorrect : encore 4 essais avant le verrouillage"));

        // Keys that are no digit, and an erased one.
        for (const QString &key : {QStringLiteral("4"), QStringLiteral("x"), QStringLiteral("12"),
                                   QStringLiteral("٤"), QStringLiteral("9")})
            keypad.press(key);
        // Of the five keys just pressed, 4 and 9 count. The letter, the two digits sent as one key
        // and the Arabic-Indic digit are ignored.
        QCOMPARE(keypad.entered(), 2);
        // Takes back the 9 and leaves the 4, so the five digits 07318 complete 407318.
        keypad.erase();
        for (const QChar digit : pin.mid(1))
            keypad.press(digit);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(keypad.message(), QString());
        QCOMPARE(m_pin->attemptsLeft(), MaintenancePin::kAttemptsBeforeLock);
    }

    // Minutes are rounded up, so the screen does not say 0 while the lock holds: 299000 ms left
    // shows 5, 240000 shows 4, 1000 shows 1, and 0 means it is over.
    void keypadLockShowsTheMinutesLeft_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("minutes");
        QTest::newRow("at once") << qint64(0) << 5;
        QTest::newRow("one second later") << qint64(1000) << 5;
        QTest::newRow("a minute later") << kMinute << 4;
        QTest::newRow("last second") << 5 * kMinute - 1000 << 1;
        QTest::newRow("over") << 5 * kMinute << 0;
    }

    void keypadLockShowsTheMinutesLeft()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, minutes);
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        MaintenancePinController keypad;
        keypad.setPin(m_pin.get());
        QSignalSpy accepted(&keypad, &MaintenancePinController::accepted);
        for (int attempt = 0; attempt < MaintenancePin::kAttemptsBeforeLock; ++attempt) {
            for (const QChar digit : otherPin(pin))
                keypad.press(digit);
        }
        QVERIFY(keypad.isLocked());
        QCOMPARE(keypad.message(), MaintenancePinController::lockedText(5));

        m_clock.advance(elapsedMs);
        // The clock moves by hand here, so the controller is told to look at it again before its
        // minutes, state and message are read.
        keypad.refresh();
        QCOMPARE(keypad.lockMinutesLeft(), minutes);
        QCOMPARE(keypad.isLocked(), minutes > 0);
        QCOMPARE(keypad.message(),
                 minutes > 0 ? MaintenancePinController::lockedText(minutes) : QString());
        // The keys do nothing while it is locked.
        for (const QChar digit : pin)
            keypad.press(digit);
        // The same six keys open the keypad once the lock is over, which shows that it was the
        // lock that held them back in the other rows.
        QCOMPARE(accepted.count(), minutes > 0 ? 0 : 1);
    }

    void keypadChangesThePinInThreeSteps()
    {
        const QString pin = QStringLiteral("407318");
        usePin(pin);
        MaintenancePinController keypad;
        keypad.setPin(m_pin.get());
        keypad.setMode(MaintenancePinController::Mode::Change);
        QSignalSpy changed(&keypad, &MaintenancePinController::changed);
        const auto type = [&keypad](const QString &digits) {
            for (const QChar digit : digits)
                keypad.press(digit);
        };

        // One complete entry of six digits, with the step and the message the keypad must show
        // right after its last digit.
        struct Entry
        {
            const char *typed;
            const char *stepAfter;
            const char *message;
        };
        // The entries run in order on one keypad, each from the step the last one left. Refusals
        // of the new PIN stay at `next`, and a confirmation that differs (925016 for 925061) goes
        // back to `next` and not to `current`, so the current PIN is typed right just once.
        const Entry entries[] = {
            {"407319", "current", "Code incorrect : encore 4 essais avant le verrouillage"},
            {"407318", "next", ""},
            {"654321", "next",
             "Code trop simple : évitez un chiffre répété ou des chiffres qui se suivent"},
            {"407318", "next", "Le nouveau code doit être différent de l'actuel"},
            {"925061", "confirm", ""},
            {"925016", "next", "Les deux saisies diffèrent : tapez le nouveau code à nouveau"},
            {"925061", "confirm", ""},
        };
        QCOMPARE(keypad.step(), QStringLiteral("current"));
        for (const Entry &entry : entries) {
            type(QString::fromLatin1(entry.typed));
            QCOMPARE(keypad.step(), QString::fromLatin1(entry.stepAfter));
            QCOMPARE(keypad.message(), QString::fromUtf8(entry.message));
            // No entry in the table may report a change, not even the last, which only brings the
            // keypad to `confirm`.
            QCOMPARE(changed.count(), 0);
        }
        // The old PIN still opens at the `confirm` step, so nothing is stored before the second
        // entry matches.
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::accepted);

        // The matching confirmation, typed at the step where the table ended, is what makes the
        // change.
        type(QStringLiteral("925061"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(keypad.message(), QStringLiteral("Code PIN modifié"));
        QCOMPARE(keypad.messageKind(), QStringLiteral("success"));
        QCOMPARE(m_pin->verify(QStringLiteral("925061")), MaintenancePin::Check::accepted);
        QCOMPARE(m_pin->verify(pin), MaintenancePin::Check::wrong);
    }
};

// Runs on a QCoreApplication without a display: the keypad's controller is driven by calls and
// signals, with no window.
QTEST_GUILESS_MAIN(TestMaintenancePin)
#include "tst_maintenance_pin.moc"
