// The staff devices' client of the kiosk's HTTP API, against an in-process
// fake kiosk on loopback: what each operation sends, how answers and
// failures turn into results, and the order poll.

#include "fakes/fake_kiosk_http.h"
#include "models/promotion.h"
#include "models/record_error.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "support/client_pairing.h"
#include "support/paired_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace velmo;
using velmo::test::FakeKioskHttp;

namespace {

// Builds one order with a single item line, in the JSON shape the kiosk sends. The same amount
// goes in as the order total and as the line total, and there is no unit price, so a reader has to
// divide: 7.5 for a quantity of 3 gives 2.5. The "number" key is missing too; tests insert,
// replace or remove keys on the returned object to get their variants.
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

// The result starts directly with the opening bracket of the list. getOrders_data relies on that
// when it cuts off the first byte to splice another entry in front.
QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of the slot with the same
// name plus _data. Each test builds its own kiosk and client as local variables, so no state
// passes from one test to the next. Where both exist, the client is declared after the kiosk and
// is therefore destroyed first.
class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    // A client pointed at the fake kiosk, with short time-outs.
    void point(HttpClientService &client, const FakeKioskHttp &kiosk)
    {
        // The fake kiosk's port and host are read here, so listen() must have succeeded before
        // this is called. A test that needs another time-out sets it afterwards, as the hanging
        // kiosk test does with 200 ms.
        client.setPort(kiosk.port());
        client.setKioskIp(kiosk.host());
        client.setRequestTimeoutMs(1500);
    }

private slots:
    // Only the kiosk's own picture names become addresses on it.
    void kioskPictureUrls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<QString>("url");

