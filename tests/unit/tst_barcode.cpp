// Barcode scanning: scanner detection from the recorded Windows command
// output and from a recorded Linux list of input devices, the saved
// scanner, scan periods and their time-out, waiting for one code, the test
// code, and the capture of keyboard-emulating scanners from key presses with
// time stamps.

#include "platform/clock.h"
#include "platform/process_runner.h"
#include "platform/settings_store.h"
#include "services/barcode/barcode_service.h"
#include "support/test_support.h"
#include "widgets/scan_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

// Aborts the whole run when the file is missing, because an empty result would look like a listing
// without scanners and let some tests pass for the wrong reason.
QByteArray recorded(const QString &relative)
{
    QFile file(test::dataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(relative));
    return file.readAll();
}

// What the actions installed on the service received.
struct Receiver
{
    QStringList codes;
    QStringList errors;

    // Both actions capture this, so the receiver must stay at its address for as long as the
    // service may call them. Installing a second receiver replaces the actions of the first.
    void install(BarcodeService &service)
    {
        service.setOnBarcodeScanned([this](const QString &code) { codes.append(code); });
        service.setOnError([this](const QString &message) { errors.append(message); });
    }
};

// Records the key presses that reach it.
class KeyRecorder : public QObject
{
public:
    QList<int> keys;

protected:
    // Only notes the key. The base class returns false, so the event continues to the window as if
    // no filter were there.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        return QObject::eventFilter(watched, event);
    }
};

// Works for ASCII only, where Qt's key codes equal the character codes of capitals, digits and
// punctuation: 'b' gives Key_A + 1, '7' gives Key_0 + 7 and '-' gives 0x2D, which is Key_Minus.
int keyFor(QChar character)
{
    if (character == QLatin1Char('\n'))
        return Qt::Key_Return;
    if (character.isLetter())
        return Qt::Key_A + (character.toUpper().unicode() - 'A');
    if (character.isDigit())
        return Qt::Key_0 + (character.unicode() - '0');
    return character.unicode(); // Qt's key codes for ASCII punctuation
}

} // namespace

