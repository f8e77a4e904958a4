import QtQuick
import QtTest
import Velmo
import TestSupport

// A whole order through the real kiosk screens, as a customer: Arabic from
// the attract screen, a category, a product taken twice, one more in the cart
// panel, checkout, confirmation; then what the database and the audit log
// hold, and the menu again with an empty cart.
TestCase {
    id: testCase
    name: "OrderFlow"
    when: windowShown
    visible: true
    width: 1280
    height: 800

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
        TestSupport.sql("CREATE TABLE IF NOT EXISTS audit_log (id TEXT PRIMARY KEY, action TEXT NOT NULL, "
                        + "user_id TEXT NOT NULL, device_id TEXT NOT NULL, details TEXT NOT NULL, "
                        + "timestamp TEXT NOT NULL)")
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = 1920
        ResponsiveHelper.windowHeight = 1080
        TestSupport.resetLocale()
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        AppState.clearCart()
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
    function part(root, name) {
        let item = null
        tryVerify(() => (item = findByName(root, name)) !== null && item.visible, 5000, name)
        return item
    }
    function tap(item) {
        waitForItemPolished(item)
        mouseClick(item)
    }
    function topDialog() {
        const dialogs = KioskNavigator._dialogs
        return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
    }
    function openedDialog(name) {
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened && dialog.objectName === name,
                  5000, name)
        return dialog
    }

    function test_wholeOrderInArabic() {
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        ["cat_burgers", "Burgers", "Burgers", "برغر", "", 1, now, now])
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        ["cat_drinks", "Boissons", "Drinks", "مشروبات", "", 2, now, now])
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                        + "description_en, description_ar, price, image_url, category_id, is_available, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        ["prod_cola", "Cola", "Cola", "كولا", "Bien frais", "Ice cold", "بارد", 150, "",
                         "cat_drinks", 1, now, now])

        const shell = createTemporaryObject(shellComponent, testCase)
        const home = shell.stack.currentItem
        tryCompare(home, "isLoading", false)

        // The Arabic button: the language changes at once, the menu follows.
        tap(part(home, "languageButton_ar"))
        compare(LocaleService.currentLocale, "ar")
        tryCompare(home, "showIdleScreen", false)
        // The order's first question, in Arabic: take away.
        let question = openedDialog("serviceModeDialog")
        compare(part(question.contentItem, "serviceModeTitle").text, "في المطعم أم سفري؟")
        tap(part(question.contentItem, "serviceModeTakeAway"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        const content = part(home, "kioskMainContent")
        compare(part(home, "welcomeText").text, "مرحباً")

        // A category, then a product taken twice.
        tap(part(content, "categoryTile_cat_drinks"))
        tryCompare(part(content, "menuTitle"), "text", "مشروبات")
        tap(part(content, "productCard_prod_cola"))
        let dialog = openedDialog("productDialog")
        tap(part(dialog.contentItem, "productDialogPlus"))
        compare(part(dialog.contentItem, "productDialogQuantity").text, "2")
        compare(part(dialog.contentItem, "productDialogTotal").text, "300.00 DZD")
        tap(part(dialog.contentItem, "productDialogConfirm"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(part(shell, "messageText").text, "تم إضافة كولا x2 إلى السلة")

        // The cart panel: one more.
        tap(part(home, "cartButton"))
        dialog = openedDialog("cartDialog")
        const line = part(dialog.contentItem, "cartItem:prod_cola")
        tap(part(line, "cartItemPlus"))
        compare(AppState.totalItems, 3)
        compare(part(dialog.contentItem, "cartTotal").text, "450.00 DZD")
        compare(part(dialog.contentItem, "cartOrderButton").text, "اطلب (3 عنصر)")

        // Checkout, then the confirmation.
        tap(part(dialog.contentItem, "cartOrderButton"))
        tryVerify(() => shell.stack.currentItem.objectName === "checkoutScreen")
        const checkout = shell.stack.currentItem
        compare(part(checkout, "checkoutFinalTotal").text, "450.00 DZD")
        // Not asked again: the answer shows.
        verify(part(checkout, "checkoutTakeAway").checked)
        verify(KioskNavigator._dialogs.every((d) => d.objectName !== "serviceModeDialog"))
        const confirm = part(checkout, "checkoutConfirm")
        tap(confirm)
        tap(confirm) // a second touch places no second order
        tryVerify(() => shell.stack.currentItem.objectName === "orderSuccessScreen", 10000)
        const success = shell.stack.currentItem

        const orders = TestSupport.sql("SELECT id, total_price, status, kiosk_id, restaurant_id, service_mode "
                                       + "FROM orders")
        compare(orders.length, 1)
        const order = orders[0]
        verify(/^order_\d{13}$/.test(order.id), order.id)
        compare(order.total_price, 450)
        compare(order.status, "pending")
        compare(order.kiosk_id, "kiosk_1")
        compare(order.restaurant_id, "restaurant_1")
        compare(order.service_mode, "takeAway")
        const lines = TestSupport.sql("SELECT product_id, product_name, product_price, quantity, total_price "
                                      + "FROM order_items WHERE order_id = ?", [order.id])
        compare(lines.length, 1)
        compare(lines[0].product_id, "prod_cola")
        compare(lines[0].product_name, "Cola")
        compare(lines[0].quantity, 3)
        compare(lines[0].total_price, 450)
        const audit = TestSupport.sql("SELECT details FROM audit_log WHERE action = 'orderCreated'")
        compare(audit.length, 1)
        compare(JSON.parse(audit[0].details), { orderId: order.id, totalPrice: 450 })

        // The short number of the day, big, under the screen's own words.
        const numbers = TestSupport.sql("SELECT number FROM orders WHERE id = ?", [order.id])
        verify(numbers[0].number >= 1, JSON.stringify(numbers))
        compare(part(success, "orderSuccessNumber").text, "رقم الطلب:")
        compare(part(success, "orderSuccessBigNumber").text, "N° " + numbers[0].number)
        compare(AppState.itemCount, 0)

        // New order: the menu again, asked again, the cart empty.
        tap(part(success, "orderSuccessNewOrder"))
        tryCompare(shell.stack, "depth", 1)
        compare(shell.stack.currentItem, home)
        question = openedDialog("serviceModeDialog")
        compare(AppState.serviceMode, "")
        tap(part(question.contentItem, "serviceModeEatIn"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(AppState.serviceMode, "eatIn")
        compare(home.showIdleScreen, false)
        tryCompare(findByName(home, "floatingButtons"), "visible", false)
    }

    // A French order taken with the scanner, printed on a receipt printer:
    // a product's code on the menu opens its dialog, a promotion code typed
    // at checkout gives the discount, and the confirmation's number is the
    // one on both tickets, the customer's first.
    function test_scannedOrderIsPrinted() {
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        ["cat_burgers", "Burgers", "Burgers", "برغر", "", 1, now, now])
        TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                        + "description_en, description_ar, price, image_url, category_id, is_available, "
                        + "barcode, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        ["prod_classic", "Burger classique", "Classic burger", "برغر كلاسيكي", "", "", "",
                         450, "", "cat_burgers", 1, "3017620422003", now, now])
        const day = 86400000
        const iso = (t) => new Date(t).toISOString().slice(0, 19)
        TestSupport.sql("INSERT INTO promotions (id, name, description, type, value, start_date, end_date, "
                        + "is_active, barcode, code, usage_count, created_at, updated_at) "
                        + "VALUES ('promo_1', 'Promo midi', '', 'percentage', 10, ?, ?, 1, "
                        + "'2000000000017', '13579', 0, ?, ?)",
                        [iso(Date.now() - day), iso(Date.now() + day), now, now])

        // One printer takes both tickets; its first connection is the
        // initialization's check.
        const printer = TestSupport.startFakePrinter("127.0.81.1")
        verify(printer, "the fake printer listens")
        TestSupport.usePrinters(printer.host, printer.port)
        tryCompare(TestSupport, "printersReady", true, 10000)
        verify(ReceiptService.isInitialized)
        tryCompare(printer, "closedCount", printer.connectionCount)
        printer.clear()

        const shell = createTemporaryObject(shellComponent, testCase)
        const home = shell.stack.currentItem
        tryCompare(home, "isLoading", false)
        tap(part(home, "languageButton_fr"))
        tryCompare(home, "showIdleScreen", false)
        tap(part(openedDialog("serviceModeDialog").contentItem, "serviceModeEatIn"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        const content = part(home, "kioskMainContent")

        // The scanner on the menu: the product's dialog, quantity 2.
        tap(part(content, "scanButton"))
        let dialog = openedDialog("barcodeScannerDialog")
        tryCompare(BarcodeService, "scanning", true)
        verify(TestSupport.scanWithScanner("3017620422003"))
        dialog = openedDialog("productDialog")
        compare(dialog.product.id, "prod_classic")
        tap(part(dialog.contentItem, "productDialogPlus"))
        tap(part(dialog.contentItem, "productDialogConfirm"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(AppState.totalItems, 2)

        // Checkout: the promotion code on the keypad.
        tap(part(home, "checkoutButton"))
        tryVerify(() => shell.stack.currentItem.objectName === "checkoutScreen")
        const checkout = shell.stack.currentItem
        tap(part(checkout, "checkoutScan"))
        dialog = openedDialog("barcodeScannerDialog")
        tap(part(dialog.contentItem, "scannerEnterCode"))
        const entry = openedDialog("codeEntryDialog")
        for (const digit of "13579")
            tap(part(entry.contentItem, "keypad" + digit))
        tap(part(entry.contentItem, "codeEntryConfirm"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(part(shell, "messageText").text, "Promotion appliquée: Promo midi")
        compare(part(checkout, "checkoutDiscountLabel").text, "Remise (Promo midi)")
        compare(part(checkout, "checkoutFinalTotal").text, "810.00 DZD")
        // Typed again: still one use, counted with the order.
        tap(part(checkout, "checkoutScan"))
        dialog = openedDialog("barcodeScannerDialog")
        tap(part(dialog.contentItem, "scannerEnterCode"))
        const again = openedDialog("codeEntryDialog")
        for (const digit of "13579")
            tap(part(again.contentItem, "keypad" + digit))
        tap(part(again.contentItem, "codeEntryConfirm"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(TestSupport.sql("SELECT usage_count FROM promotions")[0].usage_count, 0)

        tap(part(checkout, "checkoutConfirm"))
        tryVerify(() => shell.stack.currentItem.objectName === "orderSuccessScreen", 10000)
        const success = shell.stack.currentItem
        const orders = TestSupport.sql("SELECT id, total_price, number FROM orders")
        compare(orders.length, 1)
        compare(orders[0].total_price, 810)
        const number = orders[0].number
        verify(number >= 1)
        compare(part(success, "orderSuccessBigNumber").text, "N° " + number)
        verify(!findByName(success, "orderSuccessNoTicket").visible, "the ticket was printed")
        compare(TestSupport.sql("SELECT usage_count FROM promotions")[0].usage_count, 1)

        // Both tickets, whole (fed and cut), the customer's first; kitchen
        // tickets kept from earlier orders (placed without a printer) may
        // come before this order's own.
        const ticketOf = (heading) => {
            for (let i = 0; i < printer.connectionCount; ++i) {
                const text = printer.decoded(i)
                if (text.indexOf(heading) >= 0 && text.indexOf("Burger classique") >= 0
                        && text.trim().endsWith("<cut>"))
                    return i
            }
            return -1
        }
        tryVerify(() => ticketOf("COMMANDE CUISINE") >= 0, 10000, "the kitchen ticket of this order")
        verify(ticketOf("TICKET CLIENT") >= 0, "the customer ticket of this order")
        verify(ticketOf("TICKET CLIENT") < ticketOf("COMMANDE CUISINE"), "the customer's first")
        const customer = printer.decoded(ticketOf("TICKET CLIENT"))
        const kitchen = printer.decoded(ticketOf("COMMANDE CUISINE"))
        verify(customer.indexOf("TICKET CLIENT") >= 0, customer)
        verify(customer.indexOf("N° " + number) >= 0, customer)
        verify(customer.indexOf("Burger classique") >= 0, customer)
        verify(customer.indexOf("810.00 DZD") >= 0, customer)
        verify(customer.trim().endsWith("<cut>"), customer)
        verify(kitchen.indexOf("COMMANDE CUISINE") >= 0, kitchen)
        verify(kitchen.indexOf("N° " + number) >= 0, kitchen)
        verify(kitchen.trim().endsWith("<cut>"), kitchen)

        TestSupport.usePrinters("", 0)
        TestSupport.stopFakePrinter(printer)
    }
}
