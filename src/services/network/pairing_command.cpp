/*
 * Runs the console pairing as one coroutine that goes from cheap local checks to the network. Role
 * and code are checked first, then an address is settled, and only then is the process-wide client
 * asked to pair. Each failure prints its own line and ends with 1; settings are written only at
 * the very end.
 */
#include "services/network/pairing_command.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/settings_store.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QHostAddress>
#include <QSysInfo>

namespace velmo {

namespace {

// How long the console command looks for a kiosk it was not given.
constexpr int kDiscoveryMs = 8000;

} // namespace

QString pairingDeviceName()
{
    const QString id = qEnvironmentVariable("DEVICE_ID").trimmed();
    // A DEVICE_ID of blanks only is empty once trimmed, so the host name is used then.
    if (!id.isEmpty())
        return id.left(64);
    const QString host = QSysInfo::machineHostName().trimmed();
    // Cut like the id: a host name of 70 characters keeps its first 64.
    return host.isEmpty() ? QStringLiteral("velmo") : host.left(64);
}

// Both strings are taken by value, since the coroutine suspends at its co_awaits and a caller's
// references could be gone when it resumes.
QCoro::Task<int> runPairCommand(QString code, QString kioskAddress)
{
    const QString role = role::forStartOrder().trimmed();
    if (role.isEmpty() || role == QLatin1String("kiosk")) {
        consoleLine(QStringLiteral("--pair pairs a staff device: set DEVICE_ROLE (kitchen, "
                                   "restaurant, admin, board or counter)"));
        co_return 1;
    }
    if (code.trimmed().isEmpty()) {
        consoleLine(QStringLiteral("--pair needs the code the kiosk shows"));
        co_return 1;
    }

    QString address = kioskAddress.trimmed();
    if (!address.isEmpty()) {
        // A host name does not parse and an IPv6 address has another protocol, so both are refused
        // here.
        if (QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol) {
            consoleLine(
                QStringLiteral("--kiosk takes the kiosk's IPv4 address, not \"%1\"").arg(address));
            co_return 1;
        }
    } else if (const std::optional<QString> remembered =
                   NetworkDetectionService::rememberedAddress()) {
        address = *remembered;
        consoleLine(QStringLiteral("Pairing with the remembered kiosk at ") + address);
    } else {
        consoleLine(QStringLiteral("Looking for the kiosk on the network..."));
        NetworkDetectionService &detection = NetworkDetectionService::instance();
        // The result is ignored: a kiosk may be known even when the time ran out, so the address
        // itself decides.
        co_await detection.initializeWithin(kDiscoveryMs);
        if (const std::optional<QString> found = detection.kioskServerIP())
            address = *found;
    }
    if (address.isEmpty()) {
        consoleLine(QStringLiteral("No kiosk found on the network: give its address with "
                                   "--kiosk <IPv4>"));
        co_return 1;
    }

    HttpClientService &client = HttpClientService::instance();
    const PairingResult result =
        co_await client.pairWithKiosk(address, code, pairingDeviceName(), role);
    consoleLine(result.consoleText);
    if (!result.ok())
        co_return 1;
    // Reached only after a successful pairing, so a failed attempt does not replace the remembered
    // address here.
    SettingsStore::instance().setValue(NetworkDetectionService::rememberedAddressKey(), address);
    consoleLine(QStringLiteral("Pairing file: ") + result.pairingFile);
    co_return 0;
}

} // namespace velmo
