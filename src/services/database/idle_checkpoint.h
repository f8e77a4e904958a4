#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>

namespace velmo {

class DatabaseService;

namespace sql {
class Connection;
}

// Keeps the database file's write-ahead log from growing without end: once
// no write has reached the file for idleInterval (30 s), whoever wrote it
// (this program's connection or another one on the file), the log is copied
// into the file and cut to zero bytes (wal_checkpoint(TRUNCATE)).
//
// It lives on the thread of the service's connection (the event loop's) and
// never waits there: a checkpoint that cannot run at once (a reader still on
// an older state of the file, a writer in the middle of a transaction) is
// left for the next check, every idleInterval / 3, until one succeeds.
class IdleCheckpoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int idleInterval READ idleInterval WRITE setIdleInterval)

public:
    static constexpr int kDefaultIdleMs = 30000;

    // What one attempt gave.
    enum class Outcome {
        truncated, // the log was copied into the file and cut to zero bytes
        busy,      // another connection held the log: tried again later
        failed,    // SQLite refused (said on the console): tried again later
    };

    explicit IdleCheckpoint(DatabaseService &database, QObject *parent = nullptr);

    int idleInterval() const { return m_idleMs; }
    void setIdleInterval(int milliseconds);

    // Starts the checks; the first idle period begins now.
    void start();
    void stop();

    // One check now, as the timer makes it: a checkpoint when the file was
    // written since the last checkpoint and has not been written for
    // idleInterval.
    void check();

    // One checkpoint attempt on `db` that does not wait for other
    // connections; `error` gets SQLite's reason when it fails.
    static Outcome checkpointNow(sql::Connection &db, QString *error = nullptr);

signals:
    // The log was cut to zero bytes.
    void truncated();

private:
    DatabaseService &m_database;
    QTimer m_timer;
    int m_idleMs = kDefaultIdleMs;
    // The file's change stamp when last seen, and how long ago it changed.
    std::optional<std::pair<qint64, qint64>> m_stamp;
    QElapsedTimer m_sinceChange;
    // Written since the last checkpoint (or since the start: a log may have
    // been left by the last run).
    bool m_written = true;
};

} // namespace velmo
