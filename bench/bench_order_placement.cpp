// The kiosk's order placement, with and without a back-office configured:
// the checkout's own controller over the process's services (a new database
// file in a temporary directory, the audit log, the device service, the
// receipt service printing the customer and kitchen tickets on two fake
// ESC/POS printers on loopback), timed from placeOrder() to placed(): the
// order stored with its lines, its audit entry, both tickets sent.
//
//   bench_order_placement [orders]
//
// Three conditions, each placed `orders` times (200 unless given), one of
// each per round in a rotating order so that drift (page cache, file growth,
// other work on the machine) weighs on all alike, after a few rounds of
// warm-up:
//   - no back-office: "cloud/base_url" not set, no queue row;
//   - queue row: "cloud/base_url" set, the back-office out of reach (the
//     synchronisation service offline), so the order's transaction writes
//     its queue row and nothing is sent then (the row goes with the next
//     return of the network, outside the timings);
//   - queue row, sent: the same with the service online, so the pass that
//     follows each order sends it to a fake back-office over HTTPS while
//     the tickets print.
// The synchronisation service exists throughout and is only online in the
// last condition; it is left idle between placements, outside the timings.
// Also times DatabaseService::storeOrder() alone, with and without the
// queue row, alternately; and with the file's synchronisation FULL (its
// setting: every acknowledged order on the disk) and NORMAL, alternately,
// which is what durability costs per order.
//
// Prints median, 95th percentile, min and max of each, and the difference
// to the placement without a back-office (of the medians and 95th
// percentiles, and the median of the round-by-round differences); goal
// printed beside it: no more than 10 % slower with the queue row. The fakes
// run on a thread of their own, as printers and back-office are other
// machines. The per-order debug and info lines of the levelled log are
// switched off, and the synchronisation's warnings (its network goes at
// every round); the checks at the end say whether every row was written and
// sent. Asserts nothing.

#include "bench_stats.h"
#include "fakes/fake_cloud_backoffice.h"
#include "fakes/fake_escpos_printer.h"
#include "models/app_state.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "screens/kiosk/checkout_controller.h"
#include "services/audit/audit_service.h"
#include "services/database/database_service.h"
#include "services/printing/receipt_service.h"
#include "services/sync/sync_queue.h"
#include "services/sync/sync_service.h"
#include "support/backoffice_fixture.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmo;
using test::DeviceThread;
using test::FakeCloudBackoffice;
using test::FakeEscPosPrinter;

