/*
 * Stores order operations in the sync_queue table and moves them between its states. append writes
 * a row as waiting (0); markSent turns it to sent (1), setAside to set aside (2) together with the
 * later waiting rows of its order, and resendSetAside brings set-aside rows back to waiting. Sent
 * rows leave through pruneSentBefore. Row ids give the sending order and no statement here changes
 * them. setAside opens its own transaction, while the other functions run directly on the
 * connection they are given.
 */
#include "services/sync/sync_queue.h"

#include "platform/settings_store.h"

#include <QJsonDocument>
#include <QUuid>

namespace velmo::sync_queue {

namespace {

const QString kAppend = QStringLiteral(
    "INSERT INTO sync_queue (operation, table_name, record_id, data, created_at, synced, "
    "idempotency_key) VALUES (?, ?, ?, ?, ?, 0, ?)");
// With each waiting row, the first set-aside row of its order written
// before it, if any.
const QString kSelectWaiting = QStringLiteral(
    "SELECT q.id, q.operation, q.table_name, q.record_id, q.data, q.created_at, "
    "q.idempotency_key, b.id, b.last_error FROM sync_queue q "
    "LEFT JOIN sync_queue b ON b.id = (SELECT a.id FROM sync_queue a WHERE a.record_id = "
    "q.record_id AND a.id < q.id AND a.synced = 2 AND a.table_name = q.table_name "
    "ORDER BY a.id LIMIT 1) "
    "WHERE q.synced = 0 AND q.table_name = ? AND q.id > ? ORDER BY q.id LIMIT ?");
// The NULL test keeps a key that is already stored from being replaced, since a send may have used
// it.
const QString kSetKey = QStringLiteral(
    "UPDATE sync_queue SET idempotency_key = ? WHERE id = ? AND idempotency_key IS NULL");
// sent_at is what the pruning measures age by, and an error left from an earlier state is cleared.
const QString kMarkSent =
    QStringLiteral("UPDATE sync_queue SET synced = 1, sent_at = ?, last_error = NULL WHERE id = ?");
const QString kSetAside =
    QStringLiteral("UPDATE sync_queue SET synced = 2, last_error = ? WHERE id = ?");
const QString kSelectRecord =
    QStringLiteral("SELECT table_name, record_id FROM sync_queue WHERE id = ?");
// The limits on id and synced leave earlier rows, sent rows and rows already set aside with their
// own reason as they are.
const QString kSetAsideFollowers =
    QStringLiteral("UPDATE sync_queue SET synced = 2, last_error = ? WHERE record_id = ? AND "
                   "table_name = ? AND id > ? AND synced = 0");
const QString kResend = QStringLiteral(
    "UPDATE sync_queue SET synced = 0, last_error = NULL WHERE synced = 2 AND table_name = ?");
// The left join keeps a row whose order is not in the orders table; its number is then NULL.
const QString kSelectSetAside =
    QStringLiteral("SELECT q.id, q.record_id, o.number, q.operation, q.last_error, q.created_at "
                   "FROM sync_queue q LEFT JOIN orders o ON o.id = q.record_id "
                   "WHERE q.synced = 2 AND q.table_name = ? ORDER BY q.id LIMIT ?");
// Rows marked sent by a program that kept no sent_at count from their
// creation.
const QString kPrune =
    QStringLiteral("DELETE FROM sync_queue WHERE synced = 1 AND coalesce(sent_at, created_at) < ?");
// With record_id first and id second, the search for earlier or later rows of one order reads a
// narrow range instead of the whole queue.
const QString kCreateOrderIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS sync_queue_order ON sync_queue (record_id, id)");
const QString kCount = QStringLiteral("SELECT count(*) FROM sync_queue WHERE synced = ?");

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

bool enabled()
{
    return !SettingsStore::instance()
                .value(QString::fromLatin1(kBaseUrlSetting))
                .toString()
                .trimmed()
                .isEmpty();
}

void createOrderIndex(sql::Connection &db)
{
    db.exec(kCreateOrderIndex);
}

qint64 append(sql::Connection &db, const QString &operation, const QString &orderId,
              const QJsonObject &data, const QString &now)
{
    sql::Statement insert = db.prepare(kAppend);
    insert.bind(1, operation)
        .bind(2, kOrdersTable)
        .bind(3, orderId)
        .bind(4, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)))
        .bind(5, now)
        .bind(6, newKey());
    insert.run();
    return db.lastInsertRowId();
}

