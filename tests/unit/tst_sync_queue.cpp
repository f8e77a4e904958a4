// The cloud queue as the order operations fill it: a row written in the same
// transaction as the order or status it carries, only while a back-office is
// configured; its random key; the columns that older files gain; the order
// in which rows are read back (the order they were written, whatever the
// clock said); a row set aside with its order's later rows; the set-aside
// rows listed and sent again; the pruning of sent rows.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/sync/sync_queue.h"
#include "support/orders.h"
#include "support/sql_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::orderLine;
using test::rows;
using test::run;
using test::scalar;

namespace {

// Month and day count from 1, and the parts left out mean midnight. The result is in local time,
// like the times the tests compare.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

const QDateTime kStart = local(2024, 3, 15, 12, 0, 0, 250);

// Builds an order with one line unless others are given. Its 2020 time is far from kStart, so a
// test that finds kStart in the queue knows the order's own time was not used.
Order order(const QString &id, QList<CartItem> items = {orderLine("prod_1", "Frites", 250.0, 2)})
{
    // This time is never stored: the time of storing is.
    return test::kioskOrder(id, std::move(items), local(2020, 1, 1, 8, 0));
}

// Text that does not parse gives an empty object, so broken queue data fails the comparisons on
// its content.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The form of a random (version 4) UUID in lower case without braces: the third group starts with
// 4 and the fourth with 8, 9, a or b. The anchors reject anything around it.
const QRegularExpression
    kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

class TestSyncQueue : public QObject
{
    Q_OBJECT

private:
    DatabaseService &service() { return *m_service; }
    sql::Connection &db() { return m_service->database(); }
    // Ids grow with each insert, so the rows come back in the order they were written, and tests
    // can address them by position.
    QList<QVariantMap> queue()
    {
        return rows(db(), QStringLiteral("SELECT * FROM sync_queue ORDER BY id"));
    }
    // Also used for a plain integer column, such as the usage count of the one promotion.
    qint64 count(const QString &statement) { return scalar(db(), statement).toLongLong(); }

