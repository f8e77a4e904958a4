/*
 * Supplies the current time through one process-wide Clock, where a clock given to setInstance()
 * takes precedence over the system one.
 */
#include "platform/clock.h"

namespace velmo {

namespace {
Clock *g_override = nullptr;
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
    return g_override ? *g_override : system;
}

void Clock::setInstance(Clock *clock)
{
    g_override = clock;
}

} // namespace velmo
