// Staff accounts and sign-in: the User record, seeding of the first accounts
// (configured or generated passwords, the owner-only passwords file, no
// password anywhere else), sign-in, sign-out and account changes. Every case
// works on a real database file in a temporary directory; hashing runs at
// libsodium's minimum cost except where the production cost is checked.

#include "models/record_error.h"
#include "models/user.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "support/sql_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmo;

namespace {

// Index i here belongs to index i of kSeededNames, so index 2 pairs kitchen_1 with cuisine.
// newFileGetsFourAccountsOnce compares both lists with the rows in insertion order, so the two
// must be reordered together.
const QStringList kSeededIds = {QStringLiteral("admin_1"), QStringLiteral("restaurant_1"),
                                QStringLiteral("kitchen_1"), QStringLiteral("kiosk_1")};
// User names are not role names: the account cuisine has the role kitchen. That is why the seeding
// test keeps a separate list of roles instead of deriving them from these names.
const QStringList kSeededNames = {QStringLiteral("admin"), QStringLiteral("restaurant"),
                                  QStringLiteral("cuisine"), QStringLiteral("kiosk")};

// Standard output and standard error of the process, captured into a file
// while the object lives.
class OutputCapture
{
public:
    // Redirects at descriptor level rather than by swapping a stream object, so text from stdio,
    // from Qt's message output and from direct writes to descriptors 1 and 2 all ends up in the
    // same file.
    explicit OutputCapture(const QString &path)
    {
        // Text already buffered belongs to the real console. Without this flush it would be
        // written after the switch and appear in the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicates keep the real outputs open. dup2 below closes what descriptors 1 and 2
        // referred to, and nothing else would lead back to it.
        m_savedOut = dup(STDOUT_FILENO);
        m_savedErr = dup(STDERR_FILENO);
        m_path = path;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both outputs share one open file and therefore one write position, so they interleave.
        // Opening the path twice would give each its own position and let one overwrite the other.
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Covers the paths on which a test leaves the scope early, by an exception or by the return
    // inside a failed QVERIFY. After an explicit finish() the call restores nothing more.
    ~OutputCapture() { finish(); }

    // Restores the outputs; the text written meanwhile.
    QByteArray finish()
    {
        // A negative value means the outputs are already restored. A second call skips this block
        // and merely reads the file again, which happens whenever a test calls finish() itself and
        // the destructor follows.
        if (m_savedOut >= 0) {
            // The mirror image of the flush in the constructor: captured text still sitting in the
            // stdio buffers has to reach the file before the descriptors point back to the
            // console.
            std::fflush(stdout);
            std::fflush(stderr);
            dup2(m_savedOut, STDOUT_FILENO);
            dup2(m_savedErr, STDERR_FILENO);
            ::close(m_savedOut);
            ::close(m_savedErr);
            // Both saved descriptors are closed now and their numbers may be reused by the next
            // open. Resetting them keeps the destructor from duplicating an unrelated file onto
            // the outputs.
            m_savedOut = m_savedErr = -1;
        }
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    // Stays at -1 until the constructor has saved the real output. finish() tests this field
    // alone, so it stands for the state of both descriptors.
    int m_savedOut = -1;
    int m_savedErr = -1;
};

using test::rows;
using test::run;

// COUNT(*) without grouping yields exactly one row even for an empty table, so constFirst() has a
// row to return. A missing table is a different matter: the query itself fails.
qint64 userCount(sql::Connection &db)
{
    return rows(db, QStringLiteral("SELECT COUNT(*) AS n FROM users"))
        .constFirst()
        .value(QStringLiteral("n"))
        .toLongLong();
}

// A missing file and an empty one both give an empty array. A test that compares contents
// therefore first checks for non-empty text where the difference matters, as
// newFileGetsFourAccountsOnce does.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "user name password" lines of the passwords file, comments skipped.
QMap<QString, QString> parsePasswordsFile(const QByteArray &text)
{
    // QMap keeps its keys sorted. seedPasswords relies on that when it compares keys() with a
    // sorted list of expected names.
    QMap<QString, QString> passwords;
    // Text ending in a newline splits into one extra empty piece at the end, which the check for
    // empty lines drops.
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Splitting at each single space makes the format strict: two spaces between name and
        // password give three parts, and so does a password containing a space. Either makes the
        // whole result empty.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            return {}; // malformed: the caller's comparison fails
        passwords.insert(QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1)));
    }
    return passwords;
}

User makeUser(const QString &id, const QString &username, const QDateTime &createdAt,
              UserRole role = UserRole::kitchen)
{
    User user;
    user.id = id;
    user.username = username;
    user.email = username + QStringLiteral("@example.test");
    user.role = role;
    user.restaurantId = QStringLiteral("restaurant_1");
    user.isActive = true;
    user.createdAt = createdAt;
    return user;
}

// The 250 milliseconds are there on purpose: the stored text has to be 2024-03-05T09:30:00.250, so
// a format that drops fractions of a second fails the comparisons.
const QDateTime kSeedTime(QDate(2024, 3, 5), QTime(9, 30, 0, 250));

} // namespace

class TestAuth : public QObject
{
    Q_OBJECT

private:
    QString dataDir() const { return m_dir->path(); }
    QString databaseFile() const
    {
        return m_dir->filePath(QStringLiteral("restaurant_database.db"));
    }
    QString passwordsFile() const
    {
        return m_dir->filePath(QStringLiteral("initial_passwords.txt"));
    }

