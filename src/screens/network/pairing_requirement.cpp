/*
 * Works out whether a staff device must be paired before it can go on, and the French sentence
 * saying why. Signals of the client and of the staff data lead to one recomputation from the
 * client's current state, and listeners hear of it only when the outcome differs from the last
 * one.
 */
#include "screens/network/pairing_requirement.h"

#include "app/device_role.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

PairingRequirement::PairingRequirement(QObject *parent)
    : PairingRequirement(&HttpClientService::instance(), &StaffDataService::instance(), parent)
{
}

PairingRequirement::PairingRequirement(HttpClientService *client, StaffData *data, QObject *parent)
    : QObject(parent), m_client(client)
{
    for (auto signal :
         {&HttpClientService::certificateRefusedChanged, &HttpClientService::kioskIpChanged,
          &HttpClientService::pairingNeeded, &HttpClientService::requirePairingChanged})
        connect(m_client, signal, this, &PairingRequirement::update);
    // Being paired again clears the forgotten mark before the recomputation, so a later loss of
    // pairing is not blamed on the kiosk.
    connect(m_client, &HttpClientService::pairingChanged, this, [this] {
        if (m_client->isPaired())
            m_forgotten = false;
        update();
    });
    if (data) {
        // The mark only picks the wording: a client that still holds a pairing is not made to pair
        // by it.
        connect(data, &StaffData::pairingRequired, this, [this] {
            m_forgotten = true;
            update();
        });
    }
    update();
}

void PairingRequirement::update()
{
    bool required = false;
    QString reason;
    if (m_client && !role::isKioskForRouting() && m_client->requirePairing()) {
        const bool kioskGiven = !m_client->kioskIp().isEmpty() ||
                                NetworkDetectionService::rememberedAddress().has_value();
        // The certificate is tested first, so its reason wins when the pairing is missing too.
        if (kioskGiven && m_client->isCertificateRefused()) {
            required = true;
            reason = HttpClientService::unknownCertificateText();
        } else if (kioskGiven && !m_client->isPaired()) {
            required = true;
            reason = m_forgotten ? QStringLiteral("La borne ne connaît plus cet appareil : "
                                                  "l'appairer de nouveau")
                                 : QStringLiteral("Cet appareil n'est pas encore appairé avec la "
                                                  "borne");
        }
    }
    if (required == m_required && reason == m_reason)
        return;
    m_required = required;
    m_reason = reason;
    emit changed();
}

} // namespace velmo
