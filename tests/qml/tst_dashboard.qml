import QtQuick
import QtTest
import Velmo
import TestSupport

// The manager's dashboard on a fixed clock (Tuesday 15 December 2026,
// 14:30), once against a real kiosk server on loopback (its own database)
// and once against this device's database (no kiosk given): the kiosk's
// figures in the cards (cancelled orders apart), the chart, the best
// sellers and the ten newest orders of the period; the texts of an empty
// period; the period menu; figures unknown before a first read and stale
// after a failed one, said across the screen; a new kiosk address read at
// once; the export; the route and its sign-out.
TestCase {
    id: testCase
    name: "Dashboard"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    readonly property string kioskHost: "127.0.0.141"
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
    function cardTitle(key) {
        return findByName(find(screen, "statsCard:" + key), "statsTitle").text
    }
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    function isoLocal(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
             + "T" + two(date.getHours()) + ":" + two(date.getMinutes()) + ":"
             + two(date.getSeconds()) + ".000"
    }

    // An order created `minutesAgo` before the clock, written with `run`
    // (the kiosk's database or this device's): lines [name, unit price,
    // quantity]; `extra` may give number, kioskId (null: none), restaurant.
    function insertOrder(run, id, status, minutesAgo, lines, extra) {
        const more = extra || {}
        const created = isoLocal(new Date(now.getTime() - minutesAgo * 60000))
        let total = 0
        for (const l of lines)
            total += l[1] * l[2]
        run("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at,"
            + " updated_at, number) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            [id, more.restaurant || "restaurant_1", total, status,
             more.kioskId === undefined ? "kiosk_1" : more.kioskId, created, created,
             more.number === undefined ? null : more.number])
        lines.forEach((l, i) => run(
            "INSERT INTO order_items (id, order_id, product_id, product_name, product_price,"
            + " quantity, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)",
            [id + "_" + i, id, "prod_" + l[0], l[0], l[1], l[2], l[1] * l[2]]))
    }
    // No kiosk known: discovery finds none and the client has no address.
    function withoutKiosk() {
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        NetworkDetectionService.requestInitialize()
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        HttpClientService.kioskIp = ""
    }
    // The data the dashboard reads: a real kiosk's ("kiosk") or this
    // device's ("local"); returns how to write orders there.
    function use(place) {
        if (place === "kiosk") {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk, "the kiosk listens")
            NetworkDetectionService.useKioskAddress(kioskHost)
            // Discovery may hold that address from an earlier test already.
            HttpClientService.kioskIp = kioskHost
            return (s, p) => TestSupport.kioskSql(kiosk, s, p)
        }
        withoutKiosk()
        TestSupport.resetDatabase()
        return (s, p) => TestSupport.sql(s, p)
    }
    // Opens the dashboard and waits for its first read; without a kiosk the
    // network setup that opens over it is left with its back button.
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        loadSpy.target = screen.controller
        loadSpy.clear()
        tryCompare(screen.controller, "loading", false, 5000)
        if (screen.networkSetupShown) {
            loadSpy.clear()
            mouseClick(find(screen, "networkSetupBack"))
            verify(!screen.networkSetupShown)
            tryCompare(loadSpy, "count", 1)
        }
        loadSpy.clear()
        waitForItemPolished(screen)
        return screen
    }
    function refresh() {
        const before = loadSpy.count
        mouseClick(find(screen, "refreshButton"))
        tryCompare(loadSpy, "count", before + 1, 5000)
    }

    function init() {
        TestSupport.useManualClock(now)
    }
    function cleanup() {
        // Gone before the kiosk goes.
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        HttpClientService.kioskIp = ""
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kiosk/address")
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.restoreNetworkLink()
        TestSupport.resetDatabase()
    }

    // The figures of a day with orders in every status, one cancelled, and
    // one of yesterday: the cards, the chart, the best sellers and the ten
    // newest orders, the same from the kiosk and from this device.
    function test_figures_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_figures(data) {
        const run = use(data.place)
        insertOrder(run, "order_1765805000000", "pending", 1, [["Burger", 450, 2]], { number: 42 })
        insertOrder(run, "order_1765804000000", "preparing", 5, [["Tacos", 300, 1], ["Cola", 100, 3]],
                    { kioskId: null })
        // Cancelled: counted apart, never sold.
        insertOrder(run, "order_1765803500000", "cancelled", 8, [["Homard", 5000, 9]], { number: 43 })
        insertOrder(run, "order_1765803000000", "ready", 10, [["Wrap", 350, 1]])
        insertOrder(run, "order_1765802000000", "completed", 20, [["Burger", 450, 1]])
        for (let i = 0; i < 8; ++i)
            insertOrder(run, "order_17657000000" + (10 + i), "completed", 30 + i, [["Cola", 100, 1]])
        insertOrder(run, "order_1765600000000", "completed", 24 * 60, [["Burger", 450, 10]])
        open()

        compare(find(screen, "titleText").text, "Tableau de Bord Restaurant")
        compare(find(screen, "periodTitle").text, "Aujourd'hui - 15/12/2026")
        const cards = [["revenue", "Chiffre d'affaires", "1250.00 DZD"],
                       ["completed", "Commandes terminées", "9"],
                       ["average", "Panier moyen", "138.89 DZD"],
                       ["open", "En cours", "3"],
                       ["cancelled", "Annulées", "1"]]
        for (const c of cards) {
            compare(cardTitle(c[0]), c[1])
            compare(cardValue(c[0]), c[2], c[0])
        }
        // Five cards side by side, none cut.
        compare(find(screen, "statsCard:revenue").y, find(screen, "statsCard:cancelled").y)
        compare(find(screen, "statsCard:revenue").width, find(screen, "statsCard:cancelled").width)
        verify(!find(screen, "offlineBanner").visible)
        compare(find(screen, "localDataLabel").visible, data.place === "local")

        // The chart: completed orders only, whole amounts in DZD, bars as
        // high as their share.
        const chart = find(screen, "salesChart")
        verify(!findByName(chart, "salesChartEmpty").visible)
        const label = hour => findByName(find(chart, "salesBar:" + hour), "amountLabel")
        const bar = hour => findByName(find(chart, "salesBar:" + hour), "bar")
        compare(label(13).text, "700 DZD")
        compare(label(14).text, "550 DZD")
        verify(!label(12).visible)
        compare(bar(12).height, 0)
        fuzzyCompare(bar(14).height / bar(13).height, 550 / 700, 0.001)
        compare(findByName(find(chart, "salesBar:7"), "hourLabel").text, "07h")

        // The best sellers: sold on completed orders only.
        const top = find(screen, "topProductsList")
        const first = find(top, "topProduct:0")
        compare(findByName(first, "rank").text, "1")
        compare(findByName(first, "productName").text, "Cola")
        compare(findByName(first, "productQuantity").text, "8 vendus")
        verify(findByName(first, "trophy").visible)
        compare(findByName(find(top, "topProduct:1"), "productName").text, "Burger")
        verify(!findByName(top, "topProduct:2"), "nothing of open or cancelled orders")

        // The ten newest orders of the period, said to be so.
        compare(findByName(find(screen, "recentOrdersCard"), "sectionHeading").text,
                "Les 10 dernières commandes de la période")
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
        compare(cell(2, "cellNumber").text, "43")
        // Each status its colour; cancelled in a dark red, not completed's grey.
        const chips = [["En attente", "#dd6b20"], ["En préparation", "#3182ce"],
                       ["Annulée", "#9b2c2c"], ["Prêt", "#38a169"], ["Terminé", "#718096"]]
        for (let i = 0; i < chips.length; ++i) {
            compare(cell(i, "statusChipText").text, chips[i][0])
            compare(String(cell(i, "statusChip").color), chips[i][1])
        }
        verify(!find(screen, "noRecentOrders").visible)
    }

    // At 1280 wide the amounts are wider than their bars: the labels of
    // neighbouring hours must never meet, whether the bars are alike (every
    // hour sold about as much) or unlike (a busier hour between two).
    function test_chartLabelsDoNotOverlap_data() {
        const alike = {}
        for (let h = 0; h < 24; ++h)
            alike[h] = 123456 + h
        return [
            { tag: "every hour alike", sales: alike },
            { tag: "a morning of unlike hours", sales: { 7: 55350, 8: 62050, 9: 54950, 10: 51400 } },
            { tag: "an odd hour lower than both neighbours",
              sales: { 11: 90000, 12: 99000, 13: 40000, 14: 99500, 15: 20000 } }
        ]
    }
    function test_chartLabelsDoNotOverlap(data) {
        const run = use("local")
        for (const h in data.sales) {
            const minutesAgo = (14 * 60 + 30) - (Number(h) * 60 + 30)
            insertOrder(run, "order_h" + h, "completed", minutesAgo, [["Menu", data.sales[h], 1]])
        }
        open()
        const chart = find(screen, "salesChart")
        // Laid out: the last bar stands right of the first.
        tryVerify(() => find(chart, "salesBar:23").mapToItem(chart, 0, 0).x
                        > find(chart, "salesBar:0").mapToItem(chart, 0, 0).x)
        const boxes = []
        for (let h = 0; h < 24; ++h) {
            const label = findByName(find(chart, "salesBar:" + h), "amountLabel")
            compare(label.visible, h in data.sales, "label " + h)
            if (!label.visible)
                continue
            // Where it is drawn, its raise included.
            const corner = label.mapToItem(chart, 0, 0)
            verify(corner.y >= 0, "label " + h + " inside the chart")
            boxes.push({ hour: h, x: corner.x, y: corner.y, w: label.width, h: label.height })
            // Never on its own bar.
            const bar = findByName(find(chart, "salesBar:" + h), "bar")
            verify(corner.y + label.height <= bar.mapToItem(chart, 0, 0).y + 0.5, "label " + h + " above its bar")
        }
        for (let i = 0; i < boxes.length; ++i) {
            for (let j = i + 1; j < boxes.length; ++j) {
                const a = boxes[i], b = boxes[j]
                const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y
                verify(apart, "labels of " + a.hour + "h and " + b.hour + "h overlap")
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

    // A day of open orders only: real zeros, said as such.
    function test_emptyPeriodTexts_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_emptyPeriodTexts(data) {
        const run = use(data.place)
        insertOrder(run, "order_p1", "pending", 3, [["Burger", 450, 1]])
        insertOrder(run, "order_p2", "ready", 4, [["Burger", 450, 1]])
        open()
        compare(cardValue("revenue"), "0.00 DZD")
        compare(cardValue("completed"), "0")
        compare(cardValue("average"), "0.00 DZD")
        compare(cardValue("open"), "2")
        compare(cardValue("cancelled"), "0")
        const empty = find(screen, "salesChartEmpty")
        verify(empty.visible)
        compare(empty.text, "Aucune donnée disponible")
        const noProduct = find(screen, "topProductsEmpty")
        verify(noProduct.visible)
        compare(noProduct.text, "Aucun produit vendu")
        verify(find(screen, "recentOrdersTable").visible)
        verify(!find(screen, "noRecentOrders").visible)
        // Nothing at all in the period.
        run("DELETE FROM order_items", [])
        run("DELETE FROM orders", [])
        refresh()
        tryVerify(() => cardValue("open") === "0")
        const noOrder = find(screen, "noRecentOrders")
        verify(noOrder.visible)
        compare(noOrder.text, "Aucune commande pour cette période")
        verify(!find(screen, "recentOrdersTable").visible)
    }

    // The period menu: this week from Monday, this month from the 1st.
    function test_periodMenu_data() {
        const rows = []
        for (const place of ["kiosk", "local"]) {
            rows.push({ tag: place + ", week", place: place, period: "week", completed: "2",
                        title: "Cette semaine - 14/12/2026 à 15/12/2026" })
            rows.push({ tag: place + ", month", place: place, period: "month", completed: "3",
                        title: "Ce mois - Décembre 2026" })
            rows.push({ tag: place + ", today again", place: place, period: "today", completed: "1",
                        title: "Aujourd'hui - 15/12/2026" })
        }
        return rows
    }
    function test_periodMenu(data) {
        const run = use(data.place)
        insertOrder(run, "order_today", "completed", 60, [["Burger", 450, 1]])
        insertOrder(run, "order_monday", "completed", 24 * 60, [["Burger", 450, 1]])
        insertOrder(run, "order_first", "completed", 14 * 24 * 60, [["Burger", 450, 1]])
        open()
        if (data.period === "today") {
            screen.controller.period = "month"
            tryCompare(loadSpy, "count", 1)
        }
        const before = loadSpy.count
        mouseClick(find(screen, "periodButton"))
        tryVerify(() => screen.periodMenu.opened)
        const entry = find(screen.periodMenu.contentItem, "periodEntry:" + data.period)
        mouseClick(entry)
        tryVerify(() => !screen.periodMenu.opened)
        compare(screen.controller.period, data.period)
        tryCompare(loadSpy, "count", before + 1)
        compare(find(screen, "periodTitle").text, data.title)
        compare(cardValue("completed"), data.completed)
    }

    // The kiosk does not answer the first read: the figures are unknown,
    // said in the body, and no zero is shown. Once read, a failed read keeps
    // them under a band across the screen with the time of the last good
    // read, until the next good read.
    function test_unknownThenStaleThenCurrent() {
        const seed = () => {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk, "the kiosk listens")
            insertOrder((s, p) => TestSupport.kioskSql(kiosk, s, p), "order_1", "completed", 10,
                        [["Burger", 450, 2]])
        }
        seed()
        NetworkDetectionService.useKioskAddress(kioskHost)
        HttpClientService.kioskIp = kioskHost
        TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        open()

        const unknown = find(screen, "noDataText")
        verify(unknown.visible)
        compare(unknown.text, "Borne injoignable — chiffres inconnus")
        verify(!find(screen, "dashboardBody").visible, "no figure at all, no zero")
        verify(!find(screen, "offlineBanner").visible)

        seed()
        refresh()
        verify(!unknown.visible)
        verify(find(screen, "dashboardBody").visible)
        compare(cardValue("revenue"), "900.00 DZD")
        const banner = find(screen, "offlineBanner")
        verify(!banner.visible)

        // A minute later the kiosk is gone.
        TestSupport.useManualClock(new Date(2026, 11, 15, 14, 31, 0))
        TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        refresh()
        verify(!screen.controller.loading, "refresh shows no loading indicator")
        tryVerify(() => banner.visible)
        compare(find(screen, "offlineBannerText").text, "Borne injoignable — chiffres de 14:30:00")
        // Across the whole screen, in type readable from afar.
        tryCompare(banner, "width", screen.width)
        verify(banner.height > 40, "a band, not a line: " + banner.height)
        verify(find(screen, "offlineBannerText").font.pixelSize >= 24)
        verify(find(screen, "dashboardBody").visible)
        compare(cardValue("revenue"), "900.00 DZD")
        verify(findByName(find(screen, "recentOrdersTable"), "recentOrder:0"))

        // Back: current again.
        seed()
        refresh()
        tryVerify(() => !banner.visible)
        compare(cardValue("revenue"), "900.00 DZD")
    }

    // A device of its own data is given a kiosk: the dashboard reads the
    // kiosk at once, and no longer says the data is its own.
    function test_readsTheNewSourceAtOnce() {
        const run = use("local")
        insertOrder(run, "order_here", "completed", 5, [["Burger", 450, 1]])
        open()
        compare(cardValue("revenue"), "450.00 DZD")
        verify(find(screen, "localDataLabel").visible)
        compare(find(screen, "localDataText").text, "Données de cet appareil")

        TestSupport.restoreNetworkLink()
        kiosk = TestSupport.startRealKiosk(kioskHost)
        verify(kiosk)
        insertOrder((s, p) => TestSupport.kioskSql(kiosk, s, p), "order_there", "completed", 5,
                    [["Wrap", 350, 3]])
        NetworkDetectionService.useKioskAddress(kioskHost)
        tryCompare(screen.controller, "localData", false, 5000)
        tryVerify(() => cardValue("revenue") === "1050.00 DZD", 5000)
        verify(!find(screen, "localDataLabel").visible)
        compare(findByName(find(find(screen, "recentOrdersTable"), "recentOrder:0"), "cellTotal").text,
                "1050.00 DZD")
    }

    // The export writes every order of the period with its status, and
    // says where the file went; a kiosk that does not answer writes nothing.
    function test_export_data() {
        return [
            { tag: "kiosk", place: "kiosk", ok: true },
            { tag: "local", place: "local", ok: true },
            { tag: "kiosk not answering", place: "kiosk", ok: false }
        ]
    }
    function test_export(data) {
        const run = use(data.place)
        insertOrder(run, "order_2", "completed", 3, [["=Tacos", 5, 2], ["Cola", 1.5, 1]], { number: 2 })
        insertOrder(run, "order_1", "cancelled", 9, [["Crème; glacée", 2.25, 2]], { number: 1 })
        open()
        const path = TestSupport.dataFilePath("dashboard-export.csv")
        TestSupport.removeFile(path)
        if (!data.ok) {
            TestSupport.stopRealKiosk(kiosk)
            kiosk = null
        }
        compare(screen.controller.defaultExportFileName, "commandes-jour-20261215.csv")
        verify(find(screen, "exportButton").enabled)
        screen.controller.exportTo(path)
        const bar = screen.messageBar
        tryVerify(() => bar.shown, 5000)
        if (data.ok) {
            compare(bar.kind, "success")
            compare(bar.text, "Export terminé : 2 commandes dans " + path)
            const lines = TestSupport.readTextFile(path).replace(/^\ufeff/, "").split("\r\n")
            compare(lines[0], "N°;Commande;Date;Heure;Borne;Statut;Produit;Quantité;"
                              + "Prix unitaire;Total ligne;Total commande;Options;Mode de service")
            compare(lines[1], "2;order_2;2026-12-15;14:27:00;kiosk_1;Terminé;'=Tacos;2;5.00;10.00;11.50;;")
            compare(lines[3], "1;order_1;2026-12-15;14:21:00;kiosk_1;Annulée;\"Crème; glacée\";2;2.25;4.50;4.50;;")
            compare(lines.length, 5) // the last line ends like the others
        } else {
            compare(bar.kind, "error")
            compare(bar.text, "Erreur: export impossible (la borne ne répond pas)")
            verify(!TestSupport.fileExists(path), "nothing written")
        }
    }

    // The file dialog is offered a folder that exists.
    function test_exportFolderExists() {
        use("local")
        open()
        const url = String(screen.controller.defaultExportUrl)
        verify(url.startsWith("file:///"), url)
        verify(url.endsWith("/commandes-jour-20261215.csv"), url)
        const folder = decodeURIComponent(url.substring("file://".length, url.lastIndexOf("/")))
        verify(TestSupport.fileExists(folder), folder + " exists")
    }

    function test_routeAndSignOut() {
        use("kiosk")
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

    // No kiosk known: the dashboard reads this device's own orders at once
    // and opens the network setup over them; left with its back button,
    // the figures are read again.
    function test_networkSetupWithoutKiosk() {
        const run = use("local")
        insertOrder(run, "order_local_1", "completed", 200, [["Tacos", 6.25, 2]])
        insertOrder(run, "order_local_2", "preparing", 150, [["Tacos", 4, 1]])
        screen = createTemporaryObject(screenComponent, testCase)
        loadSpy.target = screen.controller
        loadSpy.clear()
        tryVerify(() => screen.networkSetupShown)
        verify(find(screen, "networkSetupScreen").visible)
        verify(screen.controller.hasData, "the device's own figures, read at once")
        mouseClick(find(screen, "networkSetupBack"))
        verify(!screen.networkSetupShown)
        tryCompare(loadSpy, "count", 1)
        compare(cardValue("revenue"), "12.50 DZD")
        compare(cardValue("completed"), "1")
        compare(cardValue("open"), "1")
        compare(findByName(find(screen, "topProduct:0"), "productQuantity").text, "2 vendus")
        verify(find(screen, "localDataLabel").visible, "local figures are not the kiosk's")
        verify(!find(screen, "offlineBanner").visible)
    }

    function test_titleBarTips() {
        use("kiosk")
        open()
        const tips = { networkButton: "Configuration réseau", exportButton: "Exporter les données",
                       signOutButton: "Déconnexion", refreshButton: "" }
        for (const name in tips)
            compare(find(screen, name).tip, tips[name], name)
    }
}
