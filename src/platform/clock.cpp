#include "platform/clock.h"

#include <atomic>

namespace velmo {

namespace {
std::atomic<Clock *> g_override = nullptr;
}

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::msecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Clock &Clock::instance()
{
    static Clock system;
    Clock *clock = g_override.load(std::memory_order_acquire);
    return clock ? *clock : system;
}

void Clock::setInstance(Clock *clock)
{
    g_override.store(clock, std::memory_order_release);
}

} // namespace velmo
