import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The administration as an administrator uses it, against the in-process
// fake kiosk on loopback, a real kiosk server on loopback and the runner's
// own database: the rail and the overview's figures and action cards, the
// delayed network setup (and none after sign-out), the monitoring figures
// and cloud synchronisation (rows waiting, rows set aside with their order
// and reason, "Renvoyer") from a real kiosk and from the local database,
// the banner over the
// section while the kiosk does not answer, and the accounts page
// (create, edit without a password, trimmed names, form messages, chips,
// the status button).
TestCase {
    id: testCase
    name: "Admin"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    // 12:00 on a weekday; orders are made around it.
    readonly property date base: new Date(2026, 5, 10, 12, 0, 0)
    readonly property string kioskHost: "127.0.0.121"
    readonly property string realKioskHost: "127.0.0.122"
    property var kiosk: null
    property var realKiosk: null
    property var screen: null

    Component {
        id: frameComponent
        AdminDashboardScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    Component {
        id: accountsComponent
        RestaurantManagementScreen {
            width: testCase.width
            height: testCase.height
        }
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
        id: setupSpy
        signalName: "networkSetupRequested"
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
        if (item.contentItem && item.contentItem !== item) {
            const found = findByName(item.contentItem, name)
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
    // Clicks where the item is once every layout above it has placed it.
    function click(item) {
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        mouseClick(item)
    }
    function two(n) {
        return (n < 10 ? "0" : "") + n
    }
    function isoLocal(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
             + "T" + two(date.getHours()) + ":" + two(date.getMinutes()) + ":"
             + two(date.getSeconds())
    }
    // A time relative to `base`.
    function at(minutes) {
        return new Date(base.getTime() + minutes * 60000)
    }

    // No kiosk known: discovery finds none and the client has no address.
    function withoutKiosk() {
        if (kiosk)
            TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        // Discovery follows the links from its first start on.
        NetworkDetectionService.requestInitialize()
        tryCompare(NetworkDetectionService, "discovering", false, 10000)
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        HttpClientService.kioskIp = ""
    }
    function openFrame(properties) {
        screen = createTemporaryObject(frameComponent, testCase, properties || {})
        verify(screen)
        waitForItemPolished(screen)
        return screen
    }

    function initTestCase() {
        // Accounts made by the tests are hashed at the lowest cost.
        TestSupport.putAccount("boss", "admin", "boss-pass")
    }
    function init() {
        TestSupport.useManualClock(base)
        kiosk = TestSupport.startFakeKiosk(kioskHost)
        verify(kiosk, "the fake kiosk listens")
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 200, "[]")
        NetworkDetectionService.useKioskAddress(kioskHost)
        compare(NetworkDetectionService.kioskServerIP, kioskHost)
    }
    function cleanup() {
        // Gone before the kiosks go.
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        if (realKiosk)
            TestSupport.stopRealKiosk(realKiosk)
        realKiosk = null
        if (kiosk)
            TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        TestSupport.useSystemClock()
        TestSupport.removeSetting("kiosk/address")
        TestSupport.restoreNetworkLink()
        TestSupport.signOut()
    }
    function cleanupTestCase() {
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.resetDatabase()
    }

    // ------------------------------------------------------------ the frame

    // The rail lists the six sections in order with the overview chosen;
    // the overview shows its title, heading, quick figures and six action
    // cards.
    function test_railAndOverview() {
        openFrame()
        const labels = ["Vue d'ensemble", "Gestion Menu", "Promotions", "Paramètres",
                        "Restaurants", "Surveillance"]
        for (let i = 0; i < labels.length; ++i)
            compare(find("railLabel:" + i).text, labels[i])
        compare(find("adminBadgeText").text, "Admin")
        compare(screen.controller.selectedSection, 0)
        compare(screen.section.objectName, "adminOverviewScreen")
        compare(find("sectionTitle", screen.section).text, "Vue d'ensemble - Administration")
        compare(find("overviewHeading").text, "Tableau de Bord Administrateur")
        compare(find("overviewSubtitle").text, "Gestion centralisée du système de bornes fast-food")
        // A kiosk without orders today.
        compare(find("figuresTitle").text, "Aujourd'hui - 10/06/2026")
        const values = ["0.00 DZD", "0", "0", "0", "0", "1"]
        const titles = ["Chiffre d'affaires", "Commandes terminées", "En cours", "Annulées",
                        "Restaurants actifs", "Bornes connectées"]
        for (let i = 0; i < 6; ++i) {
            const card = find("quickStat:" + i)
            tryCompare(find("statValue", card), "text", values[i])
            compare(find("statTitle", card).text, titles[i])
        }
        // Equal widths, on one row when there is room.
        compare(find("quickStat:0").width, find("quickStat:5").width)
        compare(find("quickStat:0").y, find("quickStat:5").y)
        compare(find("actionsHeading").text, "Actions Rapides")
        // Three per row.
        compare(find("actionCard:0").y, find("actionCard:2").y)
        verify(find("actionCard:3").y > find("actionCard:0").y)
        verify(!find("offlineBadge").visible, "no badge before any failed read")
        verify(!find("offlineBanner").visible)
        verify(!find("localDataLabel", screen.section).visible)
        verify(!screen.controller.networkSetupPending, "a kiosk is known: no setup waits")
        compare(HttpClientService.kioskIp, kioskHost)
    }

    // A real kiosk server on loopback, known to discovery and the client;
    // returns how to write into its database.
    function useRealKiosk() {
        realKiosk = TestSupport.startRealKiosk(realKioskHost)
        verify(realKiosk, "the real kiosk listens")
        NetworkDetectionService.useKioskAddress(realKioskHost)
        HttpClientService.kioskIp = realKioskHost
        return (st, p) => TestSupport.kioskSql(realKiosk, st, p)
    }
    // The place a test reads: "kiosk" (a real one), "down" (a kiosk that
    // does not answer) or "local" (no kiosk given); returns how to write
    // its orders there.
    function usePlace(place) {
        TestSupport.resetDatabase()
        if (place === "local") {
            withoutKiosk()
            return (st, p) => TestSupport.sql(st, p)
        }
        const run = useRealKiosk()
        if (place === "down") {
            TestSupport.stopRealKiosk(realKiosk)
            realKiosk = null
        }
        return run
    }

    // Today's figures as every staff screen labels them (cancelled orders
    // apart, in no sale and no active restaurant): from a real kiosk and,
    // without a kiosk, from the local database; a kiosk that does not
    // answer shows "—" under the frame's banner.
    function test_overviewFigures_data() {
        return [
            { tag: "kiosk", place: "kiosk",
              values: ["15.50 DZD", "2", "1", "1", "2", "1"], banner: "" },
            { tag: "local database", place: "local",
              values: ["15.50 DZD", "2", "1", "1", "2", "0"], banner: "" },
            { tag: "kiosk not answering", place: "down", values: ["—", "—", "—", "—", "—", "—"],
              banner: "Borne injoignable — aucune lecture réussie" }
        ]
    }
    function test_overviewFigures(data) {
        const run = usePlace(data.place)
        if (data.place !== "down") {
            const todays = [
                ["order_2001", -50, "completed", 10.0, [1], "kiosk_1", undefined, "restaurant_1"],
                ["order_2002", -40, "completed", 5.5, [1], "kiosk_1", undefined, "restaurant_2"],
                ["order_2003", -30, "pending", 3.0, [1], "kiosk_1", undefined, "restaurant_1"],
                ["order_2004", -20, "cancelled", 99.0, [1], "kiosk_1", undefined, "restaurant_3"],
                // Yesterday's completed order is not today's.
                ["order_2000", -13 * 60, "completed", 100.0, [1], "kiosk_1", undefined, "restaurant_4"]
            ]
            todays.forEach(o => storeIn(run, o))
        }
        openFrame()
        const overview = screen.section
        tryVerify(() => overview.controller.hasData || screen.controller.offline, 5000)
        tryCompare(overview.controller, "loading", false, 5000)
        for (let i = 0; i < 6; ++i)
            compare(find("statValue", find("quickStat:" + i)).text, data.values[i], "card " + i)
        compare(find("offlineBanner").visible, data.banner !== "")
        if (data.banner !== "")
            compare(find("offlineBannerText").text, data.banner)
        compare(find("localDataLabel", overview).visible, data.place === "local")
        TestSupport.resetDatabase()
    }

    // Each action card selects its section and the rail follows;
    // "Rapports Globaux" changes nothing; the rail leads back.
    function test_actionCards_data() {
        return [
            { tag: "Gérer les Menus", card: 0, section: 1, shown: "menuManagementScreen" },
            { tag: "Promotions", card: 1, section: 2, shown: "promotionsManagementScreen" },
            { tag: "Paramètres Restaurant", card: 2, section: 3, shown: "restaurantSettingsScreen" },
            { tag: "Rapports Globaux", card: 3, section: 0, shown: "adminOverviewScreen" },
            { tag: "Gestion Restaurants", card: 4, section: 4, shown: "restaurantManagementScreen" },
            { tag: "Surveillance Système", card: 5, section: 5, shown: "systemMonitoringScreen" }
        ]
    }
    function test_actionCards(data) {
        openFrame()
        const card = find("actionCard:" + data.card)
        compare(find("actionTitle", card).text, data.tag)
        click(card)
        tryCompare(screen.controller, "selectedSection", data.section)
        tryCompare(screen.section, "objectName", data.shown)
        // The rail's highlight is on the chosen section only.
        for (let i = 0; i < 6; ++i)
            compare(find("railLabel:" + i).font.bold, i === data.section, "rail entry " + i)

        click(find("railItem:0"))
        tryCompare(screen.section, "objectName", "adminOverviewScreen")
        compare(screen.controller.selectedSection, 0)
        verify(find("railLabel:0").font.bold)
    }

    // Without a kiosk, the network setup opens after the delay, unless the
    // administrator signed out meanwhile or discovery found a kiosk.
    function test_delayedNetworkSetup_data() {
        return [
            { tag: "kept open", signOut: false, kioskFound: false, setup: true },
            { tag: "signed out within the delay", signOut: true, kioskFound: false, setup: false },
            { tag: "kiosk found within the delay", signOut: false, kioskFound: true, setup: false }
        ]
    }
    function test_delayedNetworkSetup(data) {
        withoutKiosk()
        TestSupport.setEnv("DEVICE_ROLE", "admin")
        verify(TestSupport.signIn("boss", "boss-pass"))
        const router = createTemporaryObject(routerComponent, testCase)
        router.start()
        router.go("/admin")
        compare(router.location, "/admin")
        openFrame({ router: router, networkSetupDelayMs: 300 })
        setupSpy.target = screen.controller
        setupSpy.clear()
        verify(screen.controller.networkSetupPending)
        verify(!screen.networkSetupShown, "not at once")

        if (data.signOut) {
            click(find("signOutButton"))
            compare(TestSupport.signedInUser(), "")
            compare(router.location, "/login")
        }
        if (data.kioskFound) {
            kiosk = TestSupport.startFakeKiosk(kioskHost)
            NetworkDetectionService.useKioskAddress(kioskHost)
        }
        if (data.setup) {
            tryCompare(screen, "networkSetupShown", true, 3000)
            compare(setupSpy.count, 1)
            click(find("networkSetupBackButton"))
            tryCompare(screen, "networkSetupShown", false)
        } else {
            tryCompare(screen.controller, "networkSetupPending", false, 3000)
            wait(100)
            verify(!screen.networkSetupShown)
            compare(setupSpy.count, 0)
        }
        if (data.kioskFound)
            compare(HttpClientService.kioskIp, kioskHost)
        setupSpy.target = null
    }

    // The frame closed within the delay: nothing is left to open the setup.
    function test_frameClosedWithinTheDelay() {
        withoutKiosk()
        TestSupport.setEnv("DEVICE_ROLE", "admin")
        verify(TestSupport.signIn("boss", "boss-pass"))
        const router = createTemporaryObject(routerComponent, testCase)
        router.start()
        const view = createTemporaryObject(viewComponent, testCase, { router: router })
        router.go("/admin")
        tryVerify(() => view.page && view.page.objectName === "adminDashboardScreen")
        const frame = view.page
        frame.networkSetupDelayMs = 300
        verify(frame.controller.networkSetupPending)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'networkSetupRequested' }", testCase)
        spy.target = frame.controller
        click(findByName(frame, "signOutButton"))
        tryVerify(() => view.page && view.page.path === "/login")
        wait(600)
        compare(spy.count, 0)
        verify(findByName(view, "networkSetupPage") === null)
        // The view goes before its router.
        view.destroy()
        wait(0)
    }

    // The network button opens the setup as a full page; back returns.
    function test_networkButton() {
        openFrame()
        const button = find("networkButton")
        compare(button.ToolTip.text, "Configuration réseau")
        compare(find("signOutButton").ToolTip.text, "Déconnexion")
        click(button)
        tryCompare(screen, "networkSetupShown", true)
        click(find("networkSetupBackButton"))
        tryCompare(screen, "networkSetupShown", false)
        compare(screen.controller.selectedSection, 0)
    }

    // ----------------------------------------------------------- monitoring

    // The orders of the fixture: [id, minutes from base, status, total,
    // quantities, kiosk (null: none), number (undefined: none), restaurant
    // (absent: "restaurant_1")].
    readonly property var fixture: [
        ["order_1001", -30, "pending", 10.0, [2, 1], "kiosk_1", 7],
        ["order_1002", -20, "preparing", 20.5, [1], "kiosk_2", undefined],
        ["order_1003", -10, "completed", 30.0, [4], null, 9],
        ["order_1006", -5, "cancelled", 50.0, [2], "kiosk_1", 11],
        ["order_1004", -(12 * 60 + 1), "pending", 5.0, [1], "kiosk_1", undefined],
        ["order_1005", -3 * 24 * 60, "ready", 8.0, [1, 1, 1], "kiosk_1", undefined]
    ]
    // An order of the fixture's form written with `run` (a kiosk's
    // database or the runner's own).
    function storeIn(run, o) {
        const created = isoLocal(at(o[1]))
        run("INSERT INTO orders (id, restaurant_id, total_price, status, kiosk_id, created_at, updated_at, number) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            [o[0], o[7] || "restaurant_1", o[3], o[2], o[5], created, created, o[6] === undefined ? null : o[6]])
        o[4].forEach((q, i) => run(
            "INSERT INTO order_items (id, order_id, product_id, product_name, product_price, quantity, total_price) VALUES (?, ?, ?, ?, 2.0, ?, ?)",
            [o[0] + "_prod_" + i, o[0], "prod_" + i, "P" + i, q, 2.0 * q]))
    }
    function openMonitoring() {
        openFrame()
        click(find("railItem:5"))
        tryCompare(screen.section, "objectName", "systemMonitoringScreen")
        tryVerify(() => screen.section.controller.hasData || screen.controller.offline, 5000)
        tryCompare(screen.section.controller, "loading", false, 5000)
        waitForItemPolished(screen.section)
        return screen.section
    }
    function statValue(page, key) {
        return find("statValue", find("statCard:" + key, page)).text
    }
    function refreshMonitoring(page) {
        click(find("refreshButton", page))
        tryCompare(page.controller, "loading", false, 5000)
    }

    // The same orders give the same figures and table from a real kiosk
    // and, without a kiosk, from the local database: today's figures (not
    // yesterday's pending order, nor the one of three days ago), each
    // status counted and the cancelled order apart; the 20 newest orders.
    function test_monitoringFigures_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local database", place: "local" }]
    }
    function test_monitoringFigures(data) {
        const run = usePlace(data.place)
        fixture.forEach(o => storeIn(run, o))
        const page = openMonitoring()
        compare(find("sectionTitle", page).text, "Surveillance Système")
        compare(find("statsHeading", page).text, "Aujourd'hui - 10/06/2026")
        const figures = [["revenue", "Chiffre d'affaires", "30.00 DZD"],
                         ["completed", "Commandes terminées", "1"],
                         ["average", "Panier moyen", "30.00 DZD"],
                         ["cancelled", "Annulées", "1"],
                         ["open", "En cours", "2"],
                         ["pending", "En attente", "1"],
                         ["preparing", "En préparation", "1"],
                         ["ready", "Prêtes", "0"]]
        for (const f of figures) {
            compare(find("statTitle", find("statCard:" + f[0], page)).text, f[1])
            compare(statValue(page, f[0]), f[2], f[0])
        }
        compare(find("localDataLabel", page).visible, data.place === "local")

        // Newest first; the short number of the day when there is one.
        compare(find("recentHeading", page).text, "Les 20 dernières commandes")
        const expected = [
            ["order_1006", "11", "10/06 11:55", "2", "50.00 DZD", "Annulée", "kiosk_1"],
            ["order_1003", "9", "10/06 11:50", "4", "30.00 DZD", "Terminé", "-"],
            ["order_1002", "1002", "10/06 11:40", "1", "20.50 DZD", "En préparation", "kiosk_2"],
            ["order_1001", "7", "10/06 11:30", "3", "10.00 DZD", "En attente", "kiosk_1"],
            ["order_1004", "1004", "09/06 23:59", "1", "5.00 DZD", "En attente", "kiosk_1"],
            ["order_1005", "1005", "07/06 12:00", "3", "8.00 DZD", "Prêt", "kiosk_1"]
        ]
        const table = find("recentOrdersTable", page)
        waitForItemPolished(table)
        let previousY = -1
        for (const row of expected) {
            const item = find("orderRow:" + row[0], page)
            verify(item.y > previousY, row[0] + " after the one before")
            previousY = item.y
            compare(find("orderNumber", item).text, row[1])
            compare(find("orderTime", item).text, row[2])
            compare(find("orderRestaurant", item).text, "restaurant_1")
            compare(find("orderArticles", item).text, row[3])
            compare(find("orderTotal", item).text, row[4])
            compare(find("statusChipText", item).text, row[5])
            compare(find("orderKiosk", item).text, row[6])
        }
        // Status colours: pending orange, preparing blue, ready green,
        // completed grey, cancelled dark red.
        compare(find("statusChip", find("orderRow:order_1001", page)).color, AppTheme.warning)
        compare(find("statusChip", find("orderRow:order_1002", page)).color, Qt.color("#3182CE"))
        compare(find("statusChip", find("orderRow:order_1005", page)).color, AppTheme.success)
        compare(find("statusChip", find("orderRow:order_1003", page)).color, AppTheme.grey)
        compare(find("statusChip", find("orderRow:order_1006", page)).color, Qt.color("#9B2C2C"))
        verify(!find("offlineBanner").visible)
        TestSupport.resetDatabase()
    }

    // The cloud synchronisation's part, from a real kiosk and from the local
    // database: rows waiting and set aside, each set-aside row with its
    // order's number (else its id), operation, reason and time; "Renvoyer"
    // puts them back in the queue, oldest first, and the part reads again.
    function test_monitoringSync_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local database", place: "local" }]
    }
    function test_monitoringSync(data) {
        const run = usePlace(data.place)
        TestSupport.putSetting("cloud/base_url", "https://cloud.invalid/api")
        run("DELETE FROM sync_queue", [])
        storeIn(run, fixture[0])
        const queue = (operation, record, minutes, synced, reason) => run(
            "INSERT INTO sync_queue (operation, table_name, record_id, data, created_at, synced, last_error) VALUES (?, 'orders', ?, '{}', ?, ?, ?)",
            [operation, record, isoLocal(at(minutes)), synced, reason])
        queue("INSERT", "order_1001", -30, 2, "refused with HTTP 422: {\"error\": \"bad total\"}")
        queue("INSERT", "order_2002", -25, 0, null)
        queue("UPDATE", "order_1001", -20, 2, "set aside after row 1 was refused: refused with HTTP 422")
        queue("UPDATE", "order_gone", -10, 2, "refused with HTTP 404")
        queue("UPDATE", "order_2002", -5, 0, null)
        const ids = run("SELECT id FROM sync_queue WHERE synced = 2 ORDER BY id", []).map(r => r.id)
        compare(ids.length, 3)

        const page = openMonitoring()
        tryCompare(page.controller, "syncLoading", false, 5000)
        compare(find("syncHeading", page).text, "Synchronisation cloud")
        compare(find("statTitle", find("syncCard:waiting", page)).text, "En attente d'envoi")
        compare(find("statTitle", find("syncCard:setAside", page)).text, "Mises de côté")
        compare(find("statValue", find("syncCard:waiting", page)).text, "2")
        compare(find("statValue", find("syncCard:setAside", page)).text, "3")
        compare(find("syncStatus", page).text, "2 opérations en attente d'envoi")
        const expected = [
            [ids[0], "7", "Envoi de la commande", "refused with HTTP 422: {\"error\": \"bad total\"}", "10/06 11:30"],
            [ids[1], "7", "Changement de statut", "set aside after row 1 was refused: refused with HTTP 422", "10/06 11:40"],
            [ids[2], "order_gone", "Changement de statut", "refused with HTTP 404", "10/06 11:50"]
        ]
        let previousY = -1
        for (const row of expected) {
            const item = find("setAsideRow:" + row[0], page)
            verify(item.y > previousY, "row " + row[0] + " after the one before")
            previousY = item.y
            compare(find("setAsideOrder", item).text, row[1])
            compare(find("setAsideOperation", item).text, row[2])
            compare(find("setAsideReason", item).text, row[3])
            compare(find("setAsideTime", item).text, row[4])
        }
        verify(!find("noSetAside", page).visible)

        const resend = find("resendButton", page)
        compare(resend.text, "Renvoyer")
        click(resend)
        tryCompare(find("resendMessage", page), "text", "3 opérations remises en file d'envoi", 5000)
        tryCompare(find("statValue", find("syncCard:setAside", page)), "text", "0", 5000)
        compare(find("statValue", find("syncCard:waiting", page)).text, "5")
        compare(find("noSetAside", page).text, "Aucune opération mise de côté")
        verify(find("noSetAside", page).visible)
        verify(!resend.enabled)
        compare(run("SELECT id FROM sync_queue WHERE synced = 0 AND last_error IS NULL ORDER BY id", []).length, 5)

        TestSupport.removeSetting("cloud/base_url")
        run("DELETE FROM sync_queue", [])
        TestSupport.resetDatabase()
    }

    // A first read the kiosk does not answer shows "—", never a 0; later,
    // a read it does not answer keeps the figures under the frame's banner
    // with the time of the last good read; the next good read clears it.
    function test_failedReadKeepsFiguresUnderTheBanner() {
        usePlace("down")
        const page = openMonitoring()
        tryCompare(screen.controller, "offline", true, 5000)
        compare(statValue(page, "completed"), "—")
        compare(statValue(page, "revenue"), "—")
        compare(find("noOrders", page).text, "Données indisponibles")
        tryCompare(page.controller, "syncLoading", false, 5000)
        compare(find("statValue", find("syncCard:setAside", page)).text, "—")
        compare(find("noSetAside", page).text, "Données indisponibles")
        compare(find("syncStatus", page).text, "État de la synchronisation inconnu")
        verify(!find("resendButton", page).enabled)
        const banner = find("offlineBanner")
        verify(banner.visible)
        compare(find("offlineBannerText").text, "Borne injoignable — aucune lecture réussie")
        // Above the section, across it.
        tryCompare(banner, "width", screen.section.width)
        verify(banner.mapToItem(screen, 0, 0).y + banner.height <= screen.section.mapToItem(screen, 0, 0).y + 1)
        verify(find("offlineBadge").visible)

        const run = useRealKiosk()
        fixture.forEach(o => storeIn(run, o))
        refreshMonitoring(page)
        tryCompare(screen.controller, "offline", false, 5000)
        compare(statValue(page, "completed"), "1")
        verify(!banner.visible)
        verify(!find("offlineBadge").visible)
        verify(!find("noOrders", page).visible)

        TestSupport.useManualClock(at(5))
        TestSupport.stopRealKiosk(realKiosk)
        realKiosk = null
        refreshMonitoring(page)
        tryCompare(screen.controller, "offline", true, 5000)
        tryCompare(banner, "visible", true)
        compare(find("offlineBannerText").text, "Borne injoignable — dernière lecture 12:00")
        compare(find("offlineBadgeText").text, "Hors ligne")
        compare(statValue(page, "completed"), "1")
        verify(page.controller.stale)
        verify(find("orderRow:order_1003", page))

        const again = useRealKiosk()
        fixture.slice(0, 1).forEach(o => storeIn(again, o))
        refreshMonitoring(page)
        tryCompare(screen.controller, "offline", false, 5000)
        tryCompare(banner, "visible", false)
        compare(statValue(page, "open"), "1")
        compare(statValue(page, "completed"), "0")
    }

    // Every section that reads the kiosk tells the frame: the menu's read
    // that the kiosk does not answer shows the banner too.
    function test_bannerFollowsEverySection() {
        usePlace("down")
        openFrame()
        tryCompare(screen.controller, "offline", true, 5000)
        click(find("railItem:4"))
        tryCompare(screen.section, "objectName", "restaurantManagementScreen")
        verify(find("offlineBanner").visible, "the kiosk's state stays while the accounts show")
        const run = useRealKiosk()
        click(find("railItem:0"))
        tryCompare(screen.controller, "offline", false, 5000)
        verify(!find("offlineBanner").visible)
        TestSupport.stopRealKiosk(realKiosk)
        realKiosk = null
        click(find("railItem:1"))
        tryCompare(screen.section, "objectName", "menuManagementScreen")
        tryCompare(screen.controller, "offline", true, 5000)
        verify(find("offlineBanner").visible)
        compare(find("offlineBannerText").text, "Borne injoignable — dernière lecture 12:00")
    }

    // ------------------------------------------------------------- accounts

    // The accounts page on the runner's own accounts: a device never given
    // a kiosk (tst_staff_accounts.qml has the kiosk's).
    function openAccounts() {
        withoutKiosk()
        screen = createTemporaryObject(accountsComponent, testCase)
        verify(screen)
        tryCompare(screen.controller, "loading", false)
        waitForItemPolished(screen)
        return screen
    }
    function userRow(name) {
        return findByName(screen, "userRow:" + name)
    }
    // Fills the dialog and saves. `fields`: username, email, password,
    // role (an entry index), restaurant; absent fields are left as they are.
    function fillAndSave(fields) {
        const dialog = screen.userDialog
        tryCompare(dialog, "opened", true)
        const put = (name, value) => {
            if (value === undefined)
                return
            const field = find(name, dialog.contentItem)
            field.forceActiveFocus()
            field.selectAll()
            if (value === "")
                keyClick(Qt.Key_Delete)
            else
                field.text = value
        }
        put("usernameField", fields.username)
        put("emailField", fields.email)
        put("passwordField", fields.password)
        put("restaurantField", fields.restaurant)
        if (fields.role !== undefined)
            find("roleBox", dialog.contentItem).currentIndex = fields.role
        click(find("saveButton", dialog.footer))
    }

    // A new account: names taken without surrounding spaces, the chosen
    // role, active, and it signs in.
    function test_createAccount() {
        TestSupport.sql("DELETE FROM users WHERE username = 'sam.k'")
        openAccounts()
        click(find("newUserButton"))
        const dialog = screen.userDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Nouvel Utilisateur")
        compare(find("passwordLabel", dialog.contentItem).text, "Mot de passe")
        compare(find("roleBox", dialog.contentItem).currentText, "Gestionnaire Restaurant")
        fillAndSave({ username: "  sam.k  ", email: " sam.k@example.test ", password: " pw 1 2 3 ",
                      role: 2, restaurant: "" })
        tryCompare(dialog, "visible", false)
        compare(find("messageText").text, "Utilisateur enregistré")

        const row = find("userRow:sam.k")
        compare(find("userEmail", row).text, "sam.k@example.test")
        compare(find("chipText", find("roleChip", row)).text, "Cuisine")
        compare(find("chipText", find("statusChip", row)).text, "Actif")
        compare(find("userRestaurant", row).text, "-")
        const stored = TestSupport.sql("SELECT id, username, restaurant_id, is_active FROM users WHERE username = 'sam.k'")
        compare(stored.length, 1)
        verify(/^user_\d+$/.test(stored[0].id), stored[0].id)
        compare(stored[0].restaurant_id, undefined)
        // The password is taken as typed, spaces included.
        verify(TestSupport.signIn("sam.k", " pw 1 2 3 "))
        verify(!TestSupport.signIn("sam.k", "pw 1 2 3"))
    }

    // Editing with the password field left empty keeps the password; a
    // typed one replaces it. The edit keeps the account's active state.
    function test_editKeepsPassword() {
        TestSupport.putAccount("nadia", "kitchen", "first-pass")
        TestSupport.sql("UPDATE users SET restaurant_id = 'restaurant_1' WHERE username = 'nadia'")
        openAccounts()
        click(find("editButton", find("userRow:nadia")))
        const dialog = screen.userDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Modifier Utilisateur")
        compare(find("usernameField", dialog.contentItem).text, "nadia")
        compare(find("emailField", dialog.contentItem).text, "nadia@test.invalid")
        compare(find("passwordField", dialog.contentItem).text, "")
        compare(find("passwordLabel", dialog.contentItem).text, "Nouveau mot de passe (optionnel)")
        compare(find("roleBox", dialog.contentItem).currentText, "Personnel Cuisine")
        compare(find("restaurantField", dialog.contentItem).text, "restaurant_1")

        fillAndSave({ username: " nadia.b ", email: "nadia.b@example.test", role: 1 })
        tryCompare(dialog, "visible", false)
        const row = find("userRow:nadia.b")
        compare(find("userEmail", row).text, "nadia.b@example.test")
        compare(find("chipText", find("roleChip", row)).text, "Restaurant")
        verify(TestSupport.signIn("nadia.b", "first-pass"), "the old password still signs in")

        click(find("editButton", find("userRow:nadia.b")))
        tryCompare(dialog, "opened", true)
        fillAndSave({ password: "second-pass" })
        tryCompare(dialog, "visible", false)
        verify(!TestSupport.signIn("nadia.b", "first-pass"))
        verify(TestSupport.signIn("nadia.b", "second-pass"))
        TestSupport.sql("DELETE FROM users WHERE username = 'nadia.b'")
    }

    // What the form refuses, said under the field; nothing is saved and the
    // dialog stays open.
    function test_formMessages_data() {
        return [
            { tag: "no user name", username: "", email: "a@b.test", password: "long-pass",
              field: "usernameError", message: "Veuillez saisir un nom d'utilisateur" },
            { tag: "user name of spaces", username: "   ", email: "a@b.test", password: "long-pass",
              field: "usernameError", message: "Veuillez saisir un nom d'utilisateur" },
            { tag: "no e-mail", username: "newbie", email: "", password: "long-pass",
              field: "emailError", message: "Veuillez saisir un email" },
            { tag: "not an e-mail", username: "newbie", email: "newbie.example.test", password: "long-pass",
              field: "emailError", message: "Email invalide" },
            { tag: "no password for a new account", username: "newbie", email: "a@b.test", password: "",
              field: "passwordError", message: "Veuillez saisir un mot de passe" },
            { tag: "password of 7 characters", username: "newbie", email: "a@b.test", password: "seven77",
              field: "passwordError", message: "Au moins 8 caractères" },
            { tag: "user name used (after trimming)", username: " boss ", email: "a@b.test", password: "long-pass",
              field: "usernameError", message: "Ce nom d'utilisateur est déjà utilisé" },
            { tag: "e-mail used", username: "newbie", email: "boss@test.invalid", password: "long-pass",
              field: "emailError", message: "Cet email est déjà utilisé" }
        ]
    }
    function test_formMessages(data) {
        openAccounts()
        const before = TestSupport.sql("SELECT COUNT(*) AS n FROM users")[0].n
        click(find("newUserButton"))
        fillAndSave({ username: data.username, email: data.email, password: data.password })
        const dialog = screen.userDialog
        compare(find(data.field, dialog.contentItem).text, data.message)
        verify(find(data.field, dialog.contentItem).visible)
        verify(dialog.opened, "the dialog stays open")
        compare(TestSupport.sql("SELECT COUNT(*) AS n FROM users")[0].n, before)
        // Typing in the field clears its message.
        const fieldName = data.field.replace("Error", "Field")
        const field = find(fieldName, dialog.contentItem)
        field.forceActiveFocus()
        keyClick(Qt.Key_X)
        compare(find(data.field, dialog.contentItem).text, "")
        click(find("cancelButton", dialog.footer))
        tryCompare(dialog, "visible", false)
    }

    // A password given, new or changed, has at least 8 characters (as
    // typed: spaces and accented letters count one each); an edited account
    // whose field is left empty keeps its own. Refused: said under the
    // field, the dialog stays open, nothing changes.
    function test_passwordLength_data() {
        return [
            { tag: "new, 7 characters", editing: false, password: "1234567", accepted: false },
            { tag: "new, 8 characters", editing: false, password: "12345678", accepted: true },
            { tag: "new, 8 with spaces", editing: false, password: " 12 45 7", accepted: true },
            { tag: "new, 7 accented letters", editing: false, password: "éèêëàâä", accepted: false },
            { tag: "new, 8 accented letters", editing: false, password: "éèêëàâäç", accepted: true },
            { tag: "edited, 3 characters", editing: true, password: "abc", accepted: false },
            { tag: "edited, 7 characters", editing: true, password: "new-pas", accepted: false },
            { tag: "edited, 8 characters", editing: true, password: "new-pass", accepted: true },
            { tag: "edited, left empty", editing: true, password: "", accepted: true }
        ]
    }
    function test_passwordLength(data) {
        TestSupport.sql("DELETE FROM users WHERE username = 'pat'")
        if (data.editing)
            TestSupport.putAccount("pat", "kitchen", "old-password")
        openAccounts()
        if (data.editing)
            click(find("editButton", find("userRow:pat")))
        else
            click(find("newUserButton"))
        const dialog = screen.userDialog
        if (data.editing)
            fillAndSave({ password: data.password })
        else
            fillAndSave({ username: "pat", email: "pat@example.test", password: data.password })
        const message = find("passwordError", dialog.contentItem)
        if (data.accepted) {
            tryCompare(dialog, "visible", false)
            const kept = data.editing && data.password === ""
            verify(TestSupport.signIn("pat", kept ? "old-password" : data.password))
            compare(TestSupport.signIn("pat", "old-password"), data.editing && kept)
        } else {
            compare(message.text, "Au moins 8 caractères")
            verify(message.visible)
            verify(dialog.opened, "the dialog stays open")
            if (data.editing)
                verify(TestSupport.signIn("pat", "old-password"), "the password is unchanged")
            else
                compare(TestSupport.sql("SELECT COUNT(*) AS n FROM users WHERE username = 'pat'")[0].n, 0)
            click(find("cancelButton", dialog.footer))
            tryCompare(dialog, "visible", false)
        }
        TestSupport.sql("DELETE FROM users WHERE username = 'pat'")
    }

    // Each role's chip text and colour.
    function test_roleChips_data() {
        return [
            { tag: "admin", role: "admin", text: "Admin", color: AppTheme.red },
            { tag: "restaurant", role: "restaurant", text: "Restaurant", color: Qt.color("#3182CE") },
            { tag: "kitchen", role: "kitchen", text: "Cuisine", color: AppTheme.success },
            { tag: "kiosk", role: "kiosk", text: "Kiosk", color: AppTheme.warning }
        ]
    }
    function test_roleChips(data) {
        TestSupport.putAccount("chip_" + data.role, data.role, "pw")
        openAccounts()
        const chip = find("roleChip", find("userRow:chip_" + data.role))
        compare(find("chipText", chip).text, data.text)
        compare(find("chipText", chip).parent.color, data.color)
        TestSupport.sql("DELETE FROM users WHERE username = ?", ["chip_" + data.role])
    }

    // The status button switches an account off and on; an inactive
    // account cannot sign in. The signed-in administrator cannot switch
    // itself off, nor can the last active administrator be.
    function test_statusButton() {
        TestSupport.putAccount("cook", "kitchen", "cook-pass")
        verify(TestSupport.signIn("boss", "boss-pass"))
        openAccounts()
        let row = find("userRow:cook")
        click(find("statusButton", row))
        tryCompare(find("chipText", find("statusChip", find("userRow:cook"))), "text", "Inactif")
        compare(find("messageText").text, "Compte désactivé")
        verify(!TestSupport.signIn("cook", "cook-pass"))

        click(find("statusButton", find("userRow:cook")))
        tryCompare(find("chipText", find("statusChip", find("userRow:cook"))), "text", "Actif")
        verify(TestSupport.signIn("cook", "cook-pass"))

        // Signed in as boss: boss stays active.
        verify(TestSupport.signIn("boss", "boss-pass"))
        screen.controller.loadUsers()
        click(find("statusButton", find("userRow:boss")))
        compare(find("messageText").text, "Vous ne pouvez pas désactiver votre propre compte")
        compare(find("chipText", find("statusChip", find("userRow:boss"))).text, "Actif")

        // The last active administrator, switched off by another account.
        TestSupport.sql("UPDATE users SET is_active = 0 WHERE role = 'admin' AND username <> 'boss'")
        TestSupport.signOut()
        screen.controller.loadUsers()
        click(find("statusButton", find("userRow:boss")))
        compare(find("messageText").text, "Le dernier administrateur actif ne peut pas être désactivé")
        verify(TestSupport.signIn("boss", "boss-pass"))
        TestSupport.sql("UPDATE users SET is_active = 1 WHERE role = 'admin'")
        TestSupport.sql("DELETE FROM users WHERE username = 'cook'")
    }
}
