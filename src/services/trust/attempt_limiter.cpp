/*
 * Keeps recent failure times and a block end per key, in one table under one mutex. failed records
 * and starts blocks, blockedFor reads them, and succeeded clears the count.
 */
#include "services/trust/attempt_limiter.h"

#include "platform/clock.h"

namespace velmo {

namespace {

// Keys kept before the finished ones are swept out.
constexpr qsizetype kPruneAbove = 1024;

} // namespace

AttemptLimiter::AttemptLimiter(int maxFailures, qint64 windowMs, qint64 blockMs)
    : m_maxFailures(maxFailures), m_windowMs(windowMs), m_blockMs(blockMs)
{
}

std::optional<int> AttemptLimiter::blockedFor(const QString &key) const
{
    const qint64 now = Clock::instance().msecsSinceEpoch();
    std::lock_guard lock(m_mutex);
    const auto found = m_records.constFind(key);
    if (found == m_records.constEnd() || found->blockedUntil <= now)
        return std::nullopt;
    const qint64 left = found->blockedUntil - now;
    // Rounds up: 1 ms left gives 1 second, 1001 ms give 2.
    return int((left + 999) / 1000);
}

void AttemptLimiter::failed(const QString &key)
{
    const qint64 now = Clock::instance().msecsSinceEpoch();
    std::lock_guard lock(m_mutex);
    // Sweeps before the reference below is taken, since removing entries could invalidate it.
    if (m_records.size() > kPruneAbove)
        prune(now);
    Record &record = m_records[key];
    record.failures.removeIf([&](qint64 at) { return at <= now - m_windowMs; });
    record.failures.append(now);
    if (record.failures.size() >= m_maxFailures) {
        record.blockedUntil = now + m_blockMs;
        // Counting starts from zero again once the block is set.
        record.failures.clear();
    }
}

void AttemptLimiter::succeeded(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_records.find(key);
    // Only a key never blocked is erased; otherwise the block must outlive a right attempt.
    if (found != m_records.end() && found->blockedUntil == 0)
        m_records.erase(found);
    else if (found != m_records.end())
        found->failures.clear();
}

// The caller holds m_mutex. Failures are appended in order, so the last is the newest.
void AttemptLimiter::prune(qint64 now)
{
    m_records.removeIf([&](const QHash<QString, Record>::iterator &entry) {
        const Record &record = entry.value();
        return record.blockedUntil <= now &&
               (record.failures.isEmpty() || record.failures.last() <= now - m_windowMs);
    });
}

} // namespace velmo
