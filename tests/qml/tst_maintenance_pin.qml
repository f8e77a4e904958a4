import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Velmo
import TestSupport

// The maintenance screen behind its PIN, in the kiosk's shell on the
// runner's database, touched as a member of staff would: F12 and the five
// taps bring the keypad, never the screen; a wrong PIN keeps it shut and
// says how many attempts are left; the right one (tapped or typed) opens the
// hardware settings; five wrong ones lock the keypad with the minutes left,
// also when it is opened again, until the lock has run out on the clock;
// the keypad closes by itself when left alone and fits the kiosk's screens.
// On the maintenance screen: the pairing code panel (a code the kiosk
// accepts, in two groups of four, its countdown, its end, withdrawn by
// another code and by closing the screen) and the change of the PIN.
TestCase {
    id: testCase
    name: "MaintenancePin"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    readonly property string pin: "602817"
    readonly property string wrongPin: "602871"
    readonly property date start: new Date(2026, 10, 3, 8, 15, 0)
    property date clockNow: start
    readonly property var codeForm: /^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{4} [ABCDEFGHJKMNPQRSTUVWXYZ2-9]{4}$/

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
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = 1920
        ResponsiveHelper.windowHeight = 1080
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.resetDatabase()
        TestSupport.setMaintenancePin(pin)
        clockNow = start
        TestSupport.useManualClock(clockNow)
    }
    function cleanup() {
        // Closed and gone before the next case.
        const open = KioskNavigator._dialogs.slice()
        KioskNavigator.closeAllDialogs()
        for (const dialog of open)
            tryVerify(() => !dialog || !dialog.visible, 3000, "a dialog closes")
        wait(0)
        TestSupport.useSystemClock()
        TestSupport.resetLocale()
    }

    // ---- Helpers -----------------------------------------------------------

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
        verify(item.visible, item.objectName + " is shown")
        waitForItemPolished(item)
        mouseClick(item)
    }
    // The process clock, `ms` later.
    function moveClock(ms) {
        clockNow = new Date(clockNow.getTime() + ms)
        TestSupport.useManualClock(clockNow)
    }

    function startShell() {
        const shell = createTemporaryObject(shellComponent, testCase)
        verify(shell)
        const home = shell.stack.currentItem
        compare(home.objectName, "kioskHomeScreen")
        tryCompare(home, "isLoading", false)
        return { shell: shell, home: home }
    }
    function topDialog() {
        const dialogs = KioskNavigator._dialogs
        return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null
    }
    function openedDialog(name) {
        let dialog = null
        tryVerify(() => (dialog = topDialog()) !== null && dialog.opened, 3000, name + " opens")
        compare(dialog.objectName, name)
        return dialog
    }
    function key(dialog, digit) {
        return findByName(dialog.contentItem, "pinKey" + digit)
    }
    function tapDigits(dialog, digits) {
        for (let i = 0; i < digits.length; ++i)
            tap(key(dialog, digits[i]))
    }
    function text(dialog, name) {
        return findByName(dialog.contentItem, name).text
    }
    function filledDots(dialog) {
        let filled = 0
        for (let i = 0; i < 6; ++i)
            filled += findByName(dialog.contentItem, "pinDot" + i).filled ? 1 : 0
        return filled
    }
    // Five taps in the attract screen's corner, or on the menu's version.
    function fiveTaps(kiosk, onMenu) {
        if (onMenu) {
            const disc = part(kiosk.home, "idleStartButton")
            tap(disc)
            tryCompare(kiosk.home, "showIdleScreen", false)
            // The order's first question, answered.
            mouseClick(findByName(openedDialog("serviceModeDialog").contentItem, "serviceModeEatIn"))
            tryVerify(() => KioskNavigator.openDialogCount() === 0)
        }
        const target = part(kiosk.home, onMenu ? "versionTapTarget" : "secretCornerTarget")
        waitForItemPolished(target)
        for (let i = 0; i < 5; ++i)
            mouseClick(target)
    }
    function pressF12(kiosk) {
        tryVerify(() => kiosk.home.activeFocus, 3000, "the home screen has the keyboard")
        keyClick(Qt.Key_F12)
    }
    function openKeypad(kiosk) {
        pressF12(kiosk)
        return openedDialog("maintenancePinDialog")
    }
    // Through the keypad to the maintenance screen.
    function openMaintenance(kiosk) {
        const keypad = openKeypad(kiosk)
        tapDigits(keypad, pin)
        compare(kiosk.shell.stack.currentItem.objectName, "hardwareSettingsScreen")
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        const screen = kiosk.shell.stack.currentItem
        tryCompare(screen.controller, "loading", false, 10000)
        return screen
    }
    function lockedText(minutes) {
        return "Clavier verrouillé après 5 codes faux : réessayez dans " + minutes + " min"
    }

    // ---- The keypad --------------------------------------------------------

    function test_entriesOpenTheKeypadNotTheScreen_data() {
        return [
            { tag: "F12", how: "f12" },
            { tag: "five taps on the attract screen", how: "corner" },
            { tag: "five taps on the menu", how: "menu" }
        ]
    }
    function test_entriesOpenTheKeypadNotTheScreen(data) {
        const kiosk = startShell()
        if (data.how === "f12")
            pressF12(kiosk)
        else
            fiveTaps(kiosk, data.how === "menu")
        const keypad = openedDialog("maintenancePinDialog")
        compare(kiosk.shell.stack.depth, 1)
        compare(text(keypad, "pinTitle"), "Accès maintenance")
        compare(text(keypad, "pinPrompt"), "Saisissez le code PIN de maintenance")
        compare(text(keypad, "pinMessage"), "")
        compare(filledDots(keypad), 0)
        for (let digit = 0; digit <= 9; ++digit)
            verify(key(keypad, String(digit)).enabled)

        // One keypad, whatever is pressed meanwhile.
        keyClick(Qt.Key_F12)
        compare(KioskNavigator.openDialogCount(), 1)

        tap(findByName(keypad.contentItem, "pinCancel"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        compare(kiosk.shell.stack.depth, 1)
        tryVerify(() => kiosk.home.activeFocus, 3000, "the keyboard comes back to the home screen")
    }

    function test_wrongPinKeepsTheScreenClosed() {
        const kiosk = startShell()
        const keypad = openKeypad(kiosk)
        tapDigits(keypad, "602")
        compare(filledDots(keypad), 3)
        tap(findByName(keypad.contentItem, "pinKeyErase"))
        compare(filledDots(keypad), 2)
        tapDigits(keypad, wrongPin.substring(2))

        compare(text(keypad, "pinMessage"), "Code incorrect : encore 4 essais avant le verrouillage")
        compare(filledDots(keypad), 0)
        verify(keypad.opened)
        compare(kiosk.shell.stack.depth, 1)
        tapDigits(keypad, wrongPin)
        compare(text(keypad, "pinMessage"), "Code incorrect : encore 3 essais avant le verrouillage")
        compare(kiosk.shell.stack.depth, 1)
    }

    function test_rightPinOpensTheScreen_data() {
        return [
            { tag: "tapped", typed: false },
            { tag: "typed on a keyboard", typed: true }
        ]
    }
    function test_rightPinOpensTheScreen(data) {
        const kiosk = startShell()
        const keypad = openKeypad(kiosk)
        // A wrong PIN first: the right one still opens.
        tapDigits(keypad, wrongPin)
        if (data.typed) {
            for (let i = 0; i < pin.length; ++i) {
                // A person's pace, never a scanner's burst.
                wait(100)
                keyClick(Qt.Key_0 + Number(pin[i]))
            }
        } else {
            tapDigits(keypad, pin)
        }
        compare(kiosk.shell.stack.currentItem.objectName, "hardwareSettingsScreen")
        compare(part(kiosk.shell.stack.currentItem, "hardwareSettingsTitle").text,
                "Configuration Matériel")
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the keypad closes")
    }

    function test_lockedKeypad() {
        const kiosk = startShell()
        let keypad = openKeypad(kiosk)
        for (let attempt = 0; attempt < 5; ++attempt)
            tapDigits(keypad, wrongPin)
        compare(text(keypad, "pinMessage"), lockedText(5))
        verify(!key(keypad, "6").enabled)
        // The right PIN does nothing now.
        for (let i = 0; i < pin.length; ++i)
            mouseClick(key(keypad, pin[i]))
        compare(filledDots(keypad), 0)
        compare(kiosk.shell.stack.depth, 1)

        // Still locked when the keypad is opened again.
        tap(findByName(keypad.contentItem, "pinCancel"))
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        keypad = openKeypad(kiosk)
        compare(text(keypad, "pinMessage"), lockedText(5))
        verify(!key(keypad, "0").enabled)

        // The minutes left follow the clock.
        moveClock(4 * 60 * 1000)
        tryCompare(findByName(keypad.contentItem, "pinMessage"), "text", lockedText(1))
        moveClock(60 * 1000)
        tryCompare(findByName(keypad.contentItem, "pinMessage"), "text", "")
        verify(key(keypad, "6").enabled)
        tapDigits(keypad, pin)
        compare(kiosk.shell.stack.currentItem.objectName, "hardwareSettingsScreen")
    }

    function test_keypadClosesWhenLeftAlone() {
        const kiosk = startShell()
        const keypad = openKeypad(kiosk)
        keypad.inactivityTimeoutMs = 400
        tapDigits(keypad, "6")
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 5000, "the keypad closes by itself")
        compare(kiosk.shell.stack.depth, 1)
    }

    function test_keypadFitsTheScreen_data() {
        return [
            { tag: "1920 x 1080", width: 1920, height: 1080 },
            { tag: "1280 x 800", width: 1280, height: 800 }
        ]
    }
    function test_keypadFitsTheScreen(data) {
        const window = testCase.Window.window
        const saved = [window.width, window.height]
        window.width = data.width
        window.height = data.height
        ResponsiveHelper.windowWidth = data.width
        ResponsiveHelper.windowHeight = data.height
        try {
            tryCompare(window, "width", data.width)
            const kiosk = startShell()
            kiosk.shell.width = data.width
            kiosk.shell.height = data.height
            const keypad = openKeypad(kiosk)
            waitForItemPolished(findByName(keypad.contentItem, "pinKeypad"))
            const corner = keypad.contentItem.mapToItem(null, 0, 0)
            verify(keypad.x >= 0 && keypad.y >= 0, "inside the window")
            verify(keypad.x + keypad.width <= data.width && keypad.y + keypad.height <= data.height,
                   "inside the window")
            // Every key and "Annuler" shown whole, each large enough for a
            // finger, in three columns.
            const items = ["pinKeyErase", "pinCancel"]
            for (let digit = 0; digit <= 9; ++digit)
                items.push("pinKey" + digit)
            for (const name of items) {
                const item = findByName(keypad.contentItem, name)
                const place = item.mapToItem(null, 0, 0)
                verify(item.height >= 56 && item.width >= 56, name + " large enough")
                verify(place.y + item.height <= corner.y + keypad.availableHeight + 1, name + " shown whole")
                verify(place.x + item.width <= corner.x + keypad.availableWidth + 1, name + " shown whole")
            }
            compare(key(keypad, "1").y, key(keypad, "3").y)
            verify(key(keypad, "4").y > key(keypad, "1").y)
        } finally {
            window.width = saved[0]
            window.height = saved[1]
            ResponsiveHelper.windowWidth = testCase.width
            ResponsiveHelper.windowHeight = testCase.height
        }
    }

    // ---- On the maintenance screen -----------------------------------------

    function test_pairingPanel() {
        const kiosk = startShell()
        const screen = openMaintenance(kiosk)
        compare(part(screen, "pairingCard").title, "Code d'appairage")
        const button = part(screen, "pairingCodeButton")
        const box = part(screen, "pairingCodeBox")
        const code = part(screen, "pairingCodeText")
        const countdown = part(screen, "pairingCountdown")
        compare(button.text, "Créer un code")
        verify(!box.visible)

        // A code the kiosk accepts, in two groups of four.
        tap(button)
        verify(codeForm.test(code.text), code.text)
        verify(box.visible)
        compare(countdown.text, "Expire dans 2:00")
        compare(button.text, "Nouveau code")
        verify(TestSupport.usePairingCode(code.text))

        // Its time runs on the clock, and it goes at its end.
        tap(button)
        const counted = code.text
        moveClock(61 * 1000)
        tryCompare(countdown, "text", "Expire dans 0:59")
        compare(code.text, counted)
        moveClock(59 * 1000)
        tryVerify(() => !box.visible, 3000, "the code goes")
        compare(code.text, "")
        verify(part(screen, "pairingExpired").visible)
        compare(button.text, "Créer un code")
        verify(!TestSupport.usePairingCode(counted))

        // Another code, then the screen closed: neither is accepted.
        tap(button)
        const first = code.text
        tap(button)
        const second = code.text
        verify(codeForm.test(second) && second !== first, second)
        verify(!part(screen, "pairingExpired").visible)
        tap(part(screen, "hardwareSettingsClose"))
        compare(kiosk.shell.stack.depth, 1)
        verify(!TestSupport.usePairingCode(first))
        verify(!TestSupport.usePairingCode(second))
    }

    function test_changePin() {
        const newPin = "931507"
        const kiosk = startShell()
        let screen = openMaintenance(kiosk)
        compare(part(screen, "maintenancePinCard").title, "Code PIN de maintenance")
        tap(part(screen, "changePinButton"))
        const dialog = openedDialog("changePinDialog")
        compare(text(dialog, "pinTitle"), "Changer le code PIN")
        compare(text(dialog, "pinPrompt"), "Code PIN actuel")
        tapDigits(dialog, pin)
        compare(text(dialog, "pinPrompt"), "Nouveau code PIN (6 chiffres)")
        tapDigits(dialog, newPin)
        compare(text(dialog, "pinPrompt"), "Nouveau code PIN, une seconde fois")
        // Not the same twice: the new one again.
        tapDigits(dialog, "931570")
        compare(text(dialog, "pinPrompt"), "Nouveau code PIN (6 chiffres)")
        compare(text(dialog, "pinMessage"), "Les deux saisies diffèrent : tapez le nouveau code à nouveau")
        tapDigits(dialog, newPin)
        tapDigits(dialog, newPin)
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the dialog closes")
        compare(part(kiosk.shell, "messageText").text, "Code PIN de maintenance modifié")

        // From now on the new PIN opens the screen, the old one not.
        tap(part(screen, "hardwareSettingsClose"))
        compare(kiosk.shell.stack.depth, 1)
        const keypad = openKeypad(kiosk)
        tapDigits(keypad, pin)
        compare(text(keypad, "pinMessage"), "Code incorrect : encore 4 essais avant le verrouillage")
        tapDigits(keypad, newPin)
        compare(kiosk.shell.stack.currentItem.objectName, "hardwareSettingsScreen")

        // The change's dialog goes with the screen.
        screen = kiosk.shell.stack.currentItem
        tryVerify(() => KioskNavigator.openDialogCount() === 0)
        tap(part(screen, "changePinButton"))
        openedDialog("changePinDialog")
        screen.close()
        tryVerify(() => KioskNavigator.openDialogCount() === 0, 3000, "the dialog closes with the screen")
    }
}
