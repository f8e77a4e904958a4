// The kiosk's HTTP server in-process, on 127.0.0.1 and a port of its own,
// over a real database file in a temporary directory. A raw socket client
// sends exact request bytes and reads the exact answers back: status line,
// headers and body, so the small answers are compared byte for byte. The
// fixture holds two categories, three products (one unavailable, each with
// a barcode), two promotions (an active one with a five-character code, an
// inactive one with a barcode and a code) and three orders.

#include "models/iso_time.h"
#include "models/order.h"
#include "models/promotion.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/kiosk_server.h"
#include "services/restaurant/restaurant_settings_store.h"
#include "support/paired_client.h"
#include "support/tls_client.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

using namespace velmo;

namespace {

// Local time on a Saturday, with no zone given. init() stores three orders from this moment on and
// moves the clock a minute after each, so a case begins at 11:03:00, that is kStart plus 180
// seconds. Expected times in the cases below are derived from that, and moving kStart or the steps
// in init() moves them too.
const QDateTime kStart(QDate(2026, 3, 14), QTime(11, 0));

// One parsed answer. Header names are lowered when parsed so that lookups such as "content-type"
// work however the server spells them, and a name sent twice keeps its last value because
// QMap::insert replaces.
struct HttpAnswer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// How the clients of a case reach the kiosk, as a paired staff device
// does: over TLS pinned to the kiosk's certificate, with the token of a
// paired admin device in every request. Set by init().
struct Trust
{
    QSslCertificate pinned;
    QByteArray token;
};
// Shared by every RawClient and read at the moment of connecting or sending, not when the client
// is built. While `pinned` is null a client falls back to speaking in the clear, so init() has to
// fill this before a case connects, and cleanup() empties it so that the next case cannot pin the
// certificate of a server that is gone.
Trust g_trust;

// A client on a socket of its own: writes bytes as given (each request
// head given the device's token), reads answers as they come, without
// blocking the event loop the server runs on. A plain client speaks in
// the clear and sends no token, as any host of the network can.
class RawClient
{
public:
    // The flag decides both things at once: a plain client neither encrypts nor adds the token.
    // The connection caps need such a client, because a connection closed before the handshake
    // would make an encrypted connectTo() fail instead of succeed and then close.
    explicit RawClient(bool plain = false) : m_plain(plain) {}

    // From `from` when given (another loopback address: another peer).
    bool connectTo(quint16 port, const QHostAddress &from = {})
    {
        // Answers are gathered here as the event loop delivers them, and takeAnswer() cuts
        // complete ones off the front. On an encrypted connection readyRead announces decrypted
        // bytes, so the same buffer serves both kinds of client. The lambda holds `this`, which is
        // sound because the socket is a member and the connection ends with it.
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        // Binding before connecting fixes the source address, which is what makes the server see a
        // different peer, for example 127.0.0.2. Port 0 leaves the choice of the local port to the
        // system.
        if (!from.isNull() && !m_socket.bind(from, 0))
            return false;
        if (secure()) {
            test::pinSocket(m_socket, g_trust.pinned);
            m_socket.connectToHostEncrypted(QHostAddress(QHostAddress::LocalHost).toString(), port);
            // The wait is for the end of the handshake, not for the connected state, which a TLS
            // socket reaches earlier. qWaitFor keeps the event loop running while it waits, and
            // the server in this process needs that loop to take the connection; a blocking
            // waitForEncrypted() would not give it that.
            return QTest::qWaitFor([this] { return m_socket.isEncrypted(); }, 5000);
        }
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    // Returns as soon as the bytes are queued in the socket; they travel once the event loop runs,
    // usually inside the following answer() or waitClosed(). Several clients can therefore all
    // have sent before the first answer is read.
    void send(const QByteArray &bytes) { m_socket.write(secure() ? withToken(bytes) : bytes); }

    // The next complete answer, or nullopt when none came within the time.
    std::optional<HttpAnswer> answer(int timeoutMs = 5000)
    {
        std::optional<HttpAnswer> parsed;
        // The predicate consumes what it finds: a successful takeAnswer() removes the answer from
        // the buffer. qWaitFor stops at the first true result, so exactly one answer is taken per
        // call, and a second pipelined answer stays for the next call.
        const bool came =
            QTest::qWaitFor([&] { return (parsed = takeAnswer()).has_value(); }, timeoutMs);
        return came ? parsed : std::nullopt;
    }

    // Everything received so far, taken.
    QByteArray takeReceived() { return std::exchange(m_received, {}); }
    // Looks without taking, for the cases that check that nothing has arrived yet. takeReceived()
    // is the one that empties the buffer, for answers that are not HTTP and that takeAnswer()
    // could not cut out.
    const QByteArray &received() const { return m_received; }

    bool waitClosed(int timeoutMs = 5000)
    {
        // The unconnected state comes after the peer has closed and the buffered data has been
        // read, so bytes sent just before the closing are already in m_received when this returns
        // true.
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    std::optional<HttpAnswer> takeAnswer()
    {
        // Nothing is removed from the buffer until the head and the body are both there, so this
        // may be called again on the same partial answer as more bytes come. The blank line that
        // ends the head is the first thing waited for.
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        HttpAnswer answer;
        const QList<QByteArray> lines = m_received.left(end).split('\n');
        // The status line "HTTP/1.1 404 Not Found" split at spaces gives "404" as its second part.
        // value() yields an empty part on a malformed line, which becomes status 0 and then fails
        // the comparison in the case rather than stopping the program.
        answer.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            // Split at the first colon only, so a value that holds colons itself stays whole.
            // Trimming the line also drops the carriage return that splitting at the line feed
            // leaves behind.
            const qsizetype colon = line.indexOf(':');
            answer.headers.insert(line.left(colon).trimmed().toLower(),
                                  line.mid(colon + 1).trimmed());
        }
        // An answer without Content-Length gives -1 here and is never taken as complete, so the
        // waiting case sees no answer. With a length of 17, as for {"success": true}, and a head
        // that ends at offset 60, the buffer must hold 60 + 4 + 17 = 81 bytes before the answer is
        // cut out.
        const qsizetype length = answer.headers.value("content-length", "-1").toLongLong();
        if (length < 0 || m_received.size() < end + 4 + length)
            return std::nullopt;
        answer.body = m_received.mid(end + 4, length);
        // Only this answer's bytes go. What follows belongs to the next answer on the connection,
        // which the cases with pipelined requests read with a second call.
        m_received.remove(0, end + 4 + length);
        return answer;
    }

    // Needs a pinned certificate as well as the flag, so a default client also speaks in the clear
    // while g_trust is empty.
    bool secure() const { return !m_plain && !g_trust.pinned.isNull(); }

    // The token after the request line of every request head in the bytes.
    static QByteArray withToken(QByteArray bytes)
    {
        // Works on the bytes of one send() call: the header is inserted wherever a whole
        // request-line ending stands in them. Pieces without one, such as the parts of the
        // discovery line or a single dribbled "a", pass through unchanged. A head sent in pieces
        // gets its token only if the first piece contains the version and its line break.
        const QByteArray header = "Authorization: Bearer " + g_trust.token + "\r\n";
        for (const char *version : {" HTTP/1.1\r\n", " HTTP/1.0\r\n"}) {
            const QByteArray line(version);
            // The search goes on behind the inserted header, so several requests in one send()
            // each get a token. Both versions are looked for in turn because the connection cases
            // mix HTTP/1.0 and HTTP/1.1.
            for (qsizetype at = bytes.indexOf(line); at >= 0;
                 at = bytes.indexOf(line, at + line.size() + header.size())) {
                bytes.insert(at + line.size(), header);
            }
        }
        return bytes;
    }

    bool m_plain = false;
    QSslSocket m_socket;
    QByteArray m_received;
};

// Builds a whole request as the bytes to send; the token is added later by RawClient::send().
// `extraHeaders` is pasted directly before the blank line, so each header in it must end with its
// own line break, as "Connection: close\r\n" does.
QByteArray request(const QByteArray &method, const QByteArray &path,
                   const QByteArray &contentType = {}, const QByteArray &body = {},
                   const QByteArray &extraHeaders = {})
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: kiosk\r\n";
    if (!contentType.isEmpty())
        bytes += "Content-Type: " + contentType + "\r\n";
    // POST and PUT carry a length even with an empty body, giving "Content-Length: 0". Without it
    // the empty-body rows would test a missing length instead of an empty body. A DELETE with a
    // body gets one too, because the body is not empty.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + extraHeaders + "\r\n" + body;
}

// One line of two at 6.25, which makes the total of 12.5. The creation time is 11:00 while the
// clock of a case stands at 11:03, and that difference lets postedOrderIsStored() tell the time of
// storing from the posted one. The compact form has no spaces after colons; the row with an
// unknown status relies only on the quoted word "pending" being there to replace.
QByteArray orderBody(const QString &id)
{
    return QJsonDocument(QJsonObject{
                             {"id", id},
                             {"restaurantId", "restaurant_1"},
                             {"totalPrice", 12.5},
                             {"status", "pending"},
                             {"createdAt", "2026-03-14T11:00:00.000"},
                             {"kioskId", QJsonValue::Null},
                             {"items", QJsonArray{QJsonObject{{"productId", "prod_b1"},
                                                              {"productName", "Burger"},
                                                              {"productPrice", 6.25},
                                                              {"quantity", 2}}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// The time comes from the shared clock, so the case sets or advances the clock before calling
// this. That is how orders are placed on certain days and in certain hours.
Order makeOrder(const QString &id, OrderStatus status, double total)
{
    Order order;
    order.id = id;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.totalPrice = total;
    order.status = status;
    order.createdAt = Clock::instance().now();
    order.kioskId = QStringLiteral("kiosk_1");
    // Half the total on a line of quantity 2, so that line and total agree: a total of 20 gives a
    // price of 10 twice. Cases that care about products replace `items` afterwards.
    Product product =
        Product::lineProduct(QStringLiteral("prod_b1"), QStringLiteral("Burger"), total / 2);
    order.items = {CartItem{product, 2}};
    return order;
}

// A promotion as the database row names its columns. The same map serves two ways: handed directly
// to createPromotion(), and turned into JSON for a POST, where an empty QVariant becomes null. The
// name repeats the id, which the cases for refused updates use to see that a row kept its name.
QVariantMap promotionRow(const QString &id, bool active, const QVariant &barcode,
                         const QVariant &code, const QString &createdAt)
{
    return {{"id", id},
            {"name", id},
            {"description", "-"},
            {"type", "percentage"},
            {"value", 10.0},
            {"product_id", QVariant()},
            {"category_id", QVariant()},
            {"start_date", "2026-01-01T00:00:00.000"},
            {"end_date", "2026-12-31T00:00:00.000"},
            {"is_active", active ? 1 : 0},
            {"barcode", barcode},
            {"qr_code", QVariant()},
            {"code", code},
            {"usage_limit", QVariant()},
            {"usage_count", 0},
            {"created_at", createdAt},
            {"updated_at", createdAt}};
}

// The ids an answer lists: of each element of an array, or "type:id" of a
// barcode answer.
QStringList answerIds(const QByteArray &body)
{
    // Anything that is not an array goes through the second branch. An error object or unreadable
    // text gives the single entry ":", which differs from an empty list, so an error answer cannot
    // pass where a case expects no results.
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

} // namespace

// Qt Test calls the private slots in the order declared here and fills a table from the slot with
// the suffix _data where there is one. init() and cleanup() run around each row, not just each
// function, so every row has a fresh directory, database and server and may change them freely.
class TestKioskServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routeAnswers_data();
    void routeAnswers();
    void promotionChanges_data();
    void promotionChanges();
    void listings_data();
    void listings();
    void ordersCarryTheirNumber();
    void postedOrderIsStored();
    void statisticsCountTheNewestHundred();
    void periodStarts_data();
    void periodStarts();
    void periodFigures();
    void postedPromotionGetsItsTypedCode();
    void orderRanges_data();
    void orderRanges();
    void orderRangeIsNotLimited();
    void keptAnswersFollowEveryWrite();
    void discoveryLine_data();
    void discoveryLine();
    void oversizedBodiesAreRefusedUnread_data();
    void oversizedBodiesAreRefusedUnread();
    void menuChanges_data();
    void menuChanges();
    void picturesStoredAndServed_data();
    void picturesStoredAndServed();
    void pictureRequestsRefused_data();
    void pictureRequestsRefused();
    void connectionHandling();
    void concurrentRequests();
    void secondServerOnTheSamePortFails();

    void changesAnsweredAtOnce_data();
    void changesAnsweredAtOnce();
    void changesHeldUntilOrdersChange_data();
    void changesHeldUntilOrdersChange();
    void changesHeldUntilTheCap();
    void heldConnectionOutlivesTheIdleTimeOut();
    void heldConnectionsInOrderAndClosing();

    // Threads, limits, pictures' bounds.
    void aSlowReportDelaysNoOtherRequest();
    void writesOfEveryConnectionReleaseHeldRequests();
    void keptAnswersFollowOtherConnections();
    void connectionsCappedInAllAndPerPeer();
    void requestHeadsHaveADeadline();
    void picturesFolderQuota();
    void uploadsRefusedWhileTheDiskIsNearlyFull();
    void unusedPicturesRemoved();
    void orderIdsFromTheEncodedPath_data();
    void orderIdsFromTheEncodedPath();
    void linesCrossedOff_data();
    void linesCrossedOff();
    void reprintQueuesACopy_data();
    void reprintQueuesACopy();
    void aTakenPortIsTriedAgain();
    void acceptingResumesAfterRunningOutOfFiles();

private:
    // Opens a connection for a single request and drops it afterwards. Cases about keeping,
    // holding or sharing a connection use RawClient themselves.
    std::optional<HttpAnswer> exchange(const QByteArray &bytes);

    // Declared so that members are destroyed in the reverse order of their dependence: the server
    // first, then the database it refers to, then the clock and last the directory with the files.
    // cleanup() follows the same order explicitly.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<KioskServer> m_server;
};

void TestKioskServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the settings at a file in the temporary directory, before anything reads them. The
    // server, the device name and the restaurant details of a case are then kept apart from the
    // settings of the machine and of other cases.
    SettingsStore::instance().reopen(m_dir->filePath(QStringLiteral("settings.ini")));
    m_clock = std::make_unique<ManualClock>(kStart);
    // The clock goes in before the database opens and the first orders are stored, because
    // creation times and the numbering of orders by day follow it. setInstance() gets a bare
    // pointer; m_clock keeps the ownership.
    Clock::setInstance(m_clock.get());
    m_database = std::make_unique<DatabaseService>(m_dir->filePath(QStringLiteral("velmo.db")));

    DatabaseService &db = *m_database;
    // Saved in the reverse of their sort order, so the listing can only give cat_burgers first by
    // sorting on the last argument and not by the order of insertion.
    db.saveCategory("cat_drinks", "Boissons", "Drinks", "مشروبات", 2);
    db.saveCategory("cat_burgers", "Burgers", "Burgers", "برغر", 1);
    db.saveProduct("prod_b1", "Burger", "Burger", "برغر", "", "", "", 6.25, "cat_burgers");
    db.saveProduct("prod_b2", "Atlas", "Atlas", "أطلس", "", "", "", 7, "cat_burgers");
    db.saveProduct("prod_d1", "Cola", "Cola", "كولا", "", "", "", 2.5, "cat_drinks");
    // Leaves one product that exists but is hidden, for the cases that tell the full product list,
    // the list of a category and the barcode lookup apart.
    db.updateProductAvailability("prod_b2", false);
    // Written with SQL because the saveProduct() calls above set no barcode. "55555" has five
    // characters on purpose: a promotion's typed code has five as well, and the lookup has to
    // decide between the two.
    for (const auto &[id, barcode] :
         {std::pair{"prod_b1", "3000000000011"}, std::pair{"prod_b2", "3000000000028"},
          std::pair{"prod_d1", "55555"}}) {
        db.database()
            .prepare(QStringLiteral("UPDATE products SET barcode = ? WHERE id = ?"))
            .bind(1, QString::fromLatin1(barcode))
            .bind(2, QString::fromLatin1(id))
            .run();
    }
    // Created in March on two successive days, so "newest first" puts promo_inactive ahead of
    // promo_code. Only the inactive one has a barcode and only the active one a code that should
    // be found, which lets the barcode cases tell which field matched.
    db.createPromotion(
        promotionRow("promo_code", true, QVariant(), "ABCDE", "2026-03-01T10:00:00.000"));
    db.createPromotion(
        promotionRow("promo_inactive", false, "2000000000019", "ZZZZZ", "2026-03-02T10:00:00.000"));
    db.storeOrder(makeOrder("order_1", OrderStatus::pending, 10));
    // advance() counts in milliseconds, so this is one minute. The orders land at 11:00, 11:01 and
    // 11:02, and the last step leaves the clock at 11:03, later than every stored order. An order
    // posted in a case is then the newest without further help.
    m_clock->advance(60'000);
    db.storeOrder(makeOrder("order_2", OrderStatus::ready, 20));
    m_clock->advance(60'000);
    db.storeOrder(makeOrder("order_3", OrderStatus::ready, 30));
    m_clock->advance(60'000);

    m_server = std::make_unique<KioskServer>(db);
    m_server->setDeviceId(QStringLiteral("kiosk-entrance"));
    m_server->setPicturesDirectory(m_dir->filePath(QStringLiteral("pictures")));
    // Port 0 lets the system choose a free one, so several runs on a machine do not collide. The
    // real number is read back with serverPort().
    QVERIFY(m_server->startServer(QHostAddress::LocalHost, 0));
    QVERIFY(m_server->serverPort() != 0);
    // Read after the start, from the running server. The certificate is set before the token is
    // made, and both have to be in place before the first RawClient connects.
    g_trust.pinned = m_server->certificate().certificate();
    g_trust.token = test::pairDirectly(*m_server, DeviceRole::admin).token.toLatin1();
    QVERIFY(!g_trust.pinned.isNull());
}

// The order matters. The server refers to the database and goes first; the shared clock pointer is
// cleared before the clock it points to is destroyed; and the settings leave the temporary file
// before its directory is removed.
void TestKioskServer::cleanup()
{
    g_trust = Trust();
    m_server.reset();
    m_database.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
    SettingsStore::instance().reopen();
    m_dir.reset();
}

// Gives nullopt both when the connection fails and when no complete answer comes within the
// default five seconds. The client dies on return and closes the connection, even if the server
// meant to keep it open.
std::optional<HttpAnswer> TestKioskServer::exchange(const QByteArray &bytes)
{
    RawClient client;
    if (!client.connectTo(m_server->serverPort()))
        return std::nullopt;
    client.send(bytes);
    return client.answer();
}

// One table for the plain request and answer pairs, grouped as refused methods, GET, POST, PUT and
// content types. What the status says differs by kind: 400 for values that are readable but not
// allowed, 500 for bodies that cannot be read in the expected form, 404 for unknown paths and ids,
// and 415 before the body is looked at.
void TestKioskServer::routeAnswers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // The exact body; "{\"error\": …}" when only an error object is expected;
    // a text ending in "…" is the start of the body.
    QTest::addColumn<QByteArray>("body");

    const QByteArray json = "application/json";
    const QByteArray anyError = "{\"error\": …}";
    const QByteArray success = "{\"success\": true}";
    const QByteArray notAllowed = "{\"error\": \"Method not allowed\"}";
    const QByteArray notFound = "{\"error\": \"Not found\"}";

    // The method is judged before the path: PATCH on an unknown path answers 405 and not 404. HEAD
    // is refused as well, with a body in its answer, which is why the exact text can be compared
    // for it.
    QTest::newRow("DELETE") << request("DELETE", "/api/orders") << 405 << notAllowed;
    QTest::newRow("OPTIONS") << request("OPTIONS", "/api/products") << 405 << notAllowed;
    QTest::newRow("PATCH, unknown path") << request("PATCH", "/nothing") << 405 << notAllowed;
    QTest::newRow("HEAD") << request("HEAD", "/api/categories") << 405 << notAllowed;
    QTest::newRow("GET unknown path") << request("GET", "/api/menu") << 404 << notFound;
    QTest::newRow("GET path with trailing slash")
        << request("GET", "/api/orders/") << 404 << notFound;
    // An unknown order status is a 500 while an unknown statistics period is a 400. Clients may
    // depend on either number, so the rows pin them as they are. Both comparisons are
    // case-sensitive, as "Ready" and "Today" show.
    QTest::newRow("GET orders, unknown status")
        << request("GET", "/api/orders?status=cooking") << 500 << anyError;
    QTest::newRow("GET orders, status in other case")
        << request("GET", "/api/orders?status=Ready") << 500 << anyError;
    QTest::newRow("GET statistics, unknown period")
        << request("GET", "/api/statistics?period=year") << 400 << anyError;
    QTest::newRow("GET statistics, period in other case")
        << request("GET", "/api/statistics?period=Today") << 400 << anyError;
    QTest::newRow("GET statistics, empty period")
        << request("GET", "/api/statistics?period=") << 400 << anyError;
    QTest::newRow("GET orders, unreadable from")
        << request("GET", "/api/orders?from=yesterday") << 400 << anyError;
    // The 30th of February has the right form but is no date, so reading by pattern alone is not
    // enough. The valid `from` beside it shows that one bad bound refuses the whole request.
    QTest::newRow("GET orders, impossible to")
        << request("GET", "/api/orders?from=2026-03-14&to=2026-02-30T10:00:00") << 400 << anyError;
    QTest::newRow("GET orders, empty to") << request("GET", "/api/orders?to=") << 400 << anyError;
    // A reversed range is refused, whereas equal bounds are a valid, empty range;
    // orderRanges_data() has the row for that.
    QTest::newRow("GET orders, from after to")
        << request("GET", "/api/orders?from=2026-03-15&to=2026-03-14") << 400 << anyError;
    QTest::newRow("GET barcode without code")
        << request("GET", "/api/barcode") << 400
        << QByteArray("{\"error\": \"Barcode parameter required\"}");
    QTest::newRow("GET barcode, nothing found")
        << request("GET", "/api/barcode?code=0000000000000") << 404
        << QByteArray("{\"error\": \"Barcode not found\"}");
    // The barcode belongs to prod_b2, which exists but is switched off, and the answer is the same
    // as for a code nobody has.
    QTest::newRow("GET barcode of an unavailable product")
        << request("GET", "/api/barcode?code=3000000000028") << 404
        << QByteArray("{\"error\": \"Barcode not found\"}");
    // The typed code of an inactive promotion is not found, though its barcode is: listings_data()
    // expects promo_inactive for 2000000000019. The two lookups treat the active flag differently.
    QTest::newRow("GET barcode, code of an inactive promotion")
        << request("GET", "/api/barcode?code=ZZZZZ") << 404
        << QByteArray("{\"error\": \"Barcode not found\"}");

    QTest::newRow("POST empty body") << request("POST", "/api/orders", json) << 500 << anyError;
    // Compared with the row before it, this shows that the path is looked up before the body is
    // read: the same empty body gives 404 here and 500 on a known path.
    QTest::newRow("POST empty body, unknown path")
        << request("POST", "/api/nothing", json) << 404 << notFound;
    QTest::newRow("POST invalid JSON")
        << request("POST", "/api/categories", json, "{\"id\": ") << 500 << anyError;
    // The two bytes cannot occur in UTF-8. The body has to be refused, not repaired with
    // replacement characters, which would lead to a lookup under an altered id.
    QTest::newRow("POST malformed UTF-8")
        << request("POST", "/api/promotions/usage", json, "{\"promotionId\": \"\xff\xfe\"}") << 500
        << anyError;
    QTest::newRow("POST an array body")
        << request("POST", "/api/categories", json, "[]") << 500 << anyError;
    QTest::newRow("POST menu sync")
        << request("POST", "/api/menu/sync", json, "{}") << 404 << notFound;
    // JSON has one number type, so 1.5 arrives as a valid number. It is refused instead of being
    // cut to 1.
    QTest::newRow("POST category, fractional sortOrder")
        << request("POST", "/api/categories", json,
                   R"({"id":"cat_x","nameFr":"X","nameEn":"X","nameAr":"X","sortOrder":1.5})")
        << 500 << anyError;
    QTest::newRow("POST new category without its French name")
        << request("POST", "/api/categories", json,
                   R"({"id":"cat_x","nameEn":"X","nameAr":"X","sortOrder":1})")
        << 400 << anyError;
    QTest::newRow("POST new product without a price")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_x","nameFr":"X","categoryId":"cat_drinks"})")
        << 400 << anyError;
    QTest::newRow("POST product, negative price")
        << request("POST", "/api/products", json, R"({"id":"prod_burger","price":-1})") << 400
        << anyError;
    // A complete body under a new id creates the category. The same body with another spelling of
    // the content type follows, to show that letter case and a charset parameter do not matter.
    QTest::newRow("POST category")
        << request("POST", "/api/categories", json,
                   R"({"id":"cat_x","nameFr":"X","nameEn":"X","nameAr":"X","sortOrder":3})")
        << 200 << success;
    QTest::newRow("POST category, JSON with charset")
        << request("POST", "/api/categories", "Application/JSON; charset=utf-8",
                   R"({"id":"cat_x","nameFr":"X","nameEn":"X","nameAr":"X","sortOrder":3})")
        << 200 << success;
    QTest::newRow("POST product, integer price")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_x","nameFr":"X","nameEn":"X","nameAr":"X","descriptionFr":"",)"
                   R"("descriptionEn":"","descriptionAr":"","price":3,"categoryId":"cat_drinks"})")
        << 200 << success;
    QTest::newRow("POST product, price as text")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_x","nameFr":"X","nameEn":"X","nameAr":"X","descriptionFr":"",)"
                   R"("descriptionEn":"","descriptionAr":"","price":"3","categoryId":"c"})")
        << 400 << anyError;
    // prod_b1 is already stored, and the body names just the id and two fields. A change to an
    // existing product may leave out what a new one must bring, such as the name and the price
    // that the earlier rows miss.
    QTest::newRow("POST product, option groups and allergens")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_b1","optionGroups":[{"id":"size","nameFr":"Taille",)"
                   R"("minChoices":1,"maxChoices":1,"options":[{"id":"l","nameFr":"Grand",)"
                   R"("priceDelta":50,"isDefault":true}]}],"allergens":{"gluten":"contains"}})")
        << 200 << success;
    QTest::newRow("POST product, option groups not a list")
        << request("POST", "/api/products", json, R"({"id":"prod_b1","optionGroups":{}})") << 400
        << anyError;
    // At least two choices and at most one cannot both hold, so the group is refused even though
    // each number is valid by itself.
    QTest::newRow("POST product, a group of min above max")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_b1","optionGroups":[{"id":"g","nameFr":"G",)"
                   R"("minChoices":2,"maxChoices":1,"options":[]}]})")
        << 400 << anyError;
    QTest::newRow("POST product, an unknown allergen")
        << request("POST", "/api/products", json,
                   R"({"id":"prod_b1","allergens":{"chocolate":"contains"}})")
        << 400 << anyError;
    // Another order under a stored id: a conflict, never a second order.
    QTest::newRow("POST order, id already stored")
        << request("POST", "/api/orders", json, orderBody("order_1")) << 409 << anyError;
    QTest::newRow("POST order, unknown status")
        << request("POST", "/api/orders", json,
                   orderBody("order_x").replace("\"pending\"", "\"lost\""))
        << 400 << anyError;
    QTest::newRow("POST order") << request("POST", "/api/orders", json, orderBody("order_new"))
                                << 200
                                << QByteArray("{\"success\": true, \"orderId\": \"order_new\"}");
    // The id contains quotes and a backslash, so the answer has to escape them again to stay valid
    // JSON. Such an id can be posted, though the PUT route by id accepts a narrower set of
    // characters, as orderIdsFromTheEncodedPath_data() shows.
    QTest::newRow("POST order, id needing escapes")
        << request("POST", "/api/orders", json, orderBody("order_\"q\"\\")) << 200
        << QByteArray(R"({"success": true, "orderId": "order_\"q\"\\"})");
    // Counting a use of a promotion that is not there succeeds without doing anything, in contrast
    // to the update, switch and delete routes, which answer 404 for an unknown id.
    QTest::newRow("POST promotion usage, unknown id")
        << request("POST", "/api/promotions/usage", json, R"({"promotionId":"promo_none"})") << 200
        << success;
    // 2000000000019 is the barcode of promo_inactive. A second promotion with it is refused even
    // though the first one is switched off.
    QTest::newRow("POST promotion, duplicate barcode")
        << request("POST", "/api/promotions", json,
                   QJsonDocument(QJsonObject::fromVariantMap(
                                     promotionRow("promo_x", true, "2000000000019", QVariant(),
                                                  "2026-03-03T10:00:00.000")))
                       .toJson(QJsonDocument::Compact))
        << 400 << anyError;

