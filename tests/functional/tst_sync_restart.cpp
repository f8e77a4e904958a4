// The kiosk as a process, pushing its orders to a fake cloud back-office
// (in this process, HTTPS on loopback), killed with SIGKILL in the middle of
// a pass and started again: every order the back-office accepted is there
// once, and every stored order arrives, its status change after it.

#include "fakes/fake_cloud_backoffice.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/sync/sync_queue.h"
#include "support/sql_helpers.h"
#include "support/test_support.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::FakeCloudBackoffice;

namespace {

constexpr int kOrders = 30;
// The order whose acceptance by the back-office kills the kiosk.
constexpr int kKilledAt = 10;
const QByteArray kToken = "restart-test-token";

Order order(int index)
{
    Order o;
    o.id = QStringLiteral("order_%1").arg(1700000000000LL + index);
    o.restaurantId = QStringLiteral("restaurant_1");
    CartItem item;
    item.product.id = QStringLiteral("prod_1");
    item.product.nameFr = QStringLiteral("Frites");
    item.product.price = 250.0;
    item.quantity = 1 + index % 3;
    o.items = {item};
    o.totalPrice = item.totalPrice();
    o.kioskId = QStringLiteral("kiosk_1");
    return o;
}

} // namespace

class TestSyncRestart : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment kioskEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VELMO_SCAN_SUBNETS"), QStringLiteral("127.0.0"));
        environment.insert(QStringLiteral("VELMO_PRINTER_PROBE_ADDRESSES"),
                           QStringLiteral("127.0.0.200"));
        environment.insert(QStringLiteral("VELMO_KIOSK_LISTEN"), QStringLiteral("127.0.0.1:0"));
        environment.insert(QStringLiteral("KIOSK_MODE"), QStringLiteral("window"));
        environment.insert(QStringLiteral("DEVICE_ROLE"), QStringLiteral("kiosk"));
        environment.insert(QStringLiteral("VELMO_DATA_DIR"), m_dir.path());
        environment.remove(QStringLiteral("DEVICE_ID"));
        return environment;
    }

    void startKiosk()
    {
        m_kiosk = std::make_unique<QProcess>();
        m_kiosk->setProcessChannelMode(QProcess::MergedChannels);
        m_kiosk->setProcessEnvironment(kioskEnvironment());
        m_kiosk->start(QStringLiteral(VELMO_EXECUTABLE), QStringList{});
        QVERIFY2(m_kiosk->waitForStarted(), qPrintable(m_kiosk->errorString()));
    }

    void stopKiosk()
    {
        if (m_kiosk && m_kiosk->state() != QProcess::NotRunning) {
            m_kiosk->kill();
            m_kiosk->waitForFinished(10000);
        }
    }

    QString kioskOutput() { return m_kiosk ? QString::fromUtf8(m_kiosk->readAll()) : QString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_kiosk;

private slots:
    void cleanup() { stopKiosk(); }

    // The kiosk says once at start whether it synchronises, and where to.
    void startSaysWhetherItSynchronises_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("printed");
        QTest::newRow("no back-office")
            << QString() << "Cloud synchronisation off: no cloud/base_url";
        QTest::newRow("a back-office") << "https://sync:secret@127.0.0.1:9/api"
                                       << "Cloud synchronisation to https://127.0.0.1:9/api";
        QTest::newRow("plain http to another host")
            << "http://cloud.invalid/api"
            << "Cloud synchronisation off: the back-office address must begin with https://";
    }

    void startSaysWhetherItSynchronises()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        if (!baseUrl.isEmpty()) {
            QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
            settings.setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting), baseUrl);
        }
        QProcessEnvironment environment = kioskEnvironment();
        environment.insert(QStringLiteral("VELMO_DATA_DIR"), dir.path());
        const test::Run run = test::runProgram(QStringLiteral(VELMO_EXECUTABLE),
                                               {QStringLiteral("--self-test")}, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.out.count(QStringLiteral("Cloud synchronisation ")), 1);
        QVERIFY2(run.out.contains(printed), qPrintable(run.out));
        QVERIFY(!run.out.contains(QStringLiteral("secret")));
    }

    void killedMidPassAndRestarted()
    {
        // The kiosk counts itself online only with a wired or wireless link:
        // on loopback alone it would rightly send nothing.
        if (Connectivity::linkKinds(NetworkInterfaces::instance().list()).none())
            QSKIP("this machine has no wired or wireless link the kiosk counts as online");

        QVERIFY(m_dir.isValid());
        FakeCloudBackoffice::Certificates certificates;
        const QString error = FakeCloudBackoffice::makeCertificates(
            m_dir.path(), QStringLiteral("cloud"), &certificates);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        FakeCloudBackoffice fake;
        QVERIFY(fake.listen(certificates));
        fake.setRequiredToken(kToken);

        // The kiosk's settings: the back-office, its authority and token.
        const QString settingsFile = m_dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting), fake.baseUrl());
            settings.setValue(QString::fromLatin1(sync_queue::kCaFileSetting), certificates.caFile);
            settings.setValue(QString::fromLatin1(sync_queue::kTokenSetting),
                              QString::fromLatin1(kToken));
        }
        SettingsStore::instance().reopen(settingsFile);

        // Orders stored before the kiosk starts, some of them served since.
        const QString databaseFile = m_dir.filePath(QStringLiteral("restaurant_database.db"));
        QStringList stored;
        {
            DatabaseService database(databaseFile);
            for (int i = 1; i <= kOrders; ++i) {
                stored << database.storeOrder(order(i)).id;
                if (i % 7 == 0)
                    database.updateOrderStatus(stored.last(), OrderStatus::completed);
            }
        }

        // The kiosk dies the moment the back-office has taken an order and
        // before it answers.
        QString killedOrder;
        fake.setOnStored([&](const FakeCloudBackoffice::Request &request) {
            if (!killedOrder.isEmpty() || request.method != "POST" ||
                fake.stored().size() < kKilledAt)
                return;
            killedOrder = request.orderId;
            m_kiosk->kill();
            m_kiosk->waitForFinished(10000);
        });
        startKiosk();
        QTRY_VERIFY_WITH_TIMEOUT(!killedOrder.isEmpty(), 60000);
        QCOMPARE(m_kiosk->exitStatus(), QProcess::CrashExit);
        const QString firstRun = kioskOutput();
        QVERIFY2(firstRun.contains(QStringLiteral("Cloud synchronisation to ")),
                 qPrintable(firstRun));

        // Accepted by the back-office, never known to be: still waiting.
        {
            sql::Connection db(databaseFile);
            QCOMPARE(test::scalar(db,
                                  QStringLiteral("SELECT min(synced) FROM sync_queue WHERE "
                                                 "record_id = ?"),
                                  {killedOrder})
                         .toInt(),
                     0);
        }

        // An order stored while the kiosk is down.
        {
            DatabaseService database(databaseFile);
            stored << database.storeOrder(order(kOrders + 1)).id;
        }

        startKiosk();
        QTRY_VERIFY_WITH_TIMEOUT(fake.storedOrderIds().size() >= stored.size(), 60000);
        {
            sql::Connection db(databaseFile);
            QTRY_COMPARE_WITH_TIMEOUT(
                test::scalar(db, QStringLiteral("SELECT count(*) FROM sync_queue WHERE synced "
                                                "<> 1"))
                    .toInt(),
                0, 60000);
        }

        // Every stored order is there, each once.
        QStringList arrived = fake.storedOrderIds();
        QCOMPARE(arrived.size(), stored.size());
        arrived.sort();
        QStringList expected = stored;
        expected.sort();
        QCOMPARE(arrived, expected);

        // The order taken when the kiosk died was sent again with its key
        // and dropped as a repeat.
        QByteArray killedKey;
        for (const FakeCloudBackoffice::Request &request : fake.stored()) {
            if (request.method == "POST" && request.orderId == killedOrder)
                killedKey = request.headers.value("idempotency-key");
        }
        QVERIFY(!killedKey.isEmpty());
        bool repeated = false;
        for (const FakeCloudBackoffice::Request &request : fake.requests("POST")) {
            if (request.repeat && request.orderId == killedOrder) {
                repeated = true;
                QCOMPARE(request.headers.value("idempotency-key"), killedKey);
            }
        }
        QVERIFY(repeated);

        // Status changes follow their orders, each once.
        const QList<FakeCloudBackoffice::Request> kept = fake.stored();
        QStringList updated;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (kept.at(i).method != "PUT")
                continue;
            updated << kept.at(i).orderId;
            qsizetype postAt = -1;
            for (qsizetype j = 0; j < kept.size(); ++j) {
                if (kept.at(j).method == "POST" && kept.at(j).orderId == kept.at(i).orderId)
                    postAt = j;
            }
            QVERIFY2(postAt >= 0 && postAt < i, qPrintable(kept.at(i).orderId));
        }
        QCOMPARE(updated.size(), kOrders / 7);
        QCOMPARE(QSet<QString>(updated.begin(), updated.end()).size(), updated.size());

        SettingsStore::instance().reopen();
    }
};

QTEST_GUILESS_MAIN(TestSyncRestart)
#include "tst_sync_restart.moc"
