import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The product dialog with options, as a customer uses it, in the three
// languages: groups read when it opens, their rules, a required group that
// holds the confirm button back, the maximum of extras, the running price,
// a meal chosen step by step into the cart, the offer to make a product a
// meal, and the declared allergens.
TestCase {
    id: testCase
    name: "ProductOptions"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true

    Item {
        id: messages
        property var shown: []
        function show(text, kind, durationMs) {
            shown.push({ text: text, kind: kind })
        }
    }

    Component {
        id: dialogComponent
        ProductDialog {}
    }

    // Records in their JSON form.
    function option(id, fr, en, ar, delta, isDefault, productId) {
        return { id: id, nameFr: fr, nameEn: en, nameAr: ar, priceDelta: delta || 0,
                 isDefault: isDefault || false, productId: productId || null }
    }
    function group(id, fr, en, ar, min, max, options) {
        return { id: id, nameFr: fr, nameEn: en, nameAr: ar, minChoices: min, maxChoices: max,
                 options: options }
    }
    function product(id, fr, en, ar, price, categoryId, groups, allergens) {
        return { id: id, nameFr: fr, nameEn: en, nameAr: ar, descriptionFr: "Description " + fr,
                 descriptionEn: "Description " + en, descriptionAr: "وصف " + ar, price: price,
                 imageUrl: "", categoryId: categoryId, isAvailable: true, optionGroups: groups || [],
                 allergens: allergens || {} }
    }
    // A menu tile of the record: no groups, no allergens.
    function tile(record) {
        return { id: record.id, nameFr: record.nameFr, nameEn: record.nameEn, nameAr: record.nameAr,
                 price: record.price, imageUrl: "", categoryId: record.categoryId, hasOptions: true }
    }

    // A burger of 500: a required size (normal by default, large +150), a
    // required sauce without default, up to two extras at +100 out of three.
    readonly property var burger: product("prod_opt_burger", "Burger maison", "House burger", "برغر البيت",
        500, "cat_opt_burgers", [
            group("size", "Taille", "Size", "الحجم", 1, 1, [
                option("normal", "Normal", "Regular", "عادي", 0, true),
                option("large", "Grand", "Large", "كبير", 150)]),
            group("sauce", "Sauce", "Sauce", "الصلصة", 1, 1, [
                option("ketchup", "Ketchup", "Ketchup", "كاتشب"),
                option("mayo", "Mayonnaise", "Mayonnaise", "مايونيز")]),
            group("extras", "Suppléments", "Extras", "إضافات", 0, 2, [
                option("cheese", "Cheddar", "Cheddar", "شيدر", 100),
                option("bacon", "Bacon", "Bacon", "لحم مقدد", 100),
                option("egg", "Œuf", "Egg", "بيض", 100)])],
        { gluten: "contains", milk: "contains", sesame: "mayContain" })
    // The parts of the meal, and the meal: its burger (no default), its
    // side, its drink (a large one +50), and a sauce that is not a part.
    readonly property var classic: product("prod_opt_classic", "Classique", "Classic", "كلاسيك", 450, "cat_opt_burgers")
    readonly property var fries: product("prod_opt_fries", "Frites", "Fries", "بطاطس", 200, "cat_opt_sides")
    readonly property var cola: product("prod_opt_cola", "Cola", "Cola", "كولا", 150, "cat_opt_drinks")
    readonly property var colaLarge: product("prod_opt_cola_large", "Grand cola", "Large cola", "كولا كبير",
        200, "cat_opt_drinks")
    readonly property var water: product("prod_opt_water", "Eau", "Water", "ماء", 100, "cat_opt_drinks")
    readonly property var meal: product("prod_opt_meal", "Menu Classique", "Classic meal", "وجبة كلاسيك",
        700, "cat_opt_meals", [
            group("burger", "Burger", "Burger", "البرغر", 1, 1, [
                option("classic", "Classique", "Classic", "كلاسيك", 0, false, "prod_opt_classic")]),
            group("side", "Accompagnement", "Side", "المرافق", 1, 1, [
                option("fries", "Frites", "Fries", "بطاطس", 0, true, "prod_opt_fries")]),
            group("drink", "Boisson", "Drink", "المشروب", 1, 1, [
                option("cola", "Cola", "Cola", "كولا", 0, true, "prod_opt_cola"),
                option("cola_large", "Grand cola", "Large cola", "كولا كبير", 50, false, "prod_opt_cola_large")]),
            group("sauce", "Sauce", "Sauce", "الصلصة", 0, 1, [
                option("bbq", "Barbecue", "Barbecue", "باربكيو", 20)])])

    function initTestCase() {
        ResponsiveHelper.windowWidth = width
        ResponsiveHelper.windowHeight = height
        for (const record of [burger, classic, fries, cola, colaLarge, water, meal])
            verify(TestSupport.putProduct(record), record.id)
    }
    function cleanupTestCase() {
        TestSupport.sql("DELETE FROM products WHERE id LIKE 'prod_opt_%'")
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
    // A touch on a part of the dialog, scrolled into view first.
    function tap(dialog, name) {
        const item = part(dialog, name)
        const flick = part(dialog, "productDialogScroll")
        if (flick.contentItem && item.parent && isInside(item, flick.contentItem)) {
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top - 10, flick.contentHeight - flick.height))
        }
        // Its layouts settled: a button just shown has its place.
        for (let at = item.parent; at && at !== dialog.contentItem; at = at.parent)
            waitForItemPolished(at)
        mouseClick(item)
    }
    function isInside(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }
    function openDialog(record) {
        const dialog = createTemporaryObject(dialogComponent, testCase.Overlay.overlay, { product: record })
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
            lines.push(line.productId + " x" + line.quantity + " "
                       + line.options.map(o => o.groupId + "/" + o.optionId).join(",") + " @" + line.price)
        }
        return lines
    }

    function test_requiredGroupHoldsConfirmBack_data() {
        return [
            { tag: "fr", locale: "fr", size: "Taille", required: "Obligatoire · 1 choix", extras: "Jusqu'à 2",
              missing: "À choisir : Sauce", large: "Grand", add: "Ajouter" },
            { tag: "en", locale: "en", size: "Size", required: "Required · choose 1", extras: "Up to 2",
              missing: "Still to choose: Sauce", large: "Large", add: "Add" },
            { tag: "ar", locale: "ar", size: "الحجم", required: "إلزامي · اختيار واحد", extras: "حتى 2",
              missing: "يرجى اختيار: الصلصة", large: "كبير", add: "إضافة" }
        ]
    }

    function test_requiredGroupHoldsConfirmBack(data) {
        LocaleService.changeLocale(data.locale)
        // Opened from a tile: the groups are read then.
        const dialog = openDialog(tile(burger))
        compare(part(dialog, "productDialogGroupName_size").text, data.size)
        compare(part(dialog, "productDialogGroupRule_size").text, data.required)
        compare(part(dialog, "productDialogGroupRule_sauce").text, data.required)
        compare(part(dialog, "productDialogGroupRule_extras").text, data.extras)
        // The default size is chosen, the sauce is not.
        verify(part(dialog, "productDialogOption_size_normal").checked)
        verify(!part(dialog, "productDialogOption_sauce_ketchup").checked)
        const confirm = part(dialog, "productDialogConfirm")
        verify(!confirm.enabled, "confirm waits for the sauce")
        compare(part(dialog, "productDialogConfirmLabel").text, data.add)
        const missing = part(dialog, "productDialogMissing")
        verify(missing.visible)
        compare(missing.text, data.missing)
        // A touch on the disabled button adds nothing.
        tap(dialog, "productDialogConfirm")
        compare(AppState.itemCount, 0)

        tap(dialog, "productDialogOption_sauce_mayo")
        verify(confirm.enabled, "confirm once the sauce is chosen")
        verify(!missing.visible)
        // Single choices are radio buttons.
        tap(dialog, "productDialogOption_sauce_ketchup")
        verify(!part(dialog, "productDialogOption_sauce_mayo").checked)
        verify(part(dialog, "productDialogOption_sauce_ketchup").checked)
        tap(dialog, "productDialogOption_size_large")
        verify(!part(dialog, "productDialogOption_size_normal").checked)

        // Large touch targets.
        for (const name of ["productDialogOption_size_large", "productDialogOption_extras_egg",
                            "productDialogConfirm", "productDialogPlus"]) {
            const item = part(dialog, name)
            verify(item.width >= 60 && item.height >= 60, name + " " + item.width + " x " + item.height)
        }
        tap(dialog, "productDialogConfirm")
        compare(cartLines(), ["prod_opt_burger x1 size/large,sauce/ketchup @650"])
        tryCompare(dialog, "visible", false)
        verify(messages.shown[0].text.indexOf(I18n.name(burger)) >= 0)
    }

    function test_maximumDisablesFurtherExtras() {
        const dialog = openDialog(burger)
        tap(dialog, "productDialogOption_extras_cheese")
        tap(dialog, "productDialogOption_extras_egg")
        const bacon = part(dialog, "productDialogOption_extras_bacon")
        verify(!bacon.enabled, "the third extra is disabled at the maximum")
        tap(dialog, "productDialogOption_extras_bacon")
        verify(!bacon.checked)
        compare(dialog.unitPrice, 700)
        // One taken away, the third can be chosen.
        tap(dialog, "productDialogOption_extras_cheese")
        verify(bacon.enabled)
        tap(dialog, "productDialogOption_extras_bacon")
        verify(bacon.checked)
        verify(part(dialog, "productDialogOption_extras_egg").checked)
        verify(!part(dialog, "productDialogOption_extras_cheese").enabled)
    }

    function test_runningPriceAndSeparateLines() {
        const dialog = openDialog(tile(burger))
        const price = part(dialog, "productDialogPrice")
        const total = part(dialog, "productDialogTotal")
        compare(price.text, "500.00 DZD")
        compare(part(dialog, "productDialogOptionPrice_size_large").text, "+150.00 DZD")
        compare(part(dialog, "productDialogOptionPrice_extras_cheese").text, "+100.00 DZD")
        verify(!part(dialog, "productDialogOptionPrice_size_normal").visible, "no supplement shown at 0")
        tap(dialog, "productDialogOption_size_large")
        tap(dialog, "productDialogOption_extras_cheese")
        tap(dialog, "productDialogOption_sauce_ketchup")
        compare(price.text, "750.00 DZD")
        compare(total.text, "750.00 DZD")
        tap(dialog, "productDialogPlus")
        compare(total.text, "1500.00 DZD")
        tap(dialog, "productDialogConfirm")

        // The same burger with other options is another line; with the same
        // ones, the same line.
        let again = openDialog(tile(burger))
        tap(again, "productDialogOption_sauce_ketchup")
        tap(again, "productDialogConfirm")
        again = openDialog(tile(burger))
        tap(again, "productDialogOption_extras_cheese")
        tap(again, "productDialogOption_sauce_ketchup")
        tap(again, "productDialogOption_size_large")
        tap(again, "productDialogConfirm")
        compare(cartLines(), ["prod_opt_burger x3 size/large,sauce/ketchup,extras/cheese @750",
                              "prod_opt_burger x1 size/normal,sauce/ketchup @500"])
        compare(AppState.totalPrice, 2750)
    }

    function test_mealInSteps_data() {
        return [
            { tag: "fr", locale: "fr", next: "Suivant", back: "Retour", step: "Étape 1 / 3", last: "Étape 3 / 3" },
            { tag: "en", locale: "en", next: "Next", back: "Back", step: "Step 1 / 3", last: "Step 3 / 3" },
            { tag: "ar", locale: "ar", next: "التالي", back: "رجوع", step: "الخطوة 1 / 3", last: "الخطوة 3 / 3" }
        ]
    }

    function test_mealInSteps(data) {
        LocaleService.changeLocale(data.locale)
        const dialog = openDialog(tile(meal))
        const indicator = part(dialog, "productDialogStepIndicator")
        const next = part(dialog, "productDialogNext")
        const back = part(dialog, "productDialogBack")
        const confirm = part(dialog, "productDialogConfirm")
        compare(indicator.text, data.step)
        compare(part(dialog, "productDialogNextLabel").text, data.next)
        verify(next.visible && !back.visible && !confirm.visible)
        verify(!next.enabled, "the burger is still to choose")
        const card = part(dialog, "productDialogMealCard_burger_classic")
        verify(card.visible && card.height >= 60)
        tap(dialog, "productDialogMealCard_burger_classic")
        verify(next.enabled)
        tap(dialog, "productDialogNext")
        // The side, its only choice made by default.
        verify(part(dialog, "productDialogMealCard_side_fries").visible)
        verify(findByName(dialog.contentItem, "productDialogMealCard_burger_classic") === null)
        verify(back.visible)
        compare(part(dialog, "productDialogBackLabel").text, data.back)
        tap(dialog, "productDialogBack")
        verify(part(dialog, "productDialogMealCard_burger_classic").checked)
        tap(dialog, "productDialogNext")
        tap(dialog, "productDialogNext")
        // The drink, the last step: the supplement of the large one, the
        // meal's own sauce, the confirm button.
        compare(indicator.text, data.last)
        compare(part(dialog, "productDialogMealCardPrice_drink_cola_large").text, "+50.00 DZD")
        verify(!next.visible && confirm.visible && confirm.enabled)
        verify(part(dialog, "productDialogGroup_sauce").visible)
        compare(part(dialog, "productDialogPrice").text, "700.00 DZD")
        tap(dialog, "productDialogMealCard_drink_cola_large")
        compare(part(dialog, "productDialogPrice").text, "750.00 DZD")
        tap(dialog, "productDialogConfirm")
        compare(cartLines(), ["prod_opt_meal x1 burger/classic,side/fries,drink/cola_large @750"])
        const line = AppState.cartModel.get(0)
        compare(line.options.map(o => o.productId),
                ["prod_opt_classic", "prod_opt_fries", "prod_opt_cola_large"])
        tryCompare(dialog, "visible", false)
    }

    function test_mealOfferAccepted_data() {
        return [
            { tag: "fr", locale: "fr", question: "En menu ?", name: "Menu Classique" },
            { tag: "en", locale: "en", question: "Make it a meal?", name: "Classic meal" },
            { tag: "ar", locale: "ar", question: "وجبة كاملة؟", name: "وجبة كلاسيك" }
        ]
    }

    function test_mealOfferAccepted(data) {
        LocaleService.changeLocale(data.locale)
        AppState.addToCart(fries, 1)
        const dialog = openDialog(tile(classic))
        tap(dialog, "productDialogPlus")
        tap(dialog, "productDialogConfirm")
        // Added, then asked.
        compare(cartLines(), ["prod_opt_fries x1  @200", "prod_opt_classic x2  @450"])
        compare(messages.shown.length, 1)
        verify(dialog.visible)
        const offer = part(dialog, "mealOffer")
        tryCompare(offer, "enabled", true)
        compare(offer.opacity, 1)
        verify(!part(dialog, "productDialogChoose").enabled)
        compare(part(dialog, "mealOfferQuestion").text, data.question)
        compare(part(dialog, "mealOfferName").text, data.name)
        // The meal with this burger less the burger alone.
        compare(part(dialog, "mealOfferDifference").text, "+250.00 DZD")
        mouseClick(part(dialog, "mealOfferAccept"))

        // The meal's next steps, its burger chosen.
        tryCompare(offer, "enabled", false)
        compare(offer.opacity, 0)
        compare(part(dialog, "productDialogName").text, data.name)
        verify(part(dialog, "productDialogMealCard_side_fries").visible)
        verify(part(dialog, "productDialogBack").visible)
        tap(dialog, "productDialogBack")
        verify(part(dialog, "productDialogMealCard_burger_classic").checked)
        tap(dialog, "productDialogNext")
        tap(dialog, "productDialogNext")
        tap(dialog, "productDialogConfirm")
        // One piece of the burger's line became the meal.
        compare(cartLines(), ["prod_opt_fries x1  @200", "prod_opt_classic x1  @450",
                              "prod_opt_meal x1 burger/classic,side/fries,drink/cola @700"])
        tryCompare(dialog, "visible", false)
        // No second offer for the meal.
        compare(messages.shown.length, 2)
    }

    function test_mealOfferDeclinedOrLeft_data() {
        return [ { tag: "declined" }, { tag: "meal left before its end" } ]
    }

    function test_mealOfferDeclinedOrLeft(data) {
        const dialog = openDialog(tile(classic))
        tap(dialog, "productDialogConfirm")
        tryCompare(part(dialog, "mealOffer"), "enabled", true)
        if (data.tag === "declined") {
            mouseClick(part(dialog, "mealOfferDecline"))
        } else {
            mouseClick(part(dialog, "mealOfferAccept"))
            tap(dialog, "productDialogClose")
        }
        tryCompare(dialog, "visible", false)
        compare(cartLines(), ["prod_opt_classic x1  @450"])

        // A product of no meal is added without a question.
        const other = openDialog(tile(water))
        tap(other, "productDialogConfirm")
        tryCompare(other, "visible", false)
        compare(cartLines(), ["prod_opt_classic x1  @450", "prod_opt_water x1  @100"])
    }

    function test_allergens_data() {
        return [
            { tag: "fr", locale: "fr", contains: "Contient :", may: "Peut contenir :", milk: "Lait",
              none: "Allergènes non déclarés" },
            { tag: "en", locale: "en", contains: "Contains:", may: "May contain:", milk: "Milk",
              none: "Allergens not declared" },
            { tag: "ar", locale: "ar", contains: "يحتوي على:", may: "قد يحتوي على:", milk: "حليب",
              none: "مسببات الحساسية غير مصرح بها" }
        ]
    }

    function test_allergens(data) {
        LocaleService.changeLocale(data.locale)
        const dialog = openDialog(tile(burger))
        const contains = part(dialog, "productDialogContainsLabel")
        const may = part(dialog, "productDialogMayContainLabel")
        compare(contains.text, data.contains)
        compare(may.text, data.may)
        verify(contains.visible && may.visible)
        verify(!part(dialog, "productDialogAllergensUndeclared").visible)
        // Each under its heading, with its picture and its name.
        const milk = part(dialog, "productDialogAllergen_milk")
        const sesame = part(dialog, "productDialogAllergen_sesame")
        compare(milk.parent, contains.parent)
        compare(sesame.parent, may.parent)
        compare(milk.children[1].text, data.milk)
        compare(milk.children[0].status, Image.Ready)
        verify(findByName(dialog.contentItem, "productDialogAllergen_eggs") === null)

        const plain = openDialog(tile(water))
        const none = part(plain, "productDialogAllergensUndeclared")
        verify(none.visible)
        compare(none.text, data.none)
        verify(!part(plain, "productDialogContainsLabel").visible)
    }

    function test_manyGroupsScroll() {
        // A product of eight groups at 1280 x 800: the groups scroll, the
        // quantity and the confirm button stay inside the dialog.
        ResponsiveHelper.windowWidth = 1280
        ResponsiveHelper.windowHeight = 800
        const groups = []
        for (let g = 0; g < 8; ++g)
            groups.push(group("g" + g, "Groupe " + g, "Group " + g, "مجموعة " + g, 0, 3, [
                option("a", "A", "A", "A", 10), option("b", "B", "B", "B"), option("c", "C", "C", "C")]))
        const big = product("prod_opt_big", "Grand choix", "Big choice", "اختيار كبير", 300, "cat_opt_burgers", groups)
        const dialog = openDialog(big)
        const flick = part(dialog, "productDialogScroll")
        verify(flick.contentHeight > flick.height, "the groups scroll")
        for (const name of ["productDialogQuantityRow", "productDialogTotalRow", "productDialogConfirm"]) {
            const item = part(dialog, name)
            const bottom = item.mapToItem(dialog.contentItem, 0, item.height).y
            verify(bottom <= dialog.contentItem.height + 0.5, name + " inside the dialog")
        }
        tap(dialog, "productDialogOption_g7_a")
        verify(part(dialog, "productDialogOption_g7_a").checked)
        compare(dialog.unitPrice, 310)
        ResponsiveHelper.windowWidth = width
        ResponsiveHelper.windowHeight = height
    }
}
