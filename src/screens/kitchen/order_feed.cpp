/*
 * Reads the open orders from a StaffData repeatedly and hands each good list on by signal. The
 * poll timer, the data's change signal, open(), refresh() and a source change all lead to read(),
 * a coroutine whose m_reading and m_readAgain flags turn overlapping requests into one loop.
 * m_sourceGeneration tells answers of the current source from those asked of an earlier one.
 */
#include "screens/kitchen/order_feed.h"

#include "platform/clock.h"
#include "services/staff/staff_data.h"

#include <QPointer>

namespace velmo {

OrderFeed::OrderFeed(StaffData *data, QObject *parent) : QObject(parent), m_data(data)
{
    m_localData = m_data->isLocal();
    connect(m_data, &StaffData::ordersChanged, this, [this] {
        if (m_opened)
            read();
    });
    connect(m_data, &StaffData::sourceChanged, this, &OrderFeed::onSourceChanged);
    m_pollTimer.setInterval(kDefaultPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        // A tick while a read runs is skipped: lists arrive in order.
        if (!m_reading)
            read();
        emit polled();
    });
}

OrderFeed::~OrderFeed()
{
    if (m_opened)
        m_data->watchOrders(false);
}

bool OrderFeed::setPollIntervalMs(int ms)
{
    if (ms <= 0 || ms == m_pollTimer.interval())
        return false;
    m_pollTimer.setInterval(ms);
    if (m_pollTimer.isActive())
        m_pollTimer.start();
    return true;
}

void OrderFeed::open()
{
    // The flag limits watchOrders(true) to one call, matched by the one watchOrders(false) in the
    // destructor.
    if (!m_opened) {
        m_opened = true;
        m_data->watchOrders(true);
        m_pollTimer.start();
    }
    read();
}

void OrderFeed::refresh()
{
    read();
}

void OrderFeed::onSourceChanged()
{
    // A read already waiting is not cancelled: its answer belongs to the old number, so read()
    // drops it and reads again.
    ++m_sourceGeneration;
    if (m_localData != m_data->isLocal()) {
        m_localData = m_data->isLocal();
        emit localDataChanged();
    }
    m_hasList = false;
    if (m_lastUpdate.isValid()) {
        m_lastUpdate = QDateTime();
        emit lastUpdateChanged();
    }
    setLoading(true);
    setOffline(false);
    emit stateChanged();
    emit sourceReset();
    if (m_opened)
        read();
}

QCoro::Task<> OrderFeed::read()
{
    // One read at a time; one asked for meanwhile runs right after, so a
    // change made during a read is seen.
    if (m_reading) {
        // Three requests during one read still cost one extra read, not three.
        m_readAgain = true;
        co_return;
    }
    m_reading = true;
    QPointer<OrderFeed> guard(this);
    StaffData *data = m_data;
    do {
        m_readAgain = false;
        const quint64 generation = m_sourceGeneration;
        const quint64 readNumber = ++m_readsStarted;
        const StaffResult<QList<Order>> result = co_await data->openOrders();
        if (!guard)
            co_return;
        if (generation != m_sourceGeneration) {
            // Read from the source before: read the new one.
            m_readAgain = true;
            continue;
        }
        if (!result.ok()) {
            // The screen keeps what it showed, and says it may be out of date.
            setOffline(true);
            setLoading(false);
            // In a do-while, continue goes to the m_readAgain test, so a failed read is repeated
            // at once only when another was asked for.
            continue;
        }
        // Taken before setOffline(false) clears it, so listeners can tell a recovery.
        const bool wasOffline = m_offline;
        m_lastUpdate = Clock::instance().now();
        emit lastUpdateChanged();
        setOffline(false);
        emit listRead(result.value, readNumber, wasOffline);
        // A listener of listRead may have deleted the feed, so the guard is tested again before
        // members are used.
        if (!guard)
            co_return;
        const bool first = !m_hasList;
        m_hasList = true;
        setLoading(false);
        if (first)
            emit stateChanged();
    } while (m_readAgain);
    m_reading = false;
}

void OrderFeed::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void OrderFeed::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    emit offlineChanged();
    emit stateChanged();
}

} // namespace velmo
