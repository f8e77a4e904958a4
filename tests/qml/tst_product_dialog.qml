import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The product dialog as a customer uses it: the quantity and its limits,
// the line total, confirming (the cart, the message and its language) and
// leaving without adding.
TestCase {
    id: testCase
    name: "ProductDialog"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property var burger: ({
        id: "prod_burger", nameFr: "Burger maison", nameEn: "House burger", nameAr: "برغر البيت",
        descriptionFr: "Boeuf, cheddar, salade", descriptionEn: "Beef, cheddar, lettuce",
        descriptionAr: "لحم، جبن، خس", price: 150, imageUrl: "", categoryId: "cat_burgers",
        isAvailable: true
    })
    readonly property var fries: ({
        id: "prod_fries", nameFr: "Frites", nameEn: "Fries", nameAr: "بطاطس",
        descriptionFr: "", descriptionEn: "", descriptionAr: "", price: 120.5, imageUrl: "",
        categoryId: "cat_sides", isAvailable: true
    })

    // Stands in for the message bar: keeps what it is asked to show.
    Item {
        id: messages
        property var shown: []
        function show(text, kind, durationMs) {
            shown.push({ text: text, kind: kind, durationMs: durationMs })
        }
    }

    Component {
        id: dialogComponent
        ProductDialog {}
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
        AppState.clearCart()
        messages.shown = []
        KioskNavigator.messageBar = messages
    }
    function cleanup() {
        KioskNavigator.messageBar = null
        TestSupport.resetLocale()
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
    function part(dialog, name) {
        const item = findByName(dialog.contentItem, name)
        verify(item, name)
        return item
    }
    function openDialog(product) {
        const dialog = createTemporaryObject(dialogComponent, testCase.Overlay.overlay, { product: product })
        verify(dialog)
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForItemPolished(dialog.contentItem)
        return dialog
    }
    function cartLines() {
        const lines = []
        for (let row = 0; row < AppState.cartModel.count; ++row) {
            const line = AppState.cartModel.get(row)
            lines.push(line.productId + " x" + line.quantity)
        }
        return lines
    }

    function test_quantityNeverBelowOne() {
        const dialog = openDialog(burger)
        const minus = part(dialog, "productDialogMinus")
        const plus = part(dialog, "productDialogPlus")
        const shown = part(dialog, "productDialogQuantity")
        compare(shown.text, "1")
        verify(!minus.enabled, "minus disabled at 1")
        verify(minus.width >= 60 && minus.height >= 60, "minus at least 60 x 60")
        verify(plus.width >= 60 && plus.height >= 60, "plus at least 60 x 60")

        mouseClick(minus)
        compare(dialog.quantity, 1)
        mouseClick(plus)
        compare(shown.text, "2")
        verify(minus.enabled, "minus enabled above 1")
        mouseClick(minus)
        compare(shown.text, "1")
        verify(!minus.enabled, "minus disabled again at 1")
    }

    function test_lineTotalFollowsQuantity() {
        const dialog = openDialog(burger)
        const total = part(dialog, "productDialogTotal")
        compare(part(dialog, "productDialogPrice").text, "150.00 DZD")
        compare(total.text, "150.00 DZD")
        mouseClick(part(dialog, "productDialogPlus"))
        mouseClick(part(dialog, "productDialogPlus"))
        compare(total.text, "450.00 DZD")
        // No upper limit.
        for (let i = 0; i < 10; ++i)
            mouseClick(part(dialog, "productDialogPlus"))
        compare(part(dialog, "productDialogQuantity").text, "13")
        compare(total.text, "1950.00 DZD")

        const fractional = openDialog(fries)
        mouseClick(part(fractional, "productDialogPlus"))
        compare(part(fractional, "productDialogTotal").text, "241.00 DZD")
        compare(part(fractional, "productDialogPrice").text, "120.50 DZD")
    }

    function test_confirmAddsAndTells_data() {
        return [
            { tag: "fr", locale: "fr", message: "Burger maison x2 ajouté au panier" },
            { tag: "en", locale: "en", message: "House burger x2 added to cart" },
            { tag: "ar", locale: "ar", message: "تم إضافة برغر البيت x2 إلى السلة" },
            { tag: "other language", locale: "de", message: "Burger maison x2 ajouté au panier" }
        ]
    }

    function test_confirmAddsAndTells(data) {
        LocaleService.changeLocale(data.locale)
        const dialog = openDialog(burger)
        mouseClick(part(dialog, "productDialogPlus"))
        mouseClick(part(dialog, "productDialogConfirm"))

        compare(cartLines(), ["prod_burger x2"])
        compare(AppState.totalPrice, 300)
        tryCompare(dialog, "visible", false)
        compare(messages.shown.length, 1)
        compare(messages.shown[0].text, data.message)
        compare(messages.shown[0].kind, "success")
        compare(messages.shown[0].durationMs, 2000)
    }

    function test_confirmMergesWithTheCart() {
        AppState.addToCart(burger, 2)
        AppState.addToCart(fries, 1)
        let dialog = openDialog(burger)
        mouseClick(part(dialog, "productDialogPlus"))
        mouseClick(part(dialog, "productDialogConfirm"))
        // The burger's line grows where it is.
        compare(cartLines(), ["prod_burger x4", "prod_fries x1"])

        const cola = { id: "prod_cola", nameFr: "Cola", nameEn: "Cola", nameAr: "كولا", price: 100,
                       imageUrl: "", categoryId: "cat_drinks" }
        dialog = openDialog(cola)
        mouseClick(part(dialog, "productDialogConfirm"))
        compare(cartLines(), ["prod_burger x4", "prod_fries x1", "prod_cola x1"])
        compare(AppState.totalItems, 6)
    }

    function test_leavingAddsNothing_data() {
        return [ { tag: "cross" }, { tag: "touch outside" } ]
    }

    function test_leavingAddsNothing(data) {
        AppState.addToCart(fries, 1)
        const dialog = openDialog(burger)
        mouseClick(part(dialog, "productDialogPlus"))
        mouseClick(part(dialog, "productDialogPlus"))
        if (data.tag === "cross")
            mouseClick(part(dialog, "productDialogClose"))
        else
            mouseClick(testCase, 8, 8)
        tryCompare(dialog, "visible", false)
        compare(cartLines(), ["prod_fries x1"])
        compare(messages.shown.length, 0)

        // Opened again, it starts from 1.
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(part(dialog, "productDialogQuantity").text, "1")
    }

    function test_textsByLanguage_data() {
        return [
            { tag: "fr", locale: "fr", title: "Détails du produit", quantity: "Quantité:", total: "Total:",
              confirm: "Confirmer", name: "Burger maison", description: "Boeuf, cheddar, salade" },
            { tag: "en", locale: "en", title: "Product Details", quantity: "Quantity:", total: "Total:",
              confirm: "Confirm", name: "House burger", description: "Beef, cheddar, lettuce" },
            { tag: "ar", locale: "ar", title: "تفاصيل المنتج", quantity: "الكمية:", total: "المجموع:",
              confirm: "تأكيد", name: "برغر البيت", description: "لحم، جبن، خس" }
        ]
    }

    function test_textsByLanguage(data) {
        LocaleService.changeLocale(data.locale)
        const dialog = openDialog(burger)
        compare(part(dialog, "productDialogTitle").text, data.title)
        compare(part(dialog, "productDialogQuantityLabel").text, data.quantity)
        compare(part(dialog, "productDialogTotalLabel").text, data.total)
        compare(part(dialog, "productDialogConfirmLabel").text, data.confirm)
        compare(part(dialog, "productDialogName").text, data.name)
        compare(part(dialog, "productDialogDescription").text, data.description)

        // The close cross sits at the end of the title row: right, or left
        // in Arabic.
        const close = part(dialog, "productDialogClose")
        const title = part(dialog, "productDialogTitle")
        waitForItemPolished(close.parent)
        const closeX = close.mapToItem(null, close.width / 2, 0).x
        const titleX = title.mapToItem(null, title.width / 2, 0).x
        verify(data.locale === "ar" ? closeX < titleX : closeX > titleX,
               "cross at " + closeX + ", title at " + titleX)
    }

    function test_fitsTheSmallScreen() {
        // Every part lies inside the dialog at 1280 x 800.
        const dialog = openDialog(burger)
        const names = ["productDialogTitle", "productDialogPicture", "productDialogName",
                       "productDialogPrice", "productDialogQuantityRow", "productDialogTotalRow",
                       "productDialogConfirm"]
        let previousBottom = -1
        for (const name of names) {
            const item = part(dialog, name)
            const top = item.mapToItem(dialog.contentItem, 0, 0).y
            const bottom = top + item.height
            verify(item.height > 0, name + " has a height")
            verify(top >= previousBottom - 0.5, name + " does not overlap what is above it")
            verify(bottom <= dialog.contentItem.height + 0.5, name + " inside the dialog")
            previousBottom = bottom
        }
        compare(part(dialog, "productDialogConfirm").width, dialog.contentItem.width)
    }
}
