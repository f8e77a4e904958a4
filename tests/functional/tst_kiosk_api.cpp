// The kiosk's HTTP API from outside, against the real program: a test
// network of network namespaces (a bridge, one namespace per host,
// 198.18.10.0/24) holds a kiosk at host 50, serving on its own port 8080 as
// in a shop, and a client at host 60, which is this program run again inside
// its namespace: there it runs the checks below as a black-box client over
// real TCP and reports them. The kiosk's data directory is seeded
// beforehand (catalogue with barcodes, promotions, 150 orders, its name).
// A second kiosk in the same namespace finds the port taken and says so
// (it tries again every 5 s). The client pairs first, with a code of the
// kiosk's console command, as an admin station, and then speaks TLS with
// its token, as a staff device does; the checks of connections as such
// (the discovery line, a broken handshake, a quiet connection) speak in
// the clear. Then a device at host 61 opens 1 000 idle
// connections to the kiosk and keeps them: the kiosk keeps at most 64 of
// them (its cap per address) and still answers the client at host 60.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "models/order.h"
#include "platform/clock.h"
#include "platform/open_files.h"
#include "services/database/database_service.h"
#include "support/paired_client.h"
#include "support/test_lan.h"
#include "support/test_process.h"
#include "support/tls_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velmo;
using test::killProcess;
using test::waitForLine;

namespace {

const char *const kRoleVariable = "VELMO_API_ROLE";
// Idle connections the hog opens from its one address.
constexpr int kHogConnections = 1000;
const char *const kKioskVariable = "VELMO_API_KIOSK";
// The pairing code a client pairs with.
const char *const kCodeVariable = "VELMO_API_CODE";
const QString kSubnet = QStringLiteral("198.18.10");
// Contains a letter outside ASCII, so discoveryLine also checks that the name keeps its encoding
// from the settings file to the socket.
const QString kKioskName = QStringLiteral("Borne réseau");

// ---- The client, run inside its namespace -------------------------------------

struct HttpAnswer
{
    // Stays 0 when the status line holds no number.
    int status = 0;
    // A repeated header keeps its last value.
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Builds the exact bytes of a request. A GET without further arguments has only the request line,
// Host and the blank line. Each line in extraHeaders must bring its own "\r\n", because the blank
// line follows directly.
QByteArray request(const QByteArray &method, const QByteArray &path,
                   const QByteArray &contentType = {}, const QByteArray &body = {},
                   const QByteArray &extraHeaders = {})
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: kiosk\r\n";
    if (!contentType.isEmpty())
        bytes += "Content-Type: " + contentType + "\r\n";
    // A POST or PUT without a body still declares a length of 0, so the "POST empty body" rows
    // send a complete request.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + extraHeaders + "\r\n" + body;
}

// The client's pairing: the certificate it pins and its token.
struct Trust
{
    QSslCertificate pinned;
    QByteArray token;
};
Trust g_trust;

// Pairs with the code of the environment, as an admin station.
bool pairWithTheKiosk()
{
    QNetworkAccessManager manager;
    const auto paired = test::pairWithCode(
        manager, QHostAddress(qEnvironmentVariable(kKioskVariable)), 8080,
        qEnvironmentVariable(kCodeVariable), DeviceRole::admin, QStringLiteral("black box"));
    if (!paired) {
        std::printf("the client could not pair with the kiosk\n");
        return false;
    }
    g_trust = {paired->certificate, paired->token.toLatin1()};
    return true;
}

// A connection to the kiosk's port, read with blocking calls: the server is
// another process. Over TLS pinned to the kiosk's certificate, each request
// head given the token, unless plain.
class Connection
{
public:
    explicit Connection(bool plain = false) : m_plain(plain) {}

