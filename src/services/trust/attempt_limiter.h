#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace velmo {

// Counts wrong attempts (pairing codes per peer address, passwords per user
// name): after maxFailures wrong ones within windowMs, the key is refused
// for blockMs, whatever is tried meanwhile. Times are the process clock's
// (Clock). Safe to use from any thread: the kiosk's routes run on workers.
class AttemptLimiter
{
public:
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 60 * 1000;
    static constexpr qint64 kBlockMs = 60 * 1000;

    explicit AttemptLimiter(int maxFailures = kMaxFailures, qint64 windowMs = kWindowMs,
                            qint64 blockMs = kBlockMs);

    // While the key is refused: the whole seconds left (at least 1), for a
    // Retry-After header; none when it may try.
    std::optional<int> blockedFor(const QString &key) const;
    // A wrong attempt; the one that makes maxFailures within the window
    // starts the block.
    void failed(const QString &key);
    // A right attempt: the key's wrong ones are forgotten.
    void succeeded(const QString &key);

private:
    struct Record
    {
        QList<qint64> failures; // times within the window, oldest first
        qint64 blockedUntil = 0;
    };
    // Forgets keys whose failures and block are over, so that a stream of
    // new keys cannot grow the table without end.
    void prune(qint64 now);

    const int m_maxFailures;
    const qint64 m_windowMs;
    const qint64 m_blockMs;
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_records;
};

} // namespace velmo