    // The body is checked only by its start, since the rest contains a code and QR content drawn
    // by the kiosk. routeAnswers() picks this row out by its name and compares the stored
    // promotion field by field, so renaming the row would drop that check.
    QTest::newRow("POST promotion")
        << request("POST", "/api/promotions", json,
                   QJsonDocument(QJsonObject::fromVariantMap(
                                     promotionRow("promo_x", true, "2000000000026", QVariant(),
                                                  "2026-03-03T10:00:00.000")))
                       .toJson(QJsonDocument::Compact))
        << 200 << QByteArray("{\"success\": true, \"promotion\": {…");

    QTest::newRow("PUT unknown order's status")
        << request("PUT", "/api/orders/order_missing/status", json, R"({"status": "ready"})") << 404
        << QByteArray("{\"error\": \"Order not found\"}");
    QTest::newRow("PUT unknown status name")
        << request("PUT", "/api/orders/order_1/status", json, R"({"status": "cooking"})") << 500
        << anyError;
    QTest::newRow("PUT status as a number")
        << request("PUT", "/api/orders/order_1/status", json, R"({"status": 2})") << 500
        << anyError;
    // Only the last part of the path differs from the real route, so the order exists and the body
    // is valid; the 404 is for the path alone.
    QTest::newRow("PUT other path")
        << request("PUT", "/api/orders/order_1/state", json, R"({"status": "ready"})") << 404
        << notFound;
    QTest::newRow("PUT empty body")
        << request("PUT", "/api/orders/order_1/status", json) << 500 << anyError;

    // Writes that a web page of another origin could send without preflight.
    QTest::newRow("POST as text/plain")
        << request("POST", "/api/promotions/usage", "text/plain", R"({"promotionId":"promo_code"})")
        << 415 << anyError;
    QTest::newRow("POST as form") << request("POST", "/api/products",
                                             "application/x-www-form-urlencoded", "a=b")
                                  << 415 << anyError;
    QTest::newRow("POST without Content-Type")
        << request("POST", "/api/orders", {}, orderBody("order_y")) << 415 << anyError;
    QTest::newRow("PUT as text/plain")
        << request("PUT", "/api/orders/order_1/status", "text/plain", R"({"status": "ready"})")
        << 415 << anyError;
    // "application/jsonp" begins with the accepted type, so a comparison by prefix would let it
    // through.
    QTest::newRow("POST as a JSON look-alike")
        << request("POST", "/api/orders", "application/jsonp", orderBody("order_z")) << 415
        << anyError;
}

void TestKioskServer::routeAnswers()
{
    // These names hide the helper functions and columns of the same name inside the body:
    // `request` is the row's bytes here, not the function that builds them.
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const auto answer = exchange(request);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    // Only the public menu's answers may be read by a page of any origin.
    const QByteArray target = request.left(request.indexOf('\r')).split(' ').value(1);
    // Worked out from the request itself: the text up to the first carriage return, its second
    // word, and of that the part before the question mark. GET is required too, so a POST to
    // /api/categories gets no such header even when it succeeds.
    const bool publicMenu =
        request.startsWith("GET ") && (target.split('?').value(0) == "/api/categories" ||
                                       target.split('?').value(0) == "/api/products");
    QCOMPARE(answer->headers.value("access-control-allow-origin"),
             publicMenu ? QByteArray("*") : QByteArray());
    // The placeholder is compared as a whole text, before the check for a trailing "…", which it
    // does not end with. The body has to start as an error object, parse as JSON and contain a
    // message that is not empty.
    if (body == "{\"error\": …}") {
        QVERIFY2(answer->body.startsWith("{\"error\": \""), answer->body);
        const QJsonDocument error = QJsonDocument::fromJson(answer->body);
        QVERIFY2(!error[QStringLiteral("error")].toString().isEmpty(), answer->body);
    } else if (body.endsWith("…")) {
        // The ellipsis takes three bytes in UTF-8, so the length to cut is taken from the
        // character itself and not written as 1.
        QVERIFY2(answer->body.startsWith(body.chopped(QByteArray("…").size())), answer->body);
    } else {
        QCOMPARE(answer->body, body);
    }

    // A promotion posted in its row form is stored as it was sent, with the
    // five-digit code the kiosk drew, and answered as stored.
    if (QTest::currentDataTag() == QLatin1String("POST promotion")) {
        // Looked up by barcode because the other identifying values are made by the kiosk. The
        // expected promotion is built from the row that was sent, then given the drawn code and QR
        // content, so that the final comparison covers all the remaining fields exactly.
        const auto stored = m_database->getPromotionByBarcode("2000000000026");
        QVERIFY(stored);
        Promotion expected = Promotion::fromMap(
            promotionRow("promo_x", true, "2000000000026", QVariant(), "2026-03-03T10:00:00.000"));
        const Promotion storedPromotion = Promotion::fromMap(*stored);
        QVERIFY(storedPromotion.code && storedPromotion.code->size() == 5);
        expected.code = storedPromotion.code;
        // Sent without QR content: the kiosk gives it its own.
        QVERIFY(storedPromotion.qrCode &&
                storedPromotion.qrCode->startsWith(QLatin1String("PROMO:promo_x:")));
        expected.qrCode = storedPromotion.qrCode;
        QCOMPARE(storedPromotion, expected);
        const QJsonObject answered =
            QJsonDocument::fromJson(answer->body)[QStringLiteral("promotion")].toObject();
        QCOMPARE(Promotion::fromJson(answered), expected);
    }

    // Refused writes leave the data as it was.
    if (status != 200) {
        // The stored list is newest first: its first entry is order_3, ready, and its last is
        // order_1, pending, which the refused PUT rows aim at. The counts would show an order or
        // category created in spite of the error, and the use count one for promo_code from the
        // refused text/plain row.
        QCOMPARE(m_database->getOrders().size(), 3);
        QCOMPARE(m_database->getOrders().constFirst().status, OrderStatus::ready);
        QCOMPARE(m_database->getOrders().constLast().status, OrderStatus::pending);
        QCOMPARE(m_database->getCategories().size(), 2);
        QCOMPARE(m_database->getPromotion("promo_code")->value("usage_count").toInt(), 0);
    }
}

