#pragma once

#include "services/database/sqlite.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

// The order operations waiting for the cloud back-office: the sync_queue
// table of the database file. A row is written in the same transaction as
// the change it carries (DatabaseService::storeOrder and updateOrderStatus),
// and only while a back-office is configured (the "cloud/base_url"
// setting). Each row carries a random idempotency key, made when it is
// written, that every send of it repeats so that the back-office can drop a
// repeat.
//
// Rows go to the back-office in the order they were written: by their id,
// never by their created_at (a clock set back would put a status change
// before its order).
//
// synced: 0 waiting, 1 sent (sent_at = when the back-office accepted it),
// 2 set aside (last_error = why: the back-office refused it, or its data
// cannot be sent, or an earlier row of its order was set aside). Sent rows
// are kept 30 days, then pruned.
//
// Every function runs short statements on the connection it is given and
// lets sql::DatabaseError reach the caller.
namespace sync_queue {

inline constexpr const char *kInsert = "INSERT";
inline constexpr const char *kUpdate = "UPDATE";
inline constexpr const char *kOrdersTable = "orders";

// Settings of the cloud synchronisation (settings store).
inline constexpr const char *kBaseUrlSetting = "cloud/base_url";
inline constexpr const char *kTokenSetting = "cloud/token";
inline constexpr const char *kCaFileSetting = "cloud/ca_file";

// How long sent rows are kept.
inline constexpr int kKeepSentDays = 30;

enum class State { waiting = 0, sent = 1, setAside = 2 };

struct Row
{
    qint64 id = 0;
    QString operation;
    QString tableName;
    QString recordId;
    QString data;
    QString createdAt;
    QString idempotencyKey;
    // An earlier row of the same order that is set aside (0: none), and
    // why it was: this row is not to be sent before it.
    qint64 blockedBy = 0;
    QString blockedReason;
};

// A set-aside row as the monitoring shows it.
struct SetAsideRow
{
    qint64 id = 0;
    QString recordId;
    std::optional<int> orderNumber; // the order's short number, when it has one
    QString operation;
    QString reason;
    QString createdAt;

    bool operator==(const SetAsideRow &) const = default;
};

// True while a back-office is configured: "cloud/base_url" is set and not
// blank.
bool enabled();

// Makes the index that finds the rows of one order (those set aside with a
// refused row, and the refused row of a row waiting behind it) when it is
// missing. The service runs it when it starts.
void createOrderIndex(sql::Connection &db);

// Writes a waiting row for a change of the order `orderId`, with a new
// random key (a UUID); created_at = `now`. Runs inside the caller's
// transaction. Returns the row's id.
qint64 append(sql::Connection &db, const QString &operation, const QString &orderId,
              const QJsonObject &data, const QString &now);

// Waiting rows of the orders table in the order they were written (by id),
// after the row id `afterId` (0 for the first batch), at most `limit`. A
// row without a key (written by another program) is given one here, kept
// for every later send.
QList<Row> waitingRows(sql::Connection &db, qint64 afterId, int limit);

void markSent(sql::Connection &db, qint64 id, const QString &now);

// Sets the row `id` aside with `reason`, and in the same transaction every
// waiting row of the same order written after it, each with the reason
// "set aside after row <id> was refused: <reason>". Returns how many later
// rows went with it.
int setAside(sql::Connection &db, qint64 id, const QString &reason);

// The reason given to the rows set aside after the row `id`.
QString followerReason(qint64 id, const QString &reason);

// Puts every set-aside row back in the queue (their ids, and so their
// order, kept; their reasons cleared). Returns how many.
int resendSetAside(sql::Connection &db);

// The set-aside rows, oldest first, at most `limit`.
QList<SetAsideRow> setAsideRows(sql::Connection &db, int limit);

// Removes the rows sent before `cutoff` (ISO-8601 local time). Returns how
// many went.
int pruneSentBefore(sql::Connection &db, const QString &cutoff);

// Rows in each state.
int count(sql::Connection &db, State state);

} // namespace sync_queue

} // namespace velmo
