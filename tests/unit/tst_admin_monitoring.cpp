// The administration's monitoring table and the frame's banner: the 20
// newest rows and their cells (cancelled orders as such), and what the
// frame says above its sections as they report their reads of the kiosk.
// The figures themselves are the kiosk's, shown alike on every staff
// screen: tst_dashboard checks them on the three screens at once.

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/admin/admin_dashboard_controller.h"
#include "screens/admin/system_monitoring.h"
#include "services/network/http_client_service.h"
#include "services/network/network_detection_service.h"
#include "services/staff/kiosk_staff_data.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;
using namespace velmo::monitoring;

namespace {

const QDate kToday(2026, 12, 15);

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
    // Twenty-five orders, handed over out of time order: the table keeps
    // the twenty newest, newest first.
    void recentRowsKeepTheTwentyNewest()
    {
        QList<Order> orders;
        for (int i = 0; i < 25; ++i) {
            const int minute = (i * 7) % 25; // every minute 0..24 once
            orders.append(order(QStringLiteral("order_%1").arg(minute), OrderStatus::pending,
                                at(kToday, 10, minute), 1.0));
        }
        const QList<QVariantMap> rows = recentOrderRows(orders);
        QCOMPARE(rows.size(), kRecentOrderCount);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).value("id").toString(), QStringLiteral("order_%1").arg(24 - i));
    }

    void rowCells_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QVariantMap>("expected");

        Order plain = order("order_1765800000123", OrderStatus::preparing,
                            at(QDate(2026, 3, 4), 7, 5), 1250.0, {2, 3});
        QTest::newRow("id number, two-digit time")
            << plain << QVariantMap{{"number", "1765800000123"},
                                    {"time", "04/03 07:05"},
                                    {"articles", 5},
                                    {"totalText", "1250.00 DZD"},
                                    {"status", "preparing"},
                                    {"statusText", "En préparation"},
                                    {"kioskId", "kiosk_1"}};
        Order numbered = plain;
        numbered.number = 42;
        numbered.kioskId.reset();
        numbered.status = OrderStatus::completed;
        QTest::newRow("number of the day, no kiosk")
            << numbered << QVariantMap{{"number", "42"},        {"time", "04/03 07:05"},
                                       {"articles", 5},         {"totalText", "1250.00 DZD"},
                                       {"status", "completed"}, {"statusText", "Terminé"},
                                       {"kioskId", "-"}};
        Order cancelled = numbered;
        cancelled.status = OrderStatus::cancelled;
        QTest::newRow("cancelled") << cancelled
                                   << QVariantMap{{"number", "42"},
                                                  {"status", "cancelled"},
                                                  {"statusText", "Annulée"},
                                                  {"totalText", "1250.00 DZD"}};
        Order empty =
            order("order_7", OrderStatus::ready, at(QDate(2026, 12, 31), 23, 59), 0.0, {});
        empty.kioskId = QString();
        QTest::newRow("no line, empty kiosk")
            << empty << QVariantMap{{"number", "7"},     {"time", "31/12 23:59"},
                                    {"articles", 0},     {"totalText", "0.00 DZD"},
                                    {"status", "ready"}, {"statusText", "Prêt"},
                                    {"kioskId", "-"}};
        Order waiting = empty;
        waiting.status = OrderStatus::pending;
        QTest::newRow("pending") << waiting << QVariantMap{{"statusText", "En attente"}};
    }

    void rowCells()
    {
        QFETCH(Order, order);
        QFETCH(QVariantMap, expected);
        const QVariantMap row = recentOrderRow(order);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
        QCOMPARE(row.value("restaurantId").toString(), QStringLiteral("restaurant_1"));
        QCOMPARE(row.value("id").toString(), order.id);
    }

    // What the frame says above the section as reads are reported: "up"
    // (the kiosk answered), "down" (it did not), "wait <minutes>" (the
    // clock moves), "source" (another kiosk address).
    void frameBanner_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("offline");

        QTest::newRow("nothing reported") << QStringList{} << "" << false;
        QTest::newRow("no read ever answered")
            << QStringList{"down"} << "Borne injoignable — aucune lecture réussie" << true;
        QTest::newRow("answered") << QStringList{"down", "up"} << "" << false;
        QTest::newRow("not answered since 15:36")
            << QStringList{"up", "wait 2", "down"} << "Borne injoignable — dernière lecture 15:36"
            << true;
        QTest::newRow("the last good read counts")
            << QStringList{"up", "wait 3", "up", "wait 5", "down", "down"}
            << "Borne injoignable — dernière lecture 15:39" << true;
        QTest::newRow("answered again") << QStringList{"up", "wait 2", "down", "up"} << "" << false;
        QTest::newRow("another kiosk: nothing known of it")
            << QStringList{"up", "down", "source"} << "" << false;
        QTest::newRow("another kiosk that does not answer")
            << QStringList{"up", "source", "down"} << "Borne injoignable — aucune lecture réussie"
            << true;
    }

    void frameBanner()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, banner);
        QFETCH(bool, offline);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SettingsStore::instance().reopen(dir.filePath(QStringLiteral("settings.ini")));
        ManualClock clock(QDateTime(kToday, QTime(15, 36, 9)));
        Clock::setInstance(&clock);
        const auto restore = qScopeGuard([] {
            Clock::setInstance(nullptr);
            SettingsStore::instance().reopen();
        });
        HttpClientService client;
        client.setKioskIp(QStringLiteral("127.0.0.1"));
        NetworkDetectionService detection;
        KioskStaffData data(client);
        AdminDashboardController frame(&data, &client, &detection);
        QSignalSpy changes(&frame, &AdminDashboardController::offlineChanged);

        for (const QString &step : steps) {
            if (step == "up")
                frame.noteKioskRead(true);
            else if (step == "down")
                frame.noteKioskRead(false);
            else if (step.startsWith("wait "))
                clock.advance(step.mid(5).toInt() * 60'000);
            else if (step == "source")
                client.setKioskIp(QStringLiteral("127.0.0.2"));
        }
        QCOMPARE(frame.bannerText(), banner);
        QCOMPARE(frame.isOffline(), offline);
        // The banner follows every change it shows.
        if (!steps.isEmpty())
            QVERIFY(changes.count() > 0);
    }
};

QTEST_GUILESS_MAIN(TestAdminMonitoring)
#include "tst_admin_monitoring.moc"
