#pragma once

#include "services/network/device_discovery_service.h"

#include <QObject>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmo {

// Finishes the start of every device, whatever its role, once per process
// and in the background: the barcode scanner, then the printers and the
// peer devices of the installation side by side. What it finds is only
// logged (velmo.network, velmo.printing, velmo.barcode); each step catches
// its own failures.
class AutoConfigService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool configured READ isConfigured NOTIFY configuredChanged)

public:
    // The three steps. The process-wide service runs BarcodeService's,
    // ReceiptService's and DeviceDiscoveryService's; tests give their own.
    struct Steps
    {
        std::function<QCoro::Task<bool>()> scanner;
        std::function<QCoro::Task<>()> printers;
        std::function<QCoro::Task<NetworkConfiguration>()> network;
    };

    // The process-wide service, created on first use.
    static AutoConfigService &instance();

    explicit AutoConfigService(Steps steps, QObject *parent = nullptr);

    bool isConfigured() const { return m_configured; }

    // Starts the background configuration the first time; returns at once.
    // Later calls do nothing.
    void initializeAllServices();

    // The log line of a network configuration that has devices.
    static QString describe(const NetworkConfiguration &configuration);

signals:
    void configuredChanged();
    // Each step has ended (tests follow the background work).
    void scannerConfigured(bool found);
    void printersConfigured();
    void networkConfigured(const velmo::NetworkConfiguration &configuration);
    // The sequence has started its printer and network steps.
    void backgroundStarted();

private:
    QCoro::Task<> _configureInBackground();
    QCoro::Task<> _configureScanner();
    QCoro::Task<> _configurePrinters();
    QCoro::Task<> _configureNetworkDevices();

    Steps m_steps;
    bool m_configured = false;
};

} // namespace velmo
