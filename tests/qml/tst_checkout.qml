import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// Checkout and the confirmation, opened through the navigator on a screen
// stack with its message bar, on the runner's own database: the summary
// with and without a discount, placing the order (stored, recorded, cart
// emptied, confirmation with the number), a refused store, an empty cart,
// two quick touches, a slow printer, a ticket that did not print, the way
// back, the time-outs (shortened), and what a typed promotion code tells
// the customer in each language.
TestCase {
    id: testCase
    name: "Checkout"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    property StackView stack: null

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
                replaceEnter: null
                replaceExit: null
            }
            MessageBar {
                id: bar
            }
        }
    }
    Component {
        id: cartDialogComponent
        KioskDialog {
            objectName: "cartDialog"
            designWidth: 720
            designHeight: 860
            CartSummary {}
        }
    }

    Component {
        id: checkoutComponent
        CheckoutScreen {}
    }
    Component {
        id: successComponent
        OrderSuccessScreen {}
    }

    function product(id, price) {
        return { id: id, nameFr: "Produit " + id, nameEn: "Product " + id, nameAr: "منتج " + id,
                 descriptionFr: "", descriptionEn: "", descriptionAr: "", price: price,
                 imageUrl: "", categoryId: "cat_1", isAvailable: true }
    }
    function promotionRow(type, value, name) {
        const pad = (n) => String(n).padStart(2, "0")
        const iso = (d) => d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate())
                         + "T" + pad(d.getHours()) + ":" + pad(d.getMinutes()) + ":" + pad(d.getSeconds())
        const now = Date.now()
        return { id: "promo_1", name: name || "Promo Été", type: type, value: value,
                 start_date: iso(new Date(now - 86400000)), end_date: iso(new Date(now + 86400000)),
                 is_active: 1, usage_limit: null, usage_count: 0, product_id: null, category_id: null }
    }
    // Items and the other objects they hold (timers).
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
    function find(root, name) {
        const found = findByName(root, name)
        verify(found, "no item named " + name)
        return found
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        waitForItemPolished(item)
        mouseClick(item)
    }
    function openCheckout(properties) {
        const screen = KioskNavigator.pushScreen(checkoutComponent, properties || {})
        verify(screen)
        compare(screen.objectName, "checkoutScreen")
        waitForItemPolished(find(screen, "checkoutConfirm"))
        return screen
    }
    // Burger ×3 at 150 and drink ×1 at 80: 530.
    function fillCart() {
        AppState.addToCart(product("burger", 150), 3)
        AppState.addToCart(product("drink", 80), 1)
    }
    function storedOrders() {
        return TestSupport.sql("SELECT id, total_price, status, kiosk_id FROM orders ORDER BY created_at")
    }

    function currentScreenIs(name) {
        return !!stack.currentItem && stack.currentItem.objectName === name
    }

    property var _savedCanvas: null

    function initTestCase() {
        // The design canvas scaled to this window, whatever ran before.
        _savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = testCase.width
        ResponsiveHelper.windowHeight = testCase.height
        // The audit service's table, as its start creates it.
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
        // Answered before checkout, as the order's start asks it.
        AppState.serviceMode = "eatIn"
        const shell = createTemporaryObject(shellComponent, testCase)
        stack = shell.stack
        KioskNavigator.stack = shell.stack
        KioskNavigator.messageBar = shell.messageBar
    }
    function cleanup() {
        // Dialogs fade out: let them go before the next case touches the screen.
        const overlay = stack ? stack.Overlay.overlay : null
        KioskNavigator.closeAllDialogs()
        if (overlay)
            tryVerify(() => overlay.children.length === 0)
        KioskNavigator.stack = null
        KioskNavigator.messageBar = null
        AppState.clearCart()
        AppState.serviceMode = ""
        TestSupport.resetLocale()
    }

    // A line with options shows them under its name, supplements shown, in
    // the customer's language; its unit price carries the supplements.
    function test_lineOptions_data() {
        return [
            { tag: "fr", locale: "fr", options: "Grande (+50.00 DZD), Sans oignons" },
            { tag: "en", locale: "en", options: "Large (+50.00 DZD), No onions" },
            { tag: "ar", locale: "ar", options: "كبير (+50.00 DZD), بدون بصل" }
        ]
    }
    function test_lineOptions(data) {
        LocaleService.changeLocale(data.locale)
        const chosen = [
            { groupId: "size", optionId: "large", nameFr: "Grande", nameEn: "Large", nameAr: "كبير",
              priceDelta: 50 },
            { groupId: "remove", optionId: "onions", nameFr: "Sans oignons", nameEn: "No onions",
              nameAr: "بدون بصل", priceDelta: 0 }
        ]
        verify(AppState.addToCart(product("burger", 150), 2, chosen))
        verify(AppState.addToCart(product("burger", 150), 1))
        const screen = openCheckout()
        const list = find(screen, "checkoutLines")
        waitForItemPolished(list)
        tryCompare(list, "count", 2)
        const withOptions = list.itemAtIndex(0)
        const plain = list.itemAtIndex(1)
        verify(withOptions && plain)
        const options = find(withOptions, "checkoutLineOptions")
        verify(options.visible)
        compare(options.text, data.options)
        compare(find(withOptions, "checkoutLineUnit").text, "200.00 DZD × 2")
        verify(!find(plain, "checkoutLineOptions").visible)
        compare(find(plain, "checkoutLineUnit").text, "150.00 DZD × 1")
        // The options' text lies inside its line, above the next one.
        verify(options.mapToItem(list.contentItem, 0, options.height).y <= plain.y)
    }

    function test_summaryWithoutDiscount_data() {
        return [
            { tag: "fr", locale: "fr", title: "Confirmation de commande",
              heading: "Récapitulatif de votre commande", scan: "Scanner Code-barres",
              subtotal: "Sous-total", final: "Total final", modify: "Modifier",
              confirm: "Confirmer la commande", name: "Produit burger" },
            { tag: "en", locale: "en", title: "Order Confirmation", heading: "Your Order Summary",
              scan: "Scan Barcode", subtotal: "Subtotal", final: "Final Total", modify: "Modify",
              confirm: "Confirm Order", name: "Product burger" },
            { tag: "ar", locale: "ar", title: "تأكيد الطلب", heading: "ملخص طلبك", scan: "مسح الباركود",
              subtotal: "المجموع الفرعي", final: "المجموع النهائي", modify: "تعديل",
              confirm: "تأكيد الطلب", name: "منتج burger" }
        ]
    }
    function test_summaryWithoutDiscount(data) {
        LocaleService.changeLocale(data.locale)
        fillCart()
        const screen = openCheckout()
        compare(find(screen, "checkoutTitle").text, data.title)
        compare(find(screen, "checkoutHeading").text, data.heading)
        compare(find(screen, "checkoutScan").text, data.scan)
        compare(find(screen, "checkoutModify").text, data.modify)
        compare(find(screen, "checkoutConfirm").text, data.confirm)

        const list = find(screen, "checkoutLines")
        waitForItemPolished(list)
        tryVerify(() => findByName(list, "checkoutLine:drink") !== null)
        const line = find(screen, "checkoutLine:burger")
        compare(find(line, "checkoutLineQuantity").text, "3")
        compare(find(line, "checkoutLineName").text, data.name)
        compare(find(line, "checkoutLineUnit").text, "150.00 DZD × 3")
        compare(find(line, "checkoutLineTotal").text, "450.00 DZD")
        verify(find(screen, "checkoutLine:drink").y > line.y)

        compare(find(screen, "checkoutSubtotalLabel").text, data.subtotal)
        compare(find(screen, "checkoutSubtotal").text, "530.00 DZD")
        verify(!find(screen, "checkoutDiscountRow").visible)
        compare(find(screen, "checkoutFinalLabel").text, data.final)
        compare(find(screen, "checkoutFinalTotal").text, "530.00 DZD")

        // The buttons: one third and two thirds of the row, 60 design pixels high.
        const modify = find(screen, "checkoutModify")
        const confirm = find(screen, "checkoutConfirm")
        fuzzyCompare(confirm.width / (modify.width + confirm.width), 2 / 3, 0.02)
        compare(confirm.height, Math.max(48, ResponsiveHelper.h(60)))
    }

    function test_discountRow_data() {
        return [
            { tag: "fixed amount, fr", locale: "fr", type: "fixedAmount", value: 50,
              label: "Remise (Promo Été)", discount: "-50.00 DZD", final: "480.00 DZD" },
            { tag: "percentage, en", locale: "en", type: "percentage", value: 10,
              label: "Discount (Promo Été)", discount: "-53.00 DZD", final: "477.00 DZD" },
            { tag: "larger than the subtotal, ar", locale: "ar", type: "fixedAmount", value: 800,
              label: "خصم (Promo Été)", discount: "-530.00 DZD", final: "0.00 DZD" },
            { tag: "a name that says it, fr", locale: "fr", type: "fixedAmount", value: 50,
              name: "Remise dix", label: "Remise dix", discount: "-50.00 DZD", final: "480.00 DZD" },
            { tag: "a name that says it, en", locale: "en", type: "fixedAmount", value: 50,
              name: "Remise dix", label: "Discount (Remise dix)", discount: "-50.00 DZD",
              final: "480.00 DZD" }
        ]
    }
    function test_discountRow(data) {
        LocaleService.changeLocale(data.locale)
        fillCart()
        verify(AppState.applyPromotion(promotionRow(data.type, data.value, data.name)))
        const screen = openCheckout()
        verify(find(screen, "checkoutDiscountRow").visible)
        compare(find(screen, "checkoutDiscountLabel").text, data.label)
        compare(find(screen, "checkoutDiscount").text, data.discount)
        compare(find(screen, "checkoutSubtotal").text, "530.00 DZD")
        compare(find(screen, "checkoutFinalTotal").text, data.final)
    }

    // A promotion code typed on the scanner dialog's keypad: accepted,
    // expired or unknown, told in the customer's language.
    function test_promotionCodeMessages_data() {
        return [
            { tag: "fr", locale: "fr", applied: "Promotion appliquée: Promo Été",
              expired: "Promotion expirée ou invalide",
              unknown: "Aucun produit ni promotion trouvé pour: 99999" },
            { tag: "en", locale: "en", applied: "Promotion applied: Promo Été",
              expired: "Promotion expired or invalid",
              unknown: "No product or promotion found for: 99999" },
            { tag: "ar", locale: "ar", applied: "تم تطبيق العرض: Promo Été",
              expired: "العرض منتهي الصلاحية أو غير صالح",
              unknown: "لم يتم العثور على أي منتج أو عرض للرمز: 99999" }
        ]
    }
    function test_promotionCodeMessages(data) {
        const day = 86400000
        const iso = (t) => new Date(t).toISOString().slice(0, 19)
        for (const [id, code, end] of [["promo_1", "24680", Date.now() + day],
                                       ["promo_old", "13579", Date.now() - day]]) {
            TestSupport.sql("INSERT INTO promotions (id, name, description, type, value, start_date, "
                            + "end_date, is_active, barcode, code, usage_count, created_at, updated_at) "
                            + "VALUES (?, 'Promo Été', '', 'percentage', 10, ?, ?, 1, ?, ?, 0, ?, ?)",
                            [id, iso(Date.now() - 2 * day), iso(end), "29" + code + "000000", code,
                             iso(Date.now()), iso(Date.now())])
        }
        LocaleService.changeLocale(data.locale)
        fillCart()
        const screen = openCheckout()
        const overlay = stack.Overlay.overlay
        const bar = KioskNavigator.messageBar
        for (const [code, text, kind] of [["13579", data.expired, "warning"],
                                          ["99999", data.unknown, "error"],
                                          ["24680", data.applied, "success"]]) {
            tryVerify(() => overlay.children.length === 0)
            click(find(screen, "checkoutScan"))
            tryVerify(() => !!findByName(overlay, "scannerEnterCode"))
            click(find(overlay, "scannerEnterCode"))
            tryVerify(() => !!findByName(overlay, "codeEntryConfirm") && find(overlay, "codeEntryConfirm").visible)
            for (const digit of code)
                click(find(overlay, "keypad" + digit))
            click(find(overlay, "codeEntryConfirm"))
            compare(bar.text, text)
            compare(bar.kind, kind)
        }
        compare(find(screen, "checkoutFinalTotal").text, "477.00 DZD")
    }

    function test_confirmPlacesTheOrderAndShowsItsNumber() {
        fillCart()
        verify(AppState.applyPromotion(promotionRow("fixedAmount", 30)))
        const screen = openCheckout()
        const confirm = find(screen, "checkoutConfirm")
        click(confirm)

        // At once: processing, both buttons disabled.
        verify(screen.isProcessing)
        compare(confirm.text, "Traitement...")
        verify(find(screen, "checkoutBusy").visible)
        verify(!confirm.enabled)
        verify(!find(screen, "checkoutModify").enabled)
        verify(!find(screen, "checkoutBack").enabled)

        tryVerify(() => currentScreenIs("orderSuccessScreen"))
        compare(stack.depth, 2, "the confirmation took the checkout's place")
        const orders = storedOrders()
        compare(orders.length, 1)
        compare(orders[0].total_price, 500)
        compare(orders[0].status, "pending")
        compare(orders[0].kiosk_id, "kiosk_1")
        verify(/^order_\d{13}$/.test(orders[0].id), orders[0].id)
        const lines = TestSupport.sql("SELECT product_id, quantity FROM order_items WHERE order_id = ? ORDER BY rowid",
                                      [orders[0].id])
        compare(lines.length, 2)
        compare(lines[0].product_id, "burger")
        compare(lines[0].quantity, 3)
        const audit = TestSupport.sql("SELECT details FROM audit_log WHERE action = 'orderCreated'")
        compare(audit.length, 1)
        compare(JSON.parse(audit[0].details).orderId, orders[0].id)
        compare(AppState.itemCount, 0)
        verify(!AppState.hasPromotion)

        const number = TestSupport.sql("SELECT number FROM orders WHERE id = ?", [orders[0].id])[0].number
        verify(number >= 1)
        compare(find(stack.currentItem, "orderSuccessNumber").text, "Numéro de commande:")
        compare(find(stack.currentItem, "orderSuccessBigNumber").text, "N° " + number)
    }

    function test_twoQuickTouchesPlaceOneOrder() {
        fillCart()
        const screen = openCheckout()
        const confirm = find(screen, "checkoutConfirm")
        mouseClick(confirm)
        mouseClick(confirm)
        tryVerify(() => currentScreenIs("orderSuccessScreen"))
        wait(50)
        compare(storedOrders().length, 1)
        compare(TestSupport.sql("SELECT id FROM audit_log WHERE action = 'orderCreated'").length, 1)
    }

    function test_refusedStoreKeepsTheCart() {
        fillCart()
        verify(AppState.applyPromotion(promotionRow("fixedAmount", 30)))
        const screen = openCheckout()
        // The order's lines cannot be stored: the whole order is refused.
        TestSupport.sql("ALTER TABLE order_items RENAME TO order_items_away")
        try {
            click(find(screen, "checkoutConfirm"))
            tryCompare(screen, "isProcessing", false)
        } finally {
            TestSupport.sql("ALTER TABLE order_items_away RENAME TO order_items")
        }
        compare(stack.currentItem, screen, "the checkout stays")
        const bar = KioskNavigator.messageBar
        tryVerify(() => bar.shown)
        compare(bar.kind, "error")
        verify(bar.text.startsWith("Erreur lors du traitement de la commande: "), bar.text)
        verify(bar.text.indexOf("order_items") > 0, bar.text)
        compare(storedOrders().length, 0)
        compare(AppState.totalItems, 4)
        verify(AppState.hasPromotion)
        const confirm = find(screen, "checkoutConfirm")
        verify(confirm.enabled)
        compare(confirm.text, "Confirmer la commande")

        // A second touch now places the order: the message leaves the
        // button free.
        const box = find(bar, "messageBox")
        verify(box.mapToItem(null, 0, box.height).y <= confirm.mapToItem(null, 0, 0).y,
               "the message shows above the buttons")
        click(confirm)
        tryVerify(() => currentScreenIs("orderSuccessScreen"))
        compare(storedOrders().length, 1)
    }

    function test_backAndModifyLeaveTheCartAsItIs_data() {
        return [ { tag: "back arrow", button: "checkoutBack" }, { tag: "modify", button: "checkoutModify" } ]
    }
    function test_backAndModifyLeaveTheCartAsItIs(data) {
        fillCart()
        const screen = openCheckout()
        click(find(screen, data.button))
        compare(stack.depth, 1)
        compare(stack.currentItem.objectName, "homeStandIn")
        compare(AppState.totalItems, 4)
        compare(storedOrders().length, 0)
    }

    function test_inactivityEmptiesTheCartAndGoesHome() {
        LocaleService.changeLocale("en")
        fillCart()
        const cart = KioskNavigator.openDialog(cartDialogComponent)
        tryCompare(cart, "opened", true)
        click(find(cart.contentItem, "cartOrderButton"))
        const screen = stack.currentItem
        compare(screen.objectName, "checkoutScreen")
        compare(find(screen, "checkoutIdleTimer").timeoutMs, 120000)

        // The same period, shortened, on the checkout opened from the panel.
        screen.idleTimeoutMs = 100
        tryCompare(stack, "depth", 1, 3000)
        compare(stack.currentItem.objectName, "homeStandIn")
        compare(AppState.itemCount, 0)
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the cart panel is closed too")
        // The next customer is greeted in French.
        compare(LocaleService.currentLocale, "fr")
    }

    // A customer busy at checkout, on the screen or in the scanner dialog
    // above it, keeps the cart; the period runs out only without a touch.
    function test_touchingCustomerKeepsTheCart_data() {
        return [ { tag: "on the checkout", dialog: false }, { tag: "in a dialog above it", dialog: true } ]
    }
    function test_touchingCustomerKeepsTheCart(data) {
        fillCart()
        const screen = openCheckout()
        let target = find(screen, "checkoutHeading")
        if (data.dialog) {
            const scanner = screen._showBarcodeScanner()
            tryCompare(scanner, "opened", true)
            target = scanner.contentItem
            waitForItemPolished(target)
        }
        screen.idleTimeoutMs = 600
        // Touches closer together than the period, over more than two periods.
        for (let i = 0; i < 12; ++i) {
            mouseClick(target, 5, 5)
            wait(100)
        }
        compare(stack.currentItem, screen, "still at checkout")
        compare(AppState.totalItems, 4)

        tryCompare(stack, "depth", 1, 5000)
        compare(AppState.itemCount, 0)
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000)
    }

    function test_emptyCartIsRefused_data() {
        return [
            { tag: "fr", locale: "fr", text: "Votre panier est vide" },
            { tag: "en", locale: "en", text: "Your cart is empty" },
            { tag: "ar", locale: "ar", text: "سلتك فارغة" }
        ]
    }
    function test_emptyCartIsRefused(data) {
        const printer = TestSupport.startFakePrinter("127.0.81.3")
        verify(printer, "the fake printer listens")
        TestSupport.usePrinters(printer.host, printer.port)
        tryCompare(TestSupport, "printersReady", true, 10000)
        tryCompare(printer, "closedCount", printer.connectionCount)
        printer.clear()
        try {
            LocaleService.changeLocale(data.locale)
            const screen = openCheckout()
            const confirm = find(screen, "checkoutConfirm")
            click(confirm)

            const bar = KioskNavigator.messageBar
            tryVerify(() => bar.shown)
            compare(bar.kind, "error")
            compare(bar.text, data.text)
            verify(!screen.isProcessing)
            verify(confirm.enabled)
            compare(stack.currentItem, screen)
            wait(50)
            compare(storedOrders().length, 0)
            compare(TestSupport.sql("SELECT id FROM audit_log WHERE action = 'orderCreated'").length, 0)
            compare(printer.connectionCount, 0, "nothing printed")
        } finally {
            TestSupport.usePrinters("", 0)
            tryCompare(TestSupport, "printersReady", true, 10000)
            TestSupport.stopFakePrinter(printer)
        }
    }

    // The customer printer takes its time: the order is stored and the cart
    // emptied at once; the way back and the confirmation wait, on this
    // checkout and on any other shown meanwhile; a confirm then stores
    // nothing more.
    function test_backDuringASlowPrint() {
        const printer = TestSupport.startFakePrinter("127.0.81.5")
        const kitchen = TestSupport.startFakePrinter("127.0.81.6")
        verify(printer && kitchen, "the fake printers listen")
        TestSupport.usePrinters(printer.host, printer.port, kitchen.host, kitchen.port)
        tryCompare(TestSupport, "printersReady", true, 10000)
        ReceiptService.connectTimeout = 2000
        try {
            verify(printer.stall(), "the printer stalls")
            fillCart()
            verify(AppState.applyPromotion(promotionRow("fixedAmount", 30)))
            const screen = openCheckout()
            click(find(screen, "checkoutConfirm"))

            tryVerify(() => storedOrders().length === 1, 3000)
            compare(AppState.itemCount, 0)
            verify(!AppState.hasPromotion)
            verify(screen.isProcessing, "the ticket is still on its way")
            compare(find(screen, "checkoutLines").count, 0)

            const back = find(screen, "checkoutBack")
            verify(!back.enabled)
            mouseClick(back)
            verify(!find(screen, "checkoutModify").enabled)
            compare(stack.currentItem, screen, "no way back yet")

            // Back at the menu all the same (the customer walked away and
            // the kiosk returned by itself), the checkout opened again by
            // the menu's button waits as well.
            KioskNavigator.backToHome()
            compare(stack.depth, 1)
            const again = openCheckout()
            verify(again.isProcessing)
            const confirmAgain = find(again, "checkoutConfirm")
            verify(!confirmAgain.enabled)
            mouseClick(confirmAgain)
            compare(find(again, "checkoutLines").count, 0)

            tryCompare(again, "isProcessing", false, 10000)
            verify(confirmAgain.enabled)
            verify(find(again, "checkoutBack").enabled)
            click(confirmAgain)
            const bar = KioskNavigator.messageBar
            tryVerify(() => bar.shown && bar.text === "Votre panier est vide")
            wait(50)
            compare(storedOrders().length, 1, "one order, stored once")
        } finally {
            TestSupport.usePrinters("", 0)
            tryCompare(TestSupport, "printersReady", true, 10000)
            ReceiptService.connectTimeout = 5000
            TestSupport.stopFakePrinter(printer)
            TestSupport.stopFakePrinter(kitchen)
        }
    }

    // No printer answers: the customer is sent to the counter with the
    // number, and staff find the order in the audit log.
    function test_ticketNotPrinted_data() {
        return [
            { tag: "fr", locale: "fr",
              text: "Votre ticket n'a pas pu être imprimé. Présentez ce numéro au comptoir." },
            { tag: "en", locale: "en",
              text: "Your ticket could not be printed. Please show this number at the counter." },
            { tag: "ar", locale: "ar", text: "تعذرت طباعة تذكرتك. يرجى إظهار هذا الرقم عند الشباك." }
        ]
    }
    function test_ticketNotPrinted(data) {
        const printer = TestSupport.startFakePrinter("127.0.81.7")
        verify(printer, "the fake printer listens")
        TestSupport.usePrinters(printer.host, printer.port)
        tryCompare(TestSupport, "printersReady", true, 10000)
        printer.refuse()
        try {
            LocaleService.changeLocale(data.locale)
            fillCart()
            const screen = openCheckout()
            click(find(screen, "checkoutConfirm"))
            tryVerify(() => currentScreenIs("orderSuccessScreen"), 10000)
            const success = stack.currentItem

            const notice = find(success, "orderSuccessNoTicket")
            verify(notice.visible)
            compare(find(success, "orderSuccessNoTicketText").text, data.text)
            verify(!find(success, "orderSuccessTicket").visible, "no ticket to take")
            const big = find(success, "orderSuccessBigNumber")
            verify(notice.mapToItem(success, 0, 0).y >= big.mapToItem(success, 0, big.height).y,
                   "under the number")

            const orders = storedOrders()
            compare(orders.length, 1)
            const failed = TestSupport.sql("SELECT details FROM audit_log WHERE action = 'printFailed'")
            compare(failed.length, 1)
            compare(JSON.parse(failed[0].details).orderId, orders[0].id)
        } finally {
            TestSupport.usePrinters("", 0)
            tryCompare(TestSupport, "printersReady", true, 10000)
            TestSupport.stopFakePrinter(printer)
        }
    }

    function test_confirmationNumber_data() {
        return [
            { tag: "fr", locale: "fr", title: "Commande confirmée !", number: "Numéro de commande:",
              preparing: "Votre commande est en préparation",
              ticket: "Veuillez récupérer votre ticket et attendre l'appel de votre numéro",
              button: "Nouvelle commande", order: { id: "order_1717236000123", number: 47 }, big: "N° 47" },
            { tag: "en", locale: "en", title: "Order Confirmed!", number: "Order Number:",
              preparing: "Your order is being prepared",
              ticket: "Please take your ticket and wait for your number to be called", button: "New Order",
              order: { id: "order_1717236000123", number: 3 }, big: "N° 3" },
            { tag: "ar", locale: "ar", title: "تم تأكيد الطلب!", number: "رقم الطلب:",
              preparing: "طلبك قيد التحضير", ticket: "يرجى أخذ التذكرة وانتظار استدعاء رقمك",
              button: "طلب جديد", order: { id: "order_1717236000123", number: 120 }, big: "N° 120" },
            { tag: "without a number of the day", locale: "fr", title: "Commande confirmée !",
              number: "Numéro de commande:", preparing: "Votre commande est en préparation",
              ticket: "Veuillez récupérer votre ticket et attendre l'appel de votre numéro",
              button: "Nouvelle commande", order: { id: "order_1717236000123" }, big: "N° 1717236000123" }
        ]
    }
    function test_confirmationNumber(data) {
        LocaleService.changeLocale(data.locale)
        const screen = KioskNavigator.pushScreen(successComponent, { order: data.order })
        compare(find(screen, "orderSuccessTitle").text, data.title)
        compare(find(screen, "orderSuccessNumber").text, data.number)
        const big = find(screen, "orderSuccessBigNumber")
        compare(big.text, data.big)
        verify(big.font.pixelSize > find(screen, "orderSuccessTitle").font.pixelSize, "the number is big")
        // The whole number on one line, within the screen.
        verify(big.contentWidth <= big.width + 1, big.contentWidth + " > " + big.width)
        compare(find(screen, "orderSuccessPreparing").text, data.preparing)
        compare(find(screen, "orderSuccessTicket").text, data.ticket)
        verify(find(screen, "orderSuccessTicket").visible)
        verify(!find(screen, "orderSuccessNoTicket").visible)
        const button = find(screen, "orderSuccessNewOrder")
        compare(button.text, data.button)
        verify(button.width >= 200 && button.height >= 60)
        compare(find(screen, "orderSuccessTimer").interval, 10000)
    }

    function test_confirmationGoesBackByItself() {
        LocaleService.changeLocale("ar")
        fillCart()
        const cart = KioskNavigator.openDialog(cartDialogComponent)
        tryCompare(cart, "opened", true)
        click(find(cart.contentItem, "cartOrderButton"))
        click(find(stack.currentItem, "checkoutConfirm"))
        tryVerify(() => currentScreenIs("orderSuccessScreen"))
        const success = stack.currentItem
        const timer = find(success, "orderSuccessTimer")
        compare(timer.interval, 10000)
        verify(timer.running)

        // The same delay, shortened, from now on.
        success.returnDelayMs = 100
        timer.restart()
        tryCompare(stack, "depth", 1, 3000)
        compare(stack.currentItem.objectName, "homeStandIn")
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the cart panel is closed too")
        compare(LocaleService.currentLocale, "fr", "French for the next customer")
    }

    function test_newOrderGoesBackAtOnceClosingTheCartPanel() {
        LocaleService.changeLocale("en")
        fillCart()
        const cart = KioskNavigator.openDialog(cartDialogComponent)
        tryCompare(cart, "opened", true)
        click(find(cart.contentItem, "cartOrderButton"))
        click(find(stack.currentItem, "checkoutConfirm"))
        tryVerify(() => currentScreenIs("orderSuccessScreen"))
        const success = stack.currentItem
        success.returnDelayMs = 150
        find(success, "orderSuccessTimer").restart()

        click(find(success, "orderSuccessNewOrder"))
        compare(stack.depth, 1)
        compare(stack.currentItem.objectName, "homeStandIn")
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(LocaleService.currentLocale, "en", "the same customer's language")

        // Later the confirmation's timer finds it gone and leaves alone
        // what the next customer opened.
        const next = KioskNavigator.openDialog(cartDialogComponent)
        tryCompare(next, "opened", true)
        wait(300)
        verify(next.opened)
        compare(KioskNavigator.openDialogCount(), 1)
    }
}
