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
// synced: 0 waiting, 1 sent (sent_at = when the back-office accepted it),
// 2 set aside (last_error = why: the back-office refused it, or its data
// cannot be sent). Sent rows are kept 30 days, then pruned.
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
};

// True while a back-office is configured: "cloud/base_url" is set and not
// blank.
bool enabled();

// Writes a waiting row for a change of the order `orderId`, with a new
// random key (a UUID); created_at = `now`. Runs inside the caller's
// transaction. Returns the row's id.
qint64 append(sql::Connection &db, const QString &operation, const QString &orderId,
              const QJsonObject &data, const QString &now);

// Waiting rows of the orders table, oldest first (created_at, then id),
// after the row `after` (created_at and id of the last row read; none for
// the first batch), at most `limit`. A row without a key (written by
// another program) is given one here, kept for every later send.
QList<Row> waitingRows(sql::Connection &db, const std::optional<Row> &after, int limit);

void markSent(sql::Connection &db, qint64 id, const QString &now);
void setAside(sql::Connection &db, qint64 id, const QString &reason);

// Removes the rows sent before `cutoff` (ISO-8601 local time). Returns how
// many went.
int pruneSentBefore(sql::Connection &db, const QString &cutoff);

// Rows in each state.
int count(sql::Connection &db, State state);

} // namespace sync_queue

} // namespace velmo
