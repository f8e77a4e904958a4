#pragma once

#include <QDateTime>

namespace velmo {

// Source of the current time. Production reads the system clock; tests put a
// fixed or stepping clock in its place with setInstance().
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;          // local time
    virtual qint64 msecsSinceEpoch() const; // for identifiers

    static Clock &instance();
    // Replaces the process clock; nullptr restores the system clock. The
    // caller keeps ownership.
    static void setInstance(Clock *clock);
};

// A clock that stands still until told to move: for tests.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 msecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
    void set(QDateTime t) { m_now = std::move(t); }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace velmo
