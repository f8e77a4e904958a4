// The period totals that the file's triggers keep for the dashboard's
// figures: whoever writes the orders and their lines (the kiosk's own
// store, plain SQL on another connection as another program would, with
// lines before or after their order, replaced rows, odd values), the
// figures read from the totals equal the figures computed from the rows
// themselves (test::referenceStatisticsAfter, the former computation) for
// the starts of today, the week and the month, and at any instant. A file
// without the totals gets them, built from its rows, when it is opened; a
// file that has them is not rebuilt.

#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/order_store.h"
#include "services/database/period_totals.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "support/orders.h"
#include "support/period_statistics_reference.h"
#include "support/sql_helpers.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace velmo;
using test::rows;
using test::run;
using test::scalar;

namespace {

// "Now" in every case: Wednesday 20 May 2026 in the evening; the week began
// on Monday the 18th, the month on the 1st.
const QDateTime kNow(QDate(2026, 5, 20), QTime(18, 0));
const QDate kFirstDay(2026, 4, 27);
constexpr int kDays = 25; // up to the 21st: a few orders are dated after now

const QStringList kNames = {QStringLiteral("Burger"), QStringLiteral("Frites"),
                            QStringLiteral("Cola"),   QStringLiteral("Eau"),
                            QStringLiteral("Glace"),  QStringLiteral("Tacos")};
// As another program may store them: names of no status among them.
const QStringList kStoredStatuses = {
    QStringLiteral("pending"),   QStringLiteral("preparing"),
    QStringLiteral("ready"),     QStringLiteral("completed"),
    QStringLiteral("completed"), QStringLiteral("completed"),
    QStringLiteral("cancelled"), QStringLiteral("served"),
    QStringLiteral("Completed"), QString(""),
};

QString describe(const PeriodStatistics &s)
{
    QString text = QStringLiteral("revenue %1, orders %2, open %3, counts")
                       .arg(s.totalRevenue, 0, 'g', 17)
                       .arg(s.totalOrders)
                       .arg(s.pendingOrders);
    for (int count : s.statusCounts)
        text += QStringLiteral(" %1").arg(count);
    text += QStringLiteral("\n  hours");
    for (const auto &[hour, amount] : s.hourlySales)
        text += QStringLiteral(" %1:%2").arg(hour).arg(amount, 0, 'g', 17);
    text += QStringLiteral("\n  top");
    for (const auto &[name, quantity] : s.topProducts)
        text += QStringLiteral(" %1=%2").arg(name).arg(quantity);
    return text;
}

// The period starts the figures are read for: the dashboard's three, and
// instants of no midnight (an order's own time among them).
QList<QDateTime> startsOf(sql::Connection &db)
{
    QList<QDateTime> starts;
    for (const char *period : {"today", "week", "month"})
        starts.append(*periodStart(QString::fromLatin1(period), kNow));
    starts.append(QDateTime(QDate(2026, 5, 19), QTime(12, 30)));
    starts.append(QDateTime(QDate(2026, 5, 1), QTime(0, 0, 0, 1)));
    const QVariant someTime = scalar(
        db, QStringLiteral("SELECT created_at FROM orders WHERE created_at LIKE '2026-05-1%' "
                           "ORDER BY created_at LIMIT 1 OFFSET 3"));
    if (const auto time = iso_time::parse(someTime.toString()))
        starts.append(*time);
    starts.append(QDateTime(QDate(2026, 4, 1), QTime(0, 0))); // every order
    return starts;
}

// The figures of `db` read from its totals against those computed from its
// rows, for every start; on a difference, both.
bool sameFigures(sql::Connection &db, QString *difference)
{
    OrderStore store(db);
    for (const QDateTime &start : startsOf(db)) {
        const PeriodStatistics expected = test::referenceStatisticsAfter(db, start);
        const PeriodStatistics actual = store.getStatisticsAfter(start);
        if (!(actual == expected)) {
            *difference = QStringLiteral("after %1:\nexpected %2\nactual   %3")
                              .arg(iso_time::format(start), describe(expected), describe(actual));
            return false;
        }
    }
    return true;
}

#define VERIFY_SAME_FIGURES(db)                                                                    \
    do {                                                                                           \
        QString difference;                                                                        \
        QVERIFY2(sameFigures((db), &difference), qPrintable(difference));                          \
    } while (false)

// Whole or quarter amounts: sums of them are exact in any order, so the
// figures compare exactly.
double quarterAmount(QRandomGenerator &random)
{
    return double(random.bounded(0, 4000)) / 4.0;
}

// A random writer of orders and lines on one file: the kiosk's store and
// plain SQL on a connection of its own.
class Writer
{
public:
    // Ids are numbered from `firstSerial` on.
    Writer(DatabaseService &kiosk, sql::Connection &other, ManualClock &clock, quint32 seed,
           int firstSerial = 0)
        : m_kiosk(kiosk), m_other(other), m_clock(clock), m_random(seed), m_serial(firstSerial)
    {
    }

