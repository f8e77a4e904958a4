import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The pickup screen as customers read it, against a real kiosk server on
// loopback (its own database) and against this device's own database: the
// two columns with their titles in three languages, the numbers in them,
// a number that turns ready moving over with the chime (told by the
// kiosk's held change request, the poll slowed down so that it cannot be
// what brings it), served and cancelled numbers leaving, and what the
// screen says when the kiosk does not answer. The kiosk "goes away" by the
// client being pointed at a port where nothing listens.
TestCase {
    id: testCase
    name: "PickupBoard"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    readonly property string kioskHost: "127.0.0.121"
    readonly property int deadPort: 9
    property var kiosk: null
    property var screen: null

    Component {
        id: screenComponent
        PickupBoardScreen {
            width: testCase.width
            height: testCase.height
            controller.pollIntervalMs: 600000
            controller.localPollIntervalMs: 600000
        }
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
    // The numbers of a column as its model holds them, in order.
    function numbers(model) {
        const shown = []
        for (let i = 0; i < model.count; ++i)
            shown.push(model.get(i).number)
        return shown
    }
    // The number drawn for an order in a column ("preparing", "ready"), or
    // null when that column does not hold it (a number fading out of it
    // is not held there any more).
    function drawn(column, id) {
        const model = column === "ready" ? screen.controller.readyNumbers
                                         : screen.controller.preparingNumbers
        if (model.indexOf(id) < 0)
            return null
        const item = findByName(findByName(screen, "boardNumbers:" + column), "boardNumber:" + id)
        return item ? findByName(item, "boardNumberText").text : null
    }
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    function isoLocal(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
             + "T" + two(date.getHours()) + ":" + two(date.getMinutes()) + ":"
             + two(date.getSeconds())
    }
    // Stores an order where the screen reads: id, number, status, ageMin.
    function store(fields) {
        const created = isoLocal(new Date(Date.now() - (fields.ageMin || 0) * 60000))
        TestSupport.kioskSql(kiosk,
            "INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, "
            + "updated_at, number) VALUES (?, 'restaurant_1', 10.0, ?, 'kiosk_1', ?, ?, ?)",
            [fields.id, fields.status || "pending", created, created, fields.number])
    }
    // A status change as the kitchen makes it, through the kiosk's API.
    function setStatus(id, status) {
        const answer = TestSupport.kioskApi(kiosk, "PUT", "/api/orders/" + id + "/status",
                                            JSON.stringify({ status: status }))
        compare(answer.status, 200, id + " is " + status)
    }
    function useKiosk() {
        kiosk = TestSupport.startRealKiosk(kioskHost)
        verify(kiosk !== null, "the kiosk listens")
        HttpClientService.kioskIp = kioskHost
    }
    function kioskAway(away) {
        TestSupport.useKioskPort(away ? deadPort : kiosk.port)
    }
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        tryCompare(screen.controller, "loading", false, 5000)
        waitForItemPolished(screen)
        return screen
    }

    function init() {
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
        TestSupport.removeSetting("kiosk/address")
        TestSupport.resetDatabase()
    }

    // The titles in French with English and Arabic under them; pending and
    // preparing numbers on the left, ready ones on the right, oldest first;
    // served and cancelled orders never show; the first list rings nothing.
    function test_columns() {
        useKiosk()
        store({ id: "order_1", number: 17, ageMin: 9 })
        store({ id: "order_2", number: 18, ageMin: 8, status: "preparing" })
        store({ id: "order_3", number: 19, ageMin: 7, status: "ready" })
        store({ id: "order_4", number: 20, ageMin: 6, status: "completed" })
        store({ id: "order_5", number: 21, ageMin: 5, status: "cancelled" })
        store({ id: "order_6", number: 16, ageMin: 10 })
        open()
        compare(find("boardColumnTitle:preparing").text, "En préparation")
        compare(find("boardColumnSubtitle:preparing").text, "Preparing  ·  قيد التحضير")
        compare(find("boardColumnTitle:ready").text, "Prêt")
        compare(find("boardColumnSubtitle:ready").text, "Ready  ·  جاهز")
        compare(numbers(screen.controller.preparingNumbers), ["16", "17", "18"])
        compare(numbers(screen.controller.readyNumbers), ["19"])
        tryVerify(() => drawn("preparing", "order_1") === "17")
        tryVerify(() => drawn("ready", "order_3") === "19")
        compare(drawn("preparing", "order_3"), null)
        compare(drawn("ready", "order_4"), null)
        verify(!find("boardOfflineBanner").visible)
        compare(screen.controller.chime.playRequests, 0)
        // Large and light on dark: read from across the room.
        const number = findByName(findByName(screen, "boardNumber:order_1"), "boardNumberText")
        verify(number.font.pixelSize >= 100, "number size " + number.font.pixelSize)
        verify(Qt.colorEqual(number.color, "#FFFFFF"))
    }

    // The kitchen's changes reach the screen through the held change
    // request: a number turns ready (moving, with the chime), then leaves
    // when served; a cancelled one leaves from where it is; a new order
    // appears.
    function test_followsTheKitchen() {
        useKiosk()
        store({ id: "order_1", number: 41, ageMin: 5 })
        store({ id: "order_2", number: 42, ageMin: 4, status: "preparing" })
        open()
        const ready = createTemporaryObject(spyComponent, testCase,
                                            { target: screen.controller, signalName: "numbersReady" })

        setStatus("order_2", "ready")
        tryVerify(() => drawn("ready", "order_2") === "42", 5000, "42 moved to Prêt")
        compare(numbers(screen.controller.preparingNumbers), ["41"])
        compare(ready.count, 1)
        compare(ready.signalArguments[0][0], ["order_2"])
        compare(screen.controller.chime.playRequests, 1)

        setStatus("order_2", "completed")
        tryVerify(() => screen.controller.readyNumbers.count === 0, 5000, "42 served")
        setStatus("order_1", "cancelled")
        tryVerify(() => screen.controller.preparingNumbers.count === 0, 5000, "41 cancelled")

        const posted = TestSupport.kioskApi(kiosk, "POST", "/api/orders", JSON.stringify({
            id: "order_posted", restaurantId: "restaurant_1", totalPrice: 4.5, status: "pending",
            createdAt: isoLocal(new Date()), kioskId: "kiosk_1",
            items: [{ productId: "prod_1", productName: "Burger", productPrice: 4.5, quantity: 1 }]
        }))
        compare(posted.status, 200)
        tryVerify(() => screen.controller.preparingNumbers.count === 1, 5000, "a new order")
        tryVerify(() => drawn("preparing", "order_posted") !== null)
        compare(screen.controller.chime.playRequests, 1, "only a ready number rings")
    }

    // The chime rings for each time a number turns ready, from whatever
    // status, and for nothing else; an order without a short number shows
    // the end of its id.
    function test_chime_data() {
        return [
            { tag: "pending to ready", from: "pending", steps: ["ready"], rings: 1, ready: true },
            { tag: "ready, back to preparing, ready again", from: "preparing",
              steps: ["ready", "preparing", "ready"], rings: 2, ready: true },
            { tag: "preparing to served", from: "preparing", steps: ["completed"], rings: 0,
              ready: false },
            { tag: "ready to served", from: "ready", steps: ["completed"], rings: 0, ready: false }
        ]
    }
    function test_chime(data) {
        useKiosk()
        store({ id: "order_1700000000123", number: null, ageMin: 3, status: data.from })
        store({ id: "order_2", number: 5, ageMin: 2 })
        open()
        for (const step of data.steps) {
            setStatus("order_1700000000123", step)
            const column = step === "ready" ? "ready" : "preparing"
            if (step === "completed")
                tryVerify(() => drawn("ready", "order_1700000000123") === null
                          && drawn("preparing", "order_1700000000123") === null, 5000)
            else
                tryVerify(() => drawn(column, "order_1700000000123") === "1700000000123", 5000,
                          "shown in " + column + " after " + step)
        }
        compare(screen.controller.chime.playRequests, data.rings)
        compare(screen.controller.readyNumbers.indexOf("order_1700000000123") >= 0, data.ready)
        compare(numbers(screen.controller.preparingNumbers), ["5"])
    }

    // The kiosk stops answering: the banner says so in three languages and
    // the numbers read stay; back, the banner goes. Away from the start:
    // the banner and no number at all.
    function test_offline() {
        useKiosk()
        store({ id: "order_1", number: 7, ageMin: 5, status: "ready" })
        open()
        const banner = find("boardOfflineBanner")
        verify(!banner.visible)
        kioskAway(true)
        screen.controller.open()
        tryCompare(banner, "visible", true, 10000)
        compare(find("boardOfflineText").text, "Écran hors ligne — les numéros ne sont pas à jour")
        compare(find("boardOfflineTranslations").text,
                "Screen offline — the numbers are not up to date  ·  "
                + "الشاشة غير متصلة — الأرقام ليست محدّثة")
        compare(numbers(screen.controller.readyNumbers), ["7"])
        kioskAway(false)
        screen.controller.open()
        tryCompare(banner, "visible", false, 10000)

        screen.destroy()
        screen = null
        kioskAway(true)
        open()
        verify(screen.controller.unknown)
        verify(find("boardOfflineBanner").visible)
        compare(screen.controller.readyNumbers.count, 0)
    }

    // On this device's own data, which tells no changes, the screen reads
    // at its local interval.
    function test_localData() {
        open()
        screen.controller.localPollIntervalMs = 50
        compare(screen.controller.preparingNumbers.count, 0)
        store({ id: "order_1", number: 3, ageMin: 1, status: "preparing" })
        tryVerify(() => drawn("preparing", "order_1") === "3", 5000)
    }
}