// The tests share one window, one process runner, one settings file and one running key time.
// init() resets the runner, the saved scanner and the recorded keys, while m_time only moves
// forward. Each test makes its own service.
class TestBarcode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BarcodeService>
    makeService(DeviceListing listing = DeviceListing::windowsCommands)
    {
        // The listing is set explicitly, so the detection tests behave the same on whichever
        // platform they run. Commands go to m_runner, which answers from recordings.
        auto service = std::make_unique<BarcodeService>(&m_runner);
        service->setDetectionListing(listing);
        return service;
    }

    // One key press sent to the window as the platform would, at `time` ms.
    // True when the press did not reach the window (the capture took it).
    bool press(int key, const QString &text, quint64 time,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        event.setTimestamp(time);
        // Whether the press was taken is read from the window's recorder: an unchanged count
        // afterwards means that the event was stopped before it got there.
        const int before = m_windowKeys.keys.size();
        QCoreApplication::sendEvent(&m_window, &event);
        // The release follows 1 ms later, as with a real key. KeyRecorder ignores releases, so it
        // does not disturb the count.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        release.setTimestamp(time + 1);
        QCoreApplication::sendEvent(&m_window, &release);
        return m_windowKeys.keys.size() == before;
    }

    // Types `typed` ('\n' for Enter); the gap before each key is taken
    // from `gaps` in turn (the last one repeats).
    void type(const QString &typed, const QList<int> &gaps)
    {
        for (int i = 0; i < typed.size(); ++i) {
            // The gap is added before the key is sent. With gaps {500, 500, 10}, the first two
            // keys each come after 500 ms and all later ones after 10 ms. The list must not be
            // empty, as the index would then be -1.
            m_time += gaps.at(std::min<qsizetype>(i, gaps.size() - 1));
            const QChar c = typed.at(i);
            // Qt reports a carriage return as the text of the Enter key, not a line feed.
            const QString text = c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c);
            // A scanner that emulates a keyboard presses Shift before a capital. This extra press
            // has no text and the same time stamp as the letter, and it must not break the burst.
            if (c.isUpper())
                press(Qt::Key_Shift, QString(), m_time, Qt::ShiftModifier);
            press(keyFor(c), text, m_time, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }

    // The services hold a pointer to this runner. As a member it outlives the service that each
    // test creates.
    RecordedProcessRunner m_runner;
    QTemporaryDir m_dataDir;
    QWindow m_window;
    KeyRecorder m_windowKeys;
    // Never reset, so time stamps do not run backwards from one test to the next. It starts above
    // zero because an event with time stamp 0 counts as having none, see
    // eventsWithoutTimeStampsUseTheClock.
    quint64 m_time = 1'000'000;

    // Taken from the service itself, so that recordings are stored under exactly the command it
    // will run. theWindowsCommandAsWritten pins the text separately.
    const QString kPowershell = BarcodeService::detectionProgram();
    const QStringList kPowershellArguments = BarcodeService::detectionArguments();

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        m_window.installEventFilter(&m_windowKeys);
    }

    void init()
    {
        // The store is shared by the whole process. Pointing it at a temporary file keeps the
        // tests away from the user's settings, and removing the key stops one test's saved scanner
        // from being loaded by the next.
        SettingsStore::instance().reopen(m_dataDir.filePath(QStringLiteral("settings.ini")));
        SettingsStore::instance().remove(QStringLiteral("default_scanner"));
        m_runner.clear();
        m_windowKeys.keys.clear();
    }

    // Moves the shared store off the temporary file, whose directory is deleted along with the
    // test object.
    void cleanupTestCase() { SettingsStore::instance().reopen(); }

    // --- Detection ---------------------------------------------------------

    void theWindowsCommandAsWritten()
    {
        // Literal text on purpose: the other tests compare the command only with itself, so they
        // would not notice a change in it.
        QCOMPARE(kPowershell, QStringLiteral("powershell"));
        QCOMPARE(kPowershellArguments,
                 (QStringList{"-Command",
                              "Get-WmiObject -Class Win32_PnPEntity | Where-Object {$_.Name -like "
                              "\"*barcode*\" -or $_.Name -like \"*scanner*\" -or $_.DeviceID "
                              "-like \"*HID*\"} | Select-Object Name, DeviceID"}));
    }

    void windowsListing_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("recorded listing")
            << recorded("barcode/powershell_scanners.txt")
            << QStringList{
                   "HID Keyboard Device                       "
                   "HID\\VID_05E0&PID_1200&MI_00\\7&2A8E4C3&0&0000",
                   "Honeywell Barcode Scanner                 USB\\VID_0C2E&PID_0B61\\14223B0F5C",
                   "HID-compliant mouse                       "
                   "HID\\VID_046D&PID_C077\\7&3A1B2C3&0&0000",
                   "Canon LiDE 300 Document Scanner           USB\\VID_04A9&PID_1913\\5&2F3A&0&2",
                   "HID-compliant touch screen                "
                   "HID\\VID_222A&PID_0001&COL01\\7&1E4F&0&0000"};
        QTest::newRow("recorded listing without a scanner")
            << recorded("barcode/powershell_no_scanners.txt") << QStringList{};
        // "Khidmat" contains "hid" in small letters only and is dropped, while "sCaNnEr" matches
        // in mixed case. The result also shows that line ends and surrounding spaces are trimmed.
        QTest::newRow("HID is matched in capitals only, scanner and barcode in any case")
            << QByteArray("Khidmat pad   ACPI\\KHD0001\r\nBARCODE Reader   USB\\1\r\n"
                          "  sCaNnEr  \r\n")
            << QStringList{"BARCODE Reader   USB\\1", "sCaNnEr"};
    }

    void windowsListing()
    {
        QFETCH(QByteArray, output);
        m_runner.recordOutput(kPowershell, kPowershellArguments, output);
        auto service = makeService();
        // waitFor runs an event loop until the coroutine finishes, and QTEST compares its result
        // with the "expected" column of the current row.
        QTEST(QCoro::waitFor(service->getAvailableScanners()), "expected");
        // One query must run the command exactly once, with the program and arguments unchanged.
        QCOMPARE(m_runner.calls().size(), 1);
        QCOMPARE(m_runner.calls().at(0).program, kPowershell);
        QCOMPARE(m_runner.calls().at(0).arguments, kPowershellArguments);
    }

    void windowsCommandFailures()
    {
        auto service = makeService();
        // The output lists five devices but the exit code is 1, so the listing has to be
        // discarded. A failing exit code gives an empty list, just as a command that cannot start
        // does.
        m_runner.recordOutput(kPowershell, kPowershellArguments,
                              recorded("barcode/powershell_scanners.txt"), 1);
        QVERIFY(QCoro::waitFor(service->getAvailableScanners()).isEmpty());

        m_runner.clear(); // nothing recorded: powershell cannot be started
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Failed to detect barcode scanners: .+"));
        QVERIFY(QCoro::waitFor(service->getAvailableScanners()).isEmpty());
    }

    void linuxInputDevices()
    {
        QTemporaryDir root;
        // The recorded list is copied to the same relative path that it has below the root of a
        // Linux system, so the service reads it with only the root exchanged.
        QVERIFY(QDir().mkpath(root.filePath("proc/bus/input")));
        QVERIFY(QFile::copy(test::dataPath("barcode/proc_bus_input_devices.txt"),
                            root.filePath("proc/bus/input/devices")));
        auto service = makeService(DeviceListing::linuxSystemFiles);
        service->setSystemRoot(root.path());
        const QStringList expected{
            "Symbol Technologies, Inc, 2008 Symbol Bar Code Scanner    usb-0000:00:14.0-2/input0",
            "Logitech USB Optical Mouse    usb-0000:00:14.0-3/input0",
            "ELAN9008:00 04F3:2A4F    i2c-ELAN9008:00",
            "serial barcode reader    /devices/virtual/input/input9"};
        QCOMPARE(QCoro::waitFor(service->getAvailableScanners()), expected);
        // On this path the devices come from files, so no process may be started.
        QVERIFY(m_runner.calls().isEmpty());

        // A root without the device file is a failure to detect, not an empty list of devices: it
        // is logged, and the caller still gets an empty result.
        service->setSystemRoot(root.filePath("nowhere"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Failed to detect barcode scanners: .+"));
        QVERIFY(QCoro::waitFor(service->getAvailableScanners()).isEmpty());
    }

    // --- Initialization and the saved scanner -------------------------------

    void initializeListensWhenAScannerIsFound()
    {
        m_runner.recordOutput(kPowershell, kPowershellArguments,
                              recorded("barcode/powershell_scanners.txt"));
        // The saved value has two lines. The log message expected below shows the first line only,
        // while the stored value must keep both.
        SettingsStore::instance().setValue("default_scanner",
                                           "Honeywell Barcode Scanner   USB\\X\nsecond line");
        auto service = makeService();
        QSignalSpy listening(service.get(), &BarcodeService::listeningChanged);
        QTest::ignoreMessage(
            QtInfoMsg, "Loaded saved scanner configuration: Honeywell Barcode Scanner   USB\\X");
        // Five is the number of entries expected from the same recording in windowsListing_data.
        QTest::ignoreMessage(QtInfoMsg, "Found 5 barcode scanner(s)");
        QVERIFY(QCoro::waitFor(service->initialize()));
        QVERIFY(service->isListening());
        // Initializing again succeeds as well but changes nothing: listeningChanged was emitted
        // only for the first call.
        QVERIFY(QCoro::waitFor(service->initialize()));
        QCOMPARE(listening.size(), 1);
        // The saved value is only read.
        QCOMPARE(SettingsStore::instance().value("default_scanner").toString(),
                 QStringLiteral("Honeywell Barcode Scanner   USB\\X\nsecond line"));
    }

    void initializeWithoutScanners_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("nothing matches") << 0;
        QTest::newRow("the command fails") << 1;
    }

    void initializeWithoutScanners()
    {
        QFETCH(int, exitCode);
        // The two rows differ only in the exit code. A command that ran and matched nothing and a
        // command that failed must both leave the service not listening.
        m_runner.recordOutput(kPowershell, kPowershellArguments,
                              recorded("barcode/powershell_no_scanners.txt"), exitCode);
        auto service = makeService();
        QVERIFY(!QCoro::waitFor(service->initialize()));
        QVERIFY(!service->isListening());
    }

    void configuredScannerIsSaved()
    {
        auto service = makeService();
        const QString description = QStringLiteral("HID Keyboard Device   HID\\VID_05E0\nmore");
        QTest::ignoreMessage(QtInfoMsg, "Scanner configured: HID Keyboard Device   HID\\VID_05E0");
        service->setConfiguredScanner(description);
        // Opening the file again makes the next read come from disk, so the check covers what was
        // really written. The second line must survive even though the log shows only the first.
        SettingsStore::instance().reopen(m_dataDir.filePath(QStringLiteral("settings.ini")));
        QCOMPARE(SettingsStore::instance().value("default_scanner").toString(), description);
    }

    // --- Scan periods -------------------------------------------------------

    void aSecondStartKeepsTheFirstTimeOut()
    {
        auto service = makeService();
        QCOMPARE(service->scanTimeout(), 10000);
        // -1 stands for no open scan period, so that it cannot be confused with a period that has
        // 0 ms left.
        QCOMPARE(service->remainingScanTime(), -1);
        service->startScanning();
        const int afterFirst = service->remainingScanTime();
        QVERIFY2(afterFirst > 0 && afterFirst <= 10000, qPrintable(QString::number(afterFirst)));
        // Sleeps without running the event loop, just to let time pass. If 10000 ms were left
        // before, about 9970 remain now, and a restart by the second call would bring the value
        // back up.
        QThread::msleep(30);
        service->startScanning();
        // Restarted, the time left would be back near 10 s.
        QVERIFY2(service->remainingScanTime() < afterFirst,
                 qPrintable(QString::number(service->remainingScanTime())));
        service->stopScanning();
        QCOMPARE(service->remainingScanTime(), -1);
    }

    void theTimeOutEndsTheScanPeriodOnce()
    {
        auto service = makeService();
        service->setScanTimeout(150);
        Receiver receiver;
        receiver.install(*service);
        QSignalSpy timedOut(service.get(), &BarcodeService::timedOut);
        QSignalSpy scanning(service.get(), &BarcodeService::scanningChanged);
        service->startScanning();
        // The second start must not add a second timer. Otherwise the time-out would be reported
        // twice, or the period would be opened twice.
        service->startScanning();
        QVERIFY(service->isScanning());
        QVERIFY(timedOut.wait(5000));
        QVERIFY(!service->isScanning());
        QCOMPARE(receiver.errors, QStringList{"Scan timeout - no barcode detected"});
        QVERIFY(receiver.codes.isEmpty());
        // Twice the time-out of 150 ms, which gives a surplus timer the chance to fire before the
        // signals are counted.
        QTest::qWait(300);
        QCOMPARE(timedOut.size(), 1);
        QCOMPARE(scanning.size(), 2); // opened, closed
    }

    void stoppingCancelsTheTimeOut()
    {
        auto service = makeService();
        service->setScanTimeout(100);
        Receiver receiver;
        receiver.install(*service);
        QSignalSpy timedOut(service.get(), &BarcodeService::timedOut);
        service->startScanning();
        service->stopScanning();
        service->stopScanning(); // also without an open period
        // Three times the time-out of 100 ms, so a timer that was still running after the stop
        // would show up here.
        QTest::qWait(300);
        QCOMPARE(timedOut.size(), 0);
        QVERIFY(receiver.errors.isEmpty());
        // A new period can be opened afterwards.
        service->startScanning();
        QVERIFY(timedOut.wait(5000));
    }

    void testCodeIgnoresTheScanPeriod()
    {
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        QSignalSpy scanned(service.get(), &BarcodeService::scanned);
        // No scan period was opened. The test code still reaches the installed action, the signal
        // and lastCode().
        service->simulateBarcodeScan();
        QCOMPARE(receiver.codes, QStringList{"1234567890123"});
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(scanned.at(0).at(0).toString(), QStringLiteral("1234567890123"));
        QCOMPARE(service->lastCode(), QStringLiteral("1234567890123"));

        // An empty function removes the action. The service has to check for that, since calling
        // an empty std::function throws.
        service->setOnBarcodeScanned({});
        service->simulateBarcodeScan(); // no action installed: only the signal
        QCOMPARE(scanned.size(), 2);
    }

    // --- Waiting for one code -----------------------------------------------

    void waitForScanTimesOutAndRestoresTheActions()
    {
        auto service = makeService();
        service->setScanTimeout(150);
        Receiver before;
        before.install(*service);
        // The wait opens its own scan period and puts its own actions in place of the installed
        // ones. That is why the time-out comes back as an empty optional and the earlier receiver
        // hears neither code nor error.
        const std::optional<QString> code = QCoro::waitFor(service->waitForScan());
        QVERIFY(!code.has_value());
        QVERIFY(!service->isScanning());
        QVERIFY(before.codes.isEmpty());
        QVERIFY(before.errors.isEmpty());

        // The earlier actions are back.
        service->simulateBarcodeScan();
        QCOMPARE(before.codes, QStringList{"1234567890123"});
        // Both actions must have been restored: the code checked above covers the first, and this
        // time-out covers the error action.
        QSignalSpy timedOut(service.get(), &BarcodeService::timedOut);
        service->startScanning();
        QVERIFY(timedOut.wait(5000));
        QCOMPARE(before.errors, QStringList{"Scan timeout - no barcode detected"});
    }

    void waitForScanYieldsTheCode()
    {
        auto service = makeService();
        Receiver before;
        before.install(*service);
        // The zero timer fires only once waitFor runs its event loop, when waitForScan has already
        // installed its actions. Called directly before the wait, the code would have gone to the
        // earlier receiver.
        QTimer::singleShot(0, service.get(), [&service] {
            service->simulateBarcodeScan();
            service->simulateBarcodeScan(); // a wait completes once
        });
        const std::optional<QString> code = QCoro::waitFor(service->waitForScan());
        QCOMPARE(code, std::optional<QString>(QStringLiteral("1234567890123")));
        QVERIFY(!service->isScanning());
        // The second code was sent before the wait's caller could continue. It must be dropped and
        // not handed to the earlier receiver.
        QVERIFY(before.codes.isEmpty());
        service->simulateBarcodeScan();
        QCOMPARE(before.codes.size(), 1);
    }

    // Staff's test wait ended early (their screen closed), and a wait
    // overtaken by a customer's scanner dialog, which keeps its actions and
    // its scan period.
    void waitForScanCancelledOrOvertaken()
    {
        auto service = makeService();
        Receiver before;
        before.install(*service);
        // Cancelling gives the same empty result as a time-out. The elapsed time tells them apart:
        // under 5 s, while the default time-out is 10 s.
        QTimer::singleShot(0, service.get(), [&service] { service->cancelWaitForScan(); });
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(QCoro::waitFor(service->waitForScan()), std::optional<QString>());
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY(!service->isScanning());
        service->simulateBarcodeScan();
        QCOMPARE(before.codes.size(), 1);
        service->cancelWaitForScan(); // no wait: nothing happens

        Receiver customer;
        QTimer::singleShot(0, service.get(), [&] {
            // The new owner installs its actions while the wait is still pending and then cancels
            // the wait. The wait must notice that the actions are no longer its own, and neither
            // restore the earlier ones nor close the period.
            customer.install(*service);
            service->startScanning();
            service->cancelWaitForScan();
        });
        QCOMPARE(QCoro::waitFor(service->waitForScan()), std::optional<QString>());
        QVERIFY(service->isScanning());
        service->simulateBarcodeScan();
        QCOMPARE(customer.codes, QStringList{"1234567890123"});
        // Still the one code from the first half: the earlier receiver was not put back over the
        // customer's actions.
        QCOMPARE(before.codes.size(), 1);
    }

    void waitForScanTakesAScannedCode()
    {
        auto service = makeService();
        // The keys are sent from inside the wait's event loop, 8 ms apart, so the wait is
        // completed by the real key capture and not by the test code.
        QTimer::singleShot(0, this, [this] { type(QStringLiteral("4006381333931\n"), {8}); });
        QCOMPARE(QCoro::waitFor(service->waitForScan()),
                 std::optional<QString>(QStringLiteral("4006381333931")));
        // The capture is tied to the scan period, and the end of the wait closes that period, so
        // later typing goes unwatched.
        QVERIFY(!service->keyboardCapture()->isActive());
    }

    // --- Keyboard-emulating scanners ----------------------------------------

    void keyboardWedge_data()
    {
        // The rows rest on the defaults checked in thresholdsAreProperties: keys belong to one
        // burst when at most 50 ms apart, and a code needs at least four characters. Each gap
        // stands before its key, so the first one separates the burst from earlier typing.
        QTest::addColumn<QString>("typed"); // '\n' is Enter
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<QStringList>("codes");

        QTest::newRow("fast burst and Enter") << "5449000000996\n"
                                              << QList<int>{10} << QStringList{"5449000000996"};
        QTest::newRow("slow typing and Enter") << "12345\n" << QList<int>{150} << QStringList{};
        QTest::newRow("a quick typist is still too slow") << "12345\n"
                                                          << QList<int>{80} << QStringList{};
        QTest::newRow("burst without Enter") << "5449000000996" << QList<int>{10} << QStringList{};
        QTest::newRow("Enter alone") << "\n" << QList<int>{10} << QStringList{};
        QTest::newRow("shorter than four") << "123\n" << QList<int>{5} << QStringList{};
        QTest::newRow("exactly four") << "1234\n" << QList<int>{5} << QStringList{"1234"};
        // The ninth gap belongs to Enter. Eight digits arrive as a burst, but Enter follows 300 ms
        // later and so no longer completes it.
        QTest::newRow("pause before Enter")
            << "54490000\n"
            << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 300} << QStringList{};
        // '1' comes 500 ms after '9' and starts a new burst, so the digit typed by hand does not
        // end up at the front of the code.
        QTest::newRow("a person's key, then a scan")
            << "91234567\n"
            << QList<int>{500, 500, 10} << QStringList{"1234567"};
        // The 200 ms gap stands before '4'. "123" is discarded, and the remaining "4567" is just
        // long enough to count.
        QTest::newRow("a pause inside a burst splits it")
            << "1234567\n"
            << QList<int>{10, 10, 10, 200, 10} << QStringList{"4567"};
        // The second Enter comes after 400 ms with nothing collected and yields no code. The next
        // scan begins only 10 ms after it, which shows that a lone Enter does not become part of
        // the following burst.
        QTest::newRow("two scans") << "11112222\n\n33334444\n"
                                   << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 400, 10}
                                   << QStringList{"11112222", "33334444"};
        // Equal characters from separate presses are a valid code. Only presses flagged as
        // auto-repeat are ignored, see otherKeysBreakABurst.
        QTest::newRow("repeated characters") << "0000000\n"
                                             << QList<int>{3} << QStringList{"0000000"};
        QTest::newRow("capitals typed with Shift") << "PROMO-2024\n"
                                                   << QList<int>{6} << QStringList{"PROMO-2024"};
    }

    void keyboardWedge()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, gaps);
        QFETCH(QStringList, codes);
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        QSignalSpy scanned(service.get(), &BarcodeService::scanned);
        service->startScanning();
        type(typed, gaps);
        QCOMPARE(receiver.codes, codes);
        // The signal and the installed action must report the same number of codes, including
        // none.
        QCOMPARE(scanned.size(), codes.size());
        if (!codes.isEmpty())
            QCOMPARE(service->lastCode(), codes.last());
        QVERIFY(service->isScanning()); // only the time-out or an owner ends it
    }

    void nothingIsCapturedOutsideAScanPeriod()
    {
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        type(QStringLiteral("5449000000996\n"), {5});
        QVERIFY(receiver.codes.isEmpty());
        // The window received the Enter as well, so without a scan period even a fast burst passes
        // through untouched.
        QCOMPARE(m_windowKeys.keys.last(), int(Qt::Key_Return));

        // Opening and closing a period must leave the capture switched off again.
        service->startScanning();
        service->stopScanning();
        type(QStringLiteral("5449000000996\n"), {5});
        QVERIFY(receiver.codes.isEmpty());
    }

    void onlyTheCompletingEnterIsTaken()
    {
        auto service = makeService();
        service->startScanning();
        // A long gap, so that the Enter below cannot be joined to keys sent by an earlier test.
        m_time += 1000;
        QVERIFY(!press(Qt::Key_Return, "\r", m_time)); // Enter alone reaches the window
        for (const QChar c : QStringLiteral("978020137962")) {
            m_time += 4;
            // Characters cannot be held back, because nobody knows yet whether they are a scan or
            // a person typing. Only Enter settles that, so only Enter can be withheld.
            QVERIFY(!press(keyFor(c), QString(c), m_time)); // characters pass through
        }
        m_time += 4;
        // The keypad's Enter has its own key code in Qt and must complete a code just as Return
        // does.
        QVERIFY(press(Qt::Key_Enter, "\r", m_time)); // the completing Enter is taken
        QCOMPARE(service->lastCode(), QStringLiteral("978020137962"));
    }

    void aPressSentOnToItemsCountsOnce()
    {
        // Qt delivers a key press to its window, then the same event to the
        // focused item and its parents: only the window's delivery counts.
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        service->startScanning();
        // Plain objects stand in for the focused item and its parent. Each key is sent three times
        // with the same time stamp, and if every delivery counted, the code would begin with
        // "777333".
        QObject item;
        QObject parentItem;
        for (const QChar c : QStringLiteral("73513537\n")) {
            m_time += 5;
            const bool enter = c == QLatin1Char('\n');
            QKeyEvent event(QEvent::KeyPress, keyFor(c), Qt::NoModifier,
                            enter ? QStringLiteral("\r") : QString(c));
            event.setTimestamp(m_time);
            QCoreApplication::sendEvent(&m_window, &event);
            QCoreApplication::sendEvent(&item, &event);
            QCoreApplication::sendEvent(&parentItem, &event);
        }
        QCOMPARE(receiver.codes, QStringList{"73513537"});
    }

    void otherKeysBreakABurst()
    {
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        service->startScanning();
        type(QStringLiteral("123456"), {5});
        m_time += 5;
        // Backspace arrives within the allowed interval, so only the kind of key can end the
        // burst. Afterwards just "78" is left, which is too short. If the key were merely skipped,
        // the code would be "12345678".
        press(Qt::Key_Backspace, QStringLiteral("\b"), m_time);
        type(QStringLiteral("78\n"), {5});
        QVERIFY(receiver.codes.isEmpty());
        // Auto-repeat of a held key is not a burst either.
        for (int i = 0; i < 8; ++i) {
            m_time += 5;
            // The last argument marks the press as auto-repeat. Eight such presses 5 ms apart
            // would otherwise be fast and long enough for a code once Enter follows.
            QKeyEvent event(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1", true);
            event.setTimestamp(m_time);
            QCoreApplication::sendEvent(&m_window, &event);
        }
        type(QStringLiteral("\n"), {5});
        QVERIFY(receiver.codes.isEmpty());
    }

    void eventsWithoutTimeStampsUseTheClock()
    {
        ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        // The clock is global to the process, so it has to be taken out again before this local
        // object goes out of scope.
        Clock::setInstance(&clock);
        auto service = makeService();
        Receiver receiver;
        receiver.install(*service);
        service->startScanning();
        const auto typeAt = [&](const QString &typed, int gap) {
            for (const QChar c : typed) {
                // Time passes only through this call. The events carry time stamp 0, so the
                // capture has to measure the gap on the clock.
                clock.advance(gap);
                const bool enter = c == QLatin1Char('\n');
                QKeyEvent event(QEvent::KeyPress, keyFor(c), Qt::NoModifier,
                                enter ? QStringLiteral("\r") : QString(c));
                QCOMPARE(event.timestamp(), quint64(0));
                QCoreApplication::sendEvent(&m_window, &event);
            }
        };
        // 120 ms between keys is above the limit of 50 ms, so nothing is reported. The same digits
        // at 7 ms give exactly one code, with nothing left over from the slow attempt.
        typeAt(QStringLiteral("24681357\n"), 120);
        QVERIFY(receiver.codes.isEmpty());
        typeAt(QStringLiteral("24681357\n"), 7);
        Clock::setInstance(nullptr);
        QCOMPARE(receiver.codes, QStringList{"24681357"});
    }

    void thresholdsAreProperties()
    {
        auto service = makeService();
        KeyboardWedgeCapture *capture = service->keyboardCapture();
        QCOMPARE(capture->maximumKeyInterval(), 50);
        QCOMPARE(capture->minimumLength(), 4);
        // With 200 ms allowed, the 150 ms gaps that keyboardWedge_data rejects now form a burst.
        // The five digits then fail only on the new minimum of six, and the six digits pass.
        capture->setMaximumKeyInterval(200);
        capture->setMinimumLength(6);
        Receiver receiver;
        receiver.install(*service);
        service->startScanning();
        type(QStringLiteral("12345\n"), {150});
        type(QStringLiteral("123456\n"), {150});
        QCOMPARE(receiver.codes, QStringList{"123456"});
    }

    // The scanner dialog's session: codes and the time-out reach it while it
    // is open; once closed, its actions (still installed) do nothing, and a
    // later opener's actions replace them.
    void scanSessionHearsOnlyWhileOpen()
    {
        auto service = makeService();
        service->setScanTimeout(150);
        ScanSession session;
        session.setService(service.get());
        QSignalSpy codes(&session, &ScanSession::codeScanned);
        QSignalSpy failures(&session, &ScanSession::scanFailed);

        session.open();
        QVERIFY(service->isScanning());
        // A code does not close the period, so the time-out awaited further down still arrives for
        // this same opening.
        service->simulateBarcodeScan();
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().first().toString(), QStringLiteral("1234567890123"));

        QVERIFY(failures.wait(5000));
        QCOMPARE(failures.first().first().toString(),
                 QStringLiteral("Scan timeout - no barcode detected"));
        QVERIFY(!service->isScanning());
        // The time-out closed the scan period but not the session. Retrying opens a new period
        // without another call to open().
        session.retry();
        QVERIFY(service->isScanning());

        session.close();
        QVERIFY(!service->isScanning());
        // The closed session's actions are still installed on the service. This code and the 150
        // ms time-out within the wait of 400 ms both reach them, and neither may be passed on as a
        // signal.
        service->simulateBarcodeScan();
        service->startScanning();
        QTest::qWait(400);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(failures.size(), 1);

        {
            ScanSession gone;
            gone.setService(service.get());
            // This session is destroyed while still open. Its end must close the scan period, and
            // the action it leaves behind must cope with the session being gone.
            gone.open();
        }
        QVERIFY(!service->isScanning());
        service->simulateBarcodeScan(); // the destroyed session's action: harmless

        ScanSession later;
        later.setService(service.get());
        QSignalSpy laterCodes(&later, &ScanSession::codeScanned);
        later.open();
        service->simulateBarcodeScan();
        QCOMPARE(laterCodes.size(), 1);
        // The first session still exists, but the later one replaced its actions, so its count
        // stays at one.
        QCOMPARE(codes.size(), 1);
    }
};

// The test needs a GUI application, because it creates a QWindow and sends key events to it.
QTEST_MAIN(TestBarcode)
#include "tst_barcode.moc"