    void step()
    {
        const int kind = int(m_random.bounded(100));
        if (kind < 22)
            storeThroughTheKiosk();
        else if (kind < 40)
            insertAsAnotherProgram();
        else if (kind < 52)
            setStatusThroughTheKiosk();
        else if (kind < 62)
            setStatusWithSql();
        else if (kind < 66)
            deleteOrder();
        else if (kind < 70)
            deleteLine();
        else if (kind < 75)
            changeLine();
        else if (kind < 80)
            changeOrder();
        else if (kind < 85)
            replaceOrder();
        else if (kind < 89)
            replaceLine();
        else if (kind < 92)
            renameOrder();
        else if (kind < 95)
            orphanLinesThenTheirOrder();
        else
            sameTimeAsAnother();
    }

private:
    QString time()
    {
        const QDate day = kFirstDay.addDays(m_random.bounded(kDays));
        switch (m_random.bounded(8)) {
        case 0:
            return iso_time::format(QDateTime(day, QTime(0, 0)));
        case 1:
            return iso_time::format(QDateTime(day, QTime(0, 0, 0, 1)));
        case 2:
            return iso_time::format(QDateTime(day, QTime(23, 59, 59, 999)));
        default:
            return iso_time::format(
                QDateTime(day, QTime::fromMSecsSinceStartOfDay(m_random.bounded(86'400'000))));
        }
    }
    QString storedStatus() { return kStoredStatuses[m_random.bounded(kStoredStatuses.size())]; }
    QString name() { return kNames[m_random.bounded(kNames.size())]; }
    QString newId(const char *prefix)
    {
        return QStringLiteral("%1_%2").arg(prefix).arg(++m_serial);
    }

    // A random existing order's id, or none.
    QString someOrder()
    {
        const qint64 count =
            scalar(m_other, QStringLiteral("SELECT count(*) FROM orders")).toLongLong();
        if (count == 0)
            return {};
        return scalar(m_other,
                      QStringLiteral("SELECT id FROM orders ORDER BY rowid LIMIT 1 OFFSET ?"),
                      {m_random.bounded(count)})
            .toString();
    }
    qint64 someLine()
    {
        const qint64 count =
            scalar(m_other, QStringLiteral("SELECT count(*) FROM order_items")).toLongLong();
        if (count == 0)
            return -1;
        return scalar(
                   m_other,
                   QStringLiteral("SELECT rowid FROM order_items ORDER BY rowid LIMIT 1 OFFSET ?"),
                   {m_random.bounded(count)})
            .toLongLong();
    }

    void insertLines(const QString &orderId)
    {
        const int lines = int(m_random.bounded(1, 5));
        for (int i = 0; i < lines; ++i) {
            run(m_other,
                QStringLiteral(
                    "INSERT INTO order_items (id, order_id, product_id, product_name, "
                    "product_price, quantity, total_price) VALUES (?, ?, ?, ?, 2.5, ?, 5)"),
                {newId("line"), orderId, QStringLiteral("prod_x"), name(),
                 qint64(m_random.bounded(0, 4))});
        }
    }
    void insertOrderRow(const QString &id, const QString &createdAt)
    {
        run(m_other,
            QStringLiteral(
                "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, "
                "created_at, updated_at) VALUES (?, 'restaurant_1', ?, ?, 'kiosk_1', ?, ?)"),
            {id, quarterAmount(m_random), storedStatus(), createdAt, createdAt});
    }

