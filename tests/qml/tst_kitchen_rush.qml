import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The kitchen display in a rush, on this device's own database with the
// process clock standing still: a board of twenty orders that shows at
// least twelve whole cards at full HD, in reading order, with every
// column's header clear of its scrolled cards (screenshots of both sizes
// are written to the runner's data folder); the bump-bar keys (pick by
// number and by arrow, Enter one step on, R recalls the last served order,
// "?" and "Touches" show the keys), also on the board the router opens,
// which do nothing on other roles' screens nor under the network setup;
// the all-day counts panel following the board.
TestCase {
    id: testCase
    name: "KitchenRush"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    readonly property date base: new Date(2026, 5, 10, 12, 0, 0)
    property var screen: null
    property var savedCanvas: null

    Component {
        id: kitchenComponent
        KitchenDisplayScreen {
            width: testCase.width
            height: testCase.height
            controller.pollIntervalMs: 600000
        }
    }
    Component {
        id: dashboardComponent
        RestaurantDashboardScreen { anchors.fill: parent }
    }
    Component {
        id: routerComponent
        Router {}
    }
    Component {
        id: viewComponent
        RouterView { anchors.fill: parent }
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
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    // Stores an open order made `ageMin` minutes before the clock, with
    // its lines [[quantity, name, [option names]]].
    function store(id, status, ageMin, lines) {
        const made = new Date(base.getTime() - ageMin * 60000)
        const at = made.getFullYear() + "-" + two(made.getMonth() + 1) + "-"
                 + two(made.getDate()) + "T" + two(made.getHours()) + ":"
                 + two(made.getMinutes()) + ":00"
        TestSupport.sql("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, "
                        + "created_at, updated_at, number) VALUES (?, 'restaurant_1', 10.0, ?, "
                        + "'kiosk_1', ?, ?, ?)", [id, status, at, at, ageMin])
        lines.forEach((line, i) => {
            const options = (line[2] || []).map(name => ({
                groupId: "g", optionId: name.toLowerCase(), nameFr: name, nameEn: name,
                nameAr: name, priceDelta: 0, productId: null }))
            TestSupport.sql("INSERT INTO order_items (id, order_id, product_id, product_name, "
                            + "product_price, quantity, total_price, options) "
                            + "VALUES (?, ?, ?, ?, 2.5, ?, ?, ?)",
                            [id + "_" + i, id, "prod_" + line[1], line[1], line[0], 2.5 * line[0],
                             options.length ? JSON.stringify(options) : null])
        })
    }
    function statusOf(id) {
        const found = TestSupport.sql("SELECT status FROM orders WHERE id = ?", [id])
        return found.length ? found[0].status : "none"
    }
    // The kitchen screen on this device's data; "Retour" closes the
    // network setup that a device without a kiosk gets over it.
    function openKitchen() {
        screen = createTemporaryObject(kitchenComponent, testCase)
        verify(screen)
        tryCompare(screen, "networkSetupShown", true)
        mouseClick(find("networkSetupBackButton"))
        tryCompare(screen, "networkSetupShown", false)
        tryCompare(screen.controller, "loading", false, 5000)
        waitForItemPolished(screen)
        return screen
    }
    function useCanvas(w, h) {
        if (!savedCanvas)
            savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = w
        ResponsiveHelper.windowHeight = h
    }
    // A key as a person presses it (synthetic keys within milliseconds of
    // each other read as a scanner).
    function press(key, text) {
        if (text)
            keyClick(text)
        else
            keyClick(key)
        wait(100)
    }

    function init() {
        TestSupport.useManualClock(base)
        TestSupport.removeSetting("kiosk/address")
        TestSupport.removeSetting("kitchen/pending_changes")
        HttpClientService.kioskIp = ""
        TestSupport.resetDatabase()
    }
    function cleanup() {
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        if (savedCanvas) {
            ResponsiveHelper.windowWidth = savedCanvas[0]
            ResponsiveHelper.windowHeight = savedCanvas[1]
            savedCanvas = null
        }
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kitchen/pending_changes")
        TestSupport.resetDatabase()
    }
    function cleanupTestCase() {
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
    }

    // A rush: twenty orders of one to three lines, most still to start.
    function storeRush(pending, preparing, ready) {
        const menus = [[[2, "Burger Classic", ["Sans oignons"]], [1, "Frites"]],
                       [[1, "Menu Maxi Chicken Deluxe", ["Frites", "Cola (grand)"]]],
                       [[3, "Nuggets"], [1, "Frites"], [2, "Cola"]]]
        let n = 0
        const add = (status, count) => {
            for (let i = 0; i < count; ++i, ++n)
                store("order_" + two(n), status, 30 - n, menus[n % menus.length])
        }
        add("pending", pending)
        add("preparing", preparing)
        add("ready", ready)
    }

    // Whole cards inside their column's viewport, oldest first in reading
    // order; no column header covered once its cards are scrolled to the
    // end (its top and bottom rows keep the header's colour).
    function test_rushBoard_data() {
        return [
            { tag: "1920x1080, 20 orders", w: 1920, h: 1080, counts: [12, 5, 3], whole: 12 },
            { tag: "1920x1080, 12 orders all new", w: 1920, h: 1080, counts: [12, 0, 0],
              whole: 12 },
            { tag: "1280x800, 20 orders", w: 1280, h: 800, counts: [12, 5, 3], whole: 0 }
        ]
    }
    function test_rushBoard(data) {
        useCanvas(data.w, data.h)
        testCase.width = data.w
        testCase.height = data.h
        storeRush(data.counts[0], data.counts[1], data.counts[2])
        openKitchen()
        let whole = 0
        for (const status of ["pending", "preparing", "ready"]) {
            const list = find("kitchenColumnList:" + status)
            const model = list.parent.orders
            let previous = null
            for (let i = 0; i < model.count; ++i) {
                const card = find("kitchenOrderCard:" + model.get(i).id)
                waitForItemPolished(card)
                const at = card.mapToItem(list, 0, 0)
                if (at.x >= -0.5 && at.y >= -0.5 && at.x + card.width <= list.width + 0.5
                        && at.y + card.height <= list.height + 0.5)
                    ++whole
                if (previous) {
                    const before = previous.mapToItem(list, 0, 0)
                    verify(at.y > before.y + 0.5 || (Math.abs(at.y - before.y) < 0.5
                                                     && at.x > before.x),
                           card.objectName + " after " + previous.objectName)
                }
                previous = card
            }
        }
        verify(whole >= data.whole, whole + " whole cards at " + data.tag)
        const shot = TestSupport.dataFilePath("kitchen-rush-" + data.w + "x" + data.h + "-"
                                              + data.counts.join("-") + ".png")
        grabImage(screen).save(shot)
        console.log("screenshot", shot)

        for (const status of ["pending", "preparing", "ready"]) {
            const list = find("kitchenColumnList:" + status)
            const column = list.parent
            if (list.contentHeight <= list.height)
                continue
            list.contentY = list.contentHeight - list.height
            waitForRendering(screen)
            const header = list.y
            const image = grabImage(screen)
            for (let x = 20; x < column.width - 20; x += 8) {
                for (const y of [2, header - 3]) {
                    const at = column.mapToItem(screen, x, y)
                    const pixel = image.pixel(at.x, at.y)
                    verify(Qt.colorEqual(pixel, column.accent),
                           status + " header at " + x + "," + y + ": " + pixel)
                }
            }
        }
    }

    // The keys from a fresh board: what is picked (outlined) after them,
    // and the statuses they left. Reading order: o_p1, o_p2 (pending,
    // oldest first), o_c1 (preparing), o_r1 (ready).
    function test_bumpKeys_data() {
        return [
            { tag: "a digit picks the n-th card", keys: [Qt.Key_3], picked: "o_c1" },
            { tag: "a French keyboard's digit row without Shift", text: ["(", "&"],
              picked: "o_p1" },
            { tag: "a French keyboard's third digit", text: ['"'], picked: "o_c1" },
            { tag: "a digit past the board keeps the pick", keys: [Qt.Key_2, Qt.Key_9],
              picked: "o_p2" },
            { tag: "arrows move along the reading order",
              keys: [Qt.Key_1, Qt.Key_Down, Qt.Key_Right, Qt.Key_Left], picked: "o_p2" },
            { tag: "arrows stop at the ends", keys: [Qt.Key_4, Qt.Key_Down, Qt.Key_1, Qt.Key_Up],
              picked: "o_p1" },
            { tag: "an arrow with nothing picked starts at the first", keys: [Qt.Key_Down],
              picked: "o_p1" },
            { tag: "Enter moves pending to preparing", keys: [Qt.Key_2, Qt.Key_Return],
              picked: "o_p2", statuses: { o_p2: "preparing", o_p1: "pending" } },
            { tag: "Enter on preparing, ready, then served",
              keys: [Qt.Key_3, Qt.Key_Enter, Qt.Key_Return, Qt.Key_Return],
              statuses: { o_c1: "completed" } },
            { tag: "Enter with nothing picked does nothing", keys: [Qt.Key_Return],
              statuses: { o_p1: "pending", o_c1: "preparing", o_r1: "ready" } },
            { tag: "R brings the last served order back",
              keys: [Qt.Key_4, Qt.Key_Return, Qt.Key_R], picked: "o_r1",
              statuses: { o_r1: "ready" } },
            { tag: "R with nothing served does nothing", keys: [Qt.Key_R],
              statuses: { o_r1: "ready" } }
        ]
    }
    function test_bumpKeys(data) {
        store("o_p1", "pending", 12, [[1, "Burger"]])
        store("o_p2", "pending", 3, [[1, "Wrap"]])
        store("o_c1", "preparing", 7, [[1, "Frites"]])
        store("o_r1", "ready", 9, [[1, "Cola"]])
        openKitchen()
        for (const text of (data.text || []))
            press(0, text)
        for (const key of (data.keys || [])) {
            press(key)
            if (key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_R)
                tryCompare(screen.controller, "pendingChangeCount", 0, 5000)
        }
        for (const id in (data.statuses || {}))
            tryVerify(() => statusOf(id) === data.statuses[id], 5000,
                      id + " is " + data.statuses[id] + " (" + statusOf(id) + ")")
        compare(screen.pickedId, data.picked || screen.pickedId)
        for (const id of ["o_p1", "o_p2", "o_c1", "o_r1"]) {
            const card = findByName(screen, "kitchenOrderCard:" + id)
            if (card)
                compare(find("pickOutline", card).visible, id === data.picked, id + " outlined")
        }
    }

    // "?" and "Touches" show and hide the keys' legend.
    function test_keysLegend() {
        store("o_p1", "pending", 1, [[1, "Burger"]])
        openKitchen()
        verify(!screen.keysLegend.visible)
        press(0, "?")
        verify(screen.keysLegend.visible)
        press(0, "?")
        verify(!screen.keysLegend.visible)
        mouseClick(find("keysButton"))
        verify(screen.keysLegend.visible)
        mouseClick(find("keysButton"))
        verify(!screen.keysLegend.visible)
        // The board keeps the keys after a tap on a title button.
        press(Qt.Key_1)
        compare(screen.pickedId, "o_p1")
    }

    // The keys do nothing where they are not the kitchen's: on the
    // manager's dashboard, and on the kitchen under the network setup.
    function test_keysOnlyOnTheKitchenBoard_data() {
        return [{ tag: "dashboard", where: "dashboard" },
                { tag: "network setup over the kitchen", where: "setup" }]
    }
    function test_keysOnlyOnTheKitchenBoard(data) {
        store("o_p1", "pending", 5, [[1, "Burger"]])
        store("o_r1", "ready", 5, [[1, "Cola"]])
        if (data.where === "dashboard") {
            screen = createTemporaryObject(dashboardComponent, testCase)
            verify(screen)
            screen.forceActiveFocus()
        } else {
            openKitchen()
            mouseClick(find("networkButton"))
            tryCompare(screen, "networkSetupShown", true)
        }
        for (const key of [Qt.Key_1, Qt.Key_Return, Qt.Key_4, Qt.Key_Return, Qt.Key_R])
            press(key)
        wait(200)
        compare(statusOf("o_p1"), "pending")
        compare(statusOf("o_r1"), "ready")
        if (data.where === "setup") {
            compare(screen.pickedId, "")
            compare(screen.controller.pendingChangeCount, 0)
        }
    }

    // Opened by the router after signing in, the board has the keys at
    // once; signed out, the sign-in page ignores them.
    function test_keysThroughTheRouter() {
        store("o_p1", "pending", 5, [[1, "Burger"]])
        TestSupport.setEnv("DEVICE_ROLE", "kitchen")
        TestSupport.putAccount("chef", "kitchen", "chef-pass")
        verify(TestSupport.signIn("chef", "chef-pass"))
        const router = createTemporaryObject(routerComponent, testCase)
        const view = createTemporaryObject(viewComponent, testCase, { router: router })
        router.go("/kitchen")
        tryVerify(() => view.page && view.page.objectName === "kitchenDisplayScreen")
        const page = view.page
        tryCompare(page, "networkSetupShown", true)
        mouseClick(find("networkSetupBackButton", page))
        tryCompare(page, "networkSetupShown", false)
        tryCompare(page.controller, "loading", false, 5000)
        press(Qt.Key_1)
        compare(page.pickedId, "o_p1")
        press(Qt.Key_Return)
        tryVerify(() => statusOf("o_p1") === "preparing", 5000)
        mouseClick(find("signOutButton", page))
        tryVerify(() => view.page && view.page.objectName === "loginScreen")
        for (const key of [Qt.Key_1, Qt.Key_Return, Qt.Key_R])
            press(key)
        compare(statusOf("o_p1"), "preparing")
        view.destroy()
        wait(0)
    }

    // "Totaux": what is still to make, updated with the board.
    function test_allDayCounts() {
        store("o_1", "pending", 6, [[2, "Burger", ["Sans oignons"]], [1, "Frites"]])
        store("o_2", "preparing", 4, [[1, "Burger", ["Sans oignons", "Cheddar"]],
                                      [3, "Frites"]])
        store("o_3", "ready", 2, [[5, "Frites"]])
        openKitchen()
        verify(!screen.allDayPanel.visible)
        const board = find("kitchenColumns")
        const fullWidth = board.width
        mouseClick(find("allDayButton"))
        verify(screen.allDayPanel.visible)
        waitForItemPolished(board)
        verify(board.x + board.width <= screen.allDayPanel.x + 0.5, "the board stays beside it")
        verify(board.width < fullWidth)
        const text = id => find("allDayCount:" + id, screen.allDayPanel).text
        compare(text("product:Frites"), "Frites × 4")
        compare(text("product:Burger"), "Burger × 3")
        compare(text("option:Sans oignons"), "Sans oignons × 3")
        compare(text("option:Cheddar"), "Cheddar × 1")
        // o_2 is ready: made, off the counts.
        screen.controller.updateOrderStatus("o_2", "ready")
        tryVerify(() => text("product:Frites") === "Frites × 1", 5000)
        compare(text("product:Burger"), "Burger × 2")
        compare(text("option:Sans oignons"), "Sans oignons × 2")
        tryVerify(() => findByName(screen.allDayPanel, "allDayCount:option:Cheddar") === null)
        mouseClick(find("allDayButton"))
        verify(!screen.allDayPanel.visible)
    }
}
