import QtQuick
import QtTest
import Velmo
import TestSupport

// The staff sign-in page against the real account service on the runner's
// database (a device never given a kiosk): what is sent, where each account
// lands, the refusals and their messages, and sign-out from a staff page
// back to the sign-in page.
TestCase {
    id: testCase
    name: "Login"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    property var router: null
    property var screen: null

    Component {
        id: routerComponent
        Router {}
    }
    Component {
        id: screenComponent
        LoginScreen { anchors.fill: parent }
    }
    Component {
        id: viewComponent
        RouterView { anchors.fill: parent }
    }
    SignalSpy {
        id: requestSpy
        signalName: "requestStarted"
    }

    function initTestCase() {
        TestSupport.putAccount("admin", "admin", "admin-pass")
        TestSupport.putAccount("restaurant", "restaurant", "gérant 2")
        TestSupport.putAccount("cuisine", "kitchen", "cuisine-pass")
        TestSupport.putAccount("kiosk", "kiosk", "kiosk-pass")
        TestSupport.putAccount("ancien", "kitchen", "ancien-pass", false)
        // A password with spaces inside and around it.
        TestSupport.putAccount("espace", "kitchen", " mot de passe ")
    }

    function init() {
        TestSupport.setEnv("DEVICE_ROLE", "kitchen")
        TestSupport.signOut()
        // A device never given a kiosk signs in on its own accounts
        // (tst_staff_accounts.qml signs in through a kiosk).
        TestSupport.removeSetting("kiosk/address")
        HttpClientService.kioskIp = ""
    }

    function cleanupTestCase() {
        TestSupport.signOut()
        TestSupport.unsetEnv("DEVICE_ROLE")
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

    // The sign-in page on a router standing at "/login".
    function open() {
        router = createTemporaryObject(routerComponent, testCase)
        router.go("/login")
        compare(router.location, "/login")
        screen = createTemporaryObject(screenComponent, testCase, { router: router })
        verify(screen)
        requestSpy.target = screen.controller
        requestSpy.clear()
        waitForItemPolished(screen)
        return screen
    }

    // Fills the fields and signs in by `how`: "button", "enter in name" or
    // "enter in password".
    function submit(name, password, how) {
        const nameField = find(screen, "usernameField")
        const passwordField = find(screen, "passwordField")
        nameField.text = name
        passwordField.text = password
        if (how === "button") {
            mouseClick(find(screen, "loginButton"))
        } else {
            const field = how === "enter in name" ? nameField : passwordField
            field.forceActiveFocus()
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_Return)
        }
    }

    function test_signIn_data() {
        const wrong = "Nom d'utilisateur ou mot de passe incorrect"
        const refused = "Ce compte ne peut pas être utilisé sur cet appareil"
        return [
            { tag: "trimmed name", name: "  cuisine \t", password: "cuisine-pass",
              how: "button", sent: "cuisine", route: "/kitchen" },
            { tag: "password with spaces as typed", name: "espace", password: " mot de passe ",
              how: "enter in password", sent: "espace", route: "/kitchen" },
            { tag: "password is not trimmed", name: "espace", password: "mot de passe",
              how: "button", sent: "espace", message: wrong },
            { tag: "wrong password", name: "cuisine", password: "cuisine-pass ",
              how: "enter in name", sent: "cuisine", message: wrong },
            { tag: "name is exact", name: "Cuisine", password: "cuisine-pass",
              how: "button", sent: "Cuisine", message: wrong },
            { tag: "unknown account", name: "personne", password: "cuisine-pass",
              how: "button", sent: "personne", message: wrong },
            { tag: "inactive account", name: "ancien", password: "ancien-pass",
              how: "button", sent: "ancien", message: wrong },
            { tag: "admin by Enter in the name", name: "admin", password: "admin-pass",
              how: "enter in name", sent: "admin", route: "/admin" },
            { tag: "restaurant", name: "restaurant", password: "gérant 2",
              how: "enter in password", sent: "restaurant", route: "/restaurant" },
            // The account's role decides, not the device's.
            { tag: "admin on a restaurant device", device: "restaurant", name: "admin",
              password: "admin-pass", how: "button", sent: "admin", route: "/admin" },
            { tag: "kitchen on an admin device", device: "admin", name: "cuisine",
              password: "cuisine-pass", how: "button", sent: "cuisine", route: "/kitchen" },
            { tag: "kiosk account on a kitchen device", name: "kiosk", password: "kiosk-pass",
              how: "button", sent: "kiosk", message: refused },
            { tag: "kiosk account on another staff device", device: "cashier", name: "kiosk",
              password: "kiosk-pass", how: "enter in password", sent: "kiosk", message: refused },
            { tag: "kiosk account on a kiosk device", device: "kiosk", name: "kiosk",
              password: "kiosk-pass", how: "button", sent: "kiosk", route: "/kiosk" }
        ]
    }

    function test_signIn(data) {
        if (data.device)
            TestSupport.setEnv("DEVICE_ROLE", data.device)
        open()
        submit(data.name, data.password, data.how)
        compare(requestSpy.count, 1)
        compare(requestSpy.signalArguments[0][0], data.sent)
        tryCompare(screen.controller, "loading", false)

        const messageText = findByName(screen, "messageText")
        if (data.route) {
            compare(router.location, data.route)
            compare(TestSupport.signedInUser(), data.name.trim())
            verify(!findByName(screen, "messageBox").visible)
        } else {
            // Refused: still on the sign-in page, nobody signed in, the
            // fields keep what was typed, and the red message says why.
            compare(router.location, "/login")
            compare(TestSupport.signedInUser(), "")
            tryCompare(messageText, "text", data.message)
            const box = findByName(screen, "messageBox")
            tryVerify(() => box.visible)
            verify(Qt.colorEqual(box.color, AppTheme.red))
            compare(find(screen, "usernameField").text, data.name)
            compare(find(screen, "passwordField").text, data.password)
        }
        verify(find(screen, "loginButton").enabled)
    }

    function test_validation_data() {
        const noName = "Veuillez saisir votre nom d'utilisateur"
        const noPassword = "Veuillez saisir votre mot de passe"
        return [
            { tag: "Enter in the password with an empty name", name: "", password: "admin-pass",
              how: "enter in password", nameError: noName, passwordError: "" },
            { tag: "name of spaces", name: "   ", password: "admin-pass",
              how: "button", nameError: noName, passwordError: "" },
            { tag: "Enter in the name with an empty password", name: "admin", password: "",
              how: "enter in name", nameError: "", passwordError: noPassword },
            { tag: "both empty", name: "", password: "",
              how: "button", nameError: noName, passwordError: noPassword }
        ]
    }

    function test_validation(data) {
        open()
        submit(data.name, data.password, data.how)
        // Nothing is sent: no request, no loading, nobody signed in.
        compare(requestSpy.count, 0)
        compare(screen.controller.loading, false)
        compare(TestSupport.signedInUser(), "")
        compare(router.location, "/login")
        const nameError = findByName(screen, "usernameFieldError")
        const passwordError = findByName(screen, "passwordFieldError")
        compare(nameError.visible, data.nameError !== "")
        compare(nameError.text, data.nameError)
        compare(passwordError.visible, data.passwordError !== "")
        compare(passwordError.text, data.passwordError)

        // Fixing the fields and signing in again clears the errors.
        submit("admin", "admin-pass", "button")
        compare(nameError.visible, false)
        compare(passwordError.visible, false)
        tryCompare(router, "location", "/admin")
    }

    function test_buttonDisabledWhileLoading() {
        open()
        const button = find(screen, "loginButton")
        const progress = find(screen, "loginProgress")
        const seen = []
        // While the request runs, the button and Enter send nothing more.
        const onLoading = () => {
            if (!screen.controller.loading)
                return
            seen.push({ enabled: button.enabled, progress: progress.visible,
                        label: findByName(screen, "loginButtonLabel").visible })
            screen._login()
        }
        screen.controller.loadingChanged.connect(onLoading)
        submit("cuisine", "cuisine-pass", "button")
        if (screen.controller.loading)
            mouseClick(button)
        tryCompare(screen.controller, "loading", false)
        screen.controller.loadingChanged.disconnect(onLoading)

        compare(seen.length, 1)
        compare(seen[0].enabled, false)
        compare(seen[0].progress, true)
        compare(seen[0].label, false)
        compare(requestSpy.count, 1)
        compare(router.location, "/kitchen")
        verify(button.enabled)
        verify(!progress.visible)
    }

    function test_databaseFailureIsShown() {
        open()
        TestSupport.sql("ALTER TABLE users RENAME TO users_away")
        submit("admin", "admin-pass", "button")
        tryCompare(screen.controller, "loading", false)
        TestSupport.sql("ALTER TABLE users_away RENAME TO users")
        const text = findByName(screen, "messageText").text
        verify(text.startsWith("Erreur de connexion: "), text)
        verify(text.length > "Erreur de connexion: ".length, text)
        compare(router.location, "/login")
        verify(find(screen, "loginButton").enabled)
    }

    function test_demonstrationPanel() {
        open()
        const panel = find(screen, "demoPanel")
        for (const name of ["admin", "restaurant", "cuisine"])
            compare(find(panel, "demoUser:" + name).text, name)
        // User names only: none of the seeded passwords appears anywhere.
        const texts = []
        const collect = item => {
            if (item.text !== undefined)
                texts.push(String(item.text))
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(panel)
        verify(texts.indexOf("Comptes de démonstration:") >= 0)
        for (const text of texts)
            verify(!/pass|mot de passe/i.test(text), text)
    }

    // Through the router's view: the staff page of the account's role, then
    // its sign-out back to an empty sign-in page.
    function test_signOutReturnsToLogin_data() {
        return [
            { tag: "kitchen", device: "kitchen", name: "cuisine", password: "cuisine-pass",
              route: "/kitchen" },
            { tag: "admin on a kitchen device", device: "kitchen", name: "admin",
              password: "admin-pass", route: "/admin" }
        ]
    }

    function test_signOutReturnsToLogin(data) {
        TestSupport.setEnv("DEVICE_ROLE", data.device)
        router = createTemporaryObject(routerComponent, testCase)
        const view = createTemporaryObject(viewComponent, testCase, { router: router })
        router.start()
        screen = find(view, "loginScreen")
        requestSpy.target = screen.controller
        requestSpy.clear()
        submit(data.name, data.password, "enter in password")
        tryCompare(router, "location", data.route)
        tryVerify(() => view.page && view.page.path === data.route)
        const staffPage = view.page
        compare(find(staffPage, "staffUser").text, data.name)
        // The kitchen display opens the network setup over itself when no
        // kiosk is known: back to the display first.
        if (staffPage.networkSetupShown) {
            mouseClick(find(staffPage, "networkSetupBackButton"))
            tryVerify(() => !staffPage.networkSetupShown)
        }

        // Another staff route leads back to the account's own page.
        router.go(data.route === "/admin" ? "/kitchen" : "/admin")
        compare(router.location, data.route)

        mouseClick(find(staffPage, "signOutButton"))
        compare(TestSupport.signedInUser(), "")
        compare(router.location, "/login")
        const again = find(view, "loginScreen")
        compare(find(again, "usernameField").text, "")
        compare(find(again, "passwordField").text, "")
        // Signed out, the staff route is behind sign-in again.
        router.go(data.route)
        compare(router.location, "/login")
        // The view goes before its router.
        view.destroy()
        wait(0)
    }
}