    void storeThroughTheKiosk()
    {
        QList<CartItem> items;
        const int lines = int(m_random.bounded(1, 5));
        for (int i = 0; i < lines; ++i) {
            // The same name on several lines of one order, under other ids.
            items.append(test::orderLine(QStringLiteral("prod_%1").arg(i), name(), 2.5,
                                         int(m_random.bounded(1, 4))));
        }
        Order order =
            test::kioskOrder(newId("order"), items, QDateTime(), OrderStatus(m_random.bounded(5)));
        order.totalPrice = quarterAmount(m_random);
        m_clock.set(*iso_time::parse(time()));
        m_kiosk.storeOrder(order);
    }
    void insertAsAnotherProgram()
    {
        const QString id = newId("order");
        const bool linesFirst = m_random.bounded(2) == 0;
        sql::Transaction transaction(m_other);
        if (linesFirst)
            insertLines(id);
        insertOrderRow(id, time());
        if (!linesFirst)
            insertLines(id);
        transaction.commit();
    }
    void setStatusThroughTheKiosk()
    {
        const QString id = someOrder();
        if (!id.isEmpty())
            m_kiosk.updateOrderStatus(id, OrderStatus(m_random.bounded(5)));
    }
    void setStatusWithSql()
    {
        const QString id = someOrder();
        if (!id.isEmpty())
            run(m_other, QStringLiteral("UPDATE orders SET status = ? WHERE id = ?"),
                {storedStatus(), id});
    }
    void deleteOrder()
    {
        const QString id = someOrder();
        if (id.isEmpty())
            return;
        // Its lines before it, after it, or left behind.
        const int how = int(m_random.bounded(3));
        if (how == 0)
            run(m_other, QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
        run(m_other, QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
        if (how == 1)
            run(m_other, QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
    }
    void deleteLine()
    {
        const qint64 line = someLine();
        if (line >= 0)
            run(m_other, QStringLiteral("DELETE FROM order_items WHERE rowid = ?"), {line});
    }
    void changeLine()
    {
        const qint64 line = someLine();
        if (line < 0)
            return;
        switch (m_random.bounded(3)) {
        case 0:
            run(m_other, QStringLiteral("UPDATE order_items SET quantity = ? WHERE rowid = ?"),
                {qint64(m_random.bounded(0, 6)), line});
            break;
        case 1:
            run(m_other, QStringLiteral("UPDATE order_items SET product_name = ? WHERE rowid = ?"),
                {name(), line});
            break;
        default: {
            const QString order = someOrder();
            run(m_other, QStringLiteral("UPDATE order_items SET order_id = ? WHERE rowid = ?"),
                {order, line});
        }
        }
    }
    void changeOrder()
    {
        const QString id = someOrder();
        if (id.isEmpty())
            return;
        if (m_random.bounded(2) == 0)
            run(m_other, QStringLiteral("UPDATE orders SET created_at = ? WHERE id = ?"),
                {time(), id});
        else
            run(m_other, QStringLiteral("UPDATE orders SET total_price = ? WHERE id = ?"),
                {quarterAmount(m_random), id});
    }
    // Rows replaced by INSERT OR REPLACE, which SQLite deletes without a
    // delete trigger unless the writer turned recursive triggers on.
    void replaceOrder()
    {
        const QString id = someOrder();
        if (id.isEmpty())
            return;
        const QString createdAt = time();
        run(m_other,
            QStringLiteral("INSERT OR REPLACE INTO orders (id, restaurant_id, total_price, status, "
                           "kiosk_id, created_at, updated_at) "
                           "VALUES (?, 'restaurant_1', ?, ?, 'kiosk_1', ?, ?)"),
            {id, quarterAmount(m_random), storedStatus(), createdAt, createdAt});
    }
    void replaceLine()
    {
        const qint64 line = someLine();
        if (line < 0)
            return;
        const QString id =
            scalar(m_other, QStringLiteral("SELECT id FROM order_items WHERE rowid = ?"), {line})
                .toString();
        const QString order =
            m_random.bounded(2) == 0
                ? someOrder()
                : scalar(m_other,
                         QStringLiteral("SELECT order_id FROM order_items WHERE rowid = ?"), {line})
                      .toString();
        run(m_other,
            QStringLiteral("INSERT OR REPLACE INTO order_items (id, order_id, product_id, "
                           "product_name, product_price, quantity, total_price) "
                           "VALUES (?, ?, 'prod_y', ?, 2.5, ?, 5)"),
            {id, order, name(), qint64(m_random.bounded(0, 4))});
    }
    // An order's id changed: its lines stay under the old id, and lines left
    // under the new one become its own.
    void renameOrder()
    {
        const QString id = someOrder();
        if (id.isEmpty())
            return;
        const QString other = m_random.bounded(2) == 0 ? someOrder() : newId("order");
        run(m_other, QStringLiteral("UPDATE OR REPLACE orders SET id = ? WHERE id = ?"),
            {other, id});
    }
    // Lines written long before their order, in another transaction.
    void orphanLinesThenTheirOrder()
    {
        const QString id = newId("order");
        insertLines(id);
        m_pendingOrphans.append(id);
        if (m_pendingOrphans.size() > 2)
            insertOrderRow(m_pendingOrphans.takeFirst(), time());
    }
    // An order at the very time of another: equal quantities are ranked by
    // the first line among both.
    void sameTimeAsAnother()
    {
        const QString id = someOrder();
        if (id.isEmpty())
            return;
        const QString createdAt =
            scalar(m_other, QStringLiteral("SELECT created_at FROM orders WHERE id = ?"), {id})
                .toString();
        const QString order = newId("order");
        insertLines(order);
        run(m_other,
            QStringLiteral("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, "
                           "created_at, updated_at) VALUES (?, 'restaurant_1', 4, 'completed', "
                           "'kiosk_1', ?, ?)"),
            {order, createdAt, createdAt});
    }

    DatabaseService &m_kiosk;
    sql::Connection &m_other;
    ManualClock &m_clock;
    QRandomGenerator m_random;
    int m_serial;
    QStringList m_pendingOrphans;
};

// Removes every object of the totals, as in a file of an earlier program.
void dropTotals(sql::Connection &db)
{
    for (const QVariantMap &object : rows(
             db, QStringLiteral("SELECT type, name FROM sqlite_master WHERE name LIKE "
                                "'period\\_%' ESCAPE '\\' AND type IN ('trigger', 'view', 'table') "
                                "ORDER BY type = 'table', type = 'view'")))
        db.exec(
            QStringLiteral("DROP %1 IF EXISTS \"%2\"")
                .arg(object.value("type").toString().toUpper(), object.value("name").toString()));
}

} // namespace

class TestPeriodTotals : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void randomWritesKeepTheFigures_data();
    void randomWritesKeepTheFigures();
    void periodEdges();
    void equalQuantitiesRankedAsBefore();
    void statusChangesMoveTheLines();
    void mealCountsAsItsLine();
    void replacedRows_data();
    void replacedRows();
    void oddValues();
    void nullValuesOfAnotherSchema();
    void centAmountsSumExactly();
    void fileWithoutTotalsGetsThem();
    void totalsNotRebuiltAtEachOpen();
    void otherDefinitionsRebuilt();

private:
    QString newPath(const QString &name = QStringLiteral("restaurant_database.db"))
    {
        return m_dir->filePath(name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
};

void TestPeriodTotals::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_clock = std::make_unique<ManualClock>(kNow);
    Clock::setInstance(m_clock.get());
}

void TestPeriodTotals::cleanup()
{
    Clock::setInstance(nullptr);
    m_clock.reset();
    m_dir.reset();
}

void TestPeriodTotals::randomWritesKeepTheFigures_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("recursiveTriggers");
    QTest::newRow("seed 1") << 1u << false;
    QTest::newRow("seed 2") << 2u << false;
    QTest::newRow("seed 3, recursive triggers on the other connection") << 3u << true;
}

// Random days of orders written every way the file sees them; after every
// few writes the figures of every start equal the reference's. Then a copy
// of the file without the totals gets them on open, equal again, and keeps
// them through further writes.
void TestPeriodTotals::randomWritesKeepTheFigures()
{
    QFETCH(quint32, seed);
    QFETCH(bool, recursiveTriggers);
    const QString path = newPath();
    {
        DatabaseService kiosk(path);
        kiosk.initialize();
        sql::Connection other(path);
        other.exec(QStringLiteral("PRAGMA busy_timeout=30000"));
        if (recursiveTriggers)
            other.exec(QStringLiteral("PRAGMA recursive_triggers=ON"));
        Writer writer(kiosk, other, *m_clock, seed);
        for (int round = 0; round < 12; ++round) {
            for (int i = 0; i < 60; ++i)
                writer.step();
            VERIFY_SAME_FIGURES(kiosk.database());
            VERIFY_SAME_FIGURES(other);
        }
        QVERIFY(scalar(other, QStringLiteral("SELECT count(*) FROM orders")).toInt() > 200);
        QCOMPARE(
            scalar(other, QStringLiteral("SELECT count(*) FROM period_displaced_orders")).toInt(),
            0);
        QCOMPARE(
            scalar(other, QStringLiteral("SELECT count(*) FROM period_displaced_lines")).toInt(),
            0);

        // The same rows in a file of an earlier program, without the totals.
        const QString copy = newPath(QStringLiteral("copy.db"));
        run(other, QStringLiteral("VACUUM INTO ?"), {copy});
        sql::Connection old(copy);
        dropTotals(old);
        QVERIFY(!period_totals::present(old));
    }
    const QString copy = newPath(QStringLiteral("copy.db"));
    DatabaseService reopened(copy);
    reopened.initialize();
    QVERIFY(period_totals::present(reopened.database()));
    VERIFY_SAME_FIGURES(reopened.database());
    sql::Connection other(copy);
    other.exec(QStringLiteral("PRAGMA busy_timeout=30000"));
    Writer writer(reopened, other, *m_clock, seed + 100, 1'000'000);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 60; ++i)
            writer.step();
        VERIFY_SAME_FIGURES(reopened.database());
    }
}

