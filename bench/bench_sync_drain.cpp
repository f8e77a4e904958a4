// The cloud queue drained: a new database file in a temporary directory
// where a number of orders (10 000 unless given as the first argument) were
// stored the kiosk's way while a back-office was configured ("cloud/base_url"
// set), so that each wrote its waiting INSERT row; then a SyncService comes
// online and sends them all to the fake back-office over HTTPS on loopback
// (keep-alive, certificate verified against the test authority).
//
//   bench_sync_drain [orders]
//
// The fake back-office runs on a thread of its own, as a back-office is
// another machine: the figure is the kiosk's side. Prints the time from the
// return of the network to the last row marked sent (the pass, with its menu
// fetch), rows per second, and what the back-office received: distinct
// idempotency keys, whether they are the queue's own keys, repeats. Goal
// printed beside it: under 30 s for 10 000 orders. Asserts nothing.
//
// The per-row debug and info lines of the levelled log are switched off, so
// that a debug build's figure is not that of its terminal.

#include "bench_stats.h"
#include "fakes/fake_cloud_backoffice.h"
#include "models/order.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/database/database_service.h"
#include "services/sync/sync_queue.h"
#include "services/sync/sync_service.h"
#include "support/backoffice_fixture.h"
#include "support/orders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace velmo;
using test::DeviceThread;
using test::FakeCloudBackoffice;

namespace {

constexpr int kDefaultOrders = 10000;
constexpr int kLinesPerOrder = 3;
constexpr double kGoalSeconds = 30.0;
constexpr int kGoalOrders = 10000;
// Longest wait for the queue to empty before giving up.
constexpr int kGiveUpMs = 10 * 60 * 1000;
const QString kToken = QStringLiteral("bench-token");

Order makeOrder(const QDateTime &at, int index)
{
    QList<CartItem> lines;
    for (int line = 0; line < kLinesPerOrder; ++line) {
        const int product = (index + line) % 40;
        lines.append(test::orderLine(QStringLiteral("prod_%1").arg(product),
                                     QStringLiteral("Produit numéro %1").arg(product),
                                     150.0 + 25.0 * line, 1 + (index + line) % 3));
    }
    return test::kioskOrder(QStringLiteral("order_%1").arg(at.toMSecsSinceEpoch()), lines, at);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int orders =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultOrders;
    QLoggingCategory::setFilterRules(QStringLiteral("velmo.*.debug=false\nvelmo.*.info=false"));

    // Everything in a temporary directory: never the user's settings.
    QTemporaryDir dir;
    FakeCloudBackoffice::Certificates certificates;
    if (const QString error = test::useTemporaryKioskData(dir, &certificates); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    DeviceThread devices;
    FakeCloudBackoffice *fake = nullptr;
    bool listening = false;
    QString baseUrl;
    devices.run([&] {
        fake = new FakeCloudBackoffice;
        listening = fake->listen(certificates);
        fake->setRequiredToken(kToken.toUtf8());
        baseUrl = fake->baseUrl();
    });
    if (!listening) {
        std::fprintf(stderr, "the fake back-office cannot listen on 127.0.0.1\n");
        devices.run([&] { delete fake; });
        return 1;
    }
    SettingsStore::instance().setValue(QString::fromLatin1(sync_queue::kBaseUrlSetting), baseUrl);

    // The orders of the last hours, a second apart, stored one by one as
    // the checkout stores them: each with its lines and its queue row.
    DatabaseService database(dir.filePath(QStringLiteral("restaurant_database.db")));
    database.initialize();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-orders);
    ManualClock clock(start);
    Clock::setInstance(&clock);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < orders; ++i) {
        database.storeOrder(makeOrder(clock.now(), i));
        clock.advance(1000);
    }
    const double fillSeconds = double(timer.nsecsElapsed()) / 1e9;
    Clock::setInstance(nullptr);
    sql::Connection &db = database.database();
    const int waitingBefore = sync_queue::count(db, sync_queue::State::waiting);

