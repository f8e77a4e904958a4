// `velmo --pairing-code` as a process, without a display: it prints a
// pairing code as its last line and exits 0, and the code it printed is
// then good for one pairing on the same database file, as the running
// kiosk reads it.

#include "services/database/database_service.h"
#include "services/trust/pairing_codes.h"
#include "support/paired_client.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
            // Empty when the command failed.
            const QString code =
                velmo::test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), dir.path());
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-HJKMNP-Z2-9]{4} [A-HJKMNP-Z2-9]{4}$"))
                         .match(code)
                         .hasMatch(),
                     qPrintable(code));
            codes << code;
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