// Orders at exactly midnight of a period's first day are not in it; one a
// millisecond later is, and one a millisecond before midnight is not.
void TestPeriodTotals::periodEdges()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    const QDate monday(2026, 5, 18);
    const auto place = [&](const QDateTime &at, const QString &id, double total,
                           const QString &name, int quantity) {
        m_clock->set(at);
        Order order = test::kioskOrder(id, {test::orderLine("prod_1", name, 1.0, quantity)},
                                       QDateTime(), OrderStatus::completed);
        order.totalPrice = total;
        kiosk.storeOrder(order);
    };
    place(QDateTime(monday.addDays(-1), QTime(23, 59, 59, 999)), "order_before", 1.0, "Cola", 1);
    place(QDateTime(monday, QTime(0, 0)), "order_midnight", 10.0, "Eau", 7);
    place(QDateTime(monday, QTime(0, 0, 0, 1)), "order_after", 100.0, "Glace", 2);
    place(QDateTime(monday, QTime(0, 30)), "order_later", 1000.0, "Eau", 1);

    const PeriodStatistics week = kiosk.getStatisticsAfter(*periodStart("week", kNow));
    QCOMPARE(week.totalOrders, 2);
    QVERIFY(week.totalRevenue == 1100.0);
    QCOMPARE(week.hourlySales, (QList<std::pair<int, double>>{{0, 1100.0}}));
    QCOMPARE(week.topProducts, (QList<std::pair<QString, qint64>>{{"Glace", 2}, {"Eau", 1}}));
    // From the midnight order's own time: the same; from just before it, it
    // is in.
    QCOMPARE(kiosk.getStatisticsAfter(QDateTime(monday, QTime(0, 0))), week);
    const PeriodStatistics wider =
        kiosk.getStatisticsAfter(QDateTime(monday.addDays(-1), QTime(23, 59, 59, 999)));
    QCOMPARE(wider.totalOrders, 3);
    QCOMPARE(wider.topProducts.first(), (std::pair<QString, qint64>{"Eau", 8}));
    VERIFY_SAME_FIGURES(kiosk.database());
}

