// Printers on a real LAN: a test network of network namespaces (a bridge,
// one namespace per host, 198.18.9.0/24) holds a kiosk, one ESC/POS printer
// at host 101, a host at 100 that refuses every connection, and nothing at
// the other candidate addresses, so their probes meet real silence. The
// kiosk, this program run again inside its namespace, discovers the printers
// of its own subnet with the real discovery code (no scan scope: its eth0
// decides) and prints a customer and a kitchen ticket on what it found; the
// printer, this program again in its own namespace, records each connection.
//
// Needs root and iproute2; skips with the reason otherwise. Every run makes
// namespaces of its own names and removes them whatever happens.

#include "escpos_decoder.h"
#include "fakes/fake_escpos_printer.h"
#include "models/order.h"
#include "services/printing/printer_discovery_service.h"
#include "services/printing/receipt_service.h"
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <qcoro/qcorotask.h>

using namespace velmo;

namespace {

const char *const kRoleVariable = "VELMO_LAN_ROLE";
const char *const kRecordVariable = "VELMO_LAN_RECORD_DIR";
const QString kSubnet = QStringLiteral("198.18.9");

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// ---- The two roles run inside the namespaces --------------------------------

// A printer on port 9100 of its host that writes what each connection sent
// to <record dir>/connection-<n>.bin once the connection has ended.
int runPrinter()
{
    const QString dir = qEnvironmentVariable(kRecordVariable);
    test::FakeEscPosPrinter printer;
    if (!printer.listen(QHostAddress::AnyIPv4, 9100)) {
        say(QStringLiteral("cannot listen"));
        return 2;
    }
    QObject::connect(&printer, &test::FakeEscPosPrinter::connectionClosed, &printer,
                     [&printer, dir](int connection) {
                         QFile file(dir + QStringLiteral("/connection-%1.bin").arg(connection));
                         if (file.open(QIODevice::WriteOnly))
                             file.write(printer.received(connection));
                     });
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}

QCoro::Task<PrinterConfiguration> fixed(PrinterConfiguration configuration)
{
    co_return configuration;
}

// A kiosk: discovery on its own subnet, then both tickets of one order.
int runKiosk()
{
    PrinterDiscoveryService discovery(nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    const PrinterConfiguration found = QCoro::waitFor(discovery.autoConfigurePrinters());
    say(QStringLiteral("discovery ms: %1").arg(clock.elapsed()));
    for (const DiscoveredPrinter &printer : found.discovered)
        say(QStringLiteral("found: ") + printer.name);

    ReceiptService receipts([found] { return fixed(found); });
    QCoro::waitFor(receipts.initialize());
    say(QStringLiteral("initialized: %1").arg(receipts.isInitialized() ? 1 : 0));

    Order order;
    order.id = QStringLiteral("order_1797328525620");
    order.restaurantId = QStringLiteral("restaurant_1");
    order.kioskId = QStringLiteral("kiosk_1");
    order.number = 47;
    order.createdAt = QDateTime(QDate(2026, 12, 15), QTime(12, 5));
    CartItem line;
    line.product.id = QStringLiteral("prod_classic_burger");
    line.product.nameFr = QStringLiteral("Burger classique");
    line.product.descriptionFr = QStringLiteral("Steak de bœuf grillé, cheddar fondant");
    line.product.price = 650;
    line.quantity = 2;
    order.items = {line};
    order.totalPrice = 1300;
    const bool customer = QCoro::waitFor(receipts.printCustomerReceipt(order));
    const bool kitchen = QCoro::waitFor(receipts.printKitchenReceipt(order));
    say(QStringLiteral("printed: customer %1 kitchen %2").arg(customer).arg(kitchen));
    return customer && kitchen ? 0 : 1;
}

// This program again, inside the namespace of `host`, in `role`.
QProcess &startInNamespace(test::TestLan &lan, int host, const QString &role,
                           const QString &recordDir = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRoleVariable), role);
    environment.insert(QString::fromLatin1(kRecordVariable), recordDir);
    // Inside the namespace the kiosk scans its own subnet, as in a shop.
    environment.remove(QStringLiteral("VELMO_SCAN_SUBNETS"));
    return lan.run(host, QCoreApplication::applicationFilePath(), {}, environment);
}

} // namespace

class TestPrinterLan : public QObject
{
    Q_OBJECT

private slots:
    void printerFoundAmongSilentHostsAndUsed()
    {
        test::TestLan lan(kSubnet, QStringLiteral("vpl"));
        if (const QString reason = lan.start(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QString error = lan.addHosts({50, 100, 101});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QTemporaryDir records;
        QVERIFY(records.isValid());
        QProcess &printer = startInNamespace(lan, 101, QStringLiteral("printer"), records.path());
        QVERIFY(printer.waitForReadyRead(10000));
        QCOMPARE(printer.readLine().trimmed(), QByteArray("listening"));

        QProcess &kiosk = startInNamespace(lan, 50, QStringLiteral("kiosk"));
        QVERIFY(kiosk.waitForFinished(50000));
        const QString output = QString::fromUtf8(kiosk.readAllStandardOutput());
        printer.kill();
        printer.waitForFinished(5000);
        qInfo().noquote() << output.trimmed();
        QCOMPARE(kiosk.exitCode(), 0);

        // Host 100 refused, the other 27 candidates were silent: the only
        // printer is the one at 101, serving both roles.
        QVERIFY2(
            output.contains(QStringLiteral("found: RJ45 ESC/POS Printer (198.18.9.101:9100)\n")),
            qPrintable(output));
        QCOMPARE(output.count(QStringLiteral("found: ")), 1);
        QVERIFY2(output.contains(QStringLiteral("initialized: 1\n")), qPrintable(output));

        // What the printer received, decoded: both tickets whole, the
        // number of the day big, the œ as "oe", each ending with the cut.
        QStringList tickets;
        const QStringList files =
            QDir(records.path()).entryList({QStringLiteral("connection-*.bin")}, QDir::Files);
        for (const QString &name : files) {
            QFile file(records.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            tickets.append(decodeEscPos(file.readAll()));
        }
        auto ticketWith = [&tickets](const QString &title) {
            for (const QString &ticket : std::as_const(tickets))
                if (ticket.contains(title))
                    return ticket;
            return QString();
        };
        const QString customer = ticketWith(QStringLiteral("TICKET CLIENT"));
        const QString kitchen = ticketWith(QStringLiteral("COMMANDE CUISINE"));
        QVERIFY2(customer.contains(QStringLiteral("N° 47")) &&
                     customer.contains(QStringLiteral("Commande: 1797328525620")) &&
                     customer.endsWith(QStringLiteral("<cut>\n")),
                 qPrintable(customer));
        QVERIFY2(
            kitchen.contains(QStringLiteral("N° 47")) &&
                kitchen.contains(QStringLiteral("   Steak de boeuf grillé, cheddar fondant")) &&
                kitchen.endsWith(QStringLiteral("<cut>\n")),
            qPrintable(kitchen));
        // The discovery's status request came first, on a connection of
        // its own.
        QVERIFY(ticketWith(QStringLiteral("<status request 1>")).size() > 0);
    }
};

int main(int argc, char *argv[])
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (!role.isEmpty()) {
        QCoreApplication app(argc, argv);
        return role == QLatin1String("printer") ? runPrinter() : runKiosk();
    }
    QCoreApplication app(argc, argv);
    TestPrinterLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printer_lan.moc"
