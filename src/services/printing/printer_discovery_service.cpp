/*
 * Looks for printers by trying TCP ports on likely hosts and by reading the system's list of USB
 * printers, then assigns the two printer roles. discoverPrinters() lets one _runDiscovery() run at
 * a time; it scans the subnets one after another, while inside a subnet the hosts and their ports
 * are probed together. Results pass from the port probes to _testPrinterConnection(), then to
 * _scanSubnet(), which adds them to m_printers in a fixed order. That order matters, because
 * choosePrinters() assigns the roles by position in the list.
 */
#include "services/printing/printer_discovery_service.h"

#include "platform/diagnostics.h"
#include "platform/tcp_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <algorithm>
#include <exception>
#include <qcoro/qcorosignal.h>
#include <vector>

namespace velmo {

namespace {

// A file that cannot be opened gives an empty text, which the callers treat like a blank one and
// move on to their next source. Trimming removes the newline that ends sysfs values.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Manufacturer and model from an IEEE 1284 device id
// ("MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;").
QString nameFromDeviceId(const QString &deviceId)
{
    QString manufacturer;
    QString model;
    const QStringList fields = deviceId.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &field : fields) {
        // The split is at the first colon, so a value may itself hold colons. A field without one
        // is skipped.
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = field.left(colon).trimmed().toUpper();
        const QString value = field.mid(colon + 1).trimmed();
        if (key == QLatin1String("MFG") || key == QLatin1String("MANUFACTURER"))
            manufacturer = value;
        else if (key == QLatin1String("MDL") || key == QLatin1String("MODEL"))
            model = value;
    }
    if (model.isEmpty())
        return manufacturer;
    // Many models already begin with the maker's name, which is then not repeated: "EPSON" and
    // "TM-T20II" give "EPSON TM-T20II", while "EPSON" and "Epson TM-T20II" give "Epson TM-T20II".
    // With neither field known the result is empty, and the caller tries the next source.
    if (manufacturer.isEmpty() || model.startsWith(manufacturer, Qt::CaseInsensitive))
        return model;
    return manufacturer + QLatin1Char(' ') + model;
}

// The name of the USB printer behind /dev/usb/<node>: from the printer's own
// device id, else from the USB device's manufacturer and product strings.
QString linuxPrinterName(const QString &root, const QString &node)
{
    // The "device" entry is a symbolic link. It has to be resolved to its real place in the device
    // tree, because the parent directory taken below is only the USB device when the path is the
    // real one. A link that does not exist gives an empty path and leads to the generic name at
    // the end.
    const QString usbInterface =
        QFileInfo(root + QStringLiteral("/sys/class/usbmisc/") + node + QStringLiteral("/device"))
            .canonicalFilePath();
    if (!usbInterface.isEmpty()) {
        const QString fromId = nameFromDeviceId(readTrimmed(usbInterface + "/ieee1284_id"));
        if (!fromId.isEmpty())
            return fromId;
        // The link leads to the printer's USB interface; the manufacturer and product strings are
        // files of the USB device one directory above it.
        const QString usbDevice = QFileInfo(usbInterface).absolutePath();
        const QString manufacturer = readTrimmed(usbDevice + "/manufacturer");
        const QString product = readTrimmed(usbDevice + "/product");
        if (!product.isEmpty()) {
            if (manufacturer.isEmpty() || product.startsWith(manufacturer, Qt::CaseInsensitive))
                return product;
            return manufacturer + QLatin1Char(' ') + product;
        }
    }
    return QStringLiteral("USB Printer (") + node + QLatin1Char(')');
}

} // namespace

QVariantMap DiscoveredPrinter::toVariantMap() const
{
    return {{QStringLiteral("address"), address},
            {QStringLiteral("port"), port},
            {QStringLiteral("name"), name}};
}

PrinterDiscoveryService &PrinterDiscoveryService::instance()
{
    // Allocated once and not deleted, so no destructor runs while the process is shutting down and
    // other statics are going away.
    static PrinterDiscoveryService *service = new PrinterDiscoveryService(nullptr, nullptr);
    return *service;
}

PrinterDiscoveryService::PrinterDiscoveryService(NetworkInterfaces *interfaces,
                                                 ProcessRunner *runner, QObject *parent)
    : QObject(parent), m_interfaces(interfaces), m_runner(runner)
{
}

