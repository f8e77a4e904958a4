/*
 * Turns fast bursts of key presses into codes and hands each code to the action installed by
 * whoever opened the scan period. The key capture filters window key presses and emits
 * codeCaptured; the service passes the code on only while m_scanning is set. Opening a period
 * starts its timer and the capture, closing it stops both. waitForScan wraps this callback scheme
 * in a coroutine by swapping in its own actions and restoring the earlier ones. Detection is
 * separate: it lists devices from a command or a system file and only decides whether the service
 * reports itself as listening.
 */
#include "services/barcode/barcode_service.h"

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <exception>
#include <memory>
#include <qcoro/qcorotimer.h>

namespace velmo {

// ---------------------------------------------------------------------------
// Keyboard-emulating scanners

KeyboardWedgeCapture::KeyboardWedgeCapture(QObject *parent) : QObject(parent) {}

void KeyboardWedgeCapture::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    reset();
    emit activeChanged();
}

void KeyboardWedgeCapture::reset()
{
    // The empty burst is what marks that no code is under way; keyPressed ignores the time of the
    // last key in that case.
    m_burst.clear();
    m_lastKeyTime = 0;
}

// Collects characters until Enter. With the default limits, 1, 2, 3, 4 at 1000, 1010, 1020 and
// 1030 ms and Enter at 1040 emit "1234" and return true; Enter at 1080 comes 50 ms after the last
// character, so the burst is dropped and Enter passes through.
bool KeyboardWedgeCapture::keyPressed(int key, const QString &text, qint64 timestampMs,
                                      bool autoRepeat)
{
    if (!m_active || autoRepeat)
        return false;
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        // Scanners press Shift for capitals: it neither adds nor breaks.
        return false;
    default:
        break;
    }

    // The limit itself is already too late: 49 ms continues a burst, 50 ms does not. A negative
    // gap, from a clock that went back, also breaks it.
    const qint64 gap = timestampMs - m_lastKeyTime;
    const bool inBurst = !m_burst.isEmpty() && gap >= 0 && gap < m_maximumKeyInterval;

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Copied and reset before the signal, so slots find the capture ready for the next code.
        const QString code = m_burst;
        const bool complete = inBurst && code.size() >= m_minimumLength;
        reset();
        if (!complete)
            return false;
        emit codeCaptured(code);
        return true;
    }

    if (text.isEmpty() || !text.at(0).isPrint()) {
        // Tab, Backspace, arrows, function keys: not part of a code.
        reset();
        return false;
    }
    // A late character starts a new burst instead of being lost: A at 1000 ms and B at 1200 ms
    // leave "B".
    if (!inBurst)
        m_burst.clear();
    m_burst += text;
    // Only characters move this time, so a Shift press between two of them does not extend the
    // interval.
    m_lastKeyTime = timestampMs;
    return false;
}

qint64 KeyboardWedgeCapture::timestampOf(const QKeyEvent *event)
{
    if (event->timestamp() != 0)
        return qint64(event->timestamp());
    return Clock::instance().msecsSinceEpoch();
}

