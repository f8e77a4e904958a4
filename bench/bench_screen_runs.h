#pragma once

// What the benchmarks of the staff screens share: figures printed, the event
// loop run for a while or until something holds, CPU time, open orders to
// store, and a device paired with an in-process kiosk.

#include "bench_stats.h"
#include "models/order.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/trust/pairing_codes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace velmo::bench {

// One line: runs, median, 95th percentile, min and max, and the goal when
// there is one.
inline void printRuns(const char *what, std::vector<double> ms, double goal)
{
    if (ms.empty()) {
        std::printf("%-40s no runs\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const Summary s = summarise(ms);
    const size_t p95 = std::min(ms.size() - 1, size_t(std::ceil(0.95 * double(ms.size()))) - 1);
    std::printf("%-40s runs %3zu  median %7.1f ms  p95 %7.1f ms  min %7.1f ms  max %7.1f ms", what,
                ms.size(), s.median, ms[p95], s.min, s.max);
    if (goal > 0)
        std::printf("  (goal <= %.0f ms)", goal);
    std::printf("\n");
}

// Runs the event loop until `done` holds (checked at every millisecond) or
// `ms` have passed.
inline bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A pause of `ms` with the event loop running, and nothing else.
inline void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a screen costs at rest: CPU time of this process over a period, and
// the frames drawn meanwhile.
struct Rest
{
    double cpuSeconds = 0;
    double seconds = 0;
    int frames = 0;

    double percentOfOneCore() const { return seconds > 0 ? 100.0 * cpuSeconds / seconds : 0; }
};

// Lets start-up settle for 5 s, then measures the window at rest for
// `seconds`.
inline Rest measureRest(QQuickWindow *window, int seconds)
{
    idle(5000);
    Rest rest;
    const QMetaObject::Connection counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&rest] { ++rest.frames; });
    QElapsedTimer timer;
    timer.start();
    const double before = cpuSeconds();
    idle(seconds * 1000);
    rest.cpuSeconds = cpuSeconds() - before;
    rest.seconds = double(timer.elapsed()) / 1000.0;
    QObject::disconnect(counting);
    return rest;
}

// The time from `change` to the first frame of the window after which
// `shown` holds; none when it never did.
inline std::optional<double> timeUntilShown(QQuickWindow *window,
                                            const std::function<void()> &change,
                                            const std::function<bool()> &shown)
{
    bool drawn = false;
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { drawn = drawn || shown(); });
    QElapsedTimer timer;
    timer.start();
    change();
    const bool ok = waitUntil([&drawn] { return drawn; });
    QObject::disconnect(connection);
    if (!ok)
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

// A pending order of kiosk_1 with `lines` lines.
inline Order openOrder(const QString &id, int lines)
{
    Order order;
    order.id = id;
    order.restaurantId = QStringLiteral("restaurant_1");
    order.status = OrderStatus::pending;
    order.kioskId = QStringLiteral("kiosk_1");
    for (int i = 0; i < lines; ++i) {
        order.items.append(CartItem{Product::lineProduct(QStringLiteral("prod_%1").arg(i),
                                                         QStringLiteral("Burger %1").arg(i), 450.0),
                                    1 + i % 3});
        order.totalPrice += order.items.last().totalPrice();
    }
    return order;
}

// Pairs the client with the kiosk on loopback as a staff device of `role`
// is paired: a code made on the kiosk's file, typed on the device; the
// pairing kept in `directory`.
inline bool pairAs(HttpClientService &client, DatabaseService &kioskDatabase,
                   const QString &directory, const QString &role)
{
    client.setPairingDirectory(directory);
    const PairingResult result = QCoro::waitFor(
        client.pairWithKiosk(QStringLiteral("127.0.0.1"), PairingCodes(kioskDatabase).make(),
                             QStringLiteral("bench ") + role, role));
    if (!result.ok())
        std::fprintf(stderr, "the %s did not pair: %s\n", qPrintable(role),
                     qPrintable(result.consoleText));
    return result.ok();
}

} // namespace velmo::bench
