/*
 * Stores the order operations of the cloud queue in SQLite and hands them back in a fixed order.
 * append() writes a row in state 0; waitingRows() pages through such rows by created_at and id;
 * markSent() or setAside() then moves a row out of that state, so that no later read returns it.
 * pruneSentBefore() deletes from state 1 alone. The functions share no state but the table, and
 * open no transaction of their own.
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
// id breaks ties: rows created in the same instant still come back in the order they were
// inserted.
const QString kSelectFirstWaiting =
    QStringLiteral("SELECT id, operation, table_name, record_id, data, created_at, "
                   "idempotency_key FROM sync_queue WHERE synced = 0 AND table_name = ? "
                   "ORDER BY created_at ASC, id ASC LIMIT ?");
// Continues strictly after a (created_at, id) pair. After the pair (10:00:00, 7), the row
// (10:00:00, 8) qualifies by its id and (10:00:01, 3) by its time, while 7 itself does not come
// back.
const QString kSelectWaitingAfter = QStringLiteral(
    "SELECT id, operation, table_name, record_id, data, created_at, idempotency_key "
    "FROM sync_queue WHERE synced = 0 AND table_name = ? "
    "AND (created_at > ? OR (created_at = ? AND id > ?)) ORDER BY created_at ASC, id ASC LIMIT ?");
// The NULL test keeps a stored key from being replaced, since a send may already have carried it.
const QString kSetKey = QStringLiteral(
    "UPDATE sync_queue SET idempotency_key = ? WHERE id = ? AND idempotency_key IS NULL");
const QString kMarkSent =
    QStringLiteral("UPDATE sync_queue SET synced = 1, sent_at = ?, last_error = NULL WHERE id = ?");
// State 2 matches neither the waiting selects nor the pruning, so the row stays in the table with
// its reason.
const QString kSetAside =
    QStringLiteral("UPDATE sync_queue SET synced = 2, last_error = ? WHERE id = ?");
// Rows marked sent by a program that kept no sent_at count from their
// creation.
const QString kPrune =
    QStringLiteral("DELETE FROM sync_queue WHERE synced = 1 AND coalesce(sent_at, created_at) < ?");
const QString kCount = QStringLiteral("SELECT count(*) FROM sync_queue WHERE synced = ?");

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Trims as SyncService::Settings::fromStore() does, so a blank address counts as none in both
// places.
bool enabled()
{
    return !SettingsStore::instance()
                .value(QString::fromLatin1(kBaseUrlSetting))
                .toString()
                .trimmed()
                .isEmpty();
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
    // Read straight after the insert: another insert on this connection would change the value.
    return db.lastInsertRowId();
}

QList<Row> waitingRows(sql::Connection &db, const std::optional<Row> &after, int limit)
{
    sql::Statement select = db.prepare(after ? kSelectWaitingAfter : kSelectFirstWaiting);
    select.bind(1, kOrdersTable);
    if (after) {
        select.bind(2, after->createdAt)
            .bind(3, after->createdAt)
            .bind(4, after->id)
            .bind(5, limit);
    } else {
        select.bind(2, limit);
    }
    QList<Row> rows;
    // The rows are read to the end before any key is written, so no update touches the table while
    // the select is still stepping through it.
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
        rows.append(row);
    }
    // A new key is stored before the list is returned. If a write throws, the caller gets no rows
    // and so cannot send one under a key that was not saved.
    for (Row &row : rows) {
        if (!row.idempotencyKey.isEmpty())
            continue;
        row.idempotencyKey = newKey();
        sql::Statement setKey = db.prepare(kSetKey);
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

void setAside(sql::Connection &db, qint64 id, const QString &reason)
{
    sql::Statement update = db.prepare(kSetAside);
    update.bind(1, reason).bind(2, id);
    update.run();
}

int pruneSentBefore(sql::Connection &db, const QString &cutoff)
{
    sql::Statement prune = db.prepare(kPrune);
    prune.bind(1, cutoff);
    prune.run();
    // The count belongs to the last statement that changed rows, so nothing may run between the
    // delete and this call.
    return db.changes();
}

int count(sql::Connection &db, State state)
{
    sql::Statement select = db.prepare(kCount);
    select.bind(1, int(state));
    return select.step() ? select.columnInt(0) : 0;
}

} // namespace velmo::sync_queue
