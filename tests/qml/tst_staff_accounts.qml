import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// Staff accounts held by the kiosk, as the staff device's screens show
// them, against the in-process fake kiosk on loopback: the sign-in page's
// messages for each answer of the kiosk (and that the kiosk, not this
// device's accounts, decides), the session the kiosk ends at the next
// request, and the administration's devices page with its revocation.
TestCase {
    id: testCase
    name: "StaffAccounts"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    readonly property string kioskHost: "127.0.0.123"
    property var kiosk: null
    property var router: null
    property var view: null
    property var screen: null

    Component {
        id: routerComponent
        Router {}
    }
    Component {
        id: viewComponent
        RouterView { anchors.fill: parent }
    }
    Component {
        id: frameComponent
        AdminDashboardScreen {
            width: testCase.width
            height: testCase.height
        }
    }
    Component {
        id: devicesComponent
        PairedDevicesScreen {
            width: testCase.width
            height: testCase.height
        }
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
        tryVerify(() => (item = findByName(from, name)) !== null, 3000, "no item named " + name)
        return item
    }
    function click(item) {
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        mouseClick(item)
    }
    function requestsTo(method, path) {
        return TestSupport.kioskRequests(kiosk).filter(r => r.method === method && r.path === path)
    }

    function initTestCase() {
        // An account of this device's own with the same name: once the
        // device has a kiosk it is never what signs in.
        TestSupport.putAccount("cuisine", "kitchen", "local-pass")
    }
    function init() {
        TestSupport.setEnv("DEVICE_ROLE", "kitchen")
        TestSupport.signOut()
        kiosk = TestSupport.startFakeKiosk(kioskHost)
        verify(kiosk, "the fake kiosk listens")
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 200, "[]")
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders/open", 200, "[]")
        NetworkDetectionService.useKioskAddress(kioskHost)
        HttpClientService.kioskIp = kioskHost
        // The fake kiosk speaks plain HTTP and asks for no pairing.
        HttpClientService.requirePairing = false
    }
    function cleanup() {
        if (view)
            view.destroy()
        view = null
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        TestSupport.signOut()
        if (kiosk)
            TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        TestSupport.removeSetting("kiosk/address")
        HttpClientService.kioskIp = ""
        HttpClientService.requirePairing = true
    }
    function cleanupTestCase() {
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.sql("DELETE FROM users WHERE username = 'cuisine'")
    }

    // The router's view on the sign-in page.
    function openSignIn() {
        router = createTemporaryObject(routerComponent, testCase)
        view = viewComponent.createObject(testCase, { router: router })
        router.start()
        return find("loginScreen", view)
    }
    function signIn(page, name, password) {
        find("usernameField", page).text = name
        find("passwordField", page).text = password
        click(find("loginButton", page))
        // Signed in, the page goes; refused, it stays and says why.
        tryVerify(() => router.location !== "/login" || (page.controller && !page.controller.loading),
                  5000)
    }

    // What the page says for each answer of the kiosk; only its 200 signs
    // in, as the account it names.
    function test_signInMessages_data() {
        return [
            { tag: "wrong name or password", status: 401,
              body: '{"error": "Wrong user name or password", "reason": "badCredentials"}',
              message: "Nom d'utilisateur ou mot de passe incorrect" },
            { tag: "too many attempts", status: 429, body: '{"error": "Too many attempts"}',
              message: "Trop de tentatives : veuillez patienter une minute avant de réessayer" },
            { tag: "device not paired", status: 401,
              body: '{"error": "Pairing required", "reason": "pairingRequired"}',
              message: "Appairage requis : appairez cet appareil avec la borne (Configuration réseau)" },
            { tag: "kiosk not answering", status: 0, body: "",
              message: "Borne injoignable : connexion impossible pour le moment" },
            { tag: "kiosk's account", status: 200,
              body: '{"id": "user_42", "username": "cuisine", "role": "kitchen"}',
              route: "/kitchen" }
        ]
    }
    function test_signInMessages(data) {
        if (data.status === 0) {
            TestSupport.stopFakeKiosk(kiosk)
            kiosk = null
        } else {
            TestSupport.setKioskAnswer(kiosk, "POST", "/api/auth/signin", data.status, data.body)
        }
        const page = openSignIn()
        // This device's own password for the name: the kiosk decides.
        signIn(page, "cuisine", "local-pass")
        if (kiosk) {
            const sent = requestsTo("POST", "/api/auth/signin")
            compare(sent.length, 1)
            compare(JSON.parse(sent[0].body), { username: "cuisine", password: "local-pass" })
        }
        if (data.route) {
            tryCompare(router, "location", data.route)
            compare(TestSupport.signedInUser(), "cuisine")
            return
        }
        compare(router.location, "/login")
        compare(TestSupport.signedInUser(), "")
        tryCompare(find("messageText", page), "text", data.message)
        const box = find("messageBox", page)
        tryVerify(() => box.visible)
        // The password never shows anywhere on the page.
        const field = find("passwordField", page)
        const texts = []
        const collect = item => {
            // The field itself (and its card's alias of it) holds what was typed.
            if (item.text !== undefined && item !== field && item !== field.parent)
                texts.push(String(item.text))
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(page)
        for (const text of texts)
            verify(text.indexOf("local-pass") < 0, text)
    }

    // The kiosk answers a request of the kitchen's screen "signedOut" (the
    // account was switched off meanwhile): back to the sign-in page, which
    // says why; signing out again is not sent for an account already out.
    function test_sessionEndedByTheKiosk() {
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/auth/signin", 200,
                                   '{"id": "user_42", "username": "cuisine", "role": "kitchen"}')
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/auth/signout", 200, '{"success": true}')
        const page = openSignIn()
        signIn(page, "cuisine", "kiosk-pass")
        tryCompare(router, "location", "/kitchen")
        tryVerify(() => view.page && view.page.path === "/kitchen")

        const gone = '{"error": "Signed out", "reason": "signedOut"}'
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders/open", 401, gone)
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders", 401, gone)
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/orders/changes", 401, gone)
        tryCompare(router, "location", "/login", 15000)
        compare(TestSupport.signedInUser(), "")
        let again = null
        tryVerify(() => (again = findByName(view, "loginScreen")) !== null)
        tryCompare(find("messageText", again), "text",
                   "Session terminée : votre compte a été modifié ou désactivé.")
        const box = find("messageBox", again)
        tryVerify(() => box.visible)
        compare(requestsTo("POST", "/api/auth/signout").length, 0)
    }

    // Sign-out from a staff page frees the account at the kiosk.
    function test_signOutIsSent() {
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/auth/signin", 200,
                                   '{"id": "user_42", "username": "cuisine", "role": "kitchen"}')
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/auth/signout", 200, '{"success": true}')
        const page = openSignIn()
        signIn(page, "cuisine", "kiosk-pass")
        tryVerify(() => view.page && view.page.path === "/kitchen")
        const kitchen = view.page
        if (kitchen.networkSetupShown) {
            click(find("networkSetupBackButton", kitchen))
            tryVerify(() => !kitchen.networkSetupShown)
        }
        click(find("signOutButton", kitchen))
        compare(router.location, "/login")
        tryVerify(() => requestsTo("POST", "/api/auth/signout").length === 1, 5000)
    }

    // ------------------------------------------------------------ devices

    readonly property string twoDevices: JSON.stringify([
        { id: "device_a", name: "Cuisine 1", role: "kitchen", pairedAt: "2026-05-02T09:05:00",
          lastSeen: "2026-05-03T18:42:00" },
        { id: "device_b", name: "Comptoir", role: "counter", pairedAt: "2026-05-04T07:00:00",
          lastSeen: null }
    ])

    function openDevices() {
        screen = createTemporaryObject(devicesComponent, testCase)
        verify(screen)
        tryCompare(screen.controller, "loading", false, 5000)
        waitForItemPolished(screen)
        return screen
    }

    function test_devicesListed() {
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/devices", 200, twoDevices)
        openDevices()
        const first = find("deviceRow:device_a", screen)
        compare(find("deviceName", first).text, "Cuisine 1")
        compare(find("deviceRole", first).text, "Cuisine")
        compare(find("devicePaired", first).text, "02/05/2026 09:05")
        compare(find("deviceLastSeen", first).text, "03/05/2026 18:42")
        const second = find("deviceRow:device_b", screen)
        compare(find("deviceRole", second).text, "Comptoir")
        compare(find("deviceLastSeen", second).text, "Jamais")
        verify(!findByName(screen, "noDevices").visible)
        verify(!find("localDataLabel", screen).visible, "the kiosk's devices")
    }

    // "Révoquer" asks first; "Annuler" sends nothing; confirmed, the kiosk
    // is told and the list is read again.
    function test_revoke() {
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/devices", 200, twoDevices)
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/devices/revoke", 200, '{"success": true}')
        openDevices()
        const dialog = screen.revokeDialog
        click(find("revokeButton", find("deviceRow:device_a", screen)))
        tryCompare(dialog, "opened", true)
        compare(dialog.header.text, "Révoquer « Cuisine 1 » ?")
        click(find("revokeCancelButton", dialog.footer))
        tryCompare(dialog, "visible", false)
        compare(requestsTo("POST", "/api/devices/revoke").length, 0)

        // The kiosk's list once the device is revoked.
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/devices", 200,
                                   JSON.stringify([JSON.parse(twoDevices)[1]]))
        click(find("revokeButton", find("deviceRow:device_a", screen)))
        tryCompare(dialog, "opened", true)
        click(find("revokeConfirmButton", dialog.footer))
        tryVerify(() => requestsTo("POST", "/api/devices/revoke").length === 1, 5000)
        compare(JSON.parse(requestsTo("POST", "/api/devices/revoke")[0].body), { id: "device_a" })
        tryVerify(() => findByName(screen, "deviceRow:device_a") === null, 5000)
        verify(find("deviceRow:device_b", screen))
        tryCompare(find("messageText", screen), "text", "Appareil révoqué : Cuisine 1")
    }

    function test_revokeRefused() {
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/devices", 200, twoDevices)
        TestSupport.setKioskAnswer(kiosk, "POST", "/api/devices/revoke", 403,
                                   '{"error": "Forbidden", "reason": "forbidden"}')
        openDevices()
        click(find("revokeButton", find("deviceRow:device_b", screen)))
        tryCompare(screen.revokeDialog, "opened", true)
        click(find("revokeConfirmButton", screen.revokeDialog.footer))
        tryCompare(find("messageText", screen), "text",
                   "Refusé : cet appareil ne peut pas gérer les appareils", 5000)
        verify(find("deviceRow:device_b", screen))
    }

    function test_devicesUnreachable() {
        TestSupport.stopFakeKiosk(kiosk)
        kiosk = null
        openDevices()
        tryCompare(find("devicesLoadError", screen), "text", "Borne injoignable : appareils inconnus")
        verify(find("devicesLoadError", screen).visible)
        verify(!findByName(screen, "noDevices").visible, "an unknown list is not an empty one")
    }

    // The rail's seventh section is the devices page.
    function test_railSection() {
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/devices", 200, twoDevices)
        TestSupport.setKioskAnswer(kiosk, "GET", "/api/statistics", 200, '{"totalOrders": 0}')
        screen = createTemporaryObject(frameComponent, testCase)
        verify(screen)
        compare(find("railLabel:6", screen).text, "Appareils")
        click(find("railItem:6", screen))
        tryCompare(screen.section, "objectName", "pairedDevicesScreen")
        verify(find("deviceRow:device_a", screen.section))
    }
}
