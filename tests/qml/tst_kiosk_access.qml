import QtQuick
import QtQuick.Window
import QtTest
import Velmo
import TestSupport

// Eating in or taking away, and the accessible mode, on the real kiosk
// screens in windows of a kiosk's sizes, touched as a customer would: the
// question in the three languages, asked once per order (at its start, or
// at checkout when the order started elsewhere) and stored with the order;
// the accessible mode's button, the controls it brings within reach of a
// seated customer (below 40 % of the window's height), the larger targets
// and text, the doubled inactivity period, and its end with the order.
TestCase {
    id: testCase
    name: "KioskAccess"
    when: windowShown
    visible: true
    width: 400
    height: 300

    readonly property string now: "2024-06-01T12:00:00.000"
    property var _savedCanvas: null

    // A kiosk's window of its own size: dialogs open on its overlay.
    Component {
        id: windowComponent
        Window {
            property alias shell: shell
            visible: true

            Item {
                anchors.fill: parent
                LayoutMirroring.enabled: LocaleService.rightToLeft
                LayoutMirroring.childrenInherit: true

                KioskShell {
                    id: shell
                    anchors.fill: parent
                }
            }
        }
    }

    function initTestCase() {
        _savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        TestSupport.sql("CREATE TABLE IF NOT EXISTS audit_log (id TEXT PRIMARY KEY, action TEXT NOT NULL, "
                        + "user_id TEXT NOT NULL, device_id TEXT NOT NULL, details TEXT NOT NULL, "
                        + "timestamp TEXT NOT NULL)")
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = _savedCanvas[0]
        ResponsiveHelper.windowHeight = _savedCanvas[1]
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        AppState.clearCart()
        AppState.serviceMode = ""
        KioskNavigator.accessibleMode = false
        seedMenu()
    }
    function cleanup() {
        KioskNavigator.closeAllDialogs()
        KioskNavigator.accessibleMode = false
        AppState.clearCart()
        AppState.serviceMode = ""
        TestSupport.resetLocale()
    }

    // ---- Fixture -----------------------------------------------------------

    function addCategory(id, names, sortOrder) {
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, '', ?, ?, ?)",
                        [id, names[0], names[1], names[2], sortOrder, now, now])
    }
    function addProduct(id, categoryId, names, price) {
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                        + "description_en, description_ar, price, image_url, category_id, barcode, "
                        + "is_available, created_at, updated_at) "
                        + "VALUES (?, ?, ?, ?, 'Pain brioché, cheddar', 'Brioche bun, cheddar', 'خبز بريوش', "
                        + "?, '', ?, NULL, 1, ?, ?)",
                        [id, names[0], names[1], names[2], price, categoryId, now, now])
    }
    function seedMenu() {
        addCategory("cat_burgers", ["Burgers", "Burgers", "برغر"], 1)
        addCategory("cat_sides", ["Accompagnements", "Sides", "أطباق جانبية"], 2)
        addCategory("cat_drinks", ["Boissons", "Drinks", "مشروبات"], 3)
        addProduct("prod_classic", "cat_burgers", ["Burger classique", "Classic burger", "برغر كلاسيكي"], 450)
        addProduct("prod_double", "cat_burgers", ["Double burger", "Double burger", "برغر مزدوج"], 650)
        addProduct("prod_chicken", "cat_burgers", ["Burger poulet", "Chicken burger", "برغر دجاج"], 500)
        addProduct("prod_veggie", "cat_burgers", ["Burger végétarien", "Veggie burger", "برغر نباتي"], 480)
    }
    // Straight into the visit, as the product dialog does.
    function putInCart(id, price) {
        verify(AppState.addToCart({ id: id, nameFr: "Produit " + id, nameEn: "Product " + id,
                                    nameAr: "منتج " + id, price: price, categoryId: "cat_burgers" }, 1))
    }

    // ---- Helpers -----------------------------------------------------------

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
    function part(root, name) {
        let item = null
        tryVerify(() => (item = findByName(root, name)) !== null && item.visible, 3000, name)
        return item
    }
    // Positioners lay out on their own polish: the whole line up is laid
    // out before the touch.
    function settle(item) {
        for (let p = item; p; p = p.parent)
            waitForItemPolished(p)
    }
    function tap(item) {
        settle(item)
        mouseClick(item)
    }
    function topDialog() {
        const dialogs = KioskNavigator._dialogs
        return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
    }
    function openedDialog(name) {
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened && dialog.objectName === name,
                  3000, name)
        return dialog
    }
    function questionIsOpen() {
        return KioskNavigator._dialogs.some((d) => d.objectName === "serviceModeDialog")
    }
    // A kiosk in a window of that size, on its attract screen.
    function openKiosk(width, height) {
        ResponsiveHelper.windowWidth = width
        ResponsiveHelper.windowHeight = height
        const window = createTemporaryObject(windowComponent, testCase, { width: width, height: height })
        verify(window)
        const home = window.shell.stack.currentItem
        compare(home.objectName, "kioskHomeScreen")
        tryCompare(home, "isLoading", false)
        const disc = part(home, "idleStartButton")
        tryVerify(() => home.height === height && disc.mapToItem(null, 0, 0).y > 0, 3000, "laid out")
        return { window: window, shell: window.shell, home: home }
    }
    function answer(mode) {
        const question = openedDialog("serviceModeDialog")
        tap(findByName(question.contentItem, mode === "eatIn" ? "serviceModeEatIn" : "serviceModeTakeAway"))
        tryVerify(() => !questionIsOpen())
    }
    // From the attract screen's disc to the menu, the question answered.
    function startOrder(kiosk, mode) {
        tap(part(kiosk.home, "idleStartButton"))
        tryCompare(kiosk.home, "showIdleScreen", false)
        answer(mode || "eatIn")
        const content = part(kiosk.home, "kioskMainContent")
        tryVerify(() => findByName(content, "productCard_prod_classic") !== null)
        waitForItemPolished(part(content, "productGrid"))
        return content
    }
    function openCheckout(kiosk) {
        tap(part(kiosk.home, "checkoutButton"))
        tryVerify(() => kiosk.shell.stack.currentItem.objectName === "checkoutScreen")
        const checkout = kiosk.shell.stack.currentItem
        waitForItemPolished(part(checkout, "checkoutButtons"))
        return checkout
    }
    function placeOrder(kiosk, checkout) {
        tap(part(checkout, "checkoutConfirm"))
        tryVerify(() => kiosk.shell.stack.currentItem.objectName === "orderSuccessScreen", 10000)
        return kiosk.shell.stack.currentItem
    }
    function storedModes() {
        return TestSupport.sql("SELECT service_mode FROM orders ORDER BY created_at").map((row) => row.service_mode)
    }
    // Top and bottom of an item in its window.
    function topOf(item) {
        return item.mapToItem(null, 0, 0).y
    }
    function bottomOf(item) {
        return item.mapToItem(null, 0, item.height).y
    }

    // ---- Eat in or take away -----------------------------------------------

    function test_questionAtTheStart_data() {
        return [
            { tag: "fr, eat in", locale: "fr", mode: "eatIn", title: "Sur place ou à emporter ?",
              eatIn: "Sur place", takeAway: "À emporter" },
            { tag: "en, take away", locale: "en", mode: "takeAway", title: "Eat in or take away?",
              eatIn: "Eat in", takeAway: "Take away" },
            { tag: "ar, take away", locale: "ar", mode: "takeAway", title: "في المطعم أم سفري؟",
              eatIn: "في المطعم", takeAway: "سفري" },
            { tag: "ar, eat in", locale: "ar", mode: "eatIn", title: "في المطعم أم سفري؟",
              eatIn: "في المطعم", takeAway: "سفري" }
        ]
    }
    // The language button starts the order: the question comes first, over
    // the menu; the answer is shown at checkout, which asks nothing, and is
    // stored with the order.
    function test_questionAtTheStart(data) {
        const kiosk = openKiosk(1280, 800)
        tap(part(kiosk.home, "languageButton_" + data.locale))
        tryCompare(kiosk.home, "showIdleScreen", false)
        const question = openedDialog("serviceModeDialog")
        compare(findByName(question.contentItem, "serviceModeTitle").text, data.title)
        compare(findByName(question.contentItem, "serviceModeEatIn").text, data.eatIn)
        compare(findByName(question.contentItem, "serviceModeTakeAway").text, data.takeAway)
        // Only an answer closes it.
        mouseClick(kiosk.window.contentItem, 5, 5)
        verify(question.opened)
        compare(AppState.serviceMode, "")
        answer(data.mode)
        compare(AppState.serviceMode, data.mode)

        putInCart("burger", 450)
        const checkout = openCheckout(kiosk)
        verify(!questionIsOpen(), "not asked twice")
        const chosen = data.mode === "eatIn" ? "checkoutEatIn" : "checkoutTakeAway"
        const other = data.mode === "eatIn" ? "checkoutTakeAway" : "checkoutEatIn"
        verify(part(checkout, chosen).checked)
        verify(!part(checkout, other).checked)
        compare(part(checkout, "checkoutEatIn").text, data.eatIn)
        compare(part(checkout, "checkoutTakeAway").text, data.takeAway)

        placeOrder(kiosk, checkout)
        verify(!questionIsOpen())
        compare(storedModes(), [data.mode])
        compare(AppState.serviceMode, "", "the next order is asked again")
    }

    // An order that did not start from the attract screen (a product
    // scanned there, say) is asked at checkout, over it; the answer can be
    // changed there, and the last one is stored.
    function test_questionAtCheckoutWhenNotAsked() {
        const kiosk = openKiosk(1280, 800)
        kiosk.home.showIdleScreen = false
        tryVerify(() => findByName(kiosk.home, "kioskMainContent") !== null)
        verify(!questionIsOpen())
        putInCart("burger", 450)
        const checkout = openCheckout(kiosk)
        answer("takeAway")
        verify(part(checkout, "checkoutTakeAway").checked)

        tap(part(checkout, "checkoutEatIn"))
        compare(AppState.serviceMode, "eatIn")
        verify(part(checkout, "checkoutEatIn").checked)
        verify(!part(checkout, "checkoutTakeAway").checked)
        verify(!questionIsOpen())
        placeOrder(kiosk, checkout)
        compare(storedModes(), ["eatIn"])
    }

    // Confirming before answering (the question was closed from outside)
    // asks once more, and the order is placed with the answer.
    function test_confirmWithoutAnswerAsksFirst() {
        const kiosk = openKiosk(1280, 800)
        kiosk.home.showIdleScreen = false
        putInCart("burger", 450)
        const checkout = openCheckout(kiosk)
        openedDialog("serviceModeDialog").close()
        tryVerify(() => !questionIsOpen())
        tap(part(checkout, "checkoutConfirm"))
        compare(storedModes(), [])
        answer("takeAway")
        tryVerify(() => kiosk.shell.stack.currentItem.objectName === "orderSuccessScreen", 10000)
        compare(storedModes(), ["takeAway"])
    }

    // The confirmation's "new order" is a new order: asked again, and the
    // customer who walked away leaves the next one a fresh start.
    function test_nextOrdersAreAskedAgain() {
        const kiosk = openKiosk(1280, 800)
        startOrder(kiosk, "takeAway")
        putInCart("burger", 450)
        let success = placeOrder(kiosk, openCheckout(kiosk))
        tap(part(success, "orderSuccessNewOrder"))
        tryCompare(kiosk.shell.stack, "depth", 1)
        compare(kiosk.home.showIdleScreen, false)
        answer("eatIn")

        putInCart("burger", 450)
        success = placeOrder(kiosk, openCheckout(kiosk))
        compare(storedModes(), ["takeAway", "eatIn"])
        success.returnDelayMs = 50
        findByName(success, "orderSuccessTimer").restart()
        tryCompare(kiosk.home, "showIdleScreen", true)
        verify(!questionIsOpen())
        startOrder(kiosk, "eatIn")
    }

    // ---- The accessible mode -----------------------------------------------

    function test_accessibleButton_data() {
        return [
            { tag: "fr", locale: "fr", text: "Mode accessible" },
            { tag: "en", locale: "en", text: "Accessible mode" },
            { tag: "ar", locale: "ar", text: "وضع سهل الوصول" }
        ]
    }
    // On the attract screen and on the menu, in the language shown; each
    // touch turns the mode over, and the one on the attract screen does not
    // start the order.
    function test_accessibleButton(data) {
        const kiosk = openKiosk(1920, 1080)
        LocaleService.changeLocale(data.locale)
        let button = part(kiosk.home, "accessibleModeButton")
        compare(button.text, data.text)
        compare(findByName(button, "accessibleModeText").text, data.text)
        verify(!findByName(button, "accessibleModeOn").visible)
        tap(button)
        verify(KioskNavigator.accessibleMode)
        verify(findByName(button, "accessibleModeOn").visible)
        compare(kiosk.home.showIdleScreen, true)
        tap(button)
        verify(!KioskNavigator.accessibleMode)
        tap(button)

        startOrder(kiosk)
        verify(KioskNavigator.accessibleMode, "kept for the order")
        button = part(findByName(kiosk.home, "menuFooter"), "accessibleModeButton")
        compare(button.text, data.text)
        tap(button)
        verify(!KioskNavigator.accessibleMode)
        tap(button)
        verify(KioskNavigator.accessibleMode)
    }

    function test_controlsWithinReach_data() {
        return [
            { tag: "1920x1080, fr", width: 1920, height: 1080, locale: "fr" },
            { tag: "1920x1080, ar", width: 1920, height: 1080, locale: "ar" },
            { tag: "1080x1920, fr", width: 1080, height: 1920, locale: "fr" },
            { tag: "1280x800, ar", width: 1280, height: 800, locale: "ar" }
        ]
    }
    // Every control of the order lies in the lower 60 % of the window, and
    // inside it: the question, the menu (which without the mode starts
    // higher), the cart panel and the checkout.
    function test_controlsWithinReach(data) {
        const kiosk = openKiosk(data.width, data.height)
        LocaleService.changeLocale(data.locale)
        const reach = data.height * 0.4
        const within = (item, what) => {
            settle(item)
            verify(topOf(item) >= reach - 0.5, what + " starts at " + topOf(item) + ", above " + reach)
            verify(bottomOf(item) <= data.height + 0.5, what + " ends below the window")
        }

        // Without the mode, the menu starts in the upper part.
        let content = startOrder(kiosk)
        verify(topOf(part(content, "categoryTile_cat_burgers")) < reach)
        KioskNavigator.startOver()
        tryCompare(kiosk.home, "showIdleScreen", true)

        tap(part(kiosk.home, "accessibleModeButton"))
        tap(part(kiosk.home, "idleStartButton"))
        const question = openedDialog("serviceModeDialog")
        within(findByName(question.contentItem, "serviceModeEatIn"), "eat in")
        within(findByName(question.contentItem, "serviceModeTakeAway"), "take away")
        answer("eatIn")

        content = part(kiosk.home, "kioskMainContent")
        tryVerify(() => findByName(content, "productCard_prod_classic") !== null)
        putInCart("burger", 450)
        tryCompare(part(kiosk.home, "floatingButtons"), "opacity", 1)
        for (const name of ["categoryTile_cat_burgers", "categoryTile_cat_drinks", "scanButton",
                            "productCard_prod_classic", "productGrid", "cartButton", "checkoutButton",
                            "accessibleModeButton"])
            within(part(kiosk.home, name), name)

        tap(part(kiosk.home, "cartButton"))
        const cart = openedDialog("cartDialog")
        within(cart.contentItem, "the cart panel")
        cart.close()
        tryVerify(() => KioskNavigator.openDialogCount() === 0)

        const checkout = openCheckout(kiosk)
        for (const name of ["checkoutEatIn", "checkoutTakeAway", "checkoutScan", "checkoutModify",
                            "checkoutConfirm"])
            within(part(checkout, name), name)
        // The title bar's way back is out of reach: "Modifier" stands for it.
        verify(!findByName(checkout, "checkoutBack").visible)
    }

    function test_largerTargetsAndText_data() {
        return [
            { tag: "category", name: "categoryTile_cat_burgers", property: "height" },
            { tag: "scan", name: "scanButton", property: "height" },
            { tag: "cart", name: "cartButton", property: "height" },
            { tag: "checkout", name: "checkoutButton", property: "height" },
            { tag: "menu title", name: "menuTitle", property: "font.pixelSize" },
            { tag: "category name", name: "categoryName", property: "font.pixelSize" },
            { tag: "card name", name: "productCardName", property: "font.pixelSize" }
        ]
    }
    // A quarter larger with the mode; secondary text darker.
    function test_largerTargetsAndText(data) {
        const kiosk = openKiosk(1920, 1080)
        startOrder(kiosk)
        putInCart("burger", 450)
        const read = () => {
            const item = part(kiosk.home, data.name)
            waitForItemPolished(item)
            return data.property === "height" ? item.height : item.font.pixelSize
        }
        // The secondary text's lightness, read at once.
        const lightness = () => {
            const color = part(kiosk.home, "selectCategoryText").color
            return color.r + color.g + color.b
        }
        const usual = read()
        const usualLightness = lightness()
        KioskNavigator.accessibleMode = true
        fuzzyCompare(read(), usual * 1.25, 0.5)
        verify(lightness() < usualLightness - 0.3, "darker")
    }

    // The checkout's buttons grow as well.
    function test_largerCheckoutButtons() {
        const kiosk = openKiosk(1920, 1080)
        startOrder(kiosk)
        putInCart("burger", 450)
        const checkout = openCheckout(kiosk)
        const names = ["checkoutConfirm", "checkoutModify", "checkoutEatIn", "checkoutScan"]
        const usual = names.map((name) => part(checkout, name).height)
        KioskNavigator.accessibleMode = true
        for (let i = 0; i < names.length; ++i) {
            const button = part(checkout, names[i])
            tryVerify(() => Math.abs(button.height - usual[i] * 1.25) < 0.5, 3000,
                      names[i] + ": " + button.height + " for " + usual[i])
        }
    }

    // Twice the time before the kiosk gives up on the customer, on the menu,
    // at checkout and on the confirmation; the usual times again without it.
    function test_inactivityDoubled() {
        const kiosk = openKiosk(1280, 800)
        kiosk.home.idleTimeoutMs = 30000
        tap(part(kiosk.home, "accessibleModeButton"))
        startOrder(kiosk)
        const watchdog = kiosk.home.currentState
        compare(watchdog.objectName, "orderingState")
        compare(watchdog.timeoutMs, 60000)
        KioskNavigator.accessibleMode = false
        compare(watchdog.timeoutMs, 30000)
        KioskNavigator.accessibleMode = true

        putInCart("burger", 450)
        const checkout = openCheckout(kiosk)
        checkout.idleTimeoutMs = 40000
        compare(part(checkout, "checkoutIdleTimer").timeoutMs, 80000)

        const success = placeOrder(kiosk, checkout)
        success.returnDelayMs = 5000
        compare(findByName(success, "orderSuccessTimer").interval, 10000)
    }

    // The mode ends with the order, however it ends: the confirmation's
    // time-out, its new order, or a customer who walked away.
    function test_modeEndsWithTheOrder_data() {
        return [
            { tag: "confirmation's time-out", end: "timeout", idle: true },
            { tag: "new order", end: "newOrder", idle: false },
            { tag: "customer gone", end: "inactivity", idle: true }
        ]
    }
    function test_modeEndsWithTheOrder(data) {
        const kiosk = openKiosk(1280, 800)
        tap(part(kiosk.home, "accessibleModeButton"))
        startOrder(kiosk)
        putInCart("burger", 450)
        verify(KioskNavigator.accessibleMode)
        if (data.end === "inactivity") {
            kiosk.home.idleTimeoutMs = 100
            tap(part(kiosk.home, "menuTitle"))
        } else {
            const success = placeOrder(kiosk, openCheckout(kiosk))
            verify(KioskNavigator.accessibleMode, "still on while the customer reads the number")
            if (data.end === "timeout") {
                success.returnDelayMs = 50
                findByName(success, "orderSuccessTimer").restart()
            } else {
                tap(part(success, "orderSuccessNewOrder"))
            }
        }
        tryCompare(kiosk.home, "showIdleScreen", data.idle, 5000)
        tryCompare(kiosk.shell.stack, "depth", 1)
        verify(!KioskNavigator.accessibleMode)
        compare(ResponsiveHelper.accessibleScale, 1)
        compare(ResponsiveHelper.reachTop, 0)
        verify(!AppTheme.highContrast)
        if (!data.idle)
            answer("eatIn")
        verify(!findByName(part(kiosk.home, "accessibleModeButton"), "accessibleModeOn").visible)
    }

    function test_dialogPlaces_data() {
        return [
            { tag: "usual: centred", accessible: false, withinReach: false, top: 90, height: 900 },
            { tag: "usual, scrolling content: centred", accessible: false, withinReach: true, top: 90,
              height: 900 },
            // Its content would not hold in less.
            { tag: "accessible: on the bottom", accessible: true, withinReach: false, top: 1056 - 900,
              height: 900 },
            { tag: "accessible, scrolling content: within reach", accessible: true, withinReach: true,
              top: 432, height: 1056 - 432 }
        ]
    }
    // Where a dialog 900 high on the design canvas opens in a 1920 x 1080
    // window.
    function test_dialogPlaces(data) {
        const kiosk = openKiosk(1920, 1080)
        KioskNavigator.accessibleMode = data.accessible
        const dialog = KioskNavigator.openDialog(tallDialog, { withinReach: data.withinReach })
        tryCompare(dialog, "opened", true)
        fuzzyCompare(dialog.y, data.top, 1)
        fuzzyCompare(dialog.height, data.height, 1)
        fuzzyCompare(dialog.x + dialog.width / 2, 960, 1)
    }
    Component {
        id: tallDialog
        KioskDialog {
            designWidth: 600
            designHeight: 900
        }
    }

    // In the mode dialogs stand on the bottom of the window, no higher
    // than the reach; without it they are centred.
    function test_dialogsStandOnTheBottom() {
        const kiosk = openKiosk(1920, 1080)
        startOrder(kiosk)
        putInCart("burger", 450)
        tap(part(kiosk.home, "cartButton"))
        let cart = openedDialog("cartDialog")
        fuzzyCompare(cart.y + cart.height / 2, 540, 1)
        cart.close()
        tryVerify(() => KioskNavigator.openDialogCount() === 0)

        KioskNavigator.accessibleMode = true
        tap(part(kiosk.home, "cartButton"))
        cart = openedDialog("cartDialog")
        verify(cart.y >= 1080 * 0.4, "top at " + cart.y)
        verify(cart.y + cart.height <= 1080 && cart.y + cart.height > 1080 - 40, "bottom at " + (cart.y + cart.height))
        cart.close()
        tryVerify(() => KioskNavigator.openDialogCount() === 0)

        // The product dialog's choices scroll: it keeps within reach, its
        // close cross and its confirm button too.
        tap(part(part(kiosk.home, "kioskMainContent"), "productCard_prod_classic"))
        const product = openedDialog("productDialog")
        verify(product.y >= 1080 * 0.4, "top at " + product.y)
        for (const name of ["productDialogConfirm", "productDialogClose"]) {
            const control = findByName(product.contentItem, name)
            verify(control, name)
            const top = control.mapToItem(null, 0, 0).y
            verify(top >= 1080 * 0.4 && top + control.height <= 1080, name + " at " + top)
        }
    }
}
