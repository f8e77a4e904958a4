// The cloud synchronisation against a fake back-office over HTTPS on
// loopback: orders placed at the checkout and posted to the kiosk's API reach
// it once, with their key; status changes after them; nothing while offline;
// faults of the back-office or the link leave rows waiting and are retried;
// refused rows are set aside; passes never overlap; the menu comes back when
// the network does.

#include "fakes/fake_cloud_backoffice.h"
#include "models/app_state.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "platform/settings_store.h"
#include "screens/kiosk/checkout_controller.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_adapter_service.h"
#include "services/sync/sync_queue.h"
#include "services/sync/sync_service.h"
#include "support/backoffice_fixture.h"
#include "support/orders.h"
#include "support/sql_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::FakeCloudBackoffice;
using test::rows;
using test::run;
using test::scalar;

namespace {

const QByteArray kToken = "s3cr3t-t0ken-for-tests";

Order order(const QString &id)
{
    return test::kioskOrder(
        id, {test::orderLine(QStringLiteral("prod_1"), QStringLiteral("Frites"), 250.0, 2)},
        QDateTime::currentDateTime());
}

QStringList orderIdsOf(const QList<FakeCloudBackoffice::Request> &requests)
{
    QStringList ids;
    for (const FakeCloudBackoffice::Request &request : requests)
        ids << request.orderId;
    return ids;
}

// Log lines of the process while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        s_lines << QString::fromLatin1(context.category ? context.category : "") +
                       QStringLiteral(": ") + message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private:
    DatabaseService &database() { return DatabaseService::instance(); }
    sql::Connection &db() { return DatabaseService::instance().database(); }
    qint64 count(const QString &statement, const QVariantList &params = {})
    {
        return scalar(db(), statement, params).toLongLong();
    }
    void setOnline(bool online) { m_link->setOnline(online); }
    // A service on the fake, started; online or not.
    void startSync(bool online, const QString &caFile = {})
    {
        setOnline(online);
        m_sync = std::make_unique<SyncService>(database(), m_link->adapter);
        m_sync->setRetryDelay(20);
        m_sync->setMaxRetryDelay(80);
        m_sync->setRequestTimeout(250);
        const QString refused =
            m_sync->configure({m_fake->baseUrl(), QString::fromLatin1(kToken),
                               caFile.isNull() ? m_certificates.caFile : caFile});
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        m_sync->start();
    }
    void waitIdle()
    {
        QTRY_VERIFY(!m_sync->isRunning());
        QCoreApplication::processEvents();
        QTRY_VERIFY(!m_sync->isRunning());
    }
    QList<QVariantMap> queue()
    {
        return rows(db(), QStringLiteral("SELECT * FROM sync_queue ORDER BY id"));
    }

