import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The restaurant settings section, against a real kiosk server on loopback
// (whose record the customers' tickets, attract screen and menu show) and
// against this device's own settings (a device never given a kiosk): the
// defaults, the record shown again after reopening, the validators, the
// banner and logo sent with the save and shown from where they are kept
// (a file that is no picture refused under its card), "saved" only once
// the store confirmed, a kiosk that refuses or does not answer (nothing
// kept on this device), a record that cannot be read, and the layout at 800
// and 700 units wide.
TestCase {
    id: testCase
    name: "AdminSettings"
    when: windowShown
    visible: true
    width: 1200
    height: 900

    readonly property string kioskHost: "127.0.0.133"
    readonly property var keys: ["name", "address", "phone", "email", "description",
                                 "banner_image", "logo_image", "updated_at"]
    property var page: null
    property var kiosk: null
    property var fake: null

    Component {
        id: pageComponent
        RestaurantSettingsScreen {}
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
    // The section on the real kiosk ("kiosk"), the fake one ("fake") or on
    // this device's own settings ("local"), read.
    function open(place, width) {
        if (place === "kiosk" && !kiosk) {
            kiosk = TestSupport.startRealKiosk(kioskHost)
            verify(kiosk !== null, "the kiosk listens")
        }
        if (place !== "local") {
            HttpClientService.kioskIp = kioskHost
        } else {
            // A device never given a kiosk.
            HttpClientService.kioskIp = ""
            TestSupport.removeSetting("kiosk/address")
        }
        page = createTemporaryObject(pageComponent, testCase, { width: width || 1200, height: 900 })
        verify(page)
        tryCompare(page.controller, "loading", false, 5000)
        waitForItemPolished(page)
        return page
    }
    function reopen(place) {
        page.destroy()
        page = null
        return open(place)
    }
    function setField(name, text) {
        find(name).text = text
    }
    function save() {
        click(find("saveButton"))
    }
    function waitSaved(message) {
        tryCompare(page.controller, "busy", false, 5000)
        tryCompare(find("messageText"), "text", message)
    }
    // The record as the store keeps it: the kiosk's through its API, else
    // this device's settings.
    function stored(place) {
        if (place === "kiosk") {
            const answer = TestSupport.kioskApi(kiosk, "GET", "/api/restaurant")
            compare(answer.status, 200)
            return JSON.parse(answer.body)
        }
        const value = key => TestSupport.setting("restaurant/" + key) || ""
        return { name: value("name"), email: value("email"), bannerImage: value("banner_image"),
                 logoImage: value("logo_image"), updatedAt: value("updated_at") }
    }
    function picturesFolder(place) {
        return place === "kiosk" ? kiosk.picturesDirectory : TestSupport.dataFilePath("pictures")
    }
    function places(cases) {
        const all = []
        for (const place of ["kiosk", "local"])
            for (const c of cases)
                all.push(Object.assign({}, c, { tag: place + (c.tag ? ", " + c.tag : ""),
                                                place: place }))
        return all
    }

    function init() {
        keys.forEach(k => TestSupport.removeSetting("restaurant/" + k))
    }
    function cleanup() {
        if (page)
            page.destroy()
        page = null
        wait(0)
        HttpClientService.kioskIp = ""
        TestSupport.removeSetting("kiosk/address")
        if (kiosk)
            TestSupport.stopRealKiosk(kiosk)
        kiosk = null
        if (fake)
            TestSupport.stopFakeKiosk(fake)
        fake = null
    }

    // Defaults first; what was saved is the store's and comes back when the
    // section reopens.
    function test_recordShownAgain_data() {
        return places([{}])
    }
    function test_recordShownAgain(data) {
        open(data.place)
        compare(page.controller.localData, data.place === "local")
        compare(findByName(page, "localDataLabel") !== null, data.place === "local")
        compare(find("nameField").text, "Velmo Fast Food")
        compare(find("addressField").text, "123 Rue de la Paix, Paris")
        compare(find("phoneField").text, "+33 1 23 45 67 89")
        compare(find("descriptionField").text, "Délicieux fast-food avec des ingrédients frais")
        verify(find("emailField").text.indexOf("@") > 0)

        setField("nameField", "Chez Velmo Alger")
        setField("emailField", "gerant@velmo.test")
        save()
        waitSaved("Settings saved successfully!")
        const record = stored(data.place)
        compare(record.name, "Chez Velmo Alger")
        compare(record.email, "gerant@velmo.test")
        verify(record.updatedAt !== "", "the store dated it")
        // No copy of the pictures' folder of old.
        verify(!TestSupport.fileExists(TestSupport.dataFilePath("restaurant")))

        reopen(data.place)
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
        open("local")
        setField(data.field + "Field", data.value)
        save()
        const error = findByName(page, data.field + "Error")
        if (data.error !== "") {
            compare(error.text, data.error)
            verify(!page.controller.busy, "nothing saved")
            compare(TestSupport.setting("restaurant/" + data.field), undefined)
        } else {
            compare(error, null, "no message")
            waitSaved("Settings saved successfully!")
            compare(TestSupport.setting("restaurant/" + data.field), data.value)
        }
    }

    // A chosen banner and logo are sent with the save: the record carries
    // the store's paths, and the pictures are shown from there; removed,
    // the placeholder comes back. A file that is no picture is refused
    // under its card.
    function test_pictures_data() {
        return places([{}])
    }
    function test_pictures(data) {
        open(data.place)
        const banner = find("pictureCard:banner")
        compare(find("placeholderText", banner).text, "Banner Image")
        compare(findByName(banner, "removeButton"), null)
        compare(find("placeholderText", find("pictureCard:logo")).text, "Logo")

        const bannerFile = TestSupport.writePicture("chosen-banner.png", "PNG", "red")
        const logoFile = TestSupport.writePicture("chosen-logo.jpg", "JPEG", "blue")
        compare(page.choosePicture("banner", bannerFile), "")
        compare(page.choosePicture("logo", logoFile), "")
        find("removeButton", banner)
        compare(findByName(banner, "placeholder"), null)
        tryCompare(find("picture", banner), "status", Image.Ready)
        save()
        waitSaved("Settings saved successfully!")
        let record = stored(data.place)
        const folder = picturesFolder(data.place)
        for (const path of [record.bannerImage, record.logoImage]) {
            verify(path.indexOf(folder) === 0, path + " in " + folder)
            verify(TestSupport.fileExists(path), path)
        }
        verify(record.bannerImage !== record.logoImage)
        verify(!TestSupport.fileExists(TestSupport.dataFilePath("restaurant")))

        // Shown again from where the store keeps them.
        reopen(data.place)
        const source = String(page.controller.bannerSource)
        if (data.place === "kiosk")
            verify(source.startsWith("https://" + kioskHost + ":" + kiosk.port + "/api/pictures/"),
                   source)
        else
            compare(source, "file://" + record.bannerImage)
        tryCompare(find("picture", find("pictureCard:banner")), "status", Image.Ready, 5000)
        tryCompare(find("picture", find("pictureCard:logo")), "status", Image.Ready, 5000)

        // Not a picture: refused where it was chosen; the banner stays.
        compare(page.choosePicture("banner", TestSupport.dataFilePath("settings.ini")),
                "Banner is not a picture (PNG, JPEG, WebP, GIF or BMP)")
        compare(find("pictureError", find("pictureCard:banner")).text,
                "Banner is not a picture (PNG, JPEG, WebP, GIF or BMP)")
        compare(String(page.controller.bannerSource), source)

        click(find("removeButton", find("pictureCard:banner")))
        verify(find("placeholder", find("pictureCard:banner")).visible)
        compare(findByName(find("pictureCard:banner"), "removeButton"), null)
        save()
        waitSaved("Settings saved successfully!")
        record = stored(data.place)
        compare(record.bannerImage, "")
        verify(TestSupport.fileExists(record.logoImage))
    }

    // A kiosk that refuses or does not answer: the red message only, no
    // "saved" meanwhile, and nothing kept on this device.
    function test_kioskFails_data() {
        return [
            { tag: "no answer", silent: true,
              message: "Borne injoignable : rien n'a été enregistré" },
            { tag: "record refused", record: [400, "{\"error\": \"A restaurant needs a name\"}"],
              message: "Error saving settings: A restaurant needs a name" },
            { tag: "picture refused", picture: [415, "{\"error\": \"Unsupported picture type\"}"],
              message: "Error saving settings: Unsupported picture type" }
        ]
    }
    function test_kioskFails(data) {
        fake = TestSupport.startFakeKiosk(kioskHost)
        verify(fake !== null)
        TestSupport.setKioskAnswer(fake, "GET", "/api/restaurant", 200,
                                   JSON.stringify({ name: "Kiosk name", address: "1 rue" }))
        const picture = data.picture || [200, "{\"success\": true, \"imageUrl\": \"/k/picture_1_0a0b0c0d.png\"}"]
        TestSupport.setKioskAnswer(fake, "POST", "/api/pictures", picture[0], picture[1])
        const record = data.record || [200, "{\"success\": true}"]
        TestSupport.setKioskAnswer(fake, "POST", "/api/restaurant", record[0], record[1])
        open("fake")
        verify(!page.controller.localData)
        compare(find("nameField").text, "Kiosk name")
        compare(find("addressField").text, "1 rue")
        compare(find("phoneField").text, "+33 1 23 45 67 89")
        compare(page.choosePicture("banner", TestSupport.writePicture("b.png", "PNG", "green")), "")
        if (data.silent)
            TestSupport.setKioskSilent(fake, true)
        save()
        if (data.silent) {
            verify(page.controller.saving)
            verify(!find("saveButton").enabled, "one save at a time")
            verify(!find("settingsBody").enabled, "the form waits")
            verify(!page.messageBar.shown, "nothing said before the kiosk answered")
        }
        tryCompare(page.controller, "saving", false, 5000)
        tryCompare(find("messageText"), "text", data.message)
        compare(page.messageBar.kind, "error")
        keys.forEach(k => compare(TestSupport.setting("restaurant/" + k), undefined, k))
        verify(!TestSupport.fileExists(TestSupport.dataFilePath("restaurant")))
        // The form keeps what was typed and chosen, for another try.
        compare(find("nameField").text, "Kiosk name")
        verify(page.controller.hasBanner)
    }

    // A record that cannot be read is not replaced by a form of defaults.
    function test_unreadable() {
        fake = TestSupport.startFakeKiosk(kioskHost)
        verify(fake !== null)
        TestSupport.setKioskAnswer(fake, "GET", "/api/restaurant", 200, JSON.stringify({ name: "Read" }))
        TestSupport.setKioskSilent(fake, true)
        open("fake")
        compare(find("loadErrorText").text, "The kiosk did not answer: nothing was read.")
        compare(findByName(page, "settingsBody"), null)
        verify(!findByName(page, "saveButton").enabled)
        TestSupport.setKioskSilent(fake, false)
        click(find("retryButton"))
        tryCompare(page.controller, "loaded", true, 5000)
        compare(find("nameField").text, "Read")
        verify(find("saveButton").enabled)
    }

    // Side by side at 800 units wide, one below the other at 700.
    function test_layoutByWidth_data() {
        return [{ tag: "800", width: 800, sideBySide: true }, { tag: "700", width: 700, sideBySide: false }]
    }
    function test_layoutByWidth(data) {
        open("local", data.width)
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