    // A service as a new start of the program makes it: a new connection to
    // the same file, hashing at minimum cost.
    std::unique_ptr<AuthService> startService()
    {
        // The new connection is opened before the assignment destroys the previous
        // DatabaseService. An AuthService from an earlier call was built on that previous object,
        // so a test must not use it once it has called startService() again.
        m_database = std::make_unique<DatabaseService>(databaseFile());
        auto auth = std::make_unique<AuthService>(*m_database);
        // Each sign-in and each stored password costs one hash, and seeding alone makes four. The
        // minimum limits keep that affordable across all data rows.
        auth->setHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        return auth;
    }

    // Every seeded account gets a configured e-mail and password.
    QMap<QString, QString> configureAll()
    {
        QMap<QString, QString> passwords;
        // The values are predictable, cuisine getting Configured-cuisine-secret. The near misses
        // in login_data are spelled out against exactly that text, so changing the pattern here
        // turns them into arbitrary wrong passwords.
        for (const QString &name : kSeededNames) {
            const QString password = QStringLiteral("Configured-%1-secret").arg(name);
            // Seeding reads these settings, so a test has to call configureAll() before
            // initializeUsersTable(). Once the accounts exist, a later start leaves them as they
            // are.
            SettingsStore::instance().setValue(AuthService::initialPasswordKey(name), password);
            SettingsStore::instance().setValue(AuthService::emailKey(name),
                                               name + QStringLiteral("@velmo.test"));
            passwords.insert(name, password);
        }
        return passwords;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Console captures go here and not into the data directory, because seedPasswords scans every
    // file there for passwords and counts them.
    std::unique_ptr<QTemporaryDir> m_outputDir;
    // Owned by the fixture rather than by the service, so a test can still query the tables after
    // the temporary AuthService of a startService()->initializeUsersTable() statement is gone.
    std::unique_ptr<DatabaseService> m_database;
    ManualClock m_clock{kSeedTime};

private slots:
    // Qt Test runs this before every test function and again for every data row, so each case
    // starts with an empty directory, no database file and no settings.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_outputDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(m_outputDir->isValid());
        // The store is one object shared by the whole process. Pointing it at a new file drops the
        // passwords an earlier case configured. The file lies in the data directory, so the scan
        // in seedPasswords meets it too.
        SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
        // The clock outlives the single case, and newFileGetsFourAccountsOnce moves it forward.
        // Without this reset, later cases would expect kSeedTime and find another creation time.
        m_clock.set(kSeedTime);
        Clock::setInstance(&m_clock);
    }

    // Qt Test also calls this after a failed case, so members may be in any state a test can stop
    // in. The order matters: the users of the data directory let go of it before it is removed.
    void cleanup()
    {
        Clock::setInstance(nullptr);
        // Closes the connection while its files still exist. Removing the directory first would
        // pull the database and its write-ahead log from under an open connection.
        m_database.reset();
        // Moves the store off settings.ini before m_dir deletes it, so that a late write cannot go
        // to the removed directory. The next init() points the store to a fresh file again.
        SettingsStore::instance().reopen(m_outputDir->filePath(QStringLiteral("unused.ini")));
        m_dir.reset();
        m_outputDir.reset();
    }

    // ---------------------------------------------------------------- record

