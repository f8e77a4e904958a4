import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The menu section as an administrator uses it, once against a real kiosk
// server on loopback (its own database: the menu the customers see) and
// once against this device's database (a device never given a kiosk): the
// panes, the three languages of the dialogs and what a save keeps of them,
// the product and category saves with their rules, the option groups,
// meals and allergens edited in the product dialog (a group that cannot be
// saved keeps the save off with its reason), the delete
// confirmations, the availability buttons and the hidden products' mark,
// the pictures sent to the kiosk, the list read again when the kiosk
// address changes, and a kiosk that refuses or does not answer a change
// (nothing is then stored on this device).
TestCase {
    id: testCase
    name: "AdminMenu"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    readonly property string kioskHost: "127.0.0.131"
    readonly property string otherKioskHost: "127.0.0.132"
    readonly property string unreachableText: "Borne injoignable : rien n'a été enregistré"
    property var kiosk: null
    property var otherKiosk: null
    property var fake: null
    property var screen: null

    // The section's reports of its reads, for the frame's offline band.
    SignalSpy {
        id: reads

        signalName: "kioskRead"
    }

    Component {
        id: screenComponent
        MenuManagementScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name && (item.visible === undefined || item.visible))
            return item
        const kids = item.data || item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = findByName(kids[i], name)
            if (found)
                return found
        }
        // A dialog's parts are not among its children.
        for (const part of ["contentItem", "header", "footer"]) {
            if (item[part] && item[part] !== item) {
                const found = findByName(item[part], name)
                if (found)
                    return found
            }
        }
        return null
    }
    function find(name, from) {
        let item = null
        tryVerify(() => (item = findByName(from || screen, name)) !== null, 3000,
                  "no item named " + name)
        return item
    }
    function click(item) {
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
        verify(item.visible, item.objectName + " is shown")
        mouseClick(item)
    }

    // The menu both places start from: two categories, three products (one
    // with names and descriptions of its own in English and Arabic, one with
    // a picture, one hidden), none with options or allergens.
    function seed(run) {
        for (const table of ["products", "product_option_groups", "product_group_options",
                             "product_allergens"])
            run("DELETE FROM " + table, [])
        run("DELETE FROM categories", [])
        run("INSERT INTO categories (id, name_fr, name_en, name_ar, sort_order, image_url, created_at, updated_at) "
            + "VALUES (?, ?, ?, ?, ?, '', '2026-01-01T00:00:00', '2026-01-01T00:00:00')", ["cat_a", "Burgers", "Burgers", "برغر", 1])
        run("INSERT INTO categories (id, name_fr, name_en, name_ar, sort_order, image_url, created_at, updated_at) "
            + "VALUES (?, ?, ?, ?, ?, '', '2026-01-01T00:00:00', '2026-01-01T00:00:00')", ["cat_b", "Boissons", "Drinks", "مشروبات", 2])
        run("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
            + "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
            + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, '2026-01-01T00:00:00', '2026-01-01T00:00:00')",
            ["prod_1", "Classic", "Classic burger", "كلاسيك", "Le classique", "The classic",
             "الكلاسيكي", 450, "", "cat_a"])
        run("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
            + "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
            + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, '2026-01-01T00:00:00', '2026-01-01T00:00:00')",
            ["prod_2", "Cola", "Cola", "كولا", "", "", "", 150, "/pictures/cola.png", "cat_b"])
        run("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
            + "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
            + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '2026-01-01T00:00:00', '2026-01-01T00:00:00')",
            ["prod_3", "Milkshake", "Milkshake", "ميلك شيك", "", "", "", 300, "", "cat_b"])
    }
    // Rows of the menu the section works on.
    function rows(statement, params) {
        return TestSupport.kioskSql(kiosk, statement, params || [])
    }
    // Opens the section on the kiosk ("kiosk") or the local database.
    function openMenu(place) {
        if (place === "kiosk") {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk !== null, "the kiosk listens")
            seed((s, p) => TestSupport.kioskSql(kiosk, s, p))
            HttpClientService.kioskIp = kioskHost
        } else {
            useLocalData()
            seed((s, p) => TestSupport.sql(s, p))
        }
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen !== null)
        tryCompare(screen.controller, "loading", false, 5000)
        compare(screen.controller.localData, place !== "kiosk")
        find("productCard:prod_1")
    }
    // A device never given a kiosk: no address, none remembered.
    function useLocalData() {
        HttpClientService.kioskIp = ""
        TestSupport.removeSetting("kiosk/address")
    }
    // The products of this device's own database.
    function localRows(statement, params) {
        return TestSupport.sql(statement, params || [])
    }
    function init() {
        useLocalData()
    }
    function cleanup() {
        // Gone before the kiosk goes, so that no picture is looked for in
        // between.
        if (screen)
            screen.destroy()
        screen = null
        wait(0)
        HttpClientService.kioskIp = ""
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        if (otherKiosk)
            TestSupport.stopRealKiosk(otherKiosk)
        otherKiosk = null
        if (fake)
            TestSupport.stopFakeKiosk(fake)
        fake = null
        useLocalData()
    }
    function expectMessage(text, kind) {
        tryVerify(() => screen.messageBar.shown && screen.messageBar.text === text, 5000,
                  "message " + text + " (shown: " + screen.messageBar.text + ")")
        compare(screen.messageBar.kind, kind)
    }
    function typeInto(field, text) {
        field.clear()
        field.forceActiveFocus()
        field.insert(0, text)
    }
    function openProductDialog(productId) {
        if (productId)
            click(find("editProductButton", find("productCard:" + productId)))
        else
            click(find("addProductButton"))
        tryCompare(screen.productDialog, "opened", true)
        return screen.productDialog
    }
    // An entry of a combo box, as a person picks it.
    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }
    // Scrolls the dialog's form so that `item` shows, then clicks it.
    function clickInDialog(dialog, item) {
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
        const scroller = dialog.contentItem
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        if (top < scroller.contentY || top + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.max(0, Math.min(top - 40,
                                                     scroller.contentHeight - scroller.height))
        click(item)
    }
    // The dialog's group `g` (and its option `o`), found again after each
    // change of the list's shape.
    function groupIn(dialog, g) {
        return find("group:" + g, find("optionsView", dialog))
    }
    function optionIn(dialog, g, o) {
        let item = null
        tryVerify(() => (item = findByName(findByName(find("optionsView", dialog), "group:" + g),
                                           "option:" + o)) !== null, 3000, "no option " + o)
        return item
    }
    // Edits the dialog's option groups by steps: ["group"] adds one,
    // ["name", g, text] names group g in French, ["min+", g] / ["max+", g]
    // raise its minimum or maximum, ["option", g] adds an option to it,
    // ["optionName", g, o, text], ["price", g, o, text], ["default", g, o]
    // (ticks or unticks), ["up", g, o] moves an option up, ["product", g, o,
    // id] chooses the product an option stands for.
    function editGroups(dialog, steps) {
        for (const [what, g, o, value] of steps) {
            if (what === "group")
                clickInDialog(dialog, find("addGroupButton", dialog))
            else if (what === "name")
                typeInto(find("group_nameFr", groupIn(dialog, g)), o)
            else if (what === "min+" || what === "max+")
                clickInDialog(dialog, find(what === "min+" ? "minChoicesBox" : "maxChoicesBox",
                                           groupIn(dialog, g)).up.indicator)
            else if (what === "option")
                clickInDialog(dialog, find("addOptionButton", groupIn(dialog, g)))
            else if (what === "optionName")
                typeInto(find("option_nameFr", optionIn(dialog, g, o)), value)
            else if (what === "price")
                typeInto(find("priceDeltaField", optionIn(dialog, g, o)), value)
            else if (what === "default")
                clickInDialog(dialog, find("defaultBox", optionIn(dialog, g, o)))
            else if (what === "up")
                clickInDialog(dialog, find("optionUpButton", optionIn(dialog, g, o)))
            else if (what === "product") {
                const box = find("optionProductBox", optionIn(dialog, g, o))
                choose(box, box.model.findIndex(p => p.id === value))
            } else
                fail("unknown step " + what)
        }
    }
    // The stored product as the section reads it back.
    function storedProduct(id) {
        let record = null
        tryVerify(() => (record = screen.controller.products.find(p => p.id === id)) !== undefined)
        return record
    }
    function saveDialog(dialog) {
        click(find("saveButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    function test_panes_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_panes(data) {
        openMenu(data.place)
        // Whose menu it is.
        compare(findByName(screen, "localDataLabel") !== null, data.place === "local")
        if (data.place === "local")
            compare(find("localDataLabel").text, "Données de cet appareil")
        compare(find("categoryName", find("categoryCard:cat_a")).text, "Burgers")
        compare(find("categoryOrder", find("categoryCard:cat_b")).text, "Ordre: 2")
        const card = find("productCard:prod_1")
        compare(find("productName", card).text, "Classic")
        compare(find("productDescription", card).text, "Le classique")
        compare(find("productPrice", card).text, "450.00 DZD")
        // The dialog starts from the record.
        const dialog = openProductDialog("prod_1")
        compare(dialog.title, "Modifier Produit")
        compare(find("productPriceField", dialog).text, "450.0")
        compare(find("productCategoryBox", dialog).currentText, "Burgers")
        compare(find("availabilityButton", dialog).text, "Masquer")
        click(find("cancelButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    // Saves of a product's dialog. `fields` are typed into the dialog;
    // `stored` is the row afterwards (null: no such row), `message` the
    // message bar's text ("" for none).
    function test_productSave_data() {
        const cases = [
            { tag: "French texts only", product: "prod_1",
              fields: { productNameField: "Classique", productDescriptionField: "Deux steaks" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_fr: "Classique", name_en: "Classic burger", name_ar: "كلاسيك",
                        description_fr: "Deux steaks", description_en: "The classic",
                        description_ar: "الكلاسيكي", price: 450, category_id: "cat_a" } },
            { tag: "price only keeps the translations", product: "prod_1",
              fields: { productPriceField: "475" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_fr: "Classic", name_en: "Classic burger", name_ar: "كلاسيك",
                        description_fr: "Le classique", description_en: "The classic",
                        description_ar: "الكلاسيكي", price: 475, category_id: "cat_a",
                        is_available: 1 } },
            { tag: "English name only", product: "prod_1",
              fields: { productNameEnField: "Big classic" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_fr: "Classic", name_en: "Big classic", name_ar: "كلاسيك",
                        description_fr: "Le classique", description_en: "The classic",
                        description_ar: "الكلاسيكي", price: 450 } },
            { tag: "Arabic description only", product: "prod_1",
              fields: { productDescriptionArField: "شريحتان" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_ar: "كلاسيك", description_fr: "Le classique",
                        description_en: "The classic", description_ar: "شريحتان" } },
            { tag: "emptied English name takes the French one", product: "prod_1",
              fields: { productNameEnField: "" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_fr: "Classic", name_en: "Classic", name_ar: "كلاسيك" } },
            { tag: "category only", product: "prod_1",
              fields: { productCategoryBox: 1 },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { category_id: "cat_b", name_en: "Classic burger", price: 450 } },
            { tag: "nothing changed", product: "prod_1", fields: {},
              id: "prod_1", message: "Aucune modification", kind: "info",
              stored: { name_fr: "Classic", name_en: "Classic burger", price: 450,
                        updated_at: "2026-01-01T00:00:00" } },
            { tag: "same price written otherwise", product: "prod_1",
              fields: { productPriceField: "450.00" },
              id: "prod_1", message: "Aucune modification", kind: "info",
              stored: { price: 450, updated_at: "2026-01-01T00:00:00" } },
            { tag: "picture kept when cleared", product: "prod_2",
              fields: { productImageField: "", productPriceField: "175.5" },
              id: "prod_2", message: "Produit modifié", kind: "success",
              stored: { image_url: "/pictures/cola.png", price: 175.5, is_available: 1 } },
            { tag: "comma in the price", product: "prod_1",
              fields: { productPriceField: "12,5" }, id: "prod_1",
              message: "Prix invalide", kind: "error", stored: { price: 450 } },
            { tag: "negative price", product: "prod_1",
              fields: { productPriceField: "-1" }, id: "prod_1",
              message: "Prix invalide", kind: "error", stored: { price: 450 } },
            { tag: "new product at 0, no picture", product: "",
              fields: { productNameField: "Frites", productPriceField: "0" },
              id: "new", message: "Produit créé", kind: "success",
              stored: { name_fr: "Frites", name_en: "Frites", name_ar: "Frites", price: 0,
                        image_url: "", category_id: "cat_a", is_available: 1 } },
            { tag: "new product typed in French only", product: "",
              fields: { productNameField: "Frites", productDescriptionField: "Croustillantes",
                        productPriceField: "250" },
              id: "new", message: "Produit créé", kind: "success",
              stored: { name_fr: "Frites", name_en: "Frites", name_ar: "Frites",
                        description_fr: "Croustillantes", description_en: "Croustillantes",
                        description_ar: "Croustillantes", price: 250 } },
            { tag: "new product with its own English texts", product: "",
              fields: { productNameField: "Frites", productNameEnField: "Fries",
                        productDescriptionEnField: "Crispy", productPriceField: "250" },
              id: "new", message: "Produit créé", kind: "success",
              stored: { name_fr: "Frites", name_en: "Fries", name_ar: "Frites",
                        description_fr: "", description_en: "Crispy", description_ar: "" } },
            { tag: "new product without name", product: "",
              fields: { productNameField: "", productPriceField: "300" },
              id: "new", message: "", kind: "", stored: null }
        ]
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + ", " + c.tag, place: place }))
        return all
    }
    function test_productSave(data) {
        openMenu(data.place)
        const before = rows("SELECT id FROM products").map(r => r.id)
        const dialog = openProductDialog(data.product)
        for (const name in data.fields) {
            const field = find(name, dialog)
            if (name === "productCategoryBox") {
                field.currentIndex = data.fields[name]
                field.activated(data.fields[name])
            } else {
                typeInto(field, data.fields[name])
            }
        }
        saveDialog(dialog)
        if (data.message !== "")
            expectMessage(data.message, data.kind)
        else
            wait(200)
        let id = data.id
        const after = rows("SELECT id FROM products").map(r => r.id)
        if (id === "new") {
            const added = after.filter(i => before.indexOf(i) < 0)
            compare(added.length, data.stored === null ? 0 : 1, "products added: " + added)
            if (data.stored === null) {
                verify(!screen.messageBar.shown || screen.messageBar.text === "")
                return
            }
            id = added[0]
            verify(/^prod_[0-9]{13}$/.test(id), id)
        }
        const row = rows("SELECT * FROM products WHERE id = ?", [id])[0]
        for (const key in data.stored)
            compare(row[key], data.stored[key], key)
        // The grid shows what is stored.
        if (data.kind === "success")
            tryCompare(find("productName", find("productCard:" + id)), "text", row.name_fr)
    }

    function test_categorySave_data() {
        const cases = [
            { tag: "decimal order", order: "1.5", sortOrder: 1 },
            { tag: "letters", order: "abc", sortOrder: 1 },
            { tag: "whole number", order: "7", sortOrder: 7 }
        ]
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + ", " + c.tag, place: place }))
        return all
    }
    function test_categorySave(data) {
        openMenu(data.place)
        click(find("addCategoryButton"))
        const dialog = screen.categoryDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Nouvelle Catégorie")
        // The next place in the list.
        compare(find("categoryOrderField", dialog).text, "3")
        typeInto(find("categoryNameField", dialog), "Desserts")
        typeInto(find("categoryOrderField", dialog), data.order)
        saveDialog(dialog)
        expectMessage("Catégorie créée", "success")
        const row = rows("SELECT * FROM categories WHERE name_fr = 'Desserts'")[0]
        verify(/^cat_[0-9]{13}$/.test(row.id), row.id)
        compare(row.sort_order, data.sortOrder)
        compare(row.name_en, "Desserts")
        compare(row.name_ar, "Desserts")
        tryVerify(() => findByName(screen, "categoryCard:" + row.id) !== null)
    }

    // An edited category keeps the names that were not changed.
    function test_categoryEdit_data() {
        const cases = [
            { tag: "order only keeps the names", fields: { categoryOrderField: "5" },
              message: "Catégorie modifiée", kind: "success",
              stored: { name_fr: "Boissons", name_en: "Drinks", name_ar: "مشروبات", sort_order: 5 } },
            { tag: "English name only", fields: { categoryNameEnField: "Beverages" },
              message: "Catégorie modifiée", kind: "success",
              stored: { name_fr: "Boissons", name_en: "Beverages", name_ar: "مشروبات", sort_order: 2 } },
            { tag: "nothing changed", fields: {},
              message: "Aucune modification", kind: "info",
              stored: { name_en: "Drinks", updated_at: "2026-01-01T00:00:00" } }
        ]
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + ", " + c.tag, place: place }))
        return all
    }
    function test_categoryEdit(data) {
        openMenu(data.place)
        click(find("editCategoryButton", find("categoryCard:cat_b")))
        const dialog = screen.categoryDialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Modifier Catégorie")
        compare(find("categoryNameField", dialog).text, "Boissons")
        compare(find("categoryNameEnField", dialog).text, "Drinks")
        compare(find("categoryNameArField", dialog).text, "مشروبات")
        for (const name in data.fields)
            typeInto(find(name, dialog), data.fields[name])
        saveDialog(dialog)
        expectMessage(data.message, data.kind)
        const row = rows("SELECT * FROM categories WHERE id = 'cat_b'")[0]
        for (const key in data.stored)
            compare(row[key], data.stored[key], key)
    }

    // The product dialog shows the name and description in the three
    // languages (Arabic right to left), the category dialog the three names.
    function test_dialogLanguages_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_dialogLanguages(data) {
        openMenu(data.place)
        const dialog = openProductDialog("prod_1")
        const fields = [
            ["productNameField", "Classic", false], ["productNameEnField", "Classic burger", false],
            ["productNameArField", "كلاسيك", true], ["productDescriptionField", "Le classique", false],
            ["productDescriptionEnField", "The classic", false],
            ["productDescriptionArField", "الكلاسيكي", true]
        ]
        for (const [name, text, rightToLeft] of fields) {
            const field = find(name, dialog)
            compare(field.text, text, name)
            compare(field.effectiveHorizontalAlignment === Qt.AlignRight, rightToLeft, name)
            verify(field.width > 100, name + " is wide enough to read: " + field.width)
        }
        const labels = []
        const collect = item => {
            if (item.text !== undefined && typeof item.text === "string" && item.visible
                    && /^(Nom|Description) \(/.test(item.text))
                labels.push(item.text)
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i)
                collect(kids[i])
        }
        collect(dialog.contentItem)
        compare(labels.sort(), ["Description (anglais)", "Description (arabe)",
                                "Description (français)", "Nom (anglais)", "Nom (arabe)",
                                "Nom (français)"])
        click(find("cancelButton", dialog))
        tryCompare(dialog, "visible", false)

        click(find("editCategoryButton", find("categoryCard:cat_b")))
        const category = screen.categoryDialog
        tryCompare(category, "opened", true)
        compare(find("categoryNameArField", category).effectiveHorizontalAlignment, Qt.AlignRight)
        click(find("cancelButton", category))
        tryCompare(category, "visible", false)
    }

    // Hidden products are marked in the grid, and the card's button shows
    // or hides them.
    function test_hiddenMark_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_hiddenMark(data) {
        openMenu(data.place)
        const hidden = find("productCard:prod_3")
        verify(find("hiddenBadge", hidden).visible)
        compare(find("hiddenBadge", hidden).children[0].children[1].text, "Masqué")
        compare(find("cardAvailabilityButton", hidden).text, "Afficher")
        verify(find("productName", hidden).opacity < 1, "dimmed")
        const shown = find("productCard:prod_1")
        compare(findByName(shown, "hiddenBadge"), null)
        compare(find("cardAvailabilityButton", shown).text, "Masquer")
        compare(find("productName", shown).opacity, 1)

        click(find("cardAvailabilityButton", shown))
        expectMessage("Produit masqué", "success")
        compare(rows("SELECT is_available FROM products WHERE id = 'prod_1'")[0].is_available, 0)
        tryVerify(() => findByName(find("productCard:prod_1"), "hiddenBadge") !== null)
        compare(find("cardAvailabilityButton", find("productCard:prod_1")).text, "Afficher")

        click(find("cardAvailabilityButton", find("productCard:prod_3")))
        expectMessage("Produit affiché", "success")
        compare(rows("SELECT is_available FROM products WHERE id = 'prod_3'")[0].is_available, 1)
        tryVerify(() => findByName(find("productCard:prod_3"), "hiddenBadge") === null)
    }

    // What leaves for the kiosk: only the changed fields.
    function test_changesSent_data() {
        return [
            { tag: "price only", product: "prod_1", fields: { productPriceField: "475" },
              body: { id: "prod_1", price: 475 } },
            { tag: "English name only", product: "prod_1",
              fields: { productNameEnField: "Big classic" },
              body: { id: "prod_1", nameEn: "Big classic" } },
            { tag: "nothing changed", product: "prod_1", fields: {}, body: null },
            { tag: "allergen declaration emptied", product: "prod_1",
              fields: { "allergen:milk": 0 }, body: { id: "prod_1", allergens: {} } },
            { tag: "allergen added", product: "prod_1", fields: { "allergen:sesame": 2 },
              body: { id: "prod_1", allergens: { milk: "contains", sesame: "mayContain" } } },
            { tag: "a group renamed sends the whole list", product: "prod_1",
              fields: { group_nameEn: "Format" },
              body: { id: "prod_1", optionGroups: [
                  { id: "size", nameFr: "Taille", nameEn: "Format", nameAr: "الحجم",
                    minChoices: 1, maxChoices: 1,
                    options: [{ id: "m", nameFr: "Moyen", nameEn: "Medium", nameAr: "وسط",
                                priceDelta: 0, isDefault: true, productId: null }] }] } },
            { tag: "new product in French only", product: "",
              fields: { productNameField: "Frites", productPriceField: "250" },
              body: { nameFr: "Frites", price: 250, categoryId: "cat_a" } }
        ]
    }
    function test_changesSent(data) {
        fake = startMenuFake()
        TestSupport.setKioskAnswer(fake, "POST", "/api/products", 200, '{"success": true}')
        openFakeMenu()
        const dialog = openProductDialog(data.product)
        for (const name in data.fields) {
            if (name.startsWith("allergen:"))
                choose(find(name, dialog), data.fields[name])
            else
                typeInto(find(name, dialog), data.fields[name])
        }
        saveDialog(dialog)
        const posts = () => TestSupport.kioskRequests(fake).filter(r => r.method === "POST")
        if (data.body === null) {
            expectMessage("Aucune modification", "info")
            compare(posts().length, 0)
            return
        }
        expectMessage(data.product ? "Produit modifié" : "Produit créé", "success")
        compare(posts().length, 1)
        const body = JSON.parse(posts()[0].body)
        if (!data.product) {
            verify(/^prod_[0-9]{13}$/.test(body.id), body.id)
            delete body.id
        }
        compare(body, data.body)
    }

    // A fake kiosk that serves the seed's menu (two products).
    function startMenuFake() {
        const started = TestSupport.startFakeKiosk(kioskHost)
        verify(started !== null)
        TestSupport.setKioskAnswer(started, "GET", "/api/categories", 200,
            '[{"id":"cat_a","nameFr":"Burgers","nameEn":"Burgers","nameAr":"برغر","sortOrder":1,"imageUrl":""}]')
        TestSupport.setKioskAnswer(started, "GET", "/api/products", 200,
            '[{"id":"prod_1","nameFr":"Classic","nameEn":"Classic burger","nameAr":"كلاسيك",'
            + '"descriptionFr":"Le classique","descriptionEn":"The classic","descriptionAr":"الكلاسيكي",'
            + '"price":450,"imageUrl":"","categoryId":"cat_a","isAvailable":true,'
            + '"optionGroups":[{"id":"size","nameFr":"Taille","nameEn":"Size","nameAr":"الحجم",'
            + '"minChoices":1,"maxChoices":1,"options":[{"id":"m","nameFr":"Moyen","nameEn":"Medium",'
            + '"nameAr":"وسط","priceDelta":0,"isDefault":true,"productId":null}]}],'
            + '"allergens":{"milk":"contains"}}]')
        return started
    }
    function openFakeMenu() {
        HttpClientService.kioskIp = kioskHost
        screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(screen.controller, "loading", false, 5000)
        compare(screen.controller.localData, false)
        find("productCard:prod_1")
    }

    // A kiosk that does not answer a change (stopped, or silent): the red
    // unreachable message, never a saved one, and nothing stored on this
    // device, whose own database holds the same menu.
    function test_unreachableKiosk_data() {
        const actions = ["price", "new product", "hide", "delete category"]
        const all = []
        for (const kiosk of ["stopped", "silent"])
            for (const action of actions)
                all.push({ tag: kiosk + ", " + action, kiosk: kiosk, action: action })
        return all
    }
    function test_unreachableKiosk(data) {
        seed((s, p) => TestSupport.sql(s, p))
        if (data.kiosk === "stopped") {
            openMenu("kiosk")
            TestSupport.stopRealKiosk(kiosk)
            kiosk = null
        } else {
            fake = startMenuFake()
            openFakeMenu()
            TestSupport.setKioskSilent(fake, true)
        }
        if (data.action === "price" || data.action === "new product") {
            const dialog = openProductDialog(data.action === "price" ? "prod_1" : "")
            if (data.action === "new product")
                typeInto(find("productNameField", dialog), "Frites")
            typeInto(find("productPriceField", dialog), "500")
            saveDialog(dialog)
        } else if (data.action === "hide") {
            click(find("cardAvailabilityButton", find("productCard:prod_1")))
        } else {
            click(find("deleteCategoryButton", find("categoryCard:cat_a")))
            tryCompare(screen.confirmDialog, "opened", true)
            click(find("confirmYesButton", screen.confirmDialog))
        }
        expectMessage(unreachableText, "error")
        // The kiosk's menu is still shown as it was read.
        compare(find("productPrice", find("productCard:prod_1")).text, "450.00 DZD")
        verify(findByName(find("productCard:prod_1"), "hiddenBadge") === null)
        // Nothing went to this device's database instead.
        const local = localRows("SELECT * FROM products WHERE id = 'prod_1'")[0]
        compare(local.price, 450)
        compare(local.is_available, 1)
        compare(local.updated_at, "2026-01-01T00:00:00")
        compare(localRows("SELECT COUNT(*) AS n FROM products")[0].n, 3)
        compare(localRows("SELECT COUNT(*) AS n FROM categories")[0].n, 2)
    }

    // Another kiosk address, or a kiosk given to a device that worked on its
    // own data: the menu shown is read again from there, and nothing of the
    // earlier one stays.
    function test_sourceChange_data() {
        return [{ tag: "another kiosk", from: "kiosk" }, { tag: "kiosk given", from: "local" }]
    }
    function test_sourceChange(data) {
        openMenu(data.from)
        compare(findByName(screen, "localDataLabel") !== null, data.from === "local")
        otherKiosk = TestSupport.startRealKiosk(otherKioskHost)
        verify(otherKiosk !== null)
        const run = (s, p) => TestSupport.kioskSql(otherKiosk, s, p)
        seed(run)
        run("DELETE FROM products WHERE id = 'prod_2'", [])
        run("UPDATE products SET price = 990 WHERE id = 'prod_1'", [])
        HttpClientService.kioskIp = otherKioskHost
        tryCompare(find("productPrice", find("productCard:prod_1")), "text", "990.00 DZD")
        tryVerify(() => findByName(screen, "productCard:prod_2") === null)
        compare(screen.controller.localData, false)
        compare(findByName(screen, "localDataLabel"), null)
        // A save goes to the new kiosk.
        const dialog = openProductDialog("prod_1")
        typeInto(find("productPriceField", dialog), "995")
        saveDialog(dialog)
        expectMessage("Produit modifié", "success")
        compare(run("SELECT price FROM products WHERE id = 'prod_1'", [])[0].price, 995)
        compare(rows("SELECT price FROM products WHERE id = 'prod_1'")[0].price, 450)
    }

    // The kiosk's menu could not be read: the section says so instead of
    // showing an empty menu (and tells the frame), and shows it once the
    // kiosk answers; a menu read earlier stays, said to be possibly out of
    // date.
    function test_unreadMenu() {
        fake = startMenuFake()
        TestSupport.setKioskSilent(fake, true)
        HttpClientService.kioskIp = kioskHost
        screen = createTemporaryObject(screenComponent, testCase)
        reads.target = screen
        reads.clear()
        tryCompare(screen.controller, "loading", false, 5000)
        expectMessage("Borne injoignable : le menu n'a pas pu être lu", "error")
        verify(find("unreadMessage").visible)
        verify(screen.controller.unreachable)
        compare(screen.controller.products.length, 0)
        compare(reads.count, 1)
        compare(reads.signalArguments[0][0], false)

        TestSupport.setKioskSilent(fake, false)
        click(find("refreshButton"))
        find("productCard:prod_1")
        compare(findByName(screen, "unreadMessage"), null)
        verify(!screen.controller.unreachable)
        compare(reads.count, 2)
        compare(reads.signalArguments[1][0], true)

        TestSupport.setKioskSilent(fake, true)
        click(find("refreshButton"))
        tryCompare(reads, "count", 3, 5000)
        compare(reads.signalArguments[2][0], false)
        verify(screen.controller.unreachable)
        find("productCard:prod_1")
        compare(findByName(screen, "unreadMessage"), null)
    }

    // A delete asks first; dismissing the question deletes nothing.
    function test_deleteConfirmation_data() {
        const cases = [
            { tag: "product", card: "productCard:prod_1", button: "deleteProductButton",
              question: "Supprimer le produit \"Classic\" ?", table: "products", id: "prod_1",
              message: "Produit supprimé" },
            { tag: "category", card: "categoryCard:cat_a", button: "deleteCategoryButton",
              question: "Supprimer la catégorie \"Burgers\" ?", table: "categories", id: "cat_a",
              message: "Catégorie supprimée" }
        ]
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + ", " + c.tag, place: place }))
        return all
    }
    function test_deleteConfirmation(data) {
        openMenu(data.place)
        const count = "SELECT COUNT(*) AS n FROM " + data.table + " WHERE id = ?"
        const dialog = screen.confirmDialog
        // Dismissed by a touch outside, then by "Annuler".
        click(find(data.button, find(data.card)))
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Confirmer la suppression")
        compare(find("confirmQuestion", dialog).text, data.question)
        mouseClick(testCase, 5, 5)
        tryCompare(dialog, "visible", false)
        click(find(data.button, find(data.card)))
        tryCompare(dialog, "opened", true)
        click(find("confirmNoButton", dialog))
        tryCompare(dialog, "visible", false)
        wait(100)
        compare(rows(count, [data.id])[0].n, 1)

        click(find(data.button, find(data.card)))
        tryCompare(dialog, "opened", true)
        click(find("confirmYesButton", dialog))
        expectMessage(data.message, "success")
        compare(rows(count, [data.id])[0].n, 0)
        tryVerify(() => findByName(screen, data.card) === null)
        // A category's products stay.
        if (data.table === "categories")
            compare(rows("SELECT COUNT(*) AS n FROM products WHERE category_id = 'cat_a'")[0].n, 1)
    }

    function test_availability_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_availability(data) {
        openMenu(data.place)
        let dialog = openProductDialog("prod_1")
        // Other edits of the dialog are dropped.
        typeInto(find("productNameField", dialog), "Autre nom")
        click(find("availabilityButton", dialog))
        tryCompare(dialog, "visible", false)
        tryCompare(rows("SELECT is_available FROM products WHERE id = 'prod_1'")[0], "is_available", 0)
        compare(rows("SELECT name_fr FROM products WHERE id = 'prod_1'")[0].name_fr, "Classic")
        // Still in the grid, and the button now shows it again.
        tryCompare(screen.controller, "loading", false)
        dialog = openProductDialog("prod_1")
        compare(find("availabilityButton", dialog).text, "Afficher")
        click(find("availabilityButton", dialog))
        tryCompare(dialog, "visible", false)
        tryCompare(rows("SELECT is_available FROM products WHERE id = 'prod_1'")[0], "is_available", 1)
    }

    // "Choisir Image" on the kiosk: the chosen file goes to the kiosk, the
    // product carries the kiosk's path, and the grid shows the kiosk's copy.
    function test_pictureSentToKiosk() {
        openMenu("kiosk")
        const picture = TestSupport.writePicture("menu_picture.png", "PNG", "#C53030")
        verify(picture !== "")
        const dialog = openProductDialog("prod_1")
        click(find("chooseImageButton", dialog))
        const chooser = screen.pictureDialog
        tryCompare(chooser, "visible", true)
        // The file chosen as the dialog reports it (its own file list is not
        // driven here).
        chooser.selectedFile = "file://" + picture
        chooser.accepted()
        chooser.close()
        tryCompare(find("productImageField", dialog), "text", picture)
        saveDialog(dialog)
        expectMessage("Produit modifié", "success")
        const stored = rows("SELECT image_url FROM products WHERE id = 'prod_1'")[0].image_url
        verify(stored.indexOf(kiosk.picturesDirectory + "/") === 0, stored)
        verify(TestSupport.fileExists(stored))
        const shown = find("pictureImage", find("productCard:prod_1"))
        tryCompare(shown, "status", Image.Ready, 5000)
        compare(shown.sourceSize.width, 24)

        // Saved again unchanged: the kiosk's path stays, nothing sent again.
        const again = openProductDialog("prod_1")
        compare(find("productImageField", again).text, stored)
        saveDialog(again)
        expectMessage("Aucune modification", "info")
        compare(rows("SELECT image_url FROM products WHERE id = 'prod_1'")[0].image_url, stored)
    }

    // A kiosk that refuses or does not receive a change: a red message,
    // never "saved", and nothing stored on this device.
    function test_kioskFailure_data() {
        return [
            { tag: "refused", status: 500, silent: false, message: "Erreur: disk full" },
            { tag: "not answering", status: 200, silent: true,
              message: "Borne injoignable : rien n'a été enregistré" }
        ]
    }
    function test_kioskFailure(data) {
        seed((s, p) => TestSupport.sql(s, p))
        fake = startMenuFake()
        TestSupport.setKioskAnswer(fake, "POST", "/api/products", data.status,
                                   '{"error": "disk full"}')
        openFakeMenu()
        const dialog = openProductDialog("prod_1")
        typeInto(find("productPriceField", dialog), "500")
        if (data.silent)
            TestSupport.setKioskSilent(fake, true)
        saveDialog(dialog)
        expectMessage(data.message, "error")
        const posts = TestSupport.kioskRequests(fake).filter(r => r.method === "POST")
        compare(posts.length, 1)
        compare(JSON.parse(posts[0].body), { id: "prod_1", price: 500 })
        compare(localRows("SELECT price FROM products WHERE id = 'prod_1'")[0].price, 450)
    }
    // A group of two options, one chosen by default, one with a supplement,
    // and the allergens: saved with the product, shown again by the dialog,
    // and marked on its card.
    function test_optionsEditor_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_optionsEditor(data) {
        openMenu(data.place)
        compare(findByName(find("productCard:prod_1"), "optionsBadge"), null)
        let dialog = openProductDialog("prod_1")
        compare(find("allergensNote", dialog).text,
                "Sans déclaration, le produit est affiché « allergènes non déclarés ».")
        editGroups(dialog, [["group"]])
        compare(find("formProblem", dialog).text, "Groupe 1 : il faut un nom en français")
        editGroups(dialog, [["name", 0, "Sauce"], ["min+", 0], ["option", 0]])
        compare(find("formProblem", dialog).text,
                "Groupe « Sauce », option 1 : il faut un nom en français")
        typeInto(find("group_nameAr", groupIn(dialog, 0)), "صلصة")
        editGroups(dialog, [["optionName", 0, 0, "Ketchup"], ["default", 0, 0], ["option", 0],
                            ["optionName", 0, 1, "Mayonnaise"], ["price", 0, 1, "50"],
                            ["up", 0, 1]])
        compare(findByName(dialog, "formProblem"), null)
        verify(find("saveButton", dialog).enabled)
        choose(find("allergen:milk", dialog), 1)
        choose(find("allergen:sesame", dialog), 2)
        saveDialog(dialog)
        expectMessage("Produit modifié", "success")

        const stored = storedProduct("prod_1")
        compare(stored.optionGroups, [{
            id: "group_1", nameFr: "Sauce", nameEn: "Sauce", nameAr: "صلصة",
            minChoices: 1, maxChoices: 1, options: [
                { id: "option_2", nameFr: "Mayonnaise", nameEn: "Mayonnaise",
                  nameAr: "Mayonnaise", priceDelta: 50, isDefault: false, productId: null },
                { id: "option_1", nameFr: "Ketchup", nameEn: "Ketchup", nameAr: "Ketchup",
                  priceDelta: 0, isDefault: true, productId: null }] }])
        compare(stored.allergens, { milk: "contains", sesame: "mayContain" })
        // Its card.
        const card = find("productCard:prod_1")
        compare(find("markText", find("optionsBadge", card)).text, "Options")
        compare(find("markText", find("allergensBadge", card)).text, "2 allergènes")
        compare(findByName(find("productCard:prod_2"), "allergensBadge"), null)

        // The dialog shows what is stored; a price edit keeps it all.
        dialog = openProductDialog("prod_1")
        compare(find("group_nameFr", groupIn(dialog, 0)).text, "Sauce")
        compare(find("minChoicesBox", groupIn(dialog, 0)).value, 1)
        compare(find("option_nameFr", optionIn(dialog, 0, 0)).text, "Mayonnaise")
        compare(find("priceDeltaField", optionIn(dialog, 0, 0)).text, "50")
        verify(find("defaultBox", optionIn(dialog, 0, 1)).checked)
        compare(find("allergen:milk", dialog).currentText, "Contient")
        compare(find("allergen:sesame", dialog).currentText, "Peut contenir")
        compare(find("allergen:gluten", dialog).currentText, "Non")
        typeInto(find("productPriceField", dialog), "475")
        saveDialog(dialog)
        expectMessage("Produit modifié", "success")
        tryCompare(storedProduct("prod_1"), "price", 475)
        compare(storedProduct("prod_1").optionGroups, stored.optionGroups)
        compare(storedProduct("prod_1").allergens, stored.allergens)
    }

    // Groups that cannot be saved: the reason shows, "Enregistrer" is off,
    // and nothing is stored.
    function test_optionsBlocked_data() {
        return [
            { tag: "group without name", steps: [["group"]],
              problem: "Groupe 1 : il faut un nom en français" },
            { tag: "minimum above the options", steps: [["group"], ["name", 0, "Sauce"], ["min+", 0]],
              problem: "Groupe « Sauce » : le minimum dépasse le nombre de ses options (0)" },
            { tag: "supplement with a comma",
              steps: [["group"], ["name", 0, "Sauce"], ["option", 0], ["optionName", 0, 0, "Mayo"],
                      ["price", 0, 0, "12,5"]],
              problem: "Groupe « Sauce », option « Mayo » : le supplément doit être un nombre de 0 à 10 000 000" },
            { tag: "two defaults for one choice",
              steps: [["group"], ["name", 0, "Taille"], ["option", 0], ["optionName", 0, 0, "M"],
                      ["default", 0, 0], ["option", 0], ["optionName", 0, 1, "L"],
                      ["default", 0, 1]],
              problem: "Groupe « Taille » : plus d'options par défaut que le maximum" },
            { tag: "maximum of 0", steps: [["group"], ["name", 0, "Sauce"], ["max+", 0],
                                           ["max-", 0], ["max-", 0]],
              problem: "Groupe « Sauce » : il faut 0 ≤ minimum ≤ maximum, et un maximum d'au moins 1" }
        ]
    }
    function test_optionsBlocked(data) {
        openMenu("local")
        const dialog = openProductDialog("prod_1")
        typeInto(find("productPriceField", dialog), "475")
        editGroups(dialog, data.steps.filter(s => s[0] !== "max-"))
        for (const step of data.steps.filter(s => s[0] === "max-"))
            clickInDialog(dialog, find("maxChoicesBox", groupIn(dialog, step[1])).down.indicator)
        compare(find("formProblem", dialog).text, data.problem)
        const save = find("saveButton", dialog)
        verify(!save.enabled)
        mouseClick(save)
        wait(100)
        verify(dialog.opened, "the dialog stays")
        const row = rows("SELECT price, updated_at FROM products WHERE id = 'prod_1'")[0]
        compare(row.price, 450)
        compare(row.updated_at, "2026-01-01T00:00:00")
        compare(rows("SELECT COUNT(*) AS n FROM product_option_groups WHERE product_id = 'prod_1'")[0].n, 0)
        click(find("cancelButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    // "Créer un menu" on a burger: a new product of its name, price and
    // category, whose groups choose that burger (by default), a side and a
    // drink.
    function test_meal_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_meal(data) {
        openMenu(data.place)
        const dialog = openProductDialog("prod_1")
        clickInDialog(dialog, find("createMealButton", dialog))
        compare(dialog.title, "Nouveau Produit")
        compare(find("productNameField", dialog).text, "Menu Classic")
        compare(find("productPriceField", dialog).text, "450.0")
        compare(find("productCategoryBox", dialog).currentText, "Burgers")
        compare([0, 1, 2].map(g => find("group_nameFr", groupIn(dialog, g)).text),
                ["Burger", "Accompagnement", "Boisson"])
        compare(find("optionProductBox", optionIn(dialog, 0, 0)).currentText, "Classic")
        verify(find("defaultBox", optionIn(dialog, 0, 0)).checked)
        compare(find("formProblem", dialog).text,
                "Groupe « Accompagnement » : le minimum dépasse le nombre de ses options (0)")
        editGroups(dialog, [["option", 1], ["product", 1, 0, "prod_2"], ["option", 2],
                            ["product", 2, 0, "prod_3"], ["price", 2, 0, "50"]])
        // An option takes the names of its product.
        compare(find("option_nameFr", optionIn(dialog, 1, 0)).text, "Cola")
        compare(find("option_nameAr", optionIn(dialog, 2, 0)).text, "ميلك شيك")
        compare(findByName(dialog, "formProblem"), null)
        saveDialog(dialog)
        expectMessage("Produit créé", "success")

        let meal = null
        tryVerify(() => (meal = screen.controller.products.find(p => p.nameFr === "Menu Classic"))
                        !== undefined)
        compare(meal.price, 450)
        compare(meal.categoryId, "cat_a")
        compare(meal.optionGroups.map(g => [g.id, g.minChoices, g.maxChoices,
                                             g.options.map(o => [o.productId, o.isDefault,
                                                                 o.priceDelta])]),
                [["burger", 1, 1, [["prod_1", true, 0]]], ["side", 1, 1, [["prod_2", false, 0]]],
                 ["drink", 1, 1, [["prod_3", false, 50]]]])
        const card = find("productCard:" + meal.id)
        compare(find("markText", find("optionsBadge", card)).text, "Menu")
        // A meal makes no meal of itself.
        const again = openProductDialog(meal.id)
        compare(findByName(again, "createMealButton"), null)
        click(find("cancelButton", again))
        tryCompare(again, "visible", false)
    }
}
