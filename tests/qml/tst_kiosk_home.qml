import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The kiosk's home screen in its shell, on the runner's database, touched as
// a customer (and a member of staff) would: from the attract screen to the
// menu, products into the cart, the floating buttons, the empty catalogue,
// the hidden access to the hardware settings, the return to the attract
// screen after inactivity, the periodic category reload, the restaurant's
// logo and banner as the administration stores them, and the languages.
// The hidden access asks for the maintenance PIN before the hardware
// settings open (the keypad's own cases are in tst_maintenance_pin.qml).
TestCase {
    id: testCase
    name: "KioskHome"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    // As the program's root does.
    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property string now: "2024-06-01T12:00:00.000"
    readonly property string pin: "602817"

    Component {
        id: shellComponent
        KioskShell {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: loadingSpy
        signalName: "isLoadingChanged"
    }

    function initTestCase() {
        ResponsiveHelper.windowWidth = width
        ResponsiveHelper.windowHeight = height
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = 1920
        ResponsiveHelper.windowHeight = 1080
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        TestSupport.setMaintenancePin(pin)
        AppState.clearCart()
    }
    function cleanup() {
        TestSupport.removeSetting("restaurant/logo_image")
        TestSupport.removeSetting("restaurant/banner_image")
        loadingSpy.target = null
        TestSupport.resetLocale()
        AppState.clearCart()
    }

    // ---- Fixture -----------------------------------------------------------

    function addCategory(id, fr, en, ar, sortOrder) {
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        [id, fr, en, ar, "", sortOrder, now, now])
    }
    function addProduct(id, categoryId, names, descriptions, price) {
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                        + "description_en, description_ar, price, image_url, category_id, barcode, "
                        + "is_available, created_at, updated_at) "
                        + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        [id, names[0], names[1], names[2], descriptions[0], descriptions[1],
                         descriptions[2], price, "", categoryId, null, 1, now, now])
    }
    function seedMenu() {
        // Stored out of their sort order.
        addCategory("cat_drinks", "Boissons", "Drinks", "مشروبات", 2)
        addCategory("cat_burgers", "Burgers", "Burgers", "برغر", 1)
        addProduct("prod_classic", "cat_burgers", ["Burger classique", "Classic burger", "برغر كلاسيكي"],
                   ["Boeuf et cheddar", "Beef and cheddar", "لحم وجبن"], 450)
        addProduct("prod_double", "cat_burgers", ["Double burger", "Double burger", "برغر مزدوج"],
                   ["Deux steaks", "Two patties", "قطعتان"], 650)
        addProduct("prod_cola", "cat_drinks", ["Cola", "Cola", "كولا"],
                   ["Bien frais", "Ice cold", "بارد"], 150)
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
    function startShell() {
        const shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        const home = shell.stack.currentItem
        compare(home.objectName, "kioskHomeScreen")
        tryCompare(home, "isLoading", false)
        return { shell: shell, home: home }
    }
    // Touches the attract screen's start disc.
    function startOrder(home) {
        verify(home.showIdleScreen)
        const disc = part(home, "idleStartButton")
        waitForItemPolished(disc)
        mouseClick(disc)
        tryCompare(home, "showIdleScreen", false)
        answerServiceMode("eatIn")
        const content = part(home, "kioskMainContent")
        waitForItemPolished(content)
        return content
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
    function tap(item) {
        waitForItemPolished(item)
        mouseClick(item)
    }
    // Opens the product's dialog from its card, adds `quantity` pieces.
    function addFromCard(content, productId, quantity) {
        const card = part(content, "productCard_" + productId)
        tap(card)
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened)
        compare(dialog.objectName, "productDialog")
        compare(dialog.product.id, productId)
        for (let i = 1; i < quantity; ++i)
            mouseClick(findByName(dialog.contentItem, "productDialogPlus"))
        mouseClick(findByName(dialog.contentItem, "productDialogConfirm"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
    }
    function selectedTiles(content) {
        const list = part(content, "categoryList")
        const ids = []
        const tiles = list.contentItem.children
        for (let i = 0; i < tiles.length; ++i) {
            const tile = tiles[i]
            if (tile.objectName.startsWith("categoryTile_") && tile.selected)
                ids.push(tile.objectName.substring("categoryTile_".length))
        }
        return ids
    }
    function cardNames(content) {
        const grid = part(content, "productGrid")
        waitForItemPolished(grid)
        const cards = []
        // The cells of the model's rows (cards kept for reuse are not).
        for (let i = 0; i < grid.count; ++i) {
            const cell = grid.itemAtIndex(i)
            const card = cell && cell.children.length > 0 ? cell.children[0] : null
            if (card && card.objectName.startsWith("productCard_"))
                cards.push({ x: cell.x, y: cell.y, name: findByName(card, "productCardName").text })
        }
        // In reading order: from the right in Arabic.
        const rtl = LocaleService.rightToLeft
        cards.sort((a, b) => a.y - b.y || (rtl ? b.x - a.x : a.x - b.x))
        return cards.map(card => card.name)
    }
    function stackTop(shell) {
        return shell.stack.currentItem.objectName
    }
    // The PIN's keypad is open over the home screen, nothing above it yet;
    // the right PIN typed on it opens the hardware settings.
    function passPinKeypad(shell) {
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened, 3000, "the PIN keypad opens")
        compare(dialog.objectName, "maintenancePinDialog")
        compare(shell.stack.depth, 1)
        for (let i = 0; i < pin.length; ++i)
            tap(findByName(dialog.contentItem, "pinKey" + pin[i]))
        compare(stackTop(shell), "hardwareSettingsScreen")
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the keypad closes")
    }
    function closeHardwareSettings(shell, home) {
        tap(part(shell.stack.currentItem, "hardwareSettingsClose"))
        compare(stackTop(shell), "kioskHomeScreen")
        compare(shell.stack.depth, 1)
        tryVerify(() => home.activeFocus, 3000, "the home screen has the keyboard again")
    }

    // ---- Tests -------------------------------------------------------------

    function test_orderFromTheAttractScreen() {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        compare(home.currentState.objectName, "idleState")
        verify(findByName(home, "floatingButtons") === null, "no menu while idle")

        const content = startOrder(home)
        compare(home.currentState.objectName, "orderingState")
        compare(part(home, "welcomeText").text, "Bienvenue")
        compare(part(home, "selectCategoryText").text, "Choisissez une catégorie pour commencer")
        compare(part(home, "offlineText").text, "Hors ligne")
        compare(part(home, "versionText").text, "Velmo Fast Food v1.0")
        compare(part(content, "categoriesTitle").text, "Catégories")

        // The first category in sort order is selected, with its products.
        compare(selectedTiles(content), ["cat_burgers"])
        compare(part(content, "menuTitle").text, "Burgers")
        compare(cardNames(content), ["Burger classique", "Double burger"])
        const classic = part(content, "productCard_prod_classic")
        compare(findByName(classic, "productCardPrice").text, "450.00 DZD")
        compare(findByName(classic, "productCardDescription").text, "Boeuf et cheddar")

        // No cart, no floating buttons.
        const buttons = part(home, "floatingButtons")
        verify(!buttons.visible)

        addFromCard(content, "prod_classic", 2)
        compare(AppState.totalItems, 2)
        compare(part(kiosk.shell, "messageText").text, "Burger classique x2 ajouté au panier")
        tryCompare(buttons, "visible", true)
        compare(part(home, "cartButtonLabel").text, "2")
        compare(part(home, "checkoutButtonLabel").text, "900.00 DZD")

        // A second category, a second line: the cart button counts pieces.
        tap(part(content, "categoryTile_cat_drinks"))
        compare(selectedTiles(content), ["cat_drinks"])
        compare(part(content, "menuTitle").text, "Boissons")
        compare(cardNames(content), ["Cola"])
        addFromCard(content, "prod_cola", 3)
        compare(AppState.itemCount, 2)
        compare(part(home, "cartButtonLabel").text, "5")
        compare(part(home, "checkoutButtonLabel").text, "1350.00 DZD")

        // The cart button opens the cart panel in its dialog.
        tap(part(home, "cartButton"))
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened)
        compare(dialog.objectName, "cartDialog")
        verify(findByName(dialog.contentItem, "cartSummary"))
        dialog.close()
        tryVerify(() => KioskNavigator.openDialogCount() === 0)

        // The checkout button opens checkout above the home screen.
        tap(part(home, "checkoutButton"))
        compare(stackTop(kiosk.shell), "checkoutScreen")
        KioskNavigator.backToHome()
        compare(stackTop(kiosk.shell), "kioskHomeScreen")

        // Emptied, the cart takes the floating buttons away.
        AppState.removeFromCart("prod_classic")
        verify(buttons.visible)
        compare(part(home, "cartButtonLabel").text, "3")
        AppState.clearCart()
        tryCompare(buttons, "visible", false)
    }

    function test_emptyCatalogue_data() {
        return [
            { tag: "fr", locale: "fr", title: "Sélectionnez une catégorie",
              empty: "Aucun produit dans cette catégorie", scan: "Scanner Code-barres",
              notFound: "Aucun produit ni promotion trouvé pour: 1234567890123" },
            { tag: "en", locale: "en", title: "Select a category",
              empty: "No products in this category", scan: "Scan Barcode",
              notFound: "No product or promotion found for: 1234567890123" },
            { tag: "ar", locale: "ar", title: "اختر فئة",
              empty: "لا توجد منتجات في هذه الفئة", scan: "مسح الباركود",
              notFound: "لم يتم العثور على أي منتج أو عرض للرمز: 1234567890123" }
        ]
    }

    function test_emptyCatalogue(data) {
        const kiosk = startShell()
        LocaleService.changeLocale(data.locale)
        const content = startOrder(kiosk.home)
        compare(part(content, "categoryList").count, 0)
        compare(selectedTiles(content), [])
        compare(part(content, "menuTitle").text, data.title)
        const empty = part(content, "noProducts")
        verify(empty.visible)
        compare(empty.text, data.empty)
        verify(!part(content, "productGrid").visible)

        // The scan button is there and can be touched.
        const scan = part(content, "scanButton")
        verify(scan.visible && scan.enabled)
        compare(part(content, "scanButtonLabel").text, data.scan)
        tap(scan)
        compare(kiosk.shell.stack.depth, 1)
        // It opens the scanner dialog, without a simulated scan for the
        // customer; a scanned code finds nothing here.
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened
                        && dialog.objectName === "barcodeScannerDialog")
        verify(!findByName(dialog.contentItem, "scannerTestScan"))
        verify(TestSupport.scanWithScanner("1234567890123"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(part(kiosk.shell, "messageText").text, data.notFound)
    }

    function test_secretTaps_data() {
        return [
            { tag: "idle: five taps", ordering: false, series: [5], opens: true },
            { tag: "idle: four, pause, one", ordering: false, series: [4, 1], opens: false },
            { tag: "idle: four, pause, five", ordering: false, series: [4, 5], opens: true },
            { tag: "ordering: five taps", ordering: true, series: [5], opens: true },
            { tag: "ordering: four, pause, one", ordering: true, series: [4, 1], opens: false },
            { tag: "ordering: four taps", ordering: true, series: [4], opens: false }
        ]
    }

    // Each series but the first starts after the window of the previous one
    // has run out.
    function test_secretTaps(data) {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        if (data.ordering)
            startOrder(home)
        const target = part(home, data.ordering ? "versionTapTarget" : "secretCornerTarget")
        waitForItemPolished(target)
        if (data.series.length > 1)
            home.secretTapWindowMs = 250
        for (let s = 0; s < data.series.length; ++s) {
            if (s > 0)
                tryCompare(home, "secretTapCount", 0)
            for (let i = 0; i < data.series[s]; ++i)
                mouseClick(target)
        }
        if (!data.opens) {
            compare(kiosk.shell.stack.depth, 1)
            compare(KioskNavigator.openDialogCount(), 0)
            return
        }
        passPinKeypad(kiosk.shell)
        compare(stackTop(kiosk.shell), "hardwareSettingsScreen")
        compare(part(kiosk.shell.stack.currentItem, "hardwareSettingsTitle").text, "Configuration Matériel")
        compare(home.secretTapCount, 0)
        closeHardwareSettings(kiosk.shell, home)
        compare(home.showIdleScreen, !data.ordering)
    }

    function test_f12OpensHardwareSettings() {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        tryVerify(() => home.activeFocus, 3000, "the home screen takes the keyboard")

        // Other keys open nothing.
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_F11)
        compare(kiosk.shell.stack.depth, 1)
        compare(KioskNavigator.openDialogCount(), 0)

        // From the attract screen, before any touch.
        keyClick(Qt.Key_F12)
        passPinKeypad(kiosk.shell)
        // Only one settings screen, whatever is pressed on it.
        keyClick(Qt.Key_F12)
        compare(kiosk.shell.stack.depth, 2)
        closeHardwareSettings(kiosk.shell, home)

        // From the menu, also after a dialog has come and gone.
        const content = startOrder(home)
        tap(part(content, "productCard_prod_double"))
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened)
        mouseClick(findByName(dialog.contentItem, "productDialogClose"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        tryVerify(() => home.activeFocus, 3000, "the keyboard comes back to the home screen")
        keyClick(Qt.Key_F12)
        passPinKeypad(kiosk.shell)
        closeHardwareSettings(kiosk.shell, home)
        compare(home.showIdleScreen, false)
    }

    function test_inactivityReturnsToTheAttractScreen() {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        let content = startOrder(home)
        LocaleService.changeLocale("en")
        tap(part(content, "categoryTile_cat_drinks"))
        addFromCard(content, "prod_cola", 2)
        compare(AppState.itemCount, 1)

        // A short period, started by one more touch on the menu.
        home.idleTimeoutMs = 200
        tap(part(content, "menuTitle"))
        tryCompare(home, "showIdleScreen", true, 5000)
        compare(home.currentState.objectName, "idleState")
        compare(AppState.itemCount, 0)
        compare(AppState.hasPromotion, false)
        compare(LocaleService.currentLocale, "fr", "French for the next customer")

        // The next order starts again at the first category.
        home.idleTimeoutMs = 120000
        content = startOrder(home)
        compare(selectedTiles(content), ["cat_burgers"])
        compare(cardNames(content), ["Burger classique", "Double burger"])
        verify(!part(home, "floatingButtons").visible)
    }

    // A customer busy in the cart panel is not taken for gone; the time-out
    // closes the panel once nobody touches anything. Under a checkout the
    // menu's countdown stands still (the checkout has its own).
    function test_touchesInTheCartPanelKeepTheCart() {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        const content = startOrder(home)
        LocaleService.changeLocale("en")
        tap(part(content, "categoryTile_cat_drinks"))
        addFromCard(content, "prod_cola", 2)

        const watchdog = home.currentState
        compare(watchdog.objectName, "orderingState")
        tap(part(home, "checkoutButton"))
        tryCompare(kiosk.shell.stack, "depth", 2)
        verify(!watchdog.running, "no countdown under the checkout")
        tap(part(kiosk.shell.stack.currentItem, "checkoutBack"))
        tryCompare(kiosk.shell.stack, "depth", 1)
        verify(watchdog.running)

        home.idleTimeoutMs = 600
        tap(part(home, "cartButton"))
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened)
        compare(dialog.objectName, "cartDialog")
        const title = part(dialog.contentItem, "cartTitle")
        waitForItemPolished(title)
        // Touches closer together than the period, over more than two periods.
        for (let i = 0; i < 12; ++i) {
            mouseClick(title)
            wait(100)
        }
        compare(home.showIdleScreen, false)
        compare(AppState.totalItems, 2)
        verify(dialog.opened)

        // Nobody touches any more.
        tryCompare(home, "showIdleScreen", true, 5000)
        compare(AppState.itemCount, 0)
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(LocaleService.currentLocale, "fr")
        home.idleTimeoutMs = 120000
        // The panel fades out: let it go with the shell still there.
        const overlay = testCase.Overlay.overlay
        tryVerify(() => overlay.children.length === 0)
    }

    // Cards are reused from one category to the next: a touch where a card
    // is shown opens that card's product, never one shown before.
    function test_touchAfterCategorySwitchOpensTheShownProduct_data() {
        return [
            { tag: "first card of drinks", category: "cat_drinks", cell: 0, product: "prod_cola" },
            { tag: "second card of burgers", category: "cat_burgers", cell: 1, product: "prod_double" }
        ]
    }
    function test_touchAfterCategorySwitchOpensTheShownProduct(data) {
        seedMenu()
        const kiosk = startShell()
        const content = startOrder(kiosk.home)
        // Back and forth, so that cards of the other category were shown.
        tap(part(content, "categoryTile_cat_drinks"))
        tap(part(content, "categoryTile_cat_burgers"))
        tap(part(content, "categoryTile_" + data.category))
        const grid = part(content, "productGrid")
        waitForItemPolished(grid)
        mouseClick(grid, grid.cellWidth * (data.cell + 0.5) - 20, grid.cellHeight / 2)
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened)
        compare(dialog.product.id, data.product)
        KioskNavigator.closeAllDialogs()
        tryVerify(() => testCase.Overlay.overlay.children.length === 0)
    }

    function test_reloadShowsNewCategoryInPlace() {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        loadingSpy.target = home
        const content = startOrder(home)
        tap(part(content, "categoryTile_cat_drinks"))
        const burgers = part(content, "categoryTile_cat_burgers")
        const drinks = part(content, "categoryTile_cat_drinks")
        const cola = part(content, "productCard_prod_cola")

        home.reloadIntervalMs = 50
        addCategory("cat_desserts", "Desserts", "Desserts", "حلويات", 3)
        addProduct("prod_juice", "cat_drinks", ["Jus", "Juice", "عصير"], ["", "", ""], 200)
        const list = part(content, "categoryList")
        tryCompare(list, "count", 3)
        verify(part(content, "categoryTile_cat_desserts"))

        // The tiles and cards on screen are the same items: nothing was
        // rebuilt, the selection stays, the grid gains the new product in
        // place, no busy indicator.
        compare(findByName(content, "categoryTile_cat_burgers"), burgers)
        compare(findByName(content, "categoryTile_cat_drinks"), drinks)
        compare(selectedTiles(content), ["cat_drinks"])
        compare(part(content, "menuTitle").text, "Boissons")
        tryCompare(content, "isLoadingProducts", false)
        tryVerify(() => cardNames(content).length === 2, 3000)
        compare(cardNames(content), ["Cola", "Jus"])
        compare(findByName(content, "productCard_prod_cola"), cola)
        compare(loadingSpy.count, 0)
        verify(!part(home, "categoriesBusy").visible)
        verify(!part(content, "productsBusy").visible)
    }

    // The menu's header shows the stored logo in place of the program's own,
    // and the attract screen the stored banner; a change made while the
    // kiosk runs shows at the menu's next reload and when the attract
    // screen comes back, and so does its removal.
    function test_restaurantPicturesFollowTheStore() {
        seedMenu()
        const logo = TestSupport.writePicture("home-logo.png", "PNG", "#DD6B20")
        const banner = TestSupport.writePicture("home-banner.jpg", "JPEG", "#2B6CB0")
        verify(logo !== "" && banner !== "")
        const kiosk = startShell()
        const home = kiosk.home
        verify(!part(home, "idleBannerPicture").visible, "no banner stored")
        compare(String(part(home, "idleBannerPicture").source), "")

        startOrder(home)
        const stored = part(home, "menuLogo")
        const builtIn = part(home, "menuBuiltInLogo")
        compare(String(stored.source), "")
        verify(!stored.visible)
        verify(builtIn.visible)
        tryCompare(builtIn, "status", Image.Ready)

        // Stored by the administration: taken at the menu's next reload.
        TestSupport.putSetting("restaurant/logo_image", logo)
        TestSupport.putSetting("restaurant/banner_image", banner)
        home.reloadIntervalMs = 50
        tryCompare(stored, "status", Image.Ready, 3000)
        compare(String(stored.source), "file://" + logo)
        verify(stored.visible)
        verify(!builtIn.visible)
        // Beside the welcome, at its start.
        const welcome = part(home, "welcomeText")
        verify(stored.mapToItem(null, stored.width, 0).x <= welcome.mapToItem(null, 0, 0).x)

        // The attract screen shown again: the banner.
        home.reloadIntervalMs = 30000
        KioskNavigator.startOver()
        tryCompare(home, "showIdleScreen", true)
        const picture = part(home, "idleBannerPicture")
        compare(String(picture.source), "file://" + banner)
        tryCompare(picture, "status", Image.Ready)
        verify(picture.visible)

        // Both removed: gone when the screens show again.
        TestSupport.removeSetting("restaurant/logo_image")
        TestSupport.removeSetting("restaurant/banner_image")
        startOrder(home)
        const again = part(home, "menuLogo")
        compare(String(again.source), "")
        verify(!again.visible)
        verify(part(home, "menuBuiltInLogo").visible)
        KioskNavigator.startOver()
        tryCompare(home, "showIdleScreen", true)
        compare(String(part(home, "idleBannerPicture").source), "")
        verify(!part(home, "idleBannerPicture").visible)
    }

    function test_languageChangesTheMenu_data() {
        return [
            { tag: "en", locale: "en", welcome: "Welcome", hint: "Select a category to start",
              categories: "Categories", burgers: "Burgers", drinks: "Drinks", title: "Burgers",
              cards: ["Classic burger", "Double burger"], description: "Beef and cheddar",
              offline: "Offline", scan: "Scan Barcode" },
            { tag: "ar", locale: "ar", welcome: "مرحباً", hint: "اختر فئة للبدء",
              categories: "الفئات", burgers: "برغر", drinks: "مشروبات", title: "برغر",
              cards: ["برغر كلاسيكي", "برغر مزدوج"], description: "لحم وجبن",
              offline: "غير متصل", scan: "مسح الباركود" },
            { tag: "fr", locale: "fr", welcome: "Bienvenue", hint: "Choisissez une catégorie pour commencer",
              categories: "Catégories", burgers: "Burgers", drinks: "Boissons", title: "Burgers",
              cards: ["Burger classique", "Double burger"], description: "Boeuf et cheddar",
              offline: "Hors ligne", scan: "Scanner Code-barres" }
        ]
    }

    // The language changes on the attract screen; everything on the menu
    // follows, and Arabic lays the menu out right to left.
    function test_languageChangesTheMenu(data) {
        seedMenu()
        const kiosk = startShell()
        const home = kiosk.home
        LocaleService.changeLocale(data.locale === "fr" ? "en" : "fr")
        const content = startOrder(home)
        LocaleService.changeLocale(data.locale)

        compare(part(home, "welcomeText").text, data.welcome)
        compare(part(home, "selectCategoryText").text, data.hint)
        compare(part(home, "offlineText").text, data.offline)
        compare(part(content, "categoriesTitle").text, data.categories)
        compare(findByName(part(content, "categoryTile_cat_burgers"), "categoryName").text, data.burgers)
        compare(findByName(part(content, "categoryTile_cat_drinks"), "categoryName").text, data.drinks)
        compare(part(content, "menuTitle").text, data.title)
        compare(cardNames(content), data.cards)
        compare(findByName(part(content, "productCard_prod_classic"), "productCardDescription").text,
                data.description)
        compare(part(content, "scanButtonLabel").text, data.scan)

        const column = part(content, "categoryColumn")
        const columnCentre = column.mapToItem(content, column.width / 2, 0).x
        if (data.locale === "ar")
            verify(columnCentre > content.width / 2, "categories on the right in Arabic")
        else
            verify(columnCentre < content.width / 2, "categories on the left")
    }
}