namespace {

constexpr int kDefaultOrders = 200;
constexpr int kWarmUpRounds = 5;
constexpr double kGoalPercent = 10.0;
const QString kToken = QStringLiteral("bench-token");

enum Condition { noBackoffice, queueRow, queueRowSent, kConditions };
constexpr std::array<const char *, kConditions> kConditionNames = {
    "no back-office", "queue row (back-office offline)", "queue row, sent (online)"};

// The system's time, with identifiers a millisecond apart at least, so
// that two orders never share one.
class DistinctIdClock : public Clock
{
public:
    qint64 msecsSinceEpoch() const override
    {
        m_last = std::max(QDateTime::currentMSecsSinceEpoch(), m_last + 1);
        return m_last;
    }

private:
    mutable qint64 m_last = 0;
};

struct Figures
{
    double median = 0.0;
    double p95 = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Figures figuresOf(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    f.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    f.p95 = ms[std::min(n - 1, size_t(std::ceil(0.95 * double(n))) - 1)];
    f.min = ms.front();
    f.max = ms.back();
    return f;
}

double percentMore(double value, double reference)
{
    return reference > 0.0 ? (value / reference - 1.0) * 100.0 : 0.0;
}

void printFigures(const char *what, size_t runs, const Figures &f)
{
    std::printf("  %-34s runs %4zu  median %7.2f ms  p95 %7.2f ms  min %7.2f ms  max %7.2f ms\n",
                what, runs, f.median, f.p95, f.min, f.max);
}

// `ms` against `reference`, the same rounds in the same order: the relative
// differences of median and 95th percentile, and the median of the
// differences round by round (steadier when the machine drifts).
void printDifference(const char *what, const std::vector<double> &ms,
                     const std::vector<double> &reference, bool goal)
{
    const Figures f = figuresOf(ms);
    const Figures r = figuresOf(reference);
    std::vector<double> perRound;
    for (size_t i = 0; i < std::min(ms.size(), reference.size()); ++i)
        perRound.push_back(ms[i] - reference[i]);
    const double median = percentMore(f.median, r.median);
    const double roundMedian = figuresOf(perRound).median;
    std::printf("  %-34s median %+6.1f %%  p95 %+6.1f %%  round by round %+6.3f ms (%+.1f %%)",
                what, median, percentMore(f.p95, r.p95), roundMedian,
                r.median > 0.0 ? roundMedian / r.median * 100.0 : 0.0);
    if (goal)
        std::printf("   goal: at most +%.0f %% -> %s", kGoalPercent,
                    median <= kGoalPercent ? "met" : "NOT met");
    std::printf("\n");
}

// Runs the event loop for `ms` milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or for `limitMs`; whether it is done.
bool waitUntil(const std::function<bool()> &done, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        settle(1);
    }
    return true;
}

Product product(const QString &id, const QString &name, double price)
{
    Product p;
    p.id = id;
    p.nameFr = name;
    p.price = price;
    p.categoryId = QStringLiteral("cat_1");
    return p;
}

// A usual customer's cart: four lines.
void fillCart(AppState &state)
{
    state.addToCart(
        QVariant::fromValue(product(QStringLiteral("burger"), QStringLiteral("Burger"), 650.0)), 2);
    state.addToCart(
        QVariant::fromValue(product(QStringLiteral("fries"), QStringLiteral("Frites"), 250.0)), 2);
    state.addToCart(
        QVariant::fromValue(product(QStringLiteral("drink"), QStringLiteral("Boisson"), 150.0)), 1);
    state.addToCart(
        QVariant::fromValue(product(QStringLiteral("sundae"), QStringLiteral("Sundae"), 200.0)), 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int orders =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultOrders;
    // The service's warnings too: it loses its network at every round.
    QLoggingCategory::setFilterRules(
        QStringLiteral("velmo.*.debug=false\nvelmo.*.info=false\nvelmo.sync.warning=false"));

    // Everything in a temporary directory: never the user's settings.
    QTemporaryDir dir;
    FakeCloudBackoffice::Certificates certificates;
    if (const QString error = test::useTemporaryKioskData(dir, &certificates); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SettingsStore &settings = SettingsStore::instance();
    DistinctIdClock clock;
    Clock::setInstance(&clock);
    DatabaseService &database = DatabaseService::instance();
    database.initialize();
    AuditService::instance().initialize(QStringLiteral("device_bench"));

    // The devices: a customer printer, a kitchen printer, the back-office.
    DeviceThread devices;
    FakeEscPosPrinter *customer = nullptr;
    FakeEscPosPrinter *kitchen = nullptr;
    FakeCloudBackoffice *backoffice = nullptr;
    bool listening = false;
    PrinterConfiguration printers;
    QString baseUrl;
    devices.run([&] {
        customer = new FakeEscPosPrinter;
        kitchen = new FakeEscPosPrinter;
        backoffice = new FakeCloudBackoffice;
        listening = customer->listen(QHostAddress(QStringLiteral("127.0.0.81"))) &&
                    kitchen->listen(QHostAddress(QStringLiteral("127.0.0.82"))) &&
                    backoffice->listen(certificates);
        printers.customerPrinter =
            DiscoveredPrinter{customer->host(), customer->port(), QStringLiteral("Customer")};
        printers.kitchenPrinter =
            DiscoveredPrinter{kitchen->host(), kitchen->port(), QStringLiteral("Kitchen")};
        backoffice->setRequiredToken(kToken.toUtf8());
        baseUrl = backoffice->baseUrl();
    });
    const auto closeDevices = [&] {
        devices.run([&] {
            delete customer;
            delete kitchen;
            delete backoffice;
        });
    };
    if (!listening) {
        std::fprintf(stderr, "the fake devices cannot listen on loopback\n");
        closeDevices();
        return 1;
    }
    ReceiptService &receipts = ReceiptService::instance();
    receipts.setConfigurationSource(
        [printers]() -> QCoro::Task<PrinterConfiguration> { co_return printers; });
    QCoro::waitFor(receipts.initialize());

    // The synchronisation service, configured and started, offline.
    test::FixedLink link;
    SyncService sync(database, link.adapter);
    const QString refused = sync.configure({baseUrl, kToken, certificates.caFile});
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "configuration refused: %s\n", qPrintable(refused));
        closeDevices();
        return 1;
    }
    sync.start();

    const QString baseUrlKey = QString::fromLatin1(sync_queue::kBaseUrlSetting);
    const auto syncIdle = [&] {
        return !sync.isRunning() &&
               (!sync.isOnline() ||
                sync_queue::count(database.database(), sync_queue::State::waiting) == 0);
    };
    const auto enter = [&](Condition condition) {
        if (condition == noBackoffice)
            settings.remove(baseUrlKey);
        else
            settings.setValue(baseUrlKey, baseUrl);
        const bool online = condition == queueRowSent;
        if (online != sync.isOnline())
            link.setOnline(online);
        // The pass of the network's return (orders, then the menu) ends
        // before the placement starts.
        waitUntil([&] { return !sync.isRunning(); });
        // The settings file is written on the next turn of the event loop:
        // not during the placement.
        settle(2);
    };

    AppState state;
    CheckoutController controller;
    controller.setAppState(&state);
    std::array<int, kConditions> placements = {};
    int notStored = 0;
    int ticketsMissed = 0;
    // One placement; its time in ms.
    const auto place = [&](Condition condition) {
        enter(condition);
        fillCart(state);
        QEventLoop loop;
        QObject::connect(&controller, &CheckoutController::placed, &loop,
                         [&](const QVariantMap &, bool ticketPrinted) {
                             if (!ticketPrinted)
                                 ++ticketsMissed;
                             loop.quit();
                         });
        QObject::connect(&controller, &CheckoutController::failed, &loop, [&] {
            ++notStored;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        controller.placeOrder();
        loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        ++placements[condition];
        // What the order set going (the pass that sends it, sockets
        // closing) ends outside the timings.
        waitUntil(syncIdle);
        settle(2);
        return ms;
    };

    std::array<std::vector<double>, kConditions> placementMs;
    for (int round = -kWarmUpRounds; round < orders; ++round) {
        for (int i = 0; i < kConditions; ++i) {
            const auto condition = Condition((round + kWarmUpRounds + i) % kConditions);
            const double ms = place(condition);
            if (round >= 0)
                placementMs[condition].push_back(ms);
        }
    }

    // Online once more: every row of the placements goes.
    enter(queueRowSent);
    waitUntil(syncIdle);
    const int sent = sync_queue::count(database.database(), sync_queue::State::sent);
    const int queuedPlacements = placements[queueRow] + placements[queueRowSent];

    // storeOrder() alone, with and without the queue row, alternately.
    enter(noBackoffice);
    fillCart(state);
    std::array<std::vector<double>, 2> storeMs;
    int storedWithRow = 0;
    for (int round = -kWarmUpRounds; round < orders; ++round) {
        for (int i = 0; i < 2; ++i) {
            const bool withRow = (round + i) % 2 != 0;
            if (withRow)
                settings.setValue(baseUrlKey, baseUrl);
            else
                settings.remove(baseUrlKey);
            const Order order = CheckoutController::buildOrder(state);
            QElapsedTimer timer;
            timer.start();
            database.storeOrder(order);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (withRow)
                ++storedWithRow;
            if (round >= 0)
                storeMs[withRow ? 1 : 0].push_back(ms);
            settle(0);
        }
    }
    settings.remove(baseUrlKey);

    // storeOrder() alone, with the file's full synchronisation (every commit
    // on the disk before it returns) and with the normal one (the log
    // synced only at checkpoints), alternately: what durability costs.
    std::array<std::vector<double>, 2> syncMs;
    sql::Connection &connection = database.database();
    for (int round = -kWarmUpRounds; round < orders; ++round) {
        for (int i = 0; i < 2; ++i) {
            const bool full = (round + i) % 2 == 0;
            connection.exec(full ? QStringLiteral("PRAGMA synchronous=FULL")
                                 : QStringLiteral("PRAGMA synchronous=NORMAL"));
            const Order order = CheckoutController::buildOrder(state);
            QElapsedTimer timer;
            timer.start();
            database.storeOrder(order);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (round >= 0)
                syncMs[full ? 1 : 0].push_back(ms);
            settle(0);
        }
    }
    connection.exec(QStringLiteral("PRAGMA synchronous=FULL"));

    // What the placements left: the queue rows, the back-office's orders,
    // the kitchen tickets waiting.
    sql::Connection &db = database.database();
    const int rows = sync_queue::count(db, sync_queue::State::waiting) +
                     sync_queue::count(db, sync_queue::State::sent) +
                     sync_queue::count(db, sync_queue::State::setAside);
    const int rowsExpected = queuedPlacements + storedWithRow;
    const qsizetype kitchenWaiting = receipts.pendingKitchenTickets().size();
    int received = 0;
    int customerConnections = 0;
    int kitchenConnections = 0;
    devices.run([&] {
        received = int(backoffice->stored().size());
        customerConnections = customer->connectionCount();
        kitchenConnections = kitchen->connectionCount();
    });
    closeDevices();
    Clock::setInstance(nullptr);

    std::printf("Order placement at checkout (4 lines, 2 tickets on fake printers), %s build\n",
                bench::buildKind());
    std::printf("placeOrder() -> placed(), rotating conditions, %d warm-up rounds:\n",
                kWarmUpRounds);
    std::array<Figures, kConditions> figures;
    for (int c = 0; c < kConditions; ++c) {
        figures[c] = figuresOf(placementMs[c]);
        printFigures(kConditionNames[c], placementMs[c].size(), figures[c]);
    }
    std::printf("compared with no back-office:\n");
    printDifference(kConditionNames[queueRow], placementMs[queueRow], placementMs[noBackoffice],
                    true);
    printDifference(kConditionNames[queueRowSent], placementMs[queueRowSent],
                    placementMs[noBackoffice], false);

    std::printf("DatabaseService::storeOrder() alone, alternately:\n");
    const Figures storeWithout = figuresOf(storeMs[0]);
    const Figures storeWith = figuresOf(storeMs[1]);
    printFigures("without queue row", storeMs[0].size(), storeWithout);
    printFigures("with queue row", storeMs[1].size(), storeWith);
    printDifference("with queue row", storeMs[1], storeMs[0], false);

    std::printf("DatabaseService::storeOrder() alone, synchronous NORMAL and FULL, alternately:\n");
    printFigures("NORMAL (log synced at checkpoints)", syncMs[0].size(), figuresOf(syncMs[0]));
    printFigures("FULL (every commit synced)", syncMs[1].size(), figuresOf(syncMs[1]));
    printDifference("FULL, the file's setting", syncMs[1], syncMs[0], false);

    const int placed = placements[noBackoffice] + placements[queueRow] + placements[queueRowSent];
    std::printf("checks:\n");
    std::printf("  %-34s %d of %d placements\n", "stored", placed - notStored, placed);
    std::printf("  %-34s %d (expected %d: %s)\n", "queue rows written", rows, rowsExpected,
                bench::yesNo(rows == rowsExpected));
    std::printf("  %-34s %d rows marked sent, %d orders received (expected %d: %s)\n",
                "sent once online", sent, received, queuedPlacements,
                bench::yesNo(sent == queuedPlacements && received == queuedPlacements));
    std::printf("  %-34s %d customer, %d kitchen connections; %d customer tickets missed, "
                "%lld kitchen tickets waiting\n",
                "tickets", customerConnections, kitchenConnections, ticketsMissed,
                qlonglong(kitchenWaiting));
    return 0;
}