    void userRoleFromRow_data()
    {
        QTest::addColumn<QVariant>("role");
        QTest::addColumn<bool>("known");
        QTest::newRow("admin") << QVariant(QStringLiteral("admin")) << true;
        QTest::newRow("restaurant") << QVariant(QStringLiteral("restaurant")) << true;
        QTest::newRow("kitchen") << QVariant(QStringLiteral("kitchen")) << true;
        QTest::newRow("kiosk") << QVariant(QStringLiteral("kiosk")) << true;
        // Role names are matched exactly: a capital letter is enough to make the row invalid, just
        // as an unknown name does.
        QTest::newRow("other case") << QVariant(QStringLiteral("Admin")) << false;
        QTest::newRow("unknown name") << QVariant(QStringLiteral("manager")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        // A number is refused even though 0 could pass for the first value of an enumeration. Only
        // the text form of a role is valid in a row.
        QTest::newRow("number") << QVariant(qlonglong(0)) << false;
    }

    void userRoleFromRow()
    {
        QFETCH(QVariant, role);
        QFETCH(bool, known);
        // Starts from a complete valid row and replaces the role alone, so an exception can only
        // be due to the role and not to another missing or malformed column.
        QVariantMap row =
            makeUser(QStringLiteral("user_1"), QStringLiteral("sam"), kSeedTime).toMap();
        row.insert(QStringLiteral("role"), role);
        if (known)
            QCOMPARE(roleName(User::fromMap(row).role), role.toString());
        else
            QVERIFY_THROWS_EXCEPTION(RecordError, User::fromMap(row));
    }

    void userRowRoundTrip_data()
    {
        QTest::addColumn<QVariant>("restaurantId");
        QTest::addColumn<QVariant>("isActive");
        QTest::addColumn<bool>("expectActive");
        QTest::newRow("restaurant, active")
            << QVariant(QStringLiteral("restaurant_1")) << QVariant(qlonglong(1)) << true;
        QTest::newRow("no restaurant, inactive") << QVariant() << QVariant(qlonglong(0)) << false;
        // Exactly the integer 1 means active. A plain conversion to bool would turn 2 into true
        // and let such an account in.
        QTest::newRow("flag 2 is not active") << QVariant() << QVariant(qlonglong(2)) << false;
        // The type counts as well as the value: the text 1 would convert to the number 1, yet the
        // account reads as inactive.
        QTest::newRow("text flag is not active")
            << QVariant() << QVariant(QStringLiteral("1")) << false;
    }

    void userRowRoundTrip()
    {
        QFETCH(QVariant, restaurantId);
        QFETCH(QVariant, isActive);
        QFETCH(bool, expectActive);
        User original = makeUser(QStringLiteral("user_7"), QStringLiteral("léa"), kSeedTime,
                                 UserRole::restaurant);
        QVariantMap row = original.toMap();
        // Seven columns: id, username, email, role, restaurant_id, is_active and created_at. The
        // hash stays outside the record, so code that handles a User never carries it along. A new
        // field in User has to change this count.
        QCOMPARE(row.size(), 7);
        QVERIFY(!row.contains(QStringLiteral("password_hash")));
        QCOMPARE(row.value(QStringLiteral("role")).toString(), QStringLiteral("restaurant"));
        QCOMPARE(row.value(QStringLiteral("is_active")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("created_at")).toString(),
                 QStringLiteral("2024-03-05T09:30:00.250"));

        // From here on the opposite direction is checked. The two values replace what toMap()
        // wrote, as the database could deliver them, including forms that toMap() itself did not
        // produce above.
        row.insert(QStringLiteral("restaurant_id"), restaurantId);
        row.insert(QStringLiteral("is_active"), isActive);
        const User read = User::fromMap(row);
        // A null column becomes an empty optional, not an optional holding an empty string;
        // has_value() tells the two apart.
        QCOMPARE(read.restaurantId.has_value(), !restaurantId.isNull());
        if (read.restaurantId)
            QCOMPARE(*read.restaurantId, restaurantId.toString());
        QCOMPARE(read.isActive, expectActive);
        QCOMPARE(read.createdAt, kSeedTime);
        QCOMPARE(read.username, original.username);
        QCOMPARE(read.role, UserRole::restaurant);
        // Writing and reading the result once more must change nothing, also for rows whose flag
        // was 2 or text: they were read as inactive and have to stay so.
        QCOMPARE(User::fromMap(read.toMap()), read);
    }

    // --------------------------------------------------------------- seeding

    void newFileGetsFourAccountsOnce()
    {
        {
            OutputCapture capture(m_outputDir->filePath(QStringLiteral("first.txt")));
            // The service is a temporary and is gone at the end of this statement, while
            // m_database stays open for the queries below. The capture keeps the notice about the
            // passwords file out of the test's own output.
            startService()->initializeUsersTable();
        }
        // Rows are taken by rowid, the order of insertion, which ties row i to index i of the
        // expected lists. All columns are read because the same result serves as the reference
        // after the second start.
        const QList<QVariantMap> seeded =
            rows(m_database->database(),
                 QStringLiteral("SELECT id, username, email, password_hash, role, restaurant_id, "
                                "is_active, created_at FROM users ORDER BY rowid"));
        QCOMPARE(seeded.size(), 4);
        const QStringList roles = {QStringLiteral("admin"), QStringLiteral("restaurant"),
                                   QStringLiteral("kitchen"), QStringLiteral("kiosk")};
        for (int i = 0; i < 4; ++i) {
            const QVariantMap &row = seeded.at(i);
            QCOMPARE(row.value(QStringLiteral("id")).toString(), kSeededIds.at(i));
            QCOMPARE(row.value(QStringLiteral("username")).toString(), kSeededNames.at(i));
            QCOMPARE(row.value(QStringLiteral("role")).toString(), roles.at(i));
            QCOMPARE(row.value(QStringLiteral("email")).toString(),
                     kSeededNames.at(i) + QStringLiteral("@localhost"));
            QCOMPARE(row.value(QStringLiteral("is_active")).toLongLong(), 1);
            QCOMPARE(row.value(QStringLiteral("created_at")).toString(),
                     QStringLiteral("2024-03-05T09:30:00.250"));
            QVERIFY2(row.value(QStringLiteral("password_hash"))
                         .toString()
                         .startsWith(QStringLiteral("$argon2id$")),
                     qPrintable(row.value(QStringLiteral("password_hash")).toString()));
            // The administrator belongs to no restaurant, which is stored as NULL and not as empty
            // text. The three other accounts belong to restaurant_1.
            if (i == 0)
                QVERIFY(row.value(QStringLiteral("restaurant_id")).isNull());
            else
                QCOMPARE(row.value(QStringLiteral("restaurant_id")).toString(),
                         QStringLiteral("restaurant_1"));
        }
        const QByteArray passwordsBefore = readFile(passwordsFile());
        QVERIFY(!passwordsBefore.isEmpty());

        // A second start: nothing added or changed, nothing written, nothing
        // printed.
        m_clock.advance(60000);
        QByteArray printed;
        {
            OutputCapture capture(m_outputDir->filePath(QStringLiteral("second.txt")));
            startService()->initializeUsersTable();
            printed = capture.finish();
        }
        // Comparing the hashes is the sharpest part: each hash has its own random salt, so even
        // setting the same password again would change the row.
        QCOMPARE(rows(m_database->database(),
                      QStringLiteral("SELECT id, username, email, password_hash, role, "
                                     "restaurant_id, is_active, created_at FROM users "
                                     "ORDER BY rowid")),
                 seeded);
        QCOMPARE(userCount(m_database->database()), 4);
        QCOMPARE(readFile(passwordsFile()), passwordsBefore);
        QVERIFY2(!printed.contains("initial_passwords"), printed.constData());
    }

    void tableHoldingOneAccountIsNotSeeded()
    {
        configureAll();
        startService()->initializeUsersTable();
        // Three of the four accounts disappear and one stays. The next start has to decide by
        // whether the table is empty, not by which of the initial accounts are missing.
        run(m_database->database(), QStringLiteral("DELETE FROM users WHERE id <> ?"),
            {QStringLiteral("kitchen_1")});

        // This replaces m_database, so initializeUsersTable() runs over a new connection to a file
        // that already has a table and one row.
        auto auth = startService();
        auth->initializeUsersTable();
        const QList<User> users = auth->getAllUsers();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.constFirst().id, QStringLiteral("kitchen_1"));
    }

