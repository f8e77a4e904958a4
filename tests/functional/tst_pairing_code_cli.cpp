// `velmo --pairing-code` as a process, without a display: it prints a
// pairing code as its last line and exits 0, and the code it printed is
// then good for one pairing on the same database file, as the running
// kiosk reads it.

#include "services/database/database_service.h"
#include "services/trust/pairing_codes.h"
#include "support/test_support.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QProcessEnvironment consoleEnvironment(const QString &dataDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "DEVICE_ROLE", "DEVICE_ID"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    return environment;
}

} // namespace

class TestPairingCodeCli : public QObject
{
    Q_OBJECT

private slots:
    void printsACodeGoodForOnePairing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList codes;
        for (int i = 0; i < 2; ++i) {
            const velmo::test::Run run = velmo::test::runProgram(QStringLiteral(VELMO_EXECUTABLE),
                                                                 {QStringLiteral("--pairing-code")},
                                                                 consoleEnvironment(dir.path()));
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
            const QString last = run.out.trimmed().section(u'\n', -1).trimmed();
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-HJKMNP-Z2-9]{4} [A-HJKMNP-Z2-9]{4}$"))
                         .match(last)
                         .hasMatch(),
                     qPrintable(run.out));
            codes << last;
        }
        QVERIFY(codes[0] != codes[1]);

        velmo::DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
        velmo::PairingCodes pairing(database);
        for (const QString &code : codes) {
            QVERIFY(pairing.consume(code));
            QVERIFY(!pairing.consume(code));
        }
    }
};

QTEST_GUILESS_MAIN(TestPairingCodeCli)
#include "tst_pairing_code_cli.moc"