bool KeyboardWedgeCapture::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested first because the cast below relies on it. Returning true stops the
    // event from reaching the window.
    if (m_active && event->type() == QEvent::KeyPress && watched && watched->isWindowType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (keyPressed(key->key(), key->text(), timestampOf(key), key->isAutoRepeat()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Scanner service

BarcodeService &BarcodeService::instance()
{
    static BarcodeService *service = new BarcodeService(nullptr);
    return *service;
}

BarcodeService::BarcodeService(ProcessRunner *runner, QObject *parent)
    : QObject(parent), m_runner(runner), m_capture(new KeyboardWedgeCapture(this))
{
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_scanTimer, &QTimer::timeout, this, &BarcodeService::_onScanTimer);
    connect(m_capture, &KeyboardWedgeCapture::codeCaptured, this, &BarcodeService::_onCodeCaptured);
    // Without an application object no filter is installed, and keys are seen only after a later
    // attachKeyboardCapture.
    if (QCoreApplication *application = QCoreApplication::instance())
        attachKeyboardCapture(application);
}

QString BarcodeService::detectionProgram()
{
    return QStringLiteral("powershell");
}

QStringList BarcodeService::detectionArguments()
{
    // The HID condition is broad: it also lists devices that are not scanners, such as USB
    // keyboards.
    return {QStringLiteral("-Command"),
            QStringLiteral("Get-WmiObject -Class Win32_PnPEntity | Where-Object {$_.Name -like "
                           "\"*barcode*\" -or $_.Name -like \"*scanner*\" -or $_.DeviceID -like "
                           "\"*HID*\"} | Select-Object Name, DeviceID")};
}

ProcessRunner &BarcodeService::runner() const
{
    return m_runner ? *m_runner : ProcessRunner::instance();
}

void BarcodeService::setScanTimeout(int ms)
{
    if (ms == m_scanTimeout)
        return;
    // A running scan timer keeps its old length; the new value counts from the next period or
    // wait.
    m_scanTimeout = ms;
    emit scanTimeoutChanged();
}

int BarcodeService::remainingScanTime() const
{
    return m_scanning && m_scanTimer.isActive() ? m_scanTimer.remainingTime() : -1;
}

void BarcodeService::attachKeyboardCapture(QObject *target)
{
    // The old filter must go first: left on both the application and a window, it would see the
    // same key press twice. The QPointer is null if the old target was destroyed.
    if (m_captureTarget)
        m_captureTarget->removeEventFilter(m_capture);
    m_captureTarget = target;
    if (target)
        target->installEventFilter(m_capture);
}

QString BarcodeService::firstLine(const QString &description)
{
    // Text without a line break comes back whole; "Scanner A\r\nUSB" gives "Scanner A".
    QString line = description.section(QLatin1Char('\n'), 0, 0);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

QCoro::Task<bool> BarcodeService::initialize()
{
    try {
        SettingsStore &settings = SettingsStore::instance();
        // The saved scanner is only logged; it does not influence the detection or the result.
        if (settings.contains(QLatin1String(kScannerSettingKey))) {
            const QString saved = settings.value(QLatin1String(kScannerSettingKey)).toString();
            qCInfo(lcBarcode).noquote()
                << QStringLiteral("Loaded saved scanner configuration: ") + firstLine(saved);
        }
        const QStringList scanners = co_await _detectBarcodeScanners();
        if (scanners.isEmpty()) {
            qCWarning(lcBarcode) << "No barcode scanner detected";
            co_return false;
        }
        qCInfo(lcBarcode).noquote()
            << QStringLiteral("Found %1 barcode scanner(s)").arg(scanners.size());
        _startListening();
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcBarcode).noquote() << QStringLiteral("Failed to initialize barcode scanner: ") +
                                              QString::fromUtf8(error.what());
        co_return false;
    }
}

QCoro::Task<QStringList> BarcodeService::getAvailableScanners()
{
    co_return co_await _detectBarcodeScanners();
}

// An empty list stands for no scanner as well as for a failed listing, so callers cannot tell
// these apart.
QCoro::Task<QStringList> BarcodeService::_detectBarcodeScanners()
{
    if (m_listing == DeviceListing::linuxSystemFiles) {
        // The default root "/" gives a path with two leading slashes, which Linux resolves like
        // one.
        QFile devices(m_systemRoot + QStringLiteral("/proc/bus/input/devices"));
        if (!devices.open(QIODevice::ReadOnly)) {
            qCWarning(lcBarcode).noquote()
                << QStringLiteral("Failed to detect barcode scanners: ") + devices.errorString();
            co_return QStringList{};
        }
        co_return parseInputDevices(QString::fromUtf8(devices.readAll()));
    }
    const ProcessResult result = co_await runner().run(detectionProgram(), detectionArguments());
    if (!result.started) {
        qCWarning(lcBarcode).noquote()
            << QStringLiteral("Failed to detect barcode scanners: ") + result.errorString;
        co_return QStringList{};
    }
    if (result.exitCode != 0)
        co_return QStringList{};
    co_return parseScannerListing(result.text());
}

QStringList BarcodeService::parseScannerListing(const QString &output)
{
    QStringList scanners;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString lower = line.toLower();
        // "HID" must be in capitals, while the other two words match in any case. A heading line
        // with just Name and DeviceID matches none and drops out.
        if (line.contains(QLatin1String("HID")) || lower.contains(QLatin1String("scanner")) ||
            lower.contains(QLatin1String("barcode")))
            scanners.append(line.trimmed());
    }
    return scanners;
}

// Collects the fields of a block and judges them at its end. The block shown below yields the name
// without quotes, four spaces and "usb-0000:00:14.0-2/input0", kept because its bus is 0003.
QStringList BarcodeService::parseInputDevices(const QString &content)
{
    // One block per device, separated by empty lines:
    //   I: Bus=0003 Vendor=05e0 Product=1200 Version=0110
    //   N: Name="Symbol Technologies Bar Code Scanner"
    //   P: Phys=usb-0000:00:14.0-2/input0
    //   S: Sysfs=/devices/.../input/input5
    //   H: Handlers=sysrq kbd leds event5
    // Kept, like the HID devices of the Windows listing: devices on a HID
    // transport (USB, Bluetooth, I2C), and any device named as a scanner.
    static const QStringList hidBuses{QStringLiteral("0003"), QStringLiteral("0005"),
                                      QStringLiteral("0018")};
    QStringList scanners;
    QString bus;
    QString name;
    QString phys;
    QString sysfs;
    const auto flush = [&] {
        const QString lower = name.toLower();
        if (!name.isEmpty() &&
            (hidBuses.contains(bus) || lower.contains(QLatin1String("scanner")) ||
             lower.contains(QLatin1String("barcode")))) {
            const QString where = phys.isEmpty() ? sysfs : phys;
            scanners.append(where.isEmpty() ? name : name + QStringLiteral("    ") + where);
        }
        // Cleared for rejected blocks too, or a field missing from the next block would keep this
        // one's value.
        bus.clear();
        name.clear();
        phys.clear();
        sysfs.clear();
    };
    const auto valueOf = [](const QString &line, const QString &key) {
        const qsizetype at = line.indexOf(key + QLatin1Char('='));
        if (at < 0)
            return QString();
        QString value = line.mid(at + key.size() + 1);
        // A name may contain spaces, so it runs to the end of the line; other values stop at the
        // first space, so "Bus=0003 Vendor=05e0" gives "0003".
        if (key != QLatin1String("Name"))
            value = value.section(QLatin1Char(' '), 0, 0);
        return value.trimmed();
    };

    const QStringList lines = content.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            flush();
            continue;
        }
        if (line.startsWith(QLatin1String("I:"))) {
            bus = valueOf(line, QStringLiteral("Bus"));
        } else if (line.startsWith(QLatin1String("N:"))) {
            name = valueOf(line, QStringLiteral("Name"));
            // The length test keeps a single quote character from counting as both the opening and
            // the closing one.
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) &&
                name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
        } else if (line.startsWith(QLatin1String("P:"))) {
            phys = valueOf(line, QStringLiteral("Phys"));
        } else if (line.startsWith(QLatin1String("S:"))) {
            sysfs = valueOf(line, QStringLiteral("Sysfs"));
        }
    }
    // Takes in a last block with no empty line after it; if one came, name is empty and nothing is
    // added twice.
    flush();
    return scanners;
}

