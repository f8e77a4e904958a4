// The pairing code panel of the kiosk's maintenance screen: the code shown
// is one the kiosk accepts, in its display form, with its time left; it
// goes when its time is over, and the kiosk stops accepting the shown code
// when another one is made or the panel ends. On a real database file with
// a clock that moves only when told.

#include "platform/clock.h"
#include "screens/kiosk/pairing_code_controller.h"
#include "services/database/database_service.h"
#include "services/trust/pairing_codes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;

namespace {

// Drives a PairingCodeController on a temporary database and checks each shown code by consuming
// it through a separate PairingCodes object. Panel and checks meet only in the database and the
// global Clock, so a refusal proves the stored code is dead, not just hidden. Each case starts
// from this time with a new database file.
const QDateTime kStart(QDate(2026, 11, 3), QTime(8, 15));

} // namespace

class TestPairingCodePanel : public QObject
{
    Q_OBJECT

private:
    // The panel gets a raw pointer to the database, so it must die first. As a local of the test
    // function it does, before cleanup() runs.
    std::unique_ptr<PairingCodeController> makePanel()
    {
        auto panel = std::make_unique<PairingCodeController>();
        panel->setDatabase(m_database.get());
        return panel;
    }
    // Not a plain query: consume() uses the code up, so ask once per code, after the other checks.
    bool accepted(const QString &shown) { return PairingCodes(*m_database).consume(shown); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_database;
    ManualClock m_clock{kStart};

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The clock lives as long as the test object, so time advanced by the previous case has to
        // be undone here.
        m_clock.set(kStart);
        Clock::setInstance(&m_clock);
        m_database = std::make_unique<DatabaseService>(
            m_dir->filePath(QStringLiteral("restaurant_database.db")));
        m_database->initialize();
    }
    void cleanup()
    {
        Clock::setInstance(nullptr);
        // The database closes before its directory is deleted, as some platforms refuse to remove
        // open files.
        m_database.reset();
        m_dir.reset();
    }

    void showsACodeTheKioskAccepts()
    {
        auto panel = makePanel();
        QCOMPARE(panel->code(), QString());
        panel->make();
        static const QRegularExpression form(
            QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{4} [ABCDEFGHJKMNPQRSTUVWXYZ2-9]{4}$"));
        QVERIFY2(form.match(panel->code()).hasMatch(), qPrintable(panel->code()));
        QCOMPARE(panel->secondsLeft(), 120);
        QCOMPARE(panel->countdown(), QStringLiteral("2:00"));
        QCOMPARE(panel->error(), QString());
        QVERIFY(accepted(panel->code()));
    }

    // Seconds left are rounded up: after 300 ms, 119.7 s remain and show as 2:00; after 119999 ms
    // the last millisecond shows as 0:01. An empty countdown marks a row whose code is over.
    void countsDown_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("countdown");
        QTest::newRow("a moment") << qint64(300) << QStringLiteral("2:00");
        QTest::newRow("one second") << qint64(1000) << QStringLiteral("1:59");
        QTest::newRow("61 s") << qint64(61000) << QStringLiteral("0:59");
        QTest::newRow("last moment") << qint64(119999) << QStringLiteral("0:01");
        QTest::newRow("over") << qint64(120000) << QString();
        QTest::newRow("long over") << qint64(3600000) << QString();
    }

    void countsDown()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, countdown);
        auto panel = makePanel();
        panel->make();
        // Copied because the panel clears its own code on expiry, and the last check still needs
        // it.
        const QString shown = panel->code();
        // Created after make(), so only changes caused by refresh() are counted.
        QSignalSpy codeChanged(panel.get(), &PairingCodeController::codeChanged);

        m_clock.advance(elapsedMs);
        panel->refresh();
        const bool over = countdown.isEmpty();
        QCOMPARE(panel->code(), over ? QString() : shown);
        QCOMPARE(panel->isExpired(), over);
        QCOMPARE(codeChanged.count(), over ? 1 : 0);
        if (!over)
            QCOMPARE(panel->countdown(), countdown);
        else
            QCOMPARE(panel->secondsLeft(), 0);
        QCOMPARE(accepted(shown), !over);
    }

    void anotherCodeWithdrawsTheShownOne()
    {
        auto panel = makePanel();
        panel->make();
        const QString first = panel->code();
        m_clock.advance(30000);
        panel->make();
        const QString second = panel->code();
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        // A full time for the new one.
        QCOMPARE(panel->countdown(), QStringLiteral("2:00"));
        // The first code still had 90 of its 120 seconds, so this refusal comes from the second
        // make(), not from expiry.
        QVERIFY(!accepted(first));
        QVERIFY(accepted(second));
    }

    void closingThePanelWithdrawsItsCode()
    {
        auto panel = makePanel();
        panel->make();
        const QString shown = panel->code();
        // A code made elsewhere (velmo --pairing-code) is left alone.
        const QString other = PairingCodes(*m_database).make();
        // The clock has not moved, so only the panel's destruction can end the shown code.
        panel.reset();
        QVERIFY(!accepted(shown));
        QVERIFY(accepted(other));
    }
};

QTEST_GUILESS_MAIN(TestPairingCodePanel)
#include "tst_pairing_code_panel.moc"
