/*
 * Polls the database's change stamp on a timer and truncates the write-ahead log once the stamp
 * has held still for the idle interval. A check that sees a new stamp only restarts the quiet
 * period; a later one, with the stamp unchanged and no transaction open on the connection, makes
 * the attempt. Success clears the written flag, so checks just read the stamp until it moves
 * again. A busy or failed attempt leaves the flag set, and the next tick tries again.
 */
#include "services/database/idle_checkpoint.h"

#include "platform/diagnostics.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"

#include <algorithm>
#include <exception>

namespace velmo {

IdleCheckpoint::IdleCheckpoint(DatabaseService &database, QObject *parent)
    : QObject(parent), m_database(database)
{
    // With the default 30000 ms this checks every 10000 ms. The floor of 1 matters below 3 ms,
    // where the division gives 0 and a QTimer would fire on every turn of the event loop.
    m_timer.setInterval(std::max(1, m_idleMs / 3));
    connect(&m_timer, &QTimer::timeout, this, &IdleCheckpoint::check);
}

void IdleCheckpoint::setIdleInterval(int milliseconds)
{
    m_idleMs = std::max(1, milliseconds);
    m_timer.setInterval(std::max(1, m_idleMs / 3));
}

void IdleCheckpoint::start()
{
    // An empty stamp equals no stamp read, so the first successful check restarts the quiet
    // period: at 30 s idle, the first attempt comes about 40 s after the start.
    m_stamp.reset();
    m_written = true;
    m_sinceChange.start();
    m_timer.start();
}

void IdleCheckpoint::stop()
{
    m_timer.stop();
}

void IdleCheckpoint::check()
{
    std::pair<qint64, qint64> stamp;
    try {
        stamp = m_database.changeStamp();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote()
            << "Cannot read the database's change stamp:" << errorText(error);
        return;
    }
    if (stamp != m_stamp) {
        m_stamp = stamp;
        m_written = true;
        m_sinceChange.restart();
        return;
    }
    if (!m_written || m_sinceChange.elapsed() < m_idleMs)
        return;
    sql::Connection &db = m_database.database();
    // A transaction of this connection left open across a turn of the
    // event loop: its writer will come back to it.
    if (db.inTransaction())
        return;
    QString error;
    switch (checkpointNow(db, &error)) {
    case Outcome::truncated:
        m_written = false;
        qCDebug(lcDatabase) << "Write-ahead log checkpointed and truncated";
        emit truncated();
        break;
    case Outcome::busy:
        qCDebug(lcDatabase) << "Write-ahead log busy; checkpoint left for later";
        break;
    case Outcome::failed:
        consoleLine(QStringLiteral("Database checkpoint failed (tried again later): ") + error);
        break;
    }
}

IdleCheckpoint::Outcome IdleCheckpoint::checkpointNow(sql::Connection &db, QString *error)
{
    sqlite3 *handle = db.handle();
    // No waiting for the other connections: the busy time-out is set aside
    // for this one call, and restored.
    int busyMs = 0;
    try {
        sql::Statement busy = db.prepare(QStringLiteral("PRAGMA busy_timeout"));
        busyMs = busy.step() ? busy.columnInt(0) : 0;
    } catch (const sql::DatabaseError &failure) {
        if (error)
            *error = failure.message();
        return Outcome::failed;
    }
    sqlite3_busy_timeout(handle, 0);
    // Outside WAL mode SQLite reports success with both counts at -1, which compare equal below
    // and give truncated.
    int logFrames = -1;
    int copiedFrames = -1;
    const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                             &logFrames, &copiedFrames);
    // Copied at once, since a later call on the handle may overwrite SQLite's message.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_busy_timeout(handle, busyMs);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return Outcome::busy;
    if (rc != SQLITE_OK) {
        if (error)
            *error = reason;
        return Outcome::failed;
    }
    // With TRUNCATE, success means every frame was copied and the log cut.
    return logFrames == copiedFrames ? Outcome::truncated : Outcome::busy;
}

} // namespace velmo
