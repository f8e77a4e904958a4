// The kiosk's pairing codes: their form, single use, time of validity, what
// the file keeps of them (a hash, never the code), and codes made by another
// connection to the same file. Every case works on a real database file in
// a temporary directory with a clock that moves only when told.

#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/trust/pairing_codes.h"
#include "support/sql_helpers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;

namespace {

// Exercises PairingCodes directly: codes go in through make() and come out through consume(), with
// the table read by SQL where the stored rows themselves matter. Each case gets its own directory,
// clock and DatabaseService, and time passes only through advance(), so expiry can be checked to
// the millisecond. Most cases never call initialize() themselves; make() has to work on a service
// that was only constructed.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0));

} // namespace

class PairingCodesTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_unique<ManualClock>(kStart);
        Clock::setInstance(m_clock.get());
        m_database = std::make_unique<DatabaseService>(path());
    }
    // The clock is detached before it is destroyed, or Clock would keep a dangling pointer. The
    // directory goes last, once the database file in it is closed.
    void cleanup()
    {
        m_database.reset();
        Clock::setInstance(nullptr);
        m_clock.reset();
        m_dir.reset();
    }

    void codesAreEightCharactersOfTheAlphabet()
    {
        PairingCodes codes(*m_database);
        const QRegularExpression form(QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{8}$"));
        // A repeated code would leave the set smaller than 50. With 31 characters in 8 places, a
        // chance repeat among 50 codes is about one in 700 million.
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString code = codes.make();
            QVERIFY2(form.match(code).hasMatch(), qPrintable(code));
            seen.insert(code);
        }
        // Drawn at random, not from a sequence that repeats.
        QCOMPARE(seen.size(), 50);
    }

    void displayFormIsTwoGroupsOfFour()
    {
        QCOMPARE(PairingCodes::displayForm(QStringLiteral("K7PMQ2XD")),
                 QStringLiteral("K7PM Q2XD"));
        // Lower case and a dash are normalised before grouping, so text that is already grouped is
        // not split in the wrong places.
        QCOMPARE(PairingCodes::displayForm(QStringLiteral("k7pm-q2xd")),
                 QStringLiteral("K7PM Q2XD"));
    }

    // The code is known only at run time, so rows hold markers that the test replaces with a form
    // of the fresh code. The empty row matches no marker and is passed on as it is.
    void typedFormsAreAccepted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // "%1" is the code as made.
        QTest::newRow("as made") << "%1" << true;
        QTest::newRow("lower case") << "%lower" << true;
        QTest::newRow("as shown") << "%shown" << true;
        QTest::newRow("dashes and spaces") << "%dashed" << true;
        QTest::newRow("one character less") << "%short" << false;
        QTest::newRow("one character more") << "%long" << false;
        QTest::newRow("empty") << "" << false;
    }
    void typedFormsAreAccepted()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        PairingCodes codes(*m_database);
        const QString code = codes.make();
        QString text = typed;
        // For a code K7PMQ2XD, the dashed form is " K7-PMQ - 2XD ": separators at both ends, in a
        // row and away from the middle. The long form adds a letter of the alphabet, so only its
        // length can get it refused.
        if (typed == QLatin1String("%1"))
            text = code;
        else if (typed == QLatin1String("%lower"))
            text = code.toLower();
        else if (typed == QLatin1String("%shown"))
            text = PairingCodes::displayForm(code);
        else if (typed == QLatin1String("%dashed"))
            text = u' ' + code.left(2) + u'-' + code.mid(2, 3) + QStringLiteral(" - ") +
                   code.mid(5) + u' ';
        else if (typed == QLatin1String("%short"))
            text = code.left(7);
        else if (typed == QLatin1String("%long"))
            text = code + u'A';
        QCOMPARE(codes.consume(text), accepted);
    }

    void aCodeIsUsedOnce()
    {
        PairingCodes codes(*m_database);
        const QString first = codes.make();
        const QString second = codes.make();
        QVERIFY(codes.consume(first));
        QVERIFY(!codes.consume(first));
        // Another spelling of a used code must not count as a fresh one.
        QVERIFY(!codes.consume(first.toLower()));
        // The other code is untouched.
        QVERIFY(codes.consume(second));
    }

    void aCodeNeverMadeIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // Correct in form, so it is refused only because no such code is stored.
        QTest::newRow("well formed") << "ABCDEFGH";
        // Characters left out of the alphabet, as they read like others.
        QTest::newRow("zero") << "ABCDEFG0";
        QTest::newRow("letter O") << "ABCDEFGO";
        QTest::newRow("one") << "ABCDEFG1";
        QTest::newRow("letter I") << "ABCDEFGI";
        // Eight characters long like a real code, so length alone does not rule it out.
        QTest::newRow("SQL") << "' OR 1=1";
        QTest::newRow("accented") << QString::fromUtf8("ABCDEFGÉ");
    }
    void aCodeNeverMadeIsRefused()
    {
        QFETCH(QString, typed);
        PairingCodes codes(*m_database);
        const QString made = codes.make();
        QVERIFY(!codes.consume(typed));
        // Nothing else was used up by it.
        QVERIFY(codes.consume(made));
    }

    void aCodeIsValidForItsTimeOnly_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at once") << qint64(0) << true;
        // The end is exclusive: one millisecond before kValidSeconds the code still passes, and at
        // exactly kValidSeconds it is refused.
        QTest::newRow("just before the end")
            << qint64(PairingCodes::kValidSeconds * 1000 - 1) << true;
        QTest::newRow("at the end") << qint64(PairingCodes::kValidSeconds * 1000) << false;
        QTest::newRow("an hour later") << qint64(3600 * 1000) << false;
    }
    void aCodeIsValidForItsTimeOnly()
    {
        QFETCH(qint64, afterMs);
        QFETCH(bool, accepted);
        PairingCodes codes(*m_database);
        const QString code = codes.make();
        m_clock->advance(afterMs);
        QCOMPARE(codes.consume(code), accepted);
    }

    void theFileKeepsAHashOnly()
    {
        PairingCodes codes(*m_database);
        const QString code = codes.make();
        sql::Connection &db = m_database->database();
        // Selecting all columns means that one added later is searched for the code too.
        const auto rows = test::rows(db, QStringLiteral("SELECT * FROM pairing_codes"));
        QCOMPARE(rows.size(), 1);
        for (const QVariant &value : rows.first()) {
            // The search ignores case because consume() accepts lower case as well, so a
            // lower-case copy would be just as usable.
            const QString text = value.toString();
            QVERIFY2(!text.contains(code, Qt::CaseInsensitive), qPrintable(text));
        }
        // The expiry is stored in milliseconds since the epoch, counted from the Clock's time when
        // the code was made.
        QCOMPARE(rows.first().value(QStringLiteral("expires_at")).toLongLong(),
                 kStart.toMSecsSinceEpoch() + PairingCodes::kValidSeconds * 1000);
    }

    // The two first codes are never consumed, so only the third make() can remove them. The clock
    // stands exactly at their end, which already counts as expired here, as it does in consume().
    // The one row left is the third code.
    void expiredCodesAreRemovedByTheNextCode()
    {
        PairingCodes codes(*m_database);
        codes.make();
        codes.make();
        m_clock->advance(PairingCodes::kValidSeconds * 1000);
        codes.make();
        QCOMPARE(test::scalar(m_database->database(),
                              QStringLiteral("SELECT COUNT(*) FROM pairing_codes"))
                     .toInt(),
                 1);
    }

    void aCodeOfAnotherConnectionIsAccepted()
    {
        // Another program on the same file (`velmo --pairing-code` beside
        // the running kiosk).
        m_database->initialize();
        QString code;
        {
            // The inner scope destroys the second service before the code is consumed, so the code
            // has to reach the first connection through the file. Both services read the same
            // Clock, so they agree on the expiry.
            DatabaseService other(path());
            code = PairingCodes(other).make();
        }
        PairingCodes codes(*m_database);
        QVERIFY(codes.consume(code));
        QVERIFY(!codes.consume(code));
    }

    void theTableIsAddedToAFileWithoutIt()
    {
        m_database->initialize();
        test::run(m_database->database(), QStringLiteral("DROP TABLE pairing_codes"));
        // Reset first, because the assignment alone would open the new connection while the old
        // one was still open.
        m_database.reset();
        m_database = std::make_unique<DatabaseService>(path());
        PairingCodes codes(*m_database);
        // One round trip shows that the missing table is back and usable for both writing and
        // reading.
        QVERIFY(codes.consume(codes.make()));
        // Dropping the table does not change the version recorded in the file, so the table has to
        // come back even when that number is already current.
        QCOMPARE(m_database->database().userVersion(), schema::kVersion);
    }

private:
    // Shared by init() and the cases that open the file again, so that all of them reach the same
    // database. Valid only while m_dir is set.
    QString path() const { return m_dir->filePath(QStringLiteral("restaurant_database.db")); }

    // Members are destroyed in reverse order, so this order also releases the database before the
    // clock and the directory, as cleanup() does.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
};

QTEST_GUILESS_MAIN(PairingCodesTest)
#include "tst_pairing_codes.moc"