    bool open()
    {
        if (m_plain) {
            m_socket.connectToHost(qEnvironmentVariable(kKioskVariable), 8080);
            return m_socket.waitForConnected(5000);
        }
        test::pinSocket(m_socket, g_trust.pinned);
        m_socket.connectToHostEncrypted(qEnvironmentVariable(kKioskVariable), 8080);
        return m_socket.waitForEncrypted(5000);
    }
    void send(QByteArray bytes)
    {
        if (!m_plain) {
            const QByteArray header = "Authorization: Bearer " + g_trust.token + "\r\n";
            const QByteArray line = " HTTP/1.1\r\n";
            for (qsizetype at = bytes.indexOf(line); at >= 0;
                 at = bytes.indexOf(line, at + line.size() + header.size()))
                bytes.insert(at + line.size(), header);
        }
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    std::optional<HttpAnswer> answer()
    {
        for (;;) {
            if (auto parsed = take())
                return parsed;
            if (!m_socket.waitForReadyRead(5000))
                return take();
            m_received += m_socket.readAll();
        }
    }
    // Everything until the kiosk closes the connection.
    QByteArray untilClosed(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                m_received += m_socket.readAll();
        }
        m_received += m_socket.readAll();
        return std::exchange(m_received, {});
    }
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    // Cuts one complete answer off the front of the received bytes. While the answer is incomplete
    // it returns nothing and leaves the buffer as it is, so it can be called again after each
    // read.
    std::optional<HttpAnswer> take()
    {
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        HttpAnswer answer;
        const QList<QByteArray> lines = m_received.left(end).split('\n');
        // "HTTP/1.1 404 Not Found" splits at the spaces, and the second part is the status.
        answer.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            answer.headers.insert(line.left(colon).trimmed().toLower(),
                                  line.mid(colon + 1).trimmed());
        }
        // The default of -1 marks an answer without a length. Such an answer is never returned, so
        // the checks depend on the kiosk declaring one.
        const qsizetype length = answer.headers.value("content-length", "-1").toLongLong();
        // The 4 stands for the blank line's "\r\n\r\n". With the head ending at 80 and a length of
        // 17, 101 bytes are needed; what follows stays for the next answer.
        if (length < 0 || m_received.size() < end + 4 + length)
            return std::nullopt;
        answer.body = m_received.mid(end + 4, length);
        m_received.remove(0, end + 4 + length);
        return answer;
    }

    bool m_plain = false;
    QSslSocket m_socket;
    QByteArray m_received;
};

// One request on a connection of its own, which ends when this function returns. Nothing is
// returned when the connection or the answer fails.
std::optional<HttpAnswer> exchange(const QByteArray &bytes)
{
    Connection connection;
    if (!connection.open())
        return std::nullopt;
    connection.send(bytes);
    return connection.answer();
}

