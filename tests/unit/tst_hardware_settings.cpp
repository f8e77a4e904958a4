// The hardware settings page's controller against the real receipt and
// scanner services: fake ESC/POS printers on loopback addresses of 127.0.79.x
// (port 9100 like real printers; the Quick tests of the page use 127.0.80.x),
// the scanner candidates read from an input-device list under a temporary
// system root, and the settings store on a file of its own. Printer detection
// only ever probes loopback addresses here.

#include "escpos_decoder.h"
#include "fakes/fake_escpos_printer.h"
#include "platform/settings_store.h"
#include "screens/kiosk/hardware_settings_controller.h"
#include "services/barcode/barcode_service.h"
#include "services/database/database_service.h"
#include "services/network/kiosk_server.h"
#include "services/printing/printer_discovery_service.h"
#include "services/printing/receipt_service.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

using namespace velmo;
using velmo::test::FakeEscPosPrinter;

namespace {

// The tests write and read the store under these two names directly, so they have to be the names
// the controller uses. init() removes both, which is why a test may assume that nothing is saved
// until it stores a value itself.
const QString kPrinterKey = QStringLiteral("default_printer");
const QString kScannerKey = QStringLiteral("default_scanner");

// Four loopback addresses standing for the four usual printer addresses,
// in the same order.
const QStringList kProbes{QStringLiteral("127.0.79.200"), QStringLiteral("127.0.79.100"),
                          QStringLiteral("127.0.79.201"), QStringLiteral("127.0.79.101")};

QString label(const QString &address, int port = 9100)
{
    return QStringLiteral("Imprimante Réseau (%1:%2)").arg(address).arg(port);
}

// One block of the Linux list of input devices.
QString inputDevice(const QString &bus, const QString &name, const QString &phys)
{
    // The empty line at the end closes the block, so several results can be joined with + to form
    // a longer list, as kTwoScanners does. The three texts are filled in by one arg() call, so a
    // percent sign inside a device name would not be taken for a marker.
    return QStringLiteral("I: Bus=%1 Vendor=05e0 Product=1200 Version=0110\n"
                          "N: Name=\"%2\"\n"
                          "P: Phys=%3\n"
                          "S: Sysfs=/devices/virtual/input/input7\n"
                          "H: Handlers=sysrq kbd event7\n\n")
        .arg(bus, name, phys);
}

// Two scanner candidates as scanner detection describes them, and the list
// they come from.
const QString kScannerA = QStringLiteral("Symbol Bar Code Scanner    usb-0000:00:14.0-2/input0");
// Each description is the N: name, four spaces, then the P: phys value of the matching block in
// kTwoScanners. The comparisons are exact, so a change to a name or phys there must be made here
// too.
const QString kScannerB = QStringLiteral("Honeywell Barcode Reader    usb-0000:00:14.0-3/input0");
// The order of the blocks matters: tests expect the detected list to be kScannerA, then kScannerB.
// Three blocks go in and two candidates come out, hence the "2 périphériques détectés" of the
// status tests.
const QString kTwoScanners =
    inputDevice(QStringLiteral("0003"), QStringLiteral("Symbol Bar Code Scanner"),
                QStringLiteral("usb-0000:00:14.0-2/input0")) +
    inputDevice(QStringLiteral("0003"), QStringLiteral("Honeywell Barcode Reader"),
                QStringLiteral("usb-0000:00:14.0-3/input0")) +
    // Not a candidate: a built-in keyboard on the i8042 bus.
    inputDevice(QStringLiteral("0011"), QStringLiteral("AT Translated Set 2 keyboard"),
                QStringLiteral("isa0060/serio0/input0"));

// The configuration is captured by value, because the service may call the source after the test's
// local variable has gone out of scope. The captures live in the lambda and not in the coroutine,
// so the service has to hold the source while its task runs.
ReceiptService::ConfigurationSource fixedSource(PrinterConfiguration configuration)
{
    return [configuration]() -> QCoro::Task<PrinterConfiguration> { co_return configuration; };
}

// Stands for a detection that finds no printer. uninitializeReceipts() uses it to bring the
// service back to its uninitialized state.
ReceiptService::ConfigurationSource failingSource()
{
    return []() -> QCoro::Task<PrinterConfiguration> {
        throw std::runtime_error("no printer here");
        // Never reached, but needed: a co_return in the body is what makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being kept in the task
        // and rethrown to whoever awaits it.
        co_return PrinterConfiguration{};
    };
}

// The three arguments of the controller's message signal, in the order in which the signal carries
// them.
struct Message
{
    QString text;
    QString kind;
    int durationMs = 0;
};

// The index must be below spy.count(), since at() does not accept an index outside the list. For
// that reason the tests compare the count first and read the message afterwards.
Message messageAt(const QSignalSpy &spy, int index)
{
    const QList<QVariant> arguments = spy.at(index);
    return {arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2).toInt()};
}

} // namespace