// The admin station's promotion writes. The kiosk's own use count (5 here),
// codes, switch and creation time survive an update whatever the body says;
// a refused or unknown one changes nothing. `expected` holds columns of the
// row `id` after the request; an empty map: the row is gone.
void TestKioskServer::promotionChanges_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariantMap>("expected");

    const QByteArray json = "application/json";
    // Starts from a complete, valid update and replaces just the named fields, so a row fails for
    // the one thing it changes. The amount of 150 is valid because the type is a fixed amount; the
    // cap of 100 applies to percentages.
    const auto update = [&](const QJsonObject &changes) {
        QJsonObject body{{"id", "promo_code"},
                         {"name", "Summer"},
                         {"description", "Cold drinks"},
                         {"type", "fixedAmount"},
                         {"value", 150},
                         {"product_id", QJsonValue::Null},
                         {"category_id", "cat_drinks"},
                         {"start_date", "2026-04-01T00:00:00.000"},
                         {"end_date", "2026-05-01T00:00:00.000"},
                         {"usage_limit", 50}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            body.insert(it.key(), it.value());
        return request("POST", "/api/promotions/update", json,
                       QJsonDocument(body).toJson(QJsonDocument::Compact));
    };
    // Three minutes after kStart is where init() leaves the clock. An applied update has to write
    // this time to updated_at and leave created_at on its old value.
    const QString now = iso_time::format(kStart.addSecs(180));
    // Columns that an applied update would alter, plus the kiosk's own ones. The count is 5
    // because promotionChanges() uses the promotion five times before sending the request, not
    // because of the fixture, which stores 0.
    const QVariantMap unchanged{
        {"name", "promo_code"},     {"type", "percentage"}, {"value", 10.0},
        {"usage_count", 5},         {"is_active", 1},       {"code", "ABCDE"},
        {"category_id", QVariant()}};
    const QVariantMap updated{{"name", "Summer"},
                              {"description", "Cold drinks"},
                              {"type", "fixedAmount"},
                              {"value", 150.0},
                              {"product_id", QVariant()},
                              {"category_id", "cat_drinks"},
                              {"start_date", "2026-04-01T00:00:00.000"},
                              {"end_date", "2026-05-01T00:00:00.000"},
                              {"usage_limit", 50},
                              {"usage_count", 5},
                              {"is_active", 1},
                              {"code", "ABCDE"},
                              {"barcode", QVariant()},
                              {"created_at", "2026-03-01T10:00:00.000"},
                              {"updated_at", now}};

    QTest::newRow("update") << update({}) << 200 << "promo_code" << updated;
    QVariantMap noLimit = updated;
    noLimit["usage_limit"] = QVariant();
    QTest::newRow("update, limit cleared")
        << update({{"usage_limit", QJsonValue::Null}}) << 200 << "promo_code" << noLimit;
    // The extra fields are ignored and not refused: the answer is 200 and the row equals the one
    // of a plain update, still with five uses, no barcode, switched on and created on the 1st of
    // March.
    QTest::newRow("update never writes the count, codes or switch")
        << update({{"usage_count", 0},
                   {"barcode", "2999999999999"},
                   {"is_active", 0},
                   {"created_at", "2020-01-01T00:00:00.000"}})
        << 200 << "promo_code" << updated;
    // One minute before the start of 1 April. Together with the next row, where both times are
    // equal and accepted, it marks the exact edge of the rule.
    QTest::newRow("update, end before start")
        << update({{"end_date", "2026-03-31T23:59:00.000"}}) << 400 << "promo_code" << unchanged;
    QTest::newRow("update, end equal to start")
        << update({{"end_date", "2026-04-01T00:00:00.000"}}) << 200 << "promo_code"
        << QVariantMap{{"end_date", "2026-04-01T00:00:00.000"}};
    QTest::newRow("update, percentage over 100")
        << update({{"type", "percentage"}, {"value", 100.5}}) << 400 << "promo_code" << unchanged;
    QTest::newRow("update, negative amount")
        << update({{"value", -1}}) << 400 << "promo_code" << unchanged;
    QTest::newRow("update, unknown type")
        << update({{"type", "halfPrice"}}) << 400 << "promo_code" << unchanged;
    QTest::newRow("update, unreadable date")
        << update({{"start_date", "tomorrow"}}) << 400 << "promo_code" << unchanged;
    QTest::newRow("update, negative limit")
        << update({{"usage_limit", -3}}) << 400 << "promo_code" << unchanged;
    // A number sent as text is a body of the wrong form and gives 500, whereas a readable number
    // outside its range gives 400 in the rows above.
    QTest::newRow("update, value as text")
        << update({{"value", "15"}}) << 500 << "promo_code" << unchanged;
    // The id of the body is replaced, not the row that is checked: promo_code is looked at
    // afterwards, to see that a wrong id changes no other promotion.
    QTest::newRow("update, unknown id")
        << update({{"id", "promo_none"}}) << 404 << "promo_code" << unchanged;
    QTest::newRow("switch off") << request("POST", "/api/promotions/switch", json,
                                           R"({"id": "promo_code", "isActive": false})")
                                << 200 << "promo_code"
                                << QVariantMap{
                                       {"is_active", 0}, {"usage_count", 5}, {"updated_at", now}};
    QTest::newRow("switch on") << request("POST", "/api/promotions/switch", json,
                                          R"({"id": "promo_inactive", "isActive": true})")
                               << 200 << "promo_inactive" << QVariantMap{{"is_active", 1}};
    // Setting the flag to what it already is counts as success, so a repeated request does no
    // harm. The route takes the wanted state, it does not flip it.
    QTest::newRow("switch on what is on stays on")
        << request("POST", "/api/promotions/switch", json,
                   R"({"id": "promo_code", "isActive": true})")
        << 200 << "promo_code" << QVariantMap{{"is_active", 1}};
    QTest::newRow("switch, flag as a number")
        << request("POST", "/api/promotions/switch", json, R"({"id": "promo_code", "isActive": 0})")
        << 500 << "promo_code" << unchanged;
    QTest::newRow("switch, unknown id") << request("POST", "/api/promotions/switch", json,
                                                   R"({"id": "promo_none", "isActive": false})")
                                        << 404 << "promo_code" << unchanged;
    // The empty map tells promotionChanges() to expect no row at all.
    QTest::newRow("delete") << request("POST", "/api/promotions/delete", json,
                                       R"({"id": "promo_code"})")
                            << 200 << "promo_code" << QVariantMap{};
    QTest::newRow("delete, unknown id")
        << request("POST", "/api/promotions/delete", json, R"({"id": "promo_none"})") << 404
        << "promo_code" << unchanged;
    QTest::newRow("delete, as text/plain")
        << request("POST", "/api/promotions/delete", "text/plain", R"({"id": "promo_code"})") << 415
        << "promo_code" << unchanged;
    QTest::newRow("DELETE method")
        << request("DELETE", "/api/promotions/delete", json, R"({"id": "promo_code"})") << 405
        << "promo_code" << unchanged;
}

void TestKioskServer::promotionChanges()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, id);
    QFETCH(QVariantMap, expected);

    // Gives the count a value that neither the fixture nor any body contains. If an update reset
    // it to 0 or took it from the body, the comparison with 5 would show it.
    for (int i = 0; i < 5; ++i)
        m_database->incrementPromotionUsage(QStringLiteral("promo_code"));
    const auto answer = exchange(request);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (status == 200)
        QCOMPARE(answer->body, QByteArray("{\"success\": true}"));
    else
        QVERIFY2(!QJsonDocument::fromJson(answer->body)["error"].toString().isEmpty(),
                 answer->body);

    const auto row = m_database->getPromotion(id);
    // Also guards the loop below: with an empty `expected` the loop has no rounds, so `row` is not
    // dereferenced when the promotion is gone.
    QCOMPARE(row.has_value(), !expected.isEmpty());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant stored = row->value(it.key());
        // Two null values of different types need not compare equal, so null on both sides is
        // accepted separately. That is how a column read as null matches the untyped QVariant() of
        // the table. Columns that `expected` does not name are not checked.
        QVERIFY2(stored == it.value() || (stored.isNull() && it.value().isNull()),
                 qPrintable(it.key() + u'=' + stored.toString()));
    }
}

// Every row answers 200, also those with an empty list. The order of the ids is part of the
// expectation, and the fixture is saved in an order that differs from the sorted one.
void TestKioskServer::listings_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("categories by sort order")
        << QByteArray("/api/categories") << QStringList{"cat_burgers", "cat_drinks"};
    // Sorted by the French names Atlas, Burger, Cola, hence prod_b2 first. Without a category the
    // list contains hidden products, for an admin station to show; with one it leaves them out,
    // which is why cat_burgers lists a single product next.
    QTest::newRow("all products by French name, unavailable included")
        << QByteArray("/api/products") << QStringList{"prod_b2", "prod_b1", "prod_d1"};
    QTest::newRow("products of a category, available only")
        << QByteArray("/api/products?categoryId=cat_burgers") << QStringList{"prod_b1"};
    QTest::newRow("products of an unknown category")
        << QByteArray("/api/products?categoryId=cat_none") << QStringList{};
    // An empty value is a filter for a category without a name and matches nothing. It is not
    // treated as if the parameter were missing, which would list every product.
    QTest::newRow("products, empty categoryId")
        << QByteArray("/api/products?categoryId=") << QStringList{};
    QTest::newRow("orders newest first")
        << QByteArray("/api/orders") << QStringList{"order_3", "order_2", "order_1"};
    QTest::newRow("orders of a status")
        << QByteArray("/api/orders?status=ready") << QStringList{"order_3", "order_2"};
    QTest::newRow("orders of a status that none has")
        << QByteArray("/api/orders?status=completed") << QStringList{};
    QTest::newRow("promotions newest first")
        << QByteArray("/api/promotions") << QStringList{"promo_inactive", "promo_code"};
    QTest::newRow("barcode of a product")
        << QByteArray("/api/barcode?code=3000000000011") << QStringList{"product:prod_b1"};
    // prod_d1 has 55555 as its barcode, so five characters do not settle that a code belongs to a
    // promotion: products are searched first. ABCDE in the next row matches no product and goes on
    // to the promotion codes.
    QTest::newRow("five characters: product barcode before promotion code")
        << QByteArray("/api/barcode?code=55555") << QStringList{"product:prod_d1"};
    QTest::newRow("five characters: promotion code")
        << QByteArray("/api/barcode?code=ABCDE") << QStringList{"promotion:promo_code"};
    // The barcode lookup answers with the promotion although it is inactive, so the receiver has
    // to look at its state. Its typed code ZZZZZ gives 404 in routeAnswers_data().
    QTest::newRow("thirteen characters: inactive promotion's barcode")
        << QByteArray("/api/barcode?code=2000000000019") << QStringList{"promotion:promo_inactive"};
}

void TestKioskServer::listings()
{
    QFETCH(QByteArray, path);
    QFETCH(QStringList, ids);

    const auto answer = exchange(request("GET", path));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(answerIds(answer->body), ids);

    // Records in their network forms.
    const QJsonDocument document = QJsonDocument::fromJson(answer->body);
    if (path.startsWith("/api/products") && !ids.isEmpty())
        QVERIFY(document[0][QStringLiteral("isAvailable")].isBool());
    // Codes that start with 3 are the product barcodes here. The product inside a barcode answer
    // has a form of its own, without the availability that the product list gives.
    if (path.startsWith("/api/barcode?code=3"))
        QVERIFY(!document[QStringLiteral("data")].toObject().contains("isAvailable"));
    if (path == "/api/promotions") {
        // Promotions travel in their row form, with 0 or 1 for the flag. The default of -1 tells a
        // missing or non-numeric field from a real 0.
        QCOMPARE(document[0][QStringLiteral("is_active")].toInt(-1), 0);
        QCOMPARE(document[0][QStringLiteral("start_date")].toString(),
                 QStringLiteral("2026-01-01T00:00:00.000"));
    }
}

void TestKioskServer::ordersCarryTheirNumber()
{
    const auto answer = exchange(request("GET", "/api/orders"));
    QVERIFY(answer);
    const QJsonArray orders = QJsonDocument::fromJson(answer->body).array();
    const QList<Order> stored = m_database->getOrders();
    QCOMPARE(orders.size(), stored.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        // The number is given by the database when an order is stored; makeOrder() does not set
        // one. It has to reach the client, and reading the JSON back must give an order equal to
        // the stored one in every compared field.
        QVERIFY(stored[i].number.has_value());
        QCOMPARE(orders[i][QStringLiteral("number")].toInt(-1), *stored[i].number);
        QCOMPARE(Order::fromKioskJson(orders[i].toObject()), stored[i]);
    }
}

void TestKioskServer::postedOrderIsStored()
{
    const auto answer =
        exchange(request("POST", "/api/orders", "application/json", orderBody("order_posted")));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);

    const QList<Order> orders = m_database->getOrders();
    QCOMPARE(orders.constFirst().id, QStringLiteral("order_posted"));
    const Order &stored = orders.constFirst();
    // The fixture stored three orders earlier the same day, so this one is the fourth.
    QCOMPARE(stored.number, std::optional<int>(4));
    // The time of storing, not the posted one.
    QCOMPARE(stored.createdAt, m_clock->now());
    QCOMPARE(stored.items.size(), 1);
    QCOMPARE(stored.items[0].product.price, 6.25);
    QCOMPARE(stored.items[0].quantity, 2);
    // The body has null for the kiosk, which has to arrive as "no value" and not as an empty text.
    QCOMPARE(stored.kioskId, std::nullopt);
}

void TestKioskServer::statisticsCountTheNewestHundred()
{
    // 60 orders yesterday, then 90 today: the newest 100 hold 10 of yesterday.
    const QDateTime today = kStart.addDays(1);
    // The first 60 orders start at 12:00:01 on the 14th, after the three of the fixture, which
    // therefore fall outside the newest hundred.
    m_clock->set(kStart.addSecs(3600));
    double todayRevenue = 0;
    double totalRevenue = 0;
    // Indexed by the numeric value of the status, which the loop makes from i % 4. The checks at
    // the end read index 0 as pending, 1 as preparing and 2 as ready, so they rest on that order
    // in the enumeration. The fourth count has no field in the answer.
    int counts[4] = {};
    for (int i = 0; i < 150; ++i) {
        if (i == 60)
            m_clock->set(today);
        m_clock->advance(1000);
        const auto status = OrderStatus(i % 4);
        // Multiples of 1.25 from 1.25 to 8.75 are exact in binary, so the sums can be compared
        // without a tolerance whatever the order of adding.
        const double total = 1.25 * (i % 7 + 1);
        m_database->storeOrder(makeOrder(QStringLiteral("order_s%1").arg(i), status, total));
        // Of the orders 0 to 149 the newest hundred are 50 to 149. Ten of these, 50 to 59, are
        // yesterday's, which makes 100 orders in total and 90 of today. The revenue here counts
        // orders of any status, unlike the figures for a period, which count completed ones.
        if (i >= 50) {
            totalRevenue += total;
            ++counts[i % 4];
            if (i >= 60)
                todayRevenue += total;
        }
    }

    const auto answer = exchange(request("GET", "/api/statistics"));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QStringList keys;
    // The keys are read from the raw text because a QJsonObject sorts them, which would hide the
    // order in which the answer has them.
    for (const auto &match :
         QRegularExpression(QStringLiteral("\"(\\w+)\":")).globalMatch(answer->body))
        keys << match.captured(1);
    QCOMPARE(keys, (QStringList{"todayRevenue", "todayOrders", "totalOrders", "totalRevenue",
                                "pendingOrders", "preparingOrders", "readyOrders"}));
    const QJsonObject statistics = QJsonDocument::fromJson(answer->body).object();
    QCOMPARE(statistics["totalOrders"].toInt(), 100);
    QCOMPARE(statistics["todayOrders"].toInt(), 90);
    QCOMPARE(statistics["todayRevenue"].toDouble(), todayRevenue);
    QCOMPARE(statistics["totalRevenue"].toDouble(), totalRevenue);
    QCOMPARE(statistics["pendingOrders"].toInt(), counts[0]);
    QCOMPARE(statistics["preparingOrders"].toInt(), counts[1]);
    QCOMPARE(statistics["readyOrders"].toInt(), counts[2]);
}