    // Declared first so that it is destroyed last: the database and the settings file both lie in
    // this directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseService> m_service;
    std::unique_ptr<ManualClock> m_clock;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Settings are a process-wide singleton, so each test points it at a file of its own;
        // otherwise values would carry over between tests.
        SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
        // Rows are queued only while this address is set, so most tests depend on it. The .invalid
        // domain is reserved and does not resolve.
        SettingsStore::instance().setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting),
                                           QStringLiteral("https://cloud.invalid/api"));
        m_clock = std::make_unique<ManualClock>(kStart);
        // Comes before the service is created, so that opening and initializing already run on the
        // manual time.
        Clock::setInstance(m_clock.get());
        m_service = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("db.sqlite")));
        m_service->initialize();
    }

    // The service goes first, as it may still use the clock and the database file. The settings
    // are reopened without the test's path before the directory that holds their file is deleted.
    void cleanup()
    {
        m_service.reset();
        Clock::setInstance(nullptr);
        SettingsStore::instance().reopen();
        m_dir.reset();
    }

    // createOrder and storeOrder (the checkout's and the API's way in) queue
    // the stored order: its kiosk form with the time of storing and the short
    // number of the day, never the time the order carried.
    void storedOrderIsQueued_data()
    {
        QTest::addColumn<bool>("throughCreateOrder");
        QTest::newRow("storeOrder") << false;
        QTest::newRow("createOrder") << true;
    }

    // Both ways in go through the same checks, so a difference between them shows up as one
    // failing data row.
    void storedOrderIsQueued()
    {
        QFETCH(bool, throughCreateOrder);
        const Order placed = order(QStringLiteral("order_1"));
        if (throughCreateOrder)
            service().createOrder(placed);
        else
            service().storeOrder(placed);

        const QList<QVariantMap> rowsNow = queue();
        QCOMPARE(rowsNow.size(), 1);
        const QVariantMap row = rowsNow.first();
        QCOMPARE(row.value("operation").toString(), QStringLiteral("INSERT"));
        QCOMPARE(row.value("table_name").toString(), QStringLiteral("orders"));
        QCOMPARE(row.value("record_id").toString(), QStringLiteral("order_1"));
        QCOMPARE(row.value("created_at").toString(), iso_time::format(kStart));
        QCOMPARE(row.value("synced").toLongLong(), 0);
        QVERIFY(row.value("sent_at").isNull());
        QVERIFY2(kUuid.match(row.value("idempotency_key").toString()).hasMatch(),
                 qPrintable(row.value("idempotency_key").toString()));

        const QJsonObject data = json(row.value("data").toString());
        // The queued data is compared with the order read back rather than with the one passed in,
        // because storing changes its time and gives it a number.
        const QList<Order> stored = service().getOrders();
        QCOMPARE(stored.size(), 1);
        // Compared as parsed objects, so the order of the keys in the stored text does not matter.
        QCOMPARE(data, stored.first().toKioskJson());
        // The fixed values checked from here on guard against the queue and the stored order being
        // wrong in the same way. The number is 1 because this is the first order in a new
        // database.
        QCOMPARE(data.value("createdAt").toString(), iso_time::format(kStart));
        QCOMPARE(data.value("number").toInt(), 1);
        QCOMPARE(data.value("items").toArray().size(), 1);
    }

    void everyRowHasItsOwnKey()
    {
        service().storeOrder(order(QStringLiteral("order_1")));
        service().storeOrder(order(QStringLiteral("order_2")));
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        QSet<QString> keys;
        for (const QVariantMap &row : queue())
            keys.insert(row.value("idempotency_key").toString());
        // The set drops duplicates, so 3 means that both orders and the status change each
        // produced a row and that no two keys are equal.
        QCOMPARE(keys.size(), 3);
    }

    // A status change of a stored order queues {"status", "updatedAt"}; an
    // unknown id, or the status the order already has, changes nothing and
    // queues nothing.
    void statusChangeIsQueued()
    {
        service().storeOrder(order(QStringLiteral("order_1")));
        m_clock->advance(60000);
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::completed);
        service().updateOrderStatus(QStringLiteral("order_unknown"), OrderStatus::ready);

        const QList<QVariantMap> rowsNow = queue();
        QCOMPARE(rowsNow.size(), 2);
        const QVariantMap update = rowsNow.at(1);
        QCOMPARE(update.value("operation").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(update.value("record_id").toString(), QStringLiteral("order_1"));
        const QString now = iso_time::format(m_clock->now());
        QCOMPARE(json(update.value("data").toString()),
                 (QJsonObject{{"status", "completed"}, {"updatedAt", now}}));
        QCOMPARE(update.value("created_at").toString(), now);

        // A cancel goes by its name; the same status again queues nothing
        // (a staff device may send a change twice).
        m_clock->advance(60000);
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::cancelled);
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::cancelled);
        const QList<QVariantMap> rowsAfter = queue();
        QCOMPARE(rowsAfter.size(), 3);
        QCOMPARE(json(rowsAfter.at(2).value("data").toString()),
                 (QJsonObject{{"status", "cancelled"},
                              {"updatedAt", iso_time::format(m_clock->now())}}));
    }

    // Without a back-office nothing is queued, by either operation.
    void nothingQueuedWithoutBaseUrl_data()
    {
        // A QVariant rather than a string, because an invalid one can stand for "no such setting",
        // which differs from an empty value.
        QTest::addColumn<QVariant>("baseUrl");
        QTest::newRow("absent") << QVariant();
        // Valid although its string is null, so the test stores it instead of removing the
        // setting.
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("blank") << QVariant(QStringLiteral("   "));
    }

    void nothingQueuedWithoutBaseUrl()
    {
        QFETCH(QVariant, baseUrl);
        const QString key = QString::fromLatin1(sync_queue::kBaseUrlSetting);
        // init() has already set an address, so the absent case has to remove it; merely not
        // setting one would leave the queue active.
        if (baseUrl.isValid())
            SettingsStore::instance().setValue(key, baseUrl);
        else
            SettingsStore::instance().remove(key);
        service().storeOrder(order(QStringLiteral("order_1")));
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        // The order and its new status must still be stored: only the queueing is skipped.
        QCOMPARE(count("SELECT count(*) FROM orders WHERE status = 'ready'"), 1);
        QCOMPARE(count("SELECT count(*) FROM sync_queue"), 0);
    }

    // A queue row that cannot be written takes its change with it: no order,
    // no lines, no short number given away, no promotion use; no status
    // change.
    void failingQueueRowRollsBackTheChange()
    {
        // Stored while the queue still works, so it takes short number 1 and one queue row, and
        // provides an order whose status change can fail later.
        service().storeOrder(order(QStringLiteral("order_1")));
        run(db(), QStringLiteral("INSERT INTO promotions (id, name, description, type, value, "
                                 "start_date, end_date, created_at, updated_at) VALUES "
                                 "('promo_1', 'P', 'D', 'percentage', 10, '2024-01-01', "
                                 "'2024-12-31', '2024-01-01', '2024-01-01')"));
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. The
        // order, its lines and the promotion use therefore disappear only if the service rolls
        // back the rest itself.
        db().exec(QStringLiteral("CREATE TRIGGER queue_full BEFORE INSERT ON sync_queue "
                                 "BEGIN SELECT RAISE(ABORT, 'queue full'); END"));

        Order discounted = order(QStringLiteral("order_2"));
        // The discount brings the promotion's usage count into the transaction; without it the
        // check on usage_count could not fail.
        discounted.discount = OrderDiscount{QStringLiteral("promo_1"), QStringLiteral("P"), 50.0};
        QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, service().storeOrder(discounted));
        QVERIFY_THROWS_EXCEPTION(
            sql::DatabaseError,
            service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::completed));

        QCOMPARE(count("SELECT count(*) FROM orders"), 1);
        QCOMPARE(count("SELECT count(*) FROM order_items WHERE order_id = 'order_2'"), 0);
        QCOMPARE(count("SELECT usage_count FROM promotions"), 0);
        // With order_1 as the only order left, the query needs no filter; "pending" shows that its
        // refused change to completed was undone.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT status FROM orders")).toString(),
                 QStringLiteral("pending"));
        QCOMPARE(count("SELECT count(*) FROM sync_queue"), 1);

        db().exec(QStringLiteral("DROP TRIGGER queue_full"));
        // order_1 holds number 1, so the next order gets 2 only if the failed order_2 did not use
        // it up.
        QCOMPARE(service().storeOrder(order(QStringLiteral("order_3"))).number, 2);
    }

    // A file whose queue predates the key, sent-at and reason columns opens
    // with them added, its rows kept; a row without a key gets one when it is
    // first read, and keeps it.
    void olderQueueGainsItsColumns()
    {
        m_service.reset();
        const QString path = m_dir->filePath(QStringLiteral("old.sqlite"));
        {
            sql::Connection old(path);
            old.exec(QStringLiteral(
                "CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT "
                "NOT NULL, table_name TEXT NOT NULL, record_id TEXT NOT NULL, data TEXT NOT NULL, "
                "created_at TEXT NOT NULL, synced INTEGER NOT NULL DEFAULT 0)"));
            run(old, QStringLiteral("INSERT INTO sync_queue (operation, table_name, record_id, "
                                    "data, created_at) VALUES ('INSERT', 'orders', 'order_9', "
                                    "'{}', '2024-03-01T10:00:00.000')"));
            old.setUserVersion(2);
        }
        m_service = std::make_unique<DatabaseService>(path);
        m_service->initialize();
        QStringList columns;
        for (const QVariantMap &row :
             rows(db(), QStringLiteral("SELECT name FROM pragma_table_info('sync_queue')")))
            columns << row.value("name").toString();
        for (const char *column : {"idempotency_key", "sent_at", "last_error"})
            QVERIFY2(columns.contains(QLatin1String(column)), column);

        const QList<sync_queue::Row> first = sync_queue::waitingRows(db(), 0, 10);
        QCOMPARE(first.size(), 1);
        QVERIFY(kUuid.match(first.first().idempotencyKey).hasMatch());
        const QList<sync_queue::Row> again = sync_queue::waitingRows(db(), 0, 10);
        QCOMPARE(again.first().idempotencyKey, first.first().idempotencyKey);
    }

    // In the order the rows were written (their id), whatever their
    // created_at says (a clock set back between two rows), read in batches
    // after the last id read; only waiting rows of the orders table.
    void waitingRowsInWrittenOrderInBatches()
    {
        const auto add = [this](const QString &recordId, const QString &createdAt, int synced,
                                const QString &table = QStringLiteral("orders")) {
            run(db(),
                QStringLiteral("INSERT INTO sync_queue (operation, table_name, record_id, data, "
                               "created_at, synced) VALUES ('INSERT', ?, ?, '{}', ?, ?)"),
                {table, recordId, createdAt, synced});
        };
        add("a", "2024-03-15T12:00:02.000", 0);
        add("b", "2024-03-15T12:00:01.000", 0);
        add("sent", "2024-03-15T12:00:00.000", 1);
        add("aside", "2024-03-15T12:00:00.000", 2);
        add("other table", "2024-03-15T12:00:00.000", 0, "products");
        add("c", "2024-03-15T11:00:00.000", 0);
        add("d", "2024-03-15T12:00:03.000", 0);

        QStringList seen;
        qint64 after = 0;
        for (;;) {
            const QList<sync_queue::Row> batch = sync_queue::waitingRows(db(), after, 2);
            if (batch.isEmpty())
                break;
            QVERIFY(batch.size() <= 2);
            for (const sync_queue::Row &row : batch)
                seen << row.recordId;
            after = batch.last().id;
        }
        QCOMPARE(seen, (QStringList{"a", "b", "c", "d"}));
    }

    // A row set aside takes its order's waiting rows written after it, in
    // one transaction, each naming it; the order's earlier rows, its sent
    // rows and other orders' rows stay. A row of the order written later
    // reads as held behind it.
    void setAsideTakesTheOrdersLaterRows()
    {
        service().storeOrder(order(QStringLiteral("order_1")));
        service().storeOrder(order(QStringLiteral("order_2")));
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::preparing);
        service().updateOrderStatus(QStringLiteral("order_2"), OrderStatus::preparing);
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        const QList<sync_queue::Row> rowsNow = sync_queue::waitingRows(db(), 0, 10);
        QCOMPARE(rowsNow.size(), 5);
        for (const sync_queue::Row &row : rowsNow)
            QCOMPARE(row.blockedBy, 0);
        const qint64 refused = rowsNow.at(0).id;

        QCOMPARE(sync_queue::setAside(db(), refused, QStringLiteral("refused with HTTP 422")), 2);
        QStringList states;
        for (const QVariantMap &row : queue())
            states << QStringLiteral("%1 %2 %3: %4")
                          .arg(row.value("record_id").toString(), row.value("operation").toString(),
                               row.value("synced").toString(), row.value("last_error").toString());
        const QString follower =
            QStringLiteral("set aside after row %1 was refused: refused with HTTP 422")
                .arg(refused);
        QCOMPARE(states, (QStringList{"order_1 INSERT 2: refused with HTTP 422",
                                      "order_2 INSERT 0: ", "order_1 UPDATE 2: " + follower,
                                      "order_2 UPDATE 0: ", "order_1 UPDATE 2: " + follower}));

        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::completed);
        const QList<sync_queue::Row> after = sync_queue::waitingRows(db(), 0, 10);
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.last().recordId, QStringLiteral("order_1"));
        QCOMPARE(after.last().blockedBy, refused);
        QCOMPARE(after.last().blockedReason, QStringLiteral("refused with HTTP 422"));
        QCOMPARE(after.first().blockedBy, 0);
    }

    // The set-aside rows listed oldest first with their order's short
    // number, then all put back in the queue, in their order, their
    // reasons gone.
    void setAsideRowsListedAndSentAgain()
    {
        service().storeOrder(order(QStringLiteral("order_1")));
        service().storeOrder(order(QStringLiteral("order_2")));
        service().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        run(db(), QStringLiteral("INSERT INTO sync_queue (operation, table_name, record_id, data, "
                                 "created_at, synced, last_error) VALUES ('UPDATE', 'orders', "
                                 "'order_gone', '{}', '2024-03-15T09:00:00.000', 2, 'HTTP 404')"));
        const QList<sync_queue::Row> rowsNow = sync_queue::waitingRows(db(), 0, 10);
        sync_queue::setAside(db(), rowsNow.at(0).id, QStringLiteral("refused with HTTP 400"));

        const QList<sync_queue::SetAsideRow> listed = sync_queue::setAsideRows(db(), 10);
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.at(0).recordId, QStringLiteral("order_1"));
        QCOMPARE(listed.at(0).orderNumber, std::optional<int>(1));
        QCOMPARE(listed.at(0).operation, QStringLiteral("INSERT"));
        QCOMPARE(listed.at(0).reason, QStringLiteral("refused with HTTP 400"));
        QCOMPARE(listed.at(0).createdAt, iso_time::format(kStart));
        QCOMPARE(listed.at(1).operation, QStringLiteral("UPDATE"));
        QCOMPARE(listed.at(2).recordId, QStringLiteral("order_gone"));
        QCOMPARE(listed.at(2).orderNumber, std::nullopt);
        QCOMPARE(sync_queue::setAsideRows(db(), 2).size(), 2);

        QCOMPARE(sync_queue::resendSetAside(db()), 3);
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 2 OR last_error IS NOT "
                       "NULL"),
                 0);
        QStringList order;
        for (const sync_queue::Row &row : sync_queue::waitingRows(db(), 0, 10))
            order << row.recordId + u' ' + row.operation;
        QCOMPARE(order, (QStringList{"order_1 INSERT", "order_2 INSERT", "order_1 UPDATE",
                                     "order_gone UPDATE"}));
        QCOMPARE(sync_queue::resendSetAside(db()), 0);
    }

    // Rows sent more than 30 days ago go; waiting and set-aside rows stay
    // whatever their age.
    void pruningKeepsThirtyDaysOfSentRows()
    {
        // All rows have the same created_at, more than a year before the test's clock, so only
        // synced and sent_at can explain why one stays and another goes.
        const auto add = [this](const QString &recordId, int synced, const QVariant &sentAt) {
            run(db(),
                QStringLiteral("INSERT INTO sync_queue (operation, table_name, record_id, data, "
                               "created_at, synced, sent_at) VALUES ('INSERT', 'orders', ?, "
                               "'{}', '2023-01-01T00:00:00.000', ?, ?)"),
                {recordId, synced, sentAt});
        };
        const QDateTime now = m_clock->now();
        add("sent 31 days ago", 1, iso_time::format(now.addDays(-31)));
        add("sent 29 days ago", 1, iso_time::format(now.addDays(-29)));
        // Without a sent time its age is taken from created_at, so it counts as old and is
        // removed.
        add("sent without a time, created long ago", 1, QVariant());
        add("waiting", 0, QVariant());
        add("set aside", 2, QVariant());

        // From 15 March 2024, 30 days back is 14 February: the row sent on 13 February goes and
        // the one sent on 15 February stays. The times are texts of fixed width, which sort in
        // time order.
        const QString cutoff = iso_time::format(now.addDays(-sync_queue::kKeepSentDays));
        // The return value is the number of rows deleted: the one sent 31 days ago and the one
        // without a sent time.
        QCOMPARE(sync_queue::pruneSentBefore(db(), cutoff), 2);
        QStringList left;
        for (const QVariantMap &row : queue())
            left << row.value("record_id").toString();
        QCOMPARE(left, (QStringList{"sent 29 days ago", "waiting", "set aside"}));
    }
};

// Like the queue it tests, this needs no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestSyncQueue)
#include "tst_sync_queue.moc"
