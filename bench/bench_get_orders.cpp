// getOrders() at its limit: a new database file in a temporary directory
// with 100 orders of 10 lines each, then getOrders() without a filter, timed
// over a number of runs (50 unless given as the first argument). Also times
// createOrder() while the file is filled. Prints mean and median in ms.
// The lines of each order are read through the order_items(order_id) index
// that the database keeps.

#include "bench_stats.h"
#include "models/order.h"
#include "platform/clock.h"
#include "services/database/database_service.h"
#include "support/orders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace velmo;

namespace {

constexpr int kOrders = 100;
constexpr int kLinesPerOrder = 10;

using bench::summarise;
using bench::Summary;

void print(const char *what, size_t runs, const Summary &s)
{
    std::printf("%-38s runs %4zu  mean %8.3f ms  median %8.3f ms  min %8.3f ms  max %8.3f ms\n",
                what, runs, s.mean, s.median, s.min, s.max);
}

Order makeOrder(int index)
{
    QList<CartItem> lines;
    for (int line = 0; line < kLinesPerOrder; ++line) {
        lines.append(test::orderLine(QStringLiteral("prod_%1").arg(line),
                                     QStringLiteral("Produit numéro %1").arg(line),
                                     150.0 + 25.0 * line, 1 + (index + line) % 4));
    }
    return test::kioskOrder(QStringLiteral("order_%1").arg(1710500000000LL + index), lines, {});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }

    // A clock a second further at each order, so created_at orders them.
    ManualClock clock(QDateTime(QDate(2024, 3, 15), QTime(12, 0), Qt::LocalTime));
    Clock::setInstance(&clock);

    DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
    QElapsedTimer timer;
    timer.start();
    database.initialize();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;

    std::vector<double> createMs;
    for (int i = 0; i < kOrders; ++i) {
        const Order order = makeOrder(i);
        timer.restart();
        database.createOrder(order);
        createMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        clock.advance(1000);
    }

    // One run before timing (statement compilation, page cache).
    QList<Order> orders = database.getOrders();
    if (orders.size() != kOrders || orders.first().items.size() != kLinesPerOrder) {
        std::fprintf(stderr, "unexpected result: %lld orders\n", qlonglong(orders.size()));
        return 1;
    }

    const auto timeGetOrders = [&] {
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            timer.restart();
            orders = database.getOrders();
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        return ms;
    };
    const std::vector<double> getMs = timeGetOrders();
    Clock::setInstance(nullptr);

    std::printf("getOrders() benchmark: %d orders x %d lines, %s build\n", kOrders, kLinesPerOrder,
                bench::buildKind());
    std::printf("%-38s %8.3f ms\n", "open + schema (new file)", openMs);
    print("createOrder (10 lines, 1 txn)", createMs.size(), summarise(createMs));
    print("getOrders() no filter (100 x 10)", getMs.size(), summarise(getMs));
    return 0;
}