// Each test builds its own controller, but the receipt service, the barcode service and the
// settings store are single instances shared by the whole program. initTestCase() points them at
// temporary files and loopback addresses, init() and cleanup() undo what a single test or data row
// changed, and cleanupTestCase() puts the program-wide settings back. Most tests start an action,
// check the busy state that is set before the call returns, let the event loop run until it
// clears, and then compare status, store, signals and the bytes the fake printers received.
class TestHardwareSettings : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, the data directory, the fake system root and the server test's
    // database. It is deleted along with this object, thus after cleanupTestCase() has moved the
    // settings store elsewhere.
    QTemporaryDir m_dir;
    QString m_root; // the scanner service's system root
    int m_savedScanTimeout = 0;
    int m_savedConnectTimeout = 0;
    QByteArray m_savedProbeVariable;
    // Needed beside the saved value because qgetenv() returns an empty array both for a variable
    // that is unset and for one that is set to nothing.
    bool m_hadProbeVariable = false;
    // Held through pointers so that the raw pointers given out by startPrinter() stay valid when
    // the vector grows. cleanup() empties it, after which those pointers must not be used.
    std::vector<std::unique_ptr<FakeEscPosPrinter>> m_printers;

    // A fake printer on `host`:`port`, kept until the end of the test.
    FakeEscPosPrinter *startPrinter(const QString &host, quint16 port = 9100)
    {
        auto printer = std::make_unique<FakeEscPosPrinter>();
        // Null tells the caller that the address or port could not be taken. The check is left to
        // the test because a QVERIFY in here would only leave this helper. With port 0 the system
        // picks a free port, to be read from printer->port() afterwards.
        if (!printer->listen(QHostAddress(host), port))
            return nullptr;
        m_printers.push_back(std::move(printer));
        return m_printers.back().get();
    }

    // The scanner service reads this as its list of input devices; a null
    // text removes the list.
    void setInputDevices(const QString &content)
    {
        // The directory is made once by initTestCase(); only the file comes and goes.
        const QString path = m_root + QStringLiteral("/proc/bus/input/devices");
        QFile::remove(path);
        // Null and empty differ here: QString() leaves no file at all, while an empty but non-null
        // text would create a file with nothing in it.
        if (content.isNull())
            return;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when `file` goes out of scope at the end of this
        // function, so a detection started afterwards reads the complete list.
        file.write(content.toUtf8());
    }

    // The receipt service, initialized, prints customer and test tickets on
    // `printer` (and has no kitchen printer).
    void initializeReceipts(FakeEscPosPrinter *printer)
    {
        // The source has to be set before initialize(), which asks it for the printers. A failed
        // check in here ends only this helper; the test is marked as failed but its own body goes
        // on.
        auto &receipts = ReceiptService::instance();
        PrinterConfiguration configuration;
        configuration.customerPrinter =
            DiscoveredPrinter{printer->host(), printer->port(), QStringLiteral("Test printer")};
        receipts.setConfigurationSource(fixedSource(configuration));
        QCoro::waitFor(receipts.initialize());
        QVERIFY(receipts.isInitialized());
        // The initialization's own connection, once the printer has seen it.
        QTRY_COMPARE(printer->closedCount(), 1);
        // Clearing only after the connection has closed keeps a late close from being counted
        // later. From here the printer's counters start at zero, which connectByAddress() uses to
        // show that nothing more reached it.
        printer->clear();
    }
    // Gets the service back to uninitialized by initializing it again with a source that throws.
    // The failing source stays installed afterwards, so a test that wants an initialized service
    // must set its own source first.
    void uninitializeReceipts()
    {
        auto &receipts = ReceiptService::instance();
        if (!receipts.isInitialized())
            return;
        receipts.setConfigurationSource(failingSource());
        QCoro::waitFor(receipts.initialize());
        QVERIFY(!receipts.isInitialized());
    }

    // Call it only after loadHardwareStatus(), which sets the loading flag before it returns;
    // otherwise the condition holds at once and nothing is waited for. The event loop runs during
    // the wait, which the network probes need, and ten seconds leave room for several probes that
    // time out.
    static void waitLoaded(HardwareSettingsController &controller)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoading(), 10000);
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip every test function, so no test runs
        // without its temporary directory.
        QVERIFY(m_dir.isValid());
        // The receipt service keeps its kitchen queue in the database file.
        qputenv("VELMO_DATA_DIR", m_dir.path().toUtf8());
        // The data directory above and this file are both in place before the receipt service is
        // first asked for, further down. Stored choices therefore go to the temporary file and not
        // to the settings of the machine that runs the tests.
        SettingsStore::instance().reopen(m_dir.filePath(QStringLiteral("settings.ini")));
        m_root = m_dir.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/proc/bus/input")));

        auto &scanner = BarcodeService::instance();
        m_savedScanTimeout = scanner.scanTimeout();
        // Selects the reading of the Linux text list explicitly, so that the device lists written
        // by setInputDevices() are what detection sees, whatever the platform's own listing would
        // be.
        scanner.setDetectionListing(DeviceListing::linuxSystemFiles);
        scanner.setSystemRoot(m_root);
        m_savedConnectTimeout = ReceiptService::instance().connectTimeout();
        // One second bounds each attempt to an address that does not answer, so the tests that
        // meet one stay short.
        ReceiptService::instance().setConnectTimeout(1000);

        // Whatever a test forgets, detection probes loopback only.
        m_hadProbeVariable =
            qEnvironmentVariableIsSet(HardwareSettingsController::kProbeAddressesVariable);
        m_savedProbeVariable = qgetenv(HardwareSettingsController::kProbeAddressesVariable);
        qputenv(HardwareSettingsController::kProbeAddressesVariable, kProbes.join(u',').toUtf8());
    }

    // Runs before each test function and, for those with data, before each row. Rows therefore
    // never see a choice, a device list or an initialized receipt service left by the row before.
    void init()
    {
        SettingsStore::instance().remove(kPrinterKey);
        SettingsStore::instance().remove(kScannerKey);
        setInputDevices(QString());
        // An initialized service would turn "Non configuré" into "Connecté (Auto-détecté)" in a
        // test that saved no printer.
        uninitializeReceipts();
    }

    // Qt Test calls this after a failed test too, so the values restored here do not depend on the
    // test reaching its end.
    void cleanup()
    {
        // Destroying the printers frees their addresses. The next row often listens on the same
        // address and port 9100, and could not do so while the old one was still there.
        m_printers.clear();
        BarcodeService::instance().setScanTimeout(m_savedScanTimeout);
        // Goes back to the suite's one second, not to the service's own value, because
        // closingStopsDetection() shortens it to 300 ms. The original value returns in
        // cleanupTestCase().
        ReceiptService::instance().setConnectTimeout(1000);
    }

    void cleanupTestCase()
    {
        // Has to come before the real source is restored: this call installs the failing source,
        // which would otherwise replace it.
        uninitializeReceipts();
        auto &receipts = ReceiptService::instance();
        receipts.setConfigurationSource(
            [] { return PrinterDiscoveryService::instance().autoConfigurePrinters(); });
        receipts.setConnectTimeout(m_savedConnectTimeout);
        auto &scanner = BarcodeService::instance();
        scanner.setSystemRoot(QStringLiteral("/"));
        scanner.setDetectionListing(nativeDeviceListing());
        scanner.setScanTimeout(m_savedScanTimeout);
        // A variable that was unset is removed again instead of being set to an empty text, since
        // the two are different for a program that asks whether it is set.
        if (m_hadProbeVariable)
            qputenv(HardwareSettingsController::kProbeAddressesVariable, m_savedProbeVariable);
        else
            qunsetenv(HardwareSettingsController::kProbeAddressesVariable);
        SettingsStore::instance().reopen();
    }

    // ---- Initial state and presentation rules -------------------------------

    void initialState()
    {
        // Constructing the controller starts nothing: no probe and no scan run until
        // loadHardwareStatus() or another action is called. That is why the lists are empty and
        // neither device is busy.
        HardwareSettingsController controller;
        QCOMPARE(controller.printerStatus(), QStringLiteral("Non configuré"));
        QCOMPARE(controller.scannerStatus(), QStringLiteral("Non configuré"));
        QVERIFY(!controller.printerBusy());
        QVERIFY(!controller.scannerBusy());
        QVERIFY(controller.detectedPrinters().isEmpty());
        QVERIFY(controller.detectedScanners().isEmpty());
        QVERIFY(controller.selectedPrinter().isEmpty());
        QVERIFY(controller.savedPrinterDisplay().isEmpty());
        QCOMPARE(controller.probePort(), 9100);
    }

    // The rows fix both the words that are looked for and their priority. A status is searched for
    // green words first, then red, then orange, with upper and lower case kept apart, and whatever
    // matches none is grey.
    void statusColor_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("kind");
        QTest::newRow("connected")
            << QStringLiteral("Connecté: Imprimante Réseau (a:9100)") << QStringLiteral("green");
        QTest::newRow("auto-detected")
            << QStringLiteral("Connecté (Auto-détecté)") << QStringLiteral("green");
        QTest::newRow("configured")
            << QStringLiteral("Configuré: Scanner") << QStringLiteral("green");
        QTest::newRow("test passed")
            << QStringLiteral("Test réussi - Code: 1234567890123") << QStringLiteral("green");
        QTest::newRow("OK") << QStringLiteral("Imprimante OK") << QStringLiteral("green");
        // Contains a red word and a green one; the green test comes first and decides.
        QTest::newRow("green before red")
            << QStringLiteral("Erreur: Configuré") << QStringLiteral("green");
        QTest::newRow("failure") << QStringLiteral("Échec - Imprimante non accessible")
                                 << QStringLiteral("red");
        QTest::newRow("error") << QStringLiteral("Erreur réinitialisation")
                               << QStringLiteral("red");
        QTest::newRow("test error") << QStringLiteral("Erreur test: boom") << QStringLiteral("red");
        QTest::newRow("red before orange")
            << QStringLiteral("Échec en cours") << QStringLiteral("red");
        QTest::newRow("connecting")
            << QStringLiteral("Connexion en cours...") << QStringLiteral("orange");
        // Shares its beginning with "Configuré" but ends in "ation", so the green word is not
        // found and "en cours" makes it orange.
        QTest::newRow("configuring")
            << QStringLiteral("Configuration en cours...") << QStringLiteral("orange");
        QTest::newRow("testing") << QStringLiteral("Test en cours - Scannez un code...")
                                 << QStringLiteral("orange");
        QTest::newRow("waiting") << QStringLiteral("En attente") << QStringLiteral("orange");
        // The word "configuré" is there, but only the form with a capital C counts as green. A
        // search that ignored case would show an unconfigured device in green.
        QTest::newRow("not configured (lower-case c)")
            << QStringLiteral("Non configuré") << QStringLiteral("grey");
        QTest::newRow("nothing detected")
            << QStringLiteral("Aucun périphérique détecté") << QStringLiteral("grey");
        QTest::newRow("time-out") << QStringLiteral("Timeout - Aucun code scanné")
                                  << QStringLiteral("grey");
        // Has no word of any colour, unlike "Erreur réinitialisation" above, which is red because
        // of "Erreur".
        QTest::newRow("reinitializing")
            << QStringLiteral("Réinitialisation...") << QStringLiteral("grey");
        QTest::newRow("devices counted")
            << QStringLiteral("3 périphériques détectés") << QStringLiteral("grey");
        QTest::newRow("case-sensitive")
            << QStringLiteral("connecté, ok, échec, erreur, COURS") << QStringLiteral("grey");
        QTest::newRow("empty") << QString() << QStringLiteral("grey");
    }
    void statusColor()
    {
        QFETCH(QString, status);
        QFETCH(QString, kind);
        QCOMPARE(HardwareSettingsController::statusColorKind(status), kind);
    }

    // The title is the first line of the description. The second line becomes the subtitle only
    // when there are at least four lines, so the three-line row expects an empty subtitle although
    // it has a second line.
    void scannerLineTexts_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("one line") << kScannerA << kScannerA << QString();
        QTest::newRow("three lines")
            << QStringLiteral("Name\nHID\\VID_05E0\nthird") << QStringLiteral("Name") << QString();
        // Windows line ends: the carriage return must not remain at the end of the title or the
        // subtitle.
        QTest::newRow("four lines") << QStringLiteral("Name\r\nHID\\VID_05E0\r\nthird\r\nfourth")
                                    << QStringLiteral("Name") << QStringLiteral("HID\\VID_05E0");
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void scannerLineTexts()
    {
        QFETCH(QString, description);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(HardwareSettingsController::scannerTitle(description), title);
        QCOMPARE(HardwareSettingsController::scannerSubtitle(description), subtitle);
    }

    // ---- Where printers are looked for --------------------------------------

    void probeAddresses()
    {
        const char *variable = HardwareSettingsController::kProbeAddressesVariable;
        HardwareSettingsController controller;
        QSignalSpy changed(&controller, &HardwareSettingsController::probeAddressesChanged);

        // Entries are trimmed and blank ones dropped, so the space between the two commas and the
        // trailing comma add nothing and two addresses remain.
        qputenv(variable, " 127.0.79.5 , ,127.0.79.6,");
        QCOMPARE(controller.probeAddresses(),
                 QStringList({QStringLiteral("127.0.79.5"), QStringLiteral("127.0.79.6")}));

        // Unset: the four usual addresses, in their order (read here, never
        // probed: tests probe loopback addresses only).
        qunsetenv(variable);
        const QStringList standard = HardwareSettingsController::standardProbeAddresses();
        QCOMPARE(standard.size(), 4);
        QCOMPARE(controller.probeAddresses(), standard);

        // Set explicitly, it wins over the variable until reset.
        controller.setProbeAddresses({QStringLiteral("127.0.79.7")});
        // The variable is changed while an explicit list is in force. The old list must still be
        // returned, and the new value appears only after the reset, which shows that the variable
        // is read at the time of asking and not remembered.
        qputenv(variable, "127.0.79.8");
        QCOMPARE(controller.probeAddresses(), QStringList{QStringLiteral("127.0.79.7")});
        controller.resetProbeAddresses();
        QCOMPARE(controller.probeAddresses(), QStringList{QStringLiteral("127.0.79.8")});
        // One signal for setProbeAddresses() and one for resetProbeAddresses(). Changing the
        // environment variable gives no signal.
        QCOMPARE(changed.count(), 2);

        // Puts the suite's loopback list back for the tests that follow, since init() does not
        // touch the variable.
        qputenv(variable, kProbes.join(u',').toUtf8());
    }

    // ---- Printer detection ----------------------------------------------------

    void detection_data()
    {
        // The indexes are in ascending order in each row, because the test builds its expected
        // list from them and detection reports printers in the order of the probe list.
        QTest::addColumn<QList<int>>("answering"); // indexes into kProbes
        QTest::newRow("only the second address") << QList<int>{1};
        QTest::newRow("first and last") << QList<int>{0, 3};
        QTest::newRow("all four") << QList<int>{0, 1, 2, 3};
        QTest::newRow("none") << QList<int>{};
    }
    void detection()
    {
        QFETCH(QList<int>, answering);
        QStringList expected;
        QList<FakeEscPosPrinter *> printers;
        for (int index : answering) {
            FakeEscPosPrinter *printer = startPrinter(kProbes.at(index));
            QVERIFY2(printer, qPrintable(kProbes.at(index)));
            printers.append(printer);
            expected.append(label(kProbes.at(index)));
        }
        // Refuses at once: never listed.
        FakeEscPosPrinter *gone = startPrinter(QStringLiteral("127.0.79.150"));
        QVERIFY(gone);
        gone->refuse();

        HardwareSettingsController controller;
        // The refusing address comes last, after the four usual ones, so it is tried in each row
        // and must leave no trace in the result.
        controller.setProbeAddresses(kProbes + QStringList{QStringLiteral("127.0.79.150")});
        QCOMPARE(QCoro::waitFor(controller.detectAvailablePrinters()), expected);

        // Loading keeps the same list; each answering printer was only
        // opened (ESC @), nothing printed.
        QSignalSpy changed(&controller, &HardwareSettingsController::detectedPrintersChanged);
        controller.loadHardwareStatus();
        QVERIFY(controller.isLoading());
        waitLoaded(controller);
        QCOMPARE(controller.detectedPrinters(), expected);
        // When no printer answers, the new list equals the empty one the controller started with,
        // so no change is announced. Otherwise the whole list arrives in one signal, not one per
        // printer.
        QCOMPARE(changed.count(), expected.isEmpty() ? 0 : 1);
        for (FakeEscPosPrinter *printer : printers) {
            // Two connections per printer: one from the direct call to detectAvailablePrinters()
            // and one from loading. received(1) is thus the loading probe. The closing is waited
            // for because the printer may notice it after the controller has finished.
            QTRY_COMPARE(printer->closedCount(), 2);
            QCOMPARE(printer->connectionCount(), 2);
            QCOMPARE(printer->received(1), QByteArray("\x1b@"));
        }
        // Finding a printer is not choosing it: detection must not save anything.
        QVERIFY(!SettingsStore::instance().contains(kPrinterKey));
    }

    // Closing the screen while detection runs: no further address is tried.
    void closingStopsDetection()
    {
        // A stalled printer neither accepts nor refuses, so the first probe stays pending until
        // its time-out. That leaves time to destroy the controller while detection is still at the
        // first address.
        FakeEscPosPrinter *slow = startPrinter(kProbes.at(0));
        QVERIFY(slow);
        if (!slow->stall())
            QSKIP("this system completes handshakes on a full accept queue");
        FakeEscPosPrinter *next = startPrinter(kProbes.at(1));
        QVERIFY(next);
        // The wait of 800 ms below is chosen against this value. If detection survived the
        // controller, the first probe would give up after 300 ms and the second address would be
        // contacted well within the remaining 500 ms.
        ReceiptService::instance().setConnectTimeout(300);

        auto controller = std::make_unique<HardwareSettingsController>();
        controller->setProbeAddresses(kProbes.mid(0, 2));
        controller->loadHardwareStatus();
        QVERIFY(controller->isLoading());
        // Destroys the controller with its detection pending, as closing the screen does.
        controller.reset();
        // Well past the first probe's time-out.
        QTest::qWait(800);
        QCOMPARE(next->connectionCount(), 0);
    }

    // ---- Printer status when loading ------------------------------------------

    void printerStatusOnLoad_data()
    {
        // The rows show which source wins: a saved printer comes first whether or not the receipt
        // service is initialized, then a service that is initialized, and then "Non configuré".
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("receiptsInitialized");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("display");
        const QString saved = label(QStringLiteral("127.0.79.9"));
        QTest::newRow("saved printer")
            << saved << false << QStringLiteral("Configuré: ") + saved << saved;
        QTest::newRow("saved printer, service initialized")
            << saved << true << QStringLiteral("Configuré: ") + saved << saved;
        QTest::newRow("nothing saved, service initialized")
            << QString() << true << QStringLiteral("Connecté (Auto-détecté)")
            << QStringLiteral("Auto-détecté");
        QTest::newRow("nothing saved, service not initialized")
            << QString() << false << QStringLiteral("Non configuré") << QString();
    }
    void printerStatusOnLoad()
    {
        QFETCH(QString, saved);
        QFETCH(bool, receiptsInitialized);
        QFETCH(QString, status);
        QFETCH(QString, display);
        if (!saved.isEmpty())
            SettingsStore::instance().setValue(kPrinterKey, saved);
        if (receiptsInitialized) {
            // Port 0 lets the system choose, and the address is not among the probed ones, so this
            // printer is known to the receipt service but not found by detection.
            FakeEscPosPrinter *printer = startPrinter(QStringLiteral("127.0.79.10"), 0);
            QVERIFY(printer);
            initializeReceipts(printer);
        }

        HardwareSettingsController controller;
        controller.loadHardwareStatus();
        waitLoaded(controller);
        QCOMPARE(controller.printerStatus(), status);
        QCOMPARE(controller.savedPrinter(), saved);
        QCOMPARE(controller.savedPrinterDisplay(), display);
        // Grey is expected only when neither a saved printer nor an initialized service exists;
        // the three other rows are green.
        QCOMPARE(HardwareSettingsController::statusColorKind(status),
                 QLatin1String(saved.isEmpty() && !receiptsInitialized ? "grey" : "green"));
        // "Auto-détecté" is shown, never stored.
        QCOMPARE(SettingsStore::instance().value(kPrinterKey).toString(), saved);
    }

    // ---- Connecting a printer -------------------------------------------------

    void connectByAddress_data()
    {
        // Port text that is not entirely a number falls back to 9100, so "91x0" must not be read
        // as 91. Spaces around a number are allowed: " 9101 " gives 9101.
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("portText");
        QTest::newRow("letters in the port field") << quint16(9100) << QStringLiteral("abc");
        QTest::newRow("empty port field") << quint16(9100) << QString();
        QTest::newRow("digits then letters") << quint16(9100) << QStringLiteral("91x0");
        QTest::newRow("another port") << quint16(9101) << QStringLiteral(" 9101 ");
    }
    void connectByAddress()
    {
        QFETCH(quint16, port);
        QFETCH(QString, portText);
        const QString address = QStringLiteral("127.0.79.110");
        FakeEscPosPrinter *printer = startPrinter(address, port);
        QVERIFY(printer);
        // The receipt service found another printer by itself: the test
        // ticket must not go there.
        FakeEscPosPrinter *detected = startPrinter(QStringLiteral("127.0.79.111"), 0);
        QVERIFY(detected);
        // Leaves this printer with counters at zero, so a single misdirected ticket would show in
        // the comparison with 0 below.
        initializeReceipts(detected);

        HardwareSettingsController controller;
        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        // The busy flag and the status are set before this call returns, so they can be checked
        // directly. The result comes later, through the event loop.
        controller.connectToPrinter(address, portText);
        QVERIFY(controller.printerBusy());
        QCOMPARE(controller.printerStatus(), QStringLiteral("Connexion en cours..."));
        QTRY_VERIFY(!controller.printerBusy());

        const QString expected = label(address, port);
        QVERIFY(expected.endsWith(QStringLiteral(":%1)").arg(port)));
        QCOMPARE(controller.printerStatus(), QStringLiteral("Connecté: ") + expected);
        QCOMPARE(controller.savedPrinter(), expected);
        QCOMPARE(controller.savedPrinterDisplay(), expected);
        QCOMPARE(SettingsStore::instance().value(kPrinterKey).toString(), expected);

        // The connection test (ESC @ only), then the test ticket, both on
        // the printer being tested.
        QTRY_COMPARE(printer->closedCount(), 2);
        // Compared after waiting for two closed connections, so that a third one, such as a second
        // ticket, would be noticed here.
        QCOMPARE(printer->connectionCount(), 2);
        QCOMPARE(printer->received(0), QByteArray("\x1b@"));
        // received(1) mixes text with printer commands. decodeEscPos() gives text that can be
        // searched, and the whole of it is printed when a phrase is missing.
        const QString ticket = decodeEscPos(printer->received(1));
        QVERIFY2(ticket.contains(QStringLiteral("TEST IMPRIMANTE")), qPrintable(ticket));
        QVERIFY2(ticket.contains(QStringLiteral("Test d'impression réussi")), qPrintable(ticket));
        QCOMPARE(detected->connectionCount(), 0);

        QCOMPARE(messages.count(), 1);
        const Message shown = messageAt(messages, 0);
        QCOMPARE(shown.text, QStringLiteral("Imprimante configurée et testée avec succès"));
        QCOMPARE(shown.kind, QStringLiteral("success"));
        QCOMPARE(shown.durationMs, 4000);

        // From now on the customer tickets go to the saved printer.
        QCOMPARE(ReceiptService::instance().customerPrinter()->address, address);
        // QCOMPARE needs both sides to have the same type, hence the conversion of the quint16
        // test value to int.
        QCOMPARE(ReceiptService::instance().customerPrinter()->port, int(port));
    }

    // Empty, blank, unreachable, refused and malformed addresses all have to end in the same
    // failure status, so the page needs no separate case for bad input.
    void connectFails_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty address") << QString();
        QTest::newRow("blank address") << QStringLiteral("   ");
        QTest::newRow("nobody at the address") << QStringLiteral("127.0.79.121");
        QTest::newRow("refusing printer") << QStringLiteral("127.0.79.122");
        QTest::newRow("not an address") << QStringLiteral("USB001");
    }
    void connectFails()
    {
        QFETCH(QString, address);
        FakeEscPosPrinter *refusing = startPrinter(QStringLiteral("127.0.79.122"));
        QVERIFY(refusing);
        refusing->refuse();
        // Stored before the attempt so that the test can tell "left alone" from "never written": a
        // failed connection must neither replace nor remove the earlier choice.
        SettingsStore::instance().setValue(kPrinterKey, label(QStringLiteral("127.0.79.1")));

        HardwareSettingsController controller;
        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        controller.connectToPrinter(address, QStringLiteral("9100"));
        QTRY_VERIFY(!controller.printerBusy());
        QCOMPARE(controller.printerStatus(), QStringLiteral("Échec - Imprimante non accessible"));
        QCOMPARE(HardwareSettingsController::statusColorKind(controller.printerStatus()),
                 QStringLiteral("red"));
        // A failed connection is reported through the status text only; the message signal is kept
        // silent.
        QCOMPARE(messages.count(), 0);
        // The earlier choice stays stored.
        QCOMPARE(SettingsStore::instance().value(kPrinterKey).toString(),
                 label(QStringLiteral("127.0.79.1")));
    }

    // A printer chosen in the list is tested before it is stored and called
    // tested: one that stopped answering since the list was made is not
    // stored; one that answers is stored and gets the test ticket.
    void connectListedPrinter_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("still answering") << true;
        QTest::newRow("gone since the list was made") << false;
    }

    void connectListedPrinter()
    {
        QFETCH(bool, answers);
        FakeEscPosPrinter *listed = startPrinter(kProbes.at(2));
        QVERIFY(listed);
        HardwareSettingsController controller;
        controller.setProbeAddresses(kProbes);
        controller.loadHardwareStatus();
        waitLoaded(controller);
        const QString expected = label(kProbes.at(2));
        QCOMPARE(controller.detectedPrinters(), QStringList{expected});

        QTRY_COMPARE(listed->closedCount(), 1);
        if (!answers)
            listed->refuse();
        // The detection's connection has closed by now, so clearing removes it for good. The
        // connection test is then number 0 and the ticket number 1 in the checks below.
        listed->clear();
        controller.setSelectedPrinter(expected);
        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        // The manual fields are not looked at when a listed printer is chosen.
        controller.connectToPrinter(QStringLiteral("127.0.79.130"), QStringLiteral("9100"));
        QTRY_VERIFY(!controller.printerBusy());
        // In the failing case nothing may be stored. The address passed by hand has no listener
        // either, so this row alone would not show which of the two was tried; the answering row
        // does that through the saved label.
        if (!answers) {
            QCOMPARE(controller.printerStatus(),
                     QStringLiteral("Échec - Imprimante non accessible"));
            QVERIFY(!SettingsStore::instance().contains(kPrinterKey));
            QVERIFY(controller.savedPrinter().isEmpty());
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(controller.printerStatus(), QStringLiteral("Connecté: ") + expected);
        QCOMPARE(SettingsStore::instance().value(kPrinterKey).toString(), expected);
        QCOMPARE(controller.savedPrinter(), expected);
        // First the connection test, which sends only ESC @, then the ticket on a connection of
        // its own.
        QTRY_COMPARE(listed->closedCount(), 2);
        QCOMPARE(listed->received(0), QByteArray("\x1b@"));
        QVERIFY(decodeEscPos(listed->received(1)).contains(QStringLiteral("TEST IMPRIMANTE")));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messageAt(messages, 0).text,
                 QStringLiteral("Imprimante configurée et testée avec succès"));
    }

    // Left alone, the page asks to close; any touch, click or key in the
    // program starts the wait again.
    void inactivityClosesThePage_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::newRow("nobody") << QString();
        QTest::newRow("keys") << QStringLiteral("key");
        QTest::newRow("clicks") << QStringLiteral("click");
    }

    void inactivityClosesThePage()
    {
        QFETCH(QString, activity);
        HardwareSettingsController controller;
        // The default is two minutes. It is checked before the test shortens the wait.
        QCOMPARE(controller.inactivityTimeout(), 120000);
        QSignalSpy expired(&controller, &HardwareSettingsController::inactivityExpired);
        controller.setInactivityTimeout(400);
        QObject elsewhere; // a dialog, another item: any receiver counts
        // 40 rounds of 40 ms make 1600 ms against a wait of 400 ms. Without a restart on each
        // event the signal would come during the loop, and the count of 0 after it would fail.
        if (!activity.isEmpty()) {
            // Four times the wait, with a touch every 40 ms.
            for (int i = 0; i < 40; ++i) {
                if (activity == QLatin1String("key")) {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
                    QCoreApplication::sendEvent(&elsewhere, &key);
                } else {
                    // A bare event that has the type of a press but is no QMouseEvent. Whatever
                    // watches for activity may look only at the type and must not cast the event
                    // to read a position or button.
                    QEvent press(QEvent::MouseButtonPress);
                    QCoreApplication::sendEvent(&elsewhere, &press);
                }
                QTest::qWait(40);
            }
            QCOMPARE(expired.count(), 0);
        }
        // Once the events stop, the wait runs out once. The same check serves the row without
        // activity, where the wait has been running since it was set to 400 ms.
        QTRY_COMPARE(expired.count(), 1);
        // Never for a page whose wait is off.
        controller.setInactivityTimeout(0);
        // Longer than the earlier 400 ms, so a timer that was still running in spite of the zero
        // would have fired and raised the count to 2.
        QTest::qWait(500);
        QCOMPARE(expired.count(), 1);
    }

    void secondConnectWhileBusyIsIgnored()
    {
        FakeEscPosPrinter *printer = startPrinter(QStringLiteral("127.0.79.140"));
        QVERIFY(printer);
        HardwareSettingsController controller;
        controller.connectToPrinter(printer->host(), QStringLiteral("9100"));
        // An empty address would end in "Échec - Imprimante non accessible" if it were acted on,
        // so the "Connecté" status below proves that this call was dropped while the first was
        // running.
        controller.connectToPrinter(QString(), QString());
        QTRY_VERIFY(!controller.printerBusy());
        QCOMPARE(controller.printerStatus(),
                 QStringLiteral("Connecté: ") + label(QStringLiteral("127.0.79.140")));
        // One connection test and one test ticket: the second tap did
        // nothing.
        QTRY_COMPARE(printer->closedCount(), 2);
        QCOMPARE(printer->connectionCount(), 2);
    }

    // ---- Scanners ----------------------------------------------------------------

    void scannerStatusOnLoad_data()
    {
        // The saved text has priority over what is detected, as with printers: "Configuré" appears
        // even when the saved scanner is not in the list. Without a saved one the status counts
        // the candidates or says that there are none.
        QTest::addColumn<QString>("devices"); // null: no list at all
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("detected");
        QTest::addColumn<QString>("status");
        QTest::newRow("two candidates")
            << kTwoScanners << QString() << QStringList{kScannerA, kScannerB}
            << QStringLiteral("2 périphériques détectés");
        // Only the first line of the saved description goes into the status, while savedScanner()
        // and the store keep the full text with its second line.
        QTest::newRow("saved scanner")
            << kTwoScanners << kScannerB + QStringLiteral("\nsecond line")
            << QStringList{kScannerA, kScannerB} << QStringLiteral("Configuré: ") + kScannerB;
        QTest::newRow("saved scanner, none detected")
            << QString() << kScannerA << QStringList{} << QStringLiteral("Configuré: ") + kScannerA;
        QTest::newRow("only a keyboard")
            << inputDevice(QStringLiteral("0011"), QStringLiteral("AT keyboard"),
                           QStringLiteral("isa0060/serio0/input0"))
            << QString() << QStringList{} << QStringLiteral("Aucun périphérique détecté");
        QTest::newRow("no list of devices") << QString() << QString() << QStringList{}
                                            << QStringLiteral("Aucun périphérique détecté");
    }
    void scannerStatusOnLoad()
    {
        QFETCH(QString, devices);
        QFETCH(QString, saved);
        QFETCH(QStringList, detected);
        QFETCH(QString, status);
        setInputDevices(devices);
        if (!saved.isEmpty())
            SettingsStore::instance().setValue(kScannerKey, saved);

        HardwareSettingsController controller;
        // An explicit empty list wins over the environment variable, so no printer is probed and
        // loading involves only the scanner part.
        controller.setProbeAddresses({});
        controller.loadHardwareStatus();
        waitLoaded(controller);
        QCOMPARE(controller.detectedScanners(), detected);
        QCOMPARE(controller.scannerStatus(), status);
        QCOMPARE(controller.savedScanner(), saved);
        QCOMPARE(SettingsStore::instance().value(kScannerKey).toString(), saved);
    }

    void connectScannerWithoutSelection()
    {
        setInputDevices(kTwoScanners);
        HardwareSettingsController controller;
        controller.setProbeAddresses({});
        controller.loadHardwareStatus();
        waitLoaded(controller);
        // With two candidates and nothing saved this is "2 périphériques détectés". The refused
        // action must leave it as it was.
        const QString before = controller.scannerStatus();

        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        controller.connectToScanner();
        // Compared without waiting: the missing selection is noticed and reported before
        // connectToScanner() returns.
        QCOMPARE(messages.count(), 1);
        const Message shown = messageAt(messages, 0);
        QCOMPARE(shown.text, QStringLiteral("Veuillez sélectionner un périphérique"));
        QCOMPARE(shown.kind, QStringLiteral("warning"));
        QCOMPARE(shown.durationMs, 4000);
        QVERIFY(!controller.scannerBusy());
        QCOMPARE(controller.scannerStatus(), before);
        QVERIFY(!SettingsStore::instance().contains(kScannerKey));
    }

    void connectScanner_data()
    {
        QTest::addColumn<bool>("stillDetected");
        QTest::newRow("scanner still there") << true;
        QTest::newRow("no scanner detected any more") << false;
    }
    void connectScanner()
    {
        QFETCH(bool, stillDetected);
        setInputDevices(kTwoScanners);
        HardwareSettingsController controller;
        controller.setProbeAddresses({});
        controller.loadHardwareStatus();
        waitLoaded(controller);
        controller.setSelectedScanner(kScannerB);
        // The list disappears after the choice was made, so the connection meets a system without
        // any candidate. The chosen scanner is still expected to be saved and reported as
        // configured.
        if (!stillDetected)
            setInputDevices(QString());

        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        QSignalSpy busy(&controller, &HardwareSettingsController::scannerBusyChanged);
        controller.connectToScanner();
        QTRY_VERIFY(!controller.scannerBusy());
        QCOMPARE(busy.count(), 2); // marked busy, then cleared

        const QString status = QStringLiteral("Configuré: ") + kScannerB;
        QCOMPARE(controller.scannerStatus(), status);
        QCOMPARE(HardwareSettingsController::statusColorKind(status), QStringLiteral("green"));
        QCOMPARE(controller.savedScanner(), kScannerB);
        QCOMPARE(SettingsStore::instance().value(kScannerKey).toString(), kScannerB);
        // An implication written as one comparison: if the scanner is still detected, the service
        // must be listening. If it is gone, the left side is true either way and the listening
        // state is not tested.
        QCOMPARE(BarcodeService::instance().isListening() || !stillDetected, true);
        QCOMPARE(messages.count(), 1);
        const Message shown = messageAt(messages, 0);
        QCOMPARE(shown.text, QStringLiteral("Scanner configuré avec succès"));
        QCOMPARE(shown.kind, QStringLiteral("success"));
        QCOMPARE(shown.durationMs, 4000);
    }

    void testScanner_data()
    {
        // Both ways a scanner test can end. Running out of time is not treated as an error, so its
        // status is grey, while a received code is shown in the status and is green.
        QTest::addColumn<bool>("scanCode");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing scanned") << false << QStringLiteral("Timeout - Aucun code scanné");
        QTest::newRow("test code") << true << QStringLiteral("Test réussi - Code: 1234567890123");
    }
    void testScanner()
    {
        QFETCH(bool, scanCode);
        QFETCH(QString, status);
        auto &scanner = BarcodeService::instance();
        // Short enough to let the row without a scan run out quickly, yet well above the 50 ms
        // after which the other row sends its code.
        scanner.setScanTimeout(300);
        HardwareSettingsController controller;

        // Without a saved scanner the test is not offered.
        controller.testSelectedDevice();
        QVERIFY(!controller.scannerBusy());
        QVERIFY(!scanner.isScanning());

        // Written straight into the store, so the controller learns of it only through the
        // loadHardwareStatus() below. The attempt above was made while nothing was saved and had
        // to leave both the controller and the service idle.
        SettingsStore::instance().setValue(kScannerKey, kScannerA);
        controller.setProbeAddresses({});
        controller.loadHardwareStatus();
        waitLoaded(controller);
        QCOMPARE(controller.savedScanner(), kScannerA);

        controller.testSelectedDevice();
        QVERIFY(controller.scannerBusy());
        QCOMPARE(controller.scannerStatus(), QStringLiteral("Test en cours - Scannez un code..."));
        QCOMPARE(HardwareSettingsController::statusColorKind(controller.scannerStatus()),
                 QStringLiteral("orange"));
        // The scan period begins within the call itself, so the code sent 50 ms later falls inside
        // it.
        QVERIFY(scanner.isScanning());
        if (scanCode)
            QTimer::singleShot(50, &scanner, &BarcodeService::simulateBarcodeScan);
        QTRY_VERIFY(!controller.scannerBusy());
        QCOMPARE(controller.scannerStatus(), status);
        // The service must have left its scanning state in both cases, after a code as well as
        // after the time-out.
        QVERIFY(!scanner.isScanning());
        QCOMPARE(HardwareSettingsController::statusColorKind(status),
                 QLatin1String(scanCode ? "green" : "grey"));
    }

    // Closing the screen during a scanner test ends the wait at once: the
    // scan period does not outlive the screen.
    void closingEndsTheScannerTest()
    {
        auto &scanner = BarcodeService::instance();
        // Much longer than the two seconds allowed below. A scan that ended by its own time-out
        // would come too late, so the test passes only if destroying the controller ends it.
        scanner.setScanTimeout(10000);
        SettingsStore::instance().setValue(kScannerKey, kScannerA);
        auto controller = std::make_unique<HardwareSettingsController>();
        controller->setProbeAddresses({});
        controller->loadHardwareStatus();
        waitLoaded(*controller);
        controller->testSelectedDevice();
        QVERIFY(scanner.isScanning());
        controller.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.isScanning(), 2000);
    }

    // ---- Reinitializing ----------------------------------------------------------

    void reinitialize()
    {
        FakeEscPosPrinter *printer = startPrinter(QStringLiteral("127.0.79.20"), 0);
        QVERIFY(printer);
        PrinterConfiguration configuration;
        configuration.customerPrinter =
            DiscoveredPrinter{printer->host(), printer->port(), QStringLiteral("Test printer")};
        // reinitializeHardware() initializes the receipt service, which takes its printer from
        // this source. init() has left the service uninitialized, so the state checked at the end
        // comes from this run.
        ReceiptService::instance().setConfigurationSource(fixedSource(configuration));
        setInputDevices(kTwoScanners);

        HardwareSettingsController controller;
        controller.setProbeAddresses({});
        QSignalSpy messages(&controller, &HardwareSettingsController::message);
        controller.reinitializeHardware();
        // Set before the call returns, along with both status texts. The second call below
        // therefore meets a run in progress.
        QVERIFY(controller.isReinitializing());
        QCOMPARE(controller.printerStatus(), QStringLiteral("Réinitialisation..."));
        QCOMPARE(controller.scannerStatus(), QStringLiteral("Réinitialisation..."));
        // A second tap while it runs starts nothing.
        controller.reinitializeHardware();
        QTRY_VERIFY(!controller.isReinitializing());

        QVERIFY(ReceiptService::instance().isInitialized());
        QTRY_COMPARE(printer->closedCount(), 1);
        // Had the second call started its own run, the printer would have seen two connections.
        QCOMPARE(printer->connectionCount(), 1); // one initialization only
        QVERIFY(BarcodeService::instance().isListening());
        // No printer is saved, so the status follows the receipt service, which is now
        // initialized. The scanner status likewise falls back to the count of candidates.
        QCOMPARE(controller.printerStatus(), QStringLiteral("Connecté (Auto-détecté)"));
        QCOMPARE(controller.scannerStatus(), QStringLiteral("2 périphériques détectés"));
        QCOMPARE(messages.count(), 1);
        const Message shown = messageAt(messages, 0);
        QCOMPARE(shown.text, QStringLiteral("Matériel réinitialisé avec succès"));
        QCOMPARE(shown.kind, QStringLiteral("info"));
        QCOMPARE(shown.durationMs, 4000);
    }

    // ---- The kiosk's server ---------------------------------------------------

    // "Serveur arrêté" and the reason while the kiosk's server, started,
    // does not listen (its port held by another program here); nothing once
    // it listens, nor for a device that runs no server.
    void serverStoppedIsShown()
    {
        HardwareSettingsController controller;
        // Null stands for a device without a server of its own, for which there is no problem to
        // show.
        controller.setServer(nullptr);
        QCOMPARE(controller.serverProblem(), QString());

        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        // The system chose this port for the holder, so it is certainly taken when the server asks
        // for it, and no fixed number can clash with another program.
        const quint16 port = holder.serverPort();
        DatabaseService database(m_dir.filePath(QStringLiteral("server.db")));
        // The server works with a reference to the database, so the database is declared first and
        // is destroyed after it.
        KioskServer server(database);
        // Appears in the expected text: 200 ms is shown as "0.2 s". It also sets how soon the
        // server tries again after the holder has let go of the port.
        server.setListenRetryMs(200);
        controller.setServer(&server);
        QCOMPARE(controller.serverProblem(), QString()); // not started
        QSignalSpy changed(&controller, &HardwareSettingsController::serverProblemChanged);
        // Returns false because the port is held, but the server counts as started and keeps
        // trying, which is what makes the problem visible.
        QVERIFY(!server.startServer(QHostAddress::LocalHost, port));
        QTRY_VERIFY(!controller.serverProblem().isEmpty());
        QCOMPARE(controller.serverProblem(),
                 QStringLiteral("Serveur arrêté : le port %1 est déjà utilisé par un autre "
                                "programme. Les appareils du personnel ne joignent pas la "
                                "borne ; nouvel essai toutes les 0.2 s.")
                     .arg(port));
        // A page opened meanwhile says the same at once.
        HardwareSettingsController later;
        later.setServer(&server);
        QCOMPARE(later.serverProblem(), controller.serverProblem());

        // Frees the port. The server is not started again here: its next retry, at most about 200
        // ms later, has to succeed by itself.
        holder.close();
        QTRY_VERIFY_WITH_TIMEOUT(server.isListening(), 5000);
        QTRY_COMPARE(controller.serverProblem(), QString());
        QTRY_COMPARE(later.serverProblem(), QString());
        // At least one change when the problem appears and one when it goes away. The exact number
        // is left open.
        QVERIFY(changed.count() >= 2);
        // A server that was stopped on purpose is no problem to report, just like one that was
        // never started.
        server.stopServer();
        QCOMPARE(controller.serverProblem(), QString());
    }
};

// Creates a QCoreApplication, so the tests need no display. They still get the event loop that the
// sockets, timers and coroutines depend on.
QTEST_GUILESS_MAIN(TestHardwareSettings)
#include "tst_hardware_settings.moc"
