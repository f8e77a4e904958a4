import QtQuick
import QtTest
import Velmo
import TestSupport

// What a customer meets on a 1920 x 1080 kiosk, in the real shell on the
// demo menu's categories and pictures: category names of one size, a picture
// per category, a cart panel that shows five lines and scrolls beyond and
// can be closed, a checkout without an empty band under its buttons, and
// the footer's offline notice only while the kiosk has no network link.
TestCase {
    id: testCase
    name: "KioskLayout"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property string now: "2024-06-01T12:00:00.000"

    Component {
        id: shellComponent
        KioskShell {
            width: testCase.width
            height: testCase.height
        }
    }

    function initTestCase() {
        ResponsiveHelper.windowWidth = width
        ResponsiveHelper.windowHeight = height
    }
    function cleanupTestCase() {
        TestSupport.resetLocale()
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        AppState.clearCart()
    }
    function cleanup() {
        KioskNavigator.closeAllDialogs()
        TestSupport.restoreNetworkLink()
        TestSupport.resetLocale()
        AppState.clearCart()
    }

    // ---- Fixture -----------------------------------------------------------

    // A file of the demo menu's pictures, as the import stores it.
    function demoPicture(name) {
        const url = Qt.resolvedUrl("../../data/demo-menu/images/" + name).toString()
        return decodeURIComponent(url.replace(/^file:\/\//, ""))
    }
    function addCategory(id, names, sortOrder, picture) {
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        [id, names[0], names[1], names[2], picture ? demoPicture(picture) : "", sortOrder,
                         now, now])
    }
    function addProduct(id, categoryId, name, price) {
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                        + "description_en, description_ar, price, image_url, category_id, barcode, "
                        + "is_available, created_at, updated_at) "
                        + "VALUES (?, ?, ?, ?, '', '', '', ?, '', ?, NULL, 1, ?, ?)",
                        [id, name, name, name, price, categoryId, now, now])
    }
    // The demo menu's categories; one more without a picture.
    function seedMenu() {
        addCategory("cat_burgers", ["Burgers", "Burgers", "برغر"], 1, "category-burgers.svg")
        addCategory("cat_sides", ["Accompagnements", "Sides", "أطباق جانبية"], 2, "category-sides.svg")
        addCategory("cat_drinks", ["Boissons", "Drinks", "مشروبات"], 3, "category-drinks.svg")
        addCategory("cat_desserts", ["Desserts", "Desserts", "حلويات"], 4, "category-desserts.svg")
        addCategory("cat_plain", ["Divers", "Other", "متنوع"], 5, "")
        addProduct("prod_classic", "cat_burgers", "Burger classique", 650)
    }

    // ---- Helpers -----------------------------------------------------------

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
    function part(root, name) {
        let item = null
        tryVerify(() => (item = findByName(root, name)) !== null, 3000, name)
        return item
    }
    function tap(item) {
        waitForItemPolished(item)
        mouseClick(item)
    }
    function startMenu() {
        const shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        const home = shell.stack.currentItem
        tryCompare(home, "isLoading", false)
        tap(part(home, "idleStartButton"))
        tryCompare(home, "showIdleScreen", false)
        answerServiceMode("eatIn")
        const content = part(home, "kioskMainContent")
        tryCompare(part(content, "categoryList"), "count", 5)
        waitForItemPolished(part(content, "categoryList"))
        return { shell: shell, home: home, content: content }
    }
    function tileOf(content, id) {
        return part(content, "categoryTile_" + id)
    }
    function topDialog() {
        const dialogs = KioskNavigator._dialogs
        return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
    }
    // Answers the question that starts each order: eat in or take away.
    function answerServiceMode(mode) {
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened
                  && dialog.objectName === "serviceModeDialog", 3000, "the eat-in question")
        mouseClick(findByName(dialog.contentItem, mode === "takeAway" ? "serviceModeTakeAway" : "serviceModeEatIn"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
    }
    // Seven different products in the cart, straight into the visit.
    function fillCart(count) {
        for (let i = 0; i < count; ++i)
            AppState.addToCart({ id: "prod_" + i, nameFr: "Produit " + i, nameEn: "Product " + i,
                                 nameAr: "منتج " + i, price: 100 + i, categoryId: "cat_burgers" }, 1)
    }

    // ---- Tests -------------------------------------------------------------

    function test_categoryNamesOfOneSize_data() {
        return [ { tag: "fr", locale: "fr" }, { tag: "en", locale: "en" }, { tag: "ar", locale: "ar" } ]
    }
    // However long its name, a category is drawn at the size of the others,
    // whole, selected or not.
    function test_categoryNamesOfOneSize(data) {
        seedMenu()
        LocaleService.changeLocale(data.locale)
        const menu = startMenu()
        for (const selected of ["cat_burgers", "cat_sides"]) {
            tap(tileOf(menu.content, selected))
            const sizes = []
            for (const id of ["cat_burgers", "cat_sides", "cat_drinks", "cat_desserts", "cat_plain"]) {
                const label = findByName(tileOf(menu.content, id), "categoryName")
                waitForItemPolished(label)
                sizes.push(label.fontInfo.pixelSize)
                verify(!label.truncated, id + " is shown whole")
                compare(label.lineCount, 1, id + " on one line")
            }
            for (const size of sizes)
                compare(size, sizes[0], "sizes " + sizes.join(", "))
        }
    }

    // Every category shows a picture of its own; one without a picture
    // shows the generic icon.
    function test_categoryPictures() {
        seedMenu()
        const menu = startMenu()
        const sources = []
        for (const id of ["cat_burgers", "cat_sides", "cat_drinks", "cat_desserts"]) {
            const picture = findByName(tileOf(menu.content, id), "categoryPicture")
            tryCompare(picture, "status", Image.Ready, 5000, id)
            verify(picture.visible, id)
            verify(!findByName(tileOf(menu.content, id), "categoryFallbackIcon").visible, id)
            sources.push(picture.source.toString())
        }
        compare(new Set(sources).size, 4, "four different pictures")
        const plain = tileOf(menu.content, "cat_plain")
        verify(!findByName(plain, "categoryPicture").visible)
        verify(findByName(plain, "categoryFallbackIcon").visible)
    }

    // Five lines at least without scrolling, the others a scroll away; the
    // close button closes the panel and keeps the cart.
    function test_cartPanelShowsFiveLinesAndCloses() {
        seedMenu()
        const menu = startMenu()
        fillCart(7)
        tryCompare(part(menu.home, "floatingButtons"), "opacity", 1)
        tap(part(menu.home, "cartButton"))
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened && dialog.objectName === "cartDialog")
        const lines = part(dialog.contentItem, "cartLines")
        waitForItemPolished(lines)
        tryCompare(lines, "count", 7)

        let whole = 0
        for (let i = 0; i < 7; ++i) {
            const line = findByName(lines, "cartItem:prod_" + i)
            if (!line)
                continue
            const top = line.mapToItem(lines, 0, 0).y
            if (top >= 0 && top + line.height <= lines.height + 0.5)
                ++whole
        }
        verify(whole >= 5, whole + " whole lines shown")
        verify(lines.contentHeight > lines.height, "the other lines are a scroll away")
        lines.positionViewAtEnd()
        verify(lines.contentY > 0, "it scrolls")

        const close = part(dialog.contentItem, "cartCloseButton")
        verify(close.width >= 48 && close.height >= 48)
        tap(close)
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(AppState.itemCount, 7)
    }

    // The buttons sit at the screen's margin: no empty band under them.
    function test_checkoutHasNoEmptyBand() {
        seedMenu()
        const menu = startMenu()
        fillCart(2)
        tryCompare(part(menu.home, "floatingButtons"), "opacity", 1)
        tap(part(menu.home, "checkoutButton"))
        tryVerify(() => menu.shell.stack.currentItem.objectName === "checkoutScreen")
        const checkout = menu.shell.stack.currentItem
        const buttons = part(checkout, "checkoutButtons")
        waitForItemPolished(buttons)
        const below = checkout.height - buttons.mapToItem(checkout, 0, buttons.height).y
        const side = buttons.mapToItem(checkout, 0, 0).x
        fuzzyCompare(below, side, 1.5, "the same margin below as at the side")
    }

    function test_offlineOnlyWithoutALink_data() {
        return [
            { tag: "link, fr", link: true, locale: "fr", text: "" },
            { tag: "no link, fr", link: false, locale: "fr", text: "Hors ligne" },
            { tag: "no link, en", link: false, locale: "en", text: "Offline" },
            { tag: "no link, ar", link: false, locale: "ar", text: "غير متصل" }
        ]
    }
    function test_offlineOnlyWithoutALink(data) {
        seedMenu()
        TestSupport.setNetworkLink(data.link)
        compare(Connectivity.hasLink, data.link)
        LocaleService.changeLocale(data.locale)
        const menu = startMenu()
        const indicator = part(menu.home, "offlineIndicator")
        compare(indicator.visible, !data.link)
        if (!data.link)
            compare(part(indicator, "offlineText").text, data.text)

        // The link comes and goes while the menu is shown.
        TestSupport.setNetworkLink(!data.link)
        tryCompare(indicator, "visible", data.link)
    }
}
