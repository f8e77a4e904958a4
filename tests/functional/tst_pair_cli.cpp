// `velmo --pair` as a process, without a display, against the real kiosk
// program listening on a loopback address of its own (port 8080, as --pair
// asks there): a code from `velmo --pairing-code` pairs the device once, the
// pairing file is owner-only and pins the kiosk's certificate, the kiosk's
// address is remembered and used by the next --pair; a used code, a kiosk
// device and a missing kiosk each exit 1 with the reason.

#include "services/network/kiosk_certificate.h"
#include "services/network/kiosk_pairing.h"
#include "support/test_process.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace velmo;

namespace {

// Used both as the address the kiosk listens on and as the one the device is told to contact, so
// the two cannot drift apart.
const QString kKioskAddress = QStringLiteral("127.0.0.151");

// The inherited role, id and listen address are removed before the test's own values go in, so the
// caller's shell cannot decide which device a run plays. An empty role leaves DEVICE_ROLE unset.
QProcessEnvironment consoleEnvironment(const QString &dataDir, const QString &role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "DEVICE_ROLE",
                             "DEVICE_ID", "VELMO_KIOSK_LISTEN"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
    environment.insert(QStringLiteral("VELMO_DATA_DIR"), dataDir);
    if (!role.isEmpty())
        environment.insert(QStringLiteral("DEVICE_ROLE"), role);
    return environment;
}

test::Run runVelmo(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return test::runProgram(QStringLiteral(VELMO_EXECUTABLE), arguments, environment);
}

// Asks a second, short-lived process for a code, using the running kiosk's data directory; that
// shared directory is what ties the code to that kiosk. Returns an empty string if the process
// fails.
QString newCode(const QString &kioskDir)
{
    const test::Run run = runVelmo({QStringLiteral("--pairing-code")},
                                   consoleEnvironment(kioskDir, QStringLiteral("kiosk")));
    // Only the last line counts, so earlier output does no harm: "note\n1234\n" is trimmed, cut at
    // the last line break and gives "1234".
    return run.exitCode == 0 ? run.out.trimmed().section(u'\n', -1).trimmed() : QString();
}

} // namespace

class TestPairCli : public QObject
{
    Q_OBJECT

private slots:
    // One long test, because the steps build on each other: the code must be unused at first, then
    // spent, and the address must be remembered before a run can leave it out.
    void pairsFromTheConsole()
    {
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        const QString kioskDir = dirs.filePath(QStringLiteral("kiosk"));
        const QString kitchenDir = dirs.filePath(QStringLiteral("kitchen"));

        QProcessEnvironment kioskEnvironment =
            test::lanKioskEnvironment(QStringLiteral("kiosk-cli"), kioskDir);
        kioskEnvironment.insert(QStringLiteral("VELMO_KIOSK_LISTEN"),
                                kKioskAddress + QStringLiteral(":8080"));
        kioskEnvironment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
        // Declared after the temporary directory, so if a check fails and the test returns early,
        // the process is destroyed before its data directory is deleted.
        QProcess kiosk;
        kiosk.setProcessEnvironment(kioskEnvironment);
        kiosk.start(QStringLiteral(VELMO_EXECUTABLE), {});
        QString kioskOutput;
        // The device can only connect once the kiosk listens, so the test waits up to 30 seconds
        // for that line. The output gathered meanwhile explains a failed start.
        QVERIFY2(
            !test::waitForLine(kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000)
                 .isEmpty(),
            qPrintable(kioskOutput));

        // A kiosk device is not paired.
        const QString code = newCode(kioskDir);
        QVERIFY(!code.isEmpty());
        // This refusal must not use up the code: the kitchen pairs with the same one next.
        test::Run run =
            runVelmo({QStringLiteral("--pair"), code, QStringLiteral("--kiosk"), kKioskAddress},
                     consoleEnvironment(kitchenDir, QStringLiteral("kiosk")));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("set DEVICE_ROLE")), qPrintable(run.out));

        // The kitchen, with the code as the kiosk shows it.
        QProcessEnvironment kitchen = consoleEnvironment(kitchenDir, QStringLiteral("kitchen"));
        // The device id becomes the name in the stored pairing, which is checked below.
        kitchen.insert(QStringLiteral("DEVICE_ID"), QStringLiteral("cuisine-1"));
        run = runVelmo({QStringLiteral("--pair"), code, QStringLiteral("--kiosk"), kKioskAddress},
                       kitchen);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Paired with the kiosk at ") + kKioskAddress),
                 qPrintable(run.out));
        const KioskPairingStore store(kitchenDir);
        const std::optional<KioskPairing> pairing = store.load();
        QVERIFY(pairing);
        QVERIFY2(!run.out.contains(pairing->token), "the token is never printed");
        QCOMPARE(pairing->role, QStringLiteral("kitchen"));
        QCOMPARE(pairing->name, QStringLiteral("cuisine-1"));
        // The pinned fingerprint is compared with the certificate in the kiosk's own directory.
        // Exactly one is expected there, so first() is surely the one meant.
        const QList<QSslCertificate> served =
            QSslCertificate::fromPath(KioskCertificate::certificatePath(kioskDir));
        QCOMPARE(served.size(), 1);
        QCOMPARE(pairing->certificateSha256, KioskCertificate::fingerprint(served.first()));
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(store.filePath()).constData(), &status), 0);
        // The mask drops the file type and keeps the permission bits: a regular file with mode
        // 0100600 gives 0600, read and write for the owner alone.
        QCOMPARE(int(status.st_mode & 0777), 0600);
        QCOMPARE(QSettings(kitchenDir + QStringLiteral("/settings.ini"), QSettings::IniFormat)
                     .value(QStringLiteral("kiosk/address"))
                     .toString(),
                 kKioskAddress);

        // The same code again: used.
        run = runVelmo({QStringLiteral("--pair"), code, QStringLiteral("--kiosk"), kKioskAddress},
                       kitchen);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("wrong, expired or used code")),
                 qPrintable(run.out));
        // A failed attempt must leave the existing pairing in place, so the device stays paired.
        QCOMPARE(store.load()->token, pairing->token);

        // A new code, no --kiosk: the remembered address.
        run = runVelmo({QStringLiteral("--pair"), newCode(kioskDir)}, kitchen);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("remembered kiosk at ") + kKioskAddress),
                 qPrintable(run.out));
        // Pairing again replaces the stored token; an unchanged one would mean that the new
        // pairing was not saved.
        QVERIFY(store.load()->token != pairing->token);

        // Nothing at the address given.
        run = runVelmo({QStringLiteral("--pair"), newCode(kioskDir), QStringLiteral("--kiosk"),
                        QStringLiteral("127.0.0.152")},
                       kitchen);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("No kiosk answers at 127.0.0.152")),
                 qPrintable(run.out));

        // Read before the process is killed, because afterwards it would no longer be running. The
        // check itself comes last, so the kiosk is ended whatever the result.
        const bool alive = kiosk.state() == QProcess::Running;
        test::killProcess(kiosk);
        QVERIFY2(alive, qPrintable(kioskOutput + QString::fromUtf8(kiosk.readAll())));
    }
};

QTEST_GUILESS_MAIN(TestPairCli)
#include "tst_pair_cli.moc"