// Equal quantities: the name whose newest order is newer first; within one
// order, the name of the earlier line; between two orders of the same
// time, the earlier line of either.
void TestPeriodTotals::equalQuantitiesRankedAsBefore()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    sql::Connection &db = kiosk.database();
    const auto order = [&](const QString &id, const QString &at, const QString &status) {
        run(db,
            QStringLiteral("INSERT INTO orders (id, restaurant_id, total_price, status, "
                           "created_at, updated_at) VALUES (?, 'restaurant_1', 1, ?, ?, ?)"),
            {id, status, at, at});
    };
    const auto line = [&](const QString &orderId, const QString &name, int quantity) {
        static int serial = 0;
        run(db,
            QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, "
                           "product_price, quantity, total_price) VALUES (?, ?, 'p', ?, 1, ?, 1)"),
            {QStringLiteral("line_%1").arg(++serial), orderId, name, quantity});
    };
    order("order_a", "2026-05-20T09:00:00.000", "completed");
    line("order_a", "Cola", 2);
    line("order_a", "Eau", 2);
    order("order_b", "2026-05-19T09:00:00.000", "completed");
    line("order_b", "Tacos", 2);
    // Two orders of one time: their lines in storage order, whichever order.
    line("order_d", "Frites", 1);
    line("order_c", "Glace", 1);
    line("order_d", "Glace", 1);
    line("order_c", "Frites", 1);
    order("order_c", "2026-05-20T08:00:00.000", "completed");
    order("order_d", "2026-05-20T08:00:00.000", "completed");
    const PeriodStatistics week = kiosk.getStatisticsAfter(*periodStart("week", kNow));
    QCOMPARE(week.topProducts,
             (QList<std::pair<QString, qint64>>{
                 {"Cola", 2}, {"Eau", 2}, {"Frites", 2}, {"Glace", 2}, {"Tacos", 2}}));
    // The newest order holding Eau leaves the completed ones: Eau ranks by
    // its order of the 19th, then.
    line("order_b", "Eau", 1);
    run(db, QStringLiteral("UPDATE order_items SET quantity = 1 WHERE product_name = 'Eau' AND "
                           "order_id = 'order_b'"));
    run(db, QStringLiteral("UPDATE order_items SET quantity = 1 WHERE product_name = 'Eau' AND "
                           "order_id = 'order_a'"));
    VERIFY_SAME_FIGURES(db);
    // The first line of the 8 o'clock orders goes: the next one ranks.
    run(db, QStringLiteral("DELETE FROM order_items WHERE order_id = 'order_d' AND "
                           "product_name = 'Frites'"));
    line("order_e", "Frites", 1);
    order("order_e", "2026-05-18T08:00:00.000", "completed");
    VERIFY_SAME_FIGURES(db);
    kiosk.updateOrderStatus("order_a", OrderStatus::ready);
    VERIFY_SAME_FIGURES(db);
    // Glace's first line of 8 o'clock is now before Frites' (whose first
    // went), and both are newer than Tacos.
    QCOMPARE(
        kiosk.getStatisticsAfter(*periodStart("week", kNow)).topProducts,
        (QList<std::pair<QString, qint64>>{{"Glace", 2}, {"Frites", 2}, {"Tacos", 2}, {"Eau", 1}}));
}

// A meal is one line whose options name products: the meal is sold, its
// parts are not (fries bought alone beside it count alone).
void TestPeriodTotals::mealCountsAsItsLine()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    m_clock->set(QDateTime(QDate(2026, 5, 20), QTime(12, 0)));
    CartItem meal = test::orderLine("prod_classic_meal", "Menu Classique", 900, 2);
    for (const auto &[group, product, name] :
         {std::tuple{"burger", "prod_classic_burger", "Burger classique"},
          std::tuple{"side", "prod_fries", "Frites"}, std::tuple{"drink", "prod_cola", "Cola"}}) {
        ChosenOption part;
        part.groupId = QLatin1String(group);
        part.optionId = QLatin1String(product);
        part.nameFr = QLatin1String(name);
        part.productId = QLatin1String(product);
        meal.options.append(part);
    }
    meal.options[0].priceDelta = 50;
    kiosk.storeOrder(test::kioskOrder("order_1",
                                      {meal, test::orderLine("prod_fries", "Frites", 250, 1)},
                                      QDateTime(), OrderStatus::completed));

    const PeriodStatistics today = kiosk.getStatisticsAfter(*periodStart("today", kNow));
    QCOMPARE(today.totalOrders, 1);
    QCOMPARE(today.totalRevenue, 2050.0);
    QCOMPARE(today.topProducts,
             (QList<std::pair<QString, qint64>>{{"Menu Classique", 2}, {"Frites", 1}}));
    VERIFY_SAME_FIGURES(kiosk.database());
}

// Back and forth: completed, open again, cancelled, completed again; the
// lines follow the status each time.
void TestPeriodTotals::statusChangesMoveTheLines()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    m_clock->set(QDateTime(QDate(2026, 5, 20), QTime(12, 0)));
    kiosk.storeOrder(test::kioskOrder(
        "order_1",
        {test::orderLine("prod_1", "Burger", 6.25, 2), test::orderLine("prod_2", "Cola", 2.5, 1)},
        QDateTime()));
    const QDateTime today = *periodStart("today", kNow);
    QCOMPARE(kiosk.getStatisticsAfter(today).topProducts.size(), 0);
    for (OrderStatus status : {OrderStatus::preparing, OrderStatus::ready, OrderStatus::completed,
                               OrderStatus::ready, OrderStatus::completed, OrderStatus::cancelled,
                               OrderStatus::completed, OrderStatus::pending}) {
        kiosk.updateOrderStatus("order_1", status);
        const PeriodStatistics figures = kiosk.getStatisticsAfter(today);
        QCOMPARE(figures.count(status), 1);
        QCOMPARE(figures.topProducts.size(), status == OrderStatus::completed ? 2 : 0);
        QVERIFY(figures.totalRevenue == (status == OrderStatus::completed ? 15.0 : 0.0));
        VERIFY_SAME_FIGURES(kiosk.database());
    }
    // Nothing left over from the moves.
    QCOMPARE(scalar(kiosk.database(), QStringLiteral("SELECT count(*) FROM period_product_totals"))
                 .toInt(),
             0);
    QCOMPARE(scalar(kiosk.database(), QStringLiteral("SELECT sum(orders) FROM period_order_totals"))
                 .toInt(),
             1);
}

void TestPeriodTotals::replacedRows_data()
{
    QTest::addColumn<bool>("recursiveTriggers");
    QTest::newRow("recursive triggers off (SQLite's default)") << false;
    QTest::newRow("recursive triggers on") << true;
}

