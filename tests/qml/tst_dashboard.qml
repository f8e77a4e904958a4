import QtQuick
import QtTest
import Velmo
import TestSupport

// The manager's dashboard against a fake kiosk on loopback, on a fixed
// clock (Tuesday 15 December 2026, 14:30): the kiosk's figures in the cards,
// the chart, the best sellers and the recent orders table; the texts of an
// empty period; the period menu; a failed fetch keeping the figures with the
// offline badge; the export; the route and its sign-out.
TestCase {
    id: testCase
    name: "Dashboard"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    property var kiosk: null
    property var screen: null
    readonly property var now: new Date(2026, 11, 15, 14, 30, 0)

    Component {
        id: screenComponent
        RestaurantDashboardScreen { anchors.fill: parent }
    }
    Component {
        id: topProductsComponent
        TopProductsList { width: 400; height: 300 }
    }
    Component {
        id: routerComponent
        Router {}
    }
    Component {
        id: viewComponent
        RouterView { anchors.fill: parent }
    }
    SignalSpy {
        id: loadSpy
        signalName: "loadFinished"
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = findByName(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function find(root, name) {
        let item = null
        tryVerify(() => (item = findByName(root, name)) !== null, 3000, "no item named " + name)
        return item
    }
    function cardValue(key) {
        return findByName(find(screen, "statsCard:" + key), "statsValue").text
    }

    // An order in the kiosk's form, created `minutesAgo` before the clock.
    function kioskOrder(id, status, minutesAgo, lines, extra) {
        const created = new Date(now.getTime() - minutesAgo * 60000)
        let total = 0
        const items = lines.map(l => {
            total += l[1] * l[2]
            return { productId: "prod_" + l[0], productName: l[0], quantity: l[2],
                     totalPrice: l[1] * l[2] }
        })
        return Object.assign({ id: id, restaurantId: "restaurant_1", totalPrice: total,
                               status: status, kioskId: "kiosk_1",
                               createdAt: Qt.formatDateTime(created, "yyyy-MM-ddTHH:mm:ss.zzz"),
                               items: items }, extra || {})
    }
    function answer(statistics, orders) {
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/statistics", 200, JSON.stringify(statistics))
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 200, JSON.stringify(orders))
    }
    function statisticsRequests() {
        return TestSupport.kioskRequests(kiosk).filter(r => r.path === "/api/statistics").length
    }
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        loadSpy.target = screen.controller
        loadSpy.clear()
        tryCompare(loadSpy, "count", 1, 5000)
        waitForItemPolished(screen)
        return screen
    }

    function init() {
        TestSupport.useManualClock(now)
        kiosk = TestSupport.startFakeKiosk("127.0.0.1")
        verify(kiosk, "the fake kiosk listens")
        NetworkDetectionService.useKioskAddress("127.0.0.1")
        compare(HttpClientService.kioskIp, "127.0.0.1")
    }
    function cleanup() {
        screen = null
        if (kiosk)
            TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kiosk/address")
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.restoreNetworkLink()
    }

    function test_kioskFigures() {
        const orders = [
            kioskOrder("order_1765805000000", "pending", 1, [["Burger", 450, 2]], { number: 42 }),
            kioskOrder("order_1765804000000", "preparing", 5, [["Tacos", 300, 1], ["Cola", 100, 3]],
                       { kioskId: null }),
            kioskOrder("order_1765803000000", "ready", 10, [["Wrap", 350, 1]]),
            kioskOrder("order_1765802000000", "completed", 20, [["Burger", 450, 1]])
        ]
        for (let i = 0; i < 8; ++i)
            orders.push(kioskOrder("order_17657000000" + (10 + i), "completed", 30 + i,
                                   [["Cola", 100, 1]]))
        answer({ totalRevenue: 1234.5, totalOrders: 9, averageOrderValue: 137.1666,
                 pendingOrders: 3, hourlySales: { "9": 0.4, "13": 450, "14": 784.1 },
                 topProducts: [{ name: "Burger", quantity: 5 },
                               { name: "Cola avec un nom bien trop long pour tenir sur une seule ligne de la liste des meilleures ventes", quantity: 3 }] },
               orders)
        open()

        compare(find(screen, "titleText").text, "Tableau de Bord Restaurant")
        compare(find(screen, "periodTitle").text, "Aujourd'hui - 15/12/2026")
        compare(cardValue("revenue"), "1234.50 DZD")
        compare(cardValue("orders"), "9")
        compare(cardValue("average"), "137.17 DZD")
        compare(cardValue("pending"), "3")
        compare(findByName(find(screen, "statsCard:average"), "statsTitle").text, "Panier Moyen")
        verify(!find(screen, "offlineBadge").visible)

        // The chart: whole amounts in DZD, bars as high as their share.
        const chart = find(screen, "salesChart")
        verify(!findByName(chart, "salesChartEmpty").visible)
        const label = hour => findByName(find(chart, "salesBar:" + hour), "amountLabel")
        const bar = hour => findByName(find(chart, "salesBar:" + hour), "bar")
        compare(label(9).text, "0 DZD")
        verify(label(9).visible)
        compare(label(13).text, "450 DZD")
        compare(label(14).text, "784 DZD")
        verify(!label(0).visible)
        compare(bar(0).height, 0)
        verify(bar(14).height > 0)
        fuzzyCompare(bar(13).height / bar(14).height, 450 / 784.1, 0.001)
        compare(findByName(find(chart, "salesBar:7"), "hourLabel").text, "07h")

        // The best sellers: the first one stands out.
        const top = find(screen, "topProductsList")
        const first = find(top, "topProduct:0")
        const second = find(top, "topProduct:1")
        compare(findByName(first, "rank").text, "1")
        compare(findByName(first, "productName").text, "Burger")
        compare(findByName(first, "productQuantity").text, "5 vendus")
        verify(findByName(first, "trophy").visible)
        compare(findByName(second, "rank").text, "2")
        verify(!findByName(second, "trophy").visible)

        verify(findByName(second, "productName").truncated, "a long name is cut")

        // The ten newest orders of the period.
        const table = find(screen, "recentOrdersTable")
        verify(table.visible)
        verify(findByName(table, "recentOrder:9"))
        verify(!findByName(table, "recentOrder:10"))
        const cell = (row, name) => findByName(find(table, "recentOrder:" + row), name)
        compare(cell(0, "cellNumber").text, "42")
        compare(cell(0, "cellTime").text, "14:29")
        compare(cell(0, "cellArticles").text, "2")
        compare(cell(0, "cellTotal").text, "900.00 DZD")
        compare(cell(0, "cellKiosk").text, "kiosk_1")
        compare(cell(1, "cellNumber").text, "1765804000000")
        compare(cell(1, "cellArticles").text, "4")
        compare(cell(1, "cellKiosk").text, "-")
        const chips = [["En attente", "#dd6b20"], ["En préparation", "#3182ce"],
                       ["Prêt", "#38a169"], ["Terminé", "#718096"]]
        for (let i = 0; i < chips.length; ++i) {
            compare(cell(i, "statusChipText").text, chips[i][0])
            compare(String(cell(i, "statusChip").color), chips[i][1])
        }
        verify(!find(screen, "noRecentOrders").visible)
    }

    // A busy day at 1280 wide: every hour sold about as much, so the labels
    // of neighbouring bars would meet at the same height.
    function test_chartLabelsDoNotOverlap() {
        const hours = {}
        for (let h = 0; h < 24; ++h)
            hours[h] = 123456 + h
        answer({ totalRevenue: 1, totalOrders: 1, hourlySales: hours }, [])
        open()
        const chart = find(screen, "salesChart")
        const boxes = []
        for (let h = 0; h < 24; ++h) {
            const label = findByName(find(chart, "salesBar:" + h), "amountLabel")
            verify(label.visible)
            const corner = label.mapToItem(chart, 0, 0)
            verify(corner.y >= 0, "label " + h + " inside the chart")
            boxes.push({ x: corner.x, y: corner.y, w: label.width, h: label.height })
        }
        for (let i = 0; i < 24; ++i) {
            for (let j = i + 1; j < 24; ++j) {
                const a = boxes[i], b = boxes[j]
                const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y
                verify(apart, "labels of " + i + "h and " + j + "h overlap")
            }
        }
    }

    // The quantity under a best seller's name: French singular for 0 and 1.
    function test_soldQuantityText_data() {
        return [
            { tag: "none", quantity: 0, text: "0 vendu" },
            { tag: "one", quantity: 1, text: "1 vendu" },
            { tag: "two", quantity: 2, text: "2 vendus" },
            { tag: "many", quantity: 137, text: "137 vendus" }
        ]
    }
    function test_soldQuantityText(data) {
        const list = createTemporaryObject(topProductsComponent, testCase,
                                           { products: [{ name: "Burger", quantity: data.quantity }] })
        compare(findByName(find(list, "topProduct:0"), "productQuantity").text, data.text)
    }

    function test_emptyPeriodTexts() {
        answer({ totalRevenue: 0, totalOrders: 0, averageOrderValue: 0, pendingOrders: 2,
                 hourlySales: {}, topProducts: [] }, [])
        open()
        compare(cardValue("revenue"), "0.00 DZD")
        compare(cardValue("orders"), "0")
        compare(cardValue("average"), "0.00 DZD")
        compare(cardValue("pending"), "2")
        const empty = find(screen, "salesChartEmpty")
        verify(empty.visible)
        compare(empty.text, "Aucune donnée disponible")
        const noProduct = find(screen, "topProductsEmpty")
        verify(noProduct.visible)
        compare(noProduct.text, "Aucun produit vendu")
        const noOrder = find(screen, "noRecentOrders")
        verify(noOrder.visible)
        compare(noOrder.text, "Aucune commande pour cette période")
        verify(!find(screen, "recentOrdersTable").visible)
    }

    function test_periodMenu_data() {
        return [
            { tag: "week", period: "week", title: "Cette semaine - 14/12/2026 à 15/12/2026" },
            { tag: "month", period: "month", title: "Ce mois - Décembre 2026" },
            { tag: "today again", period: "today", title: "Aujourd'hui - 15/12/2026" }
        ]
    }
    function test_periodMenu(data) {
        answer({ totalRevenue: 10, totalOrders: 1 }, [])
        open()
        if (data.period === "today")
            screen.controller.period = "month"
        tryCompare(loadSpy, "count", data.period === "today" ? 2 : 1)
        const asked = statisticsRequests()
        mouseClick(find(screen, "periodButton"))
        tryVerify(() => screen.periodMenu.opened)
        const entry = find(screen.periodMenu.contentItem, "periodEntry:" + data.period)
        mouseClick(entry)
        tryVerify(() => !screen.periodMenu.opened)
        compare(screen.controller.period, data.period)
        tryCompare(loadSpy, "count", data.period === "today" ? 3 : 2)
        compare(find(screen, "periodTitle").text, data.title)
        compare(statisticsRequests(), asked + 1)
    }

    function test_failedFetchKeepsFiguresWithBadge() {
        answer({ totalRevenue: 450, totalOrders: 3, pendingOrders: 1 },
               [kioskOrder("order_1", "pending", 2, [["Burger", 450, 1]])])
        open()
        const badge = find(screen, "offlineBadge")
        verify(!badge.visible)

        // The kiosk stops answering: figures and list stay, the badge shows
        // the time of the last good update.
        TestSupport.useManualClock(new Date(2026, 11, 15, 14, 31, 0))
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/statistics", 500, "{}")
        mouseClick(find(screen, "refreshButton"))
        tryCompare(loadSpy, "count", 2)
        verify(!screen.controller.loading, "refresh shows no loading indicator")
        tryVerify(() => badge.visible)
        compare(find(screen, "offlineBadgeText").text, "Hors ligne")
        compare(find(screen, "offlineBadgeLastUpdate").text, "· dernière mise à jour 14:30:00")
        compare(cardValue("revenue"), "450.00 DZD")
        compare(cardValue("orders"), "3")
        verify(findByName(find(screen, "recentOrdersTable"), "recentOrder:0"))

        // The next success clears it.
        answer({ totalRevenue: 900, totalOrders: 4, pendingOrders: 0 }, [])
        mouseClick(find(screen, "refreshButton"))
        tryCompare(loadSpy, "count", 3)
        tryVerify(() => !badge.visible)
        compare(cardValue("revenue"), "900.00 DZD")
        verify(find(screen, "noRecentOrders").visible)
    }

    function test_export_data() {
        return [
            { tag: "written", status: 200, message: "Export terminé: 2 commandes", kind: "success" },
            { tag: "kiosk not reached", status: 500, kind: "error" }
        ]
    }
    function test_export(data) {
        answer({ totalRevenue: 0, totalOrders: 0 }, [])
        open()
        const path = TestSupport.dataFilePath("dashboard-export.csv")
        TestSupport.removeFile(path)
        const orders = [kioskOrder("order_2", "completed", 3, [["=Tacos", 5, 2], ["Cola", 1.5, 1]]),
                        kioskOrder("order_1", "pending", 9, [["Crème; glacée", 2.25, 2]])]
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", data.status, JSON.stringify(orders))
        compare(screen.controller.defaultExportFileName, "commandes-jour-20261215.csv")
        verify(find(screen, "exportButton").enabled)
        screen.controller.exportTo(path)
        const bar = screen.messageBar
        tryVerify(() => bar.shown, 5000)
        compare(bar.kind, data.kind)
        if (data.status === 200) {
            compare(bar.text, data.message)
            const lines = TestSupport.readTextFile(path).replace(/^\ufeff/, "").split("\r\n")
            compare(lines[0], "N°;Commande;Date;Heure;Borne;Statut;Produit;Quantité;"
                              + "Prix unitaire;Total ligne;Total commande")
            compare(lines[1], "2;order_2;2026-12-15;14:27:00;kiosk_1;Terminé;'=Tacos;2;5.00;10.00;11.50")
            compare(lines[3], "1;order_1;2026-12-15;14:21:00;kiosk_1;En attente;\"Crème; glacée\";2;2.25;4.50;4.50")
            compare(lines.length, 5) // the last line ends like the others
        } else {
            verify(bar.text.startsWith("Erreur: "), bar.text)
            verify(!TestSupport.fileExists(path), "nothing written")
        }
    }

    function test_routeAndSignOut() {
        answer({ totalRevenue: 0, totalOrders: 0 }, [])
        TestSupport.setEnv("DEVICE_ROLE", "restaurant")
        TestSupport.putAccount("gerant", "restaurant", "gerant-pass")
        verify(TestSupport.signIn("gerant", "gerant-pass"))
        const router = createTemporaryObject(routerComponent, testCase)
        const view = createTemporaryObject(viewComponent, testCase, { router: router })
        router.go("/restaurant")
        compare(router.location, "/restaurant")
        tryVerify(() => view.page && view.page.objectName === "restaurantDashboardScreen")
        const page = view.page
        tryVerify(() => page.controller.hasData, 5000)
        verify(page.controller.refreshActive)
        mouseClick(find(page, "signOutButton"))
        compare(TestSupport.signedInUser(), "")
        compare(router.location, "/login")
        tryVerify(() => view.page && view.page.objectName === "loginScreen")
        // The view goes before its router.
        view.destroy()
        wait(0)
    }

    // No kiosk known: the network setup opens as a page; left with its back
    // button, the dashboard shows the device's own orders of the period.
    function test_localFiguresWithoutKioskAddress() {
        TestSupport.resetDatabase()
        const rows = [["order_local_1", "completed", 12.5, "2026-12-15T11:10:00.000", 2],
                      ["order_local_2", "preparing", 4.0, "2026-12-15T12:00:00.000", 1],
                      ["order_local_0", "completed", 99.0, "2026-12-14T23:00:00.000", 1]]
        for (const r of rows) {
            TestSupport.sql("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id,"
                            + " created_at, updated_at) VALUES (?, 'restaurant_1', ?, ?, NULL, ?, ?)",
                            [r[0], r[2], r[1], r[3], r[3]])
            TestSupport.sql("INSERT INTO order_items (id, order_id, product_id, product_name,"
                            + " product_price, quantity, total_price) VALUES (?, ?, 'prod_x', 'Tacos', ?, ?, ?)",
                            [r[0] + "_prod_x", r[0], r[2] / r[4], r[4], r[2]])
        }
        // A lost link clears the kiosk address (once discovery follows the
        // links); without a link nothing is searched.
        TestSupport.setNetworkLink(false)
        NetworkDetectionService.requestInitialize()
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        // A device that never knew a kiosk.
        HttpClientService.kioskIp = ""
        screen = createTemporaryObject(screenComponent, testCase)
        loadSpy.target = screen.controller
        loadSpy.clear()
        tryVerify(() => screen.networkSetupShown)
        verify(find(screen, "networkSetupScreen").visible)
        verify(screen.controller.loading)
        compare(loadSpy.count, 0)
        mouseClick(find(screen, "networkSetupBack"))
        verify(!screen.networkSetupShown)
        tryCompare(loadSpy, "count", 1)
        compare(cardValue("revenue"), "12.50 DZD")
        compare(cardValue("orders"), "1")
        compare(cardValue("pending"), "1")
        compare(findByName(find(screen, "topProduct:0"), "productQuantity").text, "2 vendus")
        verify(find(screen, "offlineBadge").visible, "local figures are not the kiosk's")
        const table = find(screen, "recentOrdersTable")
        compare(findByName(find(table, "recentOrder:0"), "cellNumber").text, "2")
        verify(!findByName(table, "recentOrder:2"))
        TestSupport.restoreNetworkLink()
        TestSupport.resetDatabase()
    }

    function test_titleBarTips() {
        answer({}, [])
        open()
        const tips = { networkButton: "Configuration réseau", exportButton: "Exporter les données",
                       signOutButton: "Déconnexion", refreshButton: "" }
        for (const name in tips)
            compare(find(screen, name).tip, tips[name], name)
    }
}
