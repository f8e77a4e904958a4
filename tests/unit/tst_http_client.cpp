// The staff devices' client of the kiosk's HTTP API, against an in-process
// fake kiosk on loopback: what each operation sends, how answers and
// failures turn into results, and the order poll.

#include "fakes/fake_kiosk_http.h"
#include "models/record_error.h"
#include "services/network/http_client_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velmo;
using velmo::test::FakeKioskHttp;

namespace {

QJsonObject kioskOrder(const QString &id, const QString &status, double lineTotal, int quantity)
{
    return QJsonObject{
        {"id", id},
        {"restaurantId", "resto_1"},
        {"totalPrice", lineTotal},
        {"status", status},
        {"createdAt", "2026-12-15T11:30:00.000"},
        {"kioskId", QJsonValue::Null},
        {"items", QJsonArray{QJsonObject{{"productId", "p1"},
                                         {"productName", "Burger"},
                                         {"quantity", quantity},
                                         {"totalPrice", lineTotal}}}},
    };
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    // A client pointed at the fake kiosk, with short time-outs.
    void point(HttpClientService &client, const FakeKioskHttp &kiosk)
    {
        client.setPort(kiosk.port());
        client.setKioskIp(kiosk.host());
        client.setRequestTimeoutMs(1500);
    }

private slots:
    void withoutAddressNothingIsSent()
    {
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/orders", 200, "[]");
        kiosk.setAnswer("GET", "/api/statistics", 200, "{}");
        HttpClientService client;
        client.setPort(kiosk.port());
        QSignalSpy failed(&client, &HttpClientService::ordersFetchFailed);

        const KioskOrders orders = QCoro::waitFor(client.fetchOrdersFromKiosk());
        QVERIFY(orders.orders.isEmpty());
        QVERIFY(!orders.reached);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!QCoro::waitFor(
            client.updateOrderStatusOnKiosk(QStringLiteral("order_1"), OrderStatus::ready)));
        QVERIFY(!QCoro::waitFor(client.getStatisticsFromKiosk()).has_value());
        QVERIFY(!QCoro::waitFor(client.sendMenuUpdateToKiosk(QJsonObject{{"type", "product"}})));
        QTest::qWait(50);
        QCOMPARE(kiosk.requestCount(), 0);
    }

    void orderFromJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<int>("number"); // -1: none

