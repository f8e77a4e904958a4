#pragma once

#include "platform/network_interfaces.h"
#include "platform/process_runner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

class QTcpSocket;

namespace velmo {

// A receipt printer found on the network or on a USB port.
struct DiscoveredPrinter
{
    Q_GADGET
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(QString name MEMBER name)

public:
    // A network printer's dotted IPv4 address; for a USB printer, its port
    // name (USB001 on Windows, the device file such as /dev/usb/lp0 on Linux).
    QString address;
    // The TCP port that answered (9100 to 9103, 515, 631 or 23); 0 on USB.
    int port = 0;
    // "RJ45 ESC/POS Printer (a.b.c.d:port)", "Network Printer (a.b.c.d:port)"
    // or the system's name of a USB printer.
    QString name;

    QVariantMap toVariantMap() const;
    bool operator==(const DiscoveredPrinter &) const = default;
};

// The printers that the customer and kitchen tickets go to, and every printer
// the discovery found (network printers in list order, then USB printers).
struct PrinterConfiguration
{
    std::optional<DiscoveredPrinter> customerPrinter;
    std::optional<DiscoveredPrinter> kitchenPrinter;
    QList<DiscoveredPrinter> discovered = {};

    bool hasPrinters() const { return customerPrinter.has_value() || kitchenPrinter.has_value(); }
};

// Finds the receipt printers the kiosk can use without any configuration:
// network printers by probing likely host numbers of each local subnet, USB
// printers from the system's own printer listing. From what it finds it
// picks the customer printer and the kitchen printer.
//
// All candidate hosts of a subnet are probed at once, and each host on all
// its ports at once, so a subnet of silent hosts costs one connect time-out
// and a status wait, not the sum of them. The list does not depend on the
// order answers arrive in: printers are listed by subnet, then by the
// candidate host order (100, 101, ... 22); a host gives one printer, its
// first ESC/POS port (9100 to 9103) whose device answered the status
// request, else its first other port (515, 631, 23) that accepted.
//
// Everything runs on the event loop as coroutines; no call blocks. A
// discovery asked for while one runs waits for that one and yields its list.
class PrinterDiscoveryService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY discoveringChanged)
    Q_PROPERTY(int escPosConnectTimeout READ escPosConnectTimeout WRITE setEscPosConnectTimeout)
    Q_PROPERTY(int statusAnswerTimeout READ statusAnswerTimeout WRITE setStatusAnswerTimeout)
    Q_PROPERTY(
        int otherPortConnectTimeout READ otherPortConnectTimeout WRITE setOtherPortConnectTimeout)

