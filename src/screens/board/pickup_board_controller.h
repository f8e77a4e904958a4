#pragma once

#include "models/order.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_chime.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class OrderFeed;
class StaffData;

// The state of the pickup screen above the counter: the numbers of the
// day's open orders in two columns, "En préparation" (pending and
// preparing) and "Prêt" (ready), each oldest first; served and cancelled
// orders leave. It reads through an OrderFeed: at once, when the kiosk's
// held change request says the orders changed, and every pollIntervalMs
// (localPollIntervalMs on data of this device's own, which tells no
// changes). Each row is {"id", "number"} (the short number people read).
//
// A number that turns ready since the list before (not on the first list,
// nor after the source changed) rings the chime and is told by
// numbersReady(), so that the screen can draw it moving.
class PickupBoardController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The first read since opening (or since the source changed) runs.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The last read failed: the numbers shown may be out of date.
    Q_PROPERTY(bool offline READ isOffline NOTIFY stateChanged)
    // No list was read, and reading failed: the numbers are unknown.
    Q_PROPERTY(bool unknown READ isUnknown NOTIFY stateChanged)
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate NOTIFY lastUpdateChanged)
    Q_PROPERTY(velmo::RecordListModel *preparingNumbers READ preparingNumbers CONSTANT)
    Q_PROPERTY(velmo::RecordListModel *readyNumbers READ readyNumbers CONSTANT)
    Q_PROPERTY(velmo::KitchenChime *chime READ chime CONSTANT)
    Q_PROPERTY(
        int pollIntervalMs READ pollIntervalMs WRITE setPollIntervalMs NOTIFY pollIntervalMsChanged)
    Q_PROPERTY(int localPollIntervalMs READ localPollIntervalMs WRITE setLocalPollIntervalMs NOTIFY
                   pollIntervalMsChanged)

public:
    static constexpr int kDefaultPollIntervalMs = 5000;
    static constexpr int kDefaultLocalPollIntervalMs = 1000;

    // On the process-wide staff data.
    explicit PickupBoardController(QObject *parent = nullptr);
    explicit PickupBoardController(StaffData *data, QObject *parent = nullptr);
    ~PickupBoardController() override;

    bool isLoading() const;
    bool isOffline() const;
    bool isUnknown() const;
    QDateTime lastUpdate() const;
    RecordListModel *preparingNumbers() const { return m_preparing; }
    RecordListModel *readyNumbers() const { return m_ready; }
    KitchenChime *chime() const { return m_chime; }
    int pollIntervalMs() const { return m_pollIntervalMs; }
    void setPollIntervalMs(int ms);
    int localPollIntervalMs() const { return m_localPollIntervalMs; }
    void setLocalPollIntervalMs(int ms);

    // Starts following the orders (run when the screen shows); again: reads
    // at once.
    Q_INVOKABLE void open();

signals:
    void stateChanged();
    void lastUpdateChanged();
    void pollIntervalMsChanged();
    // Numbers that just turned ready (order ids, in list order).
    void numbersReady(const QStringList &orderIds);

private:
    void onListRead(const QList<Order> &orders);
    void onSourceReset();
    void applyPollInterval();

    OrderFeed *m_feed;
    RecordListModel *m_preparing;
    RecordListModel *m_ready;
    KitchenChime *m_chime;
    // The ready orders of the last list.
    QSet<QString> m_readyIds;
    int m_pollIntervalMs = kDefaultPollIntervalMs;
    int m_localPollIntervalMs = kDefaultLocalPollIntervalMs;
};

} // namespace velmo
