#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

class KioskServer;

// The kiosk's hardware settings page for staff: the state of the receipt
// printer and of the barcode scanner, the printers answering at a few usual
// addresses, the scanner candidates of the machine, the default printer and
// scanner chosen by staff (settings "default_printer" and
// "default_scanner"), a test of each, and the reinitialization of both
// services. Texts are French only.
//
// Every operation runs on the event loop and reports through the state
// properties; the message bar texts come with message(). Each operation
// runs to its end only while the controller exists: when the screen is
// closed meanwhile, it stops at its next step and nothing more is stored,
// shown or probed (service initializations that were started still finish).
//
// The page is for staff: left alone for inactivityTimeout (2 minutes) with
// no touch, click or key anywhere in the program, it asks to be closed
// (inactivityExpired), so the kiosk comes back for customers.
//
// It also says when the kiosk's HTTP server, started but not listening
// (its port taken, say), leaves the staff devices without the kiosk:
// serverProblem, "Serveur arrêté : <reason>…", empty while it listens or
// when this device runs no server.
class HardwareSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString printerStatus READ printerStatus NOTIFY printerStatusChanged)
    Q_PROPERTY(QString scannerStatus READ scannerStatus NOTIFY scannerStatusChanged)
    Q_PROPERTY(bool printerBusy READ printerBusy NOTIFY printerBusyChanged)
    Q_PROPERTY(bool scannerBusy READ scannerBusy NOTIFY scannerBusyChanged)
    // True while the scanner test waits for its code.
    Q_PROPERTY(bool scannerTesting READ isTestingScanner NOTIFY scannerTestingChanged)
    // True while a loading runs (printer detection may take 20 s).
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // True while a reinitialization runs; another one is not started then.
    Q_PROPERTY(bool reinitializing READ isReinitializing NOTIFY reinitializingChanged)
    // Printer labels "Imprimante Réseau (address:9100)", in probe order.
    Q_PROPERTY(QStringList detectedPrinters READ detectedPrinters NOTIFY detectedPrintersChanged)
    // Scanner descriptions as scanner detection gives them.
    Q_PROPERTY(QStringList detectedScanners READ detectedScanners WRITE setDetectedScanners NOTIFY
                   detectedScannersChanged)
    // The printer label and the scanner description chosen in the lists;
    // empty for none.
    Q_PROPERTY(QString selectedPrinter READ selectedPrinter WRITE setSelectedPrinter NOTIFY
                   selectedPrinterChanged)
    Q_PROPERTY(QString selectedScanner READ selectedScanner WRITE setSelectedScanner NOTIFY
                   selectedScannerChanged)
    // The stored choices; empty for none.
    Q_PROPERTY(QString savedPrinter READ savedPrinter NOTIFY savedPrinterChanged)
    Q_PROPERTY(QString savedScanner READ savedScanner NOTIFY savedScannerChanged)
    // The default printer as staff see it: the stored label, or
    // "Auto-détecté" when nothing is stored and the receipt service found
    // its printers itself (shown only, never stored); empty otherwise.
    Q_PROPERTY(QString savedPrinterDisplay READ savedPrinterDisplay NOTIFY savedPrinterChanged)
    // Where printer detection looks, one after the other, on probePort.
    // Unless set, it is read at each loading from VELMO_PRINTER_PROBE_ADDRESSES
    // (comma-separated) when that variable is set, else the four usual
    // addresses.
    Q_PROPERTY(QStringList probeAddresses READ probeAddresses WRITE setProbeAddresses RESET
                   resetProbeAddresses NOTIFY probeAddressesChanged)
    Q_PROPERTY(int probePort READ probePort CONSTANT)
    // Why the kiosk's server does not listen, as staff read it; empty while
    // it does (or when none was started).
    Q_PROPERTY(QString serverProblem READ serverProblem NOTIFY serverProblemChanged)
    // Milliseconds without a touch before inactivityExpired; 0 never.
    Q_PROPERTY(int inactivityTimeout READ inactivityTimeout WRITE setInactivityTimeout NOTIFY
                   inactivityTimeoutChanged)