// INSERT OR REPLACE and UPDATE OR REPLACE delete the rows in their way;
// the totals lose them either way, and a write that is skipped (OR IGNORE,
// an upsert) takes nothing out.
void TestPeriodTotals::replacedRows()
{
    QFETCH(bool, recursiveTriggers);
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    sql::Connection &db = kiosk.database();
    if (recursiveTriggers)
        db.exec(QStringLiteral("PRAGMA recursive_triggers=ON"));
    const QString insertOrder = QStringLiteral(
        "INSERT %1 INTO orders (id, restaurant_id, total_price, status, created_at, updated_at) "
        "VALUES (?, 'restaurant_1', ?, ?, ?, ?)");
    const QString insertLine = QStringLiteral(
        "INSERT %1 INTO order_items (id, order_id, product_id, product_name, product_price, "
        "quantity, total_price) VALUES (?, ?, 'p', ?, 1, ?, 1)");
    const QString t1 = "2026-05-20T10:00:00.000", t2 = "2026-05-19T11:00:00.000";
    run(db, insertOrder.arg(""), {"order_1", 10.0, "completed", t1, t1});
    run(db, insertLine.arg(""), {"line_1", "order_1", "Cola", 2});
    run(db, insertLine.arg(""), {"line_2", "order_1", "Eau", 1});
    run(db, insertOrder.arg(""), {"order_2", 20.0, "completed", t2, t2});
    run(db, insertLine.arg(""), {"line_3", "order_2", "Cola", 5});
    VERIFY_SAME_FIGURES(db);

    run(db, insertOrder.arg("OR REPLACE"), {"order_1", 30.0, "completed", t2, t2});
    VERIFY_SAME_FIGURES(db);
    run(db, insertOrder.arg("OR REPLACE"), {"order_1", 40.0, "pending", t1, t1});
    VERIFY_SAME_FIGURES(db);
    run(db, insertOrder.arg("OR IGNORE"), {"order_1", 50.0, "completed", t1, t1});
    VERIFY_SAME_FIGURES(db);
    run(db, insertOrder.arg("") + " ON CONFLICT (id) DO UPDATE SET status = 'completed'",
        {"order_1", 60.0, "pending", t1, t1});
    VERIFY_SAME_FIGURES(db);
    run(db, insertOrder.arg("") + " ON CONFLICT DO NOTHING", {"order_2", 70.0, "ready", t1, t1});
    VERIFY_SAME_FIGURES(db);
    run(db, insertLine.arg("OR REPLACE"), {"line_1", "order_1", "Glace", 4});
    VERIFY_SAME_FIGURES(db);
    run(db, insertLine.arg("OR REPLACE"), {"line_3", "order_1", "Cola", 1});
    VERIFY_SAME_FIGURES(db);
    run(db, insertLine.arg("OR IGNORE"), {"line_2", "order_2", "Tacos", 9});
    VERIFY_SAME_FIGURES(db);
    // The order takes the other's id, which goes, lines and all.
    run(db, QStringLiteral("UPDATE OR REPLACE orders SET id = 'order_2' WHERE id = 'order_1'"));
    VERIFY_SAME_FIGURES(db);
    run(db, QStringLiteral("UPDATE OR REPLACE order_items SET id = 'line_2' WHERE id = 'line_3'"));
    VERIFY_SAME_FIGURES(db);
    // A rowid taken over.
    run(db, insertOrder.arg(""), {"order_3", 5.0, "completed", t1, t1});
    run(db, QStringLiteral("UPDATE OR REPLACE orders SET rowid = (SELECT rowid FROM orders WHERE "
                           "id = 'order_2') WHERE id = 'order_3'"));
    VERIFY_SAME_FIGURES(db);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM period_displaced_orders")).toInt(), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM period_displaced_lines")).toInt(), 0);
}

// Rows another program may write: names of no status, amounts and
// quantities that are no numbers or no integers, times of other forms.
void TestPeriodTotals::oddValues()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    sql::Connection other(newPath());
    struct Row
    {
        QVariant createdAt;
        QVariant status;
        QVariant total;
        QVariant quantity;
        QVariant name;
    };
    const QList<Row> odd = {
        {"2026-05-20T10:00:00.000", "served", 12.5, 1, "Cola"},
        {"2026-05-20T10:00:00.000", "", 1.0, 1, ""},
        {"2026-05-20T11:00:00.000", "completed", "12abc", "3x", "Frites"},
        {"2026-05-20T11:30:00.000", "completed", "abc", 2.5, "Frites"},
        {"2026-05-20T12:00:00.000", "completed", 7, "2.9", "Glace"},
        {"2026-05-20 13:00:00", "completed", 3.25, 1, "Eau"},
        {"2026-05-20", "completed", 1.5, 2, "Eau"},
        {"2026-05-20T99:00:00.000", "completed", 2.0, 1, "Eau"},
        {"2026-05-2", "completed", 2.0, 1, "Eau"},
        {"2026-05-21T00:00:00.000Z", "completed", 1e12 + 0.5, 1, "Tacos"},
        {"garbage", "completed", 1.0, 1, "Tacos"},
        {"2026-05-20T14:00:00.000", "completed", -4.75, -2, "Tacos"},
        {"2026-05-20T15:00:00.000", "Completed", 100.0, 9, "Burger"},
        {"2026-05-20T00:00:00.000", "completed", "9.5x", 4, "Burger"},
        {"2026-05-20T16:00:00.000", "completed", 1.0, 1, QByteArray("Cola")}, // a blob
        {"2026-05-20T16:00:00.000", 42, 1.0, 1, 42},
        {"2026-05-20T17:00:00.000", QByteArray("completed"), 8.0, 3, "Glace"}, // a blob
    };
    int serial = 0;
    for (const Row &row : odd) {
        const QString id = QStringLiteral("order_%1").arg(++serial);
        run(other,
            QStringLiteral(
                "INSERT INTO orders (id, restaurant_id, total_price, status, created_at, "
                "updated_at) VALUES (?, 'r', ?, ?, ?, ?)"),
            {id, row.total, row.status, row.createdAt, row.createdAt});
        run(other,
            QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, "
                           "product_price, quantity, total_price) VALUES (?, ?, 'p', ?, 1, ?, 1)"),
            {id + "_1", id, row.name, row.quantity});
        VERIFY_SAME_FIGURES(kiosk.database());
    }
    // And back out again, one by one.
    for (int i = serial; i > 0; i -= 2) {
        run(other, QStringLiteral("UPDATE orders SET status = 'ready' WHERE id = ?"),
            {QStringLiteral("order_%1").arg(i)});
        run(other, QStringLiteral("DELETE FROM orders WHERE id = ?"),
            {QStringLiteral("order_%1").arg(i - 1)});
        VERIFY_SAME_FIGURES(kiosk.database());
    }
}

