#include "app/start_order.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "services/audit/audit_service.h"
#include "services/barcode/barcode_service.h"
#include "services/network/multi_device_service.h"
#include "services/printing/receipt_service.h"

#include <QPointer>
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
    QPointer<StartOrder> self(this);
    m_plan = StartPlan::forCurrentDevice();
    const StartPlan plan = m_plan;
    qCInfo(lcApp) << "start order: role" << plan.role << "device" << plan.deviceId;

    // 1. Printers, scanner, audit log and kiosk discovery start together;
    //    the step ends when all of them have. Each service catches its own
    //    failures, except the audit log when its table cannot be made.
    auto printers = ReceiptService::instance().initialize();
    auto scanner = BarcodeService::instance().initialize();
    QString auditFailure;
    try {
        AuditService::instance().initialize(plan.deviceId);
    } catch (const std::exception &error) {
        auditFailure = QString::fromUtf8(error.what());
    }
    co_await std::move(printers);
    co_await std::move(scanner);
    if (!self)
        co_return;
    if (!auditFailure.isEmpty()) {
        // The splash stays: the rest of the start order does not run.
        m_running = false;
        emit runningChanged();
        consoleLine(QStringLiteral("Start-up failed: ") + auditFailure);
        emit failed(auditFailure);
        co_return;
    }

    // 2. Device identity, in the background.
    MultiDeviceService::instance().initialize(plan.role, plan.deviceId);

    // 3. Kiosk: the HTTP server in the background. Staff devices: the client
    //    takes the kiosk address that discovery found. (Both join here when
    //    the device network is built.)

    // 4. Background auto-configuration, joined (joins here when built).

    m_running = false;
    m_finished = true;
    emit runningChanged();
    emit finished();
}

} // namespace velmo
