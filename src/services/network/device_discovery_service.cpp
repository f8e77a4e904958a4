/*
 * Finds the installation's other devices by putting a short TCP question to a fixed set of hosts
 * on each subnet in scope, then sorts the answers by role. discoverDevices lets one discovery run
 * at a time; _runDiscovery walks the subnets, _scanSubnet starts the probes in batches, and
 * _probeDevice does one exchange and hands the bytes to parseAnswer. Devices gather in m_devices,
 * and callers that arrive during a run get that list through the discoveryFinished signal.
 * autoConfigureNetwork adds only the sorting step.
 */
#include "services/network/device_discovery_service.h"

#include "platform/diagnostics.h"
#include "platform/tcp_probe.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <exception>
#include <qcoro/qcorosignal.h>
#include <vector>

namespace velmo {

DeviceDiscoveryService &DeviceDiscoveryService::instance()
{
    // Allocated once and not deleted, so no destructor of the service runs at process exit.
    static DeviceDiscoveryService *service = new DeviceDiscoveryService(nullptr);
    return *service;
}

DeviceDiscoveryService::DeviceDiscoveryService(NetworkInterfaces *interfaces, QObject *parent)
    : QObject(parent), m_interfaces(interfaces)
{
}

const QList<int> &DeviceDiscoveryService::candidateHosts()
{
    static const QList<int> hosts{100, 101, 102, 103, 104, 105, 110, 111, 112, 113, 114, 115};
    return hosts;
}

QByteArray DeviceDiscoveryService::discoveryRequest()
{
    return QByteArrayLiteral("VELMO_APP_DISCOVERY\n");
}

QString DeviceDiscoveryService::answerPrefix()
{
    return QStringLiteral("VELMO_APP:");
}

NetworkInterfaces &DeviceDiscoveryService::interfaces() const
{
    return m_interfaces ? *m_interfaces : NetworkInterfaces::instance();
}

bool DeviceDiscoveryService::coversInterface(const NetworkInterfaceInfo &interface)
{
    // A substring match, so "Ethernet 2" and "vEthernet" pass too. The reported kind catches
    // adapters that go by other names.
    return interface.name.contains(QLatin1String("Ethernet")) ||
           interface.name.contains(QLatin1String("Wi-Fi")) ||
           interface.kind == InterfaceKind::wired || interface.kind == InterfaceKind::wireless;
}

QList<ScanSubnet> DeviceDiscoveryService::scanScope(const QList<NetworkInterfaceInfo> &interfaces)
{
    // The qualifier selects the free function; unqualified, the name would find this member, which
    // takes no filter.
    return velmo::scanScope(interfaces, &DeviceDiscoveryService::coversInterface);
}

std::optional<DiscoveredDevice> DeviceDiscoveryService::parseAnswer(const QString &address,
                                                                    const QByteArray &answer)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line.
    const QString text = decoder.decode(answer);
    if (decoder.hasError() || !text.startsWith(answerPrefix()))
        return std::nullopt;
    // "VELMO_APP:KIOSK:Front\n" leaves the fields KIOSK and Front, the line feed trimmed.
    // "VELMO_APP:KIOSK" leaves one field and is refused. Empty fields are kept by the split and
    // count.
    const QStringList fields = text.mid(answerPrefix().size()).trimmed().split(QLatin1Char(':'));
    if (fields.size() < 2)
        return std::nullopt;
    return DiscoveredDevice{address, fields.at(0), fields.at(1)};
}

NetworkConfiguration
DeviceDiscoveryService::configurationFrom(const QList<DiscoveredDevice> &devices)
{
    NetworkConfiguration configuration;
    for (const DiscoveredDevice &device : devices) {
        // Roles are compared exactly, case included. A second ADMIN is dropped, and a type outside
        // these four lands in no list, though discoverDevices still returns the device.
        if (device.type == QLatin1String("ADMIN")) {
            if (!configuration.adminAddress)
                configuration.adminAddress = device.address;
        } else if (device.type == QLatin1String("KIOSK")) {
            configuration.kioskAddresses.append(device.address);
        } else if (device.type == QLatin1String("KITCHEN")) {
            configuration.kitchenAddresses.append(device.address);
        } else if (device.type == QLatin1String("RESTAURANT")) {
            configuration.restaurantAddresses.append(device.address);
        }
    }
    return configuration;
}

