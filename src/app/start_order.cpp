#include "app/start_order.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "services/audit/audit_service.h"
#include "services/barcode/barcode_service.h"
#include "services/network/multi_device_service.h"
#include "services/printing/receipt_service.h"

#include <QTimer>
#include <exception>

namespace velmo {

StartPlan StartPlan::forCurrentDevice()
{
    StartPlan plan;
    plan.role = role::forStartOrder();
    plan.deviceId = role::deviceId();
    plan.startsKioskServer = plan.role == QLatin1String("kiosk");
    plan.givesClientKioskAddress = !plan.startsKioskServer;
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

    // 2. Printers and scanner are looked for in the background: probing a
    //    subnet for printers takes seconds, and the first screen does not
    //    wait for it. Each service catches its own failures; a ticket asked
    //    for meanwhile waits for the printers' initialization.
    ReceiptService::instance().initialize();
    BarcodeService::instance().initialize();

    // 3. Device identity, in the background.
    MultiDeviceService::instance().initialize(plan.role, plan.deviceId);

    // 4. Kiosk: the HTTP server in the background. Staff devices: the client
    //    takes the kiosk address that discovery found. (Both join here when
    //    the device network is built.)

    // 5. Background auto-configuration (joins here when built).

    m_running = false;
    m_finished = true;
    emit runningChanged();
    emit finished();
    co_return;
}

} // namespace velmo
