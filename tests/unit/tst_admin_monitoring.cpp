// The administration's monitoring figures and table rows: what counts as
// today's, the revenue and average over every status, the pending and
// preparing counts of any day, the 20 newest rows and their cells.

#include "screens/admin/system_monitoring.h"

#include <QTest>

using namespace velmo;
using namespace velmo::monitoring;

namespace {

// Handed to calculateSystemStats() as today, so the results do not depend on the day the tests
// run.
const QDate kToday(2026, 12, 15);

// Makes one line per entry of `quantities`, all of the same product. The total is set as given and
// not derived from the lines, so {2, 3} with 1250.0 is a valid order here.
Order order(const QString &id, OrderStatus status, const QDateTime &createdAt, double total,
            QList<int> quantities = {1})
{
    Order o;
    o.id = id;
    o.restaurantId = QStringLiteral("restaurant_1");
    o.status = status;
    o.createdAt = createdAt;
    o.totalPrice = total;
    o.kioskId = QStringLiteral("kiosk_1");
    for (int quantity : quantities)
        o.items.append(
            CartItem{Product::lineProduct(QStringLiteral("prod_1"), QStringLiteral("Burger"), 1.0),
                     quantity});
    return o;
}

QDateTime at(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second));
}

} // namespace

class TestAdminMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void systemStats_data()
    {
        QTest::addColumn<QList<Order>>("orders");
        // The expected figures are written in the order total orders, today's orders, today's
        // revenue, today's average, pending, preparing.
        QTest::addColumn<SystemStats>("expected");

        QTest::newRow("no order") << QList<Order>{} << SystemStats{};
        // Nothing today: both amounts are 0, not a division by zero.
        QTest::newRow("none today") << QList<Order>{order("order_1", OrderStatus::completed,
                                                          at(kToday.addDays(-1), 12, 0), 40.0)}
                                    << SystemStats{1, 0, 0.0, 0.0, 0, 0};
        // Yesterday 23:59:59 is not today's, yet counts as pending; today
        // 00:00:00 is today's.
        QTest::newRow("midnight") << QList<Order>{order("order_1", OrderStatus::pending,
                                                        at(kToday.addDays(-1), 23, 59, 59), 5.0),
                                                  order("order_2", OrderStatus::preparing,
                                                        at(kToday, 0, 0), 7.0)}
                                  << SystemStats{2, 1, 7.0, 7.0, 1, 1};
        // Today's revenue and average take every status.
        QTest::newRow("every status today")
            << QList<Order>{order("order_1", OrderStatus::pending, at(kToday, 9, 0), 10.0),
                            order("order_2", OrderStatus::preparing, at(kToday, 9, 5), 20.5),
                            order("order_3", OrderStatus::ready, at(kToday, 9, 10), 30.0),
                            order("order_4", OrderStatus::completed, at(kToday, 9, 15), 0.5)}
            << SystemStats{4, 4, 61.0, 15.25, 1, 1};
        // Only the year differs, so comparing just day and month would wrongly count this order.
        // It is ready, hence neither pending nor preparing.
        QTest::newRow("next year's same day is not today")
            << QList<Order>{order("order_1", OrderStatus::ready, at(kToday.addYears(1), 9, 0), 3.0)}
            << SystemStats{1, 0, 0.0, 0.0, 0, 0};
    }

    void systemStats()
    {
        QFETCH(QList<Order>, orders);
        QFETCH(SystemStats, expected);
        const SystemStats stats = calculateSystemStats(orders, kToday);
        QCOMPARE(stats.totalOrders, expected.totalOrders);
        QCOMPARE(stats.todayOrders, expected.todayOrders);
        // QCOMPARE allows doubles a tiny relative difference, but against 0.0 only an exact zero
        // passes. The row with every status expects 10 + 20.5 + 30 + 0.5 = 61, and 61 / 4 = 15.25.
        QCOMPARE(stats.todayRevenue, expected.todayRevenue);
        QCOMPARE(stats.avgOrderValue, expected.avgOrderValue);
        QCOMPARE(stats.pendingOrders, expected.pendingOrders);
        QCOMPARE(stats.preparingOrders, expected.preparingOrders);
    }

    // Twenty-five orders, handed over out of time order: the table keeps
    // the twenty newest, newest first.
    void recentRowsKeepTheTwentyNewest()
    {
        QList<Order> orders;
        for (int i = 0; i < 25; ++i) {
            // 7 and 25 have no common factor, so the minutes run 0, 7, 14, 21, 3 and so on without
            // repeating.
            const int minute = (i * 7) % 25; // every minute 0..24 once
            orders.append(order(QStringLiteral("order_%1").arg(minute), OrderStatus::pending,
                                at(kToday, 10, minute), 1.0));
        }
        const QList<QVariantMap> rows = recentOrderRows(orders);
        QCOMPARE(rows.size(), kRecentOrderCount);
        // Row 0 must be order_24 and row 19 order_5; the five oldest, order_0 to order_4, are left
        // out.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).value("id").toString(), QStringLiteral("order_%1").arg(24 - i));
    }

    void rowCells_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QVariantMap>("expected");

        // Without a number of its own, the order shows the part of its id after "order_". The two
        // lines of 2 and 3 pieces make 5 articles, and 7:05 on 4 March must get its leading zeros.
        Order plain = order("order_1765800000123", OrderStatus::preparing,
                            at(QDate(2026, 3, 4), 7, 5), 1250.0, {2, 3});
        QTest::newRow("id number, two-digit time")
            << plain
            << QVariantMap{
                   {"number", "1765800000123"},  {"time", "04/03 07:05"}, {"articles", 5},
                   {"totalText", "1250.00 DZD"}, {"status", "preparing"}, {"kioskId", "kiosk_1"}};
        // A number of the day takes precedence over the id, which is unchanged here. With no kiosk
        // set at all, the cell shows "-".
        Order numbered = plain;
        numbered.number = 42;
        numbered.kioskId.reset();
        numbered.status = OrderStatus::completed;
        QTest::newRow("number of the day, no kiosk")
            << numbered << QVariantMap{{"number", "42"},        {"time", "04/03 07:05"},
                                       {"articles", 5},         {"totalText", "1250.00 DZD"},
                                       {"status", "completed"}, {"kioskId", "-"}};
        Order empty =
            order("order_7", OrderStatus::ready, at(QDate(2026, 12, 31), 23, 59), 0.0, {});
        // Unlike the reset above, the kiosk is set here but holds an empty text; the cell must
        // show "-" all the same.
        empty.kioskId = QString();
        QTest::newRow("no line, empty kiosk")
            << empty
            << QVariantMap{{"number", "7"},           {"time", "31/12 23:59"}, {"articles", 0},
                           {"totalText", "0.00 DZD"}, {"status", "ready"},     {"kioskId", "-"}};
    }

    void rowCells()
    {
        // This local variable hides the helper function of the same name, so orders cannot be
        // built in this body.
        QFETCH(Order, order);
        QFETCH(QVariantMap, expected);
        const QVariantMap row = recentOrderRow(order);
        // Only the keys named in `expected` are checked, and as text, so the integer 5 matches
        // whatever type the cell has as long as it reads "5".
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
        // These two cells are the same for each data row's order or follow from it, so they are
        // not repeated in the table.
        QCOMPARE(row.value("restaurantId").toString(), QStringLiteral("restaurant_1"));
        QCOMPARE(row.value("id").toString(), order.id);
    }
};

Q_DECLARE_METATYPE(velmo::monitoring::SystemStats)

QTEST_GUILESS_MAIN(TestAdminMonitoring)
#include "tst_admin_monitoring.moc"
