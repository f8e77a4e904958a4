import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The restaurant settings section: the defaults, the record shown again
// after reopening, the validators, the pictures copied into the data
// directory (and a file that is no picture refused), the remove buttons
// with their placeholders, the busy save, and the layout at 800 and 700
// units wide.
TestCase {
    id: testCase
    name: "AdminSettings"
    when: windowShown
    visible: true
    width: 1200
    height: 900

    readonly property var keys: ["name", "address", "phone", "email", "description",
                                 "banner_image", "logo_image", "updated_at"]
    property var page: null

    Component {
        id: pageComponent
        RestaurantSettingsScreen {
            controller.saveDelayMs: 50
        }
    }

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
    function find(name, from) {
        let item = null
        tryVerify(() => (item = findByName(from || page, name)) !== null, 3000,
                  "no item named " + name)
        return item
    }
    function click(item) {
        for (let up = item; up; up = up.parent)
            waitForItemPolished(up)
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        mouseClick(item)
    }
    function open(width) {
        page = createTemporaryObject(pageComponent, testCase, { width: width || 1200, height: 900 })
        verify(page)
        waitForItemPolished(page)
        return page
    }
    function setField(name, text) {
        find(name).text = text
    }
    function save() {
        click(find("saveButton"))
    }
    function waitSaved(message) {
        tryCompare(page.controller, "busy", false)
        tryCompare(find("messageText"), "text", message)
    }

    function init() {
        keys.forEach(k => TestSupport.removeSetting("restaurant/" + k))
    }

    // Defaults first; what was saved comes back when the section reopens.
    function test_recordShownAgain() {
        open()
        compare(find("nameField").text, "Velmo Fast Food")
        compare(find("addressField").text, "123 Rue de la Paix, Paris")
        compare(find("phoneField").text, "+33 1 23 45 67 89")
        compare(find("descriptionField").text, "Délicieux fast-food avec des ingrédients frais")
        verify(find("emailField").text.indexOf("@") > 0)

        setField("nameField", "Chez Velmo Alger")
        setField("emailField", "gerant@velmo.test")
        save()
        verify(page.controller.busy, "busy while saving")
        verify(!find("saveButton").enabled, "the save button is disabled meanwhile")
        verify(!find("settingsBody").visible, "the form is hidden meanwhile")
        waitSaved("Settings saved successfully!")
        compare(TestSupport.setting("restaurant/name"), "Chez Velmo Alger")
        verify(TestSupport.setting("restaurant/updated_at") !== undefined)

        page.destroy()
        open()
        compare(find("nameField").text, "Chez Velmo Alger")
        compare(find("emailField").text, "gerant@velmo.test")
    }

    function test_validators_data() {
        return [
            { tag: "empty name", field: "name", value: "", error: "Required" },
            { tag: "name of spaces", field: "name", value: "   ", error: "Required" },
            { tag: "empty address", field: "address", value: "", error: "Required" },
            { tag: "empty phone", field: "phone", value: "", error: "Required" },
            { tag: "empty description", field: "description", value: "", error: "Required" },
            { tag: "empty e-mail", field: "email", value: "", error: "Required" },
            { tag: "e-mail without @", field: "email", value: "contact.velmo.test", error: "Invalid email" },
            { tag: "@ anywhere passes", field: "email", value: "contact@", error: "" }
        ]
    }
    function test_validators(data) {
        open()
        setField(data.field + "Field", data.value)
        save()
        const error = find(data.field + "Error")
        compare(error.text, data.error)
        compare(error.visible, data.error !== "")
        if (data.error !== "") {
            verify(!page.controller.busy, "nothing saved")
            compare(TestSupport.setting("restaurant/" + data.field), undefined)
        } else {
            waitSaved("Settings saved successfully!")
            compare(TestSupport.setting("restaurant/" + data.field), data.value)
        }
    }

    // A chosen picture is copied into the data directory; removing it
    // brings the placeholder back; a file that is no picture is refused.
    function test_pictures() {
        open()
        const banner = find("pictureCard:banner")
        compare(find("placeholderText", banner).text, "Banner Image")
        verify(find("placeholder", banner).visible)
        verify(!find("removeButton", banner).visible)
        compare(find("placeholderText", find("pictureCard:logo")).text, "Logo")

        page.bannerPath = ":/Velmo/assets/images/logo.png"
        page.logoPath = ":/Velmo/assets/images/logo.png"
        verify(find("removeButton", banner).visible)
        verify(!find("placeholder", banner).visible)
        save()
        waitSaved("Settings saved successfully!")
        const stored = TestSupport.setting("restaurant/banner_image")
        verify(stored.indexOf(TestSupport.dataFilePath("restaurant")) === 0, stored)
        verify(TestSupport.fileExists(stored))
        compare(page.bannerPath, ":/Velmo/assets/images/logo.png")

        // Shown again from the copy; removed, the copy goes with the save.
        page.destroy()
        open()
        compare(page.bannerPath, stored)
        click(find("removeButton", find("pictureCard:banner")))
        compare(page.bannerPath, "")
        verify(find("placeholder", find("pictureCard:banner")).visible)
        verify(!find("removeButton", find("pictureCard:banner")).visible)
        save()
        waitSaved("Settings saved successfully!")
        compare(TestSupport.setting("restaurant/banner_image"), "")
        verify(!TestSupport.fileExists(stored), "the unused copy is removed")
        verify(TestSupport.fileExists(TestSupport.setting("restaurant/logo_image")))

        // Not a picture: refused, the stored record unchanged.
        page.bannerPath = TestSupport.dataFilePath("settings.ini")
        save()
        waitSaved("Error saving settings: Banner is not a picture")
        compare(TestSupport.setting("restaurant/banner_image"), "")
    }

    // Side by side at 800 units wide, one below the other at 700.
    function test_layoutByWidth_data() {
        return [{ tag: "800", width: 800, sideBySide: true }, { tag: "700", width: 700, sideBySide: false }]
    }
    function test_layoutByWidth(data) {
        open(data.width)
        const form = find("formCard")
        const pictures = find("pictureColumn")
        waitForItemPolished(find("settingsLayout"))
        if (data.sideBySide) {
            compare(pictures.y, form.y)
            verify(pictures.x >= form.x + form.width)
            verify(form.width > pictures.width, "the form takes the larger part")
        } else {
            compare(pictures.x, form.x)
            verify(pictures.y >= form.y + form.height)
        }
    }
}