const QList<int> &PrinterDiscoveryService::candidateHosts()
{
    // The order sets the order of the resulting list, and so which printer becomes the customer's.
    // There are 30 hosts with seven ports each, so one subnet can have up to 210 connection
    // attempts open at once; each number added here costs seven more.
    static const QList<int> hosts{100, 101, 102, 103, 104, 105, 200, 201, 202, 203,
                                  204, 205, 50,  51,  52,  53,  54,  55,  150, 151,
                                  152, 153, 154, 155, 10,  11,  12,  20,  21,  22};
    return hosts;
}

const QList<int> &PrinterDiscoveryService::escPosPorts()
{
    static const QList<int> ports{9100, 9101, 9102, 9103};
    return ports;
}

const QList<int> &PrinterDiscoveryService::otherPrinterPorts()
{
    static const QList<int> ports{515, 631, 23};
    return ports;
}

NetworkInterfaces &PrinterDiscoveryService::interfaces() const
{
    return m_interfaces ? *m_interfaces : NetworkInterfaces::instance();
}

ProcessRunner &PrinterDiscoveryService::runner() const
{
    return m_runner ? *m_runner : ProcessRunner::instance();
}

// The name test is "contains", so a numbered adapter such as "Ethernet 2" is covered too. The kind
// covers systems whose interface names say nothing of the sort, such as eth0.
bool PrinterDiscoveryService::coversInterface(const NetworkInterfaceInfo &interface)
{
    return interface.name.contains(QLatin1String("Ethernet")) ||
           interface.name.contains(QLatin1String("Wi-Fi")) ||
           interface.kind == InterfaceKind::wired || interface.kind == InterfaceKind::wireless;
}

QList<ScanSubnet> PrinterDiscoveryService::scanScope(const QList<NetworkInterfaceInfo> &interfaces)
{
    // The qualified name is needed: inside the class, plain scanScope would find this member again
    // and not the free function that takes the filter.
    return velmo::scanScope(interfaces, &PrinterDiscoveryService::coversInterface);
}

QCoro::Task<PrinterConfiguration> PrinterDiscoveryService::autoConfigurePrinters()
{
    const QList<DiscoveredPrinter> network = co_await discoverPrinters();
    const QList<DiscoveredPrinter> usb = co_await discoverUSBPrinters();
    PrinterConfiguration configuration = choosePrinters(network, usb);
    // The whole list is kept beside the two roles because ReceiptService searches it for a kitchen
    // printer when the customer printer comes from the settings.
    configuration.discovered = network + usb;
    co_return configuration;
}

PrinterConfiguration
PrinterDiscoveryService::choosePrinters(const QList<DiscoveredPrinter> &network,
                                        const QList<DiscoveredPrinter> &usb)
{
    // Network [A, B] gives A to customers and B to the kitchen; [A] gives A to both, even when USB
    // printers exist. With no network printer, USB [U, V] gives U to both. With nothing found both
    // roles stay empty, since the last step then copies an empty customer printer, and
    // hasPrinters() is false.
    PrinterConfiguration configuration;
    if (!network.isEmpty())
        configuration.customerPrinter = network.first();
    if (network.size() >= 2)
        configuration.kitchenPrinter = network.at(1);
    if (network.isEmpty() && !usb.isEmpty())
        configuration.customerPrinter = usb.first();
    if (!configuration.kitchenPrinter)
        configuration.kitchenPrinter = configuration.customerPrinter;
    return configuration;
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::discoverPrinters()
{
    // One list is cleared and filled per discovery: a second caller waits
    // for the running one and shares its result.
    if (m_discovering)
        co_return co_await qCoro(this, &PrinterDiscoveryService::discoveryFinished);
    co_await _runDiscovery();
    // A copy: co_return of a named object hands it over by moving.
    co_return QList<DiscoveredPrinter>(m_printers);
}

QCoro::Task<> PrinterDiscoveryService::_runDiscovery()
{
    // Set before the first wait, so a caller that arrives while this one is suspended sees it and
    // joins instead of clearing the list under it.
    m_discovering = true;
    emit discoveringChanged();
    qCInfo(lcPrinting) << "Starting printer discovery";
    m_printers.clear();
    try {
        const QList<ScanSubnet> scope = scanScope(interfaces().list());
        for (const ScanSubnet &subnet : scope)
            co_await _scanSubnet(subnet);
        qCInfo(lcPrinting).noquote()
            << QStringLiteral("Printer discovery completed. Found %1 printers")
                   .arg(m_printers.size());
    } catch (const std::exception &error) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Printer discovery failed: ") + QString::fromUtf8(error.what());
        // A scan that fails half way yields an empty list rather than a partial one. The code
        // below still runs, so callers waiting for discoveryFinished are resumed after a failure
        // as well.
        m_printers.clear();
    }
    // The flag is cleared before discoveryFinished goes out, so a receiver that asks for a new
    // discovery starts one and does not wait for a signal that has already been sent.
    m_discovering = false;
    emit discoveringChanged();
    emit discoveryFinished(m_printers);
}

