// Background auto-configuration: runs once, the scanner first and awaited,
// then printers and peers side by side without being awaited, and every
// failure of a step caught and logged with its text.

#include "services/auto_config_service.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

using namespace velmo;

namespace {

// A pause on the event loop, so that a step really runs in the background.
QCoro::Task<> pause(int ms)
{
    // The timer is a local of the coroutine, so it lives in the coroutine frame and survives the
    // suspension below. It is destroyed only after the timeout has resumed the function.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    // QCoro resumes here on the timer's timeout signal, which needs a running event loop. The
    // tests supply one through QTRY_COMPARE.
    co_await timer;
}

// The names are shared with the "network" column of logs_data. A kind that matches no branch
// yields a default configuration instead of an error, so a misspelt name shows up only as a failed
// comparison.
NetworkConfiguration configurationOf(const QString &kind)
{
    NetworkConfiguration configuration;
    if (kind == QLatin1String("admin only")) {
        configuration.adminAddress = QStringLiteral("127.0.0.100");
    } else if (kind == QLatin1String("all roles")) {
        configuration.adminAddress = QStringLiteral("127.0.0.100");
        configuration.kioskAddresses = {QStringLiteral("127.0.0.101"), QStringLiteral("127.0.0.102")};
        configuration.kitchenAddresses = {QStringLiteral("127.0.0.110")};
    } else if (kind == QLatin1String("kitchen")) {
        configuration.kitchenAddresses = {QStringLiteral("127.0.0.110")};
    }
    return configuration;
}

} // namespace

// Each test builds its own steps and service, so nothing carries over between tests or data rows.
class TestAutoConfig : public QObject
{
    Q_OBJECT

private slots:
    // The pauses are chosen so that the order of ends differs from the order of starts: printers
    // start first but take 60 ms, while the network step takes 30 ms and ends first. Run one after
    // the other, the steps would give a different event list.
    void runsOnceInOrder()
    {
        QStringList events;
        int scannerRuns = 0;
        AutoConfigService::Steps steps;
        // A coroutine lambda reaches its captures through the closure object, not through its
        // frame, so the closure has to outlive every suspension. The locals captured by reference
        // must live as long, which waiting for both signals ensures.
        steps.scanner = [&]() -> QCoro::Task<bool> {
            ++scannerRuns;
            events.append("scanner start");
            co_await pause(20);
            events.append("scanner end");
            co_return true;
        };
        steps.printers = [&]() -> QCoro::Task<> {
            events.append("printers start");
            co_await pause(60);
            events.append("printers end");
        };
        steps.network = [&]() -> QCoro::Task<NetworkConfiguration> {
            events.append("network start");
            co_await pause(30);
            events.append("network end");
            co_return configurationOf("kitchen");
        };
        AutoConfigService service(steps);
        QSignalSpy printers(&service, &AutoConfigService::printersConfigured);
        QSignalSpy network(&service, &AutoConfigService::networkConfigured);
        connect(&service, &AutoConfigService::backgroundStarted, this,
                [&] { events.append("done"); });

        QVERIFY(!service.isConfigured());
        service.initializeAllServices();
        // This lands after "scanner start" but before "scanner end": the call runs the scanner
        // step up to its first suspension and then returns.
        events.append("returned");
        QVERIFY(service.isConfigured());
        // The second call comes while the scanner step is still suspended. It must start nothing,
        // hence the single scanner run checked below.
        service.initializeAllServices();

        // Both signals have to arrive before the list is compared, because "printers end" is its
        // last entry.
        QTRY_COMPARE(printers.size(), 1);
        QTRY_COMPARE(network.size(), 1);
        // "done" stands between the starts and the ends, so backgroundStarted means that both
        // later steps were launched, not that they finished.
        QCOMPARE(events, (QStringList{"scanner start", "returned", "scanner end", "printers start",
                                      "network start", "done", "network end", "printers end"}));
        QCOMPARE(scannerRuns, 1);
        QCOMPARE(network.first().first().value<NetworkConfiguration>(), configurationOf("kitchen"));
    }

    // What each step logs, with its failures caught.
    void logs_data()
    {
        QTest::addColumn<QString>("scanner"); // "found", "none", "throws"
        QTest::addColumn<bool>("printersThrow");
        QTest::addColumn<QString>("network"); // a configuration, or "throws"
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("infos");

        // The counts follow from configurationOf("all roles"): two kiosk addresses, one kitchen
        // address and no restaurant address.
        QTest::newRow("all found")
            << "found" << false << "all roles" << QStringList{}
            << QStringList{"Barcode scanner configured",
                           "Found devices - Admin: true, Kiosks: 2, Kitchen: 1, Restaurant: 0"};
        // Only adminAddress is set here, and that alone still gives the warning instead of the
        // "Found devices" line.
        QTest::newRow("no scanner, admin alone is no device")
            << "none" << false << "admin only"
            << QStringList{"No barcode scanner configured", "No network devices found"}
            << QStringList{};
        QTest::newRow("every step throws")
            << "throws" << true << "throws"
            << QStringList{"Barcode scanner configuration failed: scanner broke",
                           "Printer configuration failed: printers broke",
                           "Network device configuration failed: network broke"}
            << QStringList{};
        QTest::newRow("a failing scanner does not stop the others")
            << "throws" << false << "kitchen"
            << QStringList{"Barcode scanner configuration failed: scanner broke"}
            << QStringList{"Found devices - Admin: false, Kiosks: 0, Kitchen: 1, Restaurant: 0"};
    }

    void logs()
    {
        QFETCH(QString, scanner);
        QFETCH(bool, printersThrow);
        QFETCH(QString, network);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, infos);

        AutoConfigService::Steps steps;
        // Captured by value, and thrown only after a pause, so the exception arises in a resumed
        // coroutine and not inside the call that started it.
        steps.scanner = [scanner]() -> QCoro::Task<bool> {
            co_await pause(1);
            if (scanner == QLatin1String("throws"))
                throw std::runtime_error("scanner broke");
            co_return scanner == QLatin1String("found");
        };
        steps.printers = [printersThrow]() -> QCoro::Task<> {
            co_await pause(1);
            if (printersThrow)
                throw std::runtime_error("printers broke");
        };
        steps.network = [network]() -> QCoro::Task<NetworkConfiguration> {
            co_await pause(1);
            if (network == QLatin1String("throws"))
                throw std::runtime_error("network broke");
            co_return configurationOf(network);
        };
        // Messages must be announced before the service runs. Qt Test fails the row if an
        // announced message never appears, so these loops are the actual check of the logging.
        for (const QString &line : warnings)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        for (const QString &line : infos)
            QTest::ignoreMessage(QtInfoMsg, qPrintable(line));

        AutoConfigService service(steps);
        QSignalSpy printers(&service, &AutoConfigService::printersConfigured);
        QSignalSpy networkDone(&service, &AutoConfigService::networkConfigured);
        service.initializeAllServices();
        // Both signals are expected in every row, including those where the step throws: a caught
        // failure still counts as a completed step.
        QTRY_COMPARE(printers.size(), 1);
        QTRY_COMPARE(networkDone.size(), 1);
    }
};

// A core application is enough here, since the steps need only timers and an event loop.
QTEST_GUILESS_MAIN(TestAutoConfig)
#include "tst_auto_config.moc"