void BarcodeService::_startListening()
{
    if (m_listening)
        return;
    // Only a state for observers: the key capture is switched on by startScanning, not here.
    m_listening = true;
    qCInfo(lcBarcode) << "Listening for barcode scanners";
    emit listeningChanged();
}

void BarcodeService::setConfiguredScanner(const QString &description)
{
    qCInfo(lcBarcode).noquote() << QStringLiteral("Scanner configured: ") + firstLine(description);
    // The full description is stored, although only its first line is logged.
    SettingsStore::instance().setValue(QLatin1String(kScannerSettingKey), description);
}

void BarcodeService::startScanning()
{
    if (m_scanning)
        return;
    m_scanning = true;
    qCInfo(lcBarcode) << "Scan period opened";
    m_scanTimer.start(m_scanTimeout);
    m_capture->setActive(true);
    // Emitted last, so that slots find the timer and the capture already running.
    emit scanningChanged();
}

void BarcodeService::stopScanning()
{
    const bool wasScanning = m_scanning;
    m_scanning = false;
    m_scanTimer.stop();
    m_capture->setActive(false);
    qCInfo(lcBarcode) << "Scan period closed";
    // The steps above are repeatable, but observers are told only of a real change.
    if (wasScanning)
        emit scanningChanged();
}

void BarcodeService::_onScanTimer()
{
    if (!m_scanning)
        return;
    qCWarning(lcBarcode) << "Scan timed out without a code";
    // Copied so that the action can replace m_onError while it runs. The period counts as open
    // until stopScanning below, so isScanning is still true inside the action and the timedOut
    // slots.
    const ErrorAction action = m_onError;
    if (action)
        action(QLatin1String(kTimeoutMessage));
    emit timedOut();
    stopScanning();
}

