// The pickup screen against a kiosk: a kiosk server with its own database in
// this process (as on a kiosk, whose checkout stores orders in-process), on
// a loopback port, and the real pickup screen (full HD) paired as a board,
// as the screen above the counter runs.
//
//   - order stored → number drawn: the time from an order stored on the
//     kiosk to its number drawn in "En préparation" (goal: 1 s at most; the
//     screen hears of it through the kiosk's held change request, the poll
//     alone would take up to 5 s);
//   - ready → number drawn in "Prêt": the same for a status change, until
//     the number has finished fading in (its move lasts 450 ms);
//   - at rest: the screen showing 20 numbers, nothing changing: CPU time of
//     this process over a period (the kiosk server's own share, a few
//     answers, is included) and the frames drawn.
//
//   bench_pickup_board [orders] [seconds]
//
// Orders: 30 unless given; period at rest: 30 s unless given. Orders are
// stored at irregular moments, so that they fall anywhere between the
// poll's ticks. Prints median, 95th percentile, min and max; asserts
// nothing. Runs offscreen unless QT_QPA_PLATFORM says otherwise (under Xvfb,
// set DISPLAY and QT_QPA_PLATFORM=xcb).

#include "bench_screen_runs.h"
#include "bench_screens.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_detection_service.h"
#include "support/quick_items.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;
using namespace velmo::bench;
using test::visualChild;

namespace {

constexpr int kShownAtRest = 20;

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dataDir;
    prepareScreens(dataDir);
    qputenv("DEVICE_ROLE", "board");

    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int restSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    QRandomGenerator random(20270102);

    DatabaseService kioskDatabase(dataDir.filePath(QStringLiteral("kiosk.db")));
    for (int i = 0; i < kShownAtRest; ++i)
        kioskDatabase.storeOrder(openOrder(QStringLiteral("order_open_%1").arg(i), 1 + i % 4));
    KioskServer kiosk(kioskDatabase);
    if (!kiosk.startServer(QHostAddress::LocalHost, 0))
        return 1;
    NetworkDetectionService::instance().setPort(kiosk.serverPort());
    NetworkDetectionService::instance().useKioskAddress(QStringLiteral("127.0.0.1"));
    HttpClientService::instance().setPort(kiosk.serverPort());
    if (!pairAs(HttpClientService::instance(), kioskDatabase,
                dataDir.filePath(QStringLiteral("board")), QStringLiteral("board")))
        return 1;

    QQmlEngine engine;
    QString error;
    QQuickWindow *window = test::createScreenWindow(
        engine, QStringLiteral("PickupBoardScreen { anchors.fill: parent }"), QSize(1920, 1080),
        dataDir.filePath(QStringLiteral("board.qml")), &error);
    if (!window) {
        std::printf("pickup screen: not measured (%s)\n", qPrintable(error));
        return 0;
    }
    // The number of an order drawn in a column ("preparing", "ready"), at
    // its full opacity: a number turning ready has finished fading in.
    const auto drawnIn = [window](const QString &column, const QString &id) {
        QQuickItem *numbers =
            visualChild(window->contentItem(), QStringLiteral("boardNumbers:") + column);
        QQuickItem *number =
            numbers ? visualChild(numbers, QStringLiteral("boardNumber:") + id) : nullptr;
        return number && number->opacity() >= 1.0;
    };
    if (!waitUntil([&] { return drawnIn(QStringLiteral("preparing"), "order_open_0"); })) {
        std::printf("pickup screen: the open orders did not show\n");
        return 1;
    }

    const Rest rest = measureRest(window, restSeconds);
    std::printf("pickup screen at rest, %d numbers:  CPU %.3f s over %.1f s (%.2f %% of one core), "
                "%d frames drawn\n",
                kShownAtRest, rest.cpuSeconds, rest.seconds, rest.percentOfOneCore(), rest.frames);

    // A new order, then the same order ready: each time until its number
    // is drawn where it belongs.
    const auto timeUntilDrawn = [&](const std::function<void()> &change, const QString &column,
                                    const QString &id) {
        return timeUntilShown(window, change, [&] { return drawnIn(column, id); });
    };
    std::vector<double> storedMs;
    std::vector<double> readyMs;
    for (int i = 0; i < runs; ++i) {
        const QString id = QStringLiteral("order_new_%1").arg(i);
        idle(200 + int(random.bounded(1800)));
        if (const auto ms = timeUntilDrawn([&] { kioskDatabase.storeOrder(openOrder(id, 2)); },
                                           QStringLiteral("preparing"), id))
            storedMs.push_back(*ms);
        idle(200 + int(random.bounded(1800)));
        if (const auto ms =
                timeUntilDrawn([&] { kioskDatabase.updateOrderStatus(id, OrderStatus::ready); },
                               QStringLiteral("ready"), id))
            readyMs.push_back(*ms);
        // Served, out of the timing: the screen keeps its 20 numbers.
        kioskDatabase.updateOrderStatus(id, OrderStatus::completed);
    }
    printRuns("order stored -> number drawn", storedMs, 1000);
    printRuns("ready -> number drawn in \"Prêt\"", readyMs, 1000);
    delete window;
    return 0;
}
