#pragma once

#include "platform/process_runner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QKeyEvent;

namespace velmo {

// Recognises the codes that a keyboard-emulating barcode scanner types: a
// burst of characters, each arriving within `maximumKeyInterval` ms of the
// previous one, at least `minimumLength` of them, ended by Enter within the
// same interval. A person typing is far slower between keys, so what people
// type is never taken as a code.
//
// Installed as an event filter on the application (or a window), it looks
// only at key presses addressed to windows, which every key press from the
// keyboard is before it reaches an item or widget; the same press sent on
// to items is not counted again. It does nothing while inactive. When an
// Enter completes a code, that Enter is consumed so that it does not also
// press a focused button; the characters themselves pass through.
class KeyboardWedgeCapture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int maximumKeyInterval READ maximumKeyInterval WRITE setMaximumKeyInterval)
    Q_PROPERTY(int minimumLength READ minimumLength WRITE setMinimumLength)

public:
    explicit KeyboardWedgeCapture(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    // Activating or deactivating forgets any partial burst.
    void setActive(bool active);
    int maximumKeyInterval() const { return m_maximumKeyInterval; }
    void setMaximumKeyInterval(int ms) { m_maximumKeyInterval = ms; }
    int minimumLength() const { return m_minimumLength; }
    void setMinimumLength(int characters) { m_minimumLength = characters; }

    // One key press at `timestampMs` (any steady millisecond count). True
    // when it was the Enter that completed a code (codeCaptured has then
    // been emitted).
    bool keyPressed(int key, const QString &text, qint64 timestampMs, bool autoRepeat = false);
    // Forgets the partial burst.
    void reset();

signals:
    void activeChanged();
    void codeCaptured(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The event's own time stamp, or the process clock when it has none
    // (synthetic events).
    static qint64 timestampOf(const QKeyEvent *event);

    bool m_active = false;
    int m_maximumKeyInterval = 50;
    int m_minimumLength = 4;
    QString m_burst;
    qint64 m_lastKeyTime = 0;
};

// Finds the barcode scanners attached to the machine, remembers the one that
// staff chose, and runs short scan periods: a scan period waits at most
// `scanTimeout` ms (10 s) for one code and hands it to whoever opened it.
// Codes come from the scanner's keystrokes (KeyboardWedgeCapture, during a
// scan period), from the test code, and from codes typed in the dialog.
class BarcodeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(bool listening READ isListening NOTIFY listeningChanged)
    Q_PROPERTY(QString lastCode READ lastCode NOTIFY lastCodeChanged)
    Q_PROPERTY(int scanTimeout READ scanTimeout WRITE setScanTimeout NOTIFY scanTimeoutChanged)

public:
    using CodeAction = std::function<void(const QString &code)>;
    using ErrorAction = std::function<void(const QString &message)>;

    static constexpr const char *kTestCode = "1234567890123";
    static constexpr const char *kTimeoutMessage = "Scan timeout - no barcode detected";
    static constexpr const char *kScannerSettingKey = "default_scanner";

    // The process-wide service, on the process-wide runner; its keyboard
    // capture watches the application's key presses.
    static BarcodeService &instance();

    // A service of its own (tests). A null runner means the process-wide
    // one, looked up at each use. When an application object exists, the
    // keyboard capture is installed on it.
    explicit BarcodeService(ProcessRunner *runner, QObject *parent = nullptr);

    // The Windows detection command.
    static QString detectionProgram();
    static QStringList detectionArguments();

    bool isScanning() const { return m_scanning; }
    bool isListening() const { return m_listening; }
    QString lastCode() const { return m_lastCode; }
    int scanTimeout() const { return m_scanTimeout; }
    void setScanTimeout(int ms);
    // Time left in the open scan period in ms; -1 without one.
    int remainingScanTime() const;

    // Where scanners are listed: the Windows command, or the Linux input
    // devices (/proc/bus/input/devices). Defaults to this system's.
    DeviceListing detectionListing() const { return m_listing; }
    void setDetectionListing(DeviceListing listing) { m_listing = listing; }
    // The directory that stands for "/" when /proc is read (tests).
    QString systemRoot() const { return m_systemRoot; }
    void setSystemRoot(const QString &root) { m_systemRoot = root; }

    // The actions of whoever opened the scan period; the last opener wins.
    CodeAction onBarcodeScanned() const { return m_onBarcodeScanned; }
    void setOnBarcodeScanned(CodeAction action)
    {
        m_onBarcodeScanned = std::move(action);
        ++m_actionsGeneration;
    }
    ErrorAction onError() const { return m_onError; }
    void setOnError(ErrorAction action)
    {
        m_onError = std::move(action);
        ++m_actionsGeneration;
    }

    KeyboardWedgeCapture *keyboardCapture() const { return m_capture; }
    // Moves the keyboard capture's event filter to `target` (the application
    // or one window); nullptr removes it.
    void attachKeyboardCapture(QObject *target);

    // Logs the saved scanner, detects scanners and, when there is at least
    // one, starts listening. True when at least one was detected.
    QCoro::Task<bool> initialize();
    // Runs detection anew.
    QCoro::Task<QStringList> getAvailableScanners();
    // Logs and saves the scanner chosen by staff.
    Q_INVOKABLE void setConfiguredScanner(const QString &description);

    // Opens a scan period if none is open; an open one keeps its time-out.
    Q_INVOKABLE void startScanning();
    // Closes the scan period (also when none is open).
    Q_INVOKABLE void stopScanning();
    // Opens a scan period and waits for one code or the time-out; the
    // actions installed before are back in place afterwards and the scan
    // period is closed, unless another opener installed its own actions
    // meanwhile (those then stay, with the scan period).
    QCoro::Task<std::optional<QString>> waitForScan();
    // Ends a running waitForScan now, without a code (its screen closed).
    Q_INVOKABLE void cancelWaitForScan();
    // Delivers the fixed test code, scan period or not.
    Q_INVOKABLE void simulateBarcodeScan();

    // The scanner descriptions in the Windows command's output.
    static QStringList parseScannerListing(const QString &output);
    // The scanner candidates in the Linux list of input devices.
    static QStringList parseInputDevices(const QString &content);
    // The part of a description before its first line break.
    static QString firstLine(const QString &description);

signals:
    void scanningChanged();
    void listeningChanged();
    void lastCodeChanged();
    void scanTimeoutChanged();
    // A code was delivered (after onBarcodeScanned).
    void scanned(const QString &code);
    // A scan period ended at its time-out without a code (after onError).
    void timedOut();

private:
    ProcessRunner &runner() const;
    QCoro::Task<QStringList> _detectBarcodeScanners();
    void _startListening();
    void _onScanTimer();
    void _onCodeCaptured(const QString &code);
    void _deliverCode(const QString &code);

    ProcessRunner *m_runner = nullptr;
    DeviceListing m_listing = nativeDeviceListing();
    QString m_systemRoot = QStringLiteral("/");
    bool m_listening = false;
    bool m_scanning = false;
    QString m_lastCode;
    int m_scanTimeout = 10000;
    QTimer m_scanTimer;
    CodeAction m_onBarcodeScanned;
    ErrorAction m_onError;
    // Counts the actions installed from outside, so that a wait can tell
    // whether someone replaced its own.
    quint64 m_actionsGeneration = 0;
    std::function<void()> m_cancelWait;
    KeyboardWedgeCapture *m_capture = nullptr;
    QPointer<QObject> m_captureTarget;
};

} // namespace velmo