// Waits by installing its own actions and suspending on a timer. If a period is already open,
// startScanning keeps its time-out: with 3 s left, the wait ends after 3 s through m_onError, not
// after the full scanTimeout.
QCoro::Task<std::optional<QString>> BarcodeService::waitForScan()
{
    struct Wait
    {
        bool done = false;
        std::optional<QString> code;
    };
    // Shared with the actions below, because copies of them may outlive this coroutine's frame.
    const auto wait = std::make_shared<Wait>();

    // `wake` is the wait's own time-out; completing early restarts it at 0,
    // so that the wait resumes from the event loop and never from inside
    // the action that completed it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    const QPointer<QTimer> wakePointer(&wake);
    // The first result wins: a time-out or cancel that follows a code changes nothing. The
    // QPointer covers calls made after the timer is gone with the frame.
    const auto complete = [wait, wakePointer](std::optional<QString> code) {
        if (wait->done)
            return;
        wait->done = true;
        wait->code = std::move(code);
        if (wakePointer)
            wakePointer->start(0);
    };

    const CodeAction keptCode = m_onBarcodeScanned;
    const ErrorAction keptError = m_onError;
    // Assigned directly, not through the setters, which would raise m_actionsGeneration and make
    // the wait's own actions look like someone else's.
    m_onBarcodeScanned = [complete](const QString &code) { complete(code); };
    m_onError = [complete](const QString &) { complete(std::nullopt); };
    const quint64 ownActions = m_actionsGeneration;
    m_cancelWait = [complete] { complete(std::nullopt); };

    startScanning();
    // Needed beside the period's timer: stopScanning stops that one without calling onError, and
    // another opener may have replaced the actions. This timer still ends the wait.
    wake.start(m_scanTimeout);
    co_await wake;
    complete(std::nullopt); // the wait's time-out, when nothing came first
    m_cancelWait = nullptr;

    // Put back what was there, unless someone opened the scan period for
    // themselves meanwhile (a customer's scanner dialog): their actions and
    // their scan period stay.
    if (m_actionsGeneration == ownActions) {
        m_onBarcodeScanned = keptCode;
        m_onError = keptError;
        stopScanning();
    }
    co_return wait->code;
}

void BarcodeService::cancelWaitForScan()
{
    if (m_cancelWait)
        m_cancelWait();
}

void BarcodeService::simulateBarcodeScan()
{
    qCInfo(lcBarcode) << "Simulating a barcode scan";
    _deliverCode(QLatin1String(kTestCode));
}

void BarcodeService::_onCodeCaptured(const QString &code)
{
    // The capture can be reached through keyboardCapture() and activated outside a period; its
    // codes are then dropped.
    if (!m_scanning)
        return;
    qCInfo(lcBarcode).noquote() << QStringLiteral("Scanned code: ") + code;
    _deliverCode(code);
}

void BarcodeService::_deliverCode(const QString &code)
{
    // Updated before the action runs, so the action already reads the new lastCode. Scanning the
    // same code twice emits lastCodeChanged once, but runs the action and emits scanned both
    // times. The scan period is not closed here.
    if (m_lastCode != code) {
        m_lastCode = code;
        emit lastCodeChanged();
    }
    // A copy: the action may replace itself.
    const CodeAction action = m_onBarcodeScanned;
    if (action)
        action(code);
    emit scanned(code);
}

} // namespace velmo