// Gives the moment now and the start of the period it lies in. The rows sit on the edges: the
// first second of a period, its last second, a week that began in the previous year and a leap
// day.
void TestKioskServer::periodStarts_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("start");

    const auto at = [](int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    };
    QTest::newRow("today") << at(2026, 4, 15, 13, 0) << "today" << at(2026, 4, 15);
    QTest::newRow("today at 00:00:00 exact") << at(2026, 4, 15) << "today" << at(2026, 4, 15);
    QTest::newRow("today at 23:59:59") << at(2026, 4, 15, 23, 59, 59) << "today" << at(2026, 4, 15);
    QTest::newRow("week on a Monday") << at(2026, 4, 13, 9, 30) << "week" << at(2026, 4, 13);
    QTest::newRow("week on a Monday at 00:00:00 exact")
        << at(2026, 4, 20) << "week" << at(2026, 4, 20);
    // A week runs from Monday to Sunday, so the last second of Sunday the 19th still belongs to
    // the week that began on the 13th. Counting from Sunday would give the 19th.
    QTest::newRow("week on a Sunday at 23:59:59")
        << at(2026, 4, 19, 23, 59, 59) << "week" << at(2026, 4, 13);
    // 1 January 2027 is a Friday; going back four days gives Monday 28 December 2026, in another
    // month and year.
    QTest::newRow("week across the new year") << at(2027, 1, 1, 12) << "week" << at(2026, 12, 28);
    QTest::newRow("month on the 1st at 00:00:00 exact")
        << at(2026, 5, 1) << "month" << at(2026, 5, 1);
    QTest::newRow("month on its last day") << at(2026, 5, 31, 23, 59) << "month" << at(2026, 5, 1);
    QTest::newRow("month in February") << at(2028, 2, 29, 8) << "month" << at(2028, 2, 1);
}

// Orders at the start, just after it and just before it: only those after
// it count, as the dashboard counts them.
void TestKioskServer::periodStarts()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, period);
    QFETCH(QDateTime, start);

    // The calculation is checked directly first, then through the HTTP answer, so a failure shows
    // whether the start or the counting is wrong.
    QCOMPARE(KioskServer::periodStart(period, now), start);

    // The clock is moved back and forth to place one order a millisecond before the start, one on
    // it and two a millisecond after. The orders of init() lie in March 2026, outside all these
    // periods, and do not count.
    m_clock->set(start.addMSecs(-1));
    m_database->storeOrder(makeOrder("order_before", OrderStatus::completed, 4));
    m_clock->set(start);
    m_database->storeOrder(makeOrder("order_at", OrderStatus::completed, 1));
    m_clock->set(start.addMSecs(1));
    m_database->storeOrder(makeOrder("order_after", OrderStatus::completed, 2));
    m_database->storeOrder(makeOrder("order_open", OrderStatus::preparing, 8));
    // In the rows where now is the exact start, two orders are now stored a millisecond later than
    // the clock shows. They are expected in the figures all the same: a period has a start but is
    // not cut off at the current time.
    m_clock->set(now);

    const auto answer = exchange(request("GET", "/api/statistics?period=" + period.toLatin1()));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const QJsonObject figures = QJsonDocument::fromJson(answer->body).object();
    // Just order_after is left, with its total of 2. An order of 4 from before the start, or the 1
    // from the start itself, would show in the revenue. order_open, worth 8, is counted as pending
    // though its status is preparing, and adds nothing to the sales.
    QCOMPARE(figures["totalOrders"].toInt(), 1);
    QCOMPARE(figures["totalRevenue"].toDouble(), 2.0);
    QCOMPARE(figures["averageOrderValue"].toDouble(), 2.0);
    QCOMPARE(figures["pendingOrders"].toInt(), 1);
    // The sale falls in the first millisecond of midnight, so the hour is "0". Hours are keys of
    // an object and therefore text.
    QCOMPARE(figures["hourlySales"].toObject(), (QJsonObject{{"0", 2.0}}));
    QCOMPARE(figures["topProducts"].toArray(),
             (QJsonArray{QJsonObject{{"name", "Burger"}, {"quantity", 2}}}));
}

// A day of sales: hours without a completed order absent, open orders of
// every status counted apart, and the top five cut between two equal
// quantities, ties going to the name met first in the newest-first list.
void TestKioskServer::periodFigures()
{
    const QDate day(2026, 4, 15);
    // On a day without orders the whole text can be compared. It shows that the average is 0 and
    // not a division by zero, and that the status counts list every status while the hourly sales
    // leave out empty hours.
    m_clock->set(QDateTime(day, QTime(8, 0)));
    const auto empty = exchange(request("GET", "/api/statistics?period=today"));
    QVERIFY(empty);
    QCOMPARE(empty->status, 200);
    QCOMPARE(empty->body, QByteArray(R"({"totalRevenue":0,"totalOrders":0,"averageOrderValue":0,)"
                                     R"("pendingOrders":0,"hourlySales":{},"topProducts":[],)"
                                     R"("cancelledOrders":0,"statusCounts":{"cancelled":0,)"
                                     R"("completed":0,"pending":0,"preparing":0,"ready":0}})"));

    struct Sale
    {
        QTime time;
        OrderStatus status;
        double total;
        QList<std::pair<QString, int>> lines;
    };
    // The completed totals are 10 + 5.5 + 20 + 4.5 = 40 over four orders, an average of 10. The
    // open orders hold Glace in far larger quantities than anything sold, and the cancelled one
    // nine more Tacos, so counting either would change the list of top products at once.
    const QList<Sale> sales = {
        {QTime(9, 10), OrderStatus::completed, 10.0, {{"Cola", 2}, {"Atlas", 2}}},
        {QTime(9, 40), OrderStatus::completed, 5.5, {{"Cola", 3}}},
        {QTime(13, 5), OrderStatus::completed, 20.0, {{"Frites", 1}, {"Eau", 4}, {"Donut", 1}}},
        {QTime(13, 30), OrderStatus::pending, 7.0, {{"Glace", 50}}},
        {QTime(14, 0), OrderStatus::ready, 3.0, {{"Glace", 40}}},
        {QTime(14, 10), OrderStatus::preparing, 3.0, {{"Glace", 30}}},
        {QTime(16, 20), OrderStatus::completed, 4.5, {{"Tacos", 5}, {"Atlas", 1}}},
        // Never sold: in no sales figure, counted as cancelled only.
        {QTime(16, 30), OrderStatus::cancelled, 90.0, {{"Tacos", 9}}},
    };
    int index = 0;
    for (const Sale &sale : sales) {
        m_clock->set(QDateTime(day, sale.time));
        Order order = makeOrder(QStringLiteral("order_d%1").arg(index++), sale.status, sale.total);
        // The lines are replaced but the total stays, so the two no longer agree: the first sale
        // has four pieces at 1.0 and a total of 10. The revenue has to come from the order's total
        // and not from its lines.
        order.items.clear();
        for (const auto &[name, quantity] : sale.lines)
            order.items.append(CartItem{Product::lineProduct("prod_" + name, name, 1.0), quantity});
        m_database->storeOrder(order);
    }
    m_clock->set(QDateTime(day, QTime(18, 0)));

    const auto answer = exchange(request("GET", "/api/statistics?period=today"));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject figures = QJsonDocument::fromJson(answer->body).object();
    QCOMPARE(figures.keys().size(), 8);
    QCOMPARE(figures["cancelledOrders"].toInt(), 1);
    QCOMPARE(
        figures["statusCounts"].toObject(),
        (QJsonObject{
            {"pending", 1}, {"preparing", 1}, {"ready", 1}, {"completed", 4}, {"cancelled", 1}}));
    QCOMPARE(figures["totalRevenue"].toDouble(), 40.0);
    QCOMPARE(figures["totalOrders"].toInt(), 4);
    QCOMPARE(figures["averageOrderValue"].toDouble(), 10.0);
    // One order each of pending, ready and preparing: open orders are counted together here and
    // separately in the status counts.
    QCOMPARE(figures["pendingOrders"].toInt(), 3);
    // 10 and 5.5 fall in the hour from 9 and are added up. 14 is missing, since the orders of that
    // hour are open and not completed.
    QCOMPARE(figures["hourlySales"].toObject(),
             (QJsonObject{{"9", 15.5}, {"13", 20.0}, {"16", 4.5}}));
    const auto top = [](const char *name, int quantity) {
        return QJsonObject{{"name", name}, {"quantity", quantity}};
    };
    // Quantities are added up by name: Cola 2 + 3 = 5, Atlas 2 + 1 = 3. Tacos stands before Cola
    // with the same 5 because its sale at 16:20 is met first from the newest backwards. Frites and
    // Donut tie at 1 for the last place, both from the 13:05 order, where Frites is the earlier
    // line, so Donut falls out.
    QCOMPARE(figures["topProducts"].toArray(),
             (QJsonArray{top("Tacos", 5), top("Cola", 5), top("Eau", 4), top("Atlas", 3),
                         top("Frites", 1)}));
    // The answer without a period is the one it always was.
    const auto plain = exchange(request("GET", "/api/statistics"));
    QVERIFY(plain);
    QVERIFY2(plain->body.startsWith("{\"todayRevenue\":"), plain->body);
}

// A promotion made on an admin station reaches the kiosk without the
// five-digit code that customers type: the kiosk draws one, unused, and the
// promotion is found by it; the barcode sent is kept.
void TestKioskServer::postedPromotionGetsItsTypedCode()
{
    QStringList codes;
    for (const char *id : {"promo_admin_1", "promo_admin_2"}) {
        // The list of codes has no entry in the first round and one in the second, so the barcodes
        // end in 33 and 34 and do not clash.
        QVariantMap row =
            promotionRow(id, true, QStringLiteral("2000000000%1").arg(codes.size() + 33),
                         QVariant(), "2026-03-03T10:00:00.000");
        // The key is missing altogether here, whereas the "POST promotion" row sends it as null.
        // The kiosk has to draw a code in both situations.
        row.remove(QStringLiteral("code"));
        const auto answer = exchange(request(
            "POST", "/api/promotions", "application/json",
            QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact)));
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        const std::optional<QVariantMap> stored = m_database->getPromotion(QString::fromLatin1(id));
        QVERIFY(stored);
        const QString code = stored->value(QStringLiteral("code")).toString();
        // Five digits with the first not zero, so 10000 to 99999. A leading zero could be lost
        // wherever the code is taken for a number.
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]{4}$")).match(code).hasMatch(),
                 qPrintable(code));
        QCOMPARE(stored->value(QStringLiteral("barcode")).toString(),
                 row.value(QStringLiteral("barcode")).toString());
        const std::optional<QVariantMap> byCode = m_database->getPromotionByCode(code);
        QVERIFY(byCode);
        QCOMPARE(byCode->value(QStringLiteral("id")).toString(), QString::fromLatin1(id));
        codes.append(code);
    }
    // The second promotion was posted while the first was stored, so the drawing had a code in use
    // to avoid.
    QVERIFY(codes[0] != codes[1]);
}

void TestKioskServer::orderRanges_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("ids");

    // order_1, order_2 and order_3 are stored at 11:00, 11:01 and 11:02.
    QTest::newRow("from, inclusive")
        << QByteArray("from=2026-03-14T11:01:00") << QStringList{"order_3", "order_2"};
    QTest::newRow("to, exclusive")
        << QByteArray("to=2026-03-14T11:01:00.000") << QStringList{"order_1"};
    QTest::newRow("both") << QByteArray("from=2026-03-14T11:00:00&to=2026-03-14T11:02:00")
                          << QStringList{"order_2", "order_1"};
    QTest::newRow("dates only") << QByteArray("from=2026-03-14&to=2026-03-15")
                                << QStringList{"order_3", "order_2", "order_1"};
    // %20 and %3A decode to a space and colons, giving 2026-03-14 11:00:30. The half minute lies
    // between order_1 and order_2, so the seconds have to be read as well.
    QTest::newRow("encoded, a space before the time")
        << QByteArray("from=2026-03-14%2011%3A00%3A30") << QStringList{"order_3", "order_2"};
    // Equal bounds are allowed and contain nothing, not even order_2, which lies exactly on them.
    QTest::newRow("an empty range")
        << QByteArray("from=2026-03-14T11:01:00&to=2026-03-14T11:01:00") << QStringList{};
    // A date alone stands for its midnight. As an end it leaves out the whole of that day, so the
    // orders from 11:00 on are not listed.
    QTest::newRow("before every order") << QByteArray("to=2026-03-14") << QStringList{};
}

void TestKioskServer::orderRanges()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, ids);

    const auto answer = exchange(request("GET", "/api/orders?" + query));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QCOMPARE(answerIds(answer->body), ids);
}

// A range lists every order, past the list's hundred, in the list's form.
void TestKioskServer::orderRangeIsNotLimited()
{
    // The next day, so that a range from that date leaves out the three orders of the fixture and
    // the expected count is exactly 150.
    m_clock->set(kStart.addDays(1));
    for (int i = 0; i < 150; ++i) {
        m_clock->advance(1000);
        m_database->storeOrder(
            makeOrder(QStringLiteral("order_r%1").arg(i), OrderStatus::ready, i));
    }
    const auto answer = exchange(request("GET", "/api/orders?from=2026-03-15"));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const QJsonArray range = QJsonDocument::fromJson(answer->body).array();
    QCOMPARE(range.size(), 150);
    QCOMPARE(range.first()["id"].toString(), "order_r149");
    QCOMPARE(range.last()["id"].toString(), "order_r0");

    const auto list = exchange(request("GET", "/api/orders"));
    QVERIFY(list);
    const QJsonArray newest = QJsonDocument::fromJson(list->body).array();
    QCOMPARE(newest.size(), 100);
    // Besides the length, the entries have to look the same: the newest order must be encoded
    // identically by the range and by the plain list.
    QCOMPARE(range.first(), newest.first());
}

// The encoded order list and category list are kept between requests:
// every kind of write must show in the next answer.
void TestKioskServer::keptAnswersFollowEveryWrite()
{
    const auto ids = [this](const QByteArray &path) {
        const auto answer = exchange(request("GET", path));
        // A missing answer becomes a list with a text of its own, so that the comparison fails
        // readably instead of reading an empty optional.
        return answer ? answerIds(answer->body) : QStringList{QStringLiteral("no answer")};
    };
    // Goes through the HTTP list and not the database, because the kept answer is what is being
    // tested. An order that is not listed gives an empty text.
    const auto statusOf = [this](const QString &orderId) {
        const auto answer = exchange(request("GET", "/api/orders"));
        for (const QJsonValue &order : QJsonDocument::fromJson(answer->body).array()) {
            if (order[QStringLiteral("id")].toString() == orderId)
                return order[QStringLiteral("status")].toString();
        }
        return QString();
    };
    // These first requests make the server encode and keep both lists. Without them the answers
    // after the writes would be encoded fresh and prove nothing.
    QCOMPARE(ids("/api/orders").size(), 3);
    QCOMPARE(ids("/api/categories").size(), 2);

    // Through the API.
    QCOMPARE(
        exchange(request("POST", "/api/orders", "application/json", orderBody("order_a")))->status,
        200);
    QCOMPARE(ids("/api/orders").constFirst(), QStringLiteral("order_a"));
    QCOMPARE(exchange(request("PUT", "/api/orders/order_a/status", "application/json",
                              R"({"status": "preparing"})"))
                 ->status,
             200);
    QCOMPARE(statusOf("order_a"), QStringLiteral("preparing"));

    // By this process's own services (the checkout, the admin screens).
    m_clock->advance(1000);
    m_database->storeOrder(makeOrder("order_b", OrderStatus::pending, 5));
    QCOMPARE(ids("/api/orders").constFirst(), QStringLiteral("order_b"));
    // Sort order 0 puts it before the 1 and 2 of the fixture, so its appearance shows in the first
    // entry.
    m_database->saveCategory("cat_a", "A", "A", "A", 0);
    QCOMPARE(ids("/api/categories").constFirst(), QStringLiteral("cat_a"));

    // By another program on the same database file.
    DatabaseService other(m_database->filePath());
    other.updateOrderStatus("order_b", OrderStatus::completed);
    QCOMPARE(statusOf("order_b"), QStringLiteral("completed"));
    other.deleteCategory("cat_a");
    QCOMPARE(ids("/api/categories"), (QStringList{"cat_burgers", "cat_drinks"}));
}

