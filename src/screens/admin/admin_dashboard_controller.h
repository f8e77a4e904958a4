#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class HttpClientService;
class NetworkDetectionService;
class StaffData;

// The administration frame: the section chosen in the navigation rail, the
// connection to the kiosk and the offline state of the rail's badge. French
// only.
//
// checkNetworkConnection() (when the frame opens, and when the network
// setup closes with success) gives the client the discovered kiosk address;
// without one it asks for the network setup networkSetupDelayMs later,
// unless a kiosk was found meanwhile or stop() was called (sign-out). The
// delay's timer belongs to the controller, so a frame closed within the
// delay opens nothing.
//
// The rail's badge and the banner above the section are shown only while
// the kiosk does not answer: the sections that read the kiosk report each
// read with noteKioskRead(). Another source of data (sourceChanged) starts
// from nothing known: its sections read it again and report.
class AdminDashboardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // 0 overview, 1 menu, 2 promotions, 3 settings, 4 accounts, 5 monitoring.
    Q_PROPERTY(int selectedSection READ selectedSection WRITE setSelectedSection NOTIFY
                   selectedSectionChanged)
    // Delay before the network setup opens when no kiosk is known; a change
    // while it runs starts it again with the new delay.
    Q_PROPERTY(int networkSetupDelayMs READ networkSetupDelayMs WRITE setNetworkSetupDelayMs NOTIFY
                   networkSetupDelayMsChanged)
    // True while the delayed network setup waits.
    Q_PROPERTY(
        bool networkSetupPending READ isNetworkSetupPending NOTIFY networkSetupPendingChanged)
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)
    // The time of the last read the kiosk answered; invalid before any.
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY offlineChanged)
    // While offline: "Borne injoignable — dernière lecture 15:36", or
    // "Borne injoignable — aucune lecture réussie" before any good read;
    // else empty.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY offlineChanged)

public:
    static constexpr int kSectionCount = 7;
    static constexpr int kDefaultNetworkSetupDelayMs = 2000;

    // On the process-wide staff data, client and kiosk discovery.
    explicit AdminDashboardController(QObject *parent = nullptr);
    // On these (tests).
    AdminDashboardController(StaffData *data, HttpClientService *client,
                             NetworkDetectionService *detection, QObject *parent = nullptr);

    int selectedSection() const { return m_selectedSection; }
    // A value outside 0..5 is ignored.
    void setSelectedSection(int section);
    int networkSetupDelayMs() const { return m_setupTimer.interval(); }
    void setNetworkSetupDelayMs(int ms);
    bool isNetworkSetupPending() const { return m_setupTimer.isActive(); }
    bool isOffline() const { return m_offline; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    QString bannerText() const;

    Q_INVOKABLE void checkNetworkConnection();
    // The network setup closed: with success the connection is checked again.
    Q_INVOKABLE void networkSetupClosed(bool connected);
    // Cancels the delayed network setup (the frame is being left).
    Q_INVOKABLE void stop();
    // A section's read of the kiosk ended; `reached`: the kiosk answered.
    Q_INVOKABLE void noteKioskRead(bool reached);

signals:
    void selectedSectionChanged();
    void networkSetupDelayMsChanged();
    void networkSetupPendingChanged();
    void offlineChanged();
    // No kiosk is known after the delay: the frame shows the network setup.
    void networkSetupRequested();

private:
    void onSetupDelayEnded();
    bool useDiscoveredKiosk();
    void onSourceChanged();

    QPointer<StaffData> m_data;
    HttpClientService *m_client;
    NetworkDetectionService *m_detection;
    QTimer m_setupTimer;
    int m_selectedSection = 0;
    bool m_offline = false;
    QDateTime m_lastUpdate;
};

} // namespace velmo
