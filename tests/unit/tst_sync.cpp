// The cloud synchronisation against a fake back-office over HTTPS on
// loopback: orders placed at the checkout and posted to the kiosk's API reach
// it once, with their key; status changes after them, in the order they were
// written whatever the clock said; nothing while offline; answers that say
// the back-office or the link is wrong end the pass and are retried after
// the back-off (or the Retry-After), which new orders wait for too; a row
// the back-office refuses is set aside with its order's later rows and never
// stops the others; set-aside rows sent again; passes never overlap; the
// menu comes back when the network does, and only when it changed.

#include "fakes/fake_cloud_backoffice.h"
#include "models/app_state.h"
#include "platform/clock.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "platform/settings_store.h"
#include "screens/kiosk/checkout_controller.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_adapter_service.h"
#include "services/staff/local_staff_data.h"
#include "services/sync/sync_queue.h"
#include "services/sync/sync_service.h"
#include "support/backoffice_fixture.h"
#include "support/orders.h"
#include "support/paired_client.h"
#include "support/sql_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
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
        Clock::instance().now());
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
    std::unique_ptr<ManualClock> m_clock;

    // The order ids of the stored requests, with the status of each PUT:
    // "order_1", "order_1 preparing"...
    QStringList storedSequence()
    {
        QStringList sequence;
        for (const FakeCloudBackoffice::Request &request : m_fake->stored()) {
            const QString status =
                QJsonDocument::fromJson(request.body).object().value("status").toString();
            sequence << (request.method == "PUT" ? request.orderId + u' ' + status
                                                 : request.orderId);
        }
        return sequence;
    }
    QString lastErrorOf(const QString &recordId, const QString &operation)
    {
        return scalar(db(),
                      QStringLiteral("SELECT last_error FROM sync_queue WHERE record_id = ? AND "
                                     "operation = ? ORDER BY id DESC LIMIT 1"),
                      {recordId, operation})
            .toString();
    }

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
        Clock::setInstance(nullptr);
        m_clock.reset();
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
        // An admin station, paired.
        QNetworkAccessManager client;
        const test::KioskReply reply = test::kioskRequest(
            client, QHostAddress(QHostAddress::LocalHost), server.serverPort(), "POST",
            QStringLiteral("/api/orders"), server.certificate().certificate(),
            test::pairDirectly(server, DeviceRole::admin).token,
            QJsonDocument(order(QStringLiteral("order_api")).toPostedJson()).toJson());
        QCOMPARE(reply.status, 200);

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

    // A 500 ends the pass at its row: nothing after it leaves, the next
    // orders' rows included; the retry sends every row in the order it was
    // written once the back-office takes them.
    void serverErrorEndsThePassAndTheRetrySendsInOrder()
    {
        database().storeOrder(order(QStringLiteral("order_1")));
        database().storeOrder(order(QStringLiteral("order_2")));
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        database().storeOrder(order(QStringLiteral("order_3")));
        m_fake->setOrderStatusFor(QStringLiteral("order_1"), 500);
        startSync(false);
        QSignalSpy finished(m_sync.get(), &SyncService::passFinished);
        setOnline(true);
        QTRY_VERIFY(finished.size() >= 1);
        QVERIFY(m_sync->lastPass().failed);
        QCOMPARE(orderIdsOf(m_fake->requests()).first(), QStringLiteral("order_1"));
        QCOMPARE(m_fake->stored().size(), 0);
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 4);

        m_fake->clearOrderStatusFor();
        QTRY_COMPARE(m_fake->stored().size(), 4);
        waitIdle();
        QCOMPARE(storedSequence(), (QStringList{"order_1", "order_2", "order_1 ready", "order_3"}));
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced <> 1"), 0);
    }

    // Answers that say the back-office or the link is wrong end the pass at
    // its first row; the rows wait, the retry delay grows up to its bound,
    // the monitoring's state says why and when, and a back-office that
    // recovers gets every row once.
    void failuresEndThePassAndAreRetried_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fault");
        // The orders the first pass tried, each once (the HTTP layer may
        // itself resend a request whose connection was dropped: same key).
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QString>("error");
        const QStringList first = {"order_1"};
        QTest::newRow("500") << 500 << 0 << first << "HTTP 500";
        QTest::newRow("502") << 502 << 0 << first << "HTTP 502";
        QTest::newRow("503") << 503 << 0 << first << "HTTP 503";
        QTest::newRow("401") << 401 << 0 << first << "HTTP 401";
        QTest::newRow("403") << 403 << 0 << first << "HTTP 403";
        QTest::newRow("408") << 408 << 0 << first << "HTTP 408";
        QTest::newRow("429") << 429 << 0 << first << "HTTP 429";
        QTest::newRow("a redirect") << 301 << 0 << first << "HTTP 301";
        QTest::newRow("connection dropped")
            << 201 << int(FakeCloudBackoffice::Fault::drop) << first << "";
        QTest::newRow("no answer")
            << 201 << int(FakeCloudBackoffice::Fault::stall) << first << "no answer within 250 ms";
    }

    void failuresEndThePassAndAreRetried()
    {
        QFETCH(int, status);
        QFETCH(int, fault);
        QFETCH(QStringList, tried);
        QFETCH(QString, error);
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
        QCOMPARE(m_sync->setAsideCount(), 0);
        QTRY_VERIFY(!m_sync->isRunning());
        LocalStaffData local(database());
        const StaffResult<SyncState> state = local.syncStateNow();
        QVERIFY2(state.ok(), qPrintable(state.reason));
        QCOMPARE(state.value.waiting, 3);
        QVERIFY2(!state.value.lastError.isEmpty() && state.value.lastError.startsWith(error),
                 qPrintable(state.value.lastError));
        QVERIFY(state.value.nextAttempt.isValid());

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
        const StaffResult<SyncState> after = local.syncStateNow();
        QCOMPARE(after.value.lastError, QString());
        QVERIFY(!after.value.nextAttempt.isValid());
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

    // A row the back-office refuses (a 4xx that is the row's own problem),
    // or whose data is not JSON, is set aside with its reason, counted, and
    // the later rows of its order with it, naming it; the other orders
    // still go, and the pass counts as gone through.
    void poisonRowIsSetAside_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("reason");
        QTest::newRow("400") << 400 << false << "refused with HTTP 400";
        QTest::newRow("404") << 404 << false << "refused with HTTP 404";
        QTest::newRow("409") << 409 << false << "refused with HTTP 409";
        QTest::newRow("410") << 410 << false << "refused with HTTP 410";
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
        const qint64 refusedRow = count("SELECT id FROM sync_queue WHERE record_id = 'order_bad' "
                                        "AND operation = 'INSERT'");
        QCOMPARE(lastErrorOf(QStringLiteral("order_bad"), QStringLiteral("UPDATE")),
                 sync_queue::followerReason(refusedRow, stored));
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 0);
        QVERIFY(!m_sync->plannedRetryMs().has_value());
    }

    // The queue never stops on one order: an order the back-office refused
    // gets its later status changes set aside without a send; a status
    // change the back-office does not know (404) is set aside with the
    // order's later rows; every later order still leaves, and no retry is
    // planned for any of it.
    void refusedOrderNeverStopsTheQueue()
    {
        startSync(true);
        m_sync->setOrderPassDelay(0);
        waitIdle();
        m_fake->setOrderStatusFor(QStringLiteral("order_bad"), 422);
        m_fake->setOrderStatusFor("PUT", QStringLiteral("order_lost"), 404);
        database().storeOrder(order(QStringLiteral("order_bad")));
        QTRY_COMPARE(m_sync->setAsideCount(), 1);
        waitIdle();
        database().updateOrderStatus(QStringLiteral("order_bad"), OrderStatus::preparing);
        QTRY_COMPARE(m_sync->setAsideCount(), 2);
        waitIdle();
        database().storeOrder(order(QStringLiteral("order_lost")));
        QTRY_COMPARE(m_fake->storedOrderIds(), QStringList{"order_lost"});
        waitIdle();
        database().updateOrderStatus(QStringLiteral("order_lost"), OrderStatus::ready);
        database().updateOrderStatus(QStringLiteral("order_lost"), OrderStatus::completed);
        QStringList later;
        for (int i = 1; i <= 5; ++i) {
            later << QStringLiteral("order_later_%1").arg(i);
            database().storeOrder(order(later.last()));
            database().updateOrderStatus(later.last(), OrderStatus::ready);
        }
        QTRY_COMPARE(m_fake->storedOrderIds(), QStringList{"order_lost"} + later);
        QTRY_COMPARE(m_fake->stored().size(), 11);
        waitIdle();

        QVERIFY(!m_sync->lastPass().failed);
        QVERIFY(!m_sync->plannedRetryMs().has_value());
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced = 0"), 0);
        QCOMPARE(m_sync->setAsideCount(), 4);
        QStringList puts;
        for (const FakeCloudBackoffice::Request &request : m_fake->requests("PUT"))
            puts << request.orderId;
        QCOMPARE(puts.count(QStringLiteral("order_bad")), 0);
        QCOMPARE(puts.count(QStringLiteral("order_lost")), 1);
        const qint64 badRow = count("SELECT id FROM sync_queue WHERE record_id = 'order_bad' AND "
                                    "operation = 'INSERT'");
        const QString badReason =
            lastErrorOf(QStringLiteral("order_bad"), QStringLiteral("INSERT"));
        QVERIFY2(badReason.startsWith("refused with HTTP 422"), qPrintable(badReason));
        QCOMPARE(lastErrorOf(QStringLiteral("order_bad"), QStringLiteral("UPDATE")),
                 sync_queue::followerReason(badRow, badReason));
        const qint64 lostRow = count("SELECT min(id) FROM sync_queue WHERE record_id = "
                                     "'order_lost' AND operation = 'UPDATE'");
        const QString lostReason =
            scalar(db(), QStringLiteral("SELECT last_error FROM sync_queue WHERE id = ?"),
                   {lostRow})
                .toString();
        QVERIFY2(lostReason.startsWith("refused with HTTP 404"), qPrintable(lostReason));
        QCOMPARE(lastErrorOf(QStringLiteral("order_lost"), QStringLiteral("UPDATE")),
                 sync_queue::followerReason(lostRow, lostReason));
    }

    // Rows go in the order they were written, never by their time: after
    // the clock stepped back an hour, the back-office still gets the order,
    // then "preparing", then "ready", and ends on "ready".
    void rowsGoInWrittenOrderAfterAClockStepBack()
    {
        const QDateTime start(QDate(2026, 6, 10), QTime(12, 0));
        m_clock = std::make_unique<ManualClock>(start);
        Clock::setInstance(m_clock.get());
        startSync(false);
        database().storeOrder(order(QStringLiteral("order_1")));
        m_clock->advance(60'000);
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::preparing);
        m_clock->set(start.addSecs(-3600));
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        database().storeOrder(order(QStringLiteral("order_2")));
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE created_at < (SELECT created_at "
                       "FROM sync_queue WHERE operation = 'INSERT' AND record_id = 'order_1')"),
                 2);

        setOnline(true);
        QTRY_COMPARE(m_fake->stored().size(), 4);
        waitIdle();
        QCOMPARE(storedSequence(),
                 (QStringList{"order_1", "order_1 preparing", "order_1 ready", "order_2"}));
        QCOMPARE(m_fake->lastStatusOf(QStringLiteral("order_1")), QStringLiteral("ready"));
    }

    // While the back-office fails, the passes that new orders ask for wait
    // for the planned retry: no pass, no request, the retry's time kept;
    // the rows go at the next pass, in order.
    void newOrdersWaitForTheBackoff()
    {
        m_fake->setOrderStatus(503);
        database().storeOrder(order(QStringLiteral("order_1")));
        startSync(false);
        m_sync->setRetryDelay(60'000);
        m_sync->setOrderPassDelay(1);
        QSignalSpy finished(m_sync.get(), &SyncService::passFinished);
        setOnline(true);
        QTRY_COMPARE(finished.size(), 1);
        QTRY_VERIFY(!m_sync->isRunning());
        QCOMPARE(m_sync->plannedRetryMs(), std::optional<int>(60'000));
        const QDateTime nextAttempt = m_sync->status().nextAttempt;
        QVERIFY(nextAttempt.isValid());
        const qsizetype requests = m_fake->requests().size();

        QSignalSpy running(m_sync.get(), &SyncService::runningChanged);
        database().storeOrder(order(QStringLiteral("order_2")));
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        QTest::qWait(50);
        QCOMPARE(running.size(), 0);
        QCOMPARE(m_fake->requests().size(), requests);
        QCOMPARE(m_sync->status().nextAttempt, nextAttempt);
        QVERIFY(m_sync->plannedRetryMs().has_value());

        // The network coming back starts the back-off again, at once.
        m_fake->setOrderStatus(201);
        setOnline(false);
        setOnline(true);
        QTRY_COMPARE(m_fake->stored().size(), 3);
        waitIdle();
        QCOMPARE(storedSequence(), (QStringList{"order_1", "order_2", "order_1 ready"}));
    }

    // A Retry-After (seconds or an HTTP date) is the next wait, from 1 s to
    // an hour; one that cannot be read leaves the back-off's own delay. Until it
    // runs out neither new orders nor a return of the network start a
    // pass.
    void retryAfterIsTheNextWait_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delay");
        const QDateTime now = QDateTime(QDate(2026, 6, 10), QTime(12, 0)).toUTC();
        const QByteArray inTwoMinutes =
            QLocale::c()
                .toString(now.addSecs(120), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                .toLatin1();
        QTest::newRow("seconds, 503") << QByteArray("7") << 503 << 7000;
        QTest::newRow("seconds, 429") << QByteArray(" 30 ") << 429 << 30000;
        QTest::newRow("an HTTP date") << inTwoMinutes << 503 << 120000;
        QTest::newRow("a date gone by")
            << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << 503 << 1000;
        QTest::newRow("no wait") << QByteArray("0") << 503 << 1000;
        QTest::newRow("beyond the bound") << QByteArray("86400") << 503 << 3'600'000;
        QTest::newRow("not readable") << QByteArray("soon") << 503 << 20;
    }

    void retryAfterIsTheNextWait()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, status);
        QFETCH(int, delay);
        m_clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
        Clock::setInstance(m_clock.get());
        m_fake->setOrderStatus(status);
        m_fake->setRetryAfter(retryAfter);
        database().storeOrder(order(QStringLiteral("order_1")));
        startSync(false);
        QSignalSpy planned(m_sync.get(), &SyncService::retryPlanned);
        setOnline(true);
        QTRY_COMPARE(planned.size(), 1);
        QCOMPARE(planned.first().first().toInt(), delay);
        QCOMPARE(m_sync->status().nextAttempt, m_clock->now().addMSecs(delay));
        if (delay <= 1000)
            return;

        const qsizetype requests = m_fake->requests().size();
        QSignalSpy running(m_sync.get(), &SyncService::runningChanged);
        m_sync->setOrderPassDelay(1);
        database().storeOrder(order(QStringLiteral("order_2")));
        setOnline(false);
        setOnline(true);
        m_sync->syncPendingOperations();
        QTest::qWait(50);
        QCOMPARE(running.size(), 0);
        QCOMPARE(m_fake->requests().size(), requests);
        QVERIFY(m_sync->plannedRetryMs().has_value());
    }

    // "Renvoyer": the set-aside rows go back in the queue and the started
    // service sends them at once, in order, once the back-office takes
    // them.
    void setAsideRowsSentAgain()
    {
        m_fake->setOrderStatusFor(QStringLiteral("order_1"), 422);
        database().storeOrder(order(QStringLiteral("order_1")));
        database().updateOrderStatus(QStringLiteral("order_1"), OrderStatus::ready);
        database().storeOrder(order(QStringLiteral("order_2")));
        startSync(true);
        QTRY_COMPARE(m_fake->storedOrderIds(), QStringList{"order_2"});
        waitIdle();
        QCOMPARE(m_sync->setAsideCount(), 2);

        m_fake->clearOrderStatusFor();
        LocalStaffData local(database());
        const StaffResult<int> resent = local.resendSetAsideNow();
        QVERIFY2(resent.ok(), qPrintable(resent.reason));
        QCOMPARE(resent.value, 2);
        QTRY_COMPARE(m_fake->stored().size(), 3);
        waitIdle();
        QCOMPARE(storedSequence(), (QStringList{"order_2", "order_1", "order_1 ready"}));
        QCOMPARE(m_sync->setAsideCount(), 0);
        QCOMPARE(count("SELECT count(*) FROM sync_queue WHERE synced <> 1"), 0);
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

    // A menu that did not change since the last import writes nothing: with
    // an ETag the kiosk asks with If-None-Match and takes the 304; without
    // one (or with a new ETag on the same bytes) the answer's hash matches.
    // A menu that changed is imported.
    void unchangedMenuWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("nextEtag");
        QTest::newRow("ETag, 304") << QByteArray("\"v1\"") << QByteArray("\"v1\"");
        QTest::newRow("no ETag, same bytes") << QByteArray() << QByteArray();
        QTest::newRow("new ETag, same bytes") << QByteArray("\"v1\"") << QByteArray("W/\"v2\"");
    }

    void unchangedMenuWritesNothing()
    {
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, nextEtag);
        const QByteArray menu = R"({"categories": [{"id": "cat_1", "name": "Burgers"}],
            "products": [{"id": "prod_9", "name": "Classic", "price": 450,
                          "category_id": "cat_1"}]})";
        m_fake->setMenu(menu, 200, etag);
        startSync(false);
        setOnline(true);
        QTRY_COMPARE(count("SELECT count(*) FROM products WHERE id = 'prod_9'"), 1);
        waitIdle();
        QVERIFY(m_sync->lastPass().menuImported);

        m_fake->setMenu(menu, 200, nextEtag);
        const auto stamp = database().changeStamp();
        const QList<QVariantMap> products =
            rows(db(), QStringLiteral("SELECT * FROM products ORDER BY id"));
        setOnline(false);
        setOnline(true);
        QTRY_COMPARE(m_fake->requests("GET").size(), 2);
        waitIdle();
        QVERIFY(m_sync->lastPass().menuUnchanged);
        QVERIFY(!m_sync->lastPass().menuImported);
        QCOMPARE(m_fake->requests("GET").last().headers.value("if-none-match"), etag);
        QCOMPARE(m_fake->requests("GET").last().status,
                 etag == nextEtag && !etag.isEmpty() ? 304 : 200);
        QCOMPARE(database().changeStamp(), stamp);
        QCOMPARE(rows(db(), QStringLiteral("SELECT * FROM products ORDER BY id")), products);

        m_fake->setMenu(R"({"products": [{"id": "prod_9", "price": 480}]})", 200, "\"v3\"");
        setOnline(false);
        setOnline(true);
        QTRY_COMPARE(count("SELECT count(*) FROM products WHERE price = 480"), 1);
        waitIdle();
        QVERIFY(m_sync->lastPass().menuImported);
    }
};

QTEST_MAIN(TestSync)
#include "tst_sync.moc"