// The line is not HTTP: it is answered with a line in the same style and the connection is closed.
// `parts` are sent one by one, and an empty `settingName` leaves the setting unset, so that the
// device id is used as the name.
void TestKioskServer::discoveryLine_data()
{
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<QString>("settingName");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("line, device id as name") << QByteArrayList{"VELMO_APP_DISCOVERY\n"} << QString()
                                             << QByteArray("VELMO_APP:KIOSK:kiosk-entrance\n");
    QTest::newRow("line with CR LF") << QByteArrayList{"VELMO_APP_DISCOVERY\r\n"} << QString()
                                     << QByteArray("VELMO_APP:KIOSK:kiosk-entrance\n");
    QTest::newRow("line in three pieces")
        << QByteArrayList{"VELMO", "_APP_DISC", "OVERY\n"} << QString()
        << QByteArray("VELMO_APP:KIOSK:kiosk-entrance\n");
    // The name is answered in UTF-8. The expected text is written as two literals because a
    // hexadecimal escape takes in every hexadecimal digit after it, and the following "e" would be
    // read as part of \xa9.
    QTest::newRow("name from the settings")
        << QByteArrayList{"VELMO_APP_DISCOVERY\n"} << QStringLiteral("Borne entrée")
        << QByteArray("VELMO_APP:KIOSK:Borne entr\xc3\xa9"
                      "e\n");
    // The answer ends at its first line feed for whoever reads it, so a line break inside the name
    // is turned into a space.
    QTest::newRow("a name with a line break stays one line")
        << QByteArrayList{"VELMO_APP_DISCOVERY\n"} << QStringLiteral("Borne\n2")
        << QByteArray("VELMO_APP:KIOSK:Borne 2\n");
}

void TestKioskServer::discoveryLine()
{
    QFETCH(QByteArrayList, parts);
    QFETCH(QString, settingName);
    QFETCH(QByteArray, answer);
    if (!settingName.isEmpty())
        SettingsStore::instance().setValue(QStringLiteral("device/name"), settingName);

    RawClient client;
    QVERIFY(client.connectTo(m_server->serverPort()));
    for (const QByteArray &part : parts) {
        client.send(part);
        // Gives the event loop time to send and deliver the piece, so that the server really
        // receives it apart from the next one. A server that answered on an incomplete line would
        // be caught by the check below.
        QTest::qWait(20);
        QVERIFY(client.received().isEmpty() || part == parts.constLast());
    }
    QVERIFY(client.waitClosed());
    // Compared as raw bytes because there is no HTTP head for takeAnswer() to find. The client has
    // closed by now, so nothing more can follow the line.
    QCOMPARE(client.takeReceived(), answer);

    // The port still serves HTTP.
    const auto http = exchange(request("GET", "/api/categories"));
    QVERIFY(http);
    QCOMPARE(http->status, 200);
}

void TestKioskServer::oversizedBodiesAreRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");

    const QByteArray post = "POST /api/orders HTTP/1.1\r\nHost: k\r\n"
                            "Content-Type: application/json\r\n";
    const QByteArray small = request("GET", "/api/categories");
    // 1 MiB is 1048576 bytes, so this is the smallest length refused.
    QTest::newRow("one byte over 1 MiB") << QByteArray() << post + "Content-Length: 1048577\r\n\r\n"
                                         << 413;
    // The number has 23 digits and does not fit in 64 bits. If reading it overflowed or fell back
    // to 0, the request would pass for a small one; it has to count as too large.
    QTest::newRow("huge length") << QByteArray()
                                 << post + "Content-Length: 99999999999999999999999\r\n\r\n"
                                 << 413;
    // The length is checked for every request of a connection, not just the first. The next row
    // repeats this after a request with a body, where the server has to find the start of the
    // second head, and with the header name in lower case.
    QTest::newRow("second request on a kept connection")
        << small << post + "Content-Length: 5000000\r\n\r\n"
        << 413;
    QTest::newRow("after a request with a body")
        << request("PUT", "/api/orders/order_1/status", "application/json",
                   R"({"status": "ready"})")
        << post + "content-length: 2000000\r\n\r\n"
        << 413;
    // A chunked body gives no length beforehand, so the limit could not be applied before reading.
    // It is refused with 411 rather than read.
    QTest::newRow("length not given in advance")
        << QByteArray() << post + "Transfer-Encoding: chunked\r\n\r\n"
        << 411;
    const QByteArray picture = "POST /api/pictures HTTP/1.1\r\nHost: k\r\n"
                               "Content-Type: image/png\r\n";
    // 5 MiB is 5242880 bytes. The row after it sends 3000000 to the orders path: within the limit
    // for pictures but over the one for JSON, so the limit has to depend on the path.
    QTest::newRow("picture one byte over 5 MiB")
        << QByteArray() << picture + "Content-Length: 5242881\r\n\r\n"
        << 413;
    // The pictures' limit is theirs only.
    QTest::newRow("JSON of a picture's size on another path")
        << QByteArray() << post + "Content-Length: 3000000\r\n\r\n"
        << 413;
}

void TestKioskServer::oversizedBodiesAreRefusedUnread()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);

    RawClient client;
    QVERIFY(client.connectTo(m_server->serverPort()));
    if (!first.isEmpty()) {
        // Sent on the same connection and answered in full before the oversized head follows, so
        // the refusal is not that of a connection's first request.
        client.send(first);
        const auto answer = client.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    // Only the header block is sent: the answer comes without the body.
    client.send(headers);
    const auto answer = client.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    QVERIFY2(answer->body.startsWith("{\"error\": \""), answer->body);
    // After the refusal the connection cannot go on, since a body that was announced but not read
    // would be taken for the next request.
    QVERIFY(client.waitClosed());

    // Exactly 1 MiB is accepted (and then fails as JSON).
    QByteArray body(KioskServer::kMaxBodyBytes, ' ');
    body[0] = '[';
    const auto limit = exchange(request("POST", "/api/orders", "application/json", body));
    QVERIFY(limit);
    QCOMPARE(limit->status, 500);
}

void TestKioskServer::connectionHandling()
{
    // Kept open: several requests, one after the other, on one connection.
    RawClient kept;
    QVERIFY(kept.connectTo(m_server->serverPort()));
    for (const QByteArray path : {"/api/categories", "/api/orders", "/api/nothing"}) {
        kept.send(request("GET", path));
        const auto answer = kept.answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, path == "/api/nothing" ? 404 : 200);
    }
    QVERIFY(kept.isOpen());

    // Closed after the answer when the request asks for it, also after
    // requests that kept the connection; kept when HTTP/1.0 asks for it.
    const QList<QList<QByteArray>> sequences = {
        {"GET /api/categories HTTP/1.1\r\nConnection: close\r\n\r\n"},
        {"GET /api/categories HTTP/1.1\r\nConnection: keep-alive\r\n\r\n",
         "GET /api/orders HTTP/1.1\r\nconnection: Upgrade, Close\r\n\r\n"},
        {"GET /api/categories HTTP/1.0\r\n\r\n"},
        {"GET /api/categories HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "GET /api/categories HTTP/1.0\r\n\r\n"},
        {"PUT /api/orders/order_1/status HTTP/1.1\r\nContent-Type: application/json\r\n"
         "Content-Length: 19\r\n\r\n{\"status\": \"ready\"}",
         "GET /api/categories HTTP/1.1\r\nConnection: close\r\n\r\n"},
    };
    for (const QList<QByteArray> &sequence : sequences) {
        RawClient closing;
        QVERIFY(closing.connectTo(m_server->serverPort()));
        for (const QByteArray &bytes : sequence) {
            closing.send(bytes);
            const auto answer = closing.answer();
            QVERIFY2(answer, bytes);
            QCOMPARE(answer->status, 200);
        }
        QVERIFY2(closing.waitClosed(), sequence.constLast());
    }

    // Idle connections are closed, whether they sent nothing, a part of a
    // request, or were answered and then kept quiet. Shortened here.
    KioskServer quick(*m_database);
    quick.setIdleTimeoutMs(300);
    QVERIFY(quick.startServer(QHostAddress::LocalHost, 0));
    RawClient silent, partial, answered;
    QVERIFY(silent.connectTo(quick.serverPort()));
    QVERIFY(partial.connectTo(quick.serverPort()));
    QVERIFY(answered.connectTo(quick.serverPort()));
    // Contains the whole request line and so gets the token, but the head never ends. To the
    // server this is a request under way and not a quiet connection, and it has to be closed all
    // the same.
    partial.send("GET /api/categories HTTP/1.1\r\nHost:");
    answered.send(request("GET", "/api/categories"));
    QVERIFY(answered.answer());
    QVERIFY(silent.waitClosed());
    QVERIFY(partial.waitClosed());
    QVERIFY(answered.waitClosed());
    // The normal time-out keeps a quiet connection open longer than that.
    QVERIFY(kept.isOpen());
}

void TestKioskServer::concurrentRequests()
{
    // Every client sends before any answer is read; each answer must be the
    // one to its own request.
    const QList<QByteArray> codes = {"3000000000011", "55555", "ABCDE", "2000000000019"};
    const QStringList expected = {"product:prod_b1", "product:prod_d1", "promotion:promo_code",
                                  "promotion:promo_inactive"};
    // Held by pointer because a client owns a socket and can be neither copied nor moved, and
    // because its readyRead handler refers to its address.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 24; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        QVERIFY(clients.back()->connectTo(m_server->serverPort()));
    }
    for (int i = 0; i < 24; ++i)
        clients[i]->send(request("GET", "/api/barcode?code=" + codes[i % 4]));
    for (int i = 0; i < 24; ++i) {
        const auto answer = clients[i]->answer();
        QVERIFY(answer);
        QCOMPARE(answerIds(answer->body), QStringList{expected[i % 4]});
    }
}

void TestKioskServer::secondServerOnTheSamePortFails()
{
    KioskServer second(*m_database);
    // The port in use is reported by the return value, and the server says that it is not
    // listening and has port 0. What it does afterwards, trying again, is covered by
    // aTakenPortIsTriedAgain().
    QVERIFY(!second.startServer(QHostAddress::LocalHost, m_server->serverPort()));
    QVERIFY(!second.isListening());
    QCOMPARE(second.serverPort(), quint16(0));
    // The first one still serves.
    const auto answer = exchange(request("GET", "/api/categories"));
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
}

// ---- Order changes -------------------------------------------------------

namespace {

// Gives an empty text when the answer has no version, for example an error. A version in use is
// not empty, so such an answer fails the comparison.
QString versionOf(const HttpAnswer &answer)
{
    return QJsonDocument::fromJson(answer.body)[QStringLiteral("version")].toString();
}

// The version is encoded because it is opaque to the client. `wait` is passed through as given, so
// that unusual numbers such as 1e9 can be tried.
QByteArray changesPath(const QString &since, const QByteArray &wait)
{
    return "/api/orders/changes?since=" + QUrl::toPercentEncoding(since) + "&wait=" + wait;
}

} // namespace

void TestKioskServer::changesAnsweredAtOnce_data()
{
    QTest::addColumn<QByteArray>("query"); // "<current>" stands for the version now
    QTest::addColumn<int>("status");

    QTest::newRow("no parameters") << QByteArray("") << 200;
    QTest::newRow("no version yet, waiting") << QByteArray("?wait=30") << 200;
    QTest::newRow("an older version") << QByteArray("?since=0-0&wait=30") << 200;
    // Keeps the first part of the current version and changes its number. The version is compared
    // as a whole: any other one, even with a higher number, is answered at once and not held until
    // the count reaches it.
    QTest::newRow("a version of an earlier run") << QByteArray("?since=<token>-999&wait=30") << 200;
    QTest::newRow("current, no wait") << QByteArray("?since=<current>") << 200;
    QTest::newRow("current, wait 0") << QByteArray("?since=<current>&wait=0") << 200;
    // The wait is checked even though the version is current, and in "wait empty" without any
    // version: the value has to be valid whether or not it would be used.
    QTest::newRow("wait not a number") << QByteArray("?since=<current>&wait=soon") << 400;
    QTest::newRow("wait empty") << QByteArray("?wait=") << 400;
    QTest::newRow("wait negative") << QByteArray("?since=<current>&wait=-1") << 400;
    // These texts can be read as floating-point values, so a successful conversion alone does not
    // make a wait valid. A very large finite one such as 1e9 is accepted and cut to the cap.
    QTest::newRow("wait infinite") << QByteArray("?since=<current>&wait=inf") << 400;
    QTest::newRow("wait NaN") << QByteArray("?wait=nan") << 400;
}

void TestKioskServer::changesAnsweredAtOnce()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    // Held for a minute if held at all: an answer at once cannot be the cap.
    m_server->setMaxHoldMs(60000);
    const QString current = m_server->ordersVersion();
    QVERIFY(!current.isEmpty());
    query.replace("<current>", QUrl::toPercentEncoding(current));
    // The version has the form of two parts joined by a hyphen. Taking what stands before the
    // first hyphen gives a version of the right form that differs from the current one.
    query.replace("<token>", QUrl::toPercentEncoding(current.section(u'-', 0, 0)));

    const auto answer = exchange(request("GET", "/api/orders/changes" + query));
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!answer->headers.contains("access-control-allow-origin"));
    if (status == 200)
        QCOMPARE(answer->body, "{\"version\": \"" + current.toUtf8() + "\"}");
    else
        QCOMPARE(answer->body, QByteArray("{\"error\": \"Invalid wait\"}"));
    // Even with "wait=30" in the query nothing may be left waiting once the answer is there.
    QCOMPARE(m_server->heldRequestCount(), 0);
}

// The last three rows are writes that leave the orders as they are: an unknown order, a status the
// order already has and a product. A held request must sleep through them, otherwise every watcher
// would be woken for nothing.
void TestKioskServer::changesHeldUntilOrdersChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changesOrders");

    QTest::newRow("order posted") << "POST order" << true;
    QTest::newRow("status set") << "PUT status" << true;
    QTest::newRow("order of the kiosk's own checkout") << "store" << true;
    QTest::newRow("status set in the kiosk") << "update" << true;
    QTest::newRow("status of an unknown order") << "PUT unknown" << false;
    QTest::newRow("status an order already has") << "PUT same" << false;
    QTest::newRow("a product saved") << "POST product" << false;
}

void TestKioskServer::changesHeldUntilOrdersChange()
{
    QFETCH(QString, change);
    QFETCH(bool, changesOrders);
    m_server->setMaxHoldMs(60000);
    const QString before = m_server->ordersVersion();

    RawClient watcher;
    QVERIFY(watcher.connectTo(m_server->serverPort()));
    watcher.send(request("GET", changesPath(before, "30")));
    // The hold has to be in place before the write. If the write came first, the request would
    // arrive with an old version and be answered at once, and the case would pass without having
    // tested a hold.
    QTRY_COMPARE(m_server->heldRequestCount(), 1);
    QVERIFY(watcher.received().isEmpty());

    // Other connections are served meanwhile.
    const auto served = exchange(request("GET", "/api/categories"));
    QVERIFY(served);
    QCOMPARE(served->status, 200);

    const QByteArray json = "application/json";
    std::optional<HttpAnswer> written;
    if (change == "POST order") {
        written = exchange(request("POST", "/api/orders", json, orderBody("order_new")));
    } else if (change == "PUT status") {
        written = exchange(
            request("PUT", "/api/orders/order_1/status", json, R"({"status": "preparing"})"));
    } else if (change == "PUT unknown") {
        written = exchange(
            request("PUT", "/api/orders/order_none/status", json, R"({"status": "ready"})"));
        QVERIFY(written);
        QCOMPARE(written->status, 404);
        // The 404 has been checked here; emptying the optional skips the check for 200 that the
        // other written answers go through.
        written.reset();
    } else if (change == "PUT same") {
        written = exchange(
            request("PUT", "/api/orders/order_1/status", json, R"({"status": "pending"})"));
    } else if (change == "POST product") {
        written =
            exchange(request("POST", "/api/products", json,
                             R"({"id": "prod_n", "nameFr": "N", "nameEn": "N",)"
                             R"( "nameAr": "N", "descriptionFr": "", "descriptionEn": "",)"
                             R"( "descriptionAr": "", "price": 3, "categoryId": "cat_drinks"})"));
    } else if (change == "store") {
        m_database->storeOrder(makeOrder(QStringLiteral("order_own"), OrderStatus::pending, 8));
    } else if (change == "update") {
        m_database->updateOrderStatus(QStringLiteral("order_2"), OrderStatus::completed);
    }
    if (written) {
        QCOMPARE(written->status, 200);
    }

    if (!changesOrders) {
        // Still held, the version unchanged.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->heldRequestCount(), 1);
        QVERIFY(watcher.received().isEmpty());
        QCOMPARE(m_server->ordersVersion(), before);
        return;
    }
    const auto answer = watcher.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    const QString after = versionOf(*answer);
    QVERIFY(after != before);
    // The answer has the version after the change and not merely a different one, so the client
    // can pass it on as `since`. The request below does that and is held again, which shows that
    // no change was missed and none is reported twice.
    QCOMPARE(after, m_server->ordersVersion());
    QCOMPARE(m_server->heldRequestCount(), 0);
    // Kept open for the next one, which the new version holds again.
    QVERIFY(watcher.isOpen());
    watcher.send(request("GET", changesPath(after, "30")));
    QTRY_COMPARE(m_server->heldRequestCount(), 1);
    QVERIFY(watcher.received().isEmpty());
}

