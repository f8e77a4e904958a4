import QtQuick
import QtTest
import Velmo
import TestSupport

// The manager's dashboard, the administration's overview and its
// monitoring side by side on the same orders, once from a real kiosk
// server on loopback and once from this device's database (no kiosk
// given), on a fixed clock (Tuesday 15 December 2026, 14:30): a busy day
// of 130 orders (more than the kiosk's list of 100) in every status,
// cancelled ones included, and yesterday's. The same title shows the same
// figure on every screen, cancelled orders count only as such, and the
// lists say they hold the newest orders. A kiosk given later is read by
// the three at once.
TestCase {
    id: testCase
    name: "StaffFigures"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    readonly property string kioskHost: "127.0.0.151"
    readonly property var now: new Date(2026, 11, 15, 14, 30, 0)
    // The statuses of the day's orders, in turn.
    readonly property var cycle: ["completed", "cancelled", "completed", "pending", "preparing",
                                  "ready", "completed"]
    property var kiosk: null
    property var screens: []

    Component {
        id: dashboardComponent
        RestaurantDashboardScreen { width: testCase.width; height: testCase.height }
    }
    Component {
        id: overviewComponent
        AdminOverviewScreen { width: testCase.width; height: testCase.height }
    }
    Component {
        id: monitoringComponent
        SystemMonitoringScreen { width: testCase.width; height: testCase.height }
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
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    function isoLocal(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
             + "T" + two(date.getHours()) + ":" + two(date.getMinutes()) + ":"
             + two(date.getSeconds()) + ".000"
    }

    // The day's orders: order i at 08:00 + 3i minutes, numbered i + 1;
    // [id, status, created, lines [name, unit price, quantity]].
    function day() {
        const orders = []
        for (let i = 0; i < 130; ++i) {
            const status = cycle[i % cycle.length]
            const lines = status === "completed" ? [["Burger", 450, 1 + i % 4], ["Cola", 150, 1]]
                        : status === "cancelled" ? [["Homard", 5000, 3]]
                        : [["Tacos", 300, 2]]
            orders.push(["order_" + i, status, new Date(2026, 11, 15, 8, 3 * i, 0), lines, i + 1])
        }
        return orders
    }
    function store(run, orders) {
        for (const o of orders) {
            let total = 0
            for (const l of o[3])
                total += l[1] * l[2]
            const created = isoLocal(o[2])
            run("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at,"
                + " updated_at, number) VALUES (?, 'restaurant_1', ?, ?, 'kiosk_1', ?, ?, ?)",
                [o[0], total, o[1], created, created, o[4]])
            o[3].forEach((l, i) => run(
                "INSERT INTO order_items (id, order_id, product_id, product_name, product_price,"
                + " quantity, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)",
                [o[0] + "_" + i, o[0], "prod_" + l[0], l[0], l[1], l[2], l[1] * l[2]]))
        }
    }
    function startKiosk() {
        kiosk = TestSupport.startRealKiosk(kioskHost)
        verify(kiosk, "the kiosk listens")
        return (s, p) => TestSupport.kioskSql(kiosk, s, p)
    }
    function giveKiosk() {
        TestSupport.restoreNetworkLink()
        NetworkDetectionService.useKioskAddress(kioskHost)
        // Discovery may hold that address from an earlier test already.
        HttpClientService.kioskIp = kioskHost
    }
    function withoutKiosk() {
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        NetworkDetectionService.requestInitialize()
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        HttpClientService.kioskIp = ""
    }
    function openScreens() {
        screens = [createTemporaryObject(dashboardComponent, testCase),
                   createTemporaryObject(overviewComponent, testCase),
                   createTemporaryObject(monitoringComponent, testCase)]
        for (const screen of screens)
            verify(screen)
        const dashboard = screens[0]
        if (dashboard.networkSetupShown)
            mouseClick(find(dashboard, "networkSetupBack"))
        for (const screen of screens) {
            tryVerify(() => screen.controller.hasData && !screen.controller.loading, 5000,
                      screen.objectName + " read")
        }
    }
    // title → value of a screen's figure cards.
    function figures(screen, prefix, titleName, valueName) {
        const shown = {}
        for (const key of ["revenue", "completed", "average", "open", "pending", "preparing",
                           "ready", "cancelled", "restaurants", "kiosks"]) {
            const card = findByName(screen, prefix + key)
            if (card)
                shown[findByName(card, titleName).text] = findByName(card, valueName).text
        }
        return shown
    }
    function overviewFigures(screen) {
        const shown = {}
        for (let i = 0; i < 6; ++i) {
            const card = find(screen, "quickStat:" + i)
            shown[findByName(card, "statTitle").text] = findByName(card, "statValue").text
        }
        return shown
    }

    function init() {
        TestSupport.useManualClock(now)
    }
    function cleanup() {
        for (const screen of screens) {
            if (screen)
                screen.destroy()
        }
        screens = []
        wait(0)
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        HttpClientService.kioskIp = ""
        TestSupport.removeSetting("kiosk/address")
        TestSupport.restoreNetworkLink()
        TestSupport.useSystemClock()
        TestSupport.resetDatabase()
    }

    function test_sameFiguresOnEveryScreen_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_sameFiguresOnEveryScreen(data) {
        TestSupport.resetDatabase()
        let run
        if (data.place === "kiosk") {
            run = startKiosk()
            giveKiosk()
        } else {
            withoutKiosk()
            run = (s, p) => TestSupport.sql(s, p)
        }
        const orders = day()
        store(run, orders)
        // Yesterday's, in none of today's figures.
        store(run, [["order_y1", "completed", new Date(2026, 11, 14, 20, 0, 0), [["Burger", 450, 9]], 1],
                    ["order_y2", "cancelled", new Date(2026, 11, 14, 21, 0, 0), [["Homard", 5000, 1]], 2]])
        openScreens()

        // What the day holds, counted here from the orders themselves.
        const count = { pending: 0, preparing: 0, ready: 0, completed: 0, cancelled: 0 }
        let revenue = 0
        for (const o of orders) {
            ++count[o[1]]
            if (o[1] === "completed")
                revenue += o[3].reduce((sum, l) => sum + l[1] * l[2], 0)
        }
        const expected = {
            "Chiffre d'affaires": revenue.toFixed(2) + " DZD",
            "Commandes terminées": String(count.completed),
            "Panier moyen": (revenue / count.completed).toFixed(2) + " DZD",
            "En cours": String(count.pending + count.preparing + count.ready),
            "En attente": String(count.pending),
            "En préparation": String(count.preparing),
            "Prêtes": String(count.ready),
            "Annulées": String(count.cancelled),
            "Restaurants actifs": "1",
            "Bornes connectées": data.place === "kiosk" ? "1" : "0"
        }
        const shown = [figures(screens[0], "statsCard:", "statsTitle", "statsValue"),
                       overviewFigures(screens[1]),
                       figures(screens[2], "statCard:", "statTitle", "statValue")]
        const seen = {}
        for (let s = 0; s < shown.length; ++s) {
            for (const title of ["Chiffre d'affaires", "Commandes terminées", "En cours", "Annulées"])
                verify(title in shown[s], screens[s].objectName + " shows " + title)
            for (const title in shown[s]) {
                verify(title in expected, "a known title: " + title)
                compare(shown[s][title], expected[title], screens[s].objectName + ": " + title)
                seen[title] = (seen[title] || 0) + 1
            }
        }
        verify(seen["Chiffre d'affaires"] === 3 && seen["Annulées"] === 3)

        // The dashboard's ten newest of the period, the monitoring's twenty,
        // each list saying so; cancelled orders as such.
        compare(findByName(find(screens[0], "recentOrdersCard"), "sectionHeading").text,
                "Les 10 dernières commandes de la période")
        compare(find(screens[2], "recentHeading").text, "Les 20 dernières commandes")
        const table = find(screens[0], "recentOrdersTable")
        for (let row = 0; row < 10; ++row) {
            const o = orders[orders.length - 1 - row]
            const item = find(table, "recentOrder:" + row)
            compare(findByName(item, "cellNumber").text, String(o[4]))
            compare(findByName(item, "statusChipText").text === "Annulée", o[1] === "cancelled")
        }
        verify(!findByName(table, "recentOrder:10"))
        for (let k = 0; k < 20; ++k) {
            const o = orders[orders.length - 1 - k]
            const item = find(screens[2], "orderRow:" + o[0])
            compare(findByName(item, "statusChipText").text === "Annulée", o[1] === "cancelled")
        }
        verify(!findByName(screens[2], "orderRow:" + orders[orders.length - 21][0]))

        // Whose figures they are.
        for (const screen of screens)
            compare(find(screen, "localDataLabel").visible, data.place === "local", screen.objectName)
    }

    // The three show this device's own figures; a kiosk is given: each reads
    // it at once, and none says the data is its own any more.
    function test_aKioskGivenIsReadAtOnce() {
        TestSupport.resetDatabase()
        withoutKiosk()
        store((s, p) => TestSupport.sql(s, p),
              [["order_here", "completed", new Date(2026, 11, 15, 12, 0, 0), [["Burger", 450, 1]], 1]])
        openScreens()
        const revenues = () => [
            figures(screens[0], "statsCard:", "statsTitle", "statsValue")["Chiffre d'affaires"],
            overviewFigures(screens[1])["Chiffre d'affaires"],
            figures(screens[2], "statCard:", "statTitle", "statValue")["Chiffre d'affaires"]]
        compare(revenues(), ["450.00 DZD", "450.00 DZD", "450.00 DZD"])

        store(startKiosk(),
              [["order_there", "completed", new Date(2026, 11, 15, 13, 0, 0), [["Wrap", 350, 3]], 1]])
        giveKiosk()
        tryVerify(() => JSON.stringify(revenues())
                        === JSON.stringify(["1050.00 DZD", "1050.00 DZD", "1050.00 DZD"]), 5000,
                  "the kiosk's figures: " + JSON.stringify(revenues()))
        for (const screen of screens)
            verify(!find(screen, "localDataLabel").visible, screen.objectName)
    }
}
