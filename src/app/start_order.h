#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace velmo {

// What the start order does on this device, decided by the role.
struct StartPlan
{
    QString role;     // DEVICE_ROLE, or "kiosk" when absent
    QString deviceId; // DEVICE_ID, or a new "device_" identity
    bool startsKioskServer = false;
    bool givesClientKioskAddress = false;

    static StartPlan forCurrentDevice();
};

// Starts the device's services in their fixed order while the splash is on
// screen, then reports `finished`. The first screen never waits for
// hardware or the network: printers and scanner are looked for in the
// background and their services use them once found. A step that fails
// (the audit log cannot be prepared) reports `failed` with its reason, which
// the splash shows. A service that is not part of this build is simply
// skipped. Runs once.
class StartOrder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY finished)
    // Why the start stopped; empty while it has not failed.
    Q_PROPERTY(QString failure READ failure NOTIFY failed)

public:
    // How long a staff device's start waits for kiosk discovery.
    static constexpr int kKioskDiscoveryBoundMs = 8000;

    explicit StartOrder(QObject *parent = nullptr);

    bool running() const { return m_running; }
    bool isFinished() const { return m_finished; }
    QString deviceId() const { return m_plan.deviceId; }
    QString failure() const { return m_failure; }
    const StartPlan &plan() const { return m_plan; }

    Q_INVOKABLE void run();

signals:
    void runningChanged();
    void finished();
    void failed(const QString &reason);

private:
    QCoro::Task<> runSteps();

    StartPlan m_plan;
    QString m_failure;
    bool m_running = false;
    bool m_finished = false;
};

} // namespace velmo