void TestKioskServer::changesHeldUntilTheCap()
{
    // Many watchers, each held, each answered with the unchanged version
    // when the cap (shortened here) ends the hold, whatever they asked.
    m_server->setMaxHoldMs(300);
    const QString version = m_server->ordersVersion();
    std::vector<std::unique_ptr<RawClient>> watchers;
    for (int i = 0; i < 10; ++i) {
        watchers.push_back(std::make_unique<RawClient>());
        QVERIFY(watchers.back()->connectTo(m_server->serverPort()));
        // The watchers ask for 3600 and for a billion seconds in turn. Both are cut to the cap of
        // 300 milliseconds; an answer within the client's five seconds can come from nothing else,
        // since no order changes here.
        watchers.back()->send(request("GET", changesPath(version, i % 2 ? "3600" : "1e9")));
    }
    for (const auto &watcher : watchers) {
        const auto answer = watcher->answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QCOMPARE(versionOf(*answer), version);
    }
    QCOMPARE(m_server->heldRequestCount(), 0);
}

void TestKioskServer::heldConnectionOutlivesTheIdleTimeOut()
{
    // A hold three times the idle time-out: the connection stays, the
    // answer comes on it and the connection serves the next request.
    KioskServer quick(*m_database);
    // With a hold of 450 and an idle limit of 150, a server that treated the waiting connection as
    // idle would close it before the answer was due.
    quick.setIdleTimeoutMs(150);
    quick.setMaxHoldMs(450);
    QVERIFY(quick.startServer(QHostAddress::LocalHost, 0));
    const QString version = quick.ordersVersion();
    RawClient watcher;
    QVERIFY(watcher.connectTo(quick.serverPort()));
    watcher.send(request("GET", changesPath(version, "30")));
    QTRY_COMPARE(quick.heldRequestCount(), 1);

    const auto answer = watcher.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QCOMPARE(versionOf(*answer), version);
    QVERIFY(watcher.isOpen());
    watcher.send(request("GET", "/api/categories"));
    const auto next = watcher.answer();
    QVERIFY(next);
    QCOMPARE(next->status, 200);
    // Once answered, the idle time-out applies again.
    QVERIFY(watcher.waitClosed());
}

void TestKioskServer::heldConnectionsInOrderAndClosing()
{
    m_server->setMaxHoldMs(60000);
    const QString version = m_server->ordersVersion();

    // A request behind a held one on its connection: the held one is
    // answered first, with the version of that moment.
    RawClient pipelined;
    QVERIFY(pipelined.connectTo(m_server->serverPort()));
    pipelined.send(request("GET", changesPath(version, "30")));
    QTRY_COMPARE(m_server->heldRequestCount(), 1);
    // The arrival of a second request ends the hold, though neither the orders changed nor the cap
    // of a minute ran out. Answers have to go out in the order of the requests, so keeping the
    // first one back would block the second for that long.
    pipelined.send(request("GET", "/api/categories"));
    const auto first = pipelined.answer();
    const auto second = pipelined.answer();
    QVERIFY(first && second);
    QCOMPARE(versionOf(*first), version);
    QCOMPARE(answerIds(second->body), (QStringList{"cat_burgers", "cat_drinks"}));
    QCOMPARE(m_server->heldRequestCount(), 0);

    // "Connection: close" on a held request: closed after its answer.
    RawClient closing;
    QVERIFY(closing.connectTo(m_server->serverPort()));
    closing.send(request("GET", changesPath(version, "30"), {}, {}, "Connection: close\r\n"));
    QTRY_COMPARE(m_server->heldRequestCount(), 1);
    // order_1 was pending, so this is a real change and releases the hold. The "Connection: close"
    // of the request has to be remembered through the wait and applied after the answer.
    m_database->updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
    const auto closed = closing.answer();
    QVERIFY(closed);
    QCOMPARE(versionOf(*closed), m_server->ordersVersion());
    QVERIFY(closing.waitClosed());

    // A watcher that goes away: its hold ends with it; the next change
    // answers nobody, and the server goes on.
    {
        RawClient leaving;
        QVERIFY(leaving.connectTo(m_server->serverPort()));
        leaving.send(request("GET", changesPath(m_server->ordersVersion(), "30")));
        QTRY_COMPARE(m_server->heldRequestCount(), 1);
    }
    // The server notices the closed socket only when its event loop runs, so the count is waited
    // for. If the hold stayed registered, the update on the next line would try to answer a
    // connection that no longer exists.
    QTRY_COMPARE(m_server->heldRequestCount(), 0);
    m_database->updateOrderStatus(QStringLiteral("order_1"), OrderStatus::completed);
    const auto after = exchange(request("GET", "/api/orders/changes"));
    QVERIFY(after);
    QCOMPARE(versionOf(*after), m_server->ordersVersion());
}

// The admin station's menu writes: availability and deletions. `products`
// and `categories` are the ids left afterwards ("id:1"/"id:0" for a
// product's availability); an unknown id is refused and changes nothing.
void TestKioskServer::menuChanges_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("products");
    QTest::addColumn<QStringList>("categories");

    const QByteArray json = "application/json";
    const QByteArray success = "{\"success\": true}";
    // The state of the fixture in the form used by `products`, sorted by id. Each refused row
    // expects exactly this, as a check that nothing changed.
    const QStringList allProducts = {"prod_b1:1", "prod_b2:0", "prod_d1:1"};
    const QStringList allCategories = {"cat_burgers", "cat_drinks"};

    QTest::newRow("hide a product")
        << request("POST", "/api/products/availability", json,
                   R"({"id": "prod_b1", "isAvailable": false})")
        << 200 << success << QStringList{"prod_b1:0", "prod_b2:0", "prod_d1:1"} << allCategories;
    QTest::newRow("show a hidden product")
        << request("POST", "/api/products/availability", json,
                   R"({"id": "prod_b2", "isAvailable": true})")
        << 200 << success << QStringList{"prod_b1:1", "prod_b2:1", "prod_d1:1"} << allCategories;
    QTest::newRow("availability of an unknown product")
        << request("POST", "/api/products/availability", json,
                   R"({"id": "prod_none", "isAvailable": false})")
        << 404 << QByteArray("{\"error\": \"Product not found\"}") << allProducts << allCategories;
    // The flag must be a JSON boolean; 0 is not read as false. An empty `body` column means that
    // the text of the answer is not compared.
    QTest::newRow("availability as a number")
        << request("POST", "/api/products/availability", json,
                   R"({"id": "prod_b1", "isAvailable": 0})")
        << 500 << QByteArray() << allProducts << allCategories;
    QTest::newRow("availability sent as a form")
        << request("POST", "/api/products/availability", "application/x-www-form-urlencoded",
                   "id=prod_b1&isAvailable=false")
        << 415 << QByteArray() << allProducts << allCategories;
    QTest::newRow("delete a product")
        << request("POST", "/api/products/delete", json, R"({"id": "prod_d1"})") << 200 << success
        << QStringList{"prod_b1:1", "prod_b2:0"} << allCategories;
    QTest::newRow("delete an unknown product")
        << request("POST", "/api/products/delete", json, R"({"id": "prod_none"})") << 404
        << QByteArray("{\"error\": \"Product not found\"}") << allProducts << allCategories;
    QTest::newRow("delete a product without id")
        << request("POST", "/api/products/delete", json, "{}") << 500 << QByteArray() << allProducts
        << allCategories;
    // Its products stay, with the category's id.
    QTest::newRow("delete a category")
        << request("POST", "/api/categories/delete", json, R"({"id": "cat_drinks"})") << 200
        << success << allProducts << QStringList{"cat_burgers"};
    // The id exists, but as a product. It must not be found as a category, and the product must
    // still be there afterwards.
    QTest::newRow("delete an unknown category")
        << request("POST", "/api/categories/delete", json, R"({"id": "prod_b1"})") << 404
        << QByteArray("{\"error\": \"Category not found\"}") << allProducts << allCategories;
    QTest::newRow("DELETE method on a product")
        << request("DELETE", "/api/products/delete", json, R"({"id": "prod_d1"})") << 405
        << QByteArray("{\"error\": \"Method not allowed\"}") << allProducts << allCategories;
}

void TestKioskServer::menuChanges()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, products);
    QFETCH(QStringList, categories);

    const auto answer = exchange(request);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (!body.isEmpty())
        QCOMPARE(answer->body, body);
    QStringList productsLeft;
    for (const Product &product : m_database->getAllProducts())
        productsLeft << product.id + (product.isAvailable ? ":1" : ":0");
    // The service lists products by name and categories by sort order. Sorting both by id makes
    // the comparison independent of that.
    productsLeft.sort();
    QCOMPARE(productsLeft, products);
    QStringList categoriesLeft;
    for (const Category &category : m_database->getCategories())
        categoriesLeft << category.id;
    categoriesLeft.sort();
    QCOMPARE(categoriesLeft, categories);
}

namespace {

// A small but genuine picture in the given format, encoded by Qt. The server judges an upload by
// its content, so made-up bytes with the right type would be refused.
QByteArray pictureBytes(const char *format)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// A picture sent with its type is stored under a name of the kiosk's own,
// answered as a path in the pictures folder, and served back byte for byte
// with the type its bytes have (whatever the upload declared).
void TestKioskServer::picturesStoredAndServed_data()
{
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("servedAs");

    QTest::newRow("png") << QByteArray("image/png") << pictureBytes("PNG")
                         << QByteArray("image/png");
    // The type is compared without regard to case and without its parameters, just as for JSON.
    QTest::newRow("jpeg, type with a parameter")
        << QByteArray("Image/JPEG; q=1") << pictureBytes("JPEG") << QByteArray("image/jpeg");
    // The declared type admits the upload, but the bytes decide what the picture is served as.
    QTest::newRow("png declared as jpeg")
        << QByteArray("image/jpeg") << pictureBytes("PNG") << QByteArray("image/png");
}

void TestKioskServer::picturesStoredAndServed()
{
    QFETCH(QByteArray, declared);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, servedAs);

