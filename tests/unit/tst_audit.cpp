// The audit trail: the start-up and order entries with their details, entries
// written within one millisecond, and failures that are printed and dropped
// (or, when the table cannot be created at start, reach the caller). Every
// case works on a real database file in a temporary directory with a clock
// that stands still.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace velmo;

namespace {

// The 123 milliseconds are deliberate test data: an id or timestamp cut to whole seconds would no
// longer match. The date and time are taken as local time, so the epoch value behind the ids
// depends on the machine's zone, and expected ids are derived from kNow instead of being written
// out.
const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0, 0, 123));

// Standard output of the process, captured into a file while the object
// lives.
class OutputCapture
{
public:
    // Works on the file descriptor, so it catches whatever writes to standard output, through
    // stdio or not. The file is emptied first, and the old target is kept in m_saved for finish()
    // to put back.
    explicit OutputCapture(const QString &path) : m_path(path)
    {
        // Text still waiting in the stdio buffer belongs to the old target; without this flush it
        // would end up in the capture file.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // From here descriptor 1 refers to the file itself, so the extra descriptor can be closed.
        dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Puts standard output back even when a failed QVERIFY or an exception leaves the scope before
    // finish() was called.
    ~OutputCapture() { finish(); }

    // Ends the capture and returns what was written. It may be called again, as the destructor
    // does: the restoring is then skipped and the file is merely read once more. A file that
    // cannot be opened gives an empty result.
    QByteArray finish()
    {
        if (m_saved >= 0) {
            // Must come before the descriptor is switched back, or the buffered end of the
            // captured text would go to the real output and be missing from the file.
            std::fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_path;
    // -1 means there is no redirection left to undo.
    int m_saved = -1;
};

// Reads the whole table in rowid order, which is the order of insertion here because the tests
// delete no single rows. Cases can therefore address an entry by its position, with the start-up
// entry at 0.
QList<QVariantMap> entries(sql::Connection &db)
{
    sql::Statement s = db.prepare(QStringLiteral(
        "SELECT id, action, user_id, device_id, details, timestamp FROM audit_log ORDER BY rowid"));
    QList<QVariantMap> result;
    while (s.step())
        result.append(s.row());
    return result;
}

QJsonObject detailsOf(const QVariantMap &entry)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(entry.value(QStringLiteral("details")).toString().toUtf8(), &error);
    // Broken details come back as an object with a marker key and the raw text, so a comparison
    // fails and shows what was stored.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {{QStringLiteral("<not a JSON object>"),
                 entry.value(QStringLiteral("details")).toString()}};
    return document.object();
}

// The id expected for the first entry written offset milliseconds after kNow. Later entries in
// that same millisecond carry a suffix such as _1, which the callers append.
QString msId(qint64 offset = 0)
{
    return QStringLiteral("audit_") + QString::number(kNow.toMSecsSinceEpoch() + offset);
}

} // namespace

// Qt Test runs the private slots as test cases; a slot ending in _data supplies the rows for the
// case of the same name, and init() and cleanup() surround every row.
class TestAudit : public QObject
{
    Q_OBJECT

private:
    // Gives the same path throughout one case, so a second DatabaseService built on it opens the
    // same file.
    QString databaseFile() const
    {
        return m_dir->filePath(QStringLiteral("restaurant_database.db"));
    }

