/*
 * Backs a staff page that shows, saves and tests one receipt printer and one barcode scanner. Each
 * user action enters through a plain method that checks its guard, then starts a coroutine; the
 * coroutine awaits the printing, barcode or settings services and reports through small setters
 * that signal only real changes. The coroutines share the status texts, the saved choices and the
 * busy, loading and testing flags, all on the event loop. After a wait, a coroutine must check
 * that the controller still exists before touching a member. Two side paths feed the same page: an
 * idle timer restarted by input, and a text derived from the server's listening state.
 */
#include "screens/kiosk/hardware_settings_controller.h"

#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/barcode/barcode_service.h"
#include "services/network/kiosk_server.h"
#include "services/printing/receipt_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <exception>
#include <initializer_list>

namespace velmo {

namespace {

const QString kNotConfigured = QStringLiteral("Non configuré");
const QString kAutoDetected = QStringLiteral("Auto-détecté");

// Callers treat an empty text as "no choice stored"; there is no separate not-found result.
QString storedText(const char *key)
{
    return SettingsStore::instance().value(QLatin1String(key)).toString();
}

// Matching is by case-sensitive substring, so "Configuré" is not found in "Non configuré".
bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace

HardwareSettingsController::HardwareSettingsController(QObject *parent)
    : QObject(parent), m_printerStatus(kNotConfigured), m_scannerStatus(kNotConfigured)
{
    // Single shot: after inactivityExpired the timer stays idle until the next input event starts
    // it again.
    m_inactivity.setSingleShot(true);
    m_inactivity.setInterval(m_inactivityTimeout);
    connect(&m_inactivity, &QTimer::timeout, this, &HardwareSettingsController::inactivityExpired);
    // Every touch, click or key of the program counts, on this page or in a
    // dialog above it.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    // The countdown begins at construction, so a page that is opened and never touched expires
    // too.
    if (m_inactivityTimeout > 0)
        m_inactivity.start();
    // The server is looked up once, here; another one is followed only after a further setServer()
    // call. A null result is accepted and gives an empty problem text.
    setServer(KioskServer::existingInstance());
}

HardwareSettingsController::~HardwareSettingsController()
{
    // A scanner test still waiting would hold the scan period for up to 10
    // seconds after the screen has gone.
    if (m_testingScanner)
        BarcodeService::instance().cancelWaitForScan();
}

// ---------------------------------------------------------------------------
// The kiosk's server

void HardwareSettingsController::setServer(KioskServer *server)
{
    // The old connection has to go before the new one is made, otherwise the previous server would
    // keep triggering updates. On the first call the handle is still empty and the disconnect does
    // nothing.
    disconnect(m_serverConnection);
    m_server = server;
    if (server)
        m_serverConnection = connect(server, &KioskServer::listeningChanged, this,
                                     &HardwareSettingsController::updateServerProblem);
    // listeningChanged reports later changes only, so the present state is read once here.
    updateServerProblem();
}

QString HardwareSettingsController::serverProblemText(const KioskServer *server)
{
    // Three cases mean nothing to report: no server, one never started, and one that listens. Past
    // this line the server is started but not listening.
    if (!server || !server->isStarted() || server->isListening())
        return {};
    const quint16 port = server->requestedPort();
    QString reason;
    switch (server->listenError()) {
    case QAbstractSocket::AddressInUseError:
        reason = QStringLiteral("le port %1 est déjà utilisé par un autre programme").arg(port);
        break;
    case QAbstractSocket::SocketAccessError:
        reason = QStringLiteral("le port %1 n'est pas permis à ce programme").arg(port);
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        reason = QStringLiteral("l'adresse d'écoute n'existe pas sur cet appareil");
        break;
    // Other errors use the server's own text. When that text is empty too, the server is described
    // as still starting, so the sentence never lacks a reason.
    default:
        reason = server->listenErrorString();
        if (reason.isEmpty())
            reason = QStringLiteral("démarrage en cours");
        break;
    }
    // The division by 1000.0 keeps fractions of a second: 5000 ms reads "5 s" and 2500 ms reads
    // "2.5 s".
    return QStringLiteral("Serveur arrêté : %1. Les appareils du personnel ne joignent pas la "
                          "borne ; nouvel essai toutes les %2 s.")
        .arg(reason)
        .arg(server->listenRetryMs() / 1000.0);
}

void HardwareSettingsController::updateServerProblem()
{
    // The text is rebuilt from the server's state each time and compared with the last one, so a
    // repeated failure for the same reason does not signal again.
    const QString text = serverProblemText(m_server);
    if (text == m_serverProblem)
        return;
    m_serverProblem = text;
    emit serverProblemChanged();
}

// ---------------------------------------------------------------------------
// Inactivity

void HardwareSettingsController::setInactivityTimeout(int milliseconds)
{
    if (milliseconds == m_inactivityTimeout)
        return;
    m_inactivityTimeout = milliseconds;
    // A negative value is kept as given in the property but clamped for the timer. With -5,
    // inactivityTimeout() returns -5, the interval becomes 0 and the timer is stopped, just as for
    // 0.
    m_inactivity.setInterval(std::max(0, milliseconds));
    // start() on a running timer begins a new full period, so a changed timeout counts from now
    // and not from the last touch.
    if (milliseconds > 0)
        m_inactivity.start();
    else
        m_inactivity.stop();
    emit inactivityTimeoutChanged();
}

bool HardwareSettingsController::eventFilter(QObject *watched, QEvent *event)
{
    // Only deliberate input restarts the countdown; plain mouse movement does not. TouchUpdate is
    // included so that a long drag keeps the page open. One input may pass here several times on
    // its way to different receivers, which merely restarts the timer again.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (m_inactivityTimeout > 0)
            m_inactivity.start();
        break;
    default:
        break;
    }
    // The filter only observes: the base class returns false, so the event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// State

void HardwareSettingsController::setPrinterStatus(const QString &status)
{
    // An unchanged value returns before the signal, which spares the bindings a needless update.
    // The setters below keep the same rule.
    if (status == m_printerStatus)
        return;
    m_printerStatus = status;
    emit printerStatusChanged();
}

void HardwareSettingsController::setScannerStatus(const QString &status)
{
    if (status == m_scannerStatus)
        return;
    m_scannerStatus = status;
    emit scannerStatusChanged();
}

void HardwareSettingsController::setPrinterBusy(bool busy)
{
    if (busy == m_printerBusy)
        return;
    m_printerBusy = busy;
    emit printerBusyChanged();
}

void HardwareSettingsController::setScannerBusy(bool busy)
{
    if (busy == m_scannerBusy)
        return;
    m_scannerBusy = busy;
    emit scannerBusyChanged();
}

void HardwareSettingsController::setLoading(bool starting)
{
    // Loadings can overlap, for example the one at screen opening and the one ending a
    // reinitialization, hence a count and not a flag. Going 0, 1, 2, 1, 0 signals only at the
    // first and last step. Each setLoading(true) needs exactly one setLoading(false), or the page
    // would stay in loading.
    const bool was = isLoading();
    m_loadCount += starting ? 1 : -1;
    if (isLoading() != was)
        emit loadingChanged();
}

void HardwareSettingsController::setDetectedPrinters(const QStringList &printers)
{
    if (printers != m_detectedPrinters) {
        m_detectedPrinters = printers;
        emit detectedPrintersChanged();
    }
    // A choice that is no longer listed cannot stay chosen unseen.
    if (!m_selectedPrinter.isEmpty() && !printers.contains(m_selectedPrinter))
        setSelectedPrinter(QString());
}

void HardwareSettingsController::setDetectedScanners(const QStringList &scanners)
{
    if (scanners != m_detectedScanners) {
        m_detectedScanners = scanners;
        emit detectedScannersChanged();
    }
    // Checked even when the list is unchanged, because setSelectedScanner() accepts a description
    // that is not in the list.
    if (!m_selectedScanner.isEmpty() && !scanners.contains(m_selectedScanner))
        setSelectedScanner(QString());
}

void HardwareSettingsController::setSelectedPrinter(const QString &label)
{
    if (label == m_selectedPrinter)
        return;
    m_selectedPrinter = label;
    emit selectedPrinterChanged();
}

void HardwareSettingsController::setSelectedScanner(const QString &description)
{
    if (description == m_selectedScanner)
        return;
    m_selectedScanner = description;
    emit selectedScannerChanged();
}

void HardwareSettingsController::setSavedPrinter(const QString &label, bool autoDetected)
{
    // Label and flag change together under one signal because savedPrinterDisplay() depends on
    // both. Going from an empty label with false to an empty label with true leaves the label
    // alone, yet the display turns from empty to "Auto-détecté".
    if (label == m_savedPrinter && autoDetected == m_printerAutoDetected)
        return;
    m_savedPrinter = label;
    m_printerAutoDetected = autoDetected;
    emit savedPrinterChanged();
}

void HardwareSettingsController::setSavedScanner(const QString &description)
{
    if (description == m_savedScanner)
        return;
    m_savedScanner = description;
    emit savedScannerChanged();
}

QString HardwareSettingsController::savedPrinterDisplay() const
{
    // A stored label wins over the flag; the flag matters only while nothing is stored.
    if (!m_savedPrinter.isEmpty())
        return m_savedPrinter;
    return m_printerAutoDetected ? kAutoDetected : QString();
}

// ---------------------------------------------------------------------------
// Where printers are looked for

QStringList HardwareSettingsController::standardProbeAddresses()
{
    return {QStringLiteral("192.168.1.200"), QStringLiteral("192.168.1.100"),
            QStringLiteral("192.168.0.200"), QStringLiteral("10.0.0.100")};
}

QStringList HardwareSettingsController::defaultProbeAddresses()
{
    // The test is whether the variable is set, not whether it has content: set but empty, it
    // yields an empty list and no address is probed.
    if (!qEnvironmentVariableIsSet(kProbeAddressesVariable))
        return standardProbeAddresses();
    QStringList addresses;
    const QStringList parts =
        qEnvironmentVariable(kProbeAddressesVariable).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Trimming comes before the emptiness test, so blank entries vanish as well: "hostA, ,hostB,"
    // gives hostA and hostB.
    for (const QString &part : parts) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

QStringList HardwareSettingsController::probeAddresses() const
{
    // The optional separates "not set" from "set to an empty list". An empty list that was set is
    // used as it is and turns probing off; only an unset one falls back to the defaults.
    return m_probeAddresses ? *m_probeAddresses : defaultProbeAddresses();
}

void HardwareSettingsController::setProbeAddresses(const QStringList &addresses)
{
    // While nothing is set, giving a list equal to the defaults still stores it and signals. From
    // then on the environment variable is no longer consulted, until resetProbeAddresses().
    if (m_probeAddresses && *m_probeAddresses == addresses)
        return;
    m_probeAddresses = addresses;
    emit probeAddressesChanged();
}

void HardwareSettingsController::resetProbeAddresses()
{
    if (!m_probeAddresses)
        return;
    m_probeAddresses.reset();
    emit probeAddressesChanged();
}

QString HardwareSettingsController::networkPrinterLabel(const QString &address, int port)
{
    // This text is more than a caption: it is stored as the default printer, and a selected label
    // goes back through ReceiptService::parsePrinterLabel() to recover address and port. Its
    // format must therefore stay one that the parser reads.
    return QStringLiteral("Imprimante Réseau (") + address + u':' + QString::number(port) + u')';
}

// ---------------------------------------------------------------------------
// Presentation helpers

QString HardwareSettingsController::statusColorKind(const QString &status)
{
    // The order of the tests decides when several words occur. "Test réussi - Code: 123" is green,
    // "Connexion en cours..." is orange because it does not contain "Connecté", and "Non
    // configuré" or "Réinitialisation..." match nothing and stay grey. Rewording a status
    // elsewhere can change its colour here.
    if (containsAny(status, {u"réussi", u"OK", u"Connecté", u"Configuré"}))
        return QStringLiteral("green");
    if (containsAny(status, {u"Échec", u"Erreur"}))
        return QStringLiteral("red");
    if (containsAny(status, {u"cours", u"attente"}))
        return QStringLiteral("orange");
    return QStringLiteral("grey");
}

QString HardwareSettingsController::scannerTitle(const QString &description)
{
    return BarcodeService::firstLine(description);
}

QString HardwareSettingsController::scannerSubtitle(const QString &description)
{
    const QStringList lines = description.split(QLatin1Char('\n'));
    // Line breaks are what counts, so a trailing one adds an empty last line: "A\nB\nC" gives no
    // subtitle, while "A\nB\nC\n" splits into four parts and gives "B".
    if (lines.size() < 4)
        return QString();
    QString line = lines.at(1);
    // Splitting on the line feed leaves a carriage return at the end when the text uses CRLF.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// ---------------------------------------------------------------------------
// Operations

void HardwareSettingsController::loadHardwareStatus()
{
    // The task starts at once, runs to its first real wait, and goes on by itself after the
    // returned Task is dropped.
    _loadHardwareStatus();
}

QCoro::Task<void> HardwareSettingsController::_loadHardwareStatus()
{
    // This pointer lives in the coroutine frame and becomes null when the controller is destroyed.
    // After each co_await it is the only thing that may be consulted before a member is used.
    const QPointer<HardwareSettingsController> self(this);
    setLoading(true);
    try {
        // The stored choices are published before the slow detection, so the page can show them
        // while addresses are still being probed. The auto-detected flag is cleared here and set
        // again below if it still applies.
        setSavedScanner(storedText(kScannerSettingKey));
        setSavedPrinter(storedText(kPrinterSettingKey), false);

        const QStringList printers = co_await detectAvailablePrinters();
        if (!self)
            co_return;
        setDetectedPrinters(printers);

        // A stored choice takes precedence, and the status then tells that it is configured, not
        // that the printer answered the probe.
        if (!m_savedPrinter.isEmpty()) {
            setPrinterStatus(QStringLiteral("Configuré: ") + m_savedPrinter);
        } else if (ReceiptService::instance().isInitialized()) {
            // The receipt service found its printers itself: shown, not stored.
            setPrinterStatus(QStringLiteral("Connecté (Auto-détecté)"));
            setSavedPrinter(QString(), true);
        }

        const QStringList scanners = co_await BarcodeService::instance().getAvailableScanners();
        if (!self)
            co_return;
        setDetectedScanners(scanners);

        if (!m_savedScanner.isEmpty()) {
            // The service receives the stored choice on each loading, so it works with the scanner
            // that the page shows.
            BarcodeService::instance().setConfiguredScanner(m_savedScanner);
            setScannerStatus(QStringLiteral("Configuré: ") +
                             BarcodeService::firstLine(m_savedScanner));
        } else if (!scanners.isEmpty()) {
            setScannerStatus(QString::number(scanners.size()) +
                             QStringLiteral(" périphériques détectés"));
        } else {
            setScannerStatus(QStringLiteral("Aucun périphérique détecté"));
        }
    } catch (const std::exception &error) {
        // Logging uses no member, so this is valid even after the controller has gone.
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Loading the hardware state failed: ") + errorText(error);
    }
    // Balances the setLoading(true) above, also after an exception. The early returns may skip it
    // because they are taken only when no controller is left to update.
    if (self)
        setLoading(false);
}

QCoro::Task<QStringList> HardwareSettingsController::detectAvailablePrinters()
{
    const QPointer<HardwareSettingsController> self(this);
    // A copy taken at the start: changing probeAddresses during the probing affects the next
    // detection, not this one.
    const QStringList addresses = probeAddresses();
    QStringList found;
    for (const QString &address : addresses) {
        if (address.isEmpty())
            continue;
        // Addresses are tried strictly one after the other, so silent ones add up their waiting
        // times and the result keeps the probe order.
        const bool answered =
            co_await ReceiptService::instance().testNetworkPrinter(address, kProbePort);
        // Nobody is looking any more: probe no further.
        if (!self)
            break;
        if (answered)
            found.append(networkPrinterLabel(address, kProbePort));
    }
    co_return found;
}

void HardwareSettingsController::connectToPrinter(const QString &address, const QString &portText)
{
    // The coroutine sets the busy flag before its first wait, so a second tap already finds it set
    // here.
    if (m_printerBusy)
        return;
    _connectToPrinter(address, portText);
}

// The texts are taken by value because the coroutine outlives the call; references to the caller's
// strings could dangle after the first wait.
QCoro::Task<void> HardwareSettingsController::_connectToPrinter(QString address, QString portText)
{
    const QPointer<HardwareSettingsController> self(this);
    setPrinterBusy(true);
    setPrinterStatus(QStringLiteral("Connexion en cours..."));
    try {
        // The printer to save: the one chosen in the list, else the one
        // typed in; either is saved only when it answers now.
        std::optional<DiscoveredPrinter> printer;
        // A list selection wins even when an address was typed as well.
        if (!m_selectedPrinter.isEmpty()) {
            printer = ReceiptService::parsePrinterLabel(m_selectedPrinter);
        } else {
            address = address.trimmed();
            if (!address.isEmpty()) {
                bool isNumber = false;
                // toInt() returns 0 on failure, hence the separate flag: an empty text or "abc"
                // falls back to kProbePort, while " 9101 " gives 9101.
                int port = portText.trimmed().toInt(&isNumber);
                if (!isNumber)
                    port = kProbePort;
                printer = DiscoveredPrinter{address, port, networkPrinterLabel(address, port)};
            }
        }
        bool answered = false;
        // With no printer to try, as when nothing is selected and the address is blank, the probe
        // is skipped and the outcome is the same "Échec" status as for one that does not answer.
        if (printer) {
            answered = co_await ReceiptService::instance().testNetworkPrinter(printer->address,
                                                                              printer->port);
            if (!self)
                co_return;
        }

        if (!answered) {
            setPrinterStatus(QStringLiteral("Échec - Imprimante non accessible"));
        } else {
            const QString chosen = printer->name;
            // Reached only after the printer answered and the controller was found alive, so
            // neither a failed attempt nor a closed page replaces the stored choice.
            SettingsStore::instance().setValue(QLatin1String(kPrinterSettingKey), chosen);
            setSavedPrinter(chosen, false);
            setPrinterStatus(QStringLiteral("Connecté: ") + chosen);
            // The test ticket goes to the printer just chosen; a failure
            // leaves the status as it is, silently.
            const bool printed = co_await ReceiptService::instance().printTestReceiptOn(*printer);
            if (!self)
                co_return;
            if (printed)
                emit message(QStringLiteral("Imprimante configurée et testée avec succès"),
                             QStringLiteral("success"), kMessageDurationMs);
        }
    } catch (const std::exception &error) {
        if (self)
            setPrinterStatus(QStringLiteral("Erreur: ") + errorText(error));
    }
    // Frees the printer after success, failure or exception alike; without it connectToPrinter()
    // would refuse any later attempt.
    if (self)
        setPrinterBusy(false);
}

void HardwareSettingsController::connectToScanner()
{
    // Tested before the busy flag, so the request to select a device appears even while the
    // scanner is busy.
    if (m_selectedScanner.isEmpty()) {
        emit message(QStringLiteral("Veuillez sélectionner un périphérique"),
                     QStringLiteral("warning"), kMessageDurationMs);
        return;
    }
    if (m_scannerBusy)
        return;
    _connectToScanner(m_selectedScanner);
}

// The description is a copy, since m_selectedScanner may change or be cleared while the service
// restarts.
QCoro::Task<void> HardwareSettingsController::_connectToScanner(QString description)
{
    const QPointer<HardwareSettingsController> self(this);
    setScannerBusy(true);
    setScannerStatus(QStringLiteral("Configuration en cours..."));
    try {
        // The choice is stored and given to the service before initialize(), so the restart runs
        // with the new scanner. If the restart throws, the choice stays saved and only the status
        // turns to an error.
        SettingsStore::instance().setValue(QLatin1String(kScannerSettingKey), description);
        BarcodeService::instance().setConfiguredScanner(description);
        setSavedScanner(description);
        setScannerStatus(QStringLiteral("Configuré: ") + BarcodeService::firstLine(description));

        // Whether it finds a scanner or not, the choice is made.
        co_await BarcodeService::instance().initialize();
        if (!self)
            co_return;
        emit message(QStringLiteral("Scanner configuré avec succès"), QStringLiteral("success"),
                     kMessageDurationMs);
    } catch (const std::exception &error) {
        if (self)
            setScannerStatus(QStringLiteral("Erreur: ") + errorText(error));
    }
    if (self)
        setScannerBusy(false);
}

void HardwareSettingsController::testSelectedDevice()
{
    if (m_savedScanner.isEmpty() || m_scannerBusy)
        return;
    _testSelectedDevice();
}

QCoro::Task<void> HardwareSettingsController::_testSelectedDevice()
{
    const QPointer<HardwareSettingsController> self(this);
    setScannerBusy(true);
    setScannerStatus(QStringLiteral("Test en cours - Scannez un code..."));
    try {
        // The flag covers just the wait itself. The destructor reads it to know whether to cancel,
        // and simulateScan() to know whether a test can take the code, so both the normal path and
        // the error path must clear it.
        setTestingScanner(true);
        const std::optional<QString> code = co_await BarcodeService::instance().waitForScan();
        if (!self)
            co_return;
        setTestingScanner(false);
        // An empty result means that no code came; it is shown as a time-out, not as an error.
        setScannerStatus(code ? QStringLiteral("Test réussi - Code: ") + *code
                              : QStringLiteral("Timeout - Aucun code scanné"));
    } catch (const std::exception &error) {
        if (self) {
            setTestingScanner(false);
            setScannerStatus(QStringLiteral("Erreur test: ") + errorText(error));
        }
    }
    if (self)
        setScannerBusy(false);
}

void HardwareSettingsController::simulateScan()
{
    if (m_testingScanner)
        BarcodeService::instance().simulateBarcodeScan();
}

void HardwareSettingsController::setTestingScanner(bool testing)
{
    if (testing == m_testingScanner)
        return;
    m_testingScanner = testing;
    emit scannerTestingChanged();
}

void HardwareSettingsController::reinitializeHardware()
{
    // Printer auto-configuration must not run twice at once.
    if (m_reinitializing)
        return;
    _reinitializeHardware();
}

QCoro::Task<void> HardwareSettingsController::_reinitializeHardware()
{
    const QPointer<HardwareSettingsController> self(this);
    // Set before the first wait, so the guard in reinitializeHardware() already holds for a second
    // tap.
    setReinitializing(true);
    const QString resetting = QStringLiteral("Réinitialisation...");
    setPrinterStatus(resetting);
    setScannerStatus(resetting);
    try {
        // The services finish their initialization even when the screen
        // has been closed meanwhile.
        co_await ReceiptService::instance().initialize();
        co_await BarcodeService::instance().initialize();
        if (!self)
            co_return;
        // Awaited here, not started through loadHardwareStatus(), so that the success message and
        // the end of the reinitializing state come after the statuses have been refreshed.
        co_await _loadHardwareStatus();
        if (!self)
            co_return;
        emit message(QStringLiteral("Matériel réinitialisé avec succès"), QStringLiteral("info"),
                     kMessageDurationMs);
    } catch (const std::exception &error) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Hardware reinitialization failed: ") + errorText(error);
        // The log entry is written in any case, while the statuses need a living controller. Both
        // show the failure, because one handler serves both services and does not tell which of
        // them threw.
        if (self) {
            const QString failed = QStringLiteral("Erreur réinitialisation");
            setPrinterStatus(failed);
            setScannerStatus(failed);
        }
    }
    if (self)
        setReinitializing(false);
}

void HardwareSettingsController::setReinitializing(bool reinitializing)
{
    if (reinitializing == m_reinitializing)
        return;
    m_reinitializing = reinitializing;
    emit reinitializingChanged();
}

} // namespace velmo
