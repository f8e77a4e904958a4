import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The scanner dialog as a customer uses it: the time-out state and "Try
// Again", a code typed on the keypad (4 characters do nothing, 5 are handed
// over), a keyboard-emulating scanner's burst, and "Cancel"; its texts in
// the three languages, right to left in Arabic, and no simulated scan
// offered to a customer. Then the checkout's code handling through the
// dialog: a product's code adds one piece, a promotion code gives the
// discount row, an unknown code the red message, each told in the
// customer's language. The scan period is shortened.
TestCase {
    id: testCase
    name: "BarcodeScanner"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    property StackView stack: null
    property var received: []

    Component {
        id: shellComponent
        Item {
            property alias stack: stackView
            property alias messageBar: bar

            width: testCase.width
            height: testCase.height

            StackView {
                id: stackView
                anchors.fill: parent
                initialItem: Rectangle { objectName: "homeStandIn"; color: "white" }
                pushEnter: null
                pushExit: null
                popEnter: null
                popExit: null
            }
            MessageBar {
                id: bar
            }
        }
    }
    Component {
        id: dialogComponent
        BarcodeScannerDialog {
            onBarcodeScanned: (code) => testCase.received.push(code)
        }
    }
    Component {
        id: checkoutComponent
        CheckoutScreen {}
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
    // Parts of the dialogs, which live in the window's overlay.
    function part(name) {
        const found = findByName(stack.Overlay.overlay, name)
        verify(found, "no item named " + name)
        return found
    }
    function shown(name) {
        const found = findByName(stack.Overlay.overlay, name)
        return !!found && found.visible
    }
    function overlayEmpty() {
        return stack.Overlay.overlay.children.length === 0
    }
    function scannerShown() {
        return shown("scannerStatus")
    }
    // The object names of the buttons a customer can touch in the dialog
    // (the keypad's keys aside).
    function touchableButtons(item) {
        let names = []
        if (!item || !item.visible)
            return names
        if (item.toggle !== undefined && item.clicked !== undefined && item.enabled
                && !item.objectName.startsWith("keypad"))
            names.push(item.objectName)
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i)
            names = names.concat(touchableButtons(kids[i]))
        return names.sort()
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        // Buttons that appear move their neighbours and the dialog's height
        // follows its content: let a frame go by so that everything settles.
        if (item.parent)
            waitForItemPolished(item.parent)
        waitForItemPolished(item)
        wait(40)
        mouseClick(item)
    }
    function openDialog() {
        const dialog = KioskNavigator.openDialog(dialogComponent)
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }
    function typeOnKeypad(digits) {
        for (const digit of digits)
            click(part("keypad" + digit))
    }
    function addPromotion(id, code, barcode) {
        const day = 86400000
        const iso = (t) => new Date(t).toISOString().slice(0, 19)
        TestSupport.sql("INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
                        + "is_active, barcode, code, usage_count, created_at, updated_at) "
                        + "VALUES (?, ?, '', 'percentage', 10, ?, ?, 1, ?, ?, 0, ?, ?)",
                        [id, "Promo " + id, iso(Date.now() - day), iso(Date.now() + day), barcode, code,
                         iso(Date.now()), iso(Date.now())])
    }
    function addProduct(id, price, barcode) {
        TestSupport.sql("INSERT OR IGNORE INTO categories (id, name_fr, name_en, name_ar, image_url, "
                        + "sort_order, created_at, updated_at) "
                        + "VALUES ('cat_1', 'Burgers', 'Burgers', 'برغر', '', 1, '2024-01-01', '2024-01-01')")
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
                        + "description_ar, price, image_url, category_id, is_available, barcode, created_at, "
                        + "updated_at) VALUES (?, ?, ?, ?, '', '', '', ?, '', 'cat_1', 1, ?, '2024-01-01', "
                        + "'2024-01-01')",
                        [id, "Produit " + id, "Product " + id, "منتج " + id, price, barcode])
    }

    property int _savedTimeout: 0
    property var _savedCanvas: null

    function initTestCase() {
        _savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = testCase.width
        ResponsiveHelper.windowHeight = testCase.height
        _savedTimeout = BarcodeService.scanTimeout
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = _savedCanvas[0]
        ResponsiveHelper.windowHeight = _savedCanvas[1]
        BarcodeService.scanTimeout = _savedTimeout
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        AppState.clearCart()
        received = []
        BarcodeService.scanTimeout = 10000
        const shell = createTemporaryObject(shellComponent, testCase)
        stack = shell.stack
        KioskNavigator.stack = shell.stack
        KioskNavigator.messageBar = shell.messageBar
    }
    function cleanup() {
        const overlay = stack ? stack.Overlay.overlay : null
        KioskNavigator.closeAllDialogs()
        if (overlay)
            tryVerify(() => overlay.children.length === 0)
        KioskNavigator.stack = null
        KioskNavigator.messageBar = null
        AppState.clearCart()
        AppState.serviceMode = ""
        compare(BarcodeService.scanning, false, "no scan period outlives the dialog")
    }

    function test_scanningStateAndTimeOut() {
        BarcodeService.scanTimeout = 1000
        const dialog = openDialog()
        compare(part("scannerDialogTitle").text, "Scanner un code-barres / QR code")
        compare(part("scannerStatus").text, "Placez le code-barres près du scanner...")
        verify(BarcodeService.scanning)
        verify(shown("scanQrIcon"))
        tryVerify(() => part("scanPicture").scale !== 1, 3000, "the picture pulses")
        verify(!shown("scannerTryAgain"))
        verify(shown("scannerCancel") && shown("scannerEnterCode"))

        tryCompare(part("scannerStatus"), "text", "Délai dépassé - aucun code-barres détecté", 3000)
        compare(part("scannerStatus").color, AppTheme.red)
        verify(shown("scanErrorIcon"))
        compare(part("scanPicture").scale, 1)
        verify(shown("scannerTryAgain") && shown("scannerCancel") && shown("scannerEnterCode"))
        verify(!BarcodeService.scanning)
        verify(dialog.opened, "a time-out does not close the dialog")

        click(part("scannerTryAgain"))
        compare(part("scannerStatus").text, "Placez le code-barres près du scanner...")
        verify(BarcodeService.scanning)
        verify(shown("scanQrIcon") && !shown("scannerTryAgain"))
        // A code after "Try Again" is taken.
        verify(TestSupport.scanWithScanner("1234567890123"))
        compare(received, ["1234567890123"])
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
    }

    // A customer is offered the scan and the code entry only: the simulated
    // scan is for staff, on the hardware settings screen.
    function test_noSimulatedScanForCustomers() {
        BarcodeService.scanTimeout = 500
        const dialog = openDialog()
        compare(touchableButtons(dialog.contentItem), ["scannerCancel", "scannerDialogClose", "scannerEnterCode"])
        verify(!findByName(stack.Overlay.overlay, "scannerTestScan"))
        tryCompare(dialog, "error", true, 3000)
        compare(touchableButtons(dialog.contentItem),
                ["scannerCancel", "scannerDialogClose", "scannerEnterCode", "scannerTryAgain"])
        click(part("scannerEnterCode"))
        tryCompare(part("codeEntryDialog"), "opened", true)
        compare(touchableButtons(part("codeEntryDialog").contentItem), ["codeEntryCancel", "codeEntryConfirm"])
    }

    function test_codeReachesNobodyOnceClosed() {
        const dialog = openDialog()
        verify(TestSupport.scanWithScanner("5449000000996"))
        compare(received, ["5449000000996"])
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
        verify(!BarcodeService.scanning)
        // The service's actions stay installed but reach nobody any more.
        BarcodeService.simulateBarcodeScan()
        compare(received.length, 1)
    }

    // Every text in the customer's language, also when it changes while the
    // dialog is open; right to left in Arabic, the keypad's digits always
    // from left to right.
    function test_textsFollowTheLanguage_data() {
        return [
            { tag: "French", locale: "fr", mirrored: false,
              title: "Scanner un code-barres / QR code", status: "Placez le code-barres près du scanner...",
              timeout: "Délai dépassé - aucun code-barres détecté", tryAgain: "Réessayer",
              cancel: "Annuler", enterCode: "J'ai un code", entryTitle: "Saisir le code",
              prompt: "Saisissez votre code promo à 5 chiffres:", fieldLabel: "Code (5 chiffres)",
              confirm: "Confirmer" },
            { tag: "English", locale: "en", mirrored: false,
              title: "Scan Barcode/QR Code", status: "Place barcode near scanner...",
              timeout: "Scan timeout - no barcode detected", tryAgain: "Try Again",
              cancel: "Cancel", enterCode: "I have a code", entryTitle: "Enter Code",
              prompt: "Enter your 5-digit promotion code:", fieldLabel: "Code (5 digits)",
              confirm: "Confirm" },
            { tag: "Arabic", locale: "ar", mirrored: true,
              title: "مسح الباركود / رمز QR", status: "ضع الباركود بالقرب من الماسح...",
              timeout: "انتهت المهلة - لم يتم اكتشاف أي باركود", tryAgain: "إعادة المحاولة",
              cancel: "إلغاء", enterCode: "لدي رمز", entryTitle: "أدخل الرمز",
              prompt: "أدخل رمز العرض المكوّن من 5 أرقام:", fieldLabel: "الرمز (5 أرقام)",
              confirm: "تأكيد" }
        ]
    }
    function test_textsFollowTheLanguage(data) {
        BarcodeService.scanTimeout = 500
        const dialog = openDialog()
        compare(part("scannerDialogTitle").text, "Scanner un code-barres / QR code")
        LocaleService.changeLocale(data.locale)
        compare(part("scannerDialogTitle").text, data.title)
        compare(part("scannerStatus").text, data.status)
        compare(part("scannerCancel").text, data.cancel)
        compare(part("scannerEnterCode").text, data.enterCode)
        // The close button at the end of the title's line.
        const sceneX = (item) => item.mapToItem(null, 0, 0).x
        waitForItemPolished(part("scannerDialogTitle"))
        compare(sceneX(part("scannerDialogClose")) < sceneX(part("scannerDialogTitle")), data.mirrored)
        compare(sceneX(part("scannerEnterCode")) < sceneX(part("scannerCancel")), data.mirrored)

        tryCompare(part("scannerStatus"), "text", data.timeout, 3000)
        compare(part("scannerTryAgain").text, data.tryAgain)
        // Back in French and again: the time-out follows too.
        LocaleService.changeLocale("fr")
        compare(part("scannerStatus").text, "Délai dépassé - aucun code-barres détecté")
        LocaleService.changeLocale(data.locale)
        compare(part("scannerStatus").text, data.timeout)

        click(part("scannerEnterCode"))
        tryCompare(part("codeEntryDialog"), "opened", true)
        compare(part("codeEntryTitle").text, data.entryTitle)
        compare(part("codeEntryPrompt").text, data.prompt)
        compare(part("codeFieldLabel").text, data.fieldLabel)
        compare(part("codeEntryCancel").text, data.cancel)
        compare(part("codeEntryConfirm").text, data.confirm)
        waitForItemPolished(part("codeKeypad"))
        verify(sceneX(part("keypad1")) < sceneX(part("keypad3")), "digits from left to right")
        compare(sceneX(part("codeEntryConfirm")) < sceneX(part("codeEntryCancel")), data.mirrored)
        typeOnKeypad("10293")
        compare(part("codeField").text, "10293")
        click(part("codeEntryConfirm"))
        compare(received, ["10293"])
    }

    function test_codeEntry_data() {
        return [
            { tag: "4 characters", digits: "1234", delivered: [], closed: false },
            { tag: "5 characters", digits: "12345", delivered: ["12345"], closed: true },
            { tag: "at most 5 characters", digits: "1234567", delivered: ["12345"], closed: true },
            { tag: "erased to 4", digits: "12345<", delivered: [], closed: false }
        ]
    }
    function test_codeEntry(data) {
        const dialog = openDialog()
        click(part("scannerEnterCode"))
        const entry = part("codeEntryDialog")
        tryCompare(entry, "opened", true)
        compare(part("codeEntryTitle").text, "Saisir le code")
        for (const key of data.digits)
            click(part(key === "<" ? "keypadErase" : "keypad" + key))
        click(part("codeEntryConfirm"))
        compare(received, data.delivered)
        if (data.closed) {
            tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
            verify(!shown("codeField"), "the entry closes too")
        } else {
            wait(100)
            verify(entry.opened && dialog.opened, "nothing closes, nothing is shown")
            // "Cancel" closes only the entry.
            click(part("codeEntryCancel"))
            tryCompare(entry, "visible", false)
            verify(dialog.opened)
            verify(BarcodeService.scanning)
        }
    }

    function test_codeTypedOnAKeyboard() {
        const dialog = openDialog()
        click(part("scannerEnterCode"))
        tryCompare(part("codeEntryDialog"), "opened", true)
        // At a person's pace (a fast burst would be a scanner's code).
        for (const key of [Qt.Key_A, Qt.Key_5, Qt.Key_4, Qt.Key_3, Qt.Key_2, Qt.Key_1]) {
            keyClick(key)
            wait(120)
        }
        compare(part("codeField").text, "54321", "digits only")
        keyClick(Qt.Key_Return)
        compare(received, ["54321"])
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
    }

    function test_keyboardScannerBurst() {
        const dialog = openDialog()
        verify(TestSupport.scanWithScanner("5449000000996"))
        compare(received, ["5449000000996"])
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
        // No scan period: the same burst is not a code any more.
        verify(!TestSupport.scanWithScanner("5449000000996"))
        compare(received.length, 1)
    }

    function test_cancelEndsTheScanPeriod() {
        const dialog = openDialog()
        verify(BarcodeService.scanning)
        click(part("scannerCancel"))
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
        verify(!BarcodeService.scanning)
        compare(received, [])
    }

    function test_closeIcon() {
        const dialog = openDialog()
        click(part("scannerDialogClose"))
        tryVerify(() => !scannerShown(), 3000, "the scanner dialog closes")
        compare(received, [])
    }

    // ---- The checkout's codes -------------------------------------------

    function test_checkoutCodes() {
        LocaleService.changeLocale("ar")
        addProduct("burger", 400, "2000123456789")
        addPromotion("promo_summer", "24680", "2999999999999")
        AppState.addToCart({ id: "drink", nameFr: "Boisson", nameEn: "Drink", nameAr: "مشروب",
                             price: 100, categoryId: "cat_1" }, 1)
        // Answered when the order started.
        AppState.serviceMode = "takeAway"
        const screen = KioskNavigator.pushScreen(checkoutComponent)
        verify(screen)
        const bar = KioskNavigator.messageBar

        // A product's code: one piece straight into the cart, told in
        // Arabic with the product's Arabic name.
        click(findByName(screen, "checkoutScan"))
        tryVerify(scannerShown)
        compare(part("scannerDialogTitle").text, "مسح الباركود / رمز QR")
        // No simulated scan at checkout.
        compare(touchableButtons(stack.Overlay.overlay), ["scannerCancel", "scannerDialogClose", "scannerEnterCode"])
        verify(TestSupport.scanWithScanner("2000123456789"))
        compare(AppState.totalItems, 2)
        compare(AppState.totalPrice, 500)
        compare(bar.text, "تم إضافة منتج burger إلى السلة")
        compare(bar.kind, "success")

        // A promotion code typed on the keypad.
        tryVerify(() => overlayEmpty())
        click(findByName(screen, "checkoutScan"))
        tryVerify(scannerShown)
        click(part("scannerEnterCode"))
        tryCompare(part("codeEntryDialog"), "opened", true)
        typeOnKeypad("24680")
        click(part("codeEntryConfirm"))
        compare(bar.text, "تم تطبيق العرض: Promo promo_summer")
        compare(bar.kind, "success")
        compare(AppState.finalTotal, 450)
        const discount = findByName(screen, "checkoutDiscountRow")
        verify(discount && discount.visible, "the discount row is shown")
        // Counted only when an order is stored with it.
        compare(TestSupport.sql("SELECT usage_count FROM promotions WHERE id = 'promo_summer'")[0].usage_count, 0)

        // Nothing matches.
        tryVerify(() => overlayEmpty())
        click(findByName(screen, "checkoutScan"))
        tryVerify(scannerShown)
        verify(TestSupport.scanWithScanner("0000000"))
        compare(bar.text, "لم يتم العثور على أي منتج أو عرض للرمز: 0000000")
        compare(bar.kind, "error")
        compare(AppState.totalItems, 2)
        KioskNavigator.closeScreen(screen)
    }
}