public:
    // The process-wide service, on the process-wide network lister and
    // process runner.
    static PrinterDiscoveryService &instance();

    // A service of its own (tests). A null lister or runner means the
    // process-wide one, looked up at each use.
    PrinterDiscoveryService(NetworkInterfaces *interfaces, ProcessRunner *runner,
                            QObject *parent = nullptr);

    // The host numbers probed on every subnet, in probing order.
    static const QList<int> &candidateHosts();
    static const QList<int> &escPosPorts();       // 9100..9103
    static const QList<int> &otherPrinterPorts(); // 515, 631, 23

    // Time-outs in milliseconds.
    int escPosConnectTimeout() const { return m_escPosConnectTimeout; }
    void setEscPosConnectTimeout(int ms) { m_escPosConnectTimeout = ms; }
    int statusAnswerTimeout() const { return m_statusAnswerTimeout; }
    void setStatusAnswerTimeout(int ms) { m_statusAnswerTimeout = ms; }
    int otherPortConnectTimeout() const { return m_otherPortConnectTimeout; }
    void setOtherPortConnectTimeout(int ms) { m_otherPortConnectTimeout = ms; }

    // Where USB printers are listed: the Windows command or the Linux
    // device files. Defaults to this system's.
    DeviceListing usbListing() const { return m_usbListing; }
    void setUsbListing(DeviceListing listing) { m_usbListing = listing; }
    // The directory that stands for "/" when Linux device and sysfs files are
    // read (tests point it at a recorded tree).
    QString systemRoot() const { return m_systemRoot; }
    void setSystemRoot(const QString &root) { m_systemRoot = root; }

    bool isDiscovering() const { return m_discovering; }
    // The network printers of the last discovery, in list order.
    QList<DiscoveredPrinter> printers() const { return m_printers; }

    // Network discovery, then USB discovery; then the choice: the first
    // network printer for customers and the second for the kitchen; with no
    // network printer, the first USB printer; a missing kitchen printer is
    // the customer printer.
    QCoro::Task<PrinterConfiguration> autoConfigurePrinters();
    // Probes every subnet of the scan scope and yields the printers found.
    QCoro::Task<QList<DiscoveredPrinter>> discoverPrinters();
    // The printers on USB ports, from the system's listing.
    QCoro::Task<QList<DiscoveredPrinter>> discoverUSBPrinters();

    // The choice of customer and kitchen printer from the two lists.
    static PrinterConfiguration choosePrinters(const QList<DiscoveredPrinter> &network,
                                               const QList<DiscoveredPrinter> &usb);
    // The printers in the output of the Windows USB printer listing
    // (CSV: computer name, printer name, port name).
    static QList<DiscoveredPrinter> parseUsbPrinterListing(const QString &output);
    // The USB printers the Linux kernel exposes under `root`: the device
    // files dev/usb/lp*, named from sys/class/usbmisc/lp*.
    static QList<DiscoveredPrinter> listLinuxUsbPrinters(const QString &root);

    // The subnets that network discovery covers on these interfaces.
    static QList<ScanSubnet> scanScope(const QList<NetworkInterfaceInfo> &interfaces);
    // Whether network discovery covers this interface: named like a wired or
    // wireless Windows adapter ("Ethernet", "Wi-Fi"), or reported by the
    // system as wired or wireless.
    static bool coversInterface(const NetworkInterfaceInfo &interface);

    // Probes the candidate hosts of one subnet all at once, skipping the
    // device's own addresses, and adds the printers found in candidate
    // order.
    QCoro::Task<> _scanSubnet(ScanSubnet subnet);
    // Probes one host on every printer port at once; the printer it gives,
    // if any (see the class comment for which port wins).
    QCoro::Task<std::optional<DiscoveredPrinter>> _testPrinterConnection(QString address);
    // Sends the ESC/POS status request on an open connection: true when the
    // device answered within the status time-out.
    QCoro::Task<bool> _testEscPosCommand(QTcpSocket *socket);

signals:
    void discoveringChanged();
    // A host probe started or ended (progress; tests follow the concurrency).
    void probeStarted(const QString &address);
    void probeFinished(const QString &address);
    void printerFound(const velmo::DiscoveredPrinter &printer);
    // A network discovery ended with this list (also printers()).
    void discoveryFinished(const QList<velmo::DiscoveredPrinter> &printers);

private:
    NetworkInterfaces &interfaces() const;
    ProcessRunner &runner() const;
    QCoro::Task<> _runDiscovery();
    QCoro::Task<QList<DiscoveredPrinter>> _discoverWindowsUsbPrinters();
    // Whether the device at `address` answers the status request on `port`.
    QCoro::Task<bool> _probeEscPosPort(QString address, int port);
    // Whether `port` accepts a connection.
    QCoro::Task<bool> _probeOtherPort(QString address, int port);
    void _addPrinter(const DiscoveredPrinter &printer);

    NetworkInterfaces *m_interfaces = nullptr;
    ProcessRunner *m_runner = nullptr;
    DeviceListing m_usbListing = nativeDeviceListing();
    QString m_systemRoot = QStringLiteral("/");
    int m_escPosConnectTimeout = 3000;
    int m_statusAnswerTimeout = 2000;
    int m_otherPortConnectTimeout = 2000;
    bool m_discovering = false;
    QList<DiscoveredPrinter> m_printers;
};

} // namespace velmo
