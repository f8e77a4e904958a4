#pragma once

#include "services/trust/access_guard.h"

#include <QString>

namespace velmo {
class HttpClientService;
class KioskServer;
} // namespace velmo

namespace velmo::test {

// Pairs the staff device's client with the kiosk server at `address` (the
// client's port is set to the server's) as a device does: a code made on the
// kiosk's database, typed on the device (HttpClientService::pairWithKiosk),
// the pairing file kept in `pairingDirectory`. False, with the reason
// printed, when the kiosk refused.
bool pairClient(HttpClientService &client, KioskServer &server, const QString &address,
                const QString &pairingDirectory, DeviceRole role = DeviceRole::admin);

} // namespace velmo::test
