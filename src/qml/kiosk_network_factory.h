#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace velmo {

// Gives the QML engine network access managers that reach the kiosk over
// the device's pinned link (KioskAwareAccessManager): the kiosk's pictures
// load as the client's requests do.
class KioskNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};

} // namespace velmo
