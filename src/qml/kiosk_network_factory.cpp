/*
 * Hands each caller a new KioskAwareAccessManager, constructed with the given parent.
 */
#include "qml/kiosk_network_factory.h"

#include "services/network/kiosk_link.h"

namespace velmo {

QNetworkAccessManager *KioskNetworkFactory::create(QObject *parent)
{
    return new KioskAwareAccessManager(parent);
}

} // namespace velmo
