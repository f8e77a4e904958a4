// The dashboard's month figures on a busy kiosk: a new database file with
// 100 000 orders (3 lines each) spread over one month, then
// GET /api/statistics?period=month on a kiosk server listening on loopback,
// timed from request to complete answer over a number of runs (20 unless
// given as the first argument). Also times the figures' queries alone, read
// from the period totals that the file's triggers keep, and "before": the
// same figures computed from the rows themselves with SQL aggregates over
// every order and line of the month (the former computation, kept as the
// tests' reference), and says whether both agree. Prints mean and median in
// ms; the goal is at most 50 ms per answer.
//
// Also: the open that builds the totals of a file that has none (its
// 100 000 orders written by an earlier program), a later open of the same
// file, and what the triggers cost per stored order: the kiosk's
// storeOrder() (3 lines, pending) and a status change to completed (which
// brings the lines into the best sellers), alternately on a file with the
// totals and on one whose totals were removed.

#include "bench_stats.h"
#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/schema.h"
#include "services/database/sqlite.h"
#include "services/network/kiosk_server.h"
#include "services/network/kiosk_tls.h"
#include "services/trust/paired_devices.h"
#include "support/orders.h"
#include "support/period_statistics_reference.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmo;

namespace {

constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kProducts = 12;
constexpr int kGoalMs = 50;
constexpr int kStoredOrders = 300;

using bench::summarise;
using bench::Summary;

void print(const char *what, size_t runs, const Summary &s)
{
    std::printf("%-38s runs %4zu  mean %8.3f ms  median %8.3f ms  min %8.3f ms  max %8.3f ms\n",
                what, runs, s.mean, s.median, s.min, s.max);
}

const char *statusOf(int index)
{
    // Mostly completed, a few still open.
    switch (index % 20) {
    case 0:
        return "pending";
    case 1:
        return "preparing";
    case 2:
        return "ready";
    default:
        return "completed";
    }
}

// The orders straight into the file in one transaction: storing them one by
// one would time the disk, not the figures.
void fill(DatabaseService &database, const QDateTime &first, qint64 stepMs)
{
    sql::Connection &db = database.database();
    sql::Transaction transaction(db);
    sql::Statement orders = db.prepare(QStringLiteral(
        "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
        "updated_at) VALUES (?, 'restaurant_1', ?, ?, 'kiosk_1', ?, ?)"));
    sql::Statement lines = db.prepare(QStringLiteral(
        "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, "
        "quantity, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kOrders; ++i) {
        const QString id = QStringLiteral("order_%1").arg(1777600000000LL + i);
        const QString time = iso_time::format(first.addMSecs(stepMs * i));
        double total = 0.0;
        for (int line = 0; line < kLinesPerOrder; ++line) {
            const int product = (i * 7 + line * 5) % kProducts;
            const QString productId = QStringLiteral("prod_%1").arg(product);
            const double price = 150.0 + 25.0 * product;
            const int quantity = 1 + (i + line) % 3;
            total += price * quantity;
            lines.reset();
            lines.bind(1, id + u'_' + productId)
                .bind(2, id)
                .bind(3, productId)
                .bind(4, QStringLiteral("Produit numéro %1").arg(product))
                .bind(5, price)
                .bind(6, quantity)
                .bind(7, price * quantity);
            lines.run();
        }
        orders.reset();
        orders.bind(1, id).bind(2, total).bind(3, statusOf(i)).bind(4, time).bind(5, time);
        orders.run();
    }
    transaction.commit();
}

// Removes the period totals (their triggers, views and tables), as in a file
// of an earlier program.
void dropTotals(sql::Connection &db)
{
    for (const char *type : {"TRIGGER", "VIEW", "TABLE"}) {
        for (const auto &[name, statement] : schema::kPeriodTotals) {
            if (QByteArray(statement).startsWith(QByteArray("CREATE ") + type + ' '))
                db.exec(QStringLiteral("DROP %1 IF EXISTS %2")
                            .arg(QLatin1String(type), QLatin1String(name)));
        }
    }
}

// What the triggers add to the kiosk's writes: on two files, one with the
// totals and one without, storeOrder() of a pending order of 3 lines, then
// its status set to completed, alternately; medians in microseconds.
void timeWrites(const QString &directory, ManualClock &clock)
{
    DatabaseService with(directory + QStringLiteral("/with_totals.db"));
    DatabaseService without(directory + QStringLiteral("/without_totals.db"));
    with.initialize();
    without.initialize();
    dropTotals(without.database());
    std::vector<double> storeMs[2], completeMs[2];
    QElapsedTimer timer;
    for (int i = 0; i < kStoredOrders + 20; ++i) {
        for (int which = 0; which < 2; ++which) {
            DatabaseService &database = (i + which) % 2 ? with : without;
            const int side = &database == &with ? 0 : 1;
            clock.advance(1000);
            QList<CartItem> lines;
            for (int line = 0; line < kLinesPerOrder; ++line)
                lines.append(test::orderLine(
                    QStringLiteral("prod_%1").arg(line),
                    QStringLiteral("Produit numéro %1").arg((i + line) % 7), 150.0, 1 + line));
            const QString id = QStringLiteral("order_%1").arg(i);
            timer.restart();
            database.storeOrder(test::kioskOrder(id, lines, QDateTime()));
            const double store = double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            database.updateOrderStatus(id, OrderStatus::completed);
            const double complete = double(timer.nsecsElapsed()) / 1e6;
            if (i >= 20) { // after a few rounds of warm-up
                storeMs[side].push_back(store);
                completeMs[side].push_back(complete);
            }
        }
    }
    const auto line = [](const char *what, std::vector<double> &a, std::vector<double> &b) {
        const double withMedian = summarise(a).median * 1000.0;
        const double withoutMedian = summarise(b).median * 1000.0;
        std::printf("  %-36s with %7.1f us  without %7.1f us  triggers %+7.1f us (%+.0f %%)\n",
                    what, withMedian, withoutMedian, withMedian - withoutMedian,
                    100.0 * (withMedian - withoutMedian) / withoutMedian);
    };
    std::printf("the triggers' cost per order, medians of %d, alternately:\n", kStoredOrders);
    line("storeOrder() (3 lines, pending)", storeMs[0], storeMs[1]);
    line("status set to completed", completeMs[0], completeMs[1]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }

    // The month of May, its orders 26 s apart; "now" is its last evening.
    const QDateTime monthStart(QDate(2026, 5, 1), QTime(0, 0, 1));
    ManualClock clock(QDateTime(QDate(2026, 5, 31), QTime(23, 30)));
    Clock::setInstance(&clock);

    // The file as an earlier program left it: its orders, no totals.
    const QString path = dir.filePath(QStringLiteral("restaurant_database.db"));
    QElapsedTimer timer;
    double fillMs = 0.0;
    {
        DatabaseService earlier(path);
        earlier.initialize();
        dropTotals(earlier.database());
        timer.start();
        fill(earlier, monthStart, 26'000);
        fillMs = double(timer.nsecsElapsed()) / 1e6;
    }
    timer.restart();
    DatabaseService database(path);
    database.initialize();
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    {
        DatabaseService later(path);
        later.initialize();
    }
    const double reopenMs = double(timer.nsecsElapsed()) / 1e6;

    KioskServer server(database);
    if (!server.startServer(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    // Asked as a paired manager's dashboard asks: over TLS pinned to the
    // kiosk's certificate, with the device's token.
    const QString token =
        PairedDevices(database).pair(QStringLiteral("bench"), DeviceRole::restaurant).token;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/api/statistics?period=month")
                                     .arg(server.serverPort())));
    request.setSslConfiguration(pinnedConfiguration(server.certificate().certificate()));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    const QList<QSslError> pinned = pinnedErrors(server.certificate().certificate());
    QByteArray body;
    const auto get = [&] {
        QNetworkReply *reply = network.get(request);
        reply->ignoreSslErrors(pinned);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        body = reply->readAll();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        return ok;
    };

    // One run before timing (connection, statement compilation, page cache).
    if (!get() || !body.contains("\"topProducts\":[{")) {
        std::fprintf(stderr, "unexpected answer: %s\n", body.left(200).constData());
        return 1;
    }
    std::vector<double> httpMs;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        if (!get()) {
            std::fprintf(stderr, "request failed\n");
            return 1;
        }
        httpMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> queryMs;
    const QDateTime start = *KioskServer::periodStart(QStringLiteral("month"), clock.now());
    PeriodStatistics fromTotals;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        fromTotals = database.getStatisticsAfter(start);
        queryMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (fromTotals.totalOrders == 0)
            return 1;
    }
    std::vector<double> referenceMs;
    PeriodStatistics fromRows;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        fromRows = test::referenceStatisticsAfter(database.database(), start);
        referenceMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("GET /api/statistics?period=month: %d orders x %d lines, %s build\n", kOrders,
                kLinesPerOrder, bench::buildKind());
    std::printf("%-38s %8.3f ms\n", "filling the file (1 txn, no totals)", fillMs);
    std::printf("%-38s %8.3f ms\n", "open that builds the totals", buildMs);
    std::printf("%-38s %8.3f ms\n", "a later open (totals present)", reopenMs);
    const Summary http = summarise(httpMs);
    print("GET ?period=month (loopback)", httpMs.size(), http);
    std::printf("  goal: at most %d ms -> %s\n", kGoalMs,
                http.median <= kGoalMs ? "met" : "NOT met");
    print("  its queries alone (totals)", queryMs.size(), summarise(queryMs));
    print("  before: from the rows", referenceMs.size(), summarise(referenceMs));
    std::printf("  %-36s %s\n", "the same figures both ways", bench::yesNo(fromTotals == fromRows));
    std::printf("answer: %s\n", body.constData());

    timeWrites(dir.path(), clock);
    Clock::setInstance(nullptr);
    return fromTotals == fromRows ? 0 : 1;
}
