import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The promotions section as an administrator uses it, against a real kiosk
// server on loopback (the promotions the customers get) and against this
// device's database (a device never given a kiosk): badges, the five-digit
// code on the card, in the details and beside the barcode and QR code, the
// form's rules and messages, days that run to their end, edits that keep
// the codes and the kiosk's use count, the delete confirmation, the switch,
// and a kiosk that refuses or does not answer (nothing stored anywhere).
TestCase {
    id: testCase
    name: "AdminPromotions"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    readonly property string kioskHost: "127.0.0.132"
    property var kiosk: null
    property var fake: null
    property var screen: null

    Component {
        id: screenComponent
        PromotionsManagementScreen {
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
        for (const part of [item.contentItem, item.footer, item.header]) {
            if (part && part !== item) {
                const found = findByName(part, name)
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
    function rows(statement, params) {
        return TestSupport.kioskSql(kiosk, statement, params || [])
    }
    function promotion(id) {
        const found = rows("SELECT * FROM promotions WHERE id = ?", [id])
        return found.length ? found[0] : null
    }

    // Promotions both places start from, with a category and a product.
    function seed(run) {
        run("DELETE FROM promotions", [])
        run("DELETE FROM products", [])
        run("DELETE FROM categories", [])
        run("INSERT INTO categories (id, name_fr, name_en, name_ar, sort_order, image_url, created_at, updated_at) "
            + "VALUES ('cat_a', 'Burgers', 'Burgers', 'برغر', 1, '', '2026-01-01T00:00:00', '2026-01-01T00:00:00')", [])
        run("INSERT INTO products (id, name_fr, name_en, name_ar, description_fr, description_en, "
            + "description_ar, price, image_url, category_id, is_available, created_at, updated_at) "
            + "VALUES ('prod_1', 'Classic', 'Classic', 'كلاسيك', '', '', '', 450, '', 'cat_a', 1, "
            + "'2026-01-01T00:00:00', '2026-01-01T00:00:00')", [])
        const insert = "INSERT INTO promotions (id, name, description, type, value, product_id, "
            + "category_id, start_date, end_date, is_active, barcode, qr_code, code, usage_limit, "
            + "usage_count, created_at, updated_at) VALUES (?, ?, 'd', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        const promos = [
            ["promo_valid", "Ten off", "percentage", 10, "prod_1", null, "2020-01-01T00:00:00.000",
             "2099-12-31T00:00:00.000", 1, "2123456780001", "PROMO:promo_valid:1", "11111", 50, 7,
             "2026-01-05T00:00:00.000"],
            ["promo_expired", "Old", "fixedAmount", 5, null, "cat_a", "2020-01-01T00:00:00.000",
             "2021-01-01T00:00:00.000", 1, "2123456780002", null, null, null, 0,
             "2026-01-04T00:00:00.000"],
            ["promo_used", "Used up", "percentage", 20, null, null, "2020-01-01T00:00:00.000",
             "2099-12-31T00:00:00.000", 1, null, null, null, 3, 3, "2026-01-03T00:00:00.000"],
            ["promo_broken", "Broken dates", "percentage", 15, null, null, "next week",
             "2099-12-31T00:00:00.000", 1, null, null, null, null, 0, "2026-01-02T00:00:00.000"]
        ]
        for (const p of promos)
            run(insert, p.concat([p[p.length - 1]]))
    }
    function openPromotions(place) {
        if (place === "kiosk") {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk !== null, "the kiosk listens")
            seed((s, p) => TestSupport.kioskSql(kiosk, s, p))
            HttpClientService.kioskIp = kioskHost
        } else {
            // A device never given a kiosk.
            HttpClientService.kioskIp = ""
            TestSupport.removeSetting("kiosk/address")
            seed((s, p) => TestSupport.sql(s, p))
        }
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen !== null)
        tryCompare(screen.controller, "loading", false, 5000)
        compare(screen.controller.localData, place === "local")
        find("promotionCard_promo_valid")
        // Only this device's own data is said to be so.
        compare(findByName(screen, "localDataLabel") !== null, place === "local")
    }
    function cleanup() {
        if (screen)
            screen.destroy()
        screen = null
        // Gone before the kiosk address is, so that it reads nothing more.
        wait(0)
        HttpClientService.kioskIp = ""
        TestSupport.removeSetting("kiosk/address")
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        if (fake)
            TestSupport.stopFakeKiosk(fake)
        fake = null
        TestSupport.useSystemClock()
    }
    // Rows of this device's own database, whatever the place.
    function localRows(statement, params) {
        return TestSupport.sql(statement, params || [])
    }
    // Chooses `day` ("yyyy-MM-dd") with the picker of `button`.
    function pickDay(dialog, button, day) {
        click(find(button, dialog))
        const picker = screen.formDialog.datePicker
        tryCompare(picker, "opened", true)
        const wanted = Number(day.substring(0, 4)) * 12 + Number(day.substring(5, 7)) - 1
        for (let i = 0; i < 24 && picker.year * 12 + picker.month !== wanted; ++i)
            click(find(picker.year * 12 + picker.month < wanted ? "nextMonthButton"
                                                                : "previousMonthButton", picker))
        const cell = find("day_" + day, picker)
        verify(cell.offered, day + " is offered")
        click(cell)
        tryCompare(picker, "visible", false)
        compare(find(button, dialog).text, day)
    }
    function fillForm(dialog, name) {
        typeInto(find("nameField", dialog), name)
        typeInto(find("descriptionField", dialog), "All day")
        typeInto(find("valueField", dialog), "25")
    }
    function expectMessage(text, kind) {
        tryVerify(() => screen.messageBar.shown && screen.messageBar.text.startsWith(text), 5000,
                  "message " + text + " (shown: " + screen.messageBar.text + ")")
        compare(screen.messageBar.kind, kind)
    }
    function typeInto(field, text) {
        field.clear()
        field.forceActiveFocus()
        field.insert(0, text)
    }
    function openForm(promotionId) {
        if (promotionId)
            click(find("editButton", find("promotionCard_" + promotionId)))
        else
            click(find("createPromotionButton"))
        tryCompare(screen.formDialog, "opened", true)
        return screen.formDialog
    }
    function places(cases) {
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + ", " + c.tag, place: place }))
        return all
    }

    function test_badges_data() {
        return places([
            { tag: "valid", id: "promo_valid", valid: true, text: "10% OFF", scope: "Product Specific" },
            { tag: "expired while switched on", id: "promo_expired", valid: false,
              text: "5.00 DZD OFF", scope: "Category Specific" },
            { tag: "used up", id: "promo_used", valid: false, text: "20% OFF", scope: "Universal" },
            { tag: "unreadable dates", id: "promo_broken", valid: false, text: "15% OFF",
              scope: "Universal" }
        ])
    }
    function test_badges(data) {
        openPromotions(data.place)
        const card = find("promotionCard_" + data.id)
        const badge = find("valueBadge", card)
        compare(badge.valid, data.valid)
        verify(Qt.colorEqual(badge.color, data.valid ? AppTheme.success : AppTheme.red))
        compare(find("valueText", card).text, data.text)
        compare(find("scopeText", card).text, data.scope)
        compare(find("promotionSwitch", card).checked, true)
        // A promotion that cannot be read is listed, cannot be edited.
        compare(findByName(card, "editButton") !== null, data.id !== "promo_broken")
    }

    function test_details_data() {
        return places([{ tag: "used up" }])
    }
    function test_details(data) {
        openPromotions(data.place)
        click(find("detailsButton", find("promotionCard_promo_used")))
        const dialog = screen.detailsDialog
        tryCompare(dialog, "opened", true)
        compare(find("detail_usage", dialog).text, "3/3")
        compare(find("detail_startDate", dialog).text, "2020-01-01")
        compare(find("detail_endDate", dialog).text, "2099-12-31")
        compare(find("detail_type", dialog).text, "percentage")
        compare(find("detail_status", dialog).text, "Active")
        compare(find("detail_code", dialog).text, "None")
        click(find("detailsCloseButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    // The code a customer types, as stored, on the card, in the details
    // and in the codes dialog beside the barcode and QR code.
    function expectCodeShown(id, code) {
        const card = find("promotionCard_" + id)
        compare(find("promotionCode", card).text, "Code: " + code)
        click(find("detailsButton", card))
        tryCompare(screen.detailsDialog, "opened", true)
        compare(find("detail_code", screen.detailsDialog).text, code)
        click(find("detailsCloseButton", screen.detailsDialog))
        tryCompare(screen.detailsDialog, "visible", false)
        click(find("codesButton", card))
        const dialog = screen.codesDialog
        tryCompare(dialog, "opened", true)
        compare(find("codesCode", dialog).text, code)
        click(find("codesCloseButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    function test_codes_data() {
        return places([{ tag: "stored codes" }])
    }
    function test_codes(data) {
        openPromotions(data.place)
        expectCodeShown("promo_valid", promotion("promo_valid").code)
        compare(find("promotionCode", find("promotionCard_promo_valid")).text, "Code: 11111")
        // Without a code of its own the card says none.
        compare(findByName(find("promotionCard_promo_expired"), "promotionCode"), null)

        click(find("codesButton", find("promotionCard_promo_valid")))
        const dialog = screen.codesDialog
        tryCompare(dialog, "opened", true)
        const barcode = find("barcodePicture", dialog)
        verify(barcode.valid)
        compare(barcode.humanReadableText, "2123456780001")
        const qr = find("qrPicture", dialog)
        verify(qr.valid)
        compare(qr.width, qr.height)
        click(find("codesCloseButton", dialog))
        tryCompare(dialog, "visible", false)
    }

    // Edits: `scope` is clicked, `fields` typed; `stored` is the row after.
    function test_edit_data() {
        return places([
            { tag: "product scope back to universal", id: "promo_valid", scope: "scopeUniversal",
              fields: {}, stored: { product_id: null, category_id: null, usage_limit: 50 } },
            { tag: "category scope back to universal", id: "promo_expired", scope: "scopeUniversal",
              fields: {}, stored: { product_id: null, category_id: null } },
            { tag: "usage limit cleared", id: "promo_valid", scope: "",
              fields: { usageLimitField: "" }, stored: { usage_limit: null, product_id: "prod_1" } },
            { tag: "renamed, codes, count and days kept", id: "promo_valid", scope: "",
              fields: { nameField: "Twelve off", valueField: "12" },
              stored: { name: "Twelve off", value: 12, barcode: "2123456780001",
                        qr_code: "PROMO:promo_valid:1", code: "11111", usage_count: 8,
                        is_active: 1, created_at: "2026-01-05T00:00:00.000",
                        start_date: "2020-01-01T00:00:00.000",
                        end_date: "2099-12-31T00:00:00.000" } },
            { tag: "end day chosen runs to its end", id: "promo_valid", scope: "", fields: {},
              endDay: 10, stored: { start_date: "2020-01-01T00:00:00.000" } }
        ])
    }
    function test_edit(data) {
        openPromotions(data.place)
        const dialog = openForm(data.id)
        compare(dialog.title, "Edit Promotion")
        if (data.id === "promo_valid") {
            compare(find("usageLimitField", dialog).text, "50")
            compare(find("valueField", dialog).text, "10.0")
            // The stored days.
            compare(find("startDateButton", dialog).text, "2020-01-01")
            compare(find("endDateButton", dialog).text, "2099-12-31")
        }
        // A customer uses it while the form is open: the store's count wins.
        rows("UPDATE promotions SET usage_count = usage_count + 1 WHERE id = ?", [data.id])
        if (data.scope)
            click(find(data.scope, dialog))
        for (const name in data.fields)
            typeInto(find(name, dialog), data.fields[name])
        if (data.endDay !== undefined)
            pickDay(dialog, "endDateButton", screen.controller.today(data.endDay))
        click(find("formSaveButton", dialog))
        tryCompare(dialog, "visible", false)
        expectMessage("Promotion updated", "success")
        const row = promotion(data.id)
        for (const key in data.stored)
            compare(row[key] === undefined ? null : row[key], data.stored[key], key)
        if (data.stored.usage_count === undefined)
            compare(row.usage_count, data.id === "promo_valid" ? 8 : 1)
        if (data.endDay !== undefined)
            compare(row.end_date, screen.controller.today(data.endDay) + "T23:59:59.999")
    }

    // Refused forms: the messages under their fields, the dialog open,
    // nothing stored.
    function test_validation_data() {
        return places([
            { tag: "empty name and description", type: 0, fields: { valueField: "10" },
              errors: { nameError: "Required", descriptionError: "Required" } },
            { tag: "value required", type: 3, fields: { nameField: "a", descriptionField: "b" },
              errors: { valueError: "Required" } },
            { tag: "value not a number", type: 0,
              fields: { nameField: "a", descriptionField: "b", valueField: "ten" },
              errors: { valueError: "Enter a number, such as 10 or 12.5" } },
            { tag: "comma decimal", type: 1,
              fields: { nameField: "a", descriptionField: "b", valueField: "12,5" },
              errors: { valueError: "Enter a number, such as 10 or 12.5" } },
            { tag: "percentage over 100", type: 0,
              fields: { nameField: "a", descriptionField: "b", valueField: "150" },
              errors: { valueError: "Enter a percentage from 0 to 100" } },
            { tag: "negative amount", type: 1,
              fields: { nameField: "a", descriptionField: "b", valueField: "-5" },
              errors: { valueError: "Enter an amount of 0 or more" } },
            { tag: "usage limit not whole", type: 0,
              fields: { nameField: "a", descriptionField: "b", valueField: "5", usageLimitField: "2.5" },
              errors: { usageLimitError: "Enter a whole number of 0 or more, or leave it empty" } },
            { tag: "category not chosen", type: 0, scope: "scopeCategory",
              fields: { nameField: "a", descriptionField: "b", valueField: "5" },
              errors: { categoryError: "Please select a category" } },
            { tag: "product not chosen", type: 0, scope: "scopeProduct",
              fields: { nameField: "a", descriptionField: "b", valueField: "5" },
              errors: { productError: "Please select a product" } }
        ])
    }
    function test_validation(data) {
        openPromotions(data.place)
        const dialog = openForm("")
        const typeBox = find("typeBox", dialog)
        typeBox.currentIndex = data.type
        typeBox.activated(data.type)
        if (data.scope)
            click(find(data.scope, dialog))
        for (const name in data.fields)
            typeInto(find(name, dialog), data.fields[name])
        click(find("formSaveButton", dialog))
        for (const name in data.errors)
            tryCompare(find(name, dialog), "text", data.errors[name])
        verify(dialog.opened)
        compare(rows("SELECT id FROM promotions").length, 4)
    }

    function test_create_data() {
        return places([{ tag: "fixed amount on a category" }])
    }
    function test_create(data) {
        openPromotions(data.place)
        const dialog = openForm("")
        compare(dialog.title, "Create Promotion")
        compare(find("valueLabel", dialog).text, "Percentage (%)")
        compare(find("startDateButton", dialog).text, screen.controller.today(0))
        compare(find("endDateButton", dialog).text, screen.controller.today(30))
        verify(find("scopeUniversal", dialog).checked)
        const typeBox = find("typeBox", dialog)
        typeBox.currentIndex = 1
        typeBox.activated(1)
        compare(find("valueLabel", dialog).text, "Amount (DZD)")
        typeInto(find("nameField", dialog), "Menu deal")
        typeInto(find("descriptionField", dialog), "On burgers")
        typeInto(find("valueField", dialog), "150")
        click(find("scopeCategory", dialog))
        const categoryBox = find("categoryBox", dialog)
        categoryBox.currentIndex = 0
        categoryBox.activated(0)
        click(find("formSaveButton", dialog))
        tryCompare(dialog, "visible", false)
        expectMessage("Promotion created", "success")
        const created = rows("SELECT * FROM promotions WHERE name = 'Menu deal'")
        compare(created.length, 1)
        const row = created[0]
        compare(row.type, "fixedAmount")
        compare(row.value, 150)
        compare(row.category_id, "cat_a")
        compare(row.product_id === undefined ? null : row.product_id, null)
        compare(row.is_active, 1)
        compare(row.usage_count, 0)
        verify(/^2\d{12}$/.test(row.barcode), row.barcode)
        verify(row.qr_code.startsWith("PROMO:" + row.id + ":"), row.qr_code)
        // The form's days: from today's 00:00 to the end of the 30th day.
        compare(row.start_date, screen.controller.today(0) + "T00:00:00.000")
        compare(row.end_date, screen.controller.today(30) + "T23:59:59.999")
        // The store drew the code customers type; the page shows that one.
        verify(/^\d{5}$/.test(row.code), row.code)
        compare(screen.messageBar.text, "Promotion created, code " + row.code)
        tryVerify(() => findByName(screen, "promotionCard_" + row.id) !== null)
        expectCodeShown(row.id, row.code)
        // Nothing of it on this device when it went to the kiosk.
        if (data.place === "kiosk")
            compare(localRows("SELECT id FROM promotions WHERE id = ?", [row.id]).length, 0)
    }

    // A promotion whose start and end day are the same runs that whole day
    // and stops at its end.
    function test_sameDay_data() {
        return places([{ tag: "12 May" }])
    }
    function test_sameDay(data) {
        TestSupport.useManualClock(new Date(2026, 4, 12, 9, 30, 0))
        openPromotions(data.place)
        const dialog = openForm("")
        fillForm(dialog, "Only today")
        pickDay(dialog, "endDateButton", "2026-05-12")
        compare(find("startDateButton", dialog).text, "2026-05-12")
        click(find("formSaveButton", dialog))
        tryCompare(dialog, "visible", false)
        expectMessage("Promotion created", "success")
        const row = rows("SELECT * FROM promotions WHERE name = 'Only today'")[0]
        compare(row.start_date, "2026-05-12T00:00:00.000")
        compare(row.end_date, "2026-05-12T23:59:59.999")

        // Usable all day long, up to its last second; not the next day.
        for (const at of [{ time: new Date(2026, 4, 12, 9, 30, 0), valid: true },
                          { time: new Date(2026, 4, 12, 23, 59, 59), valid: true },
                          { time: new Date(2026, 4, 13, 0, 0, 0), valid: false }]) {
            TestSupport.useManualClock(at.time)
            screen.controller.load()
            tryCompare(screen.controller, "loading", false)
            tryCompare(find("valueBadge", find("promotionCard_" + row.id)), "valid", at.valid,
                       3000, at.time.toString())
        }
    }

    function test_endBeforeStart_data() {
        return places([{ tag: "start moved past the end" }])
    }
    function test_endBeforeStart(data) {
        openPromotions(data.place)
        const dialog = openForm("")
        typeInto(find("nameField", dialog), "a")
        typeInto(find("descriptionField", dialog), "b")
        typeInto(find("valueField", dialog), "5")
        click(find("startDateButton", dialog))
        const picker = screen.formDialog.datePicker
        tryCompare(picker, "opened", true)
        const day = screen.controller.today(40)
        let cell = null
        for (let i = 0; i < 3 && !(cell = findByName(picker, "day_" + day)) ; ++i)
            click(find("nextMonthButton", picker))
        for (let i = 0; i < 3 && !cell.offered; ++i) {
            click(find("nextMonthButton", picker))
            cell = find("day_" + day, picker)
        }
        verify(cell.offered)
        click(cell)
        tryCompare(picker, "visible", false)
        compare(find("startDateButton", dialog).text, day)
        // A short dialog, scrolled to its top: the message is brought into
        // view.
        dialog.height = 360
        const flick = dialog.contentItem
        flick.contentY = 0
        click(find("formSaveButton", dialog))
        const error = find("endDateError", dialog)
        tryCompare(error, "text", "The end date must be on or after the start date")
        waitForItemPolished(error.parent)
        tryVerify(() => {
            const y = error.mapToItem(flick, 0, 0).y
            return y >= 0 && y + error.height <= flick.height
        }, 3000, "the message is in view")
        dialog.height = testCase.height - 32
        verify(dialog.opened)
        compare(rows("SELECT id FROM promotions").length, 4)
        compare(localRows("SELECT id FROM promotions WHERE name = 'a'").length, 0)
        // The same start and end day are fine.
        pickDay(dialog, "endDateButton", day)
        compare(findByName(dialog, "endDateError"), null, "the message goes")
        click(find("formSaveButton", dialog))
        tryCompare(dialog, "visible", false)
        expectMessage("Promotion created", "success")
        compare(rows("SELECT end_date FROM promotions WHERE name = 'a'")[0].end_date,
                day + "T23:59:59.999")
    }

    function test_delete_data() {
        return places([{ tag: "dismissed, then confirmed" }])
    }
    function test_delete(data) {
        openPromotions(data.place)
        const dialog = screen.deleteDialog
        // Dismissed by a tap outside, then by Escape, then by "Cancel".
        for (const how of ["outside", "escape", "cancel"]) {
            click(find("deleteButton", find("promotionCard_promo_broken")))
            tryCompare(dialog, "opened", true)
            if (how === "outside")
                mouseClick(testCase, 5, 5)
            else if (how === "escape")
                keyClick(Qt.Key_Escape)
            else
                click(find("deleteCancelButton", dialog))
            tryCompare(dialog, "visible", false)
            wait(50)
            verify(promotion("promo_broken") !== null, how)
        }
        click(find("deleteButton", find("promotionCard_promo_broken")))
        tryCompare(dialog, "opened", true)
        click(find("deleteConfirmButton", dialog))
        expectMessage("Promotion deleted", "success")
        compare(promotion("promo_broken"), null)
        tryVerify(() => findByName(screen, "promotionCard_promo_broken") === null)
        verify(promotion("promo_valid") !== null)
    }

    function test_switch_data() {
        return places([{ tag: "off and on" }])
    }
    function test_switch(data) {
        openPromotions(data.place)
        click(find("promotionSwitch", find("promotionCard_promo_valid")))
        tryVerify(() => promotion("promo_valid").is_active === 0)
        tryVerify(() => !find("promotionSwitch", find("promotionCard_promo_valid")).checked)
        compare(promotion("promo_valid").usage_count, 7)
        click(find("promotionSwitch", find("promotionCard_promo_valid")))
        tryVerify(() => promotion("promo_valid").is_active === 1)
    }

    // A kiosk that refuses a change or does not answer: a red message (the
    // kiosk's reason, or "Borne injoignable"), never a green one, and
    // nothing stored on this device instead.
    function test_kioskRefuses_data() {
        const cases = []
        for (const silent of [false, true]) {
            for (const action of ["create", "update", "switch", "delete"]) {
                const prefix = action === "switch" ? "Error updating promotion: "
                             : action === "delete" ? "Error deleting promotion: "
                                                   : "Error saving promotion: "
                cases.push({ tag: action + (silent ? ", no answer" : ", refused"), action: action,
                             silent: silent,
                             message: silent ? "Borne injoignable : rien n'a été enregistré"
                                             : prefix + "disk full" })
            }
        }
        return cases
    }
    function test_kioskRefuses(data) {
        fake = TestSupport.startFakeKiosk(kioskHost)
        verify(fake !== null)
        const row = { id: "promo_f", name: "Fake", description: "d", type: "percentage", value: 10,
                      product_id: null, category_id: null, start_date: "2020-01-01T00:00:00.000",
                      end_date: "2099-01-01T00:00:00.000", is_active: 1, barcode: "2000000000001",
                      qr_code: null, code: "54321", usage_limit: null, usage_count: 0,
                      created_at: "2026-01-01T00:00:00.000", updated_at: "2026-01-01T00:00:00.000" }
        TestSupport.setKioskAnswer(fake, "GET", "/api/promotions", 200, JSON.stringify([row]))
        TestSupport.setKioskAnswer(fake, "GET", "/api/products", 200, "[]")
        for (const path of ["/api/promotions", "/api/promotions/update", "/api/promotions/switch",
                            "/api/promotions/delete"])
            TestSupport.setKioskAnswer(fake, "POST", path, 500, "{\"error\": \"disk full\"}")
        TestSupport.sql("DELETE FROM promotions", [])
        HttpClientService.kioskIp = kioskHost
        screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(screen.controller, "loading", false, 5000)
        verify(!screen.controller.localData)
        compare(find("promotionCode", find("promotionCard_promo_f")).text, "Code: 54321")
        let dialog = null
        if (data.action === "create" || data.action === "update") {
            dialog = openForm(data.action === "update" ? "promo_f" : "")
            fillForm(dialog, "Renamed")
        }
        if (data.silent)
            TestSupport.setKioskSilent(fake, true)
        if (dialog) {
            click(find("formSaveButton", dialog))
            tryCompare(dialog, "visible", false)
        } else if (data.action === "switch") {
            click(find("promotionSwitch", find("promotionCard_promo_f")))
        } else {
            click(find("deleteButton", find("promotionCard_promo_f")))
            tryCompare(screen.deleteDialog, "opened", true)
            click(find("deleteConfirmButton", screen.deleteDialog))
        }
        expectMessage(data.message, "error")
        compare(screen.messageBar.text, data.message)
        compare(localRows("SELECT id FROM promotions").length, 0)
    }

    // A kiosk that does not answer the page's read: it says so, never "No
    // promotions yet", and reads again on demand.
    function test_unreadable() {
        fake = TestSupport.startFakeKiosk(kioskHost)
        verify(fake !== null)
        TestSupport.setKioskAnswer(fake, "GET", "/api/promotions", 200, "[]")
        TestSupport.setKioskAnswer(fake, "GET", "/api/products", 200, "[]")
        TestSupport.setKioskSilent(fake, true)
        HttpClientService.kioskIp = kioskHost
        screen = createTemporaryObject(screenComponent, testCase)
        tryCompare(screen.controller, "loading", false, 8000)
        compare(find("loadErrorText").text, "The kiosk did not answer: nothing was read.")
        compare(findByName(screen, "noPromotionsText"), null)
        TestSupport.setKioskSilent(fake, false)
        click(find("retryButton"))
        find("noPromotionsText")
        compare(findByName(screen, "loadErrorPane"), null)
    }

    // A real kiosk that stops answering once the page was read.
    function test_kioskGone() {
        openPromotions("kiosk")
        const before = localRows("SELECT id FROM promotions").length
        TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        const dialog = openForm("")
        fillForm(dialog, "Lost")
        click(find("formSaveButton", dialog))
        tryCompare(dialog, "visible", false)
        expectMessage("Borne injoignable : rien n'a été enregistré", "error")
        compare(localRows("SELECT id FROM promotions").length, before)
        compare(localRows("SELECT id FROM promotions WHERE name = 'Lost'").length, 0)
    }
}
