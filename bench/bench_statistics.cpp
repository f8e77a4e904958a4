// The dashboard's month figures on a busy kiosk: a new database file with
// 100 000 orders (3 lines each) spread over one month, then
// GET /api/statistics?period=month on a kiosk server listening on loopback,
// timed from request to complete answer over a number of runs (20 unless
// given as the first argument). Also times the figures' queries alone.
// Prints mean and median in ms; the goal is at most 200 ms per answer.

#include "bench_stats.h"
#include "models/iso_time.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "services/database/sqlite.h"
#include "services/network/kiosk_server.h"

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

    DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
    database.initialize();
    QElapsedTimer timer;
    timer.start();
    fill(database, monthStart, 26'000);
    const double fillMs = double(timer.nsecsElapsed()) / 1e6;

    KioskServer server(database);
    if (!server.startServer(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/statistics?period=month")
                                     .arg(server.serverPort())));
    QByteArray body;
    const auto get = [&] {
        QNetworkReply *reply = network.get(request);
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
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        const auto figures = database.getStatisticsAfter(start);
        queryMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (figures.totalOrders == 0)
            return 1;
    }
    Clock::setInstance(nullptr);

    std::printf("GET /api/statistics?period=month: %d orders x %d lines, %s build\n", kOrders,
                kLinesPerOrder, bench::buildKind());
    std::printf("%-38s %8.3f ms\n", "filling the file (1 txn)", fillMs);
    print("GET ?period=month (loopback)", httpMs.size(), summarise(httpMs));
    print("  its queries alone", queryMs.size(), summarise(queryMs));
    std::printf("answer: %s\n", body.constData());
    return 0;
}