    // Which accounts have a configured password decides what is generated,
    // what the passwords file lists, and what is printed.
    void seedPasswords_data()
    {
        QTest::addColumn<QStringList>("configured");
        QTest::newRow("none configured") << QStringList();
        QTest::newRow("all configured") << kSeededNames;
        QTest::newRow("admin and cuisine configured")
            << QStringList{QStringLiteral("admin"), QStringLiteral("cuisine")};
    }

    void seedPasswords()
    {
        QFETCH(QStringList, configured);
        QMap<QString, QString> configuredPasswords;
        for (const QString &name : configured) {
            const QString password = QStringLiteral("Set-by-owner-%1-7731").arg(name);
            SettingsStore::instance().setValue(AuthService::initialPasswordKey(name), password);
            SettingsStore::instance().setValue(AuthService::emailKey(name),
                                               name + QStringLiteral("@restaurant.test"));
            configuredPasswords.insert(name, password);
        }
        // The complement of the configured names in seeding order. With admin and cuisine
        // configured it holds restaurant and kiosk, and these two alone may appear in the
        // passwords file.
        QStringList generatedNames;
        for (const QString &name : kSeededNames) {
            if (!configured.contains(name))
                generatedNames.append(name);
        }

        auto auth = startService();
        QByteArray printed;
        {
            OutputCapture capture(m_outputDir->filePath(QStringLiteral("console.txt")));
            auth->initializeUsersTable();
            // Ends the capture before the first check. A failure message printed while the outputs
            // are redirected would land in the file instead of the test log.
            printed = capture.finish();
        }

        // E-mails: configured ones as given, the others a placeholder.
        for (const User &user : auth->getAllUsers()) {
            QCOMPARE(user.email, user.username + (configured.contains(user.username)
                                                      ? QStringLiteral("@restaurant.test")
                                                      : QStringLiteral("@localhost")));
        }

        QMap<QString, QString> generated;
        if (generatedNames.isEmpty()) {
            QVERIFY(!QFile::exists(passwordsFile()));
            QVERIFY2(!printed.contains("initial_passwords"), printed.constData());
        } else {
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(passwordsFile()).constData(), &info), 0);
            // st_mode also holds the file type, so the mask leaves just the nine permission bits.
            // The result must be exactly read and write for the owner.
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
            generated = parsePasswordsFile(readFile(passwordsFile()));
            // Brings the names into the key order of QMap. With nothing configured, admin,
            // restaurant, cuisine, kiosk becomes admin, cuisine, kiosk, restaurant.
            QStringList expectedNames = generatedNames;
            expectedNames.sort();
            QCOMPARE(generated.keys(), expectedNames);
            // The console tells where the file is.
            QVERIFY2(printed.contains(QFile::encodeName(passwordsFile())), printed.constData());
        }

        // Every account signs in with its password, generated or configured;
        // generated ones are distinct and long.
        QSet<QString> distinct;
        for (auto it = generated.cbegin(); it != generated.cend(); ++it) {
            QCOMPARE(it.value().size(), 16);
            distinct.insert(it.value());
            QVERIFY2(auth->login(it.key(), it.value()).has_value(), qPrintable(it.key()));
        }
        // The set drops duplicates, so two accounts with the same generated password would make it
        // smaller than the map.
        QCOMPARE(distinct.size(), generated.size());
        for (auto it = configuredPasswords.cbegin(); it != configuredPasswords.cend(); ++it)
            QVERIFY2(auth->login(it.key(), it.value()).has_value(), qPrintable(it.key()));

        // No password on the console, and none in any file of the data
        // directory (database, write-ahead log, settings) but where it
        // belongs: generated ones only in their file, configured ones only in
        // the settings.
        for (const QString &password : generated.values() + configuredPasswords.values())
            QVERIFY2(!printed.contains(password.toUtf8()), printed.constData());
        // The scan runs while m_database still holds its connection, so a write-ahead log present
        // at that moment is read as well. Hidden files are included, subdirectories are not
        // entered.
        QDirIterator files(dataDir(), QDir::Files | QDir::Hidden);
        int scanned = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray bytes = readFile(path);
            ++scanned;
            // The contents are searched as raw bytes, which finds a password wherever it is, in a
            // column, in a log or in a comment. The passwords file is exempt for generated
            // passwords only; the check below still covers it for configured ones.
            if (path != passwordsFile()) {
                for (const QString &password : generated)
                    QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(path));
            }
            if (!path.endsWith(QStringLiteral("settings.ini"))) {
                for (const QString &password : configuredPasswords)
                    QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(path));
            }
        }
        // Without a lower bound the loop could find no file at all and every check inside it would
        // pass without having looked at anything.
        QVERIFY(scanned >= 2); // at least the database file and the settings
    }

    // The passwords file cannot be written: no account is left with a
    // password nobody can read, and the failure reaches the caller.
    void unwritablePasswordsFileSeedsNothing()
    {
        // A directory under the file's name makes opening it for writing fail for every user.
        // Taking away permissions would not stop a test run as root.
        QVERIFY(QDir(dataDir()).mkdir(QStringLiteral("initial_passwords.txt")));
        auto auth = startService();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, auth->initializeUsersTable());
        // The table exists but holds no row. This is what makes the retry below possible: a single
        // account left behind would count as an already seeded table.
        QCOMPARE(userCount(m_database->database()), 0);

        // Once the obstacle is gone, the next start seeds normally.
        QVERIFY(QDir(dataDir()).rmdir(QStringLiteral("initial_passwords.txt")));
        startService()->initializeUsersTable();
        QCOMPARE(userCount(m_database->database()), 4);
        QCOMPARE(parsePasswordsFile(readFile(passwordsFile())).size(), 4);
    }

    // A passwords file left by an earlier database is replaced, and only its
    // owner can read the new one, whatever the old one allowed.
    void stalePasswordsFileIsReplaced()
    {
        {
            QFile stale(passwordsFile());
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("admin OldPasswordFromBefore\n");
        }
        // Makes the old file readable by group and others (0644). Writing into the existing file
        // would keep these bits, so the check for 0600 at the end fails unless the permissions are
        // dealt with too.
        QVERIFY(QFile::setPermissions(passwordsFile(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        auto auth = startService();
        auth->initializeUsersTable();
        const QByteArray text = readFile(passwordsFile());
        QVERIFY(!text.contains("OldPasswordFromBefore"));
        QCOMPARE(parsePasswordsFile(text).size(), 4);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(passwordsFile()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    // ------------------------------------------------------------- passwords

    void productionHashIsArgon2idAtInteractiveCost()
    {
        // Built by hand because startService() lowers the hashing cost, and the default cost is
        // what is being checked.
        DatabaseService database(databaseFile());
        AuthService auth(database);
        const QString hash = auth._hashPassword(QStringLiteral("correct horse"));
        // The hash text starts with its own parameters. It gives memory in KiB while libsodium's
        // limit is in bytes, hence the division: 67108864 bytes become m=65536, followed by t=2
        // passes and one lane.
        const QString expected = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$")
                                     .arg(qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024))
                                     .arg(qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE));
        QVERIFY2(hash.startsWith(expected), qPrintable(hash));
        QVERIFY(!hash.contains(QStringLiteral("correct horse")));
    }

    void hashesAreSaltedAndVerifiable()
    {
        auto auth = startService();
        // The accented letters take two bytes each in UTF-8, so these 16 characters are 18 bytes.
        // A hash over another encoding, or over a length counted in characters, would not verify.
        const QString password = QStringLiteral("mot de passe été");
        const QString first = auth->_hashPassword(password);
        const QString second = auth->_hashPassword(password);
        QVERIFY(first != second);
        for (const QString &hash : {first, second}) {
            const QByteArray utf8 = password.toUtf8();
            // Verified by libsodium directly and not through login(), so the stored text is shown
            // to be a standard hash string. Zero means that the password matches.
            QCOMPARE(crypto_pwhash_str_verify(hash.toUtf8().constData(), utf8.constData(),
                                              qulonglong(utf8.size())),
                     0);
        }
    }

    void defaultPasswordComesFromSettings()
    {
        auto auth = startService();
        QCOMPARE(auth->defaultPassword(), QString());
        // The setting changes after the service exists and has already answered once, so the
        // second answer proves that the value is read at each call and not remembered.
        SettingsStore::instance().setValue(QStringLiteral("accounts/default_password"),
                                           QStringLiteral("Staff-Default-42"));
        QCOMPARE(auth->defaultPassword(), QStringLiteral("Staff-Default-42"));
    }

    // --------------------------------------------------------------- sign-in

    void login_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password"); // "<right>": the account's own
        QTest::addColumn<bool>("deactivate");
        QTest::addColumn<QString>("expectedId"); // empty: refused

        QTest::newRow("right password") << "cuisine"
                                        << "<right>" << false << "kitchen_1";
        // Differs from the configured password in the case of its last letter alone, so a
        // comparison that ignores case or stops early would accept it.
        QTest::newRow("wrong password") << "cuisine"
                                        << "Configured-cuisine-secreT" << false << "";
        QTest::newRow("password with a trailing space")
            << "cuisine"
            << "Configured-cuisine-secret " << false << "";
        QTest::newRow("empty password") << "cuisine"
                                        << "" << false << "";
        QTest::newRow("inactive account") << "cuisine"
                                          << "<right>" << true << "";
        QTest::newRow("user name in other case") << "Cuisine"
                                                 << "<right>" << false << "";
        QTest::newRow("user name in capitals") << "CUISINE"
                                               << "<right>" << false << "";
        // login() takes the name as given and does not trim it. Stored names have no surrounding
        // spaces, so a caller that wants to tolerate them in typed input has to remove them first.
        QTest::newRow("user name with spaces") << " cuisine "
                                               << "<right>" << false << "";
        QTest::newRow("unknown user") << "chef"
                                      << "<right>" << false << "";
        // Would match cuisine if the name were looked up with LIKE. The lookup has to be an exact
        // comparison.
        QTest::newRow("pattern as user name") << "cuis%"
                                              << "<right>" << false << "";
    }

    void login()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, deactivate);
        QFETCH(QString, expectedId);
        const QMap<QString, QString> passwords = configureAll();
        auto auth = startService();
        auth->initializeUsersTable();
        // The marker always stands for the password of cuisine, whatever user name the row tries.
        // Rows with a wrong name thus fail because of the name and not because of the password.
        if (password == QLatin1String("<right>"))
            password = passwords.value(QStringLiteral("cuisine"));
        // Done directly in the table after seeding: the account keeps its correct password and
        // differs from the accepted case in nothing but the flag.
        if (deactivate) {
            run(m_database->database(),
                QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"),
                {QStringLiteral("kitchen_1")});
        }

        // Somebody is signed in already: a refused sign-in keeps them.
        const std::optional<User> before = auth->login(
            QStringLiteral("restaurant"), passwords.value(QStringLiteral("restaurant")));
        QVERIFY(before);
        QCOMPARE(auth->currentUser(), before);

        // Created after the first sign-in, so it counts what the second attempt causes and nothing
        // earlier.
        QSignalSpy changed(auth.get(), &AuthService::currentUserChanged);
        const std::optional<User> result = auth->login(username, password);
        if (expectedId.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(auth->currentUser(), before);
            QCOMPARE(changed.count(), 0);
        } else {
            QVERIFY(result);
            QCOMPARE(result->id, expectedId);
            QCOMPARE(result->role, UserRole::kitchen);
            QCOMPARE(result->restaurantId, std::optional<QString>(QStringLiteral("restaurant_1")));
            QCOMPARE(auth->currentUser(), result);
            // Signing in over another user is a single change. Going through a signed-out state in
            // between would emit twice and let the interface flicker to no user.
            QCOMPARE(changed.count(), 1);
        }
        QVERIFY(auth->isSignedIn());
    }

    void logoutForgetsTheUser()
    {
        const QMap<QString, QString> passwords = configureAll();
        auto auth = startService();
        auth->initializeUsersTable();
        QVERIFY(!auth->currentUser());
        QVERIFY(!auth->isSignedIn());
        QVERIFY(auth->login(QStringLiteral("admin"), passwords.value(QStringLiteral("admin"))));

        QSignalSpy changed(auth.get(), &AuthService::currentUserChanged);
        auth->logout();
        QVERIFY(!auth->currentUser());
        QVERIFY(!auth->isSignedIn());
        QCOMPARE(changed.count(), 1);
        // With nobody signed in there is nothing to change, so the signal count stays at one.
        // Listeners can rely on each signal meaning a real change.
        auth->logout();
        QCOMPARE(changed.count(), 1);
    }

    void loginReportsDatabaseFailure()
    {
        // initializeUsersTable() is left out on purpose. The lookup then fails in the database,
        // which must stay distinguishable from an empty result, the answer for wrong credentials.
        auto auth = startService();
        // No users table: the failure reaches the caller, nobody is signed in.
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError,
                                 auth->login(QStringLiteral("admin"), QStringLiteral("x")));
        QVERIFY(!auth->currentUser());
    }

    // -------------------------------------------------------------- accounts

    void createUserRefusesUsedNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        // Each row collides in one column and is new in the other two, so a missing uniqueness
        // rule on any of them lets exactly its own row through.
        QTest::newRow("same user name") << "user_2"
                                        << "sam"
                                        << "other@example.test";
        QTest::newRow("same e-mail") << "user_2"
                                     << "alex"
                                     << "sam@example.test";
        QTest::newRow("same id") << "user_1"
                                 << "alex"
                                 << "other@example.test";
        QTest::newRow("seeded user name") << "user_2"
                                          << "admin"
                                          << "other@example.test";
    }

    void createUserRefusesUsedNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, username);
        QFETCH(QString, email);
        auto auth = startService();
        auth->initializeUsersTable();
        auth->createUser(makeUser(QStringLiteral("user_1"), QStringLiteral("sam"), kSeedTime),
                         QStringLiteral("sam-password"));
        QVERIFY(auth->login(QStringLiteral("sam"), QStringLiteral("sam-password")));

        User second = makeUser(id, username, kSeedTime);
        second.email = email;
        try {
            // A plain try block instead of the macro, because the error code is checked too: it
            // must be a broken constraint and not, say, a locked file or a bad statement.
            auth->createUser(second, QStringLiteral("second-password"));
            QFAIL("the second account was stored");
        } catch (const sql::DatabaseError &error) {
            QCOMPARE(error.code(), SQLITE_CONSTRAINT);
        }
        // Four seeded accounts plus sam. A refused account must leave no row behind.
        QCOMPARE(userCount(m_database->database()), 5);
        // Matters most for the row with the same id: a statement that replaces on conflict would
        // have put the second password in place of this one.
        QVERIFY(auth->login(QStringLiteral("sam"), QStringLiteral("sam-password")));
    }

    void updateUser_data()
    {
        QTest::addColumn<bool>("withNewPassword");
        QTest::newRow("without new password") << false;
        QTest::newRow("with new password") << true;
    }

    void updateUser()
    {
        QFETCH(bool, withNewPassword);
        auto auth = startService();
        auth->initializeUsersTable();
        User user = makeUser(QStringLiteral("user_5"), QStringLiteral("nadia"), kSeedTime);
        // Starts inactive so that the update has to switch the flag on. The sign-ins at the end
        // depend on it, since an inactive account is refused whatever its password.
        user.isActive = false;
        auth->createUser(user, QStringLiteral("first-password"));
        const QString hashBefore =
            rows(m_database->database(),
                 QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {user.id})
                .constFirst()
                .value(QStringLiteral("password_hash"))
                .toString();

        // Every field except the id is changed, because the id is what the update finds its row
        // by. Creation time is changed as well, to show that it is ignored.
        User edited = user;
        edited.username = QStringLiteral("nadia.b");
        edited.email = QStringLiteral("nadia.b@example.test");
        edited.role = UserRole::restaurant;
        edited.restaurantId.reset();
        edited.isActive = true;
        edited.createdAt = kSeedTime.addDays(3); // not a column that changes
        auth->updateUser(edited, withNewPassword
                                     ? std::optional<QString>(QStringLiteral("second-password"))
                                     : std::nullopt);

        const QVariantMap row = rows(m_database->database(),
                                     QStringLiteral("SELECT * FROM users WHERE id = ?"), {user.id})
                                    .constFirst();
        QCOMPARE(row.value(QStringLiteral("username")).toString(), QStringLiteral("nadia.b"));
        QCOMPARE(row.value(QStringLiteral("email")).toString(),
                 QStringLiteral("nadia.b@example.test"));
        QCOMPARE(row.value(QStringLiteral("role")).toString(), QStringLiteral("restaurant"));
        QVERIFY(row.value(QStringLiteral("restaurant_id")).isNull());
        QCOMPARE(row.value(QStringLiteral("is_active")).toLongLong(), 1);
        QCOMPARE(row.value(QStringLiteral("created_at")).toString(),
                 QStringLiteral("2024-03-05T09:30:00.250"));
        const QString hashAfter = row.value(QStringLiteral("password_hash")).toString();
        // One comparison serves both rows: the hash must change when a password is given and stay
        // identical when it is not. Hashing the old or an empty password again would break the
        // second case.
        QCOMPARE(hashAfter != hashBefore, withNewPassword);
        QVERIFY(hashAfter.startsWith(QStringLiteral("$argon2id$")));

        // Exactly one of the two passwords works afterwards. Trying both also shows that the old
        // one stops being valid once a new one is set.
        QCOMPARE(
            auth->login(QStringLiteral("nadia.b"), QStringLiteral("first-password")).has_value(),
            !withNewPassword);
        QCOMPARE(
            auth->login(QStringLiteral("nadia.b"), QStringLiteral("second-password")).has_value(),
            withNewPassword);
        QVERIFY(!auth->login(QStringLiteral("nadia"), QStringLiteral("first-password")));
        // The other accounts are untouched.
        QCOMPARE(userCount(m_database->database()), 5);
    }

    void updateUserRefusals()
    {
        auto auth = startService();
        auth->initializeUsersTable();
        const User nadia = makeUser(QStringLiteral("user_5"), QStringLiteral("nadia"), kSeedTime);
        auth->createUser(nadia, QStringLiteral("first-password"));

        // A user name or e-mail of another account.
        User clash = nadia;
        clash.username = QStringLiteral("admin");
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, auth->updateUser(clash, std::nullopt));
        // Takes back the user name, so the next refusal can come from the e-mail alone.
        clash = nadia;
        // No e-mail is configured in this test, so the seeded kiosk account holds this placeholder
        // address and the update collides with it.
        clash.email = QStringLiteral("kiosk@localhost");
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, auth->updateUser(clash, std::nullopt));

        // An account that does not exist is not reported as saved.
        User gone = makeUser(QStringLiteral("user_404"), QStringLiteral("ghost"), kSeedTime);
        // An UPDATE that matches no row is no error for SQLite. The service has to notice it and
        // throw, or a caller would take the account for saved.
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError,
                                 auth->updateUser(gone, QStringLiteral("whatever")));

        QCOMPARE(auth->getAllUsers().size(), 5);
        QVERIFY(auth->login(QStringLiteral("nadia"), QStringLiteral("first-password")));
    }

    // Sign-in compares the trimmed typed name exactly: names are stored
    // trimmed, so an account saved with surrounding spaces can sign in, and
    // a trimmed name that is another account's is refused.
    void userNamesStoredTrimmed_data()
    {
        QTest::addColumn<bool>("onUpdate");
        QTest::addColumn<QString>("typed");
        QTest::newRow("create, spaces around") << false << "  sam ";
        // Trimming covers every kind of white space at the ends, not just the space character.
        QTest::newRow("create, tab and newline") << false << "\tsam\n";
        QTest::newRow("update, spaces around") << true << " sam  ";
        QTest::newRow("update, inner space kept") << true << " sam b ";
    }

    void userNamesStoredTrimmed()
    {
        QFETCH(bool, onUpdate);
        QFETCH(QString, typed);
        auto auth = startService();
        auth->initializeUsersTable();
        // For the create rows the untrimmed name goes straight into createUser(). The update rows
        // start with a harmless name, so that updateUser() is the one that has to trim.
        User user = makeUser(QStringLiteral("user_9"), onUpdate ? QStringLiteral("first") : typed,
                             kSeedTime);
        auth->createUser(user, QStringLiteral("pw"));
        if (onUpdate) {
            user.username = typed;
            auth->updateUser(user, std::nullopt);
        }
        // Reads the column itself instead of asking the service, so trimming done merely on
        // reading could not hide spaces in the stored name.
        const QString stored =
            rows(m_database->database(), QStringLiteral("SELECT username FROM users WHERE id = ?"),
                 {user.id})
                .constFirst()
                .value(QStringLiteral("username"))
                .toString();
        // Spaces inside the name survive: the typed text with sam b in the middle is stored as sam
        // b, five characters long.
        QCOMPARE(stored, typed.trimmed());
        const std::optional<User> signedIn = auth->login(typed.trimmed(), QStringLiteral("pw"));
        QVERIFY(signedIn);
        QCOMPARE(signedIn->username, typed.trimmed());

        // The trimmed form of another account's name is that name.
        User clash = makeUser(QStringLiteral("user_10"), QStringLiteral(" admin "), kSeedTime);
        // The address derived from the name would contain spaces. A plain unused one leaves the
        // user name as the only possible collision, namely with the seeded admin.
        clash.email = QStringLiteral("clash@example.test");
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, auth->createUser(clash, QStringLiteral("pw")));
    }

    void updatingTheSignedInUserRefreshesIt()
    {
        auto auth = startService();
        auth->initializeUsersTable();
        User nadia = makeUser(QStringLiteral("user_5"), QStringLiteral("nadia"), kSeedTime);
        auth->createUser(nadia, QStringLiteral("first-password"));
        QVERIFY(auth->login(QStringLiteral("nadia"), QStringLiteral("first-password")));

        QSignalSpy changed(auth.get(), &AuthService::currentUserChanged);
        nadia.email = QStringLiteral("nadia@restaurant.test");
        auth->updateUser(nadia, std::nullopt);
        // Compares the whole record, with no new sign-in in between. Without the refresh,
        // currentUser() would keep returning the old e-mail until the next login.
        QCOMPARE(auth->currentUser(), std::optional<User>(nadia));
        QCOMPARE(changed.count(), 1);
    }

    void getAllUsersNewestFirst()
    {
        configureAll();
        auto auth = startService();
        auth->initializeUsersTable(); // four accounts at kSeedTime
        // Created out of time order.
        auth->createUser(
            makeUser(QStringLiteral("user_b"), QStringLiteral("b"), kSeedTime.addDays(2)),
            QStringLiteral("pw-b"));
        auth->createUser(
            makeUser(QStringLiteral("user_a"), QStringLiteral("a"), kSeedTime.addDays(-1)),
            QStringLiteral("pw-a"));
        auth->createUser(
            makeUser(QStringLiteral("user_c"), QStringLiteral("c"), kSeedTime.addSecs(1)),
            QStringLiteral("pw-c"));

        const QList<User> users = auth->getAllUsers();
        QCOMPARE(users.size(), 7);
        // Expected order by creation time: user_b at plus two days, user_c at plus one second, the
        // four seeded accounts, then user_a at minus one day. Insertion order was b, a, c, and
        // order by id would differ again.
        QCOMPARE(users.at(0).id, QStringLiteral("user_b"));
        QCOMPARE(users.at(1).id, QStringLiteral("user_c"));
        QCOMPARE(users.at(6).id, QStringLiteral("user_a"));
        // The seeded accounts share one creation time, so their order among themselves is left
        // open and only their membership in positions 2 to 5 is checked.
        for (int i = 2; i < 6; ++i)
            QVERIFY(kSeededIds.contains(users.at(i).id));
        QCOMPARE(users.at(0).createdAt, kSeedTime.addDays(2));
        QCOMPARE(users.at(0).email, QStringLiteral("b@example.test"));
        const auto admin = std::find_if(users.cbegin(), users.cend(), [](const User &u) {
            return u.id == QLatin1String("admin_1");
        });
        QVERIFY(admin != users.cend());
        QCOMPARE(admin->email, QStringLiteral("admin@velmo.test"));
        QCOMPARE(admin->role, UserRole::admin);
        QVERIFY(!admin->restaurantId);

        // One row naming no role fails the whole list.
        run(m_database->database(), QStringLiteral("UPDATE users SET role = ? WHERE id = ?"),
            {QStringLiteral("manager"), QStringLiteral("user_c")});
        // The unreadable row is not skipped. Leaving it out silently would show an incomplete list
        // of accounts as if it were complete.
        QVERIFY_THROWS_EXCEPTION(RecordError, auth->getAllUsers());
    }
};

// Runs with a QCoreApplication, which is enough for signals, settings and files, so the test needs
// no display.
QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