// Works in two steps: the select is read to its end, then rows without a key get one. The result
// is a snapshot, so a row set aside afterwards still looks waiting in the returned list.
QList<Row> waitingRows(sql::Connection &db, qint64 afterId, int limit)
{
    sql::Statement select = db.prepare(kSelectWaiting);
    select.bind(1, kOrdersTable).bind(2, afterId).bind(3, limit);
    QList<Row> rows;
    while (select.step()) {
        Row row;
        row.id = select.columnInt64(0);
        row.operation = select.columnText(1);
        row.tableName = select.columnText(2);
        row.recordId = select.columnText(3);
        row.data = select.columnText(4);
        row.createdAt = select.columnText(5);
        if (!select.isNull(6))
            row.idempotencyKey = select.columnText(6);
        // The joined id is NULL when no earlier row of the order is set aside, and blockedBy then
        // stays 0.
        if (!select.isNull(7)) {
            row.blockedBy = select.columnInt64(7);
            row.blockedReason = select.columnText(8);
        }
        rows.append(row);
    }
    for (Row &row : rows) {
        if (!row.idempotencyKey.isEmpty())
            continue;
        row.idempotencyKey = newKey();
        sql::Statement setKey = db.prepare(kSetKey);
        // Stored before the row is returned, so that a send repeated after a restart carries the
        // same key.
        setKey.bind(1, row.idempotencyKey).bind(2, row.id);
        setKey.run();
    }
    return rows;
}

void markSent(sql::Connection &db, qint64 id, const QString &now)
{
    sql::Statement update = db.prepare(kMarkSent);
    update.bind(1, now).bind(2, id);
    update.run();
}

QString followerReason(qint64 id, const QString &reason)
{
    return QStringLiteral("set aside after row %1 was refused: %2").arg(id).arg(reason);
}

int setAside(sql::Connection &db, qint64 id, const QString &reason)
{
    // Immediate mode takes the write lock before the first read, so no other writer can add a row
    // of this order between the two updates. For waiting rows 5, 7 and 9 of one order, refusing 5
    // sets all three aside and returns 2.
    sql::Transaction transaction(db, sql::Transaction::Mode::Immediate);
    QString table;
    QString record;
    {
        sql::Statement select = db.prepare(kSelectRecord);
        select.bind(1, id);
        // An unknown id writes nothing and leaves without a commit.
        if (!select.step())
            return 0;
        table = select.columnText(0);
        record = select.columnText(1);
    }
    {
        sql::Statement update = db.prepare(kSetAside);
        update.bind(1, reason).bind(2, id);
        update.run();
    }
    sql::Statement followers = db.prepare(kSetAsideFollowers);
    followers.bind(1, followerReason(id, reason)).bind(2, record).bind(3, table).bind(4, id);
    followers.run();
    // The count belongs to the last update run, so it is read right after the followers' one and
    // leaves out the refused row itself.
    const int later = db.changes();
    transaction.commit();
    return later;
}

int resendSetAside(sql::Connection &db)
{
    sql::Statement update = db.prepare(kResend);
    update.bind(1, kOrdersTable);
    update.run();
    return db.changes();
}

QList<SetAsideRow> setAsideRows(sql::Connection &db, int limit)
{
    sql::Statement select = db.prepare(kSelectSetAside);
    select.bind(1, kOrdersTable).bind(2, limit);
    QList<SetAsideRow> rows;
    while (select.step()) {
        SetAsideRow row;
        row.id = select.columnInt64(0);
        row.recordId = select.columnText(1);
        if (!select.isNull(2))
            row.orderNumber = select.columnInt(2);
        row.operation = select.columnText(3);
        row.reason = select.columnText(4);
        row.createdAt = select.columnText(5);
        rows.append(row);
    }
    return rows;
}

int pruneSentBefore(sql::Connection &db, const QString &cutoff)
{
    sql::Statement prune = db.prepare(kPrune);
    // The dates are compared as texts, so the cutoff must have the same format as the stored
    // sent_at.
    prune.bind(1, cutoff);
    prune.run();
    return db.changes();
}

int count(sql::Connection &db, State state)
{
    sql::Statement select = db.prepare(kCount);
    select.bind(1, int(state));
    return select.step() ? select.columnInt(0) : 0;
}

} // namespace velmo::sync_queue
