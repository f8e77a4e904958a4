#pragma once

#include "models/order.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace velmo {

class StaffData;

// Follows the open orders for a screen that shows them (the kitchen
// display, the pickup screen). open() reads StaffData::openOrders() at once,
// then every pollIntervalMs (a tick while a read still runs is skipped, so
// lists never arrive out of order), at once when the data says the orders
// changed (watchOrders while open: the kiosk's held change request) and
// when its source changed. Reads never overlap; one asked for during a read
// runs right after it.
//
// What it knows. Until a first list was read it knows nothing: `loading`
// while that first read runs; `offline` when the last read failed (with no
// list yet the orders are unknown, never none; with one, the screen keeps
// it and may be out of date). `lastUpdate` is the time of the last good
// list. A new source (another kiosk, a kiosk given to a device that had
// none) starts from knowing nothing again: sourceReset() tells the screen
// to forget what it showed.
class OrderFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultPollIntervalMs = 5000;

    explicit OrderFeed(StaffData *data, QObject *parent = nullptr);
    ~OrderFeed() override;

    StaffData *data() const { return m_data; }
    bool isOpened() const { return m_opened; }
    bool isLoading() const { return m_loading; }
    bool isOffline() const { return m_offline; }
    // A good list was read from the current source.
    bool hasList() const { return m_hasList; }
    // No list was read, and reading failed: the open orders are unknown.
    bool isUnknown() const { return !m_hasList && m_offline; }
    // A list was read, the last read failed: it may be out of date.
    bool isStale() const { return m_hasList && m_offline; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    // The data is this device's own (it was never given a kiosk).
    bool isLocalData() const { return m_localData; }
    // The reads started so far: a list's readNumber is compared to it.
    quint64 readsStarted() const { return m_readsStarted; }
    int pollIntervalMs() const { return m_pollTimer.interval(); }
    // Ignores values that are not positive; true when it changed.
    bool setPollIntervalMs(int ms);

    // Starts following (reads at once, polls and watches); again: reads at
    // once.
    void open();
    // Reads the list now.
    void refresh();

signals:
    void loadingChanged();
    void offlineChanged();
    // hasList or offline changed.
    void stateChanged();
    void lastUpdateChanged();
    void localDataChanged();
    // A good list: the orders as read, the number of its read, whether the
    // read before it had failed. hasList() still tells whether a list came
    // before this one.
    void listRead(const QList<velmo::Order> &orders, quint64 readNumber, bool wasOffline);
    // Every poll tick, whether it reads or not.
    void polled();
    // The source changed: what was shown came from the source before. Sent
    // before the new source is read.
    void sourceReset();

private:
    void onSourceChanged();
    QCoro::Task<> read();
    void setLoading(bool loading);
    void setOffline(bool offline);

    StaffData *m_data;
    QTimer m_pollTimer;
    QDateTime m_lastUpdate;
    bool m_opened = false;
    bool m_loading = true;
    bool m_offline = false;
    bool m_hasList = false;
    bool m_localData = false;
    bool m_reading = false;
    bool m_readAgain = false;
    quint64 m_readsStarted = 0;
    quint64 m_sourceGeneration = 0;
};

} // namespace velmo