// A file whose tables allow NULLs (another program's): a NULL status reads
// as a name of no status, a NULL amount as none, a NULL quantity as 0, a
// NULL name as the empty one, and an order without a time is in no period.
void TestPeriodTotals::nullValuesOfAnotherSchema()
{
    const QString path = newPath();
    {
        sql::Connection db(path);
        for (const char *statement : schema::kCreateTables) {
            QString text = QString::fromLatin1(statement);
            if (statement == schema::kCreateOrders || statement == schema::kCreateOrderItems)
                text.replace(QStringLiteral(" NOT NULL"), QString());
            db.exec(text);
        }
        db.setUserVersion(2);
    }
    DatabaseService kiosk(path);
    kiosk.initialize();
    QVERIFY(period_totals::present(kiosk.database()));
    sql::Connection &db = kiosk.database();
    const QString insertOrder = QStringLiteral(
        "INSERT INTO orders (id, restaurant_id, total_price, status, created_at, updated_at) "
        "VALUES (?, 'r', ?, ?, ?, '')");
    const QString insertLine = QStringLiteral(
        "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, "
        "quantity, total_price) VALUES (?, ?, 'p', ?, 1, ?, 1)");
    run(db, insertOrder, {"order_1", QVariant(), "completed", "2026-05-20T10:00:00.000"});
    run(db, insertLine, {"line_1", "order_1", QVariant(), 2});
    run(db, insertLine, {"line_2", "order_1", "Cola", QVariant()});
    run(db, insertOrder, {"order_2", 5.0, QVariant(), "2026-05-20T10:00:00.000"});
    run(db, insertOrder, {"order_3", 5.0, "completed", QVariant()});
    run(db, insertLine, {"line_3", "order_3", "Eau", 3});
    VERIFY_SAME_FIGURES(db);
    run(db, QStringLiteral("UPDATE orders SET created_at = '2026-05-20T11:00:00.000' WHERE "
                           "created_at IS NULL"));
    run(db, QStringLiteral("UPDATE orders SET status = NULL WHERE id = 'order_1'"));
    VERIFY_SAME_FIGURES(db);
    run(db, QStringLiteral("DELETE FROM order_items"));
    run(db, QStringLiteral("DELETE FROM orders"));
    VERIFY_SAME_FIGURES(db);
}

// Amounts of whole cents (the usual ones) are summed exactly: the figures
// are the exact sums, rounded once, where the reference's sum of doubles
// drifts by a few units of the last place.
void TestPeriodTotals::centAmountsSumExactly()
{
    DatabaseService kiosk(newPath());
    kiosk.initialize();
    QRandomGenerator random(7);
    qint64 cents = 0;
    sql::Connection &db = kiosk.database();
    sql::Transaction transaction(db);
    for (int i = 0; i < 3000; ++i) {
        const qint64 amount = random.bounded(1, 200000);
        const QString at =
            iso_time::format(QDateTime(QDate(2026, 5, 2 + i % 18), QTime(12, 0).addSecs(i)));
        run(db,
            QStringLiteral(
                "INSERT INTO orders (id, restaurant_id, total_price, status, created_at, "
                "updated_at) VALUES (?, 'r', ?, 'completed', ?, ?)"),
            {QStringLiteral("order_%1").arg(i), double(amount) / 100.0, at, at});
        cents += amount;
        // Moved out and back in: no drift either.
        if (i % 3 == 0) {
            run(db, QStringLiteral("UPDATE orders SET status = 'ready' WHERE id = ?"),
                {QStringLiteral("order_%1").arg(i)});
            run(db, QStringLiteral("UPDATE orders SET status = 'completed' WHERE id = ?"),
                {QStringLiteral("order_%1").arg(i)});
        }
    }
    transaction.commit();
    const QDateTime month = *periodStart("month", kNow);
    const PeriodStatistics figures = kiosk.getStatisticsAfter(month);
    QVERIFY2(figures.totalRevenue == double(cents) / 100.0,
             qPrintable(QString::number(figures.totalRevenue, 'g', 17)));
    const PeriodStatistics reference = test::referenceStatisticsAfter(db, month);
    QVERIFY(qAbs(figures.totalRevenue - reference.totalRevenue) <= 1e-9 * reference.totalRevenue);
    QCOMPARE(figures.hourlySales.size(), reference.hourlySales.size());
    for (qsizetype i = 0; i < figures.hourlySales.size(); ++i) {
        QCOMPARE(figures.hourlySales[i].first, reference.hourlySales[i].first);
        QVERIFY(qAbs(figures.hourlySales[i].second - reference.hourlySales[i].second) <=
                1e-9 * reference.hourlySales[i].second);
    }
    QCOMPARE(figures.totalOrders, reference.totalOrders);
}

