import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The kitchen display against the in-process fake kiosk on loopback, with
// the process clock standing still: the columns, their counts and order,
// the cards (number, time, kiosk, lines, buttons), urgency from the
// sixteenth minute, status changes and their messages, the cancel dialog,
// the kiosk filter, a failed read keeping the board with the offline badge,
// the new-order chime and its mute, the local database without a kiosk
// address, and sign-out. The client's own poll is slowed down so that only
// the reads a test causes happen, except where the poll itself is tested.
TestCase {
    id: testCase
    name: "Kitchen"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    // 12:00 on a weekday; orders are made minutes before it.
    readonly property date base: new Date(2026, 5, 10, 12, 0, 0)
    readonly property string kioskHost: "127.0.0.120"
    property var kiosk: null
    property var screen: null

    Component {
        id: screenComponent
        KitchenDisplayScreen {
            width: testCase.width
            height: testCase.height
            controller.urgencyCheckIntervalMs: 40
        }
    }
    Component {
        id: routerComponent
        Router {}
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.data || item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = findByName(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function find(name, from) {
        let item = null
        tryVerify(() => (item = findByName(from || screen, name)) !== null, 3000,
                  "no item named " + name)
        return item
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        mouseClick(item)
    }
    function card(id) {
        return findByName(screen, "kitchenOrderCard:" + id)
    }
    function columnIds(model) {
        const ids = []
        for (let i = 0; i < model.count; ++i)
            ids.push(model.get(i).id)
        return ids
    }
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    function isoLocal(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
             + "T" + two(date.getHours()) + ":" + two(date.getMinutes()) + ":"
             + two(date.getSeconds())
    }
    function minutesBefore(minutes, seconds) {
        return new Date(base.getTime() - (minutes * 60 + (seconds || 0)) * 1000)
    }
    // An order in the kiosk's JSON form. `fields`: id, status, ageMin (and
    // ageSec), kioskId (null: none), number, items [[quantity, name]].
    function order(fields) {
        const created = minutesBefore(fields.ageMin || 0, fields.ageSec || 0)
        const items = (fields.items || [[1, "Burger"]]).map((line, i) => ({
            productId: "prod_" + i, productName: line[1], quantity: line[0],
            totalPrice: 2.5 * line[0]
        }))
        const json = {
            id: fields.id, restaurantId: "restaurant_1", items: items, totalPrice: 10.0,
            status: fields.status || "pending", createdAt: isoLocal(created),
            kioskId: fields.kioskId === undefined ? "kiosk_1" : fields.kioskId
        }
        if (fields.number !== undefined)
            json.number = fields.number
        return json
    }
    // What the kiosk answers to GET /api/orders from now on (newest first,
    // as the kiosk sends them).
    function serve(orders) {
        const list = orders.map(order)
        list.sort((a, b) => a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0)
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 200, JSON.stringify(list))
    }
    function requests(method, path) {
        return TestSupport.kioskRequests(kiosk).filter(r => r.method === method && r.path === path)
    }
    function listReads() {
        return requests("GET", "/api/orders").length
    }
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        tryCompare(screen.controller, "loading", false, 5000)
        waitForItemPolished(screen)
        return screen
    }
    function openWith(orders) {
        serve(orders)
        return open()
    }

    function init() {
        TestSupport.useManualClock(base)
        TestSupport.removeSetting("kitchen/muted")
        kiosk = TestSupport.startFakeKiosk(kioskHost)
        verify(kiosk, "the fake kiosk listens")
        // Only the reads a test causes: the poll's first tick is far away.
        HttpClientService.syncIntervalMs = 600000
        NetworkDetectionService.useKioskAddress(kioskHost)
        compare(NetworkDetectionService.kioskServerIP, kioskHost)
    }
    function cleanup() {
        screen = null
        if (kiosk)
            TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        HttpClientService.syncIntervalMs = 5000
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kitchen/muted")
        TestSupport.removeSetting("kiosk/address")
    }
    function cleanupTestCase() {
        TestSupport.restoreNetworkLink()
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
    }

    // Opening reads the kiosk at once; each status has its column, oldest
    // first, with its count; completed orders are never shown.
    function test_columnsAndCounts() {
        openWith([
            { id: "order_100", ageMin: 3, number: 17, items: [[2, "Burger Classic"], [1, "Frites"]] },
            { id: "order_200", ageMin: 9, kioskId: null },
            { id: "order_300", ageMin: 1, kioskId: "kiosk_2" },
            { id: "order_400", ageMin: 5, status: "preparing" },
            { id: "order_500", ageMin: 2, status: "ready" },
            { id: "order_600", ageMin: 4, status: "completed" }
        ])
        compare(listReads(), 1, "read at once, not at the poll's first tick")
        compare(find("titleText").text, "Écran Cuisine (KDS)")
        compare(find("kitchenColumnTitle:pending").text, "En attente (3)")
        compare(find("kitchenColumnTitle:preparing").text, "En préparation (1)")
        compare(find("kitchenColumnTitle:ready").text, "Prêt (1)")
        compare(columnIds(screen.controller.pendingOrders), ["order_200", "order_100", "order_300"])
        compare(screen.controller.shownCount, 5)
        verify(card("order_600") === null, "a completed order is not shown")
        verify(!find("emptyOrders").visible)
        verify(!find("kitchenColumnEmpty:pending").visible)

        // A card: its number of the day, time, kiosk and lines.
        const first = find("kitchenOrderCard:order_100")
        compare(find("orderNumber", first).text, "N° 17")
        compare(find("orderTime", first).text, Qt.formatTime(minutesBefore(3), "HH:mm"))
        compare(find("orderKiosk", first).text, "Borne: kiosk_1")
        compare(find("quantityBadge", first).children[0].text, "2")
        compare(find("lineName", first).text, "Burger Classic")
        // Without a number of the day, the part of the id after "_"; no
        // kiosk line without a kiosk.
        const second = find("kitchenOrderCard:order_200")
        compare(find("orderNumber", second).text, "N° 200")
        verify(!find("orderKiosk", second).visible)
    }

    // The buttons of each status.
    function test_buttonsByStatus_data() {
        return [
            { tag: "pending", status: "pending", ready: true, served: false },
            { tag: "preparing", status: "preparing", ready: true, served: false },
            { tag: "ready", status: "ready", ready: false, served: true }
        ]
    }
    function test_buttonsByStatus(data) {
        openWith([{ id: "order_1", status: data.status }])
        const item = find("kitchenOrderCard:order_1")
        compare(find("readyButton", item).visible, data.ready)
        compare(find("servedButton", item).visible, data.served)
        verify(find("cancelButton", item).visible)
        compare(find("kitchenColumnTitle:" + data.status).text.endsWith(" (1)"), true)
        for (const other of ["pending", "preparing", "ready"]) {
            if (other !== data.status)
                verify(find("kitchenColumnEmpty:" + other).visible, other + " is empty")
        }
    }

    // Urgent from the sixteenth whole minute, when the list comes and as
    // the clock moves on with the same list.
    function test_urgency_data() {
        return [
            { tag: "15:00", ageMin: 15, ageSec: 0, urgent: false, after1s: false },
            { tag: "15:59", ageMin: 15, ageSec: 59, urgent: false, after1s: true },
            { tag: "16:00", ageMin: 16, ageSec: 0, urgent: true, after1s: true },
            { tag: "created ahead of the clock", ageMin: -2, ageSec: 0, urgent: false, after1s: false }
        ]
    }
    function test_urgency(data) {
        openWith([{ id: "order_1", ageMin: data.ageMin, ageSec: data.ageSec }])
        const item = find("kitchenOrderCard:order_1")
        const check = urgent => {
            compare(item.urgent, urgent)
            compare(item.elevation, urgent ? 8 : 2)
            compare(Qt.colorEqual(find("orderNumber", item).color, AppTheme.red), urgent)
            compare(find("orderTime", item).font.bold, urgent)
            compare(Qt.colorEqual(find("cardBackground", item).color, AppTheme.white), !urgent)
        }
        check(data.urgent)
        const reads = listReads()
        TestSupport.useManualClock(new Date(base.getTime() + 1000))
        tryCompare(item, "urgent", data.after1s, 2000)
        check(data.after1s)
        compare(listReads(), reads, "urgency follows the clock without a new read")
    }

    // A status change goes to the kiosk; its outcome is a green or red
    // message; after a success the list is read again at once.
    function test_statusChange_data() {
        return [
            { tag: "ready", status: "pending", press: "readyButton", sent: "ready", answer: 200,
              message: "Commande 17 mise à jour", ok: true },
            { tag: "served", status: "ready", press: "servedButton", sent: "completed", answer: 200,
              message: "Commande 17 mise à jour", ok: true },
            { tag: "cancel confirmed", status: "ready", press: "cancelButton", confirm: true,
              sent: "completed", answer: 200, message: "Commande 17 mise à jour", ok: true },
            { tag: "cancel declined", status: "pending", press: "cancelButton", confirm: false },
            { tag: "refused", status: "pending", press: "readyButton", sent: "ready", answer: 500,
              message: "Erreur lors de la mise à jour: Failed to update on server", ok: false },
            { tag: "kiosk gone", status: "pending", press: "readyButton", sent: "ready", answer: 0,
              message: "Erreur lors de la mise à jour: Failed to update on server", ok: false }
        ]
    }
    function test_statusChange(data) {
        const path = "/api/orders/order_5/status"
        if (data.answer)
            TestSupport.setKioskAnswer(kiosk, "PUT", path, data.answer, '{"success": true}')
        openWith([{ id: "order_5", number: 17, status: data.status }])
        const reads = listReads()
        // What the kiosk holds once the change is made.
        if (data.answer === 200)
            serve([{ id: "order_5", number: 17, status: data.sent }])

        if (data.answer === 0) {
            TestSupport.stopFakeKiosk(kiosk)
            kiosk = null
        }
        click(find(data.press, find("kitchenOrderCard:order_5")))
        if (data.confirm !== undefined) {
            const dialog = screen.cancelDialog
            tryCompare(dialog, "opened", true)
            compare(find("cancelDialogTitle", dialog.header).text, "Annuler la commande")
            compare(dialog.contentItem.text, "Voulez-vous vraiment annuler la commande N° 17 ?")
            const button = findByName(dialog.footer, data.confirm ? "cancelYesButton"
                                                                  : "cancelNoButton")
            compare(button.text, data.confirm ? "Oui, annuler" : "Non")
            click(button)
            tryCompare(dialog, "visible", false)
        }
        if (data.sent === undefined) {
            wait(50)
            compare(requests("PUT", path).length, 0, "nothing is sent")
            verify(!screen.messageBar.shown)
            return
        }
        tryVerify(() => screen.messageBar.shown, 5000, "a message")
        compare(screen.messageBar.text, data.message)
        compare(screen.messageBar.kind, data.ok ? "success" : "error")
        if (!kiosk)
            return
        const put = requests("PUT", path)
        compare(put.length, 1)
        compare(JSON.parse(put[0].body), { status: data.sent })
        if (data.ok) {
            // The card leaves its column now, not at the next poll.
            if (data.sent === "ready") {
                tryVerify(() => screen.controller.readyOrders.count === 1, 3000)
                compare(columnIds(screen.controller.readyOrders), ["order_5"])
                compare(screen.controller.pendingOrders.count, 0)
            } else {
                tryCompare(screen.controller, "shownCount", 0, 3000)
                verify(find("emptyOrdersText").visible)
            }
            compare(listReads(), reads + 1)
        } else {
            compare(listReads(), reads)
            compare(columnIds(screen.controller.pendingOrders), ["order_5"])
        }
    }

    // The filter menu lists every kiosk of the list once, in order of first
    // occurrence (oldest first), whatever the filter; orders without a kiosk
    // show only under "Toutes les bornes".
    function test_filterMenu_data() {
        const orders = [
            { id: "order_1", ageMin: 9, kioskId: "kiosk_2" },
            { id: "order_2", ageMin: 8, kioskId: null },
            { id: "order_3", ageMin: 7, kioskId: "kiosk_1" },
            { id: "order_4", ageMin: 6, kioskId: "kiosk_2", status: "ready" }
        ]
        return [
            { tag: "two kiosks", orders: orders, entries: ["all", "kiosk_2", "kiosk_1"],
              choose: "kiosk_2", shown: ["order_1", "order_4"] },
            { tag: "one kiosk and orders without", orders: orders.slice(1, 3),
              entries: ["all", "kiosk_1"], choose: "kiosk_1", shown: ["order_3"] },
            { tag: "back to all", orders: orders, entries: ["all", "kiosk_2", "kiosk_1"],
              choose: "kiosk_1", then: "all",
              shown: ["order_1", "order_2", "order_3", "order_4"] }
        ]
    }
    function test_filterMenu(data) {
        openWith(data.orders)
        const menu = screen.filterMenu
        const pick = entry => {
            click(find("filterButton"))
            tryCompare(menu, "opened", true)
            const names = []
            for (let i = 0; i < menu.count; ++i)
                names.push(menu.itemAt(i).objectName)
            compare(names, data.entries.map(e => "filterEntry:" + e))
            compare(menu.itemAt(0).text, "Toutes les bornes")
            for (let i = 1; i < menu.count; ++i)
                compare(menu.itemAt(i).text, "Borne " + data.entries[i])
            let item = null
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).objectName === "filterEntry:" + entry)
                    item = menu.itemAt(i)
            }
            verify(item, entry)
            waitForItemPolished(item)
            mouseClick(item)
            tryCompare(menu, "visible", false)
        }
        pick(data.choose)
        compare(screen.controller.kioskFilter, data.choose)
        if (data.then)
            pick(data.then)
        const shown = []
        for (const model of [screen.controller.pendingOrders, screen.controller.preparingOrders,
                             screen.controller.readyOrders])
            shown.push(...columnIds(model))
        compare(shown.sort(), data.shown)
        compare(screen.controller.shownCount, data.shown.length)
        for (const o of data.orders)
            compare(card(o.id) !== null, data.shown.indexOf(o.id) >= 0, o.id)
    }

    // A filter stays when its kiosk has no order left: nothing to show.
    function test_filterOfAGoneKiosk() {
        openWith([{ id: "order_1", kioskId: "kiosk_2" }, { id: "order_2", kioskId: "kiosk_1" }])
        screen.controller.kioskFilter = "kiosk_2"
        serve([{ id: "order_2", kioskId: "kiosk_1" }])
        click(find("refreshButton"))
        tryCompare(screen.controller, "kioskIds", ["kiosk_1"])
        compare(screen.controller.kioskFilter, "kiosk_2")
        verify(find("emptyOrdersText").visible)
        compare(find("emptyOrdersText").text, "Aucune commande en cours")
    }

    // A read that fails keeps the board and shows the badge with the time
    // of the last good list; the next good read clears it.
    function test_failedReadKeepsBoard_data() {
        return [
            { tag: "status 500", status: 500, body: '{"error": "boom"}' },
            { tag: "unreadable answer", status: 200, body: "[{\"id\": 1" },
            { tag: "no answer", silent: true }
        ]
    }
    function test_failedReadKeepsBoard(data) {
        openWith([{ id: "order_1" }, { id: "order_2", status: "ready" }])
        const badge = find("offlineBadge")
        verify(!badge.visible, "no badge while the kiosk answers")
        compare(screen.controller.lastUpdate.getTime(), base.getTime())

        TestSupport.useManualClock(new Date(base.getTime() + 7000))
        if (data.silent)
            TestSupport.setKioskSilent(kiosk, true)
        else
            TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", data.status, data.body)
        click(find("refreshButton"))
        tryCompare(screen.controller, "offline", true, 5000)
        verify(badge.visible)
        compare(find("offlineBadgeText").text, "Hors ligne")
        const since = find("offlineBadgeLastUpdate").text
        verify(since.indexOf(Qt.formatTime(base, "HH:mm:ss")) >= 0, since)
        compare(screen.controller.lastUpdate.getTime(), base.getTime())
        compare(screen.controller.shownCount, 2)
        verify(card("order_1") && card("order_2"), "the last good list stays")

        if (data.silent)
            TestSupport.setKioskSilent(kiosk, false)
        serve([{ id: "order_2", status: "ready" }])
        click(find("refreshButton"))
        tryCompare(screen.controller, "offline", false, 5000)
        verify(!badge.visible)
        compare(screen.controller.lastUpdate.getTime(), base.getTime() + 7000)
        compare(screen.controller.shownCount, 1)
    }

    // The same through the client's poll, which hands an empty list when
    // the kiosk was not read; a new order then arriving rings once.
    function test_pollFailureKeepsBoard() {
        HttpClientService.syncIntervalMs = 60
        openWith([{ id: "order_1" }])
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 503, "{}")
        tryCompare(screen.controller, "offline", true, 5000)
        const reads = listReads()
        tryVerify(() => listReads() > reads + 1, 5000, "the poll goes on")
        verify(screen.controller.offline)
        compare(columnIds(screen.controller.pendingOrders), ["order_1"])
        compare(screen.controller.chime.playRequests, 0)

        serve([{ id: "order_1" }, { id: "order_2" }])
        tryCompare(screen.controller, "offline", false, 5000)
        tryCompare(screen.controller, "shownCount", 2)
        compare(screen.controller.chime.playRequests, 1)
        // An empty kiosk is a good list: the board empties without a badge.
        serve([])
        tryCompare(screen.controller, "shownCount", 0, 5000)
        verify(!screen.controller.offline)
        verify(find("emptyOrdersText").visible)
    }

    // The chime rings for an order not in the previous good list: not for
    // the first list, not for completed orders, not while muted.
    function test_newOrderChime_data() {
        const a = { id: "order_1", ageMin: 5 }
        const b = { id: "order_2", ageMin: 1 }
        const c = { id: "order_3", ageMin: 0 }
        return [
            { tag: "new order", first: [a], next: [a, b], plays: 1 },
            { tag: "two new orders ring once", first: [a], next: [a, b, c], plays: 1 },
            { tag: "same list", first: [a, b], next: [a, b], plays: 0 },
            { tag: "one leaves, one comes", first: [a, b], next: [b, c], plays: 1 },
            { tag: "status change only", first: [a],
              next: [{ id: "order_1", ageMin: 5, status: "ready" }], plays: 0 },
            { tag: "completed new order", first: [a],
              next: [a, { id: "order_3", status: "completed" }], plays: 0 },
            { tag: "muted", muted: true, first: [a], next: [a, b], plays: 0 },
            { tag: "first list", first: [a, b, c], plays: 0 }
        ]
    }
    function test_newOrderChime(data) {
        openWith(data.first)
        const chime = screen.controller.chime
        compare(chime.playRequests, 0, "the first list is not new")
        if (data.muted)
            click(find("muteButton"))
        compare(screen.controller.muted, data.muted === true)
        if (data.next) {
            serve(data.next)
            // The list read now carries this time: the test knows it arrived.
            const later = new Date(base.getTime() + 1000)
            TestSupport.useManualClock(later)
            click(find("refreshButton"))
            tryVerify(() => screen.controller.lastUpdate.getTime() === later.getTime())
        }
        compare(chime.playRequests, data.plays)
    }

    // The mute toggle is remembered across openings.
    function test_muteRemembered() {
        openWith([])
        const button = find("muteButton")
        verify(!screen.controller.muted)
        compare(button.tip, "Couper le son")
        click(button)
        verify(screen.controller.muted)
        compare(button.tip, "Activer le son")
        compare(TestSupport.setting("kitchen/muted"), true)

        screen.destroy()
        open()
        verify(screen.controller.muted, "still muted in a new screen")
        click(find("muteButton"))
        verify(!screen.controller.muted)
        compare(TestSupport.setting("kitchen/muted"), false)
    }

    // The title bar's buttons and their tooltips.
    function test_titleBar() {
        openWith([])
        compare(find("networkButton").tip, "Configuration réseau")
        compare(find("signOutButton").tip, "Déconnexion")
        verify(find("refreshButton").visible)
        verify(find("filterButton").visible)
        compare(find("emptyOrdersText").text, "Aucune commande en cours")
        verify(find("emptyOrdersText").visible)
        // The network button opens the setup as a full page; its back
        // button closes it without connecting again.
        const reads = listReads()
        click(find("networkButton"))
        tryCompare(screen, "networkSetupShown", true)
        const page = find("networkSetupScreen")
        click(find("networkSetupBackButton"))
        tryCompare(screen, "networkSetupShown", false)
        compare(listReads(), reads)
    }

    // Closing the screen stops the poll; a list arriving afterwards changes
    // nothing.
    function test_closingStopsThePoll() {
        openWith([{ id: "order_1" }])
        verify(HttpClientService.syncing)
        screen.destroy()
        tryVerify(() => !HttpClientService.syncing)
    }

    // Without a kiosk address: the network setup opens at once and the
    // device's own database serves on refresh; a kiosk found later is
    // used at once.
    function test_withoutKioskAddress() {
        TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        // The client keeps an address once given: this device never had one.
        HttpClientService.kioskIp = ""
        TestSupport.resetDatabase()
        const created = isoLocal(minutesBefore(2))
        TestSupport.sql("INSERT INTO orders (id, restaurant_id, total_price, status, created_at, updated_at, kiosk_id) VALUES (?, 'restaurant_1', 5.0, 'pending', ?, ?, 'kiosk_1')",
                        ["order_local1", created, created])
        TestSupport.sql("INSERT INTO orders (id, restaurant_id, total_price, status, created_at, updated_at, kiosk_id) VALUES (?, 'restaurant_1', 5.0, 'completed', ?, ?, 'kiosk_1')",
                        ["order_local2", created, created])

        screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(screen, "networkSetupShown", true)
        verify(screen.controller.loading)
        click(find("networkSetupBackButton"))
        tryCompare(screen, "networkSetupShown", false)
        verify(screen.controller.loading, "waiting for a kiosk")
        verify(find("loadingIndicator").visible)

        click(find("refreshButton"))
        tryCompare(screen.controller, "loading", false)
        compare(columnIds(screen.controller.pendingOrders), ["order_local1"])
        verify(!screen.controller.offline)

        // A kiosk appears on the network: discovery finds it and the
        // screen reads it.
        kiosk = TestSupport.startFakeKiosk("127.0.0.110")
        verify(kiosk)
        serve([{ id: "order_9" }])
        TestSupport.setNetworkLink(true)
        tryCompare(NetworkDetectionService, "kioskServerIP", "127.0.0.110", 15000)
        tryVerify(() => card("order_9") !== null, 5000)
        compare(columnIds(screen.controller.pendingOrders), ["order_9"])
        TestSupport.resetDatabase()
    }

    // Sign-out forgets the account and goes to the sign-in page.
    function test_signOut() {
        TestSupport.setEnv("DEVICE_ROLE", "kitchen")
        TestSupport.putAccount("cuisine", "kitchen", "cuisine-pass")
        verify(TestSupport.signIn("cuisine", "cuisine-pass"))
        const router = createTemporaryObject(routerComponent, testCase)
        router.start()
        router.go("/kitchen")
        compare(router.location, "/kitchen")
        serve([])
        screen = createTemporaryObject(screenComponent, testCase, { router: router })
        tryCompare(screen.controller, "loading", false)
        compare(find("staffUser").text, "cuisine")
        click(find("signOutButton"))
        compare(TestSupport.signedInUser(), "")
        compare(router.location, "/login")
    }
}
