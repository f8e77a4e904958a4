/*
 * Holds the chosen section, a delayed request for the network setup, and whether the kiosk
 * answered its latest reported read. Both the connection check and the end of the delay first try
 * to hand a discovered address to the client, and the setup is requested when neither finds one.
 * Read results reported by the sections feed the offline flag and its time, apart from the timer.
 */
#include "screens/admin/admin_dashboard_controller.h"

#include "platform/clock.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"

namespace velmo {

AdminDashboardController::AdminDashboardController(QObject *parent)
    : AdminDashboardController(&HttpClientService::instance(), &NetworkDetectionService::instance(),
                               parent)
{
}

AdminDashboardController::AdminDashboardController(HttpClientService *client,
                                                   NetworkDetectionService *detection,
                                                   QObject *parent)
    : QObject(parent), m_client(client), m_detection(detection)
{
    // Single shot: one delay gives at most one request, and another needs a new check.
    m_setupTimer.setSingleShot(true);
    m_setupTimer.setInterval(kDefaultNetworkSetupDelayMs);
    connect(&m_setupTimer, &QTimer::timeout, this, &AdminDashboardController::onSetupDelayEnded);
}

void AdminDashboardController::setSelectedSection(int section)
{
    if (section < 0 || section >= kSectionCount || section == m_selectedSection)
        return;
    m_selectedSection = section;
    emit selectedSectionChanged();
}

void AdminDashboardController::setNetworkSetupDelayMs(int ms)
{
    if (ms < 0 || ms == m_setupTimer.interval())
        return;
    // A running timer starts again with the new interval.
    m_setupTimer.setInterval(ms);
    emit networkSetupDelayMsChanged();
}

bool AdminDashboardController::useDiscoveredKiosk()
{
    const std::optional<QString> address = m_detection->kioskServerIP();
    if (!address || address->isEmpty())
        return false;
    m_client->setKioskIp(*address);
    return true;
}

void AdminDashboardController::checkNetworkConnection()
{
    if (useDiscoveredKiosk()) {
        stop();
        return;
    }
    // A check during a running delay leaves it alone, so repeated checks do not postpone the
    // request.
    if (!m_setupTimer.isActive()) {
        m_setupTimer.start();
        emit networkSetupPendingChanged();
    }
}

void AdminDashboardController::onSetupDelayEnded()
{
    // The single-shot timer is already inactive here, so networkSetupPending reads false when this
    // signal arrives.
    emit networkSetupPendingChanged();
    // Discovery may have found the kiosk meanwhile: then it is used.
    if (useDiscoveredKiosk())
        return;
    emit networkSetupRequested();
}

void AdminDashboardController::networkSetupClosed(bool connected)
{
    if (!connected)
        return;
    // The setup read the kiosk's statistics: it answers.
    noteKioskRead(true);
    checkNetworkConnection();
}

void AdminDashboardController::stop()
{
    if (!m_setupTimer.isActive())
        return;
    m_setupTimer.stop();
    emit networkSetupPendingChanged();
}

void AdminDashboardController::noteKioskRead(bool reached)
{
    if (reached)
        m_lastUpdate = Clock::instance().now();
    // The flag flips when its old value equals reached: offline false with reached false becomes
    // true.
    const bool changed = m_offline == reached;
    m_offline = !reached;
    // lastUpdate shares this signal, so an answered read emits even when the flag stays false.
    if (changed || reached)
        emit offlineChanged();
}

} // namespace velmo
