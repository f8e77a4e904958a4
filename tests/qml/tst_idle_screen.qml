import QtQuick
import QtTest
import Velmo
import TestSupport

// The attract screen as a customer meets it: the start disc, the language
// buttons, touches that must do nothing, and the restaurant's banner
// picture when one is stored.
TestCase {
    id: testCase
    name: "IdleScreen"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    // A file that is not a picture, next to this test.
    readonly property string textFile: Qt.resolvedUrl("../data/images/not-a-picture.txt").toString().replace(/^file:\/\//, "")
    property real savedWindowWidth: 0
    property real savedWindowHeight: 0

    Component {
        id: screenComponent
        IdleScreen {
            width: testCase.width
            height: testCase.height
            languageStartDelayMs: 60
        }
    }

    Component {
        id: startSpyComponent
        SignalSpy {
            signalName: "start"
        }
    }

    function initTestCase() {
        savedWindowWidth = ResponsiveHelper.windowWidth
        savedWindowHeight = ResponsiveHelper.windowHeight
    }

    function init() {
        TestSupport.resetLocale()
        ResponsiveHelper.windowWidth = 1920
        ResponsiveHelper.windowHeight = 1080
    }

    function cleanup() {
        TestSupport.removeSetting("restaurant/banner_image")
        TestSupport.resetLocale()
        ResponsiveHelper.windowWidth = savedWindowWidth
        ResponsiveHelper.windowHeight = savedWindowHeight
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

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        const spy = createTemporaryObject(startSpyComponent, testCase, { target: screen })
        waitForItemPolished(screen)
        return { screen: screen, spy: spy }
    }

    function item(screen, name) {
        const found = findByName(screen, name)
        verify(found, name)
        return found
    }

    // The stored banner picture behind the banner's title, inside the
    // banner, at both kiosk sizes; nothing when none is stored or the file
    // is not a picture.
    function test_bannerPicture_data() {
        return [
            { tag: "stored, 1920 x 1080", stored: "absolute", w: 1920, h: 1080, shown: true },
            { tag: "stored, 1280 x 800", stored: "absolute", w: 1280, h: 800, shown: true },
            { tag: "stored in the data folder by name", stored: "relative", w: 1920, h: 1080, shown: true },
            { tag: "none stored", stored: "", w: 1920, h: 1080, shown: false },
            { tag: "not a picture", stored: "text", w: 1920, h: 1080, shown: false },
            { tag: "file gone", stored: "missing", w: 1280, h: 800, shown: false }
        ]
    }
    function test_bannerPicture(data) {
        const picture = TestSupport.writePicture("idle-banner.png", "PNG", "#2E8B57")
        verify(picture !== "")
        const stored = { absolute: picture, relative: "idle-banner.png", text: textFile,
                         missing: TestSupport.dataFilePath("no-such-banner.png"), "": "" }[data.stored]
        if (data.stored === "text")
            ignoreWarning(/Error decoding: .*not-a-picture\.txt/)
        if (data.stored === "missing")
            ignoreWarning(/Cannot open: .*no-such-banner\.png/)
        TestSupport.putSetting("restaurant/banner_image", stored)
        ResponsiveHelper.windowWidth = data.w
        ResponsiveHelper.windowHeight = data.h
        const screen = createTemporaryObject(screenComponent, testCase, { width: data.w, height: data.h })
        verify(screen)
        const image = item(screen, "idleBannerPicture")
        const banner = item(screen, "idleBanner")
        if (data.shown) {
            compare(String(image.source), "file://" + picture)
            tryCompare(image, "status", Image.Ready)
            verify(image.visible)
            verify(item(screen, "idleBannerShade").visible)
            verify(image.asynchronous, "decoded off the interface's thread")
            // Across the banner, inside its edges, behind its title.
            waitForItemPolished(screen)
            const box = image.mapToItem(banner, 0, 0, image.width, image.height)
            verify(box.x > 0 && box.y > 0, "inside the banner's top-left corner")
            verify(box.x + box.width < banner.width && box.y + box.height < banner.height,
                   "inside its bottom-right corner")
            verify(box.width > banner.width * 0.95 && box.height > banner.height * 0.85, "across the banner")
            compare(image.sourceSize.width, Math.ceil(image.width))
            const title = item(screen, "idleBannerTitle")
            const titleBox = title.mapToItem(banner, 0, 0, title.width, title.height)
            verify(titleBox.y > box.y && titleBox.y + titleBox.height < box.y + box.height)
            compare(title.text, "VELMO FAST FOOD")
        } else {
            if (data.stored === "")
                compare(String(image.source), "")
            else
                tryCompare(image, "status", Image.Error)
            verify(!image.visible)
            verify(!item(screen, "idleBannerShade").visible)
        }
    }

    function test_discStartsAtOnce() {
        const s = makeScreen()
        const disc = item(s.screen, "idleStartButton")
        mouseClick(disc)
        compare(s.spy.count, 1)
        // No second start follows.
        wait(s.screen.languageStartDelayMs * 3)
        compare(s.spy.count, 1)
        compare(LocaleService.currentLocale, "fr")
    }

    function test_otherLanguageChangesTextsThenStarts_data() {
        return [
            { tag: "English", code: "en", order: "ORDER", touch: "Touch to start",
              info: "How to order", infoText: "Touch the button to start",
              tagline: "Delicious • Fast • Fresh", mirrored: false },
            { tag: "Arabic", code: "ar", order: "اطلب", touch: "اضغط للبدء",
              info: "كيفية الطلب", infoText: "اضغط على الزر للبدء",
              tagline: "لذيذ • سريع • طازج", mirrored: true }
        ]
    }

    function test_otherLanguageChangesTextsThenStarts(data) {
        const s = makeScreen()
        compare(item(s.screen, "idleStartTitle").text, "COMMANDER")
        compare(item(s.screen, "idleStartSubtitle").text, "Touchez pour commencer")
        compare(item(s.screen, "idleInfoTitle").text, "Comment commander")
        compare(item(s.screen, "idleInfoText").text, "Touchez le bouton pour commencer")
        compare(item(s.screen, "idleTagline").text, "Délicieux • Rapide • Frais")
        compare(item(s.screen, "idleBannerTitle").text, "VELMO FAST FOOD")

        mouseClick(item(s.screen, "languageButton_" + data.code))
        // At once: the language and every text; the order not yet.
        compare(LocaleService.currentLocale, data.code)
        compare(item(s.screen, "idleStartTitle").text, data.order)
        compare(item(s.screen, "idleStartSubtitle").text, data.touch)
        compare(item(s.screen, "idleInfoTitle").text, data.info)
        compare(item(s.screen, "idleInfoText").text, data.infoText)
        compare(item(s.screen, "idleTagline").text, data.tagline)
        compare(item(s.screen, "idleBannerTitle").text, "VELMO FAST FOOD")
        compare(s.screen.LayoutMirroring.enabled, data.mirrored)
        compare(s.spy.count, 0)

        s.spy.wait(5000)
        compare(s.spy.count, 1)
        compare(LocaleService.currentLocale, data.code)
        wait(s.screen.languageStartDelayMs * 3)
        compare(s.spy.count, 1)
    }

    function test_currentLanguageStartsAfterTheDelayToo() {
        const s = makeScreen()
        mouseClick(item(s.screen, "languageButton_fr"))
        compare(LocaleService.currentLocale, "fr")
        compare(s.spy.count, 0)
        s.spy.wait(5000)
        compare(s.spy.count, 1)
    }

    function test_discDuringTheLanguageDelayStartsOnce() {
        const s = makeScreen()
        s.screen.languageStartDelayMs = 400
        mouseClick(item(s.screen, "languageButton_en"))
        mouseClick(item(s.screen, "idleStartButton"))
        compare(s.spy.count, 1)
        wait(800)
        compare(s.spy.count, 1)
        compare(LocaleService.currentLocale, "en")
    }

    function test_touchesElsewhereDoNothing() {
        const s = makeScreen()
        const screen = s.screen
        const disc = item(screen, "idleStartButton")
        const places = [
            { target: screen, x: 10, y: 10 },                           // background
            { target: screen, x: screen.width - 10, y: screen.height - 10 },
            { target: item(screen, "idleBanner"), x: 40, y: 40 },
            { target: item(screen, "idleInfoBox"), x: 20, y: 20 },
            { target: disc, x: 4, y: 4 },                               // corner outside the disc
            { target: disc, x: disc.width - 4, y: disc.height - 4 }
        ]
        // Between two language buttons.
        const fr = item(screen, "languageButton_fr")
        const en = item(screen, "languageButton_en")
        const gap = fr.mapToItem(screen, fr.width, fr.height / 2)
        const enLeft = en.mapToItem(screen, 0, 0).x
        places.push({ target: screen, x: (gap.x + enLeft) / 2, y: gap.y })

        for (const place of places)
            mouseClick(place.target, place.x, place.y)
        wait(screen.languageStartDelayMs * 3)
        compare(s.spy.count, 0)
        compare(LocaleService.currentLocale, "fr")
    }

    function test_discSizeFollowsTheKioskWidth_data() {
        return [
            { tag: "1024 wide", width: 1024, design: 300 },
            { tag: "1199 wide", width: 1199, design: 300 },
            { tag: "1200 wide", width: 1200, design: 400 },
            { tag: "1920 wide", width: 1920, design: 400 }
        ]
    }

    function test_discSizeFollowsTheKioskWidth(data) {
        ResponsiveHelper.windowWidth = data.width
        ResponsiveHelper.windowHeight = 1080
        const s = makeScreen()
        const disc = item(s.screen, "idleStartButton")
        compare(s.screen.discDesignSize, data.design)
        fuzzyCompare(disc.width, ResponsiveHelper.r(data.design), 0.01)
        compare(disc.height, disc.width)
        // Crossing the threshold resizes the disc in place.
        ResponsiveHelper.windowWidth = data.design === 400 ? 1199 : 1200
        fuzzyCompare(disc.width, ResponsiveHelper.r(data.design === 400 ? 300 : 400), 0.01)
    }

    function test_languageButtons_data() {
        return [
            { tag: "French", code: "fr", flag: "🇫🇷", name: "Français", index: 0 },
            { tag: "English", code: "en", flag: "🇺🇸", name: "English", index: 1 },
            { tag: "Arabic", code: "ar", flag: "🇸🇦", name: "العربية", index: 2 }
        ]
    }

    function test_languageButtons(data) {
        const s = makeScreen()
        const button = item(s.screen, "languageButton_" + data.code)
        compare(item(button, "languageFlag_" + data.code).text, data.flag)
        compare(item(button, "languageName_" + data.code).text, data.name)

        // French, English, Arabic from left to right.
        const buttons = ["fr", "en", "ar"].map(code => item(s.screen, "languageButton_" + code))
        const xs = buttons.map(b => b.mapToItem(s.screen, 0, 0).x)
        verify(xs[0] < xs[1] && xs[1] < xs[2], "left to right: " + xs)

        // Only the current language's button is highlighted.
        const name = item(button, "languageName_" + data.code)
        compare(button.current, data.code === "fr")
        compare(name.font.bold, data.code === "fr")
        LocaleService.changeLocale(data.code)
        compare(button.current, true)
        compare(name.font.bold, true)
        for (const other of buttons) {
            if (other !== button) {
                verify(!other.current)
                verify(!item(other, "languageName_" + other.code).font.bold)
            }
        }
    }

    function test_arabicMirrorsTheLanguageRow() {
        const s = makeScreen()
        LocaleService.changeLocale("ar")
        waitForItemPolished(item(s.screen, "idleLanguageRow"))
        const xs = ["fr", "en", "ar"].map(
                    code => item(s.screen, "languageButton_" + code).mapToItem(s.screen, 0, 0).x)
        verify(xs[0] > xs[1] && xs[1] > xs[2], "right to left: " + xs)
    }

    function test_animatesOnlyWhileShown() {
        const s = makeScreen()
        const screen = s.screen
        const disc = item(screen, "idleStartButton")
        verify(screen.animating)
        const y0 = disc.mapToItem(screen, 0, 0).y
        tryVerify(() => Math.abs(disc.mapToItem(screen, 0, 0).y - y0) > 0.5, 3000, "the disc drifts")

        screen.visible = false
        verify(!screen.animating)
        const stopped = screen.elapsedMs
        wait(300)
        compare(screen.elapsedMs, stopped)

        screen.visible = true
        verify(screen.animating)
        tryVerify(() => screen.elapsedMs > 0, 3000)
    }
}
