// The start order on a real data directory: it runs once, writes the
// start-up audit entry with the device identity, and stays unfinished when
// the audit log cannot be prepared.

#include "app/start_order.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/printing/receipt_service.h"

#include <QCoroTimer>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

class TestStartOrder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QList<QVariantMap> auditRows()
    {
        auto statement = DatabaseService::instance().database().prepare(
            QStringLiteral("SELECT * FROM audit_log ORDER BY timestamp, id"));
        QList<QVariantMap> rows;
        while (statement.step())
            rows << statement.row();
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("VELMO_DATA_DIR", m_dir.path().toUtf8());
        qputenv("DEVICE_ID", "kiosk-entrance");
        // Printer discovery runs in the start order: loopback only.
        qputenv("VELMO_SCAN_SUBNETS", "127.0.0");
        qunsetenv("DEVICE_ROLE");
    }

    void runsOnceAndRecordsStartup()
    {
        // Printers that take long to find: the start order does not wait.
        bool printersKnown = false;
        ReceiptService::instance().setConfigurationSource(
            [&printersKnown]() -> QCoro::Task<PrinterConfiguration> {
                co_await QCoro::sleepFor(std::chrono::seconds(3));
                printersKnown = true;
                co_return PrinterConfiguration{};
            });
        StartOrder order;
        QSignalSpy finished(&order, &StartOrder::finished);
        order.run();
        order.run();
        QVERIFY(order.running());
        QVERIFY(finished.wait(5000));
        QVERIFY(order.isFinished());
        QVERIFY(!order.running());
        QCOMPARE(order.deviceId(), QStringLiteral("kiosk-entrance"));
        QVERIFY2(!printersKnown, "the start waited for the printers");
        QVERIFY(order.failure().isEmpty());
        order.run();
        QTest::qWait(20);
        QCOMPARE(finished.count(), 1);

        const auto rows = auditRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("action")).toString(),
                 QStringLiteral("systemStartup"));
        QCOMPARE(rows[0].value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("kiosk-entrance"));
        QCOMPARE(rows[0].value(QStringLiteral("user_id")).toString(), QStringLiteral("system"));
        const auto details =
            QJsonDocument::fromJson(rows[0].value(QStringLiteral("details")).toByteArray());
        QCOMPARE(details.object(),
                 (QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("kiosk-entrance")}}));
    }

    void auditTableFailureKeepsTheSplash()
    {
        // Something else already holds the audit table's name.
        auto &db = DatabaseService::instance().database();
        db.exec(QStringLiteral("DROP TABLE audit_log"));
        db.exec(QStringLiteral("CREATE INDEX audit_log ON orders (id)"));

        StartOrder order;
        QSignalSpy finished(&order, &StartOrder::finished);
        QSignalSpy failed(&order, &StartOrder::failed);
        order.run();
        QVERIFY(failed.wait(5000));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!order.isFinished());
        QVERIFY(!order.running());
        // The reason, for the splash: SQLite names the object in the way.
        QCOMPARE(failed.at(0).at(0).toString(), order.failure());
        QVERIFY2(order.failure().contains(QStringLiteral("audit_log")), qPrintable(order.failure()));
    }
};

QTEST_GUILESS_MAIN(TestStartOrder)
#include "tst_start_order.moc"
