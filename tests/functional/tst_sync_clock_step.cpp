// The kiosk as a process whose clock alone is set back an hour in the
// middle of its day (libfaketime, through a time file it reads at every
// call), pushing to a fake back-office on loopback (plain http to this
// machine) that refuses everything with 503 and "Retry-After: 1" until the
// kiosk's rows straddle the step, then takes them: the back-office gets each
// order before its status changes, in the order they were made, and ends on
// the last status of each.

#include "fakes/fake_cloud_backoffice.h"
#include "platform/connectivity.h"
#include "platform/network_interfaces.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/sync/sync_queue.h"
#include "services/trust/paired_devices.h"
#include "support/backoffice_fixture.h"
#include "support/orders.h"
#include "support/paired_client.h"
#include "support/sql_helpers.h"
#include "support/tls_client.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmo;
using test::DeviceThread;
using test::FakeCloudBackoffice;

namespace {

// Where Debian's package "faketime" puts the library.
QString fakeTimeLibrary()
{
    const QStringList candidates = {
        QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1"),
        QStringLiteral("/usr/lib/faketime/libfaketime.so.1")};
    for (const QString &path : candidates) {
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

class TestSyncClockStep : public QObject
{
    Q_OBJECT

private:
    // Sets the kiosk's clock: an offset libfaketime reads ("+0", "-1h").
    void setKioskClock(const QByteArray &offset)
    {
        QFile file(m_dir.filePath(QStringLiteral("faketime.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(offset + '\n');
    }

    // One request to the kiosk's API; its status.
    // As an admin station paired with the kiosk.
    int callKiosk(const QByteArray &method, const QString &path, const QJsonObject &body)
    {
        return test::kioskRequest(m_client, QHostAddress(QHostAddress::LocalHost), m_kioskPort,
                                  method, path, m_pinned, m_token, QJsonDocument(body).toJson())
            .status;
    }

    QStringList storedSequence()
    {
        QStringList sequence;
        m_devices.run([&] {
            for (const FakeCloudBackoffice::Request &request : m_fake->stored()) {
                const QString status = QJsonDocument::fromJson(request.body)
                                           .object()
                                           .value(QStringLiteral("status"))
                                           .toString();
                sequence << (request.method == "PUT" ? request.orderId + u' ' + status
                                                     : request.orderId);
            }
        });
        return sequence;
    }

    QTemporaryDir m_dir;
    DeviceThread m_devices;
    FakeCloudBackoffice *m_fake = nullptr;
    std::unique_ptr<QProcess> m_kiosk;
    QString m_output;
    quint16 m_kioskPort = 0;
    QSslCertificate m_pinned;
    QString m_token;
    QNetworkAccessManager m_client;

private slots:
    void cleanup()
    {
        if (m_kiosk && m_kiosk->state() != QProcess::NotRunning) {
            m_kiosk->kill();
            m_kiosk->waitForFinished(10000);
        }
        m_kiosk.reset();
        m_devices.run([&] {
            delete m_fake;
            m_fake = nullptr;
        });
    }

    void statusChangesFollowTheirOrderAfterAClockStepBack()
    {
        const QString library = fakeTimeLibrary();
        if (library.isEmpty())
            QSKIP("libfaketime is not installed (Debian package faketime, scripts/setup)");
        // The kiosk counts itself online only with a wired or wireless link:
        // on loopback alone it would rightly send nothing.
        if (Connectivity::linkKinds(NetworkInterfaces::instance().list()).none())
            QSKIP("this machine has no wired or wireless link the kiosk counts as online");
        QVERIFY(m_dir.isValid());

        QString baseUrl;
        bool listening = false;
        m_devices.run([&] {
            m_fake = new FakeCloudBackoffice;
            listening = m_fake->listenPlain();
            m_fake->setOrderStatus(503);
            m_fake->setRetryAfter("1");
            baseUrl = m_fake->baseUrl();
        });
        QVERIFY(listening);
        {
            QSettings settings(m_dir.filePath(QStringLiteral("settings.ini")),
                               QSettings::IniFormat);
            settings.setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting), baseUrl);
        }
        setKioskClock("+0");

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
        // The wall clock of this process only; its timers keep the real
        // monotonic clock.
        environment.insert(QStringLiteral("LD_PRELOAD"), library);
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"),
                           m_dir.filePath(QStringLiteral("faketime.txt")));
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));

        m_kiosk = std::make_unique<QProcess>();
        m_kiosk->setProcessChannelMode(QProcess::MergedChannels);
        m_kiosk->setProcessEnvironment(environment);
        connect(m_kiosk.get(), &QProcess::readyRead, this,
                [this] { m_output += QString::fromUtf8(m_kiosk->readAll()); });
        m_kiosk->start(QStringLiteral(VELMO_EXECUTABLE), QStringList{});
        QVERIFY2(m_kiosk->waitForStarted(), qPrintable(m_kiosk->errorString()));
        const QRegularExpression started(QStringLiteral("Kiosk server started on port (\\d+)"));
        QTRY_VERIFY2_WITH_TIMEOUT(started.match(m_output).hasMatch(), qPrintable(m_output), 30000);
        m_kioskPort = quint16(started.match(m_output).captured(1).toUInt());
        // The test's admin station, put in the kiosk's file once it made it.
        {
            DatabaseService database(m_dir.filePath(QStringLiteral("restaurant_database.db")));
            m_token =
                PairedDevices(database).pair(QStringLiteral("admin"), DeviceRole::admin).token;
        }
        m_pinned = test::kioskCertificate(m_dir.path());
        QVERIFY(!m_pinned.isNull());
        QTRY_VERIFY2_WITH_TIMEOUT(m_output.contains(QStringLiteral("Cloud synchronisation to ")),
                                  qPrintable(m_output), 10000);

        // Order A and its first status change, an hour ahead of what
        // comes next; then order B and the last changes of both.
        const auto post = [&](const QString &id) {
            const Order order = test::kioskOrder(
                id, {test::orderLine(QStringLiteral("prod_1"), QStringLiteral("Frites"), 250.0, 1)},
                QDateTime::currentDateTime());
            return callKiosk("POST", QStringLiteral("/api/orders"), order.toPostedJson());
        };
        const auto status = [&](const QString &id, const char *name) {
            return callKiosk("PUT", QStringLiteral("/api/orders/%1/status").arg(id),
                             QJsonObject{{QStringLiteral("status"), QLatin1String(name)}});
        };
        const QString a = QStringLiteral("order_a");
        const QString b = QStringLiteral("order_b");
        QCOMPARE(post(a), 200);
        // Refused once: the kiosk waits for the back-office from now on.
        const auto refusals = [&] {
            int count = 0;
            m_devices.run([&] { count = int(m_fake->requests("POST").size()); });
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refusals() > 0, 20000);
        QCOMPARE(status(a, "preparing"), 200);
        setKioskClock("-1h");
        QCOMPARE(post(b), 200);
        QCOMPARE(status(a, "ready"), 200);
        QCOMPARE(status(b, "ready"), 200);

        // The rows straddle the step: the last change of A was written with
        // a time before A's own.
        {
            sql::Connection db(m_dir.filePath(QStringLiteral("restaurant_database.db")));
            const QString inserted =
                test::scalar(db,
                             QStringLiteral("SELECT created_at FROM sync_queue WHERE record_id = "
                                            "? AND operation = 'INSERT'"),
                             {a})
                    .toString();
            const QString last = test::scalar(db,
                                              QStringLiteral("SELECT created_at FROM sync_queue "
                                                             "WHERE record_id = ? ORDER BY id "
                                                             "DESC LIMIT 1"),
                                              {a})
                                     .toString();
            QVERIFY2(last < inserted, qPrintable(last + QStringLiteral(" / ") + inserted));
        }
        QCOMPARE(storedSequence(), QStringList{});

        m_devices.run([&] {
            m_fake->setOrderStatus(201);
            m_fake->setRetryAfter({});
        });
        QTRY_COMPARE_WITH_TIMEOUT(storedSequence().size(), 5, 30000);
        QCOMPARE(storedSequence(),
                 (QStringList{a, a + QStringLiteral(" preparing"), b, a + QStringLiteral(" ready"),
                              b + QStringLiteral(" ready")}));
        QString lastOfA;
        QString lastOfB;
        m_devices.run([&] {
            lastOfA = m_fake->lastStatusOf(a);
            lastOfB = m_fake->lastStatusOf(b);
        });
        QCOMPARE(lastOfA, QStringLiteral("ready"));
        QCOMPARE(lastOfB, QStringLiteral("ready"));
    }
};

QTEST_GUILESS_MAIN(TestSyncClockStep)
#include "tst_sync_clock_step.moc"
