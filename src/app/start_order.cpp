#include "app/start_order.h"

#include "app/device_role.h"
#include "platform/diagnostics.h"
#include "services/audit/audit_service.h"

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
    QTimer::singleShot(0, this, &StartOrder::runSteps);
}

void StartOrder::runSteps()
{
    m_plan = StartPlan::forCurrentDevice();
    qCInfo(lcApp) << "start order: role" << m_plan.role << "device" << m_plan.deviceId;
    try {
        // 1. Printers, scanner, audit log and kiosk discovery, joined.
        AuditService::instance().initialize(m_plan.deviceId);
        // 2. Device identity, in the background.
        // 3. Kiosk: the HTTP server in the background. Staff devices: the
        //    client takes the kiosk address that discovery found.
        // 4. Background auto-configuration, joined.
        // Each step joins here as its service is built.
    } catch (const std::exception &error) {
        // A failed joined step leaves the splash on screen.
        m_running = false;
        emit runningChanged();
        consoleLine(QStringLiteral("Start-up failed: ") + QString::fromUtf8(error.what()));
        emit failed(QString::fromUtf8(error.what()));
        return;
    }
    m_running = false;
    m_finished = true;
    emit runningChanged();
    emit finished();
}

} // namespace velmo