    QTemporaryDir m_dataDir;
    FakeCloudBackoffice::Certificates m_certificates;
    std::unique_ptr<FakeCloudBackoffice> m_fake;
    std::unique_ptr<test::FixedLink> m_link;
    std::unique_ptr<SyncService> m_sync;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        const QString error = test::useTemporaryKioskData(m_dataDir, &m_certificates);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        DatabaseService::instance().initialize();
        AuditService::instance().initialize(QStringLiteral("device_test"));
    }

    void init()
    {
        db().exec(QStringLiteral("DELETE FROM order_items; DELETE FROM orders; "
                                 "DELETE FROM sync_queue; DELETE FROM categories; "
                                 "DELETE FROM products"));
        m_fake = std::make_unique<FakeCloudBackoffice>();
        QVERIFY(m_fake->listen(m_certificates));
        m_fake->setRequiredToken(kToken);
        SettingsStore::instance().setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting),
                                           m_fake->baseUrl());
        m_link = std::make_unique<test::FixedLink>();
    }

    void cleanup()
    {
        if (m_sync) {
            m_fake->setFault(FakeCloudBackoffice::Fault::none);
            setOnline(false);
            waitIdle();
        }
        m_sync.reset();
        m_link.reset();
        m_fake.reset();
    }

    // An order placed at the checkout and one posted to the kiosk's API each
    // reach the back-office once, with their row's key and the token; a
    // status change follows its order.
    void checkoutAndApiOrdersReachTheBackofficeOnce()
    {
        startSync(true);
        waitIdle();

        AppState state;
        Product fries;
        fries.id = QStringLiteral("prod_1");
        fries.nameFr = QStringLiteral("Frites");
        fries.price = 250.0;
        state.addToCart(QVariant::fromValue(fries), 2);
        CheckoutController controller;
        controller.setAppState(&state);
        QSignalSpy placed(&controller, &CheckoutController::placed);
        controller.placeOrder();
        QVERIFY(placed.wait());
        const QString checkoutId = placed.first().first().toMap().value("id").toString();

        KioskServer server(database());
        QVERIFY(server.startServer(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QNetworkAccessManager client;
        QNetworkRequest post(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/orders").arg(server.serverPort())));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(client.post(
            post, QJsonDocument(order(QStringLiteral("order_api")).toPostedJson()).toJson()));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        QTRY_COMPARE(m_fake->stored().size(), 2);
        waitIdle();
        const QStringList sent = orderIdsOf(m_fake->requests("POST"));
        QCOMPARE(sent.count(checkoutId), 1);
        QCOMPARE(sent.count(QStringLiteral("order_api")), 1);
        QHash<QString, QJsonObject> storedForms;
        for (const Order &stored : database().getOrders())
            storedForms.insert(stored.id, stored.toKioskJson());
        for (const FakeCloudBackoffice::Request &request : m_fake->stored()) {
            const QString key = scalar(db(),
                                       QStringLiteral("SELECT idempotency_key FROM sync_queue "
                                                      "WHERE record_id = ?"),
                                       {request.orderId})
                                    .toString();
            QVERIFY(!key.isEmpty());
            QCOMPARE(request.headers.value("idempotency-key"), key.toLatin1());
            QCOMPARE(request.headers.value("authorization"), "Bearer " + kToken);
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
            QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                     storedForms.value(request.orderId));
        }
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 1 AND sent_at IS NOT "
                       "NULL"),
                 2);

        database().updateOrderStatus(QStringLiteral("order_api"), OrderStatus::ready);
        QTRY_COMPARE(m_fake->requests("PUT").size(), 1);
        const FakeCloudBackoffice::Request update = m_fake->requests("PUT").first();
        QCOMPARE(update.path, QByteArray("/api/orders/order_api"));
        QCOMPARE(QJsonDocument::fromJson(update.body).object().value("status").toString(),
                 QStringLiteral("ready"));
        QCOMPARE(m_fake->requests("POST").size(), 2);
    }

    // Offline: a pass asked for sends nothing and touches no row; the return
    // of the network sends the rows and fetches the menu, once.
    void offlineSendsNothingUntilTheNetworkReturns()
    {
        database().storeOrder(order(QStringLiteral("order_1")));
        database().storeOrder(order(QStringLiteral("order_2")));
        const QList<QVariantMap> before = queue();
        startSync(false);
        m_sync->syncPendingOperations();
        QTest::qWait(50);
        QVERIFY(!m_sync->isRunning());
        QCOMPARE(m_fake->requests().size(), 0);
        QCOMPARE(queue(), before);

        setOnline(true);
        QTRY_COMPARE(m_fake->storedOrderIds(), (QStringList{"order_1", "order_2"}));
        waitIdle();
        QCOMPARE(m_fake->requests("GET").size(), 1);
        QCOMPARE(m_fake->requests("GET").first().path, QByteArray("/api/menu"));

        // A pass after a new order sends it, without the menu.
        database().storeOrder(order(QStringLiteral("order_3")));
        QTRY_COMPARE(m_fake->storedOrderIds().size(), 3);
        waitIdle();
        QCOMPARE(m_fake->requests("GET").size(), 1);
    }

    // A 500 for one order leaves its rows waiting (its status change is not
    // sent before it) while the next orders go; the retry sends them in
    // order once the back-office takes it.
    void serverErrorLeavesTheRowWaitingAndTheNextRowsGo()
    {
        database().storeOrder(order(QStringLiteral("order_1")));
        database().storeOrder(order(QStringLiteral("order_2")));
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        database().storeOrder(order(QStringLiteral("order_3")));
        m_fake->setOrderStatusFor(QStringLiteral("order_1"), 500);
        m_sync.reset();
        startSync(true);
        QTRY_COMPARE(m_fake->storedOrderIds(), (QStringList{"order_2", "order_3"}));
        QCOMPARE(m_fake->requests("PUT").size(), 0);
        QCOMPARE(count("SELECT synced FROM sync_queue WHERE record_id = 'order_1' AND "
                       "operation = 'INSERT'"),
                 0);

        m_fake->clearOrderStatusFor();
        QTRY_COMPARE(m_fake->storedOrderIds(), (QStringList{"order_2", "order_3", "order_1"}));
        QTRY_COMPARE(m_fake->requests("PUT").size(), 1);
        waitIdle();
        QCOMPARE(m_fake->stored().last().method, QByteArray("PUT"));
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced <> 1"), 0);
    }

    // Answers that say the back-office or the link is wrong end the pass at
    // once (two 5xx in a row for a back-office that fails them all); the
    // rows wait, the retry delay grows up to its bound, and a back-office
    // that recovers gets every row once.
    void failuresEndThePassAndAreRetried_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fault");
        // The orders the first pass tried, each once (the HTTP layer may
        // itself resend a request whose connection was dropped: same key).
        QTest::addColumn<QStringList>("tried");
        const QStringList first = {"order_1"};
        QTest::newRow("503 on every row") << 503 << 0 << QStringList{"order_1", "order_2"};
        QTest::newRow("401") << 401 << 0 << first;
        QTest::newRow("403") << 403 << 0 << first;
        QTest::newRow("404") << 404 << 0 << first;
        QTest::newRow("408") << 408 << 0 << first;
        QTest::newRow("429") << 429 << 0 << first;
        QTest::newRow("connection dropped")
            << 201 << int(FakeCloudBackoffice::Fault::drop) << first;
        QTest::newRow("no answer") << 201 << int(FakeCloudBackoffice::Fault::stall) << first;
    }

    void failuresEndThePassAndAreRetried()
    {
        QFETCH(int, status);
        QFETCH(int, fault);
        QFETCH(QStringList, tried);
        for (const char *id : {"order_1", "order_2", "order_3"})
            database().storeOrder(order(QString::fromLatin1(id)));
        m_fake->setOrderStatus(status);
        m_fake->setFault(FakeCloudBackoffice::Fault(fault));
        startSync(false);
        QSignalSpy planned(m_sync.get(), &SyncService::retryPlanned);
        std::optional<SyncService::PassResult> firstPass;
        QList<FakeCloudBackoffice::Request> firstRequests;
        connect(m_sync.get(), &SyncService::passFinished, this, [&] {
            if (firstPass)
                return;
            firstPass = m_sync->lastPass();
            firstRequests = m_fake->requests();
        });
        setOnline(true);
        QTRY_VERIFY(firstPass.has_value());
        QVERIFY(firstPass->failed);
        QStringList triedIds = orderIdsOf(firstRequests);
        triedIds.removeDuplicates();
        QCOMPARE(triedIds, tried);
        QSet<QByteArray> keys;
        for (const FakeCloudBackoffice::Request &request : std::as_const(firstRequests))
            keys.insert(request.headers.value("idempotency-key"));
        QCOMPARE(keys.size(), tried.size());
        QCOMPARE(m_fake->stored().size(), 0);
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 3);

        // Each retry waits twice as long as the one before, up to the bound.
        QTRY_VERIFY(planned.size() >= 4);
        QList<int> delays;
        for (qsizetype i = 0; i < 4; ++i)
            delays << planned.at(i).first().toInt();
        QCOMPARE(delays, (QList<int>{20, 40, 80, 80}));

        m_fake->setFault(FakeCloudBackoffice::Fault::none);
        m_fake->setOrderStatus(201);
        QTRY_COMPARE(m_fake->storedOrderIds(), (QStringList{"order_1", "order_2", "order_3"}));
        waitIdle();
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 1"), 3);
        QVERIFY(!m_sync->plannedRetryMs().has_value());
    }

    // Passes asked for while one runs run once more after it, never beside
    // it: every row is sent once.
    void overlappingPassRequestsSendEachRowOnce()
    {
        startSync(false);
        for (int i = 1; i <= 20; ++i)
            database().storeOrder(order(QStringLiteral("order_%1").arg(i)));
        QSignalSpy finished(m_sync.get(), &SyncService::passFinished);
        setOnline(true);
        for (int i = 0; i < 10; ++i) {
            m_sync->syncPendingOperations();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(m_fake->storedOrderIds().size(), 20);
        waitIdle();
        const QStringList sent = orderIdsOf(m_fake->requests("POST"));
        QCOMPARE(sent.size(), 20);
        QCOMPARE(QSet<QString>(sent.begin(), sent.end()).size(), 20);
        QCOMPARE(m_fake->repeats(), 0);
        QVERIFY(finished.size() <= 2);
    }

    // A row the back-office refuses, or whose data is not JSON, is set aside
    // with its reason, counted, and the later rows of its order with it; the
    // other orders still go.
    void poisonRowIsSetAside_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("reason");
        QTest::newRow("400") << 400 << false << "refused with HTTP 400";
        QTest::newRow("409") << 409 << false << "refused with HTTP 409";
        QTest::newRow("413") << 413 << false << "refused with HTTP 413";
        QTest::newRow("422") << 422 << false << "refused with HTTP 422";
        QTest::newRow("data not JSON") << 201 << true << "its data is not JSON";
    }

    void poisonRowIsSetAside()
    {
        QFETCH(int, status);
        QFETCH(bool, corrupt);
        QFETCH(QString, reason);
        database().storeOrder(order(QStringLiteral("order_bad")));
        database().updateOrderStatus(QStringLiteral("order_bad"), OrderStatus::ready);
        database().storeOrder(order(QStringLiteral("order_good")));
        if (corrupt) {
            run(db(), QStringLiteral("UPDATE sync_queue SET data = '{\"id\": \"order_bad\",' "
                                     "WHERE record_id = 'order_bad' AND operation = 'INSERT'"));
        }
        m_fake->setOrderStatusFor(QStringLiteral("order_bad"), status);
        startSync(true);
        QTRY_COMPARE(m_fake->storedOrderIds(), QStringList{"order_good"});
        waitIdle();
        QVERIFY(!m_sync->lastPass().failed);
        QCOMPARE(m_sync->setAsideCount(), 2);
        QCOMPARE(m_fake->requests("PUT").size(), 0);
        const QString stored =
            scalar(db(), QStringLiteral("SELECT last_error FROM sync_queue WHERE record_id = "
                                        "'order_bad' AND operation = 'INSERT' AND synced = 2"))
                .toString();
        QVERIFY2(stored.startsWith(reason), qPrintable(stored));
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 0);
        QVERIFY(!m_sync->plannedRetryMs().has_value());
    }

    // Certificates are verified: without the authority that signed the
    // back-office's certificate nothing is sent and the rows wait.
    void untrustedBackofficeGetsNothing_data()
    {
        QTest::addColumn<bool>("otherAuthority");
        QTest::newRow("the system's authorities only") << false;
        QTest::newRow("another private authority") << true;
    }

    void untrustedBackofficeGetsNothing()
    {
        QFETCH(bool, otherAuthority);
        FakeCloudBackoffice::Certificates other;
        if (otherAuthority) {
            QVERIFY(FakeCloudBackoffice::makeCertificates(m_dataDir.path(), QStringLiteral("other"),
                                                          &other)
                        .isEmpty());
        }
        database().storeOrder(order(QStringLiteral("order_1")));
        // An empty (not null) file name: no private authority.
        startSync(true, otherAuthority ? other.caFile : QStringLiteral(""));
        QSignalSpy finished(m_sync.get(), &SyncService::passFinished);
        QTRY_VERIFY(finished.size() >= 1);
        QVERIFY(m_sync->lastPass().failed);
        QCOMPARE(m_fake->requests().size(), 0);
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 1);
    }

    // Settings the service refuses to run with: it stays off.
    void unusableSettingsKeepTheServiceOff_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("caFile");
        QTest::newRow("no address") << ""
                                    << "";
        QTest::newRow("plain http to another host") << "http://cloud.invalid/api"
                                                    << "";
        QTest::newRow("not a URL") << "https://"
                                   << "";
        QTest::newRow("CA file without a certificate") << "https://cloud.invalid/api"
                                                       << "settings.ini";
    }

    void unusableSettingsKeepTheServiceOff()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, caFile);
        SyncService sync(database(), m_link->adapter);
        const QString refused = sync.configure(
            {baseUrl, {}, caFile.isEmpty() ? QString() : m_dataDir.filePath(caFile)});
        QVERIFY(!refused.isEmpty());
        sync.start();
        QVERIFY(!sync.isStarted());
    }

    // The token goes in the Authorization header only: no log line of a
    // pass, request and answer lines included, carries it.
    void tokenIsNeverLogged()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velmo.*.debug=true"));
        LogCapture capture;
        database().storeOrder(order(QStringLiteral("order_1")));
        m_fake->setOrderStatusFor(QStringLiteral("order_1"), 401);
        startSync(true);
        QSignalSpy finished(m_sync.get(), &SyncService::passFinished);
        QTRY_VERIFY(finished.size() >= 1);
        m_fake->clearOrderStatusFor();
        QTRY_COMPARE(m_fake->storedOrderIds().size(), 1);
        waitIdle();
        const QStringList lines = capture.lines();
        QVERIFY(lines.filter(QStringLiteral("Request: POST /orders")).size() >= 2);
        QVERIFY(!lines.filter(QStringLiteral("Response: 401 /orders")).isEmpty());
        QVERIFY(!lines
                     .filter(QStringLiteral("Connection restored (Ethernet (RJ45)) - starting "
                                            "sync"))
                     .isEmpty());
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QString::fromLatin1(kToken)), qPrintable(line));
    }

    void connectionLabels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << int(ConnectionType::none) << "Aucune connexion";
        QTest::newRow("ethernet") << int(ConnectionType::ethernet) << "Ethernet (RJ45)";
        QTest::newRow("wifi") << int(ConnectionType::wifi) << "WiFi";
    }

    void connectionLabels()
    {
        QFETCH(int, type);
        QFETCH(QString, label);
        QCOMPARE(SyncService::connectionLabel(ConnectionType(type)), label);
    }

    // The menu comes once per return of the network, is imported, and a
    // pass after an order does not fetch it again.
    void menuImportedWhenTheNetworkReturns()
    {
        m_fake->setMenu(R"({"categories": [{"id": "cat_1", "name": "Burgers", "sort_order": 1}],
                            "products": [{"id": "prod_9", "name": "Classic", "price": 450,
                                          "category_id": "cat_1", "is_available": true}]})");
        startSync(false);
        setOnline(true);
        QTRY_COMPARE(count("SELECT count(*) FROM products WHERE id = 'prod_9'"), 1);
        waitIdle();
        QVERIFY(m_sync->lastPass().menuImported);
        QCOMPARE(m_fake->requests("GET").size(), 1);

        setOnline(false);
        setOnline(true);
        QTRY_COMPARE(m_fake->requests("GET").size(), 2);
    }
};

QTEST_MAIN(TestSync)
#include "tst_sync.moc"
