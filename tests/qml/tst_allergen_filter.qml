import QtQuick
import QtTest
import Velmo
import TestSupport

// The kiosk menu's allergen filter as a customer uses it, in the real shell:
// the button opens the panel of the fourteen allergens in the customer's
// language; a touch hides the products that contain or may contain the
// allergen and those without a declaration, the button shows how many
// allergens are chosen, "Show all" brings everything back, and the filter
// is gone for the next customer.
TestCase {
    id: testCase
    name: "AllergenFilter"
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
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        AppState.clearCart()
        seedMenu()
    }
    function cleanup() {
        KioskNavigator.closeAllDialogs()
        TestSupport.resetLocale()
        AppState.clearCart()
    }

    // ---- Fixture -----------------------------------------------------------

    // One category: a bun with gluten, a cheese that may hold milk, a
    // product declared without any of the two, and one never declared.
    function seedMenu() {
        // resetDatabase() leaves the declarations of the products it removes.
        TestSupport.sql("DELETE FROM product_allergens")
        TestSupport.sql("INSERT INTO categories (id, name_fr, name_en, name_ar, image_url, sort_order, "
                        + "created_at, updated_at) VALUES ('cat_menu', 'Carte', 'Menu', 'قائمة', '', 1, ?, ?)",
                        [now, now])
        const products = [["prod_bun", "Pain", { gluten: "contains", sesame: "mayContain" }],
                          ["prod_cheese", "Fromage", { milk: "mayContain" }],
                          ["prod_fish", "Poisson", { fish: "contains" }],
                          ["prod_undeclared", "Mystère", {}]]
        for (const [id, name, allergens] of products) {
            TestSupport.sql("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, "
                            + "description_en, description_ar, price, image_url, category_id, barcode, "
                            + "is_available, created_at, updated_at) "
                            + "VALUES (?, ?, ?, ?, '', '', '', 100, '', 'cat_menu', NULL, 1, ?, ?)",
                            [id, name, name, name, now, now])
            for (const key in allergens)
                TestSupport.sql("INSERT INTO product_allergens (product_id, allergen, presence) "
                                + "VALUES (?, ?, ?)", [id, key, allergens[key]])
        }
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
        tryVerify(() => (item = findByName(root, name)) !== null, 3000, name)
        return item
    }
    function tap(item) {
        waitForItemPolished(item)
        mouseClick(item)
    }
    function startMenu(shell) {
        const home = shell.stack.currentItem
        tryCompare(home, "isLoading", false)
        // The idle state of this time (the last one may still be going).
        tryVerify(() => home.currentState && findByName(home.currentState, "idleStartButton"))
        tap(part(home.currentState, "idleStartButton"))
        // The order starts with the eat-in question.
        let question = null
        tryVerify(() => {
            const dialogs = KioskNavigator._dialogs
            question = dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
            return question && question.opened && question.objectName === "serviceModeDialog"
        })
        tap(part(question.contentItem, "serviceModeEatIn"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        tryCompare(home, "showIdleScreen", false)
        const content = part(home, "kioskMainContent")
        tryCompare(content.menu, "selectedCategoryId", "cat_menu")
        return content
    }
    function shownIds(content) {
        const products = content.menu.products
        const ids = []
        for (let i = 0; i < products.count; ++i)
            ids.push(products.get(i).id)
        return ids.sort()
    }
    function openPanel(content) {
        tap(part(content, "allergenButton"))
        let panel = null
        tryVerify(() => {
            const dialogs = KioskNavigator._dialogs
            panel = dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
            return panel && panel.opened && panel.objectName === "allergenPanel"
        })
        return panel
    }
    function toggleOf(panel, key) {
        return part(panel.contentItem, "allergenToggle_" + key)
    }

    // ---- Tests -------------------------------------------------------------

    function test_panel_data() {
        return [
            { tag: "fr", locale: "fr", button: "Allergènes", milk: "Lait", gluten: "Gluten",
              note: "Les produits sans déclaration sont masqués", showAll: "Tout afficher" },
            { tag: "en", locale: "en", button: "Allergens", milk: "Milk", gluten: "Gluten",
              note: "Products without a declaration are hidden", showAll: "Show all" },
            { tag: "ar", locale: "ar", button: "مسببات الحساسية", milk: "حليب", gluten: "غلوتين",
              note: "تُخفى المنتجات غير المصرح بها", showAll: "عرض الكل" },
        ]
    }
    // In each language: the panel's texts, fourteen toggles, products
    // hidden as allergens are chosen (may-contain and undeclared ones too),
    // the count on the button, and "Show all".
    function test_panel(data) {
        LocaleService.changeLocale(data.locale)
        const shell = createTemporaryObject(shellComponent, testCase)
        const content = startMenu(shell)
        const button = part(content, "allergenButton")
        compare(findByName(button, "allergenButtonLabel").text, data.button)
        verify(!findByName(button, "allergenCount").visible, "no count while nothing is chosen")
        compare(shownIds(content), ["prod_bun", "prod_cheese", "prod_fish", "prod_undeclared"])

        const panel = openPanel(content)
        compare(findByName(panel.contentItem, "allergenPanelTitle").text, data.button)
        compare(findByName(panel.contentItem, "allergenNote").text, data.note)
        const showAll = findByName(panel.contentItem, "allergenShowAll")
        compare(showAll.text, data.showAll)
        verify(!showAll.enabled)
        let toggles = 0
        for (const choice of content.menu.allergenChoices) {
            const toggle = toggleOf(panel, choice.key)
            verify(toggle.visible && toggle.width > 0 && toggle.height > 0, choice.key)
            ++toggles
        }
        compare(toggles, 14)
        compare(findByName(toggleOf(panel, "milk"), "allergenName").text, data.milk)
        compare(findByName(toggleOf(panel, "gluten"), "allergenName").text, data.gluten)

        // Milk: the cheese may hold some; the undeclared product goes too.
        tap(toggleOf(panel, "milk"))
        verify(toggleOf(panel, "milk").chosen)
        compare(shownIds(content), ["prod_bun", "prod_fish"])
        const count = findByName(button, "allergenCount")
        verify(count.visible)
        compare(findByName(count, "allergenCountLabel").text, "1")
        tap(toggleOf(panel, "gluten"))
        compare(shownIds(content), ["prod_fish"])
        compare(findByName(count, "allergenCountLabel").text, "2")
        // A second touch takes the allergen out.
        tap(toggleOf(panel, "gluten"))
        verify(!toggleOf(panel, "gluten").chosen)
        compare(shownIds(content), ["prod_bun", "prod_fish"])
        tap(toggleOf(panel, "fish"))
        tap(toggleOf(panel, "sesame"))
        compare(shownIds(content), [])
        const empty = findByName(content, "noProducts")
        tryVerify(() => empty.visible)
        compare(empty.text, I18n.pick("Aucun produit de cette catégorie sans ces allergènes",
                                      "No product of this category without these allergens",
                                      "لا يوجد منتج في هذه الفئة خالٍ من مسببات الحساسية هذه"))

        verify(showAll.enabled)
        tap(showAll)
        compare(content.menu.allergenFilter, [])
        verify(!count.visible)
        compare(shownIds(content), ["prod_bun", "prod_cheese", "prod_fish", "prod_undeclared"])
        verify(!toggleOf(panel, "milk").chosen)
        verify(panel.opened, "the panel stays until the customer closes it")
        tap(findByName(panel.contentItem, "allergenPanelClose"))
        tryVerify(() => !panel.visible)
    }

    // The next customer starts without the last one's filter.
    function test_filterEndsWithTheVisit() {
        const shell = createTemporaryObject(shellComponent, testCase)
        let content = startMenu(shell)
        const panel = openPanel(content)
        tap(toggleOf(panel, "gluten"))
        compare(shownIds(content), ["prod_cheese", "prod_fish"])

        KioskNavigator.startOver()
        const home = shell.stack.currentItem
        tryCompare(home, "showIdleScreen", true)
        compare(KioskNavigator.openDialogCount(), 0)
        tryVerify(() => !panel.visible)
        content = startMenu(shell)
        compare(content.menu.allergenFilter, [])
        verify(!findByName(part(content, "allergenButton"), "allergenCount").visible)
        compare(shownIds(content), ["prod_bun", "prod_cheese", "prod_fish", "prod_undeclared"])
    }
}