// A file of an earlier program, with orders and no totals: the open builds
// them from its rows, in the open's own transaction, schema version 2.
void TestPeriodTotals::fileWithoutTotalsGetsThem()
{
    const QString path = newPath();
    {
        DatabaseService kiosk(path);
        kiosk.initialize();
        sql::Connection other(path);
        Writer writer(kiosk, other, *m_clock, 11);
        for (int i = 0; i < 400; ++i)
            writer.step();
        dropTotals(kiosk.database());
        QVERIFY(!period_totals::present(kiosk.database()));
    }
    {
        sql::Connection raw(path);
        QCOMPARE(scalar(raw, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                            "'period\\_%' ESCAPE '\\'"))
                     .toInt(),
                 0);
    }
    DatabaseService reopened(path);
    reopened.initialize();
    sql::Connection &db = reopened.database();
    QCOMPARE(db.userVersion(), 2);
    QVERIFY(period_totals::present(db));
    VERIFY_SAME_FIGURES(db);
}

// Present and as defined: an open reads the schema and changes nothing
// (a changed row of the totals stays as it is), and is quick.
void TestPeriodTotals::totalsNotRebuiltAtEachOpen()
{
    const QString path = newPath();
    {
        DatabaseService kiosk(path);
        kiosk.initialize();
        sql::Connection &db = kiosk.database();
        sql::Transaction transaction(db);
        for (int i = 0; i < 5000; ++i) {
            const QString at =
                iso_time::format(QDateTime(QDate(2026, 5, 1 + i % 19), QTime(9, 0)).addSecs(i));
            run(db,
                QStringLiteral("INSERT INTO orders (id, restaurant_id, total_price, status, "
                               "created_at, updated_at) VALUES (?, 'r', 4, 'completed', ?, ?)"),
                {QStringLiteral("order_%1").arg(i), at, at});
        }
        transaction.commit();
        // Marked, so that a rebuild would show.
        run(db, QStringLiteral("UPDATE period_order_totals SET orders = orders + 1000 WHERE "
                               "day = '2026-05-03'"));
    }
    QElapsedTimer timer;
    timer.start();
    DatabaseService reopened(path);
    reopened.initialize();
    const qint64 openMs = timer.elapsed();
    QVERIFY(scalar(reopened.database(),
                   QStringLiteral("SELECT sum(orders) FROM period_order_totals WHERE day = "
                                  "'2026-05-03'"))
                .toInt() > 1000);
    qInfo("open of a file with its totals: %lld ms", openMs);
    QVERIFY2(openMs < 500, qPrintable(QString::number(openMs)));
}

// Totals defined otherwise (an earlier form, a trigger missing or one of
// another name) are built again from the rows, and the others removed.
void TestPeriodTotals::otherDefinitionsRebuilt()
{
    const QString path = newPath();
    {
        DatabaseService kiosk(path);
        kiosk.initialize();
        sql::Connection other(path);
        Writer writer(kiosk, other, *m_clock, 21);
        for (int i = 0; i < 200; ++i)
            writer.step();
        sql::Connection &db = kiosk.database();
        db.exec(QStringLiteral("DROP TRIGGER period_lines_after_delete"));
        run(db, QStringLiteral("DELETE FROM order_items WHERE rowid % 3 = 0"));
        db.exec(QStringLiteral("DROP TRIGGER period_orders_after_update"));
        db.exec(QStringLiteral("CREATE TRIGGER period_orders_after_update AFTER UPDATE ON orders "
                               "BEGIN SELECT 1; END"));
        run(db, QStringLiteral("UPDATE orders SET status = 'completed' WHERE rowid % 2 = 0"));
        QVERIFY(!period_totals::present(db));
    }
    {
        // And one of a form since given up, which would count twice.
        DatabaseService again(path);
        again.initialize();
        again.database().exec(
            QStringLiteral("CREATE TRIGGER period_orders_counted AFTER INSERT ON orders BEGIN "
                           "UPDATE period_order_totals SET orders = orders + 1; END"));
        QVERIFY(!period_totals::present(again.database()));
    }
    DatabaseService reopened(path);
    reopened.initialize();
    QVERIFY(period_totals::present(reopened.database()));
    QCOMPARE(scalar(reopened.database(),
                    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                   "'period_orders_counted'"))
                 .toInt(),
             0);
    VERIFY_SAME_FIGURES(reopened.database());
    sql::Connection other(path);
    Writer writer(reopened, other, *m_clock, 22, 1'000'000);
    for (int i = 0; i < 100; ++i)
        writer.step();
    VERIFY_SAME_FIGURES(reopened.database());
}

QTEST_GUILESS_MAIN(TestPeriodTotals)
#include "tst_period_totals.moc"
