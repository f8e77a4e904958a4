// Where the first accounts are made: the program's start (its self-test) on
// the kiosk, on a staff device never given a kiosk, and on staff devices
// given one, by a remembered address or a pairing, which keep no password
// of their own.

#include "services/database/sqlite.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts from the caller's whole environment, so paths and library settings still reach the
// program, then overrides or removes what could make a run depend on the machine. An empty role
// removes DEVICE_ROLE instead of setting it to an empty string, so that row runs with no role
// given at all.
QProcessEnvironment environmentFor(const QString &dataDir, const QString &role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The addresses from here down are all loopback ones. Port 0 in the listen address asks the
    // system for a free port, so a port already in use on the machine does not matter.
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    environment.insert(QStringLiteral("VELMO_PRINTER_PROBE_ADDRESSES"),
                       QStringLiteral("127.0.0.200"));
    environment.insert(QStringLiteral("VELMO_NETWORK_QUICK_ADDRESSES"),
                       QStringLiteral("127.0.0.110"));
    environment.insert(QStringLiteral("VELMO_KIOSK_LISTEN"), QStringLiteral("127.0.0.1:0"));
    environment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    // Inherited from the shell running the tests, this would otherwise reach the program.
    environment.remove(QStringLiteral("DEVICE_ID"));
    if (role.isEmpty())
        environment.remove(QStringLiteral("DEVICE_ROLE"));
    else
        environment.insert(QStringLiteral("DEVICE_ROLE"), role);
    return environment;
}

// Replaces any earlier content, and a short write counts as failure. The QFile closes on return,
// so its buffer is flushed before the program is started on the directory.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The user names of the users table; none when there is no table.
QStringList userNames(const QString &databaseFile)
{
    velmo::sql::Connection db(databaseFile);
    // SQLite refuses to prepare a SELECT on a missing table, so the catalogue is asked first. An
    // empty result therefore means either no table or a table without rows.
    auto table = db.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'users'"));
    if (!table.step())
        return {};
    auto users = db.prepare(QStringLiteral("SELECT username FROM users ORDER BY username"));
    QStringList names;
    while (users.step())
        names << users.row().value(QStringLiteral("username")).toString();
    return names;
}

} // namespace

// Each test prepares a data directory, runs the real program on it with --self-test, then judges
// by what is left there: the users table and initial_passwords.txt. The first test takes a fresh
// directory per row; the second carries one directory through three runs, so its steps depend on
// their order.
class TestStaffAccountsStart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this by the _data suffix and runs the test once per row. Column names and
    // types must match the QFETCH lines there.
    void firstAccountsAreMadeOnlyWhereSignInChecksThem_data()
    {
        QTest::addColumn<QString>("role");
        // What the device was given before its start: "" (nothing),
        // "address" (a remembered kiosk address) or "pairing" (a pairing
        // file).
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("seeds");

        QTest::newRow("kiosk") << ""
                               << "" << true;
        // Same given address as the kitchen row below but the opposite result: on a kiosk, a
        // remembered address does not stop the seeding.
        QTest::newRow("kiosk with an address") << "kiosk"
                                               << "address" << true;
        QTest::newRow("kitchen never given a kiosk") << "kitchen"
                                                     << "" << true;
        QTest::newRow("kitchen with a remembered kiosk") << "kitchen"
                                                         << "address" << false;
        QTest::newRow("admin paired with a kiosk") << "admin"
                                                   << "pairing" << false;
    }

    void firstAccountsAreMadeOnlyWhereSignInChecksThem()
    {
        QFETCH(QString, role);
        QFETCH(QString, given);
        QFETCH(bool, seeds);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // With "" neither file is written and the program starts on an empty directory.
        if (given == QLatin1String("address"))
            QVERIFY(writeFile(dir.filePath(QStringLiteral("settings.ini")),
                              "[kiosk]\naddress=127.0.0.1\n"));
        // The 64 characters match the length of a SHA-256 digest in hex.
        if (given == QLatin1String("pairing"))
            QVERIFY(writeFile(dir.filePath(QStringLiteral("kiosk_pairing.json")),
                              R"({"token": "t0k3n", "deviceId": "device_1",)"
                              R"( "certificateSha256": ")" +
                                  QByteArray(64, 'a') +
                                  R"(", "role": "admin", "name": "Caisse",)"
                                  R"( "pairedAt": "2026-05-01T08:00:00"})"));

        const velmo::test::Run run = velmo::test::runProgram(QStringLiteral(VELMO_EXECUTABLE),
                                                             {QStringLiteral("--self-test")},
                                                             environmentFor(dir.path(), role));
        // Checked before the files, since a program that failed early would also leave no accounts
        // and could pass for an unseeded device.
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

        const QString passwords = dir.filePath(QStringLiteral("initial_passwords.txt"));
        const QStringList names = userNames(dir.filePath(QStringLiteral("restaurant_database.db")));
        if (seeds) {
            QVERIFY(QFile::exists(passwords));
            QCOMPARE(names.size(), 4);
        } else {
            QVERIFY2(!QFile::exists(passwords), qPrintable(run.out));
            // Holds whether the table is absent or merely empty.
            QCOMPARE(names, QStringList());
            QVERIFY(!run.out.contains(QStringLiteral("initial_passwords")));
        }
    }

    // A staff device that held accounts of its own before it was given a
    // kiosk keeps its table as it is: even emptied, it is not seeded again.
    void accountsFromBeforeAreLeftAlone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QProcessEnvironment environment =
            environmentFor(dir.path(), QStringLiteral("kitchen"));
        // No kiosk is given yet, so this run seeds four accounts, like the "kitchen never given a
        // kiosk" row.
        const velmo::test::Run first = velmo::test::runProgram(
            QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--self-test")}, environment);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        const QString database = dir.filePath(QStringLiteral("restaurant_database.db"));
        const QStringList before = userNames(database);
        QCOMPARE(before.size(), 4);
        const QString passwords = dir.filePath(QStringLiteral("initial_passwords.txt"));
        // With the first run's file gone, one found later can only come from a later run.
        QVERIFY(QFile::remove(passwords));

        // Given a kiosk since, with one account of its own left.
        {
            // The inner scope ends this connection before the program opens the same database.
            velmo::sql::Connection db(database);
            db.exec(QStringLiteral("DELETE FROM users WHERE username <> 'admin'"));
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("settings.ini")),
                          "[kiosk]\naddress=127.0.0.1\n"));
        const velmo::test::Run second = velmo::test::runProgram(
            QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--self-test")}, environment);
        QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
        // Seeding again would show up as more names than the one left, or as a new password file.
        QCOMPARE(userNames(database), QStringList{QStringLiteral("admin")});
        QVERIFY(!QFile::exists(passwords));

        {
            // Removes the rows but keeps the table, so the third run meets an empty users table
            // rather than a missing one.
            velmo::sql::Connection db(database);
            db.exec(QStringLiteral("DELETE FROM users"));
        }
        const velmo::test::Run third = velmo::test::runProgram(
            QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--self-test")}, environment);
        QVERIFY2(third.exitCode == 0, qPrintable(third.out + third.err));
        QCOMPARE(userNames(database), QStringList());
        QVERIFY(!QFile::exists(passwords));
    }
};

QTEST_GUILESS_MAIN(TestStaffAccountsStart)
#include "tst_staff_accounts_start.moc"