    // The network comes back: the service starts its pass at once.
    test::FixedLink link;
    SyncService sync(database, link.adapter);
    const QString refused = sync.configure({baseUrl, kToken, certificates.caFile});
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "configuration refused: %s\n", qPrintable(refused));
        devices.run([&] { delete fake; });
        return 1;
    }
    int passes = 0;
    int failedPasses = 0;
    QObject::connect(&sync, &SyncService::passFinished, [&] {
        ++passes;
        if (sync.lastPass().failed)
            ++failedPasses;
    });
    QEventLoop loop;
    QObject::connect(&sync, &SyncService::runningChanged, &loop, [&] {
        if (!sync.isRunning() && sync_queue::count(db, sync_queue::State::waiting) == 0)
            loop.quit();
    });
    QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);

    timer.restart();
    link.setOnline(true);
    sync.start();
    if (sync.isRunning() || sync_queue::count(db, sync_queue::State::waiting) > 0)
        loop.exec();
    const double drainSeconds = double(timer.nsecsElapsed()) / 1e9;

    const int sent = sync_queue::count(db, sync_queue::State::sent);
    const int waiting = sync_queue::count(db, sync_queue::State::waiting);
    const int setAside = sync_queue::count(db, sync_queue::State::setAside);
    QSet<QString> queueKeys;
    sql::Statement keys =
        db.prepare(QStringLiteral("SELECT idempotency_key FROM sync_queue WHERE synced = 1"));
    while (keys.step())
        queueKeys.insert(keys.columnText(0));

    int storedCount = 0;
    int posts = 0;
    int requests = 0;
    int repeats = 0;
    QSet<QString> receivedKeys;
    QSet<QString> receivedOrders;
    devices.run([&] {
        const QList<FakeCloudBackoffice::Request> stored = fake->stored();
        storedCount = int(stored.size());
        for (const FakeCloudBackoffice::Request &request : stored) {
            receivedKeys.insert(QString::fromLatin1(request.headers.value("idempotency-key")));
            receivedOrders.insert(request.orderId);
        }
        posts = int(fake->requests("POST").size());
        requests = int(fake->requests().size());
        repeats = fake->repeats();
        delete fake;
    });

    std::printf("Cloud queue drain: %d orders x %d lines, HTTPS on loopback, %s build\n", orders,
                kLinesPerOrder, bench::buildKind());
    std::printf("%-36s %9.2f s  (%.0f orders/s)\n", "filling (storeOrder + queue row)", fillSeconds,
                double(orders) / fillSeconds);
    std::printf("%-36s %9d\n", "rows waiting before the drain", waitingBefore);
    std::printf("%-36s %9.2f s  (%.0f rows/s)", "drain: network back -> queue empty", drainSeconds,
                double(sent) / drainSeconds);
    if (orders == kGoalOrders)
        std::printf("   goal: under %.0f s -> %s\n", kGoalSeconds,
                    drainSeconds < kGoalSeconds ? "met" : "NOT met");
    else
        std::printf("   goal (for %d orders): under %.0f s\n", kGoalOrders, kGoalSeconds);
    std::printf("%-36s %9d  (%d failed)\n", "passes", passes, failedPasses);
    std::printf("%-36s %9d sent, %d waiting, %d set aside\n", "queue after", sent, waiting,
                setAside);
    std::printf("%-36s %9d requests, %d POST, %d stored, %d repeats\n", "back-office received",
                requests, posts, storedCount, repeats);
    std::printf("%-36s %9lld  (%d expected: %s)\n", "distinct idempotency keys",
                qlonglong(receivedKeys.size()), orders,
                bench::yesNo(receivedKeys.size() == orders));
    std::printf("%-36s %9s\n", "the keys are the queue's own",
                bench::yesNo(receivedKeys == queueKeys));
    std::printf("%-36s %9lld  (%d expected: %s)\n", "distinct orders received",
                qlonglong(receivedOrders.size()), orders,
                bench::yesNo(receivedOrders.size() == orders));
    return 0;
}
