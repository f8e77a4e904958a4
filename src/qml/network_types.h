#pragma once

// The device network's services as QML singletons (C++ ownership): the
// kiosk client and kiosk discovery, for the staff screens and the network
// setup screen.

#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace velmo::qml {

// The kiosk client: kioskIp, kioskReachable, testConnection(address) →
// connectionTested(address, ok), requestStatistics() → statisticsReceived.
struct HttpClientServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::HttpClientService)
    QML_NAMED_ELEMENT(HttpClientService)
    QML_SINGLETON
public:
    static velmo::HttpClientService *create(QQmlEngine *, QJSEngine *)
    {
        auto *client = &velmo::HttpClientService::instance();
        QJSEngine::setObjectOwnership(client, QJSEngine::CppOwnership);
        return client;
    }
};

// Kiosk discovery: kioskServerIP, ethernetConnected, wifiConnected,
// discovering, requestInitialize() → initializeFinished(),
// useKioskAddress(address).
struct NetworkDetectionServiceForeign
{
    Q_GADGET
    QML_FOREIGN(velmo::NetworkDetectionService)
    QML_NAMED_ELEMENT(NetworkDetectionService)
    QML_SINGLETON
public:
    static velmo::NetworkDetectionService *create(QQmlEngine *, QJSEngine *)
    {
        auto *service = &velmo::NetworkDetectionService::instance();
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

} // namespace velmo::qml