        QTest::newRow("7.5 for 3 is 2.5 each")
            << kioskOrder("order_1", "pending", 7.5, 3) << true << 2.5 << -1;
        QJsonObject numbered = kioskOrder("order_2", "ready", 4.0, 1);
        numbered.insert("number", 17);
        QTest::newRow("number of the day") << numbered << true << 4.0 << 17;
        QJsonObject nullNumber = kioskOrder("order_3", "preparing", 4.0, 2);
        nullNumber.insert("number", QJsonValue::Null);
        QTest::newRow("null number") << nullNumber << true << 2.0 << -1;
        QTest::newRow("unknown status")
            << kioskOrder("order_4", "lost", 4.0, 1) << false << 0.0 << -1;
        QJsonObject noDate = kioskOrder("order_5", "pending", 4.0, 1);
        noDate.remove("createdAt");
        QTest::newRow("no createdAt") << noDate << false << 0.0 << -1;
        QJsonObject textQuantity = kioskOrder("order_6", "pending", 4.0, 1);
        QJsonArray items = textQuantity.value("items").toArray();
        QJsonObject line = items.at(0).toObject();
        line.insert("quantity", "2");
        items.replace(0, line);
        textQuantity.insert("items", items);
        QTest::newRow("quantity as text") << textQuantity << false << 0.0 << -1;
    }

    void orderFromJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        QFETCH(double, unitPrice);
        QFETCH(int, number);

        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(RecordError, HttpClientService::_orderFromJson(json));
            return;
        }
        const Order order = HttpClientService::_orderFromJson(json);
        QCOMPARE(order.id, json.value("id").toString());
        QCOMPARE(order.items.size(), 1);
        QCOMPARE(order.items.first().product.price, unitPrice);
        QCOMPARE(order.items.first().quantity,
                 json.value("items").toArray().at(0).toObject().value("quantity").toInt());
        QCOMPARE(order.number.value_or(-1), number);
    }

    void getOrders_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QStringList>("ids");

        const QJsonObject first = kioskOrder("order_1", "pending", 7.5, 3);
        const QJsonObject second = kioskOrder("order_2", "ready", 3.0, 1);
        QTest::newRow("two orders")
            << 200 << compact({first, second}) << true << QStringList{"order_1", "order_2"};
        QTest::newRow("no orders") << 200 << QByteArray("[]") << true << QStringList{};
        QTest::newRow("one bad status empties the list")
            << 200 << compact({first, kioskOrder("order_3", "lost", 1.0, 1), second}) << false
            << QStringList{};
        QTest::newRow("status 500")
            << 500 << QByteArray(R"({"error": "boom"})") << false << QStringList{};
        QTest::newRow("not JSON") << 200 << QByteArray("[{") << false << QStringList{};
        QTest::newRow("object, not list")
            << 200 << QByteArray(R"({"orders": []})") << false << QStringList{};
    }

    void getOrders()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, reached);
        QFETCH(QStringList, ids);

        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/orders", status, body);
        HttpClientService client;
        point(client, kiosk);
        QSignalSpy failed(&client, &HttpClientService::ordersFetchFailed);

        const KioskOrders result = QCoro::waitFor(client.fetchOrdersFromKiosk());
        QStringList got;
        for (const Order &order : result.orders)
            got << order.id;
        QCOMPARE(got, ids);
        QCOMPARE(result.reached, reached);
        QCOMPARE(failed.count(), reached ? 0 : 1);
        QCOMPARE(client.isKioskReachable(), status == 200);
        // The plain operation gives the same list.
        QCOMPARE(QCoro::waitFor(client.getOrdersFromKiosk()).size(), ids.size());
        QCOMPARE(kiosk.requests().first().method, QByteArray("GET"));
    }

    void updateOrderStatus_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("expected");

        // The kiosk answers 200 for an id it does not hold, too.
        QTest::newRow("200") << "order_1" << 200 << QByteArray("/api/orders/order_1/status")
                             << true;
        QTest::newRow("500") << "order_1" << 500 << QByteArray("/api/orders/order_1/status")
                             << false;
        QTest::newRow("slash in the id stays one segment")
            << "a/b" << 200 << QByteArray("/api/orders/a%2Fb/status") << true;
    }

    void updateOrderStatus()
    {
        QFETCH(QString, orderId);
        QFETCH(int, status);
        QFETCH(QByteArray, path);
        QFETCH(bool, expected);

        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("PUT", path, status, R"({"success": true})");
        HttpClientService client;
        point(client, kiosk);

        QCOMPARE(QCoro::waitFor(client.updateOrderStatusOnKiosk(orderId, OrderStatus::ready)),
                 expected);
        QCOMPARE(kiosk.requestCount(), 1);
        const FakeKioskHttp::Request request = kiosk.requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 QJsonObject({{"status", "ready"}}));
    }

    void statistics_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("present");

        QTest::newRow("object") << 200 << QByteArray(R"({"todayOrders": 3, "totalRevenue": 12.5})")
                                << true;
        QTest::newRow("status 500") << 500 << QByteArray(R"({"error": "x"})") << false;
        QTest::newRow("list, not object") << 200 << QByteArray("[]") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
    }

    void statistics()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, present);

        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/statistics", status, body);
        HttpClientService client;
        point(client, kiosk);

        const std::optional<QJsonObject> statistics =
            QCoro::waitFor(client.getStatisticsFromKiosk());
        QCOMPARE(statistics.has_value(), present);
        if (present)
            QCOMPARE(*statistics, QJsonDocument::fromJson(body).object());

        // The screens' form of the same call.
        QSignalSpy received(&client, &HttpClientService::statisticsReceived);
        client.requestStatistics();
        QVERIFY(received.wait(3000));
        QCOMPARE(received.first().at(1).toBool(), present);
    }

    void menuUpdateOnAKioskWithoutTheRouteIsFalse()
    {
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        HttpClientService client;
        point(client, kiosk);
        const QJsonObject update{{"type", "category"}};

        QVERIFY(!QCoro::waitFor(client.sendMenuUpdateToKiosk(update)));
        QCOMPARE(kiosk.requestCount(), 1);
        QCOMPARE(kiosk.requests().first().method, QByteArray("POST"));
        QCOMPARE(kiosk.requests().first().path, QByteArray("/api/menu/sync"));
        QCOMPARE(kiosk.requests().first().headers.value("content-type"),
                 QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(kiosk.requests().first().body).object(), update);
    }

    void aKioskThatHangsEndsInTheTimeOut()
    {
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setSilent(true);
        HttpClientService client;
        point(client, kiosk);
        client.setRequestTimeoutMs(200);

        const KioskOrders result = QCoro::waitFor(client.fetchOrdersFromKiosk());
        QVERIFY(!result.reached);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!QCoro::waitFor(client.getStatisticsFromKiosk()).has_value());
        QCOMPARE(kiosk.requestCount(), 2);
    }

    void testConnectionReportsAndKeepsTheAddress_data()
    {
        QTest::addColumn<bool>("kioskThere");
        QTest::newRow("kiosk answers") << true;
        QTest::newRow("nobody there") << false;
    }

    void testConnectionReportsAndKeepsTheAddress()
    {
        QFETCH(bool, kioskThere);
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        kiosk.setAnswer("GET", "/api/statistics", 200, "{}");
        HttpClientService client;
        client.setPort(kiosk.port());
        client.setRequestTimeoutMs(1000);
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        QSignalSpy reached(&client, &HttpClientService::kioskReached);
        // Nothing listens on 127.0.0.2 at this port: refused at once.
        const QString address =
            kioskThere ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2");

        client.testConnection(address);
        QCOMPARE(client.kioskIp(), address);
        QVERIFY(tested.wait(3000));
        QCOMPARE(tested.first().at(0).toString(), address);
        QCOMPARE(tested.first().at(1).toBool(), kioskThere);
        QCOMPARE(reached.count(), kioskThere ? 1 : 0);
        QCOMPARE(client.kioskIp(), address);
    }

    void aSecondSyncReplacesTheFirst()
    {
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/orders", 200,
                        compact({kioskOrder("order_1", "pending", 2.0, 1)}));
        HttpClientService client;
        point(client, kiosk);
        client.setSyncIntervalMs(30);
        int first = 0;
        QList<int> secondSizes;

        client.startRealTimeSync([&first](const QList<Order> &) { ++first; });
        client.startRealTimeSync(
            [&secondSizes](const QList<Order> &orders) { secondSizes << int(orders.size()); });
        QTRY_VERIFY_WITH_TIMEOUT(secondSizes.size() >= 3, 5000);
        client.stopRealTimeSync();
        QCOMPARE(first, 0);
        QCOMPARE(secondSizes.first(), 1);
        QVERIFY(!client.isSyncing());
    }

    void overlappingTicksAreSkipped()
    {
        // The kiosk answers far slower than the poll period: ticks that
        // come while a read runs are skipped, never stacked.
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/orders", 200, "[]");
        kiosk.setDelayMs(150);
        HttpClientService client;
        point(client, kiosk);
        client.setSyncIntervalMs(20);
        QSignalSpy skipped(&client, &HttpClientService::syncTickSkipped);
        int lists = 0;

        client.startRealTimeSync([&lists](const QList<Order> &) { ++lists; });
        QTRY_VERIFY_WITH_TIMEOUT(lists >= 3, 10000);
        client.stopRealTimeSync();
        QCOMPARE(kiosk.maxInFlight(), 1);
        QVERIFY(skipped.count() > 0);
        QVERIFY(kiosk.requestCount() <= lists + 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