    // Declared before the database so that it is destroyed after it, the same order cleanup()
    // follows.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_database;
    ManualClock m_clock{kNow};

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_database = std::make_unique<DatabaseService>(databaseFile());
        // The clock object is shared by all cases, so time advanced by an earlier one has to be
        // undone.
        m_clock.set(kNow);
        Clock::setInstance(&m_clock);
    }

    void cleanup()
    {
        // The database is released before the directory, so that the file is no longer in use when
        // the directory is deleted.
        Clock::setInstance(nullptr);
        m_database.reset();
        m_dir.reset();
    }

    void startupEntry()
    {
        AuditService audit(*m_database);
        QCOMPARE(audit.deviceId(), QStringLiteral("unknown"));
        QCOMPARE(audit.userId(), QStringLiteral("system"));

        // The accented letter checks that text survives both the plain column and the JSON in
        // details.
        audit.initialize(QStringLiteral("device_kiosk-entrée"));
        QCOMPARE(audit.deviceId(), QStringLiteral("device_kiosk-entrée"));
        const QList<QVariantMap> rows = entries(m_database->database());
        QCOMPARE(rows.size(), 1);
        const QVariantMap &entry = rows.constFirst();
        QCOMPARE(entry.value(QStringLiteral("id")).toString(), msId());
        QCOMPARE(entry.value(QStringLiteral("action")).toString(), QStringLiteral("systemStartup"));
        QCOMPARE(entry.value(QStringLiteral("user_id")).toString(), QStringLiteral("system"));
        QCOMPARE(entry.value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("device_kiosk-entrée"));
        QCOMPARE(detailsOf(entry), QJsonObject({{QStringLiteral("deviceId"),
                                                 QStringLiteral("device_kiosk-entrée")}}));
        QCOMPARE(entry.value(QStringLiteral("timestamp")).toString(), iso_time::format(kNow));

        // A later start on the same file keeps the table and adds its entry.
        m_clock.advance(5000);
        // Opened while m_database still holds the file. The clock is 5000 ms further on, so the
        // second start-up entry does not share its millisecond with the first.
        DatabaseService again(databaseFile());
        AuditService restarted(again);
        restarted.initialize(QStringLiteral("device_2"));
        QCOMPARE(entries(again.database()).size(), 2);
    }

    // The entries written for an order: its creation with its total, and a
    // kitchen ticket that could not be printed, each with its own details.
    void orderEntries_data()
    {
        // The action serves twice: it selects the method to call and is the text expected in the
        // table.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("details");

        const QString orderId = QStringLiteral("order_1717243201623");
        // 12.5 has an exact binary form, so the stored price can be compared for equality.
        QTest::newRow("order created") << "orderCreated"
                                       << QJsonObject{{QStringLiteral("orderId"), orderId},
                                                      {QStringLiteral("totalPrice"), 12.5}};
        QTest::newRow("kitchen ticket not printed")
            << "printFailed" << QJsonObject{{QStringLiteral("orderId"), orderId}};
    }

    void orderEntries()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, details);

        AuditService audit(*m_database);
        audit.initialize(QStringLiteral("kiosk-A"));
        // Moves the order entry out of the start-up entry's millisecond, so its id is the plain
        // msId(1500) without a suffix.
        m_clock.advance(1500);
        const QString orderId = details.value(QStringLiteral("orderId")).toString();
        if (action == QLatin1String("orderCreated"))
            audit.logOrderCreated(orderId, details.value(QStringLiteral("totalPrice")).toDouble());
        else
            audit.logPrintFailed(orderId);

        const QList<QVariantMap> rows = entries(m_database->database());
        QCOMPARE(rows.size(), 2);
        const QVariantMap &entry = rows.at(1);
        QCOMPARE(entry.value(QStringLiteral("id")).toString(), msId(1500));
        QCOMPARE(entry.value(QStringLiteral("action")).toString(), action);
        QCOMPARE(entry.value(QStringLiteral("user_id")).toString(), QStringLiteral("system"));
        QCOMPARE(entry.value(QStringLiteral("device_id")).toString(), QStringLiteral("kiosk-A"));
        const QJsonObject stored = detailsOf(entry);
        // Compares whole objects, so a surplus key fails too, such as a totalPrice on a ticket
        // that was not printed.
        QCOMPARE(stored, details);
        // A number stays a number, not its text.
        if (details.contains(QStringLiteral("totalPrice")))
            QVERIFY(stored.value(QStringLiteral("totalPrice")).isDouble());
        QCOMPARE(entry.value(QStringLiteral("timestamp")).toString(),
                 iso_time::format(kNow.addMSecs(1500)));
    }

    // Entries within one millisecond are all kept, each with its own id.
    void entriesInOneMillisecondAreAllStored()
    {
        AuditService audit(*m_database);
        QByteArray printed;
        {
            // Failures are only printed, never thrown, so the output has to be captured to notice
            // one.
            OutputCapture capture(m_dir->filePath(QStringLiteral("console.txt")));
            audit.initialize(QStringLiteral("kiosk-A"));
            audit.logOrderCreated(QStringLiteral("order_1"), 3.0);
            audit.logOrderCreated(QStringLiteral("order_2"), 4.0);
            // The suffix count starts afresh with a new millisecond: the four ids are base,
            // base_1, base_2 and then base + 1 with no suffix.
            m_clock.advance(1);
            audit.logOrderCreated(QStringLiteral("order_3"), 5.0);
            printed = capture.finish();
        }
        QVERIFY2(!printed.contains("Failed to log audit entry"), printed.constData());

        const QList<QVariantMap> rows = entries(m_database->database());
        QStringList ids;
        for (const QVariantMap &row : rows)
            ids.append(row.value(QStringLiteral("id")).toString());
        QCOMPARE(ids, QStringList({msId(), msId() + QStringLiteral("_1"),
                                   msId() + QStringLiteral("_2"), msId(1)}));
        // Ties the suffix to the right entry: position 2, with _2, is the second order because the
        // start-up entry took the plain id.
        QCOMPARE(detailsOf(rows.at(2)).value(QStringLiteral("orderId")).toString(),
                 QStringLiteral("order_2"));
    }

    // Another program on the machine wrote an entry with the id this one
    // would use: the entry takes the next free id instead of being lost.
    void idTakenByAnotherWriter()
    {
        AuditService audit(*m_database);
        audit.initialize(QStringLiteral("kiosk-A")); // audit_<ms>
        m_clock.advance(10);
        {
            // Inserted past the audit service, which therefore cannot know of this id from its own
            // calls. The block ends the statement's life before the service writes.
            sql::Statement insert = m_database->database().prepare(
                QStringLiteral("INSERT INTO audit_log (id, action, user_id, device_id, details, "
                               "timestamp) VALUES (?, 'systemStartup', 'system', 'kitchen-B', "
                               "'{}', ?)"));
            insert.bindAll({msId(10), iso_time::format(m_clock.now())});
            insert.run();
        }
        audit.logOrderCreated(QStringLiteral("order_9"), 9.0);

        const QList<QVariantMap> rows = entries(m_database->database());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).value(QStringLiteral("id")).toString(),
                 msId(10) + QStringLiteral("_1"));
        // The device tells this entry from the inserted one, which carries kitchen-B.
        QCOMPARE(rows.at(2).value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("kiosk-A"));
    }

    void failedEntryIsPrintedAndDropped_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::newRow("database cannot open") << "unopenable";
        QTest::newRow("table dropped") << "dropped";
        QTest::newRow("audit_log is a view") << "view";
    }

    // Each breakage strikes at its own moment: the view stands before initialize(), the table is
    // dropped after it, and the unopenable database is never initialized because that call would
    // throw.
    void failedEntryIsPrintedAndDropped()
    {
        QFETCH(QString, breakage);
        std::unique_ptr<DatabaseService> database;
        if (breakage == QLatin1String("unopenable")) {
            // Its directory would have to be made inside a plain file.
            QFile blocker(m_dir->filePath(QStringLiteral("not-a-directory")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            database = std::make_unique<DatabaseService>(
                m_dir->filePath(QStringLiteral("not-a-directory/restaurant_database.db")));
        } else {
            database = std::make_unique<DatabaseService>(databaseFile());
            if (breakage == QLatin1String("view")) {
                // The view offers every column of the table, so reading would work, but SQLite
                // refuses to insert into a view that has no trigger for it.
                database->database().exec(
                    QStringLiteral("CREATE VIEW audit_log AS SELECT 1 AS id, 2 AS action, 3 AS "
                                   "user_id, 4 AS device_id, 5 AS details, 6 AS timestamp"));
            }
        }

        AuditService audit(*database);
        if (breakage == QLatin1String("dropped")) {
            audit.initialize(QStringLiteral("kiosk-A"));
            database->database().exec(QStringLiteral("DROP TABLE audit_log"));
        } else if (breakage == QLatin1String("view")) {
            // The table "exists", so the start goes on; its entry is dropped.
            OutputCapture capture(m_dir->filePath(QStringLiteral("start.txt")));
            // This failure goes to its own file and is not among the two counted below.
            audit.initialize(QStringLiteral("kiosk-A"));
            QVERIFY(capture.finish().startsWith("Failed to log audit entry: "));
        }

        QByteArray printed;
        {
            // Both calls must also return normally; an exception from either would fail the case.
            OutputCapture capture(m_dir->filePath(QStringLiteral("console.txt")));
            audit.logOrderCreated(QStringLiteral("order_1"), 12.5);
            audit.logAction(AuditAction::orderCreated, {{QStringLiteral("orderId"), 2}});
            printed = capture.finish();
        }
        // One line per dropped entry (the test runner may add its own lines).
        QList<QByteArray> failures;
        for (const QByteArray &line : printed.split('\n')) {
            if (line.startsWith("Failed to log audit entry: "))
                failures.append(line);
        }
        QCOMPARE(failures.size(), 2);
        // A line longer than the prefix shows that a reason follows it. The cast avoids comparing
        // a signed size with an unsigned one.
        for (const QByteArray &line : failures)
            QVERIFY2(line.size() > int(qstrlen("Failed to log audit entry: ")), line.constData());
    }

    void initializeFailsWhenTheTableCannotBeCreated_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::newRow("index named audit_log") << "index";
        QTest::newRow("database cannot open") << "unopenable";
    }

    void initializeFailsWhenTheTableCannotBeCreated()
    {
        QFETCH(QString, breakage);
        std::unique_ptr<DatabaseService> database;
        if (breakage == QLatin1String("index")) {
            database = std::make_unique<DatabaseService>(databaseFile());
            // SQLite keeps tables and indexes in one namespace, and an index of that name makes
            // CREATE TABLE fail even with IF NOT EXISTS, whereas a view does not.
            database->database().exec(
                QStringLiteral("CREATE INDEX audit_log ON orders (created_at)"));
        } else {
            QFile blocker(m_dir->filePath(QStringLiteral("not-a-directory")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            database = std::make_unique<DatabaseService>(
                m_dir->filePath(QStringLiteral("not-a-directory/restaurant_database.db")));
        }
        AuditService audit(*database);
        // Building the service on a broken database must not throw; the error is expected from
        // initialize() alone.
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, audit.initialize(QStringLiteral("kiosk-A")));
    }
};

// Runs the cases without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