    const auto stored = exchange(request("POST", "/api/pictures", declared, bytes));
    QVERIFY(stored);
    QCOMPARE(stored->status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(stored->body).object();
    QCOMPARE(answer.value("success").toBool(), true);
    // The address in the answer is an absolute file path on the kiosk and not a link. The last
    // part of it is the name under which the HTTP route serves the picture.
    const QFileInfo path(answer.value("imageUrl").toString());
    QVERIFY(path.isAbsolute());
    QCOMPARE(path.absolutePath(), QDir(m_dir->filePath(QStringLiteral("pictures"))).absolutePath());
    QVERIFY(KioskServer::isPictureName(path.fileName()));
    QFile file(path.absoluteFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file has to hold the bytes that were sent. Decoding and encoding the picture anew would
    // change them even if it looked the same.
    QCOMPARE(file.readAll(), bytes);

    const auto served = exchange(request("GET", "/api/pictures/" + path.fileName().toLatin1()));
    QVERIFY(served);
    QCOMPARE(served->status, 200);
    QCOMPARE(served->headers.value("content-type"), servedAs);
    QCOMPARE(served->body, bytes);

    // A second upload gets a name of its own.
    const auto again = exchange(request("POST", "/api/pictures", declared, bytes));
    QVERIFY(again);
    QCOMPARE(again->status, 200);
    // The same bytes again must not reuse or overwrite the first file, since two products could
    // each refer to one of them.
    QVERIFY(QJsonDocument::fromJson(again->body).object().value("imageUrl").toString() !=
            path.absoluteFilePath());
}

// Nothing but a stored picture's own name is looked up: no path from the
// request reaches the file system.
void TestKioskServer::pictureRequestsRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray png = pictureBytes("PNG");
    // The declared type is checked first: a genuine PNG sent as text/plain is refused with 415.
    // Bytes that fail to decode under an accepted type give 400, as with half a PNG, whose
    // beginning is still intact, so looking at the first bytes is not enough.
    QTest::newRow("JSON body") << request("POST", "/api/pictures", "application/json", "{}") << 415;
    QTest::newRow("no type") << request("POST", "/api/pictures", {}, png) << 415;
    QTest::newRow("text") << request("POST", "/api/pictures", "text/plain", png) << 415;
    QTest::newRow("svg") << request("POST", "/api/pictures", "image/svg+xml",
                                    "<svg xmlns='http://www.w3.org/2000/svg'/>")
                         << 415;
    QTest::newRow("not a picture")
        << request("POST", "/api/pictures", "image/png", "this is no picture") << 400;
    QTest::newRow("truncated png")
        << request("POST", "/api/pictures", "image/png", png.left(png.size() / 2)) << 400;
    QTest::newRow("empty") << request("POST", "/api/pictures", "image/png", {}) << 400;
    // velmo.db is a real file in the folder above the pictures, so both spellings would reach
    // something if the path were resolved. The encoded slash tests the same thing after decoding.
    QTest::newRow("traversal") << request("GET", "/api/pictures/../velmo.db") << 404;
    QTest::newRow("encoded traversal") << request("GET", "/api/pictures/..%2Fvelmo.db") << 404;
    QTest::newRow("database by name") << request("GET", "/api/pictures/velmo.db") << 404;
    QTest::newRow("name of the right form, not stored")
        << request("GET", "/api/pictures/picture_1_0123abcd.png") << 404;
    // pictureRequestsRefused() puts a file at exactly this place, so the 404 comes from the
    // refusal of the folder in the name and not from a missing file.
    QTest::newRow("name with a folder")
        << request("GET", "/api/pictures/x/picture_1_0123abcd.png") << 404;
    QTest::newRow("the folder itself") << request("GET", "/api/pictures/") << 404;
}

void TestKioskServer::pictureRequestsRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    // A file beside the pictures that a path could reach.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("pictures/x"))));
    QFile stray(m_dir->filePath(QStringLiteral("pictures/x/picture_1_0123abcd.png")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write(pictureBytes("PNG"));
    stray.close();

    const auto answer = exchange(request);
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(QJsonDocument::fromJson(answer->body).object().contains("error"));
    // Nothing stored by a refused upload.
    const QStringList stored =
        QDir(m_dir->filePath(QStringLiteral("pictures"))).entryList(QDir::Files);
    QVERIFY2(stored.isEmpty(), qPrintable(stored.join(u',')));
}

// ---- Threads ------------------------------------------------------------------

// A report held by a slow handler (the month's figures of a busy kiosk)
// takes a worker of the reports' own: the quick requests go on being
// answered at once meanwhile, and the report's answer still comes, in its
// place on its connection.
void TestKioskServer::aSlowReportDelaysNoOtherRequest()
{
    std::atomic<bool> release = false;
    std::atomic<int> reportsHeld = 0;
    // The hook runs on the worker that handles the request, as the sleep in it shows: it would
    // otherwise stop the event loop of this case. The flag and the counter are atomic because both
    // threads use them.
    m_server->setRouteHook([&](const ApiRequest &request) {
        if (request.url().path() != QLatin1String("/api/statistics"))
            return;
        ++reportsHeld;
        while (!release)
            QThread::msleep(2);
    });
    // Runs on every way out, also when a check fails and returns early. It lets the waiting
    // workers go and removes the hook, which refers to variables of this function. Being declared
    // after them, it runs before they are destroyed.
    const auto unblock = qScopeGuard([&] {
        release = true;
        m_server->setRouteHook({});
    });

    RawClient dashboard;
    QVERIFY(dashboard.connectTo(m_server->serverPort()));
    dashboard.send(request("GET", "/api/statistics?period=month"));
    // Behind it on its connection: answered after it, whatever comes first.
    dashboard.send(request("GET", "/api/orders/open"));
    RawClient second;
    QVERIFY(second.connectTo(m_server->serverPort()));
    second.send(request("GET", "/api/statistics?period=today"));
    // Both reports must be inside the hook before the measurements begin, otherwise a free worker
    // could answer them and the case would show nothing.
    QTRY_COMPARE(reportsHeld.load(), 2);

    // Both report workers are taken: every other request is still quick.
    for (const QByteArray path :
         {"/api/categories", "/api/orders", "/api/products", "/api/orders/open"}) {
        QElapsedTimer timer;
        timer.start();
        const auto answer = exchange(request("GET", path));
        QVERIFY2(answer, path);
        QCOMPARE(answer->status, 200);
        // The limit lies below the five seconds that exchange() waits, so a request that came
        // through slowly is told apart from one that did not come at all.
        QVERIFY2(timer.elapsed() < 2000, path);
    }
    // A write too, and the change route.
    const auto written = exchange(request("PUT", "/api/orders/order_1/status", "application/json",
                                          R"({"status": "preparing"})"));
    QVERIFY(written);
    QCOMPARE(written->status, 200);
    QVERIFY(exchange(request("GET", "/api/orders/changes")));
    // /api/orders/open was sent behind the report on this connection and is quick by itself, but
    // its answer may not overtake. Nothing at all may have been received yet.
    QVERIFY(dashboard.received().isEmpty());

    release = true;
    const auto figures = dashboard.answer();
    QVERIFY(figures);
    QCOMPARE(figures->status, 200);
    // The first answer has to be the figures and the second the array of open orders, so the two
    // are recognised by their form.
    QVERIFY(QJsonDocument::fromJson(figures->body).object().contains("totalOrders"));
    const auto open = dashboard.answer();
    QVERIFY(open);
    QCOMPARE(open->status, 200);
    QVERIFY(QJsonDocument::fromJson(open->body).isArray());
    const auto today = second.answer();
    QVERIFY(today);
    QCOMPARE(today->status, 200);
}

// Held change requests are answered after a committed change of the orders
// by any connection of the process: the event loop's own service (the
// checkout), a second service on the same file, the service used from
// another thread. The service's own listeners still hear its changes on
// the thread that made it.
void TestKioskServer::writesOfEveryConnectionReleaseHeldRequests()
{
    m_server->setMaxHoldMs(60000);
    QThread *heardOn = nullptr;
    int heard = 0;
    // The listener belongs to m_database alone. It hears the changes made through that service,
    // from whichever thread, but not those of a second service on the same file, though the held
    // requests have to be released by both.
    const int listener = m_database->addOrdersListener([&] {
        heardOn = QThread::currentThread();
        ++heard;
    });
    const auto removeListener = qScopeGuard([&] { m_database->removeOrdersListener(listener); });

    // Each write changes an order for real: order_1 from pending to ready, order_2 from ready to
    // completed, and a new order_t. A status that was set already would release nothing.
    const QList<std::pair<const char *, std::function<void()>>> writes = {
        {"the event loop's service",
         [&] { m_database->updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready); }},
        {"a second service on the same file",
         [&] {
             DatabaseService other(m_database->filePath());
             other.updateOrderStatus(QStringLiteral("order_2"), OrderStatus::completed);
         }},
        {"the service on another thread",
         [&] {
             std::unique_ptr<QThread> thread(QThread::create([&] {
                 m_database->storeOrder(
                     makeOrder(QStringLiteral("order_t"), OrderStatus::pending, 4));
             }));
             thread->start();
             // The event loop of this thread stands still while it waits, so the listener can be
             // called here only after the write is done and the loop runs again. A failing check
             // inside the lambda returns from the lambda, not from the case.
             QVERIFY(thread->wait(10000));
         }},
    };
    for (const auto &[what, write] : writes) {
        const QString before = m_server->ordersVersion();
        RawClient watcher;
        QVERIFY(watcher.connectTo(m_server->serverPort()));
        watcher.send(request("GET", changesPath(before, "30")));
        QTRY_COMPARE(m_server->heldRequestCount(), 1);
        heardOn = nullptr;
        write();
        const auto answer = watcher.answer();
        QVERIFY2(answer, what);
        QCOMPARE(answer->status, 200);
        QVERIFY2(versionOf(*answer) != before, what);
        QCOMPARE(versionOf(*answer), m_server->ordersVersion());
        QCOMPARE(m_server->heldRequestCount(), 0);
        if (QByteArray(what) != "a second service on the same file") {
            // Its own listeners, on the thread that made it.
            QTRY_VERIFY2(heardOn != nullptr, what);
            QCOMPARE(heardOn, QThread::currentThread());
        }
    }
    // One call for the update and one for the order stored by the thread. The write of the second
    // service is not among them, and no change may be announced twice.
    QCOMPARE(heard, 2);
}

// The kept answers of /api/categories and /api/orders are kept per worker;
// each follows the writes of every other connection: another worker (the
// API), the event loop's service, a plain SQLite connection of its own.
void TestKioskServer::keptAnswersFollowOtherConnections()
{
    // Several at once, so that every quick worker answers and keeps its own.
    const auto everyWorker = [this](const QByteArray &path) {
        std::vector<std::unique_ptr<RawClient>> clients;
        QList<QStringList> lists;
        for (int i = 0; i < 12; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            if (!clients.back()->connectTo(m_server->serverPort()))
                return QList<QStringList>{{QStringLiteral("no connection")}};
        }
        for (const auto &client : clients)
            client->send(request("GET", path));
        for (const auto &client : clients) {
            const auto answer = client->answer();
            lists << (answer ? answerIds(answer->body) : QStringList{QStringLiteral("none")});
        }
        return lists;
    };
    const auto allAre = [](const QList<QStringList> &lists, const QStringList &ids) {
        return std::all_of(lists.begin(), lists.end(),
                           [&](const QStringList &list) { return list == ids; });
    };
    const QStringList categories = {"cat_burgers", "cat_drinks"};
    // Fills the kept answers of the workers before the first write. The same function is used
    // after each write, so a worker that still had the old list would show as one list out of
    // twelve that differs.
    QVERIFY(allAre(everyWorker("/api/categories"), categories));

    // Through the API: one worker writes, every worker answers the change.
    QCOMPARE(exchange(request("POST", "/api/categories", "application/json",
                              R"({"id": "cat_a", "nameFr": "A", "nameEn": "A", "nameAr": "A",)"
                              R"( "sortOrder": 0})"))
                 ->status,
             200);
    QVERIFY(allAre(everyWorker("/api/categories"), QStringList{"cat_a"} + categories));

    // A plain connection of its own to the file, not a service.
    {
        sql::Connection plain(m_database->filePath());
        // Lets the statement wait up to ten seconds for a lock held by another connection instead
        // of failing at once.
        plain.exec(QStringLiteral("PRAGMA busy_timeout=10000"));
        // Goes past every service, so nothing in the process announces this change. The workers
        // can notice it only from the database itself.
        plain.exec(QStringLiteral("DELETE FROM categories WHERE id = 'cat_a'"));
    }
    QVERIFY(allAre(everyWorker("/api/categories"), categories));

    // The event loop's service, on the orders.
    const QStringList before = everyWorker("/api/orders").value(0);
    m_clock->advance(1000);
    m_database->storeOrder(makeOrder(QStringLiteral("order_k"), OrderStatus::pending, 3));
    QVERIFY(allAre(everyWorker("/api/orders"), QStringList{"order_k"} + before));
}

// ---- Staying up -----------------------------------------------------------------

// Connections beyond the caps are closed at once, before anything is read;
// the others, and other peers, are served meanwhile; a connection that ends
// makes room again.
void TestKioskServer::connectionsCappedInAllAndPerPeer()
{
    KioskServer capped(*m_database);
    // Six in all and three per peer, so that two peers with three each fill the server exactly and
    // the two limits can be met one after the other.
    capped.setMaxConnections(6);
    capped.setMaxConnectionsPerPeer(3);
    QVERIFY(capped.startServer(QHostAddress::LocalHost, 0));
    const quint16 port = capped.serverPort();
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    const QHostAddress third(QStringLiteral("127.0.0.3"));
    {
        QTcpSocket probe;
        if (!probe.bind(second, 0) || !QTcpSocket().bind(third, 0))
            QSKIP("127.0.0.2 and 127.0.0.3 cannot be bound here");
    }

    // In the clear: the caps count connections, before any handshake.
    std::vector<std::unique_ptr<RawClient>> fromFirst;
    for (int i = 0; i < 5; ++i) {
        fromFirst.push_back(std::make_unique<RawClient>(true));
        // This succeeds for the fourth and fifth connection as well: the system completes the
        // connection before the server decides to drop it. The closing shows afterwards, in
        // waitClosed().
        QVERIFY(fromFirst.back()->connectTo(port, first));
    }
    // The two beyond the peer's three: closed without a word.
    QVERIFY(fromFirst[3]->waitClosed(3000));
    QVERIFY(fromFirst[4]->waitClosed(3000));
    QVERIFY(fromFirst[3]->received().isEmpty());
    // The three within it, and another peer, are served.
    for (int i = 0; i < 3; ++i) {
        // The menu can be read in the clear and without a token, which is what these plain clients
        // do.
        fromFirst[i]->send(request("GET", "/api/categories"));
        const auto answer = fromFirst[i]->answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    std::vector<std::unique_ptr<RawClient>> fromSecond;
    for (int i = 0; i < 3; ++i) {
        fromSecond.push_back(std::make_unique<RawClient>(true));
        QVERIFY(fromSecond.back()->connectTo(port, second));
        fromSecond.back()->send(request("GET", "/api/products"));
        const auto answer = fromSecond.back()->answer();
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    // Six open in all: a third peer finds no room.
    RawClient late(true);
    // The third peer has no connection of its own yet, so it is the limit for all, three and
    // three, that closes this one.
    QVERIFY(late.connectTo(port, third));
    QVERIFY(late.waitClosed(3000));
    // One that ends makes room for the next.
    fromFirst[0].reset();
    std::optional<HttpAnswer> served;
    // The server learns of the closed connection through the event loop and may still turn the
    // first attempts away. Each attempt uses a new client, since one that was closed stays closed,
    // and waits just a second for its answer.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 RawClient again(true);
                                 if (!again.connectTo(port, third))
                                     return false;
                                 again.send(request("GET", "/api/categories"));
                                 served = again.answer(1000);
                                 return served.has_value();
                             }()),
                             10000);
    QCOMPARE(served->status, 200);
    // Those kept open all along are still served.
    fromFirst[1]->send(request("GET", "/api/categories"));
    QVERIFY(fromFirst[1]->answer());
}

// A request head must come whole within the head time-out of the
// connection or of the previous answer: dribbled a byte at a time it is
// closed all the same (the idle time-out never ends it). A request in time,
// a second in time after its answer, and a held change request longer than
// the time-out are all answered.
void TestKioskServer::requestHeadsHaveADeadline()
{
    KioskServer strict(*m_database);
    // The three limits are far apart so that each close or answer can be put down to one of them:
    // the head within 0.7 seconds, idle after a minute and a hold of up to 1.5 seconds.
    strict.setHeadTimeoutMs(700);
    strict.setIdleTimeoutMs(60000);
    strict.setMaxHoldMs(1500);
    QVERIFY(strict.startServer(QHostAddress::LocalHost, 0));
    const quint16 port = strict.serverPort();

    RawClient dribbling;
    QVERIFY(dribbling.connectTo(port));
    QElapsedTimer since;
    since.start();
    // The request line and its token arrive, then a header line that never ends. A byte every 50
    // milliseconds keeps the connection busy, so a limit that restarts with every byte would not
    // catch it.
    dribbling.send("GET /api/categories HTTP/1.1\r\nX-Slow: ");
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] { dribbling.send("a"); });
    drip.start(50);
    RawClient silent;
    QVERIFY(silent.connectTo(port));

    RawClient timely;
    QVERIFY(timely.connectTo(port));
    // 400 milliseconds is within the 700 of the limit. After the answer another 450 pass, which
    // makes 850 since the connection: the second request can be served only if the time starts
    // anew with the answer.
    QTest::qWait(400);
    timely.send(request("GET", "/api/categories"));
    QVERIFY(timely.answer());
    // The next head's time runs from that answer, not from the connection.
    QTest::qWait(450);
    timely.send(request("GET", "/api/orders"));
    QVERIFY(timely.answer());

    QVERIFY(dribbling.waitClosed(5000));
    drip.stop();
    // Not closed too early. The stopwatch starts after the connection is up, while the server may
    // have begun counting a little sooner, hence 600 instead of 700.
    QVERIFY2(since.elapsed() >= 600, qPrintable(QString::number(since.elapsed())));
    QVERIFY(dribbling.received().isEmpty());
    QVERIFY(silent.waitClosed(5000));

    // A held change request waits past the head time: answered at the cap.
    RawClient watcher;
    QVERIFY(watcher.connectTo(port));
    // The head has arrived in full here, so its limit no longer applies even though the answer
    // takes more than twice as long.
    watcher.send(request("GET", changesPath(strict.ordersVersion(), "30")));
    QTRY_COMPARE(strict.heldRequestCount(), 1);
    const auto held = watcher.answer(5000);
    QVERIFY(held);
    QCOMPARE(held->status, 200);
    QCOMPARE(versionOf(*held), strict.ordersVersion());
}

void TestKioskServer::aTakenPortIsTriedAgain()
{
    // Takes a port and keeps it, which gives a number that is certain to be in use.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();

    KioskServer late(*m_database);
    late.setListenRetryMs(200);
    QSignalSpy changed(&late, &KioskServer::listeningChanged);
    // False means that it is not listening yet, not that it gave up: isStarted() is true and the
    // attempts go on by themselves. The error and its text stay readable in the meantime, for the
    // screens to show.
    QVERIFY(!late.startServer(QHostAddress::LocalHost, port));
    QVERIFY(late.isStarted());
    QVERIFY(!late.isListening());
    QCOMPARE(late.serverPort(), quint16(0));
    QCOMPARE(late.listenError(), QAbstractSocket::AddressInUseError);
    QVERIFY(!late.listenErrorString().isEmpty());
    // Tried again meanwhile: still taken, still said so.
    QTest::qWait(700);
    QVERIFY(!late.isListening());
    QCOMPARE(late.listenError(), QAbstractSocket::AddressInUseError);

    holder.close();
    QTRY_VERIFY_WITH_TIMEOUT(late.isListening(), 5000);
    QCOMPARE(late.serverPort(), port);
    // UnknownSocketError is the value for "no error" here, together with the empty text. Both have
    // to be reset when listening succeeds.
    QCOMPARE(late.listenError(), QAbstractSocket::UnknownSocketError);
    QVERIFY(late.listenErrorString().isEmpty());
    // The change from not listening to listening has to be announced by the signal, so that nobody
    // needs to poll for it.
    QTRY_VERIFY(!changed.isEmpty());
    RawClient client;
    QVERIFY(client.connectTo(port));
    client.send(request("GET", "/api/categories"));
    const auto answer = client.answer();
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
}

// With no file descriptor left, an accept fails: the server pauses
// accepting and takes it up again by itself once descriptors are back,
// rather than stopping for good.
void TestKioskServer::acceptingResumesAfterRunningOutOfFiles()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the open-file limit is Linux's here");
#else
    KioskServer starved(*m_database);
    QVERIFY(starved.startServer(QHostAddress::LocalHost, 0));
    const quint16 port = starved.serverPort();
    // The server's workers open their database connections now, while
    // there are descriptors.
    QVERIFY(exchange(request("GET", "/api/categories")));

    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &before) == 0);
    // The limit holds for the whole process, so it must be put back even when a check fails, or
    // the later cases would run out of files. The normal way restores it earlier, and doing it
    // twice is harmless.
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &before); });
    // Counts the descriptors in use by listing them. The limit is then set a little above that
    // number, since what matters is how many are left and not how many there are.
    const int open = int(QDir(QStringLiteral("/proc/self/fd"))
                             .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)
                             .size());
    rlimit low = before;
    // Eight more than are open now. Client and server live in one process, so an accepted
    // connection costs two descriptors. Only the soft limit is lowered; the hard one stays, and so
    // the old value can be set again without special rights.
    low.rlim_cur = rlim_t(open + 8);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);
    // Connections until no descriptor is left on either side.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Sixteen attempts are more than the eight free descriptors allow, so the loop ends by failing
    // to connect or leaves none for the server to accept with. waitForConnected() does not run the
    // event loop.
    for (int i = 0; i < 16; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(500))
            break;
        clients.push_back(std::move(socket));
    }
    QVERIFY(!clients.empty());
    // The server meets the limit meanwhile.
    QTest::qWait(800);
    clients.clear();
    setrlimit(RLIMIT_NOFILE, &before);

    std::optional<HttpAnswer> served;
    // Accepting is resumed after a pause of the server's own choosing, so new connections are
    // tried until one is served or ten seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 RawClient again;
                                 if (!again.connectTo(port))
                                     return false;
                                 again.send(request("GET", "/api/categories"));
                                 served = again.answer(1000);
                                 return served.has_value();
                             }()),
                             10000);
    QCOMPARE(served->status, 200);
