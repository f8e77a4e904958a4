/*
 * Runs three start-up steps as QCoro coroutines and signals the end of each one.
 * initializeAllServices starts the sequence and does not wait for it; the sequence awaits the
 * scanner step, then starts the printer and network steps together. The steps are functions held
 * in m_steps, so the same sequence works with others in their place. A std::exception thrown by a
 * step ends in a log line, not at the caller.
 */
#include "services/auto_config_service.h"

#include "platform/diagnostics.h"
#include "services/barcode/barcode_service.h"
#include "services/printing/receipt_service.h"

#include <exception>

namespace velmo {

AutoConfigService &AutoConfigService::instance()
{
    // Held by pointer with no delete, so static teardown at exit does not destroy it. Each lambda
    // looks up its service only when its step runs.
    static AutoConfigService *service = new AutoConfigService(
        Steps{[] { return BarcodeService::instance().initialize(); },
              [] { return ReceiptService::instance().initialize(); },
              [] { return DeviceDiscoveryService::instance().autoConfigureNetwork(); }});
    return *service;
}

AutoConfigService::AutoConfigService(Steps steps, QObject *parent)
    : QObject(parent), m_steps(std::move(steps))
{
}

void AutoConfigService::initializeAllServices()
{
    if (m_configured)
        return;
    qCInfo(lcNetwork) << "Starting background auto-configuration";
    // Not awaited: the task runs on by itself until its end.
    _configureInBackground();
    // Means started, not finished: a step that fails later does not clear it, so a further call
    // does not retry.
    m_configured = true;
    emit configuredChanged();
    qCInfo(lcNetwork) << "Background auto-configuration started";
}

QString AutoConfigService::describe(const NetworkConfiguration &configuration)
{
    // An admin address, two kiosks, no kitchen and one restaurant give "Admin: true, Kiosks: 2,
    // Kitchen: 0, Restaurant: 1".
    return QStringLiteral("Found devices - Admin: %1, Kiosks: %2, Kitchen: %3, Restaurant: %4")
        .arg(configuration.adminAddress ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(configuration.kioskAddresses.size())
        .arg(configuration.kitchenAddresses.size())
        .arg(configuration.restaurantAddresses.size());
}

QCoro::Task<> AutoConfigService::_configureInBackground()
{
    try {
        co_await _configureScanner();
        // Printers and peers side by side; neither is waited for.
        _configurePrinters();
        // Each of the two tasks returns here when it first suspends, so backgroundStarted can come
        // before printersConfigured and networkConfigured.
        _configureNetworkDevices();
        qCInfo(lcNetwork) << "Background auto-configuration done";
        emit backgroundStarted();
    } catch (const std::exception &error) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("Background auto-configuration failed: ") + errorText(error);
    }
}

QCoro::Task<> AutoConfigService::_configureScanner()
{
    bool found = false;
    try {
        qCInfo(lcBarcode) << "Configuring the barcode scanner";
        // Calling an empty std::function would throw, so a step that was not given is skipped and
        // found stays false.
        if (m_steps.scanner)
            found = co_await m_steps.scanner();
        if (found)
            qCInfo(lcBarcode) << "Barcode scanner configured";
        else
            qCWarning(lcBarcode) << "No barcode scanner configured";
    } catch (const std::exception &error) {
        qCWarning(lcBarcode).noquote()
            << QStringLiteral("Barcode scanner configuration failed: ") + errorText(error);
    }
    emit scannerConfigured(found);
}

QCoro::Task<> AutoConfigService::_configurePrinters()
{
    try {
        qCInfo(lcPrinting) << "Configuring the printers";
        if (m_steps.printers)
            co_await m_steps.printers();
    } catch (const std::exception &error) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("Printer configuration failed: ") + errorText(error);
    }
    emit printersConfigured();
}

QCoro::Task<> AutoConfigService::_configureNetworkDevices()
{
    // Declared outside the try so that listeners still get a default configuration when the step
    // throws.
    NetworkConfiguration configuration;
    try {
        qCInfo(lcNetwork) << "Configuring the network devices";
        if (m_steps.network)
            configuration = co_await m_steps.network();
        if (configuration.hasDevices())
            qCInfo(lcNetwork).noquote() << describe(configuration);
        else
            qCWarning(lcNetwork) << "No network devices found";
    } catch (const std::exception &error) {
        qCWarning(lcNetwork).noquote()
            << QStringLiteral("Network device configuration failed: ") + errorText(error);
    }
    emit networkConfigured(configuration);
}

} // namespace velmo
