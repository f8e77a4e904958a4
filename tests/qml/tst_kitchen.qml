import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The kitchen display as a cook uses it, against a real kiosk server on
// loopback (its own database) and against this device's database (never
// given a kiosk), with the process clock standing still: the columns with
// every open order however many orders came since, the cards, urgency, the
// status changes (cancel sets "cancelled"), what the board says when it
// cannot read the kiosk (nothing known yet, or a stale board with its
// banner), a cook's change kept while the kiosk is away and sent when it is
// back, also by a screen opened afterwards, a refused change, the undo of
// "Servie" and "Annuler", the ready card's button widths, the way back from
// the network setup, the filter, the chime, sign-out. The kiosk "goes away"
// by the client being pointed at a port where nothing listens, or by a fake
// kiosk that answers badly or not at all. The poll is slowed down so that
// only the reads a test causes happen, except where the poll is tested.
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
    // Nothing listens there: the kiosk does not answer.
    readonly property int deadPort: 9
    property var kiosk: null
    property var fake: null
    property var screen: null
    property var savedCanvas: null

    Component {
        id: screenComponent
        KitchenDisplayScreen {
            width: testCase.width
            height: testCase.height
            controller.urgencyCheckIntervalMs: 40
            controller.pollIntervalMs: 600000
        }
    }
    Component {
        id: routerComponent
        Router {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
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
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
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

    // ---- The data: a real kiosk's database, or this device's own.

    // One statement on the data the screen reads.
    function rows(statement, params) {
        return TestSupport.kioskSql(kiosk, statement, params || [])
    }
    // Stores an order. `fields`: id, status, ageMin (and ageSec), kioskId
    // (null: none), number, serviceMode ("eatIn", "takeAway"; none when
    // left out), items [[quantity, name, options]] (options: the chosen
    // options' stored form, none when left out).
    function store(fields) {
        const created = isoLocal(minutesBefore(fields.ageMin || 0, fields.ageSec || 0))
        rows("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
             + "updated_at, number, service_mode) VALUES (?, 'restaurant_1', 10.0, ?, ?, ?, ?, ?, ?)",
             [fields.id, fields.status || "pending",
              fields.kioskId === undefined ? "kiosk_1" : fields.kioskId, created, created,
              fields.number === undefined ? null : fields.number, fields.serviceMode || null])
        const items = fields.items || [[1, "Burger"]]
        for (let i = 0; i < items.length; ++i)
            rows("INSERT INTO order_items (id, order_id, product_id, product_name, product_price, "
                 + "quantity, total_price, options) VALUES (?, ?, ?, ?, 2.5, ?, ?, ?)",
                 [fields.id + "_line" + i, fields.id, "prod_" + i, items[i][1], items[i][0],
                  2.5 * items[i][0], items[i][2] ? JSON.stringify(items[i][2]) : null])
    }
    // A chosen option's stored form; `productId` for a meal's part.
    function chosen(groupId, nameFr, priceDelta, productId) {
        return { groupId: groupId, optionId: nameFr.toLowerCase(), nameFr: nameFr, nameEn: nameFr,
                 nameAr: nameFr, priceDelta: priceDelta || 0, productId: productId || null }
    }
    function statusOf(id) {
        const found = rows("SELECT status FROM orders WHERE id = ?", [id])
        return found.length ? found[0].status : "none"
    }
    function tryStatus(id, status) {
        tryVerify(() => statusOf(id) === status, 5000, id + " is " + status + " (" + statusOf(id) + ")")
    }
    // The place the screen reads: "kiosk" (a real kiosk server) or "local"
    // (this device's database, no kiosk ever given).
    function usePlace(place) {
        if (place === "kiosk") {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk !== null, "the kiosk listens")
            HttpClientService.kioskIp = kioskHost
        } else {
            kiosk = null
            HttpClientService.kioskIp = ""
            TestSupport.removeSetting("kiosk/address")
        }
    }
    // The kiosk stops answering (away) or answers again.
    function kioskAway(away) {
        TestSupport.useKioskPort(away ? deadPort : kiosk.port)
    }

    // Opens the screen. On a device without a kiosk address the network
    // setup comes over it: "Retour" closes it, as a cook would.
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        if (HttpClientService.kioskIp === "") {
            tryCompare(screen, "networkSetupShown", true)
            click(find("networkSetupBackButton"))
            tryCompare(screen, "networkSetupShown", false)
        }
        tryCompare(screen.controller, "loading", false, 5000)
        waitForItemPolished(screen)
        return screen
    }
    // After opening, the kiosk's first answer to the change watch brings
    // one more read: tests that move the clock wait until reads stop, so
    // that no read already on its way carries the new time.
    function settle() {
        const reads = createTemporaryObject(spyComponent, testCase,
                                            { target: screen.controller,
                                              signalName: "lastUpdateChanged" })
        let seen = -1
        while (seen !== reads.count) {
            seen = reads.count
            wait(300)
        }
    }
    function openWith(place, orders) {
        usePlace(place)
        for (const o of orders)
            store(o)
        return open()
    }
    function noticesOf(controller) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: controller, signalName: "notice" })
    }
    function expectMessage(text, kind) {
        tryVerify(() => screen.messageBar.shown && screen.messageBar.text === text, 5000,
                  "message " + text + " (shown: " + screen.messageBar.text + ")")
        compare(screen.messageBar.kind, kind)
    }
    function useCanvas(w, h) {
        if (!savedCanvas)
            savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = w
        ResponsiveHelper.windowHeight = h
    }
    // Every row of a data table once against the kiosk and once locally.
    function bothPlaces(rowsOfTable) {
        const all = []
        for (const place of ["kiosk", "local"])
            for (const row of rowsOfTable)
                all.push(Object.assign({}, row, { tag: place + ", " + row.tag, place: place }))
        return all
    }

    function init() {
        TestSupport.useManualClock(base)
        TestSupport.removeSetting("kitchen/muted")
        TestSupport.removeSetting("kitchen/pending_changes")
        TestSupport.removeSetting("kitchen/categories")
        TestSupport.removeSetting("kiosk/address")
        TestSupport.resetDatabase()
    }
    function cleanup() {
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        HttpClientService.kioskIp = ""
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        if (fake)
            TestSupport.stopFakeKiosk(fake)
        fake = null
        if (savedCanvas) {
            ResponsiveHelper.windowWidth = savedCanvas[0]
            ResponsiveHelper.windowHeight = savedCanvas[1]
            savedCanvas = null
        }
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kitchen/muted")
        TestSupport.removeSetting("kitchen/pending_changes")
        TestSupport.removeSetting("kitchen/categories")
        TestSupport.removeSetting("kiosk/address")
        TestSupport.removeSetting("kitchen/warn_minutes")
        TestSupport.removeSetting("kitchen/late_minutes")
        TestSupport.resetDatabase()
    }
    function cleanupTestCase() {
        TestSupport.restoreNetworkLink()
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
    }

    // Opening reads at once; each status has its column, oldest first, with
    // its count; three open orders show among 120 newer completed ones (and
    // a cancelled one, never shown either). This device's own orders say
    // so.
    function test_columns_data() {
        return bothPlaces([{ tag: "open orders among many newer ones" }])
    }
    function test_columns(data) {
        usePlace(data.place)
        store({ id: "order_100", ageMin: 50, number: 17, items: [[2, "Burger Classic"], [1, "Frites"]] })
        store({ id: "order_200", ageMin: 59, kioskId: null, status: "preparing" })
        store({ id: "order_300", ageMin: 45, kioskId: "kiosk_2", status: "ready" })
        store({ id: "order_301", ageMin: 44, status: "cancelled" })
        for (let i = 0; i < 120; ++i)
            store({ id: "order_done" + i, ageMin: 40 - i / 4, status: "completed" })
        store({ id: "order_400", ageMin: 55 })
        open()
        compare(find("titleText").text, "Écran Cuisine (KDS)")
        compare(find("kitchenColumnTitle:pending").text, "En attente (2)")
        compare(find("kitchenColumnTitle:preparing").text, "En préparation (1)")
        compare(find("kitchenColumnTitle:ready").text, "Prêt (1)")
        compare(columnIds(screen.controller.pendingOrders), ["order_400", "order_100"])
        compare(columnIds(screen.controller.preparingOrders), ["order_200"])
        compare(columnIds(screen.controller.readyOrders), ["order_300"])
        compare(screen.controller.shownCount, 4)
        verify(card("order_301") === null, "a cancelled order is not shown")
        verify(card("order_done0") === null, "a completed order is not shown")
        verify(!find("emptyOrders").visible)
        verify(!find("unknownOrders").visible)
        verify(!find("staleBanner").visible)
        compare(screen.controller.localData, data.place === "local")
        compare(find("localDataLabel").visible, data.place === "local")
        compare(find("localDataText").text, "Données de cet appareil")

        // A card: its number of the day, time, kiosk and lines.
        const first = find("kitchenOrderCard:order_100")
        compare(find("orderNumber", first).text, "N° 17")
        compare(find("orderTime", first).text, Qt.formatTime(minutesBefore(50), "HH:mm"))
        compare(find("orderKiosk", first).text, "Borne: kiosk_1")
        compare(find("quantityBadge", first).children[0].text, "2")
        compare(find("lineName", first).text, "Burger Classic")
        verify(!find("pendingBadge", first).visible)
        // Without a number of the day, the part of the id after "_"; no
        // kiosk line without a kiosk.
        const second = find("kitchenOrderCard:order_200")
        compare(find("orderNumber", second).text, "N° 200")
        verify(!find("orderKiosk", second).visible)
    }

    // A line's options under it in smaller type, in the line's order: a
    // meal's parts, extras, removals in red capitals; a line without
    // options shows none. The service mode as a badge, none when the
    // customer was not asked.
    function test_cardOptions_data() {
        return bothPlaces([
            { tag: "eat in", mode: "eatIn", badge: "Sur place" },
            { tag: "take away", mode: "takeAway", badge: "À emporter" },
            { tag: "not asked", mode: undefined, badge: "" }
        ])
    }
    function test_cardOptions(data) {
        openWith(data.place, [{
            id: "order_1", serviceMode: data.mode,
            items: [[1, "Menu Burger", [chosen("burger", "Burger classique", 0, "prod_burger"),
                                        chosen("side", "Frites", 0, "prod_fries"),
                                        chosen("drink", "Cola (grand)", 50, "prod_cola_large"),
                                        chosen("removals", "Sans oignons"),
                                        chosen("extras", "Cheddar", 100)]],
                    [2, "Nuggets"]]
        }])
        const item = find("kitchenOrderCard:order_1")
        const badge = find("serviceModeBadge", item)
        compare(badge.visible, data.badge !== "")
        if (data.badge !== "") {
            compare(find("serviceModeText", item).text, data.badge)
            verify(badge.width > find("serviceModeText", item).implicitWidth, "the badge holds its text")
        }

        const name = find("lineName", item)
        const shown = []
        const lines = []
        const collect = node => {
            if (node.objectName === "lineOption")
                shown.push(node)
            if (node.objectName === "lineName")
                lines.push(node)
            const kids = node.data || node.children || []
            for (let i = 0; i < kids.length; ++i)
                collect(kids[i])
        }
        collect(item)
        compare(lines.map(l => l.text), ["Menu Burger", "Nuggets"])
        compare(shown.map(l => l.text),
                ["> Burger classique", "> Frites", "> Cola (grand)", "- SANS OIGNONS", "+ Cheddar"])
        for (const option of shown) {
            const removal = option.text === "- SANS OIGNONS"
            compare(Qt.colorEqual(option.color, AppTheme.red), removal, option.text)
            verify(option.font.pixelSize < name.font.pixelSize, "smaller than the line")
            verify(option.visible && option.height > 0, option.text + " is shown")
            // Under the meal's line, above the next line.
            const y = option.mapToItem(item, 0, 0).y
            verify(y > name.mapToItem(item, 0, 0).y, option.text + " under its line")
            verify(y < lines[1].mapToItem(item, 0, 0).y, option.text + " above the next line")
        }
    }

    // "Ruptures": the menu's products by category, each with its switch. A
    // product switched off is stored sold out where the screen reads (and
    // said so, its state in red); switched on again, available.
    function test_soldOutSwitch_data() {
        return bothPlaces([{ tag: "off and on again" }])
    }
    function test_soldOutSwitch(data) {
        usePlace(data.place)
        const now = isoLocal(base)
        rows("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
             + "created_at, updated_at) VALUES ('cat_drinks', 'Boissons', 'Drinks', 'Drinks', '', 2, ?, ?), "
             + "('cat_burgers', 'Burgers', 'Burgers', 'Burgers', '', 1, ?, ?)", [now, now, now, now])
        for (const p of [["prod_cola", "Cola", "cat_drinks", 1], ["prod_classic", "Classique", "cat_burgers", 1],
                         ["prod_double", "Double", "cat_burgers", 0]])
            rows("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
                 + "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
                 + "VALUES (?, ?, ?, ?, '', '', '', 450, '', ?, ?, ?, ?)",
                 [p[0], p[1], p[1], p[1], p[2], p[3], now, now])
        const available = id => rows("SELECT is_available FROM products WHERE id = ?", [id])[0].is_available
        open()
        click(find("stockButton"))
        tryCompare(screen.stockDialog, "opened", true)
        tryCompare(screen.stock, "loading", false, 5000)
        compare(find("stockDialogTitle", screen.stockDialog.header).text, "Ruptures de stock")
        const dialog = screen.stockDialog.contentItem
        // Burgers first (their sort order), each category's name once.
        const classic = find("stockName:prod_classic", dialog)
        const cola = find("stockName:prod_cola", dialog)
        verify(classic.mapToItem(null, 0, 0).y < cola.mapToItem(null, 0, 0).y)
        verify(find("stockCategory:Burgers", dialog).visible)
        verify(find("stockCategory:Boissons", dialog).visible)
        compare(find("stockState:prod_double", dialog).text, "Épuisé")
        verify(!find("stockSwitch:prod_double", dialog).checked)
        compare(screen.stock.soldOutCount, 1)

        const colaSwitch = find("stockSwitch:prod_cola", dialog)
        verify(colaSwitch.checked)
        compare(find("stockState:prod_cola", dialog).text, "Disponible")
        click(colaSwitch)
        tryVerify(() => available("prod_cola") === 0, 5000, "cola stored sold out")
        tryCompare(find("stockMessage", dialog), "text", "Cola en rupture")
        tryCompare(colaSwitch, "enabled", true)
        verify(!colaSwitch.checked)
        compare(find("stockState:prod_cola", dialog).text, "Épuisé")
        verify(Qt.colorEqual(find("stockState:prod_cola", dialog).color, AppTheme.red))

        click(find("stockSwitch:prod_double", dialog))
        tryVerify(() => available("prod_double") === 1, 5000, "double available again")
        tryCompare(find("stockMessage", dialog), "text", "Double de nouveau disponible")
        compare(screen.stock.soldOutCount, 1)
        click(find("stockCloseButton", screen.stockDialog.footer))
        tryCompare(screen.stockDialog, "visible", false)
    }

    // The buttons of each status.
    function test_buttonsByStatus_data() {
        return [
            { tag: "pending", status: "pending", start: true, ready: false, served: false },
            { tag: "preparing", status: "preparing", start: false, ready: true, served: false },
            { tag: "ready", status: "ready", start: false, ready: false, served: true }
        ]
    }
    function test_buttonsByStatus(data) {
        openWith("kiosk", [{ id: "order_1", status: data.status }])
        const item = find("kitchenOrderCard:order_1")
        compare(find("startButton", item).visible, data.start)
        compare(find("startButton", item).text, "Commencer")
        compare(find("readyButton", item).visible, data.ready)
        compare(find("servedButton", item).visible, data.served)
        verify(find("cancelButton", item).visible)
        compare(find("kitchenColumnTitle:" + data.status).text.endsWith(" (1)"), true)
        for (const other of ["pending", "preparing", "ready"]) {
            if (other !== data.status)
                verify(find("kitchenColumnEmpty:" + other).visible, other + " is empty")
        }
    }

    // A card's age in minutes and its colour: amber after the warning
    // minutes (8 unless set), red and raised after the late minutes (15
    // unless set), following the clock without a new read.
    function test_urgency_data() {
        return [
            { tag: "8:59", ageMin: 8, ageSec: 59, level: "", after1s: "warn", age: 8 },
            { tag: "9:00", ageMin: 9, ageSec: 0, level: "warn", after1s: "warn", age: 9 },
            { tag: "15:00", ageMin: 15, ageSec: 0, level: "warn", after1s: "warn", age: 15 },
            { tag: "15:59", ageMin: 15, ageSec: 59, level: "warn", after1s: "late", age: 15 },
            { tag: "16:00", ageMin: 16, ageSec: 0, level: "late", after1s: "late", age: 16 },
            { tag: "created ahead of the clock", ageMin: -2, ageSec: 0, level: "", after1s: "",
              age: 0 },
            { tag: "set 2 and 4: 2:59", ageMin: 2, ageSec: 59, warn: 2, late: 4, level: "",
              after1s: "warn", age: 2 },
            { tag: "set 2 and 4: 4:59", ageMin: 4, ageSec: 59, warn: 2, late: 4, level: "warn",
              after1s: "late", age: 4 }
        ]
    }
    function test_urgency(data) {
        if (data.warn)
            TestSupport.putSetting("kitchen/warn_minutes", data.warn)
        if (data.late)
            TestSupport.putSetting("kitchen/late_minutes", data.late)
        openWith("kiosk", [{ id: "order_1", ageMin: data.ageMin, ageSec: data.ageSec }])
        settle()
        const item = find("kitchenOrderCard:order_1")
        const check = (level, age) => {
            const urgent = level === "late"
            const background = find("cardBackground", item).color
            compare(item.urgency, level)
            compare(item.urgent, urgent)
            compare(item.elevation, urgent ? 8 : 2)
            compare(Qt.colorEqual(find("orderNumber", item).color, AppTheme.red), urgent)
            compare(find("orderTime", item).font.bold, urgent)
            compare(find("orderAge", item).text, age + " min")
            compare(Qt.colorEqual(find("orderAge", item).color, AppTheme.red), urgent)
            compare(Qt.colorEqual(find("orderAge", item).color, item.warnColor), level === "warn")
            compare(Qt.colorEqual(background, AppTheme.white), level === "")
            // Amber: red above green and blue; red: red well above both.
            if (level === "warn")
                verify(background.r > background.g && background.g > background.b, background)
            if (urgent)
                verify(background.r > background.g && Math.abs(background.g - background.b) < 0.05,
                       background)
        }
        check(data.level, data.age)
        const updated = screen.controller.lastUpdate.getTime()
        TestSupport.useManualClock(new Date(base.getTime() + 1000))
        tryCompare(item, "urgency", data.after1s, 2000)
        check(data.after1s, data.ageSec === 59 ? data.age + 1 : data.age)
        compare(screen.controller.lastUpdate.getTime(), updated,
                "age and colour follow the clock without a new read")
    }

    // A cook's change is stored where the screen reads, the card moves at
    // once; "Annuler" asks first and cancels (never "completed").
    function test_statusChange_data() {
        return bothPlaces([
            { tag: "start", status: "pending", press: "startButton", stored: "preparing",
              column: "preparingOrders", message: "Commande 17 mise à jour" },
            { tag: "ready", status: "preparing", press: "readyButton", stored: "ready",
              column: "readyOrders", message: "Commande 17 mise à jour" },
            { tag: "served", status: "ready", press: "servedButton", stored: "completed",
              undoText: "Commande 17 servie" },
            { tag: "cancel confirmed", status: "preparing", press: "cancelButton", confirm: true,
              stored: "cancelled", undoText: "Commande 17 annulée" },
            { tag: "cancel declined", status: "pending", press: "cancelButton", confirm: false,
              stored: "pending", column: "pendingOrders" }
        ])
    }
    function test_statusChange(data) {
        openWith(data.place, [{ id: "order_5", number: 17, status: data.status },
                              { id: "order_6", number: 18, status: data.status, ageMin: 1 }])
        const notices = noticesOf(screen.controller)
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
        tryStatus("order_5", data.stored)
        if (data.column) {
            tryVerify(() => columnIds(screen.controller[data.column]).indexOf("order_5") >= 0, 5000)
        } else {
            tryVerify(() => card("order_5") === null, 5000, "the card leaves the board")
            verify(card("order_6") !== null)
        }
        tryCompare(screen.controller, "pendingChangeCount", 0, 5000)
        if (data.message)
            expectMessage(data.message, "success")
        if (data.undoText) {
            verify(screen.undoBar.visible)
            compare(find("undoText").text, data.undoText)
            compare(find("undoButton").text, "Annuler l'action")
        }
        if (data.confirm === false) {
            wait(50)
            compare(notices.count, 0, "nothing is sent")
            verify(!screen.undoBar.visible)
        }
        // Never counted as sold.
        compare(rows("SELECT COUNT(*) AS n FROM orders WHERE status = 'completed'")[0].n,
                data.stored === "completed" ? 1 : 0)
    }

    // Tapping a line crosses it off where the screen reads (and back); the
    // card shows what the data holds, also a line crossed off elsewhere;
    // the last line crossed off makes the order ready.
    function test_crossLines_data() {
        return bothPlaces([{ tag: "pending order", status: "pending" },
                           { tag: "preparing order", status: "preparing" }])
    }
    function test_crossLines(data) {
        openWith(data.place, [{ id: "order_5", number: 17, status: data.status,
                                items: [[2, "Burger"], [1, "Frites"], [1, "Cola"]] }])
        const doneAt = line => rows("SELECT done_at FROM order_items WHERE id = ?",
                                    ["order_5_line" + line])[0].done_at
        // The card is made again when it changes columns: looked up in its
        // column each time.
        let column = data.status
        const lineItem = line => {
            let item = null
            tryVerify(() => (item = findByName(findByName(screen, "kitchenColumnList:" + column),
                                               "orderLine:" + line)) !== null, 5000)
            return item
        }
        const lineName = line => findByName(lineItem(line), "lineName")
        const tryCrossed = (line, crossed) => {
            tryVerify(() => !!doneAt(line) === crossed, 5000, "line " + line + " stored")
            tryVerify(() => lineName(line).font.strikeout === crossed, 5000, "line " + line + " shown")
        }
        click(lineItem(0))
        tryCrossed(0, true)
        verify(!lineName(1).font.strikeout)
        click(lineItem(0))
        tryCrossed(0, false)

        // Crossed off by another screen: shown at the next read.
        rows("UPDATE order_items SET done_at = '2026-06-10T11:59:00' WHERE id = ?", ["order_5_line1"])
        screen.controller.refresh()
        tryCrossed(1, true)
        compare(statusOf("order_5"), data.status)

        click(lineItem(0))
        tryCrossed(0, true)
        compare(statusOf("order_5"), data.status, "a line is still to make")
        click(lineItem(2))
        tryStatus("order_5", "ready")
        tryVerify(() => columnIds(screen.controller.readyOrders).indexOf("order_5") >= 0, 5000)
        column = "ready"
        // Crossed back on a ready order: the order stays ready.
        click(lineItem(2))
        tryVerify(() => !doneAt(2), 5000)
        compare(statusOf("order_5"), "ready")
    }

    // "Rappel" lists the ten newest served or cancelled orders with their
    // number, time and lines; "Rappeler" brings one back to ready.
    function test_recall_data() {
        return bothPlaces([{ tag: "served", status: "completed", text: "Servie" },
                           { tag: "cancelled", status: "cancelled", text: "Annulée" }])
    }
    function test_recall(data) {
        const orders = [{ id: "order_open", status: "preparing" },
                        { id: "order_5", number: 17, status: data.status, ageMin: 3,
                          items: [[2, "Burger"], [1, "Frites"]] }]
        for (let i = 0; i < 11; ++i)
            orders.push({ id: "order_old" + i, status: "completed", ageMin: 10 + i })
        openWith(data.place, orders)
        click(find("recallButton"))
        tryCompare(screen.recallDialog, "opened", true)
        tryCompare(screen.controller.recallOrders, "count", 10, 5000)
        const ids = columnIds(screen.controller.recallOrders)
        compare(ids[0], "order_5", "newest first")
        verify(ids.indexOf("order_open") < 0, "open orders are not offered")
        verify(ids.indexOf("order_old9") < 0, "ten only")
        const entry = find("recallEntry:order_5", screen.recallDialog.contentItem)
        compare(find("recallTitle", entry).text, "N° 17 · 11:57 · " + data.text)
        compare(find("recallLines", entry).text, "2× Burger, 1× Frites")

        click(find("recallOrderButton", entry))
        tryCompare(screen.recallDialog, "visible", false)
        tryStatus("order_5", "ready")
        tryVerify(() => columnIds(screen.controller.readyOrders).indexOf("order_5") >= 0, 5000)
        tryCompare(screen.controller, "pendingChangeCount", 0, 5000)
        verify(columnIds(screen.controller.recallOrders).indexOf("order_5") < 0)
    }

    // "Réimprimer" has the data queue a copy of the card's kitchen ticket;
    // an order no longer there is told in red.
    function test_reprint_data() {
        return bothPlaces([{ tag: "order there", gone: false },
                           { tag: "order gone", gone: true }])
    }
    function test_reprint(data) {
        openWith(data.place, [{ id: "order_5", number: 17, status: "preparing" }])
        rows("DELETE FROM kitchen_ticket_queue")
        if (data.gone) {
            rows("DELETE FROM order_items WHERE order_id = ?", ["order_5"])
            rows("DELETE FROM orders WHERE id = ?", ["order_5"])
        }
        click(find("reprintButton", card("order_5")))
        if (data.gone) {
            expectMessage("Erreur: Order not found", "error")
        } else {
            expectMessage("Commande 17 : copie envoyée à l'imprimante", "success")
            const queued = rows("SELECT ticket FROM kitchen_ticket_queue")
            compare(queued.length, 1)
            const ticket = JSON.parse(queued[0].ticket)
            compare(ticket.id, "order_5")
            compare(ticket.copy, true)
        }
    }

    // A station ("Poste") shows only the lines of its checked categories
    // (an order with none is not shown) and its "Prêt" crosses off those
    // lines: the order is ready once the other station has made its own.
    function test_station_data() {
        return bothPlaces([{ tag: "two stations" }])
    }
    function test_station(data) {
        usePlace(data.place)
        for (const [id, name, order] of [["cat_b", "Burgers", 1], ["cat_d", "Boissons", 2]])
            rows("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                 + "created_at, updated_at) VALUES (?, ?, ?, ?, '', ?, '2026-01-01', '2026-01-01')",
                 [id, name, name, name, order])
        for (const [id, name, category] of [["prod_0", "Burger", "cat_b"], ["prod_1", "Cola", "cat_d"]])
            rows("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                 + "description_en, description_ar, price, image_url, category_id, created_at, "
                 + "updated_at) VALUES (?, ?, ?, ?, '', '', '', 2.5, '', ?, '2026-01-01', '2026-01-01')",
                 [id, name, name, name, category])
        store({ id: "order_5", number: 17, status: "preparing", items: [[1, "Burger"], [1, "Cola"]] })
        store({ id: "order_6", number: 18, status: "preparing", ageMin: 1, items: [[2, "Burger"]] })
        open()
        const choose = id => {
            click(find("stationButton"))
            tryCompare(screen.stationDialog, "opened", true)
            click(find("stationCheck:" + id, screen.stationDialog.contentItem))
            screen.stationDialog.close()
            tryCompare(screen.stationDialog, "visible", false)
        }
        const names = id => {
            const record = columnIds(screen.controller.preparingOrders).indexOf(id)
            if (record < 0)
                return []
            return screen.controller.preparingOrders.get(record).items.map(item => item.name)
        }
        choose("cat_d")
        compare(String(TestSupport.setting("kitchen/categories")), "cat_d", "kept")
        tryVerify(() => card("order_6") === null, 5000, "an order without a drink is not shown")
        tryCompare(find("stationCheck:cat_d", screen.stationDialog.contentItem), "checked", true)
        compare(names("order_5"), ["Cola"])
        click(find("readyButton", card("order_5")))
        tryVerify(() => !!rows("SELECT done_at FROM order_items WHERE id = ?",
                               ["order_5_line1"])[0].done_at, 5000, "the drink is made")
        compare(rows("SELECT done_at FROM order_items WHERE id = ?", ["order_5_line0"])[0].done_at,
                undefined)
        compare(statusOf("order_5"), "preparing", "the burger is still to make")

        // The burger station, chosen on the same screen.
        choose("cat_d")
        choose("cat_b")
        tryVerify(() => card("order_6") !== null, 5000)
        compare(names("order_5"), ["Burger"])
        click(find("readyButton", card("order_5")))
        tryStatus("order_5", "ready")
        compare(statusOf("order_6"), "preparing")

        // A screen opened later is the same station: it reads the menu to
        // show its lines.
        screen.destroy()
        screen = null
        wait(0)
        open()
        compare(screen.controller.stationCategories, ["cat_b"])
        tryVerify(() => card("order_6") !== null, 5000)
        compare(names("order_6"), ["Burger"])
    }

    // A change the data refuses (the order is no longer there) is dropped
    // with its reason; the card loses its pending state.
    function test_refusedChange_data() {
        return bothPlaces([{ tag: "order gone" }])
    }
    function test_refusedChange(data) {
        openWith(data.place, [{ id: "order_5", number: 17, status: "preparing" }])
        rows("DELETE FROM order_items WHERE order_id = ?", ["order_5"])
        rows("DELETE FROM orders WHERE id = ?", ["order_5"])
        click(find("readyButton", find("kitchenOrderCard:order_5")))
        expectMessage("Erreur: Order not found", "error")
        compare(screen.controller.pendingChangeCount, 0)
        compare(TestSupport.setting("kitchen/pending_changes"), undefined)
    }

    // A screen opened while the kiosk does not answer says it does not
    // know the orders, large, in place of the board, never that there are
    // none; the board comes when the kiosk answers.
    function test_unreachableAtOpening_data() {
        return [
            { tag: "kiosk away", how: "away" },
            { tag: "kiosk error", how: "status", status: 500, body: '{"error": "boom"}' },
            { tag: "unreadable answer", how: "status", status: 200, body: "[{\"id\": 1" }
        ]
    }
    function test_unreachableAtOpening(data) {
        usePlace("kiosk")
        store({ id: "order_1" })
        if (data.how === "away") {
            kioskAway(true)
        } else {
            fake = TestSupport.startFakeKiosk(kioskHost.replace(/\d+$/, "121"))
            TestSupport.setKioskAnswer(fake, "GET", "/api/orders/open", data.status, data.body)
            HttpClientService.kioskIp = kioskHost.replace(/\d+$/, "121")
        }
        open()
        verify(screen.controller.unknown)
        verify(!find("loadingIndicator").visible)
        const text = find("unknownOrdersText")
        verify(text.visible)
        compare(text.text, "Borne injoignable — commandes inconnues")
        verify(text.font.pixelSize >= 30 && text.font.bold)
        verify(!find("emptyOrders").visible, "not \"Aucune commande en cours\"")
        verify(!find("kitchenColumns").visible)
        verify(!find("staleBanner").visible)
        verify(!screen.controller.localData)

        if (fake) {
            TestSupport.stopFakeKiosk(fake)
            fake = null
            TestSupport.useKioskPort(kiosk.port)
            HttpClientService.kioskIp = kioskHost
        } else {
            kioskAway(false)
            click(find("refreshButton"))
        }
        tryVerify(() => card("order_1") !== null, 5000)
        verify(!find("unknownOrders").visible)
        verify(!screen.controller.unknown)
    }

    // A read that fails after a good one keeps the board under a banner
    // across it, readable from a distance, with the time of the last good
    // list; the next good read removes it.
    function test_staleBanner_data() {
        return [
            { tag: "kiosk away", how: "away" },
            { tag: "status 500", how: "status", status: 500, body: '{"error": "boom"}' },
            { tag: "unreadable answer", how: "status", status: 200, body: "[{\"id\": 1" },
            { tag: "no answer", how: "silent" }
        ]
    }
    function test_staleBanner(data) {
        useCanvas(1920, 1080)
        const listOf = ids => JSON.stringify(ids.map(id => ({
            id: id, restaurantId: "restaurant_1", totalPrice: 10.0, status: "pending",
            createdAt: isoLocal(minutesBefore(3)), kioskId: "kiosk_1",
            items: [{ productId: "prod_1", productName: "Burger", quantity: 1, totalPrice: 2.5 }]
        })))
        if (data.how === "away") {
            openWith("kiosk", [{ id: "order_1" }, { id: "order_2", ageMin: 1 }])
        } else {
            // A fake kiosk, for the ways a kiosk can answer badly.
            fake = TestSupport.startFakeKiosk(kioskHost)
            TestSupport.setKioskAnswer(fake, "GET", "/api/orders/open", 200,
                                       listOf(["order_1", "order_2"]))
            HttpClientService.kioskIp = kioskHost
            open()
        }
        screen.width = 1920
        screen.height = 1080
        const banner = find("staleBanner")
        verify(!banner.visible, "no banner while the kiosk answers")
        compare(screen.controller.lastUpdate.getTime(), base.getTime())

        if (data.how === "away") {
            // Away first: a read still under way with the kiosk ends at the
            // old time, before the clock moves.
            kioskAway(true)
            wait(500)
        }
        TestSupport.useManualClock(new Date(base.getTime() + 7000))
        if (data.how === "silent")
            TestSupport.setKioskSilent(fake, true)
        else if (data.how !== "away")
            TestSupport.setKioskAnswer(fake, "GET", "/api/orders/open", data.status, data.body)
        click(find("refreshButton"))
        tryCompare(screen.controller, "stale", true, 5000)
        waitForItemPolished(screen)
        verify(banner.visible)
        const text = find("staleBannerText")
        compare(text.text, "Borne injoignable — dernière mise à jour "
                           + Qt.formatTime(base, "HH:mm:ss"))
        verify(text.font.pixelSize >= 40, "large: " + text.font.pixelSize)
        verify(text.font.bold)
        tryCompare(banner, "width", screen.width)
        verify(banner.mapToItem(screen, 0, 0).y < find("kitchenColumns").mapToItem(screen, 0, 0).y,
               "across the top of the board")
        compare(screen.controller.lastUpdate.getTime(), base.getTime())
        compare(screen.controller.shownCount, 2)
        verify(card("order_1") && card("order_2"), "the last good list stays")

        if (data.how === "away") {
            kioskAway(false)
            rows("UPDATE orders SET status = 'completed' WHERE id = 'order_1'")
        } else {
            if (data.how === "silent")
                TestSupport.setKioskSilent(fake, false)
            TestSupport.setKioskAnswer(fake, "GET", "/api/orders/open", 200, listOf(["order_2"]))
        }
        click(find("refreshButton"))
        tryCompare(screen.controller, "stale", false, 5000)
        verify(!banner.visible)
        compare(screen.controller.lastUpdate.getTime(), base.getTime() + 7000)
        compare(screen.controller.shownCount, 1)
    }

    // "Prêt" while the kiosk is away: the card says it is being sent, with
    // its buttons dimmed, and stays where it is; one red message however
    // often it is tried; when the kiosk is back the change is sent and the
    // card moves.
    function test_readyWhileAway() {
        openWith("kiosk", [{ id: "order_1", number: 12, status: "preparing" },
                           { id: "order_2", ageMin: 1, status: "preparing" }])
        screen.controller.pollIntervalMs = 60
        kioskAway(true)
        const notices = noticesOf(screen.controller)
        const item = find("kitchenOrderCard:order_1")
        click(find("readyButton", item))
        tryCompare(screen.controller, "stale", true, 5000)
        const badge = find("pendingBadge", item)
        verify(badge.visible)
        compare(find("pendingBadgeText", item).text, "Prêt — envoi…")
        verify(!find("readyButton", item).enabled)
        verify(find("readyButton", item).opacity < 0.5)
        verify(!find("cancelButton", item).enabled)
        compare(columnIds(screen.controller.preparingOrders), ["order_2", "order_1"])
        compare(find("staleBannerPending").text, "1 modification en attente d'envoi")
        verify(find("staleBannerPending").visible)
        // Several ticks, each trying again: one message.
        wait(600)
        compare(notices.count, 1)
        compare(notices.signalArguments[0][0],
                "Borne injoignable : la modification sera envoyée dès son retour")
        compare(notices.signalArguments[0][1], false)
        compare(statusOf("order_1"), "preparing")
        const kept = JSON.parse(TestSupport.setting("kitchen/pending_changes"))
        compare(kept.length, 1)
        compare(kept[0].orderId, "order_1")
        compare(kept[0].status, "ready")

        kioskAway(false)
        tryVerify(() => columnIds(screen.controller.readyOrders).indexOf("order_1") >= 0, 5000)
        compare(statusOf("order_1"), "ready")
        tryCompare(screen.controller, "pendingChangeCount", 0)
        tryVerify(() => !find("pendingBadge", card("order_1")).visible)
        verify(!screen.controller.stale)
        compare(TestSupport.setting("kitchen/pending_changes"), undefined)
    }

    // A cook's change outlives the screen: a screen opened later, while the
    // kiosk is still away, shows it waiting and sends it once the kiosk
    // answers.
    function test_pendingSurvivesRestart() {
        openWith("kiosk", [{ id: "order_1", number: 12, status: "preparing" }])
        kioskAway(true)
        click(find("readyButton", find("kitchenOrderCard:order_1")))
        tryCompare(screen.controller, "stale", true, 5000)
        screen.destroy()
        screen = null
        wait(0)
        verify(TestSupport.setting("kitchen/pending_changes") !== undefined)

        open()
        verify(screen.controller.unknown)
        compare(screen.controller.pendingChangeCount, 1)
        compare(find("unknownOrdersPending").text, "1 modification en attente d'envoi")
        screen.controller.pollIntervalMs = 60
        kioskAway(false)
        tryVerify(() => columnIds(screen.controller.readyOrders).indexOf("order_1") >= 0, 5000)
        compare(statusOf("order_1"), "ready")
        tryCompare(screen.controller, "pendingChangeCount", 0)
    }

    // "Servie" and "Annuler" can be undone for a while: the order goes back
    // to the status it had and its card comes back; past the while, the bar
    // goes.
    function test_undo_data() {
        return bothPlaces([
            { tag: "served", status: "ready", press: "servedButton", text: "Commande 12 servie",
              column: "readyOrders" },
            { tag: "cancelled", status: "preparing", press: "cancelButton", confirm: true,
              text: "Commande 12 annulée", column: "preparingOrders" }
        ])
    }
    function test_undo(data) {
        openWith(data.place, [{ id: "order_1", number: 12, status: data.status },
                              { id: "order_2", number: 13, status: data.status, ageMin: 1 }])
        const press = id => {
            click(find(data.press, find("kitchenOrderCard:" + id)))
            if (data.confirm) {
                tryCompare(screen.cancelDialog, "opened", true)
                click(findByName(screen.cancelDialog.footer, "cancelYesButton"))
                tryCompare(screen.cancelDialog, "visible", false)
            }
        }
        press("order_1")
        tryVerify(() => card("order_1") === null, 5000)
        verify(screen.undoBar.visible)
        compare(find("undoText").text, data.text)
        click(find("undoButton"))
        verify(!screen.undoBar.visible)
        tryVerify(() => columnIds(screen.controller[data.column]).indexOf("order_1") >= 0, 5000)
        compare(statusOf("order_1"), data.status)
        tryCompare(screen.controller, "pendingChangeCount", 0)

        // Left alone: the bar goes after its while, and nothing comes back.
        screen.controller.undoWindowMs = 150
        const offers = createTemporaryObject(spyComponent, testCase,
                                             { target: screen.controller, signalName: "undoChanged" })
        press("order_2")
        tryVerify(() => card("order_2") === null, 5000)
        tryCompare(offers, "count", 2, 3000)
        verify(!screen.undoBar.visible)
        compare(statusOf("order_2"), data.press === "servedButton" ? "completed" : "cancelled")
    }

    // The ready card's buttons at both screen sizes, among other cards:
    // "Servie" twice as wide as "Annuler", neither cut.
    function test_readyCardProportions_data() {
        return [{ tag: "1920x1080", w: 1920, h: 1080 }, { tag: "1280x800", w: 1280, h: 800 }]
    }
    function test_readyCardProportions(data) {
        useCanvas(data.w, data.h)
        openWith("kiosk", [
            { id: "order_1", status: "pending", items: [[2, "Burger Classic"], [1, "Frites"]] },
            { id: "order_2", status: "preparing", ageMin: 1 },
            { id: "order_3", status: "ready", ageMin: 2 },
            { id: "order_4", status: "ready", ageMin: 3, items: [[1, "Menu Maxi Chicken Deluxe"]] },
            { id: "order_5", status: "pending", ageMin: 4 }
        ])
        screen.width = data.w
        screen.height = data.h
        const measure = (id, main) => {
            const item = find("kitchenOrderCard:" + id)
            waitForItemPolished(item)
            const first = find(main, item)
            const cancel = find("cancelButton", item)
            const label = id + " at " + data.tag + ": " + first.width + " / " + cancel.width
            verify(Math.abs(first.width - 2 * cancel.width) <= 1, label)
            verify(first.width >= first.implicitWidth, label)
            verify(cancel.width >= cancel.implicitWidth, label)
            verify(!first.contentItem.truncated && !cancel.contentItem.truncated, label)
            verify(cancel.x >= first.x + first.width, label + ": side by side")
            verify(cancel.x + cancel.width <= cancel.parent.width + 0.5, label + ": inside the card")
            verify(cancel.width >= 80, label + ": a finger's width")
        }
        measure("order_3", "servedButton")
        measure("order_4", "servedButton")
        measure("order_1", "startButton")
        measure("order_2", "readyButton")
    }

    // Back from the network setup without a kiosk, the screen shows what it
    // knows, never a spinner that never ends.
    function test_backFromNetworkSetup_data() {
        return [
            { tag: "stale board", how: "stale" },
            { tag: "kiosk remembered, not found", how: "remembered" },
            { tag: "never given a kiosk", how: "local" }
        ]
    }
    function test_backFromNetworkSetup(data) {
        if (data.how === "stale") {
            openWith("kiosk", [{ id: "order_1" }])
            kioskAway(true)
            click(find("networkButton"))
            tryCompare(screen, "networkSetupShown", true)
            click(find("networkSetupBackButton"))
            tryCompare(screen, "networkSetupShown", false)
            click(find("refreshButton"))
        } else if (data.how === "remembered") {
            // Started while the kiosk it knows is away: no address yet.
            usePlace("kiosk")
            store({ id: "order_1" })
            kioskAway(true)
            HttpClientService.kioskIp = ""
            TestSupport.putSetting("kiosk/address", kioskHost)
            open()
        } else {
            openWith("local", [{ id: "order_1" }])
        }
        tryCompare(find("loadingIndicator"), "visible", false, 5000)
        if (data.how === "stale") {
            tryVerify(() => find("staleBanner").visible, 5000)
            verify(card("order_1") !== null)
        } else if (data.how === "remembered") {
            verify(find("unknownOrdersText").visible)
            verify(!find("emptyOrders").visible)
            verify(!find("localDataLabel").visible)
        } else {
            verify(card("order_1") !== null)
            verify(find("localDataLabel").visible)
            verify(!find("staleBanner").visible)
        }
    }

    // A device that was never given a kiosk shows its own orders until it
    // is given one; then it shows the kiosk's, read at once.
    function test_kioskGivenLater() {
        openWith("local", [{ id: "order_local" }])
        verify(card("order_local") !== null)
        verify(find("localDataLabel").visible)
        kiosk = TestSupport.startRealKiosk(kioskHost)
        verify(kiosk !== null)
        store({ id: "order_kiosk" })
        HttpClientService.kioskIp = kioskHost
        tryVerify(() => card("order_kiosk") !== null, 5000)
        verify(card("order_local") === null, "the device's own orders are gone")
        verify(!screen.controller.localData)
        verify(!find("localDataLabel").visible)
        compare(screen.controller.chime.playRequests, 0, "a first list of the kiosk")
    }

    // A new order stored on the kiosk by another device shows without
    // waiting for the poll: the screen watches the orders.
    function test_newOrderShowsAtOnce() {
        openWith("kiosk", [])
        verify(find("emptyOrdersText").visible)
        compare(find("emptyOrdersText").text, "Aucune commande en cours")
        const answer = TestSupport.kioskApi(kiosk, "POST", "/api/orders", JSON.stringify({
            id: "order_posted", restaurantId: "restaurant_1", totalPrice: 4.5, status: "pending",
            createdAt: isoLocal(base), kioskId: "kiosk_1",
            items: [{ productId: "prod_1", productName: "Burger", productPrice: 4.5, quantity: 1 }]
        }))
        compare(answer.status, 200)
        tryVerify(() => card("order_posted") !== null, 5000)
        compare(screen.controller.chime.playRequests, 1)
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
        openWith("kiosk", data.orders)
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
        openWith("kiosk", [{ id: "order_1", kioskId: "kiosk_2" }, { id: "order_2", kioskId: "kiosk_1" }])
        screen.controller.kioskFilter = "kiosk_2"
        rows("UPDATE orders SET status = 'completed' WHERE id = 'order_1'")
        click(find("refreshButton"))
        tryCompare(screen.controller, "kioskIds", ["kiosk_1"])
        compare(screen.controller.kioskFilter, "kiosk_2")
        verify(find("emptyOrdersText").visible)
        compare(find("emptyOrdersText").text, "Aucune commande en cours")
    }

    // The poll reads on its own; an empty list after orders is a good list.
    function test_pollReads() {
        openWith("kiosk", [{ id: "order_1" }])
        screen.controller.pollIntervalMs = 60
        store({ id: "order_2", ageMin: -1 })
        tryCompare(screen.controller, "shownCount", 2, 5000)
        compare(screen.controller.chime.playRequests, 1)
        rows("UPDATE orders SET status = 'completed'")
        tryCompare(screen.controller, "shownCount", 0, 5000)
        verify(!screen.controller.offline)
        verify(find("emptyOrdersText").visible)
    }

    // The chime rings for an order never seen since the board opened that
    // arrives pending: not for the first list, not for an order first seen
    // in another status, not while muted.
    function test_newOrderChime_data() {
        return [
            { tag: "new order", next: [{ id: "order_2", ageMin: -1 }], plays: 1 },
            { tag: "two new orders ring once",
              next: [{ id: "order_2", ageMin: -1 }, { id: "order_3", ageMin: -2 }], plays: 1 },
            { tag: "same list", next: [], plays: 0 },
            { tag: "a new order already in preparation",
              next: [{ id: "order_3", status: "preparing" }], plays: 0 },
            { tag: "a completed new order", next: [{ id: "order_3", status: "completed" }],
              plays: 0 },
            { tag: "muted", muted: true, next: [{ id: "order_2", ageMin: -1 }], plays: 0 },
            { tag: "first list", plays: 0 }
        ]
    }
    function test_newOrderChime(data) {
        openWith("kiosk", [{ id: "order_1", ageMin: 5 }])
        // The first list is on the board before anything else is stored.
        tryVerify(() => card("order_1") !== null, 5000)
        const chime = screen.controller.chime
        compare(chime.playRequests, 0, "the first list is not new")
        if (data.muted)
            click(find("muteButton"))
        compare(screen.controller.muted, data.muted === true)
        if (data.next) {
            for (const o of data.next)
                store(o)
            // The list read now carries this time: the test knows it arrived.
            const later = new Date(base.getTime() + 1000)
            TestSupport.useManualClock(later)
            click(find("refreshButton"))
            // A read that was on its way before the store may also carry
            // that time: the list must hold the new open orders too.
            const shown = 1 + data.next.filter(o => o.status !== "completed").length
            tryVerify(() => screen.controller.lastUpdate.getTime() === later.getTime()
                            && screen.controller.shownCount === shown, 5000)
        }
        compare(chime.playRequests, data.plays)
    }

    // The mute toggle is remembered across openings.
    function test_muteRemembered() {
        openWith("kiosk", [])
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
        openWith("kiosk", [])
        compare(find("networkButton").tip, "Configuration réseau")
        compare(find("signOutButton").tip, "Déconnexion")
        verify(find("refreshButton").visible)
        verify(find("filterButton").visible)
        verify(!find("localDataLabel").visible)
        // The network button opens the setup as a full page; its back
        // button closes it.
        click(find("networkButton"))
        tryCompare(screen, "networkSetupShown", true)
        find("networkSetupScreen")
        click(find("networkSetupBackButton"))
        tryCompare(screen, "networkSetupShown", false)
        verify(find("emptyOrdersText").visible)
    }

    // A closed screen reads no more.
    function test_closingStopsReading() {
        fake = TestSupport.startFakeKiosk(kioskHost)
        TestSupport.setKioskAnswer(fake, "GET", "/api/orders/open", 200, "[]")
        HttpClientService.kioskIp = kioskHost
        open()
        screen.controller.pollIntervalMs = 30
        const reads = () => TestSupport.kioskRequests(fake)
                                       .filter(r => r.path === "/api/orders/open").length
        tryVerify(() => reads() >= 3, 5000, "the poll reads")
        screen.destroy()
        screen = null
        wait(50)
        const after = reads()
        wait(300)
        compare(reads(), after)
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
        usePlace("kiosk")
        screen = createTemporaryObject(screenComponent, testCase, { router: router })
        tryCompare(screen.controller, "loading", false)
        compare(find("staffUser").text, "cuisine")
        click(find("signOutButton"))
        compare(TestSupport.signedInUser(), "")
        compare(router.location, "/login")
    }
}