        // The directory part of the stored path is dropped and the file name alone goes into the
        // address. Port 8080 in the expected text is the client's default, because this test never
        // sets a port.
        QTest::newRow("kiosk's picture")
            << "127.0.0.9"
            << "/var/lib/velmo/pictures/picture_1765800000000_0a1b2c3d.png"
            << "http://127.0.0.9:8080/api/pictures/picture_1765800000000_0a1b2c3d.png";
        // Backslashes have to count as separators on whatever platform the test runs, since the
        // path comes from the kiosk's system and not from this device's.
        QTest::newRow("Windows path")
            << "127.0.0.9"
            << "C:\\ProgramData\\pictures\\picture_1_0a1b2c3d.jpg"
            << "http://127.0.0.9:8080/api/pictures/picture_1_0a1b2c3d.jpg";
        // An empty expected text stands for an empty QUrl: the name lacks the form of the kiosk's
        // picture names, so no address is made from it.
        QTest::newRow("a file of this device") << "127.0.0.9"
                                               << "/home/a/burger.png"
                                               << "";
        QTest::newRow("a web address") << "127.0.0.9"
                                       << "http://example.com/x.png"
                                       << "";
        // The picture name is a good one here; the result is empty because there is no kiosk
        // address to put in front of it.
        QTest::newRow("no kiosk") << ""
                                  << "/p/picture_1_0a1b2c3d.png"
                                  << "";
        QTest::newRow("empty") << "127.0.0.9"
                               << ""
                               << "";
    }

    void kioskPictureUrls()
    {
        QFETCH(QString, address);
        QFETCH(QString, imageUrl);
        QFETCH(QString, url);
        HttpClientService client;
        client.setKioskIp(address);
        QCOMPARE(client.kioskPictureUrl(imageUrl).toString(), url);
    }

    void withoutAddressNothingIsSent()
    {
        // The fake kiosk listens and has usable answers for the two reads, and the client even
        // knows its port. A request that slipped out would thus be counted, and the missing
        // address is the one thing that can stop it.
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        kiosk.setAnswer("GET", "/api/orders", 200, "[]");
        kiosk.setAnswer("GET", "/api/statistics", 200, "{}");
        HttpClientService client;
        client.setPort(kiosk.port());
        // The spy has to exist before the call, because signals emitted earlier are not recorded.
        QSignalSpy failed(&client, &HttpClientService::ordersFetchFailed);

        // waitFor spins an event loop until the coroutine has finished, so the test reads like
        // blocking code while the kiosk, living in the same thread, can still answer.
        const KioskOrders orders = QCoro::waitFor(client.fetchOrdersFromKiosk());
        QVERIFY(orders.orders.isEmpty());
        // An empty list alone would also fit a kiosk without orders; the reached flag is what
        // tells the two apart.
        QVERIFY(!orders.reached);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!QCoro::waitFor(
            client.updateOrderStatusOnKiosk(QStringLiteral("order_1"), OrderStatus::ready)));
        QVERIFY(!QCoro::waitFor(client.getStatisticsFromKiosk()).has_value());
        QVERIFY(!QCoro::waitFor(client.sendMenuUpdateToKiosk(QJsonObject{{"type", "product"}})));
        // Lets the event loop run a little longer, so that a request sent late would still arrive
        // before the count is taken.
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
        // The kiosk's optional "number" key is added by hand; with a quantity of 1 the unit price
        // equals the line total of 4.0.
        QJsonObject numbered = kioskOrder("order_2", "ready", 4.0, 1);
        numbered.insert("number", 17);
        QTest::newRow("number of the day") << numbered << true << 4.0 << 17;
        // A null number is read like a missing one and does not make the order invalid. The price
        // is still derived: 4.0 for 2 gives 2.0.
        QJsonObject nullNumber = kioskOrder("order_3", "preparing", 4.0, 2);
        nullNumber.insert("number", QJsonValue::Null);
        QTest::newRow("null number") << nullNumber << true << 2.0 << -1;
        // For the rows that are not valid, the price and number columns are mere fillers: the test
        // returns after checking the exception and never compares them.
        QTest::newRow("unknown status")
            << kioskOrder("order_4", "lost", 4.0, 1) << false << 0.0 << -1;
        QJsonObject noDate = kioskOrder("order_5", "pending", 4.0, 1);
        noDate.remove("createdAt");
        QTest::newRow("no createdAt") << noDate << false << 0.0 << -1;
        QJsonObject textQuantity = kioskOrder("order_6", "pending", 4.0, 1);
        // QJsonArray and QJsonObject are values, so toArray() and toObject() hand out copies. The
        // changed line must be put back into the array and the array back into the order, or the
        // row would still hold the number 1 and be valid.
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
            // The parser is static, so no client or kiosk is needed. A bad record must end in
            // RecordError, not in an order with default values; getOrders then shows such an order
            // being left out of the list.
            QVERIFY_THROWS_EXCEPTION(RecordError, HttpClientService::_orderFromJson(json));
            return;
        }
        const Order order = HttpClientService::_orderFromJson(json);
        QCOMPARE(order.id, json.value("id").toString());
        // Checked before first() is used below: QCOMPARE leaves the test on failure, so an empty
        // list is never accessed.
        QCOMPARE(order.items.size(), 1);
        QCOMPARE(order.items.first().product.price, unitPrice);
        QCOMPARE(order.items.first().quantity,
                 json.value("items").toArray().at(0).toObject().value("quantity").toInt());
        // Maps a missing number to -1, the marker used in the rows, because the column is a plain
        // int.
        QCOMPARE(order.number.value_or(-1), number);
    }

    void getOrders_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QStringList>("ids");

        // These two readable orders frame the bad entries in the rows below. The expected ids also
        // fix the order of the list, which must be the one the kiosk sent.
        const QJsonObject first = kioskOrder("order_1", "pending", 7.5, 3);
        const QJsonObject second = kioskOrder("order_2", "ready", 3.0, 1);
        QTest::newRow("two orders")
            << 200 << compact({first, second}) << true << QStringList{"order_1", "order_2"};
        QTest::newRow("no orders") << 200 << QByteArray("[]") << true << QStringList{};
        // One order that cannot be read is left out; the others arrive.
        QTest::newRow("one bad status is left out")
            << 200 << compact({first, kioskOrder("order_3", "lost", 1.0, 1), second}) << true
            << QStringList{"order_1", "order_2"};
        QJsonObject infinite = kioskOrder("order_4", "pending", 1.0, 1);
        infinite.insert("totalPrice", QJsonValue::Null); // an infinite total, as JSON sends it
        QTest::newRow("a total sent as null is left out")
            << 200 << compact({infinite, second}) << true << QStringList{"order_2"};
        // mid(1) removes the opening bracket of the one-order list, so the pieces join to [7,
        // {...}]: valid JSON whose first entry is a number.
        QTest::newRow("an entry that is no object is left out")
            << 200 << QByteArray("[7, ") + compact({first}).mid(1) << true
            << QStringList{"order_1"};
        QTest::newRow("status 500")
            << 500 << QByteArray(R"({"error": "boom"})") << false << QStringList{};
        QTest::newRow("not JSON") << 200 << QByteArray("[{") << false << QStringList{};
        // A bad entry costs that entry alone, but a body that is not a list at all fails the whole
        // read, even with status 200.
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
        // Only ids are compared; how the fields of one order are read is covered by orderFromJson.
        QStringList got;
        for (const Order &order : result.orders)
            got << order.id;
        QCOMPARE(got, ids);
        QCOMPARE(result.reached, reached);
        // The failure signal comes exactly once for a failed read and not at all for a good one.
        // Entries that were left out do not count as a failure.
        QCOMPARE(failed.count(), reached ? 0 : 1);
        // Two different questions: result.reached says whether a usable list came,
        // isKioskReachable() follows the HTTP status. For the body "[{" with status 200 the first
        // is false and the second true.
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
        // The slash must go out as %2F. Sent as it is, the id a/b would give
        // /api/orders/a/b/status, which has one segment more and names another route.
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
        // The answer is registered under the encoded path, so a request encoded differently would
        // not get it.
        kiosk.setAnswer("PUT", path, status, R"({"success": true})");
        HttpClientService client;
        point(client, kiosk);

        QCOMPARE(QCoro::waitFor(client.updateOrderStatusOnKiosk(orderId, OrderStatus::ready)),
                 expected);
        // One call makes one request, for the status 500 row as well: a failed change is not sent
        // again by the client.
        QCOMPARE(kiosk.requestCount(), 1);
        const FakeKioskHttp::Request request = kiosk.requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Compared as parsed objects, so spacing does not matter, while any key besides the status
        // would fail the test.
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
        // Another web server's object: no figures of the kiosk.
        QTest::newRow("object without figures")
            << 200 << QByteArray(R"({"status": "ok"})") << false;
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
        // Must come before the dereference below, which is valid only when a value is present.
        QCOMPARE(statistics.has_value(), present);
        if (present)
            QCOMPARE(*statistics, QJsonDocument::fromJson(body).object());

        // The screens' form of the same call.
        QSignalSpy received(&client, &HttpClientService::statisticsReceived);
        // The call returns nothing and reports through the signal. The spy was made after the
        // first read, so its first entry belongs to this request.
        client.requestStatistics();
        // The 3000 ms exceed the 1500 ms request time-out set in point(), so even a request that
        // timed out would be reported within the wait.
        QVERIFY(received.wait(3000));
        QCOMPARE(received.first().at(1).toBool(), present);
    }

    void menuUpdateOnAKioskWithoutTheRouteIsFalse()
    {
        // No answer is registered for the menu route, which makes this a kiosk without it. The
        // client must still send the complete request and turn the refusal into false.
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
        // The fake takes the request and never answers, so nothing but the client's own time-out
        // can end the calls below.
        kiosk.setSilent(true);
        HttpClientService client;
        point(client, kiosk);
        // Replaces the 1500 ms from point(); the two calls in a row then take about 400 ms instead
        // of 3 seconds.
        client.setRequestTimeoutMs(200);

        const KioskOrders result = QCoro::waitFor(client.fetchOrdersFromKiosk());
        QVERIFY(!result.reached);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!QCoro::waitFor(client.getStatisticsFromKiosk()).has_value());
        // The first time-out does not keep the client from asking again: the statistics call sends
        // its own request.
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
        kiosk.setAnswer("GET", "/api/statistics", 200, R"({"totalOrders": 0})");
        HttpClientService client;
        client.setPort(kiosk.port());
        client.setRequestTimeoutMs(1000);
        QSignalSpy tested(&client, &HttpClientService::connectionTested);
        QSignalSpy reached(&client, &HttpClientService::kioskReached);
        // Nothing listens on 127.0.0.2 at this port: refused at once.
        const QString address =
            kioskThere ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2");

        client.testConnection(address);
        // The address is taken over at once, before any answer has come. The same check at the end
        // shows that a failed test does not put the old one back.
        QCOMPARE(client.kioskIp(), address);
        QVERIFY(tested.wait(3000));
        QCOMPARE(tested.first().at(0).toString(), address);
        QCOMPARE(tested.first().at(1).toBool(), kioskThere);
        // Read right after the wait, without running the event loop again, so kioskReached must
        // have been emitted by the time connectionTested arrives.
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

        // Sync is started twice with no stop in between. The second call must drop the first
        // callback, whose counter therefore has to stay at 0.
        client.startRealTimeSync([&first](const QList<Order> &) { ++first; });
        client.startRealTimeSync(
            [&secondSizes](const QList<Order> &orders) { secondSizes << int(orders.size()); });
        // Three lists instead of one, to show that the replacing sync goes on and that the old
        // callback stays quiet through several reads.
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
        // With an answer after 150 ms and a tick each 20 ms, about seven ticks fall into one read.
        // If they stacked, several reads would be in flight together.
        client.setSyncIntervalMs(20);
        QSignalSpy skipped(&client, &HttpClientService::syncTickSkipped);
        int lists = 0;

        client.startRealTimeSync([&lists](const QList<Order> &) { ++lists; });
        QTRY_VERIFY_WITH_TIMEOUT(lists >= 3, 10000);
        client.stopRealTimeSync();
        // The change requests to this kiosk (without the route) are not
        // order reads.
        QCOMPARE(kiosk.maxInFlight("/api/orders"), 1);
        QVERIFY(skipped.count() > 0);
        // Stopping can cut off a read whose list was never delivered, hence one request more than
        // lists is allowed.
        QVERIFY(kiosk.requestCount("/api/orders") <= lists + 1);
    }

    void aNewOrderComesThroughTheChangeRequest_data()
    {
        QTest::addColumn<bool>("throughTheApi");
        QTest::newRow("the kiosk's own checkout") << false;
        QTest::newRow("posted to the kiosk") << true;
    }

    void aNewOrderComesThroughTheChangeRequest()
    {
        // The poll never ticks here: only the change request can bring the
        // order, and its status change after it.
        QFETCH(bool, throughTheApi);
        // Declared first, so it is destroyed last: the database inside it is closed before the
        // directory is removed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseService database(dir.filePath(QStringLiteral("kiosk.db")));
        KioskServer kiosk(database);
        // Port 0 lets the system pick a free port; the client gets the real one from serverPort()
        // further down.
        QVERIFY(kiosk.startServer(QHostAddress::LocalHost, 0));
        HttpClientService client;
        // A kitchen paired with the kiosk.
        QVERIFY(test::pairClient(client, kiosk, QStringLiteral("127.0.0.1"),
                                 dir.filePath(QStringLiteral("kitchen")), DeviceRole::kitchen));
        client.setPort(kiosk.serverPort());
        client.setKioskIp(QStringLiteral("127.0.0.1"));
        // One hour, far longer than the test runs.
        client.setSyncIntervalMs(3600 * 1000);
        QList<QList<Order>> lists;

        client.startRealTimeSync([&lists](const QList<Order> &orders) { lists << orders; });
        // The first version learnt reads the list at once.
        QTRY_COMPARE(lists.size(), 1);
        QVERIFY(lists.first().isEmpty());
        // Wait until the kiosk holds the change request before placing the order, so that the
        // order is announced by answering a held request.
        QTRY_COMPARE(kiosk.heldRequestCount(), 1);

        if (throughTheApi) {
            // POST /api/orders as another device would (a paired admin
            // station).
            QNetworkAccessManager manager;
            // A proxy configured on the machine must not get between the test and the loopback
            // address.
            manager.setProxy(QNetworkProxy::NoProxy);
            QJsonObject body = kioskOrder("order_new", "pending", 5.0, 2);
            // The posted line carries a unit price instead of a line total: 2.5 for each of 2
            // matches the order total of 5.0.
            body.insert("items", QJsonArray{QJsonObject{{"productId", "p1"},
                                                        {"productName", "Burger"},
                                                        {"productPrice", 2.5},
                                                        {"quantity", 2}}});
            const test::KioskReply reply = test::kioskRequest(
                manager, QHostAddress(QHostAddress::LocalHost), kiosk.serverPort(), "POST",
                QStringLiteral("/api/orders"), kiosk.certificate().certificate(),
                test::pairDirectly(kiosk, DeviceRole::admin).token,
                QJsonDocument(body).toJson(QJsonDocument::Compact));
            QCOMPARE(reply.status, 200);
        } else {
            // Writes to the kiosk's database directly, with no HTTP request involved. The held
            // request must be answered for this kind of change as well.
            database.storeOrder(Order::fromKioskJson(kioskOrder("order_new", "pending", 5.0, 2)));
        }
        // last() is valid here because the first, empty list has already arrived.
        QTRY_VERIFY(!lists.last().isEmpty());
        QCOMPARE(lists.last().first().id, QStringLiteral("order_new"));
        QCOMPARE(lists.last().first().status, OrderStatus::pending);

        // In the direct case the comma operator runs the database update and then yields true, so
        // both branches give a bool. Only the API branch tests a result.
        const bool updated =
            throughTheApi
                ? QCoro::waitFor(client.updateOrderStatusOnKiosk(QStringLiteral("order_new"),
                                                                 OrderStatus::ready))
                : (database.updateOrderStatus(QStringLiteral("order_new"), OrderStatus::ready),
                   true);
        QVERIFY(updated);
        QTRY_COMPARE(lists.last().first().status, OrderStatus::ready);
        // After the last change the client must hold the kiosk's current version, not one from
        // before the status change.
        QCOMPARE(client.ordersVersion(), kiosk.ordersVersion());

        // Stopping ends the held request too.
        QTRY_COMPARE(kiosk.heldRequestCount(), 1);
        client.stopRealTimeSync();
        QTRY_COMPARE(kiosk.heldRequestCount(), 0);

        // So does a client that goes while its request is held.
        {
            // The inner block destroys this client without a call to stopRealTimeSync(), so its
            // destruction alone has to end the held request.
            HttpClientService leaving;
            QVERIFY(test::pairClient(leaving, kiosk, QStringLiteral("127.0.0.1"),
                                     dir.filePath(QStringLiteral("leaving")), DeviceRole::kitchen));
            leaving.setPort(kiosk.serverPort());
            leaving.setKioskIp(QStringLiteral("127.0.0.1"));
            leaving.startRealTimeSync([](const QList<Order> &) {});
            QTRY_COMPARE(kiosk.heldRequestCount(), 1);
        }
        QTRY_COMPARE(kiosk.heldRequestCount(), 0);
    }

    void anotherKioskAddressMovesTheChangeRequest()
    {
        // Two kiosks on one port, at two loopback addresses: the held
        // request follows the address, and the new kiosk's orders come.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseService firstData(dir.filePath(QStringLiteral("first.db")));
        DatabaseService secondData(dir.filePath(QStringLiteral("second.db")));
        KioskServer first(firstData);
        QVERIFY(first.startServer(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        KioskServer second(secondData);
        if (!second.startServer(QHostAddress(QStringLiteral("127.0.0.2")), first.serverPort()))
            QSKIP("127.0.0.2 cannot be bound here");
        HttpClientService client;
        // A kitchen paired with the first kiosk, which the second knows too.
        QVERIFY(test::pairClient(client, first, QStringLiteral("127.0.0.1"),
                                 dir.filePath(QStringLiteral("kitchen")), DeviceRole::kitchen));
        // The client never pairs with the second kiosk. It is accepted there because the list of
        // paired devices is copied over.
        test::copyPairedDevices(firstData, secondData);
        client.setPort(first.serverPort());
        client.setKioskIp(QStringLiteral("127.0.0.1"));
        client.setSyncIntervalMs(3600 * 1000);
        QList<QList<Order>> lists;
        client.startRealTimeSync([&lists](const QList<Order> &orders) { lists << orders; });
        QTRY_COMPARE(first.heldRequestCount(), 1);

        // Changed while the sync runs and without starting it again; moving the held request is
        // the client's job.
        client.setKioskIp(QStringLiteral("127.0.0.2"));
        QTRY_COMPARE(second.heldRequestCount(), 1);
        QTRY_COMPARE(first.heldRequestCount(), 0);
        // Stored only once the second kiosk holds the request, and the poll is an hour away, so
        // the list can come through the moved request alone.
        secondData.storeOrder(Order::fromKioskJson(kioskOrder("order_second", "pending", 3, 1)));
        // The empty checks come first because last() and first() must not be called on an empty
        // list; lists from before this order may still be the latest.
        QTRY_VERIFY(!lists.isEmpty() && !lists.last().isEmpty() &&
                    lists.last().first().id == QLatin1String("order_second"));
        QCOMPARE(client.ordersVersion(), second.ordersVersion());
        client.stopRealTimeSync();
    }

    void aChangeDuringAReadGivesOneMoreRead()
    {
        // Versions come at once, one after the other, while the first read
        // of the list is slow: the reads never overlap, and one more read
        // follows the one that ran when the later versions came.
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        // The answers are given in turn, one per request. v1 starts the first read; v2 and v3
        // arrive during its 300 ms and together need just one more read after it.
        kiosk.setAnswers("GET", "/api/orders/changes", 200,
                         {R"({"version": "v1"})", R"({"version": "v2"})", R"({"version": "v3"})"});
        kiosk.setAnswer("GET", "/api/orders", 200,
                        compact({kioskOrder("order_1", "pending", 2, 1)}));
        // Slows down the order list alone, so the versions still come quickly.
        kiosk.setDelayMs("/api/orders", 300);
        HttpClientService client;
        point(client, kiosk);
        client.setSyncIntervalMs(3600 * 1000);
        QSignalSpy versions(&client, &HttpClientService::ordersVersionChanged);
        int lists = 0;

        client.startRealTimeSync([&lists](const QList<Order> &) { ++lists; });
        QTRY_COMPARE(client.ordersVersion(), QStringLiteral("v3"));
        // When the lists delivered equal the requests made, no read is still running. Together
        // with at least two lists, this shows that the later versions led to another read.
        QTRY_VERIFY(lists >= 2 && lists == kiosk.requestCount("/api/orders"));
        client.stopRealTimeSync();
        QCOMPARE(kiosk.maxInFlight("/api/orders"), 1);
        QCOMPARE(versions.count(), 3);
    }

    void aKioskWithoutTheChangeRouteIsPolled()
    {
        FakeKioskHttp kiosk;
        QVERIFY(kiosk.listen());
        // Only the order list has an answer, so the change request gets 404 and the 40 ms poll has
        // to bring the lists.
        kiosk.setAnswer("GET", "/api/orders", 200,
                        compact({kioskOrder("order_1", "pending", 2, 1)}));
        HttpClientService client;
        point(client, kiosk);
        client.setSyncIntervalMs(40);
        QSignalSpy failed(&client, &HttpClientService::changeWatchFailed);
        int lists = 0;

        client.startRealTimeSync([&lists](const QList<Order> &) { ++lists; });
        QTRY_VERIFY_WITH_TIMEOUT(lists >= 5, 10000);
        // Stopped before the checks, so that the counters compared below no longer move.
        client.stopRealTimeSync();
        QVERIFY(failed.count() > 0);
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("status 404"));
        // Asked again once a poll period, not in a loop; and a missing
        // route does not make the kiosk unreachable.
        QVERIFY2(kiosk.requestCount("/api/orders/changes") <= 2 * lists + 2,
                 qPrintable(QString::number(kiosk.requestCount("/api/orders/changes"))));
        QVERIFY(client.isKioskReachable());
    }
};

// Runs the tests with an event loop but without a GUI application, so no display is needed. The
// moc file is included after it because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
