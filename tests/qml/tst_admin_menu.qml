import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The menu section as an administrator uses it, once against a real kiosk
// server on loopback (its own database: the menu the customers see) and
// once against this device's database (no kiosk address): the panes, the
// product and category saves with their rules, the delete confirmations,
// the availability button, the pictures sent to the kiosk, and a kiosk that
// refuses or does not answer a change.
TestCase {
    id: testCase
    name: "AdminMenu"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    readonly property string kioskHost: "127.0.0.131"
    property var kiosk: null
    property var fake: null
    property var screen: null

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

    // The menu both places start from: two categories, two products (one
    // with names of its own in English and Arabic, one with a picture).
    function seed(run) {
        run("DELETE FROM products", [])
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
            HttpClientService.kioskIp = ""
            seed((s, p) => TestSupport.sql(s, p))
        }
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen !== null)
        tryCompare(screen.controller, "loading", false, 5000)
        compare(screen.controller.onKiosk, place === "kiosk")
        find("productCard:prod_1")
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
        if (fake)
            TestSupport.stopFakeKiosk(fake)
        fake = null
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
    function saveDialog(dialog) {
        click(find("saveButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    function test_panes_data() {
        return [{ tag: "kiosk", place: "kiosk" }, { tag: "local", place: "local" }]
    }
    function test_panes(data) {
        openMenu(data.place)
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
            { tag: "three languages overwritten", product: "prod_1",
              fields: { productNameField: "Classique", productDescriptionField: "Deux steaks" },
              id: "prod_1", message: "Produit modifié", kind: "success",
              stored: { name_fr: "Classique", name_en: "Classique", name_ar: "Classique",
                        description_fr: "Deux steaks", description_en: "Deux steaks",
                        description_ar: "Deux steaks", price: 450, category_id: "cat_a" } },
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
              stored: { name_fr: "Frites", name_ar: "Frites", price: 0, image_url: "",
                        category_id: "cat_a", is_available: 1 } },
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
        for (const name in data.fields)
            typeInto(find(name, dialog), data.fields[name])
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
        const shown = find("remotePicture", find("productCard:prod_1"))
        tryCompare(shown, "status", Image.Ready, 5000)
        compare(shown.sourceSize.width, 24)

        // Saved again unchanged: the kiosk's path stays, nothing sent again.
        const again = openProductDialog("prod_1")
        compare(find("productImageField", again).text, stored)
        saveDialog(again)
        expectMessage("Produit modifié", "success")
        compare(rows("SELECT image_url FROM products WHERE id = 'prod_1'")[0].image_url, stored)
    }

    // A kiosk that refuses or does not receive a change: a red message,
    // never "saved".
    function test_kioskFailure_data() {
        return [
            { tag: "refused", status: 500, silent: false },
            { tag: "not answering", status: 200, silent: true }
        ]
    }
    function test_kioskFailure(data) {
        fake = TestSupport.startFakeKiosk(kioskHost)
        verify(fake !== null)
        TestSupport.setKioskAnswer(fake, "GET", "/api/categories", 200,
            '[{"id":"cat_a","nameFr":"Burgers","nameEn":"Burgers","nameAr":"B","sortOrder":1,"imageUrl":""}]')
        TestSupport.setKioskAnswer(fake, "GET", "/api/products", 200,
            '[{"id":"prod_1","nameFr":"Classic","nameEn":"Classic","nameAr":"C","descriptionFr":"",'
            + '"descriptionEn":"","descriptionAr":"","price":450,"imageUrl":"","categoryId":"cat_a",'
            + '"isAvailable":true}]')
        TestSupport.setKioskAnswer(fake, "POST", "/api/products", data.status,
                                   '{"error": "disk full"}')
        HttpClientService.kioskIp = kioskHost
        screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(screen.controller, "loading", false, 5000)
        const dialog = openProductDialog("prod_1")
        typeInto(find("productPriceField", dialog), "500")
        if (data.silent)
            TestSupport.setKioskSilent(fake, true)
        saveDialog(dialog)
        tryVerify(() => screen.messageBar.shown && screen.messageBar.text.indexOf("Erreur: ") === 0,
                  5000, "an error message")
        compare(screen.messageBar.kind, "error")
        if (!data.silent)
            verify(screen.messageBar.text.indexOf("disk full") > 0, screen.messageBar.text)
        const posts = TestSupport.kioskRequests(fake).filter(r => r.method === "POST")
        compare(posts.length, 1)
        compare(JSON.parse(posts[0].body).price, 500)
    }
}
