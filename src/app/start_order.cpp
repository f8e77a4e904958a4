#include "app/start_order.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "platform/settings_store.h"
#include "services/audit/audit_service.h"
#include "services/auto_config_service.h"
#include "services/barcode/barcode_service.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/network/multi_device_service.h"
#include "services/network/network_detection_service.h"
#include "services/printing/receipt_service.h"
#include "services/sync/sync_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <exception>

namespace velmo {

namespace {

// The kiosk pushes its orders to the cloud back-office when one is
// configured; otherwise it says once that it does not.
void startCloudSync()
{
    const SyncService::Settings settings = SyncService::Settings::fromStore();
    if (settings.baseUrl.isEmpty()) {
        consoleLine(QStringLiteral("Cloud synchronisation off: no %1 in %2")
                        .arg(QLatin1String(sync_queue::kBaseUrlSetting),
                             SettingsStore::instance().fileName()));
        return;
    }
    SyncService &sync = SyncService::instance();
    const QString refused = sync.configure(settings);
    if (!refused.isEmpty()) {
        consoleLine(QStringLiteral("Cloud synchronisation off: ") + refused);
        return;
    }
    sync.start();
    consoleLine(QStringLiteral("Cloud synchronisation to ") +
                QUrl(settings.baseUrl).toDisplayString(QUrl::RemoveUserInfo));
}

} // namespace

StartPlan StartPlan::forCurrentDevice()
{
    StartPlan plan;
    plan.role = role::forStartOrder();
    plan.deviceId = role::deviceId();
    // An empty role runs the kiosk's screens, so it serves their orders too.
    plan.startsKioskServer = plan.role == QLatin1String("kiosk") || plan.role.isEmpty();
    plan.givesClientKioskAddress = plan.role != QLatin1String("kiosk");
    return plan;
}

StartOrder::StartOrder(QObject *parent) : QObject(parent) {}

void StartOrder::run()
{
    if (m_running || m_finished)
        return;
    m_running = true;
    emit runningChanged();
    // The splash is drawn first; the steps run from the event loop.
    QTimer::singleShot(0, this, [this] { runSteps(); });
}

QCoro::Task<> StartOrder::runSteps()
{
    m_plan = StartPlan::forCurrentDevice();
    const StartPlan plan = m_plan;
    qCInfo(lcApp) << "start order: role" << plan.role << "device" << plan.deviceId;

    // 1. The audit log first: it is quick, and a start that cannot keep its
    //    trail stops here, with the reason on the splash.
    try {
        AuditService::instance().initialize(plan.deviceId);
    } catch (const std::exception &error) {
        m_failure = errorText(error);
    } catch (...) {
        m_failure = QStringLiteral("unknown error");
    }
    if (!m_failure.isEmpty()) {
        m_running = false;
        emit runningChanged();
        consoleLine(QStringLiteral("Start-up failed: ") + m_failure);
        emit failed(m_failure);
        co_return;
    }
    //    An empty database file found at the open was kept aside and a new
    //    one made: written down now that the trail exists.
    if (const auto kept = DatabaseService::instance().takeEmptyFileKeptAs()) {
        AuditService::instance().logAction(
            AuditAction::databaseFileReplaced,
            {{QStringLiteral("file"), DatabaseService::instance().filePath()},
             {QStringLiteral("keptAs"), *kept},
             {QStringLiteral("reason"), QStringLiteral("the file was empty (0 bytes)")}});
    }

    // 2. Printers and scanner are looked for in the background: probing a
    //    subnet for printers takes seconds, and the first screen does not
    //    wait for it. Each service catches its own failures; a ticket asked
    //    for meanwhile waits for the printers' initialization.
    ReceiptService::instance().initialize();
    BarcodeService::instance().initialize();

    //    Staff devices look for the kiosk here, the remembered address
    //    first; the wait is bounded, and a kiosk found later still reaches
    //    the client, which follows the discovered address. A device that
    //    serves the kiosk's screens looks in the background.
    if (plan.givesClientKioskAddress) {
        if (plan.startsKioskServer)
            NetworkDetectionService::instance().requestInitialize();
        else
            co_await NetworkDetectionService::instance().initializeWithin(kKioskDiscoveryBoundMs);
    }

    // 3. Device identity, in the background.
    MultiDeviceService::instance().initialize(plan.role, plan.deviceId);

    // 4. Kiosk: the HTTP server, serving from now on without holding up the
    //    first screen, on threads of its own (the database, already open
    //    with its schema up to date, gets a connection per worker); a port
    //    that cannot be bound is printed and tried again every 5 s, and the
    //    maintenance screen says the server is stopped meanwhile. Then the
    //    cloud synchronisation when a back-office is configured.
    if (plan.startsKioskServer) {
        KioskServer &server = KioskServer::instance();
        server.setDeviceId(plan.deviceId);
        server.startServer();
        // Stopped while the program's event loops still run, not after.
        if (QCoreApplication *application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, &server, &KioskServer::stopServer,
                    Qt::UniqueConnection);
        startCloudSync();
    }
    //    Staff devices: the client takes the kiosk address that discovery
    //    found.
    if (plan.givesClientKioskAddress) {
        if (const auto address = NetworkDetectionService::instance().kioskServerIP())
            HttpClientService::instance().setKioskIp(*address);
    }

    // 5. Background auto-configuration, once: the scanner, then the printers
    //    and the other devices of the installation, without holding up the
    //    first screen.
    AutoConfigService::instance().initializeAllServices();

    m_running = false;
    m_finished = true;
    emit runningChanged();
    emit finished();
    co_return;
}

} // namespace velmo