QCoro::Task<> PrinterDiscoveryService::_scanSubnet(ScanSubnet subnet)
{
    // hostAddress() adds the last number to a base of three parts; a base of any other shape is
    // skipped without probing.
    if (subnet.base.split(QLatin1Char('.')).size() != 3)
        co_return;
    // Every probe starts now (a task runs until its first wait when it is
    // made); the results are then taken in candidate order, so the list
    // order does not depend on which host answers first.
    std::vector<QCoro::Task<std::optional<DiscoveredPrinter>>> probes;
    for (int host : candidateHosts()) {
        const QString address = subnet.hostAddress(host);
        if (subnet.isOwnAddress(address))
            continue;
        probes.push_back(_testPrinterConnection(address));
    }
    for (auto &probe : probes) {
        if (const std::optional<DiscoveredPrinter> printer = co_await probe)
            _addPrinter(*printer);
    }
}

QCoro::Task<std::optional<DiscoveredPrinter>>
PrinterDiscoveryService::_testPrinterConnection(QString address)
{
    // Each probeStarted is matched by a probeFinished below, whether a printer was found or the
    // probe failed. A std::exception is caught here so that one bad host does not end the scan of
    // the others.
    emit probeStarted(address);
    std::optional<DiscoveredPrinter> found;
    try {
        // All seven ports at once; the answers are read in port order.
        std::vector<QCoro::Task<bool>> escPos;
        for (int port : escPosPorts())
            escPos.push_back(_probeEscPosPort(address, port));
        std::vector<QCoro::Task<bool>> others;
        for (int port : otherPrinterPorts())
            others.push_back(_probeOtherPort(address, port));

        // Both groups are awaited to the end even when the first port has already answered, so the
        // host takes as long as its slowest probe and no probe is left running behind the result.
        std::vector<bool> escPosAnswers;
        for (auto &probe : escPos)
            escPosAnswers.push_back(co_await probe);
        std::vector<bool> otherAnswers;
        for (auto &probe : others)
            otherAnswers.push_back(co_await probe);

        // The first port that answered wins. If 9100 stays silent and 9101 answers, the printer is
        // on 9101; if no ESC/POS port answers and both 515 and 631 accept, it is on 515.
        for (qsizetype i = 0; i < escPosPorts().size() && !found; ++i) {
            if (!escPosAnswers.at(size_t(i)))
                continue;
            const int port = escPosPorts().at(i);
            const QString where = address + QLatin1Char(':') + QString::number(port);
            // ReceiptService::parsePrinterLabel reads the address and port back from the
            // "(address:port)" at the end of this name, so that ending must keep its form.
            found = DiscoveredPrinter{address, port,
                                      QStringLiteral("RJ45 ESC/POS Printer (") + where + ")"};
            qCInfo(lcPrinting).noquote() << "Found RJ45 ESC/POS printer at " + where;
        }
        // The other ports count only when no ESC/POS port answered.
        for (qsizetype i = 0; i < otherPrinterPorts().size() && !found; ++i) {
            if (!otherAnswers.at(size_t(i)))
                continue;
            const int port = otherPrinterPorts().at(i);
            const QString where = address + QLatin1Char(':') + QString::number(port);
            found =
                DiscoveredPrinter{address, port, QStringLiteral("Network Printer (") + where + ")"};
            qCInfo(lcPrinting).noquote() << "Found network printer at " + where;
        }
    } catch (const std::exception &error) {
        qCDebug(lcPrinting) << "probe of" << address << "failed:" << error.what();
        found.reset();
    }
    emit probeFinished(address);
    co_return found;
}

QCoro::Task<bool> PrinterDiscoveryService::_probeEscPosPort(QString address, int port)
{
    // The socket lives in the coroutine's frame, so it lasts through every wait and is destroyed
    // when the probe ends. That is why the closing is awaited before the answer is returned.
    QTcpSocket socket;
    if (!co_await connectWithin(&socket, address, port, m_escPosConnectTimeout))
        co_return false;
    const bool answered = co_await _testEscPosCommand(&socket);
    co_await closeConnection(&socket, m_escPosConnectTimeout);
    co_return answered;
}

