#pragma once

#include <QDateTime>
#include <mutex>

namespace velmo {

// Source of the current time. Production reads the system clock; tests put a
// fixed or stepping clock in its place with setInstance(). Safe to read from
// any thread (the kiosk's API answers on threads of its own).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;          // local time
    virtual qint64 msecsSinceEpoch() const; // for identifiers

    static Clock &instance();
    // Replaces the process clock; nullptr restores the system clock. The
    // caller keeps ownership, and keeps the clock until it is replaced.
    static void setInstance(Clock *clock);
};

// A clock that stands still until told to move: for tests. Read and moved
// from any thread.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    qint64 msecsSinceEpoch() const override { return now().toMSecsSinceEpoch(); }
    void set(QDateTime t)
    {
        std::lock_guard lock(m_mutex);
        m_now = std::move(t);
    }
    void advance(qint64 ms)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(ms);
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
};

} // namespace velmo
