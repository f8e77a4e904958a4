// The kitchen display against a kiosk: a kiosk server with its own database
// in this process (as on a kiosk, whose checkout stores orders in-process),
// on a loopback port, and the kitchen side as a staff device runs it.
//
//   - new order → kitchen: the time from an order stored on the kiosk to the
//     order in the kitchen's list (the display's controller on the kiosk's
//     staff data, as the display reads it: the open orders, read at once
//     when the kiosk's change request tells of new orders), and to its card
//     drawn on the real kitchen display (goal: 1 s at most; the poll alone
//     would take up to 5 s);
//   - at rest: the kitchen display showing 40 open orders, nothing
//     changing: CPU time of this process over a period (the kiosk server's
//     own share, a few answers, is included).
//
//   bench_kitchen [orders] [seconds]
//
// Orders: 30 unless given; period at rest: 30 s unless given. Orders are
// stored at irregular moments, so that they fall anywhere between the
// poll's ticks; each new card is measured with the 40 orders served, so
// that it lands in view. Prints median, 95th percentile, min and max; asserts
// nothing. Runs offscreen unless QT_QPA_PLATFORM says otherwise (under Xvfb,
// set DISPLAY and QT_QPA_PLATFORM=xcb).

#include "bench_screen_runs.h"
#include "bench_screens.h"
#include "models/order.h"
#include "screens/kiosk/record_list_model.h"
#include "screens/kitchen/kitchen_display_controller.h"
#include "services/database/database_service.h"
#include "services/network/http_client_service.h"
#include "services/network/kiosk_server.h"
#include "services/network/network_detection_service.h"
#include "services/staff/kiosk_staff_data.h"
#include "support/quick_items.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoPlugin)

using namespace velmo;
using test::visualChild;
using namespace velmo::bench;

namespace {

constexpr int kOpenOrders = 40;

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dataDir;
    bench::prepareScreens(dataDir);

    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int restSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    QRandomGenerator random(20261215);

    // The kiosk, with 40 open orders.
    DatabaseService kioskDatabase(dataDir.filePath(QStringLiteral("kiosk.db")));
    for (int i = 0; i < kOpenOrders; ++i)
        kioskDatabase.storeOrder(openOrder(QStringLiteral("order_open_%1").arg(i), 1 + i % 4));
    KioskServer kiosk(kioskDatabase);
    if (!kiosk.startServer(QHostAddress::LocalHost, 0))
        return 1;

    // 1. Into the kitchen's list, through the display's controller on the
    //    kiosk's staff data.
    {
        HttpClientService client;
        client.setKioskIp(QStringLiteral("127.0.0.1"));
        client.setPort(kiosk.serverPort());
        if (!pairAs(client, kioskDatabase, dataDir.filePath(QStringLiteral("list")),
                    QStringLiteral("kitchen")))
            return 1;
        KioskStaffData data(client);
        KitchenDisplayController controller(&data);
        QString awaited;
        bool arrived = false;
        QObject::connect(
            controller.pendingOrders(), &RecordListModel::recordsSet, &controller, [&] {
                arrived = arrived ||
                          (!awaited.isEmpty() && controller.pendingOrders()->indexOf(awaited) >= 0);
            });
        controller.open();
        idle(500);
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            idle(200 + int(random.bounded(1800)));
            awaited = QStringLiteral("order_list_%1").arg(i);
            arrived = false;
            QElapsedTimer timer;
            timer.start();
            kioskDatabase.storeOrder(openOrder(awaited, 2));
            if (waitUntil([&arrived] { return arrived; }))
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Back to 40 open orders, out of the timing.
            kioskDatabase.updateOrderStatus(awaited, OrderStatus::completed);
        }
        printRuns("order stored -> kitchen's list", ms, 1000);
    }

    // 2. The real kitchen display, full HD, on the process-wide client.
    NetworkDetectionService::instance().setPort(kiosk.serverPort());
    NetworkDetectionService::instance().useKioskAddress(QStringLiteral("127.0.0.1"));
    HttpClientService::instance().setPort(kiosk.serverPort());
    if (!pairAs(HttpClientService::instance(), kioskDatabase,
                dataDir.filePath(QStringLiteral("display")), QStringLiteral("kitchen")))
        return 1;
    QQmlEngine engine;
    QString error;
    QQuickWindow *window = test::createScreenWindow(
        engine, QStringLiteral("KitchenDisplayScreen { anchors.fill: parent }"), QSize(1920, 1080),
        dataDir.filePath(QStringLiteral("kitchen.qml")), &error);
    if (!window) {
        std::printf("kitchen display: not measured (%s)\n", qPrintable(error));
        return 0;
    }
    const auto cardOf = [window](const QString &id) {
        return visualChild(window->contentItem(), QStringLiteral("kitchenOrderCard:") + id);
    };
    if (!waitUntil([&] { return cardOf(QStringLiteral("order_open_0")) != nullptr; })) {
        std::printf("kitchen display: the open orders did not show\n");
        return 1;
    }

    // At rest with 40 open orders.
    const Rest rest = measureRest(window, restSeconds);
    std::printf("kitchen display at rest, %d open orders:  CPU %.3f s over %.1f s (%.2f %% of one "
                "core), %d frames drawn\n",
                kOpenOrders, rest.cpuSeconds, rest.seconds, rest.percentOfOneCore(), rest.frames);

    // New orders onto the display: the card drawn. The open orders are
    // served first, so that each new card lands in view (a column shows
    // the oldest orders first, and a list makes no card out of view).
    for (int i = 0; i < kOpenOrders; ++i)
        kioskDatabase.updateOrderStatus(QStringLiteral("order_open_%1").arg(i),
                                        OrderStatus::completed);
    if (!waitUntil([&] { return cardOf(QStringLiteral("order_open_0")) == nullptr; })) {
        std::printf("kitchen display: the served orders stayed\n");
        return 1;
    }
    std::vector<double> cardMs;
    for (int i = 0; i < runs; ++i) {
        idle(200 + int(random.bounded(1800)));
        const QString id = QStringLiteral("order_card_%1").arg(i);
        if (const auto ms = timeUntilShown(
                window, [&] { kioskDatabase.storeOrder(openOrder(id, 2)); },
                [&] { return cardOf(id) != nullptr; }))
            cardMs.push_back(*ms);
        kioskDatabase.updateOrderStatus(id, OrderStatus::completed);
    }
    printRuns("order stored -> card drawn on display", cardMs, 1000);
    delete window;
    return 0;
}