QCoro::Task<NetworkConfiguration> DeviceDiscoveryService::autoConfigureNetwork()
{
    const QList<DiscoveredDevice> devices = co_await discoverDevices();
    co_return configurationFrom(devices);
}

QCoro::Task<QList<DiscoveredDevice>> DeviceDiscoveryService::discoverDevices()
{
    // One list is cleared and filled per discovery: a second caller waits
    // for the running one and shares its result.
    if (m_discovering)
        co_return co_await qCoro(this, &DeviceDiscoveryService::discoveryFinished);
    co_await _runDiscovery();
    co_return QList<DiscoveredDevice>(m_devices);
}

QCoro::Task<> DeviceDiscoveryService::_runDiscovery()
{
    // Set before the first suspension, so a call made while this one waits takes the sharing path
    // in discoverDevices.
    m_discovering = true;
    emit discoveringChanged();
    qCInfo(lcNetwork) << "Starting device discovery";
    m_devices.clear();
    try {
        const QList<ScanSubnet> scope = scanScope(interfaces().list());
        for (const ScanSubnet &subnet : scope)
            co_await _scanSubnet(subnet);
        qCInfo(lcNetwork).noquote()
            << QStringLiteral("Device discovery completed. Found %1 devices").arg(m_devices.size());
    } catch (const std::exception &error) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("Device discovery failed: ") + errorText(error);
        // A failed discovery yields an empty list, even if deviceFound was already emitted for
        // some devices.
        m_devices.clear();
    }
    // Lowered before the final signal: a slot of discoveryFinished that asks for a discovery
    // starts a new one instead of waiting for a signal that is already going out.
    m_discovering = false;
    emit discoveringChanged();
    emit discoveryFinished(m_devices);
}

QCoro::Task<> DeviceDiscoveryService::_scanSubnet(ScanSubnet subnet)
{
    // The base must have three dotted parts, since the host number supplies the fourth.
    if (subnet.base.split(QLatin1Char('.')).size() != 3)
        co_return;
    // A probe runs from the moment its task is made; a batch is awaited
    // once it holds kBatchSize probes, and its devices are taken in host
    // order.
    std::vector<QCoro::Task<std::optional<DiscoveredDevice>>> batch;
    // A named local, not a temporary: the coroutine reaches its captures through the lambda
    // object, which has to live across the awaits.
    const auto finishBatch = [this, &batch]() -> QCoro::Task<> {
        for (auto &probe : batch) {
            if (const std::optional<DiscoveredDevice> device = co_await probe) {
                m_devices.append(*device);
                emit deviceFound(*device);
            }
        }
        batch.clear();
    };
    for (int host : candidateHosts()) {
        const QString address = subnet.hostAddress(host);
        if (subnet.isOwnAddress(address))
            continue;
        batch.push_back(_probeDevice(address));
        if (int(batch.size()) == kBatchSize)
            co_await finishBatch();
    }
    // Takes the last, partly filled batch. If the device's own host number is 102, eleven probes
    // remain: six are awaited in the loop and five here. After twelve probes the batch is already
    // empty.
    co_await finishBatch();
}

QCoro::Task<std::optional<DiscoveredDevice>> DeviceDiscoveryService::_probeDevice(QString address)
{
    emit probeStarted(address);
    std::optional<DiscoveredDevice> found;
    try {
        QTcpSocket socket;
        if (co_await connectWithin(&socket, address, m_port, m_connectTimeout)) {
            socket.write(discoveryRequest());
            // Only the first data counts; a peer that hangs up or stays
            // silent gives nothing.
            co_await waitForData(&socket, m_answerTimeout);
            // Empty when nothing arrived in time; parseAnswer then finds no prefix and returns
            // nothing.
            const QByteArray answer = socket.readAll();
            found = parseAnswer(address, answer);
            co_await closeConnection(&socket, m_connectTimeout);
        }
        if (found)
            qCInfo(lcNetwork).noquote() << QStringLiteral("Found ") + found->type +
                                               QStringLiteral(" device: ") + found->name +
                                               QStringLiteral(" at ") + address;
    } catch (const std::exception &error) {
        qCDebug(lcNetwork) << "discovery probe of" << address << "failed:" << error.what();
        // An exception raised after the parse also ends here, so a device already read is dropped.
        found.reset();
    }
    // Outside the try block, so a probe that threw is still reported as finished.
    emit probeFinished(address);
    co_return found;
}

} // namespace velmo
