import QtQuick
import QtTest
import Velmo
import TestSupport

// The real root component: splash, then the first screen of the role, the
// error page of unknown paths, and the language's direction.
TestCase {
    id: testCase
    name: "App"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    Component {
        id: mainComponent
        Main {}
    }
    Component {
        id: splashComponent
        SplashScreen { width: 1200; height: 800 }
    }

    function init() {
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.setEnv("KIOSK_MODE", "window")
        TestSupport.resetLocale()
    }

    function startMain() {
        const window = createTemporaryObject(mainComponent, testCase)
        verify(window)
        window.visible = true
        return window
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

    function test_splashGivesWayToFirstScreen_data() {
        return [
            { tag: "role absent", role: undefined, path: "/kiosk" },
            { tag: "kiosk", role: "kiosk", path: "/kiosk" },
            { tag: "kitchen", role: "kitchen", path: "/login" },
            { tag: "admin", role: "admin", path: "/login" },
            { tag: "other role", role: "cashier", path: "/login" }
        ]
    }

    function test_splashGivesWayToFirstScreen(data) {
        if (data.role !== undefined)
            TestSupport.setEnv("DEVICE_ROLE", data.role)
        const window = startMain()
        const initializer = window.initializer
        // The splash is what shows first.
        compare(initializer.servicesReady, false)
        const splash = findByName(window.contentItem, "splash")
        verify(splash, "splash shown at start")
        compare(findByName(splash, "splashTitle").text, "Velmo Fast Food")
        compare(findByName(splash, "splashMessage").text, "Initialisation en cours...")

        tryCompare(initializer, "servicesReady", true)
        compare(findByName(window.contentItem, "splash"), null)
        compare(window.router.location, data.path)
        const pageName = data.path === "/kiosk" ? "kioskShell" : "loginScreen"
        tryVerify(() => findByName(window.contentItem, pageName) !== null)
    }

    function test_designCanvasFollowsTheWindow() {
        const window = createTemporaryObject(mainComponent, testCase, { width: 960, height: 540 })
        window.visible = true
        compare(ResponsiveHelper.windowWidth, 960)
        compare(ResponsiveHelper.windowHeight, 540)

        // Half the design canvas: text and widths by the width factor.
        const splash = createTemporaryObject(splashComponent, testCase)
        const title = findByName(splash, "splashTitle")
        compare(title.font.pixelSize, 16)
        compare(findByName(splash, "splashLogo").width, 100)

        window.width = 1920
        window.height = 1080
        tryCompare(ResponsiveHelper, "windowWidth", 1920)
        tryCompare(ResponsiveHelper, "windowHeight", 1080)
        compare(title.font.pixelSize, 32)
        compare(findByName(splash, "splashLogo").height, 200)
    }

    function test_logoAndFallback() {
        const shown = createTemporaryObject(splashComponent, testCase)
        tryCompare(shown, "logoShown", true)
        verify(!findByName(shown, "splashLogoFallback").visible)

        const missing = createTemporaryObject(splashComponent, testCase,
                                              { logoSource: "qrc:/Velmo/assets/images/none.png" })
        tryVerify(() => findByName(missing, "splashLogoFallback").visible)
        const square = findByName(missing, "splashLogoFallback")
        compare(square.color, Qt.color("#FFA500"))
        verify(square.width > 0 && square.height > 0)
    }

    function test_unknownPathShowsErrorPageWhoseActionGoesHome() {
        const window = startMain()
        tryCompare(window.initializer, "servicesReady", true)
        window.router.go("/carte")
        compare(window.router.locationKnown, false)
        let page = null
        tryVerify(() => (page = findByName(window.contentItem, "routeError")) !== null)
        compare(page.path, "/carte")
        const home = findByName(page, "routeErrorHome")
        waitForItemPolished(home)
        mouseClick(home)
        compare(window.router.location, "/kiosk")
        tryVerify(() => findByName(window.contentItem, "kioskShell") !== null)
    }

    function test_languageTranslatesAndMirrors() {
        const window = startMain()
        tryCompare(window.initializer, "servicesReady", true)
        window.router.go("/carte")
        let page = null
        tryVerify(() => (page = findByName(window.contentItem, "routeError")) !== null)
        const title = findByName(page, "routeErrorTitle")
        compare(title.text, "Page introuvable")
        verify(!page.LayoutMirroring.enabled)

        LocaleService.changeLocale("en")
        compare(title.text, "Page not found")
        compare(findByName(page, "routeErrorHome").text, "Home")

        LocaleService.changeLocale("ar")
        compare(title.text, "الصفحة غير موجودة")
        verify(page.LayoutMirroring.enabled, "Arabic lays out right to left")
        compare(Qt.application.layoutDirection, Qt.RightToLeft)

        LocaleService.changeLocale("fr")
        compare(title.text, "Page introuvable")
        verify(!page.LayoutMirroring.enabled)
        compare(Qt.application.layoutDirection, Qt.LeftToRight)
    }
}
