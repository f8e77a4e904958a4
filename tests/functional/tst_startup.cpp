// The program as a process: its help, its self-test per role, and a start
// that cannot open the database.

#include "services/database/sqlite.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using velmo::test::Run;

// Starts the program as a child process and checks its console options, its self-test and its
// failing starts by exit code, printed text and the files left behind. Each test takes a fresh
// temporary directory and an environment from baseEnvironment, which some then change for their
// case. Across the tests, 0 means success, 1 a start that failed and 2 a command line that was
// refused. Tests that look into the database open it only after a run has created it.
Run runVelmo(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return velmo::test::runProgram(QStringLiteral(VELMO_EXECUTABLE), arguments, environment);
}

QProcessEnvironment baseEnvironment(const QString &dataDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    environment.insert(QStringLiteral("VELMO_PRINTER_PROBE_ADDRESSES"),
                       QStringLiteral("127.0.0.200"));
    environment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    environment.remove(QStringLiteral("DEVICE_ROLE"));
    environment.remove(QStringLiteral("DEVICE_ID"));
    return environment;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void helpListsOptionsAndEnvironment()
    {
        QTemporaryDir dir;
        const Run run = runVelmo({QStringLiteral("--help")}, baseEnvironment(dir.path()));
        QCOMPARE(run.exitCode, 0);
        for (const char *word :
             {"--self-test", "DEVICE_ROLE", "DEVICE_ID", "KIOSK_MODE", "VELMO_DATA_DIR",
              "VELMO_SCAN_SUBNETS", "VELMO_PRINTER_PROBE_ADDRESSES"})
            QVERIFY2(run.out.contains(QLatin1String(word)), word);
    }

    // Options that open no window work on a machine without any display.
    void consoleOptionsNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("DEVICE_ROLE");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0
                            << QStringLiteral("--self-test");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("velmo ");
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << QStringLiteral("velmo ");
        QTest::newRow("if-empty alone")
            << QStringList{QStringLiteral("--if-empty")} << 2 << QStringLiteral("--import-menu");
    }

    void consoleOptionsNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        QProcessEnvironment environment = baseEnvironment(dir.path());
        // This has to follow baseEnvironment, which sets the offscreen platform. With all three
        // names gone, nothing tells Qt where to draw.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
        const Run run = runVelmo(arguments, environment);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // Both streams are searched together, so the test does not fix which one carries the text.
        QVERIFY2((run.out + run.err).contains(printed), qPrintable(run.out + run.err));
    }

    // A start prints where its database is once, and one line when the
    // window is ready.
    void startPrintsDatabaseOnceAndWindowReady()
    {
        QTemporaryDir dir;
        const Run run = runVelmo({QStringLiteral("--self-test")}, baseEnvironment(dir.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QString file = dir.filePath(QStringLiteral("restaurant_database.db"));
        // Counts the full path anywhere in the output, so a line naming a file whose name merely
        // begins with it would count as well.
        QCOMPARE(run.out.count(file), 1);
        QCOMPARE(run.out.count(QStringLiteral("Window ready: ")), 1);
    }

    // A start step that fails says why on the splash instead of turning on
    // "Initialisation en cours..." for ever.
    void failedStartShowsItsReasonOnTheSplash()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment = baseEnvironment(dir.path());
        // The first run must succeed, because it creates the tables that the block below tampers
        // with.
        QCOMPARE(runVelmo({QStringLiteral("--self-test")}, environment).exitCode, 0);
        {
            // Something else holds the audit table's name.
            velmo::sql::Connection db(dir.filePath(QStringLiteral("restaurant_database.db")));
            db.exec(QStringLiteral("DROP TABLE audit_log"));
            // Tables and indexes share one set of names in SQLite, so a table called audit_log can
            // no longer be created, not even with IF NOT EXISTS. The drop has to come first, or
            // this statement would itself fail on the taken name.
            db.exec(QStringLiteral("CREATE INDEX audit_log ON orders (id)"));
        }
        const Run run = runVelmo({QStringLiteral("--self-test")}, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("Start-up failed: ")), qPrintable(run.out));
        // The first section keeps what follows the marker, the second cuts that at the end of its
        // line. If the marker was not printed the result is empty and the next check fails.
        const QString shown = run.out.section(QStringLiteral("self-test: the splash shows: "), 1)
                                  .section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(shown.startsWith(QStringLiteral("Démarrage impossible / ")), qPrintable(run.out));
        QVERIFY2(shown.contains(QStringLiteral("audit_log")), qPrintable(shown));
        QVERIFY(!run.out.contains(QStringLiteral("Initialisation en cours")));
    }

    void selfTestCreatesDatabaseFile()
    {
        QTemporaryDir dir;
        // Neither level exists yet, so the program must create both.
        const QString dataDir = dir.filePath(QStringLiteral("nested/data"));
        QProcessEnvironment environment = baseEnvironment(dataDir);
        environment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("admin"));
        const Run run = runVelmo({QStringLiteral("--self-test")}, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(QStringLiteral("self-test passed: role \"admin\"")));
        QVERIFY(run.out.contains(dataDir + QStringLiteral("/restaurant_database.db")));
        QVERIFY(QFile::exists(dataDir + QStringLiteral("/restaurant_database.db")));
    }

    // A first start on a new data directory, seen from outside: four accounts
    // with Argon2id hashes, one start-up audit entry with the device id, and
    // the generated passwords and the maintenance PIN only in the owner-only
    // file.
    void firstStartLeavesAccountsAndAuditEntry()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment = baseEnvironment(dir.path());
        environment.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("kiosk-7"));
        const Run run = runVelmo({QStringLiteral("--self-test")}, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));

        velmo::sql::Connection db(dir.filePath(QStringLiteral("restaurant_database.db")));
        auto users = db.prepare(QStringLiteral("SELECT username, password_hash FROM users"));
        QStringList names;
        while (users.step()) {
            names << users.row().value(QStringLiteral("username")).toString();
            QVERIFY(users.row()
                        .value(QStringLiteral("password_hash"))
                        .toString()
                        .startsWith(QStringLiteral("$argon2id$")));
        }
        QCOMPARE(names.size(), 4);
        auto audit = db.prepare(QStringLiteral("SELECT action, device_id FROM audit_log"));
        QVERIFY(audit.step());
        QCOMPARE(audit.row().value(QStringLiteral("action")).toString(),
                 QStringLiteral("systemStartup"));
        QCOMPARE(audit.row().value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("kiosk-7"));
        QVERIFY(!audit.step());

        const QString passwordsPath = dir.filePath(QStringLiteral("initial_passwords.txt"));
        QFile passwordsFile(passwordsPath);
        QVERIFY(passwordsFile.open(QIODevice::ReadOnly));
        QCOMPARE(passwordsFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QStringList passwords;
        QStringList pins;
        for (const QByteArray &line : passwordsFile.readAll().split('\n')) {
            if (line.startsWith("Code PIN de maintenance : "))
                pins << QString::fromUtf8(line.mid(26));
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (line.startsWith('#') || fields.size() != 2)
                continue;
            passwords << QString::fromUtf8(fields[1]);
        }
        QCOMPARE(passwords.size(), 4);
        // The kiosk's maintenance PIN, with them and nowhere else either.
        QCOMPARE(pins.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{6}$")).match(pins.constFirst()).hasMatch(),
                 qPrintable(pins.constFirst()));
        passwords << pins;
        QVERIFY(run.out.contains(passwordsPath));
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        for (const QString &password : passwords) {
            QVERIFY(!run.out.contains(password) && !run.err.contains(password));
            for (const QString &name : files) {
                if (name == QLatin1String("initial_passwords.txt"))
                    continue;
                QFile other(dir.filePath(name));
                QVERIFY(other.open(QIODevice::ReadOnly));
                QVERIFY2(!other.readAll().contains(password.toUtf8()), qPrintable(name));
            }
        }
    }

    void unopenableDatabaseStopsWithReason()
    {
        QTemporaryDir dir;
        // The data directory's place is taken by a file.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        // An empty file in this place makes it impossible to create the directory, even for root,
        // whom missing permissions would not stop.
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const Run run = runVelmo({QStringLiteral("--self-test")}, baseEnvironment(blocked));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("Cannot open the database")), qPrintable(run.out));
        // The run must not report success after giving its reason.
        QVERIFY(!run.out.contains(QStringLiteral("self-test passed")));
    }

    void badOptionIsRefused()
    {
        QTemporaryDir dir;
        const Run run = runVelmo({QStringLiteral("--no-such-option")}, baseEnvironment(dir.path()));
        // The same code as for --if-empty without --import-menu: the command line is refused.
        QCOMPARE(run.exitCode, 2);
    }
};

// Any window belongs to the child process, so a QCoreApplication is enough here.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