#endif
}

// ---- Pictures' bounds ---------------------------------------------------------------

namespace {

// The content type is always PNG, so this fits pictures made with pictureBytes("PNG").
QByteArray pictureUpload(const QByteArray &bytes)
{
    return request("POST", "/api/pictures", "image/png", bytes);
}

} // namespace

void TestKioskServer::picturesFolderQuota()
{
    const QByteArray bytes = pictureBytes("PNG");
    // Room for two of these, not three.
    m_server->data().pictures().setQuotaBytes(2 * bytes.size() + bytes.size() / 2);
    for (int i = 0; i < 2; ++i) {
        const auto stored = exchange(pictureUpload(bytes));
        QVERIFY(stored);
        QCOMPARE(stored->status, 200);
    }
    const auto full = exchange(pictureUpload(bytes));
    QVERIFY(full);
    QCOMPARE(full->status, 413);
    const QString reason = QJsonDocument::fromJson(full->body)[QStringLiteral("error")].toString();
    QVERIFY2(reason.contains(QStringLiteral("pictures folder is full")), qPrintable(reason));
    // The refused picture must not have left a file behind, not even a partial one.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("pictures"))).entryList(QDir::Files).size(), 2);
}

void TestKioskServer::uploadsRefusedWhileTheDiskIsNearlyFull()
{
    const QByteArray bytes = pictureBytes("PNG");
    PictureStore &pictures = m_server->data().pictures();
    // The default threshold is part of what is tested: the 100 MiB below lie under it and the 600
    // MiB above it.
    QCOMPARE(pictures.minFreeBytes(), 500LL * 1024 * 1024);
    // The disk as the store reads it: 100 MiB free.
    pictures.setFreeSpaceSource([](const QString &) { return 100LL * 1024 * 1024; });
    const auto refused = exchange(pictureUpload(bytes));
    QVERIFY(refused);
    QCOMPARE(refused->status, 507);
    const QString reason =
        QJsonDocument::fromJson(refused->body)[QStringLiteral("error")].toString();
    QVERIFY2(reason.contains(QStringLiteral("free disk space")), qPrintable(reason));
    // The folder may not exist yet, since the server need not create it before it accepts a
    // picture. Both states count as nothing stored.
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("pictures"))).exists() ||
            QDir(m_dir->filePath(QStringLiteral("pictures"))).entryList(QDir::Files).isEmpty());

    // Room again.
    pictures.setFreeSpaceSource([](const QString &) { return 600LL * 1024 * 1024; });
    QCOMPARE(exchange(pictureUpload(bytes))->status, 200);

    // The real disk, through QStorageInfo, with a threshold no disk meets.
    pictures.setFreeSpaceSource({});
    QVERIFY(pictures.freeBytes() > 0);
    // A thousand times what is free cannot be met by the same disk, so the upload is refused. With
    // a threshold of 0 the same disk accepts it.
    pictures.setMinFreeBytes(pictures.freeBytes() * 1000);
    QCOMPARE(exchange(pictureUpload(bytes))->status, 507);
    pictures.setMinFreeBytes(0);
    QCOMPARE(exchange(pictureUpload(bytes))->status, 200);
}

// Pictures no product, category or restaurant detail names are removed,
// once written more than a minute ago: at start, and after a write of the
// menu or the details. Pictures still named, young ones, and files that are
// not the store's pictures stay.
void TestKioskServer::unusedPicturesRemoved()
{
    // A kiosk of its own, with a folder of its own: its clean-ups are the
    // only ones there.
    const QDir folder(m_dir->filePath(QStringLiteral("kept-pictures")));
    QVERIFY(QDir().mkpath(folder.path()));
    const auto make = [&](const QString &name, bool old) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(pictureBytes("PNG"));
        // The bytes are written out before the time is set. Otherwise they would reach the file
        // when it is closed, and that write would set the time to now again.
        file.flush();
        // Two minutes back is past the one minute that protects a fresh upload whose product has
        // not been saved yet. The system's time is used, not the manual clock, because it is
        // compared with the times of files.
        if (old)
            file.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                             QFileDevice::FileModificationTime);
        return path;
    };
    const QString ofProduct = make(QStringLiteral("picture_1_0000000a.png"), true);
    const QString ofCategory = make(QStringLiteral("picture_2_0000000b.png"), true);
    const QString ofBanner = make(QStringLiteral("picture_3_0000000c.png"), true);
    const QString unused = make(QStringLiteral("picture_4_0000000d.png"), true);
    // Nothing names this one yet either; only its age keeps it through the clean-up at start.
    // Later it becomes the picture of prod_d1.
    const QString young = make(QStringLiteral("picture_5_0000000e.png"), false);
    const QString replaced = make(QStringLiteral("picture_6_0000000f.png"), true);
    // Old and unnamed, but the name does not have the form of the store's pictures, so it belongs
    // to somebody else and has to stay.
    const QString other = make(QStringLiteral("notes.png"), true);
    m_database->saveProduct("prod_b1", "Burger", "Burger", "برغر", "", "", "", 6.25, "cat_burgers",
                            ofProduct);
    m_database->saveProduct("prod_d1", "Cola", "Cola", "كولا", "", "", "", 2.5, "cat_drinks",
                            replaced);
    m_database->saveCategory("cat_drinks", "Boissons", "Drinks", "مشروبات", 2, ofCategory);
    // Loaded, changed and saved as a whole, so the other details keep their values. The banner is
    // the third place, after products and categories, that can name a picture.
    RestaurantSettings details = restaurant_settings::load(SettingsStore::instance());
    details.name = QStringLiteral("Chez nous");
    details.bannerImage = ofBanner;
    restaurant_settings::save(SettingsStore::instance(), details);

    // At start.
    KioskServer kiosk(*m_database);
    kiosk.setPicturesDirectory(folder.path());
    QVERIFY(kiosk.startServer(QHostAddress::LocalHost, 0));
    // The removal is not finished when startServer() returns, so it is waited for. The files that
    // have to stay are checked after that, when the clean-up has run.
    QTRY_VERIFY(!QFile::exists(unused));
    for (const QString &kept : {ofProduct, ofCategory, ofBanner, young, replaced, other})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));

    // A product whose picture changes: its former one goes.
    RawClient admin;
    QVERIFY(admin.connectTo(kiosk.serverPort()));
    // Names the id and the new picture only; the rest of prod_d1 stays. From here on no record
    // names `replaced`, which is old enough to go, while `young` is now in use.
    admin.send(request("POST", "/api/products", "application/json",
                       QJsonDocument(QJsonObject{{"id", "prod_d1"}, {"imageUrl", young}})
                           .toJson(QJsonDocument::Compact)));
    const auto written = admin.answer();
    QVERIFY(written);
    QCOMPARE(written->status, 200);
    QTRY_VERIFY(!QFile::exists(replaced));
    for (const QString &kept : {ofProduct, ofCategory, ofBanner, young, other})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
    // A direct call finds nothing more to remove, so the clean-up after the write was complete.
    QCOMPARE(kiosk.removeUnusedPictures(), 0);
}

// ---- Status changes by id ---------------------------------------------------------

void TestKioskServer::orderIdsFromTheEncodedPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");

    QTest::newRow("an id") << QByteArray("/api/orders/order_2/status") << 200;
    // %5F is the underscore, so this is order_2 itself: the id is decoded after the path has been
    // split into its parts.
    QTest::newRow("an escaped letter is the letter")
        << QByteArray("/api/orders/order%5F2/status") << 200;
    // Decoded before splitting, this would be order_3/../order_2 and, once tidied up, the path of
    // order_2. It has to be taken as one id, which is invalid because of the slashes and dots.
    QTest::newRow("an escaped slash stays in its id")
        << QByteArray("/api/orders/order_3%2F..%2Forder_2/status") << 400;
    QTest::newRow("an escaped slash before the route's end")
        << QByteArray("/api/orders/order_2%2Fstatus/status") << 400;
    // These ids are refused for their characters, without looking for an order. The last row has a
    // hyphen, an underscore and a digit, all allowed, and gets 404 because there is no such order.
    QTest::newRow("a space") << QByteArray("/api/orders/order%202/status") << 400;
    QTest::newRow("a dot") << QByteArray("/api/orders/order.2/status") << 400;
    QTest::newRow("a letter of another alphabet")
        << QByteArray("/api/orders/commande_%C3%A9/status") << 400;
    QTest::newRow("an id of no order") << QByteArray("/api/orders/order-none_9/status") << 404;
}

void TestKioskServer::orderIdsFromTheEncodedPath()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    const auto answer =
        exchange(request("PUT", path, "application/json", R"({"status": "completed"})"));
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (status == 400) {
        const QString reason =
            QJsonDocument::fromJson(answer->body)[QStringLiteral("error")].toString();
        QVERIFY2(reason.startsWith(QStringLiteral("Invalid order id")), qPrintable(reason));
    }
    // Only the order the path names as a whole changes.
    const auto orders = exchange(request("GET", "/api/orders"));
    QVERIFY(orders);
    // The statuses after the request, by id. order_2 starts as ready and may be completed by a 200
    // and by nothing else; order_1 and order_3 are the neighbours that the odd paths mention or
    // could hit.
    QMap<QString, QString> statuses;
    for (const QJsonValue &order : QJsonDocument::fromJson(orders->body).array())
        statuses.insert(order[QStringLiteral("id")].toString(),
                        order[QStringLiteral("status")].toString());
    QCOMPARE(statuses.value("order_1"), QStringLiteral("pending"));
    QCOMPARE(statuses.value("order_3"), QStringLiteral("ready"));
    QCOMPARE(statuses.value("order_2"),
             status == 200 ? QStringLiteral("completed") : QStringLiteral("ready"));
}

// PUT /api/orders/<id>/lines/<lineId>/done, one or more in a row on an order
// of two lines being prepared: what the last answers, each line's "done" in
// the open orders and the order's status (ready once every line is done).
void TestKioskServer::linesCrossedOff_data()
{
    QTest::addColumn<QList<QByteArray>>("steps"); // "<lineId> <body>"
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<bool>>("done");
    QTest::addColumn<QString>("orderStatus");

    // A step is a line id and a body joined by a space, cut at the first space when it is sent.
    // The ids consist of the order's id and the product's id, so order_4_prod_b1 is the burger of
    // order_4.
    const QByteArray yes = R"({"done": true})";
    const QByteArray no = R"({"done": false})";
    QTest::newRow("one line of two") << QList<QByteArray>{"order_4_prod_b1 " + yes} << 200
                                     << QList<bool>{true, false} << "preparing";
    QTest::newRow("the same line twice")
        << QList<QByteArray>{"order_4_prod_b1 " + yes, "order_4_prod_b1 " + yes} << 200
        << QList<bool>{true, false} << "preparing";
    QTest::newRow("every line: ready")
        << QList<QByteArray>{"order_4_prod_b1 " + yes, "order_4_prod_d1 " + yes} << 200
        << QList<bool>{true, true} << "ready";
    QTest::newRow("crossed back") << QList<QByteArray>{"order_4_prod_b1 " + yes,
                                                       "order_4_prod_b1 " + no}
                                  << 200 << QList<bool>{false, false} << "preparing";
    // Crossing a line back changes the line and not the order: once ready it does not return to
    // being prepared, so this ends with one line open and the status "ready".
    QTest::newRow("crossed back once ready: stays ready")
        << QList<QByteArray>{"order_4_prod_b1 " + yes, "order_4_prod_d1 " + yes,
                             "order_4_prod_d1 " + no}
        << 200 << QList<bool>{true, false} << "ready";
    QTest::newRow("a line of no order")
        << QList<QByteArray>{"line_none " + yes} << 404 << QList<bool>{false, false} << "preparing";
    // The line exists, but in order_1, while the path names order_4. The 404 shows that the two
    // must belong together; linesCrossedOff() also checks that the line of order_1 stayed open.
    QTest::newRow("a line of another order") << QList<QByteArray>{"order_1_prod_b1 " + yes} << 404
                                             << QList<bool>{false, false} << "preparing";
    QTest::newRow("done not a boolean") << QList<QByteArray>{R"(order_4_prod_b1 {"done": "yes"})"}
                                        << 400 << QList<bool>{false, false} << "preparing";
    QTest::newRow("done left out") << QList<QByteArray>{"order_4_prod_b1 {}"} << 400
                                   << QList<bool>{false, false} << "preparing";
}

void TestKioskServer::linesCrossedOff()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(int, status);
    QFETCH(QList<bool>, done);
    QFETCH(QString, orderStatus);
    // makeOrder() gives the burger line and the cola is added, in that order, which is the order
    // of the flags in `done`. The other orders of the fixture have one line.
    Order order = makeOrder(QStringLiteral("order_4"), OrderStatus::preparing, 10);
    order.items.append(
        CartItem{Product::lineProduct(QStringLiteral("prod_d1"), QStringLiteral("Cola"), 2.5), 1});
    m_database->storeOrder(order);

    int answered = 0;
    for (const QByteArray &step : std::as_const(steps)) {
        const qsizetype space = step.indexOf(' ');
        const auto answer =
            exchange(request("PUT", "/api/orders/order_4/lines/" + step.left(space) + "/done",
                             "application/json", step.mid(space + 1)));
        QVERIFY(answer);
        // Just the last answer is kept for comparison; the earlier steps are needed to bring about
        // its starting point.
        answered = answer->status;
    }
    QCOMPARE(answered, status);

    // Each line as the open orders show it, by order.
    const auto open = exchange(request("GET", "/api/orders/open"));
    QVERIFY(open);
    QMap<QString, QString> statuses;
    // Lines are gathered by order, in the order of the answer, so positions in the flags and in
    // the line ids correspond.
    QMap<QString, QList<bool>> shown;
    QMap<QString, QStringList> lineIds;
    for (const QJsonValue &entry : QJsonDocument::fromJson(open->body).array()) {
        const QString id = entry[QStringLiteral("id")].toString();
        statuses.insert(id, entry[QStringLiteral("status")].toString());
        for (const QJsonValue &line : entry[QStringLiteral("items")].toArray()) {
            shown[id].append(line[QStringLiteral("done")].toBool());
            lineIds[id].append(line[QStringLiteral("lineId")].toString());
        }
    }
    // An order that has become ready is still among the open ones, which is why its lines can be
    // read here in every row.
    QCOMPARE(statuses.value("order_4"), orderStatus);
    QCOMPARE(lineIds.value("order_4"), (QStringList{"order_4_prod_b1", "order_4_prod_d1"}));
    QCOMPARE(shown.value("order_4"), done);
    // The other orders keep their lines and statuses.
    QCOMPARE(shown.value("order_1"), QList<bool>{false});
    QCOMPARE(statuses.value("order_1"), QStringLiteral("pending"));
}

// POST /api/orders/<id>/reprint queues a copy of the order's kitchen ticket
// in the file, for the kiosk's printing to take.
void TestKioskServer::reprintQueuesACopy_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("copies"); // the order ids of the copies queued

    QTest::newRow("an order") << QByteArray("/api/orders/order_2/reprint") << 200
                              << QStringList{"order_2"};
    QTest::newRow("no such order")
        << QByteArray("/api/orders/order_9/reprint") << 404 << QStringList{};
    QTest::newRow("an escaped slash")
        << QByteArray("/api/orders/order_2%2F..%2Forder_1/reprint") << 400 << QStringList{};
}

void TestKioskServer::reprintQueuesACopy()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QStringList, copies);
    sql::Connection &db = m_database->database();
    // Empties the queue first, so that what is found afterwards comes from this request and not
    // from the orders stored by init().
    db.exec(QStringLiteral("DELETE FROM kitchen_ticket_queue"));
    const auto answer = exchange(request("POST", path, "application/json", "{}"));
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QStringList queued;
    sql::Statement rows = db.prepare(QStringLiteral("SELECT ticket FROM kitchen_ticket_queue"));
    while (rows.step()) {
        // Each queued ticket is JSON in one column. The flag marks it as a copy, so that the
        // kitchen does not take it for a new order, and the id tells which order it repeats.
        const QJsonObject ticket = QJsonDocument::fromJson(rows.columnText(0).toUtf8()).object();
        QVERIFY(ticket[QStringLiteral("copy")].toBool());
        queued << ticket[QStringLiteral("id")].toString();
    }
    QCOMPARE(queued, copies);
}

// Runs with a QCoreApplication and so without a display; QImage and the sockets need no more than
// that. The generated file included below is required because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKioskServer)
#include "tst_kiosk_server.moc"
