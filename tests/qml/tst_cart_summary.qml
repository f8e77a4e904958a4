import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The cart panel in its 500 x 600 dialog over a screen stack, touched as a
// customer would: quantities and the order of the lines, removal, the empty
// cart, the order button's count, emptying with confirmation, and the way to
// checkout and back.
TestCase {
    id: testCase
    name: "CartSummary"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    property StackView stack: null

    Component {
        id: stackComponent
        StackView {
            width: testCase.width
            height: testCase.height
            initialItem: Rectangle { objectName: "homeStandIn"; color: "white" }
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
            replaceEnter: null
            replaceExit: null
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

    function product(id, price) {
        return { id: id, nameFr: "Produit " + id, nameEn: "Product " + id, nameAr: "منتج " + id,
                 descriptionFr: "", descriptionEn: "", descriptionAr: "", price: price,
                 imageUrl: "", categoryId: "cat_1", isAvailable: true }
    }
    function promotionRow(type, value) {
        const pad = (n, w) => String(n).padStart(w || 2, "0")
        const iso = (d) => d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate())
                         + "T" + pad(d.getHours()) + ":" + pad(d.getMinutes()) + ":" + pad(d.getSeconds())
        const now = Date.now()
        return { id: "promo_1", name: "Promo Été", type: type, value: value,
                 start_date: iso(new Date(now - 86400000)), end_date: iso(new Date(now + 86400000)),
                 is_active: 1, usage_limit: null, usage_count: 0, product_id: null, category_id: null }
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
        const found = findByName(root, name)
        verify(found, "no item named " + name)
        return found
    }
    function cartOrder() {
        const ids = []
        for (let i = 0; i < AppState.cartModel.count; ++i)
            ids.push(AppState.cartModel.get(i).productId + "×" + AppState.cartModel.get(i).quantity)
        return ids.join(",")
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        waitForItemPolished(item)
        mouseClick(item)
    }
    function openCart() {
        const dialog = KioskNavigator.openDialog(cartDialogComponent)
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }
    // The line of a product in the panel's list, scrolled into view.
    function lineOf(dialog, productId) {
        const lines = find(dialog.contentItem, "cartLines")
        let row = -1
        for (let i = 0; i < AppState.cartModel.count; ++i) {
            if (AppState.cartModel.get(i).productId === productId)
                row = i
        }
        verify(row >= 0, productId + " is in the cart")
        lines.positionViewAtIndex(row, ListView.Contain)
        waitForItemPolished(lines)
        return find(lines, "cartItem:" + productId)
    }

    property var _savedCanvas: null

    function initTestCase() {
        // The design canvas scaled to this window, whatever ran before.
        _savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = testCase.width
        ResponsiveHelper.windowHeight = testCase.height
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = _savedCanvas[0]
        ResponsiveHelper.windowHeight = _savedCanvas[1]
    }
    function init() {
        TestSupport.resetLocale()
        AppState.clearCart()
        stack = createTemporaryObject(stackComponent, testCase)
        KioskNavigator.stack = stack
    }
    function cleanup() {
        // Dialogs fade out: let them go before the next case touches the screen.
        const overlay = stack ? stack.Overlay.overlay : null
        KioskNavigator.closeAllDialogs()
        if (overlay)
            tryVerify(() => overlay.children.length === 0)
        KioskNavigator.stack = null
        AppState.clearCart()
        AppState.serviceMode = ""
        TestSupport.resetLocale()
    }

    function test_emptyCartShowsOnlyTheTwoTexts_data() {
        return [
            { tag: "fr", locale: "fr", title: "Mon Panier", empty: "Votre panier est vide",
              hint: "Ajoutez des produits pour commencer" },
            { tag: "en", locale: "en", title: "My Cart", empty: "Your cart is empty",
              hint: "Add products to get started" },
            { tag: "ar", locale: "ar", title: "سلتي", empty: "سلتك فارغة", hint: "أضف منتجات للبدء" }
        ]
    }
    function test_emptyCartShowsOnlyTheTwoTexts(data) {
        LocaleService.changeLocale(data.locale)
        const dialog = openCart()
        const panel = dialog.contentItem
        compare(find(panel, "cartTitle").text, data.title)
        verify(find(panel, "cartEmpty").visible)
        compare(find(panel, "cartEmptyTitle").text, data.empty)
        compare(find(panel, "cartEmptyHint").text, data.hint)
        for (const name of ["cartLines", "cartDivider", "cartTotalRow", "cartOrderButton", "cartClearButton"])
            verify(!find(panel, name).visible, name + " hidden on an empty cart")
    }

    function test_plusMovesTheLineToTheEnd() {
        AppState.addToCart(product("a", 150), 1)
        AppState.addToCart(product("b", 80), 1)
        const dialog = openCart()
        compare(find(lineOf(dialog, "a"), "cartItemQuantity").text, "1")

        click(find(lineOf(dialog, "a"), "cartItemPlus"))
        compare(cartOrder(), "b×1,a×2")
        const a = lineOf(dialog, "a")
        compare(find(a, "cartItemQuantity").text, "2")
        compare(find(a, "cartItemTotal").text, "300.00 DZD")
        compare(find(a, "cartItemName").text, "Produit a")
        compare(find(dialog.contentItem, "cartTotal").text, "380.00 DZD")
        // Drawn in cart order too.
        verify(a.y > lineOf(dialog, "b").y)
    }

    function test_minusLowersMovesAndAtOneRemoves() {
        AppState.addToCart(product("a", 150), 1)
        AppState.addToCart(product("b", 80), 3)
        AppState.addToCart(product("c", 10), 1)
        const dialog = openCart()

        click(find(lineOf(dialog, "b"), "cartItemMinus"))
        compare(cartOrder(), "a×1,c×1,b×2")

        click(find(lineOf(dialog, "a"), "cartItemMinus"))
        compare(cartOrder(), "c×1,b×2")
        tryVerify(() => findByName(find(dialog.contentItem, "cartLines"), "cartItem:a") === null)

        click(find(lineOf(dialog, "c"), "cartItemRemove"))
        compare(cartOrder(), "b×2")
        click(find(lineOf(dialog, "b"), "cartItemMinus"))
        click(find(lineOf(dialog, "b"), "cartItemMinus"))
        compare(AppState.itemCount, 0)
        // The last line gone, the panel shows the empty cart and stays open.
        verify(find(dialog.contentItem, "cartEmpty").visible)
        verify(!find(dialog.contentItem, "cartOrderButton").visible)
        verify(dialog.opened)
    }

    // Lines of one product with other options: each shows its options and
    // unit price, and plus, minus and the cross act on that line alone.
    function test_linesWithOptions() {
        const burger = product("burger", 500)
        burger.optionGroups = [
            { id: "size", nameFr: "Taille", nameEn: "Size", nameAr: "الحجم", minChoices: 1, maxChoices: 1,
              options: [{ id: "normal", nameFr: "Normal", nameEn: "Regular", nameAr: "عادي", priceDelta: 0 },
                        { id: "large", nameFr: "Grand", nameEn: "Large", nameAr: "كبير", priceDelta: 150 }] },
            { id: "extras", nameFr: "Suppléments", nameEn: "Extras", nameAr: "إضافات", minChoices: 0, maxChoices: 2,
              options: [{ id: "cheese", nameFr: "Cheddar", nameEn: "Cheddar", nameAr: "شيدر", priceDelta: 100 }] }]
        const chosen = (group, option, fr, en, ar, delta) => ({ groupId: group, optionId: option, nameFr: fr,
                                                               nameEn: en, nameAr: ar, priceDelta: delta })
        const large = [chosen("size", "large", "Grand", "Large", "كبير", 150),
                       chosen("extras", "cheese", "Cheddar", "Cheddar", "شيدر", 100)]
        const normal = [chosen("size", "normal", "Normal", "Regular", "عادي", 0)]
        verify(AppState.addToCart(burger, 1, large))
        verify(AppState.addToCart(burger, 2, normal))
        verify(AppState.addToCart(product("b", 80), 1))
        // Options that are not a selection of the product's groups.
        verify(!AppState.addToCart(burger, 1, []))
        verify(!AppState.addToCart(burger, 1, normal.concat(normal)))
        compare(cartOrder(), "burger×1,burger×2,b×1")

        LocaleService.changeLocale("en")
        const dialog = openCart()
        const lines = find(dialog.contentItem, "cartLines")
        const first = find(lines, "cartItem:burger:large+cheese")
        compare(find(first, "cartItemOptions").text, "Large (+150.00 DZD), Cheddar (+100.00 DZD)")
        compare(find(first, "cartItemUnitPrice").text, "750.00 DZD each")
        compare(find(first, "cartItemTotal").text, "750.00 DZD")
        const second = find(lines, "cartItem:burger:normal")
        compare(find(second, "cartItemOptions").text, "Regular")
        verify(!find(find(lines, "cartItem:b"), "cartItemOptions").visible)

        click(find(first, "cartItemPlus"))
        compare(cartOrder(), "burger×2,b×1,burger×2")
        compare(AppState.cartModel.get(2).options.map(o => o.optionId), ["large", "cheese"])
        compare(AppState.totalPrice, 2 * 500 + 80 + 2 * 750)
        click(find(find(lines, "cartItem:burger:normal"), "cartItemRemove"))
        compare(cartOrder(), "b×1,burger×2")
        compare(AppState.cartModel.get(1).price, 750)
        click(find(find(lines, "cartItem:burger:large+cheese"), "cartItemMinus"))
        compare(cartOrder(), "b×1,burger×1")
    }

    function test_touchTargets() {
        AppState.addToCart(product("a", 150), 1)
        const dialog = openCart()
        const line = lineOf(dialog, "a")
        for (const name of ["cartItemMinus", "cartItemPlus", "cartItemQuantityBox"]) {
            verify(find(line, name).width >= 48 && find(line, name).height >= 48, name)
        }
        verify(find(line, "cartItemRemove").width >= 44 && find(line, "cartItemRemove").height >= 44)
    }

    function test_orderButtonCountsThePieces_data() {
        return [
            { tag: "fr", locale: "fr", text: "Commander (5 articles)", total: "Total" },
            { tag: "en", locale: "en", text: "Order (5 items)", total: "Total" },
            { tag: "ar", locale: "ar", text: "اطلب (5 عنصر)", total: "المجموع" }
        ]
    }
    function test_orderButtonCountsThePieces(data) {
        LocaleService.changeLocale(data.locale)
        AppState.addToCart(product("a", 150), 2)
        AppState.addToCart(product("b", 80), 3)
        const dialog = openCart()
        const panel = dialog.contentItem
        compare(find(panel, "cartOrderButton").text, data.text)
        compare(find(panel, "cartTotalLabel").text, data.total)
        compare(find(panel, "cartTotal").text, "540.00 DZD")
        verify(find(panel, "cartOrderButton").enabled)
    }

    function test_clearAsksFirst_data() {
        return [
            { tag: "cancel keeps the cart", locale: "fr", action: "clearCartCancel",
              title: "Vider le panier", text: "Êtes-vous sûr de vouloir vider votre panier ?",
              cancel: "Annuler", clear: "Vider" },
            { tag: "clear empties it", locale: "en", action: "clearCartConfirm",
              title: "Clear Cart", text: "Are you sure you want to clear your cart?",
              cancel: "Cancel", clear: "Clear" },
            { tag: "clear in Arabic", locale: "ar", action: "clearCartConfirm",
              title: "إفراغ السلة", text: "هل أنت متأكد من رغبتك في إفراغ سلتك؟",
              cancel: "إلغاء", clear: "إفراغ" }
        ]
    }
    function test_clearAsksFirst(data) {
        LocaleService.changeLocale(data.locale)
        AppState.addToCart(product("a", 150), 2)
        verify(AppState.applyPromotion(promotionRow("fixedAmount", 50)))
        const cart = openCart()
        const clearButton = find(cart.contentItem, "cartClearButton")
        compare(clearButton.text, I18n.pick("Vider le panier", "Clear Cart", "إفراغ السلة"))
        click(clearButton)

        compare(KioskNavigator.openDialogCount(), 2)
        const overlay = stack.Overlay.overlay
        const title = find(overlay, "clearCartTitle")
        compare(title.text, data.title)
        compare(find(overlay, "clearCartText").text, data.text)
        compare(find(overlay, "clearCartCancel").text, data.cancel)
        compare(find(overlay, "clearCartConfirm").text, data.clear)
        // Cancel comes first in reading order.
        const cancelX = find(overlay, "clearCartCancel").mapToItem(null, 0, 0).x
        const clearX = find(overlay, "clearCartConfirm").mapToItem(null, 0, 0).x
        verify(data.locale === "ar" ? cancelX > clearX : cancelX < clearX)

        click(find(overlay, data.action))
        tryVerify(() => KioskNavigator.openDialogCount() === 1)
        verify(cart.opened, "the cart panel stays open")
        if (data.action === "clearCartCancel") {
            compare(cartOrder(), "a×2")
            verify(AppState.hasPromotion)
            verify(find(cart.contentItem, "cartOrderButton").visible)
        } else {
            compare(AppState.itemCount, 0)
            verify(!AppState.hasPromotion, "the promotion goes with the cart")
            compare(AppState.discountAmount, 0)
            verify(find(cart.contentItem, "cartEmpty").visible)
        }
    }

    function test_orderButtonOpensCheckoutAndBackShowsThePanelAgain() {
        // Eat in or take away was answered when the order started.
        AppState.serviceMode = "eatIn"
        AppState.addToCart(product("a", 150), 1)
        const cart = openCart()
        click(find(cart.contentItem, "cartOrderButton"))

        compare(stack.depth, 2)
        compare(stack.currentItem.objectName, "checkoutScreen")
        // The panel stays open under the checkout, out of sight and out of
        // the way of its touches.
        compare(KioskNavigator.openDialogCount(), 1)
        verify(cart.visible)
        compare(cart.opacity, 0)
        verify(!cart.modal)

        // A change made at checkout shows in the panel on the way back.
        AppState.addToCart(product("b", 80), 1)
        click(find(stack.currentItem, "checkoutBack"))
        compare(stack.depth, 1)
        verify(cart.opened)
        compare(cart.opacity, 1)
        verify(cart.modal)
        compare(cartOrder(), "a×1,b×1")
        verify(lineOf(cart, "b").visible)
        compare(find(cart.contentItem, "cartOrderButton").text, "Commander (2 articles)")
    }
}
