/*
 * Joins a client to a server in one call, setting the client's port and pairing directory before
 * the request that uses them.
 */
#include "support/client_pairing.h"

#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/trust/pairing_codes.h"

#include <QDebug>
#include <qcoro/qcorotask.h>

namespace velmo::test {

bool pairClient(HttpClientService &client, KioskServer &server, const QString &address,
                const QString &pairingDirectory, DeviceRole role)
{
    client.setPort(server.serverPort());
    client.setPairingDirectory(pairingDirectory);
    const QString code = PairingCodes(server.data().database()).make();
    // waitFor runs a local event loop until the task ends, so a server on this same thread can
    // still answer.
    const PairingResult result = QCoro::waitFor(
        client.pairWithKiosk(address, code, QStringLiteral("test device"), deviceRoleName(role)));
    if (!result.ok())
        qWarning().noquote() << "the test device did not pair:" << result.consoleText;
    return result.ok();
}

} // namespace velmo::test