// An order for two burgers at 4.5, 9 in total. The item itself carries no total;
// ordersAndStatistics expects the kiosk to list it with 2 × 4.5 = 9.
QByteArray orderBody(const QString &id)
{
    return QJsonDocument(QJsonObject{
                             {"id", id},
                             {"restaurantId", "restaurant_1"},
                             {"totalPrice", 9},
                             {"status", "pending"},
                             {"createdAt", "2026-12-15T12:00:00.000"},
                             {"kioskId", "kiosk_1"},
                             {"items", QJsonArray{QJsonObject{{"productId", "prod_b1"},
                                                              {"productName", "Burger"},
                                                              {"productPrice", 4.5},
                                                              {"quantity", 2}}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// Reduces an answer to something a row can state: the ids of a list in the order sent, or
// "type:id" for a single object, such as "product:prod_b1". A body that is not JSON gives ":" and
// so matches no expected value.
QStringList idsOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QStringList ids;
    if (document.isArray()) {
        for (const QJsonValue &entry : document.array())
            ids << entry[QStringLiteral("id")].toString();
    } else {
        ids << document[QStringLiteral("type")].toString() + u':' +
                   document[QStringLiteral("data")][QStringLiteral("id")].toString();
    }
    return ids;
}

class KioskApiChecks : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // exact, or "error" for any error object

        const QByteArray json = "application/json";
        const QByteArray error = "error";
        const QByteArray success = "{\"success\": true}";
        const QByteArray notAllowed = "{\"error\": \"Method not allowed\"}";
        const QByteArray notFound = "{\"error\": \"Not found\"}";
        QTest::newRow("DELETE") << request("DELETE", "/api/orders/order_s1") << 405 << notAllowed;
        QTest::newRow("OPTIONS (a preflight)") << request("OPTIONS", "/api/products", {}, {},
                                                          "Origin: http://198.18.10.77\r\n"
                                                          "Access-Control-Request-Method: POST\r\n")
                                               << 405 << notAllowed;
        QTest::newRow("GET unknown path") << request("GET", "/") << 404 << notFound;
        QTest::newRow("GET orders, unknown status")
            << request("GET", "/api/orders?status=done") << 500 << error;
        QTest::newRow("GET barcode without code")
            << request("GET", "/api/barcode") << 400
            << QByteArray("{\"error\": \"Barcode parameter required\"}");
        QTest::newRow("GET barcode, unknown")
            << request("GET", "/api/barcode?code=1234567890123") << 404
            << QByteArray("{\"error\": \"Barcode not found\"}");
        QTest::newRow("POST empty body") << request("POST", "/api/products", json) << 500 << error;
        QTest::newRow("POST empty body, unknown path")
            << request("POST", "/api/unknown", json) << 404 << notFound;
        QTest::newRow("POST menu sync")
            << request("POST", "/api/menu/sync", json, "{}") << 404 << notFound;
        QTest::newRow("POST order, id already stored")
            << request("POST", "/api/orders", json, orderBody("order_s1")) << 409 << error;
        QTest::newRow("PUT status, an escaped slash in the id")
            << request("PUT", "/api/orders/order_lan%2F..%2Forder_s0/status", json,
                       R"({"status": "completed"})")
            << 400 << error;
        QTest::newRow("POST order")
            << request("POST", "/api/orders", json, orderBody("order_lan")) << 200
            << QByteArray("{\"success\": true, \"orderId\": \"order_lan\"}");
        QTest::newRow("PUT status of an unknown order")
            << request("PUT", "/api/orders/order_none/status", json, R"({"status": "ready"})")
            << 404 << QByteArray(R"({"error": "Order not found"})");
        QTest::newRow("PUT status")
            << request("PUT", "/api/orders/order_lan/status", json, R"({"status": "ready"})") << 200
            << success;
        QTest::newRow("POST usage")
            << request("POST", "/api/promotions/usage", json, R"({"promotionId": "promo_code"})")
            << 200 << success;
        QTest::newRow("POST as text/plain, as a web page could")
            << request("POST", "/api/promotions/usage", "text/plain",
                       R"({"promotionId": "promo_code"})")
            << 415 << error;
        QTest::newRow("PUT without Content-Type")
            << request("PUT", "/api/orders/order_lan/status", {}, R"({"status": "pending"})") << 415
            << error;
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const auto answer = exchange(request);
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
        // Only the public menu's answers may be read by a page of any origin.
        const QByteArray target = request.left(request.indexOf('\r')).split(' ').value(1);
        const QByteArray path = target.split('?').value(0);
        const bool publicMenu =
            request.startsWith("GET ") && (path == "/api/categories" || path == "/api/products");
        QCOMPARE(answer->headers.value("access-control-allow-origin"),
                 publicMenu ? QByteArray("*") : QByteArray());
        if (body == "error") {
            QVERIFY2(answer->body.startsWith("{\"error\": \""), answer->body);
            QVERIFY(!QJsonDocument::fromJson(answer->body)["error"].toString().isEmpty());
        } else {
            QCOMPARE(answer->body, body);
        }
    }

    // What the writes above did, read back; and the seeded data.
    void listings_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("ids");
        // The drinks are seeded first but with position 2, so this order shows that the position
        // counts and not the order of saving.
        QTest::newRow("categories")
            << QByteArray("/api/categories") << QStringList{"cat_burgers", "cat_drinks"};
        // prod_b2 is listed although it is unavailable. The expected order follows the names
        // Atlas, Burger, Cola rather than the ids.
        QTest::newRow("products, all")
            << QByteArray("/api/products") << QStringList{"prod_b2", "prod_b1", "prod_d1"};
        // prod_b2 belongs to this category too, but the list of a single category leaves out
        // unavailable products.
        QTest::newRow("products of a category")
            << QByteArray("/api/products?categoryId=cat_burgers") << QStringList{"prod_b1"};
        // order_s0 is the only seeded order that is ready; order_lan was made ready by answers().
        QTest::newRow("ready orders, the posted one first")
            << QByteArray("/api/orders?status=ready") << QStringList{"order_lan", "order_s0"};
        QTest::newRow("product barcode")
            << QByteArray("/api/barcode?code=3000000000011") << QStringList{"product:prod_b1"};
        QTest::newRow("five characters: promotion code")
            << QByteArray("/api/barcode?code=ABCDE") << QStringList{"promotion:promo_code"};
        // The promotion is found by its barcode even though it is inactive.
        QTest::newRow("thirteen characters: inactive promotion")
            << QByteArray("/api/barcode?code=2000000000019")
            << QStringList{"promotion:promo_inactive"};
    }
    void listings()
    {
        QFETCH(QByteArray, path);
        QFETCH(QStringList, ids);
        const auto answer = exchange(request("GET", path));
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        // The lists are compared with their order, not as sets.
        QCOMPARE(idsOf(answer->body), ids);
    }

    void ordersAndStatistics()
    {
        const auto orders = exchange(request("GET", "/api/orders"));
        QVERIFY(orders);
        const QJsonArray list = QJsonDocument::fromJson(orders->body).array();
        // 151 orders are stored by now, 150 seeded and one posted; the list stops at 100.
        QCOMPARE(list.size(), 100);
        QCOMPARE(list[0]["id"].toString(), QStringLiteral("order_lan"));
        // The short number of the day: 150 seeded, then this one.
        QCOMPARE(list[0]["number"].toInt(), 151);
        QCOMPARE(list[0]["items"][0]["totalPrice"].toDouble(), 9.0);
        const auto usage = exchange(request("GET", "/api/promotions"));
        QVERIFY(usage);
        for (const QJsonValue &promotion : QJsonDocument::fromJson(usage->body).array()) {
            // answers() reported two uses, but the one sent as text/plain was refused, so one is
            // counted.
            if (promotion["id"].toString() == QLatin1String("promo_code"))
                QCOMPARE(promotion["usage_count"].toInt(), 1);
        }

        const auto statistics = exchange(request("GET", "/api/statistics"));
        QVERIFY(statistics);
        // The keys are picked from the raw text, because QJsonObject sorts its keys and would lose
        // the order in which the kiosk sent them.
        QStringList keys;
        for (const auto &match :
             QRegularExpression(QStringLiteral("\"(\\w+)\":")).globalMatch(statistics->body))
            keys << match.captured(1);
        QCOMPARE(keys, (QStringList{"todayRevenue", "todayOrders", "totalOrders", "totalRevenue",
                                    "pendingOrders", "preparingOrders", "readyOrders"}));
        const QJsonDocument figures = QJsonDocument::fromJson(statistics->body);
        // The figure equals the length of the list above, not the 151 orders stored.
        QCOMPARE(figures["totalOrders"].toInt(), 100);
    }

    void discoveryLine()
    {
        Connection connection(true);
        QVERIFY(connection.open());
        connection.send("VELMO_APP_DISCOVERY\n");
        QCOMPARE(QString::fromUtf8(connection.untilClosed(5000)),
                 QStringLiteral("VELMO_APP:KIOSK:") + kKioskName + u'\n');
    }

    void bodyLimits_data()
    {
        QTest::addColumn<bool>("afterARequest");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        const QByteArray post = "POST /api/products HTTP/1.1\r\nHost: k\r\n"
                                "Content-Type: application/json\r\n";
        // 1 MiB is 1048576 bytes, so this is the smallest length above it.
        QTest::newRow("over 1 MiB") << false << post + "Content-Length: 1048577\r\n\r\n" << 413;
        // A declared 700 MiB, of which not a byte is sent. The request before it shows that the
        // limit also holds for later requests on a connection.
        QTest::newRow("over 1 MiB, on a kept connection")
            << true << post + "Content-Length: 734003200\r\n\r\n"
            << 413;
        // A chunked body announces no length to compare with the limit, hence a status of its own.
        QTest::newRow("chunked") << false << post + "Transfer-Encoding: chunked\r\n\r\n" << 411;
    }
    void bodyLimits()
    {
        QFETCH(bool, afterARequest);
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        Connection connection;
        QVERIFY(connection.open());
        if (afterARequest) {
            connection.send(request("GET", "/api/categories"));
            const auto first = connection.answer();
            QVERIFY(first);
            QCOMPARE(first->status, 200);
        }
        // The header block alone: the answer must come without the body.
        connection.send(headers);
        // A kiosk that waited for the body would let this run into the 5 s limit and return
        // nothing.
        const auto answer = connection.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QVERIFY2(answer->body.startsWith("{\"error\": \""), answer->body);
        // After such a refusal the kiosk has to end the connection itself, even one that was kept
        // open before.
        connection.untilClosed(5000);
        QVERIFY(connection.isClosed());
    }

    void connections()
    {
        // Two connections the kiosk must end by itself: a request the HTTP
        // parser rejects, and one that keeps quiet (closed after 10 s).
        Connection garbage(true);
        QVERIFY(garbage.open());
        garbage.send(QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
        Connection quiet(true);
        QVERIFY(quiet.open());
        quiet.send("GET /api/categories HTTP/1.1\r\n");

        // Several requests on one kept connection.
        Connection kept;
        QVERIFY(kept.open());
        for (int i = 0; i < 3; ++i) {
            kept.send(request("GET", "/api/categories"));
            const auto answer = kept.answer();
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
        }
        // "Connection: close" is honoured.
        Connection closing;
        QVERIFY(closing.open());
        closing.send(request("GET", "/api/categories", {}, {}, "Connection: close\r\n"));
        const auto closed = closing.answer();
        QVERIFY(closed);
        QCOMPARE(closed->status, 200);
        closing.untilClosed(5000);
        QVERIFY(closing.isClosed());

        garbage.untilClosed(20000);
        QVERIFY(garbage.isClosed());
        quiet.untilClosed(20000);
        QVERIFY(quiet.isClosed());
        // The kiosk goes on serving.
        const auto after = exchange(request("GET", "/api/categories"));
        QVERIFY(after);
        QCOMPARE(after->status, 200);
    }

    void concurrentRequests()
    {
        // All send before any answer is read; each answer is its own.
        const QList<QByteArray> codes = {"3000000000011", "ABCDE", "2000000000019"};
        // Matches the codes by position: connection 7 asks for code 7 % 3 = 1, "ABCDE", and must
        // get the promotion with that code. An answer sent to the wrong connection would show as a
        // different id.
        const QStringList expected = {"product:prod_b1", "promotion:promo_code",
                                      "promotion:promo_inactive"};
        // Held by pointer, because a Connection contains a socket and can be neither copied nor
        // moved into the vector.
        std::vector<std::unique_ptr<Connection>> connections;
        // All 48 are open at once before the first request goes out.
        for (int i = 0; i < 48; ++i) {
            connections.push_back(std::make_unique<Connection>());
            QVERIFY(connections.back()->open());
        }
        for (int i = 0; i < 48; ++i)
            connections[i]->send(request("GET", "/api/barcode?code=" + codes[i % 3]));
        // Read in the order of opening, whatever order the kiosk answers in; answers that come
        // early wait in their sockets.
        for (int i = 0; i < 48; ++i) {
            const auto answer = connections[i]->answer();
            QVERIFY(answer);
            QCOMPARE(idsOf(answer->body), QStringList{expected[i % 3]});
        }
    }
};

// The kiosk's data as the shop left it: catalogue, promotions, 150 orders of
// today (the newest of them ready), and its name.
void seedKioskData(const QString &dataDir)
{
    // Writes straight into the file that the kiosk opens later, so this has to run before the
    // kiosk starts.
    DatabaseService db(dataDir + QStringLiteral("/restaurant_database.db"));
    db.saveCategory("cat_drinks", "Boissons", "Drinks", "مشروبات", 2);
    db.saveCategory("cat_burgers", "Burgers", "Burgers", "برغر", 1);
    db.saveProduct("prod_b1", "Burger", "Burger", "برغر", "", "", "", 4.5, "cat_burgers");
    db.saveProduct("prod_b2", "Atlas", "Atlas", "أطلس", "", "", "", 7, "cat_burgers");
    db.saveProduct("prod_d1", "Cola", "Cola", "كولا", "", "", "", 2.5, "cat_drinks");
    // Makes the list of all products and the list of the category differ.
    db.updateProductAvailability("prod_b2", false);
    // The barcode is written directly to the table, as the saveProduct calls above pass none.
    db.database().exec(
        QStringLiteral("UPDATE products SET barcode = '3000000000011' WHERE id = 'prod_b1'"));
    // Barcode and code are variants so that either can be null: promo_code has no barcode and can
    // be found by its code alone.
    const auto promotion = [](const QString &id, int active, const QVariant &barcode,
                              const QVariant &code) {
        return QVariantMap{{"id", id},
                           {"name", id},
                           {"description", "-"},
                           {"type", "percentage"},
                           {"value", 10.0},
                           {"start_date", "2026-01-01T00:00:00.000"},
                           {"end_date", "2030-12-31T00:00:00.000"},
                           {"is_active", active},
                           {"barcode", barcode},
                           {"code", code},
                           {"usage_count", 0},
                           {"created_at", "2026-01-01T00:00:00.000"},
                           {"updated_at", "2026-01-01T00:00:00.000"}};
    };
    db.createPromotion(promotion("promo_code", 1, QVariant(), "ABCDE"));
    db.createPromotion(promotion("promo_inactive", 0, "2000000000019", "ZZZZZ"));
    // Starting just after midnight puts the orders in the current day, as their numbers and the
    // day's statistics need. The clock moves on after each order, so their times differ.
    ManualClock clock(QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
    // From here storing an order and creating its time go by the same clock.
    Clock::setInstance(&clock);
    // Counts down, so that order_s0 is stored last and is the newest, and the only one that is
    // ready.
    for (int i = 149; i >= 0; --i) {
        Order order;
        order.id = QStringLiteral("order_s%1").arg(i);
        order.restaurantId = QStringLiteral("restaurant_1");
        order.status = i == 0 ? OrderStatus::ready : OrderStatus::pending;
        order.totalPrice = 4.5;
        order.createdAt = clock.now();
        order.items = {CartItem{Product::lineProduct("prod_b1", "Burger", 4.5), 1}};
        db.storeOrder(order);
        clock.advance(1);
    }
    // The clock is a local variable; the global pointer to it has to be cleared before this
    // function returns.
    Clock::setInstance(nullptr);

    // QSettings writes its changes at the latest when it is destroyed, here at the end of the
    // function, so the name is in the file when the kiosk starts.
    QSettings settings(dataDir + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("device/name"), kKioskName);
}

// The real program as a kiosk inside the namespace of `host`.
QProcess &startKiosk(test::TestLan &lan, int host, const QString &dataDir)
{
    return lan.run(host, QStringLiteral(VELMO_EXECUTABLE), {},
                   test::lanKioskEnvironment(QStringLiteral("kiosk-lan"), dataDir));
}

} // namespace

class TestKioskApi : public QObject
{
    Q_OBJECT

private slots:
    void blackBoxOnATestLan()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vka"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 60, 61});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir kioskData;
        QTemporaryDir otherData;
        QVERIFY(kioskData.isValid() && otherData.isValid());
        seedKioskData(kioskData.path());

        QProcess &kiosk = startKiosk(lan, 50, kioskData.path());
        QString kioskOutput;
        QCOMPARE(waitForLine(kiosk, QStringLiteral("Kiosk server started"), kioskOutput, 30000),
                 QStringLiteral("Kiosk server started on port 8080"));

        // A second kiosk on the same host finds the port taken, says so and
        // runs on, trying again.
        QProcess &second = startKiosk(lan, 50, otherData.path());
        QString secondOutput;
        const QString failure =
            waitForLine(second, QStringLiteral("Failed to start server: "), secondOutput, 30000);
        killProcess(second);
        QVERIFY2(failure.size() > QStringLiteral("Failed to start server: ").size(),
                 qPrintable(secondOutput));

        // The black-box client at host 60.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("client"));
        environment.insert(QString::fromLatin1(kKioskVariable), lan.address(50));
        environment.insert(
            QString::fromLatin1(kCodeVariable),
            test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskData.path()));
        QProcess &client = lan.run(60, QCoreApplication::applicationFilePath(), {}, environment,
                                   QProcess::MergedChannels);
        const bool ended = client.waitForFinished(50000);
        if (!ended)
            killProcess(client);
        const QString report = QString::fromUtf8(client.readAll());
        qInfo().noquote() << report.trimmed();
        QVERIFY2(ended, "the client did not finish");
        QVERIFY2(client.exitCode() == 0, "the client's checks failed (see above)");

        // 1 000 idle connections from one device: the kiosk keeps a few,
        // closes the rest at once, and answers another device all along.
        QProcessEnvironment hogEnvironment = environment;
        hogEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("hog"));
        QProcess &hog = lan.run(61, QCoreApplication::applicationFilePath(), {}, hogEnvironment,
                                QProcess::MergedChannels);
        QString hogOutput;
        const QString holding = waitForLine(hog, QStringLiteral("HOLDING"), hogOutput, 30000);
        QVERIFY2(!holding.isEmpty(), qPrintable(hogOutput));
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("HOLDING opened=(\\d+) kept=(\\d+)")).match(holding);
        QVERIFY2(counts.hasMatch(), qPrintable(holding));
        qInfo().noquote() << "idle connections from one device:" << holding;
        QCOMPARE(counts.captured(1).toInt(), kHogConnections);
        QVERIFY2(counts.captured(2).toInt() <= 64, qPrintable(holding));
        QProcessEnvironment probeEnvironment = environment;
        probeEnvironment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("probe"));
        probeEnvironment.insert(
            QString::fromLatin1(kCodeVariable),
            test::makePairingCode(QStringLiteral(VELMO_EXECUTABLE), kioskData.path()));
        QProcess &probe = lan.run(60, QCoreApplication::applicationFilePath(), {}, probeEnvironment,
                                  QProcess::MergedChannels);
        const bool probed = probe.waitForFinished(30000);
        const QString probeOutput = QString::fromUtf8(probe.readAll());
        qInfo().noquote() << probeOutput.trimmed();
        const bool hogStillThere = hog.state() == QProcess::Running;
        killProcess(hog);
        QVERIFY2(probed && probe.exitCode() == 0, qPrintable(probeOutput));
        QVERIFY2(hogStillThere, qPrintable(hogOutput + QString::fromUtf8(hog.readAll())));

        const bool kioskAlive = kiosk.state() == QProcess::Running;
        killProcess(kiosk);
        QVERIFY2(kioskAlive, qPrintable(kioskOutput + QString::fromUtf8(kiosk.readAll())));
    }
};

