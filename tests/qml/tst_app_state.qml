import QtQuick
import QtTest
import Velmo

// The visit state as screens use it: products from JavaScript maps and from
// the cart's own lines, the line model, bindings, and promotion rows.
TestCase {
    id: testCase
    name: "AppState"
    when: windowShown
    visible: true

    readonly property var fries: ({
        id: "prod_fries", nameFr: "Frites", nameEn: "Fries", nameAr: "بطاطس",
        descriptionFr: "", descriptionEn: "", descriptionAr: "",
        price: 250, imageUrl: "/srv/images/fries.png", categoryId: "cat_sides", isAvailable: true
    })
    readonly property var burger: ({
        id: "prod_burger", nameFr: "Burger", nameEn: "Burger", nameAr: "برغر",
        price: 450.5, imageUrl: "", categoryId: "cat_burgers"
    })

    SignalSpy {
        id: changedSpy
        target: AppState
        signalName: "changed"
    }

    Component {
        id: bindingsComponent
        QtObject {
            property int lines: AppState.itemCount
            property int pieces: AppState.totalItems
            property real subtotal: AppState.totalPrice
            property real discount: AppState.discountAmount
            property real total: AppState.finalTotal
            property bool promotion: AppState.hasPromotion
            property string promotionName: AppState.appliedPromotion ? AppState.appliedPromotion.name : ""
        }
    }

    Component {
        id: listComponent
        ListView {
            width: 200
            height: 400
            model: AppState.cartModel
            delegate: Text {
                required property string productId
                required property string nameEn
                required property int quantity
                required property real lineTotal
                objectName: "line:" + productId
                text: nameEn + " x" + quantity + " " + lineTotal.toFixed(2)
            }
        }
    }

    function isoLocal(date) {
        return Qt.formatDateTime(date, "yyyy-MM-dd'T'hh:mm:ss.zzz")
    }

    function promotionRow(changes) {
        const hour = 3600 * 1000
        const row = {
            id: "promo_1", name: "Summer", description: "", type: "percentage", value: 20,
            product_id: null, category_id: null,
            start_date: isoLocal(new Date(Date.now() - hour)),
            end_date: isoLocal(new Date(Date.now() + hour)),
            is_active: 1, barcode: "2123456780001", qr_code: null,
            usage_limit: null, usage_count: 0
        }
        for (const key in changes)
            row[key] = changes[key]
        return row
    }

    function init() {
        AppState.clearCart()
        changedSpy.clear()
    }

    function test_productMapsAndLineModel() {
        verify(AppState.addToCart(fries, 2))
        verify(AppState.addToCart(burger))
        verify(AppState.addToCart(fries, 1))
        compare(changedSpy.count, 3)
        compare(AppState.itemCount, 2)
        compare(AppState.totalItems, 4)
        compare(AppState.totalPrice, 3 * 250 + 450.5)

        const model = AppState.cartModel
        compare(model.count, 2)
        const first = model.get(0)
        compare(first.productId, "prod_fries")
        compare(first.nameFr, "Frites")
        compare(first.nameEn, "Fries")
        compare(first.nameAr, "بطاطس")
        compare(first.price, 250)
        compare(first.quantity, 3)
        compare(first.lineTotal, 750)
        compare(first.imageUrl, "/srv/images/fries.png")
        compare(model.get(1).quantity, 1) // one piece when no quantity is given
    }

    function test_lineProductGoesBackIntoTheCart() {
        // How the cart panel changes a quantity: remove the line, add its
        // product again with the new quantity.
        AppState.addToCart(fries, 1)
        AppState.addToCart(burger, 1)
        const product = AppState.cartModel.get(0).product
        compare(product.nameEn, "Fries")
        compare(product.price, 250)
        AppState.removeFromCart(product.id)
        verify(AppState.addToCart(product, 2))
        compare(AppState.cartModel.get(0).productId, "prod_burger")
        const moved = AppState.cartModel.get(1)
        compare(moved.productId, "prod_fries")
        compare(moved.quantity, 2)
        compare(moved.nameAr, "بطاطس")
        compare(moved.imageUrl, "/srv/images/fries.png")
    }

    function test_notAProduct_data() {
        return [
            { tag: "undefined", value: undefined },
            { tag: "null", value: null },
            { tag: "no id", value: { price: 3 } },
            { tag: "text price", value: { id: "prod_x", price: "3" } }
        ]
    }

    function test_notAProduct(data) {
        ignoreWarning(/Not a product/)
        verify(!AppState.addToCart(data.value, 1))
        compare(AppState.itemCount, 0)
        compare(changedSpy.count, 0)
    }

    function test_quantityBelowOne_data() {
        return [
            { tag: "0, new line", quantity: 0, inCart: false },
            { tag: "-2, new line", quantity: -2, inCart: false },
            { tag: "0, existing line", quantity: 0, inCart: true },
            { tag: "-2, existing line", quantity: -2, inCart: true }
        ]
    }

    function test_quantityBelowOne(data) {
        if (data.inCart)
            verify(AppState.addToCart(fries, 2))
        const list = createTemporaryObject(listComponent, testCase)
        changedSpy.clear()
        ignoreWarning(/Quantity refused/)
        verify(!AppState.addToCart(fries, data.quantity))
        compare(changedSpy.count, 0)
        compare(AppState.itemCount, data.inCart ? 1 : 0)
        compare(AppState.totalItems, data.inCart ? 2 : 0)
        compare(list.count, data.inCart ? 1 : 0)
    }

    function test_delegatesFollowTheCart() {
        const list = createTemporaryObject(listComponent, testCase)
        AppState.addToCart(fries, 1)
        AppState.addToCart(burger, 2)
        tryCompare(list, "count", 2)
        let line = null
        tryVerify(() => (line = findChild(list, "line:prod_fries")) !== null)
        compare(line.text, "Fries x1 250.00")
        AppState.addToCart(fries, 2)
        compare(line.text, "Fries x3 750.00")
        AppState.removeFromCart("prod_burger")
        tryCompare(list, "count", 1)
        AppState.clearCart()
        tryCompare(list, "count", 0)
    }

    function test_bindingsFollowEveryChange() {
        const state = createTemporaryObject(bindingsComponent, testCase)
        compare(state.lines, 0)
        compare(state.promotion, false)
        compare(AppState.appliedPromotion, null)

        AppState.addToCart(fries, 2)
        AppState.addToCart(burger, 1)
        compare(state.lines, 2)
        compare(state.pieces, 3)
        compare(state.subtotal, 950.5)
        compare(state.total, 950.5)

        verify(AppState.applyPromotion(promotionRow({ category_id: "cat_sides" })))
        compare(state.promotion, true)
        compare(state.promotionName, "Summer")
        compare(state.discount, 100)
        compare(state.total, 850.5)

        AppState.removeFromCart("prod_fries")
        compare(state.promotion, true)
        compare(state.discount, 0)
        compare(state.total, 450.5)

        AppState.clearCart()
        compare(state.lines, 0)
        compare(state.promotion, false)
        compare(state.promotionName, "")
        compare(AppState.appliedPromotion, null)
    }

    function test_promotionRows_data() {
        const hour = 3600 * 1000
        return [
            { tag: "text dates", changes: {}, accepted: true },
            { tag: "Date objects", accepted: true,
              changes: { start_date: new Date(Date.now() - hour), end_date: new Date(Date.now() + hour) } },
            { tag: "expired", changes: { end_date: isoLocal(new Date(Date.now() - hour)) }, accepted: false },
            { tag: "inactive", changes: { is_active: 0 }, accepted: false },
            { tag: "used up", changes: { usage_limit: 3, usage_count: 3 }, accepted: false },
            { tag: "null count, limit 1", changes: { usage_limit: 1, usage_count: null }, accepted: true },
            // Accepted, but a value its type cannot carry takes nothing off.
            { tag: "percentage 101", changes: { value: 101 }, accepted: true, discount: 0 },
            { tag: "percentage -1", changes: { value: -1 }, accepted: true, discount: 0 },
            { tag: "percentage 100", changes: { value: 100 }, accepted: true, discount: 500 },
            { tag: "fixedAmount -5", changes: { type: "fixedAmount", value: -5 }, accepted: true, discount: 0 },
            { tag: "fixedAmount 5", changes: { type: "fixedAmount", value: 5 }, accepted: true, discount: 5 },
            { tag: "fixedAmount above the cart", changes: { type: "fixedAmount", value: 900 },
              accepted: true, discount: 500 }
        ]
    }

    function test_promotionRows(data) {
        AppState.addToCart(fries, 2)
        changedSpy.clear()
        compare(AppState.applyPromotion(promotionRow(data.changes)), data.accepted)
        compare(changedSpy.count, data.accepted ? 1 : 0)
        compare(AppState.hasPromotion, data.accepted)
        const discount = data.discount !== undefined ? data.discount : (data.accepted ? 100 : 0)
        compare(AppState.discountAmount, discount)
        compare(AppState.finalTotal, 500 - discount)
        compare(AppState.getDiscountAmount(), AppState.discountAmount)
        if (data.accepted)
            compare(AppState.appliedPromotion.id, "promo_1")
        else
            compare(AppState.appliedPromotion, null)
    }
}