public:
    static constexpr int kProbePort = 9100;
    static constexpr const char *kProbeAddressesVariable = "VELMO_PRINTER_PROBE_ADDRESSES";
    static constexpr const char *kPrinterSettingKey = "default_printer";
    static constexpr const char *kScannerSettingKey = "default_scanner";
    static constexpr int kMessageDurationMs = 4000;
    static constexpr int kDefaultInactivityMs = 120000;

    explicit HardwareSettingsController(QObject *parent = nullptr);
    ~HardwareSettingsController() override;

    QString printerStatus() const { return m_printerStatus; }
    QString scannerStatus() const { return m_scannerStatus; }
    bool printerBusy() const { return m_printerBusy; }
    bool scannerBusy() const { return m_scannerBusy; }
    bool isTestingScanner() const { return m_testingScanner; }
    bool isLoading() const { return m_loadCount > 0; }
    bool isReinitializing() const { return m_reinitializing; }
    QStringList detectedPrinters() const { return m_detectedPrinters; }
    QStringList detectedScanners() const { return m_detectedScanners; }
    // The list as staff see it, also when it is filled without detection.
    void setDetectedScanners(const QStringList &scanners);
    QString selectedPrinter() const { return m_selectedPrinter; }
    void setSelectedPrinter(const QString &label);
    QString selectedScanner() const { return m_selectedScanner; }
    void setSelectedScanner(const QString &description);
    QString savedPrinter() const { return m_savedPrinter; }
    QString savedScanner() const { return m_savedScanner; }
    QString savedPrinterDisplay() const;
    bool isPrinterAutoDetected() const { return m_printerAutoDetected; }

    QStringList probeAddresses() const;
    void setProbeAddresses(const QStringList &addresses);
    void resetProbeAddresses();
    int probePort() const { return kProbePort; }
    int inactivityTimeout() const { return m_inactivityTimeout; }
    void setInactivityTimeout(int milliseconds);

    QString serverProblem() const { return m_serverProblem; }
    // The server whose state is shown: KioskServer::existingInstance()
    // unless set (tests); null shows none.
    void setServer(KioskServer *server);
    // "Serveur arrêté : " and the reason of a server that was started and
    // does not listen; empty otherwise.
    static QString serverProblemText(const KioskServer *server);

    // The four usual printer addresses, in the order they are tried.
    static QStringList standardProbeAddresses();
    // VELMO_PRINTER_PROBE_ADDRESSES when it is set, else the four usual ones.
    static QStringList defaultProbeAddresses();
    // "Imprimante Réseau (" + address + ":" + port + ")".
    static QString networkPrinterLabel(const QString &address, int port);

    // The colour of a status text, first match wins: "green" for "réussi",
    // "OK", "Connecté", "Configuré"; "red" for "Échec", "Erreur"; "orange"
    // for "cours", "attente"; "grey" for anything else (case-sensitive).
    Q_INVOKABLE static QString statusColorKind(const QString &status);
    // A scanner line's title (the description's first line) and subtitle
    // (its second line when it has at least four lines, else empty).
    Q_INVOKABLE static QString scannerTitle(const QString &description);
    Q_INVOKABLE static QString scannerSubtitle(const QString &description);

    // Reads the saved choices, detects printers and scanners, and sets both
    // statuses. Runs when the screen opens and after a reinitialization.
    Q_INVOKABLE void loadHardwareStatus();
    // Chooses, saves and test-prints the default printer: the printer
    // selected in the list, else the printer at `address` and `portText`
    // (9100 when it is not a number), either only when it answers now. The
    // test ticket goes to that printer. Nothing happens while the printer
    // is busy.
    Q_INVOKABLE void connectToPrinter(const QString &address, const QString &portText);
    // Saves the selected scanner and restarts the scanner service.
    Q_INVOKABLE void connectToScanner();
    // Waits for one scanned code (at most the scanner service's scan
    // time-out). Offered only with a saved scanner that is not busy.
    Q_INVOKABLE void testSelectedDevice();
    // Gives the scanner test that waits the scanner service's test code, as
    // if it had been scanned: the way to check the scan path without a
    // code at hand. Nothing happens without a test waiting, so it never
    // reaches a customer's scan.
    Q_INVOKABLE void simulateScan();
    // Reinitializes the receipt and scanner services, then loads again.
    // Nothing happens while a reinitialization runs.
    Q_INVOKABLE void reinitializeHardware();

    // The labels of the printers that answer, in probe order; empty
    // addresses are skipped.
    QCoro::Task<QStringList> detectAvailablePrinters();

signals:
    void printerStatusChanged();
    void scannerStatusChanged();
    void printerBusyChanged();
    void scannerBusyChanged();
    void scannerTestingChanged();
    void loadingChanged();
    void reinitializingChanged();
    void detectedPrintersChanged();
    void detectedScannersChanged();
    void selectedPrinterChanged();
    void selectedScannerChanged();
    void savedPrinterChanged();
    void savedScannerChanged();
    void probeAddressesChanged();
    void inactivityTimeoutChanged();
    void serverProblemChanged();
    // Nobody touched the program for inactivityTimeout: the page should
    // close.
    void inactivityExpired();
    // A message bar for staff: `kind` is "success" (green), "warning"
    // (orange), "error" (red) or "info" (neutral).
    void message(const QString &text, const QString &kind, int durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _loadHardwareStatus();
    QCoro::Task<void> _connectToPrinter(QString address, QString portText);
    QCoro::Task<void> _connectToScanner(QString description);
    QCoro::Task<void> _testSelectedDevice();
    QCoro::Task<void> _reinitializeHardware();

    void setPrinterStatus(const QString &status);
    void setScannerStatus(const QString &status);
    void setPrinterBusy(bool busy);
    void setScannerBusy(bool busy);
    void setTestingScanner(bool testing);
    void setDetectedPrinters(const QStringList &printers);
    void setSavedPrinter(const QString &label, bool autoDetected);
    void setSavedScanner(const QString &description);
    void setLoading(bool starting);
    void setReinitializing(bool reinitializing);

    QString m_printerStatus;
    QString m_scannerStatus;
    bool m_printerBusy = false;
    bool m_scannerBusy = false;
    int m_loadCount = 0;
    bool m_reinitializing = false;
    bool m_testingScanner = false;
    QStringList m_detectedPrinters;
    QStringList m_detectedScanners;
    QString m_selectedPrinter;
    QString m_selectedScanner;
    QString m_savedPrinter;
    bool m_printerAutoDetected = false;
    QString m_savedScanner;
    std::optional<QStringList> m_probeAddresses;
    int m_inactivityTimeout = kDefaultInactivityMs;
    QTimer m_inactivity;
    QPointer<KioskServer> m_server;
    QMetaObject::Connection m_serverConnection;
    QString m_serverProblem;
    void updateServerProblem();
};

} // namespace velmo
