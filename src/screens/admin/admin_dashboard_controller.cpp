/*
 * Tracks the administration frame's tie to the kiosk in two parts. The first is a single-shot
 * timer: checkNetworkConnection() gives a discovered address to the client or starts the timer,
 * whose end looks once more before requesting the setup. The second is the pair m_offline and
 * m_lastUpdate, fed by noteKioskRead(), emptied by a source change and put into words by
 * bannerText(). The timer's active state doubles as the pending flag, so starting, stopping and
 * expiry are each followed by networkSetupPendingChanged.
 */
#include "screens/admin/admin_dashboard_controller.h"

#include "platform/clock.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/staff_data_service.h"

namespace velmo {

AdminDashboardController::AdminDashboardController(QObject *parent)
    : AdminDashboardController(&StaffDataService::instance(), &HttpClientService::instance(),
                               &NetworkDetectionService::instance(), parent)
{
}

AdminDashboardController::AdminDashboardController(StaffData *data, HttpClientService *client,
                                                   NetworkDetectionService *detection,
                                                   QObject *parent)
    : QObject(parent), m_data(data), m_client(client), m_detection(detection)
{
    m_setupTimer.setSingleShot(true);
    m_setupTimer.setInterval(kDefaultNetworkSetupDelayMs);
    connect(&m_setupTimer, &QTimer::timeout, this, &AdminDashboardController::onSetupDelayEnded);
    if (m_data) {
        connect(m_data, &StaffData::sourceChanged, this,
                &AdminDashboardController::onSourceChanged);
    }
}

QString AdminDashboardController::bannerText() const
{
    if (!m_offline)
        return {};
    // The time stays that of the last good read while later ones fail: answered at 15:36, failing
    // at 15:40, the banner still says 15:36.
    if (!m_lastUpdate.isValid())
        return QStringLiteral("Borne injoignable — aucune lecture réussie");
    return QStringLiteral("Borne injoignable — dernière lecture ") +
           m_lastUpdate.toString(QStringLiteral("HH:mm"));
}

void AdminDashboardController::onSourceChanged()
{
    // Nothing is known of the new source yet.
    if (!m_offline && !m_lastUpdate.isValid())
        return;
    m_offline = false;
    m_lastUpdate = QDateTime();
    emit offlineChanged();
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
    // Discovery may hold no address or an empty one; both count as not found and leave the
    // client's address alone.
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
    // A second check during the delay leaves the countdown running rather than extending it.
    if (!m_setupTimer.isActive()) {
        m_setupTimer.start();
        emit networkSetupPendingChanged();
    }
}

void AdminDashboardController::onSetupDelayEnded()
{
    // A single-shot timer is already inactive when its timeout arrives, so readers of the property
    // now get false.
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
    // m_offline is the opposite of the previous outcome, so equality means a change: true and true
    // is a recovery, false and false a first failure. A repeated success still signals, because
    // m_lastUpdate moved; a repeated failure does not.
    const bool changed = m_offline == reached;
    m_offline = !reached;
    if (changed || reached)
        emit offlineChanged();
}

} // namespace velmo
