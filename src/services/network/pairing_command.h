#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace velmo {

// `velmo --pair <CODE> [--kiosk <IPv4>]`: pairs this staff device with its
// kiosk from the console. The kiosk is the one at `kioskAddress`, else the
// remembered one (setting "kiosk/address"), else the one a discovery finds;
// the role is DEVICE_ROLE, the name DEVICE_ID or else the host name. Paired,
// the pairing file is written and the kiosk's address remembered. Prints the
// outcome (never the token) and yields the exit code: 0 when paired, 1
// otherwise.
QCoro::Task<int> runPairCommand(QString code, QString kioskAddress);

// The name a device pairs under: DEVICE_ID when set, else the host name.
QString pairingDeviceName();

} // namespace velmo