QCoro::Task<bool> PrinterDiscoveryService::_probeOtherPort(QString address, int port)
{
    // Accepting the connection is enough here: these ports do not speak ESC/POS, so no status
    // request is sent.
    QTcpSocket socket;
    if (!co_await connectWithin(&socket, address, port, m_otherPortConnectTimeout))
        co_return false;
    co_await closeConnection(&socket, m_otherPortConnectTimeout);
    co_return true;
}

QCoro::Task<bool> PrinterDiscoveryService::_testEscPosCommand(QTcpSocket *socket)
{
    // DLE EOT 1: the real-time request for the printer status.
    static const QByteArray statusRequest("\x10\x04\x01", 3);
    const int timeoutMs = m_statusAnswerTimeout;
    if (socket->write(statusRequest) != statusRequest.size())
        co_return false;
    // Any byte that arrives counts as an answer; its value is not examined. The answer is read and
    // dropped so that nothing is left unread when the socket closes.
    const bool answered = co_await waitForData(socket, timeoutMs);
    socket->readAll();
    co_return answered;
}

void PrinterDiscoveryService::_addPrinter(const DiscoveredPrinter &printer)
{
    // Added before the signal, so a receiver that calls printers() already finds it there.
    m_printers.append(printer);
    emit printerFound(printer);
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::discoverUSBPrinters()
{
    if (m_usbListing == DeviceListing::windowsCommands)
        co_return co_await _discoverWindowsUsbPrinters();
    const QList<DiscoveredPrinter> printers = listLinuxUsbPrinters(m_systemRoot);
    qCInfo(lcPrinting) << "Found" << printers.size() << "USB printers";
    co_return printers;
}

QCoro::Task<QList<DiscoveredPrinter>> PrinterDiscoveryService::_discoverWindowsUsbPrinters()
{
    // The percent sign is the wildcard of the query, so USB001, USB002 and so on all match. The
    // CSV format puts the computer name in front of the two columns asked for, which the parser
    // counts on.
    static const QStringList arguments{QStringLiteral("printer"),
                                       QStringLiteral("where"),
                                       QStringLiteral("PortName like \"USB%\""),
                                       QStringLiteral("get"),
                                       QStringLiteral("Name,PortName"),
                                       QStringLiteral("/format:csv")};
    const ProcessResult result = co_await runner().run(QStringLiteral("wmic"), arguments);
    if (!result.started) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Failed to discover USB printers: ") + result.errorString;
        co_return QList<DiscoveredPrinter>{};
    }
    if (result.exitCode != 0)
        co_return QList<DiscoveredPrinter>{};
    co_return parseUsbPrinterListing(result.text());
}

QList<DiscoveredPrinter> PrinterDiscoveryService::parseUsbPrinterListing(const QString &output)
{
    QList<DiscoveredPrinter> printers;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // This drops blank lines and the heading "Node,Name,PortName", which holds no "USB".
        if (!line.contains(QLatin1String("USB")) || !line.contains(QLatin1Char(',')))
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() < 3)
            continue;
        // Computer name first and port name last; a printer name may itself
        // hold commas, so everything in between is the name.
        const QString name = parts.mid(1, parts.size() - 2).join(QLatin1Char(',')).trimmed();
        const QString portName = parts.last().trimmed();
        if (!name.isEmpty() && !portName.isEmpty())
            printers.append({portName, 0, name});
    }
    return printers;
}

QList<DiscoveredPrinter> PrinterDiscoveryService::listLinuxUsbPrinters(const QString &root)
{
    const QDir devices(root + QStringLiteral("/dev/usb"));
    QList<QPair<int, QString>> nodes;
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out. A missing directory simply gives no entries.
    const QStringList entries = devices.entryList(
        {QStringLiteral("lp*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numbered = false;
        const int number = entry.mid(2).toInt(&numbered);
        if (numbered)
            nodes.append({number, entry});
    }
    // Sorted by number, not by text: lp2 comes before lp10, where a text sort would put lp10
    // first. The first one can become the customer printer, so the order has an effect.
    std::sort(nodes.begin(), nodes.end());
    QList<DiscoveredPrinter> printers;
    for (const auto &[number, node] : nodes)
        printers.append({QStringLiteral("/dev/usb/") + node, 0, linuxPrinterName(root, node)});
    return printers;
}

} // namespace velmo