// The hog, at its own address: kHogConnections connections to the kiosk,
// opened all at once and never used; prints "HOLDING opened=<n> kept=<k>"
// once they are all connected (k: those the kiosk has not closed a moment
// later), then holds them until it is killed.
int runHog()
{
    open_files::raiseToHardLimit();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int connected = 0;
    for (int i = 0; i < kHogConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::connected, [&connected] { ++connected; });
        socket->connectToHost(qEnvironmentVariable(kKioskVariable), 8080);
        sockets.push_back(std::move(socket));
    }
    QDeadlineTimer deadline(20000);
    while (connected < kHogConnections && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The kiosk's refusals arrive at once; its kept ones stay until its
    // head time-out.
    QDeadlineTimer settle(2000);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto kept = std::count_if(sockets.begin(), sockets.end(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
    std::printf("HOLDING opened=%d kept=%d\n", connected, int(kept));
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
}

// The probe, another device: the kiosk answers it at once.
int runProbe()
{
    if (!pairWithTheKiosk())
        return 1;
    for (const QByteArray path : {"/api/categories", "/api/orders/open", "/api/orders"}) {
        QElapsedTimer timer;
        timer.start();
        const auto answer = exchange(request("GET", path));
        if (!answer || answer->status != 200) {
            std::printf("probe: %s not answered\n", path.constData());
            return 1;
        }
        std::printf("probe: %s answered in %lld ms\n", path.constData(),
                    qlonglong(timer.elapsed()));
    }
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("hog"))
        return runHog();
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("probe"))
        return runProbe();
    if (qEnvironmentVariable(kRoleVariable) == QLatin1String("client")) {
        if (!pairWithTheKiosk())
            return 1;
        KioskApiChecks checks;
        return QTest::qExec(&checks, QStringList{QCoreApplication::applicationFilePath()});
    }
    TestKioskApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kiosk_api.moc"
