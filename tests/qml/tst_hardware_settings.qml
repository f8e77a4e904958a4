import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The hardware settings page as staff use it, on a screen stack with its
// message bar: the layout and its French texts (also when the kiosk speaks
// Arabic), a printer answering at one of the probed addresses listed, a
// printer connected by typing its address (status, stored default and the
// test ticket in the fake printer), the scanner list (selection highlight,
// "Tester" offered only once a scanner is connected, the scan test) and the
// reinitialization. Printer detection probes loopback addresses only.
TestCase {
    id: testCase
    name: "HardwareSettings"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    // The probed addresses: a printer answers at the second one in
    // test_detectedPrinterIsListed.
    readonly property var probes: ["127.0.80.100", "127.0.80.101"]
    readonly property string manualHost: "127.0.80.102"
    readonly property string scannerA: "Symbol Bar Code Scanner    usb-0000:00:14.0-2/input0"
    readonly property string scannerB: "Honeywell Barcode Reader\nHID\\VID_0C2E&PID_0B61\nUSB\nHoneywell"

    property Item shell: null
    property int savedScanTimeout: 0
    property var _savedCanvas: null

    Component {
        id: shellComponent
        Item {
            property alias stack: stackView
            property alias messageBar: bar

            width: testCase.width
            height: testCase.height

            StackView {
                id: stackView
                anchors.fill: parent
                initialItem: Rectangle { objectName: "homeStandIn"; color: "white" }
                pushEnter: null
                pushExit: null
                popEnter: null
                popExit: null
            }
            MessageBar {
                id: bar
            }
        }
    }
    Component {
        id: settingsComponent
        HardwareSettingsScreen {}
    }
    SignalSpy {
        id: scannedSpy
        target: BarcodeService
        signalName: "scanned"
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
    function find(root, name) {
        let item = null
        tryVerify(() => (item = findByName(root, name)) !== null, 3000, "no item named " + name)
        return item
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        waitForItemPolished(item)
        mouseClick(item)
    }
    // Opens the page and waits until its first loading has ended.
    function openSettings() {
        const screen = KioskNavigator.pushScreen(settingsComponent)
        verify(screen)
        compare(screen.objectName, "hardwareSettingsScreen")
        tryCompare(screen.controller, "loading", false, 10000)
        waitForItemPolished(find(screen, "connectPrinterButton"))
        return screen
    }
    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
    function sceneX(item) {
        return item.mapToItem(null, 0, 0).x
    }
    function colorName(color) {
        return String(color).toLowerCase()
    }

    function initTestCase() {
        _savedCanvas = [ResponsiveHelper.windowWidth, ResponsiveHelper.windowHeight]
        ResponsiveHelper.windowWidth = testCase.width
        ResponsiveHelper.windowHeight = testCase.height
        TestSupport.setEnv("VELMO_PRINTER_PROBE_ADDRESSES", probes.join(","))
        savedScanTimeout = BarcodeService.scanTimeout
        // The receipt service's printers come from a fixed answer (none),
        // so that its initializations here are immediate.
        TestSupport.usePrinters("", 0)
    }
    function cleanupTestCase() {
        ResponsiveHelper.windowWidth = _savedCanvas[0]
        ResponsiveHelper.windowHeight = _savedCanvas[1]
        // Detection stays on loopback for whatever runs next.
        TestSupport.setEnv("VELMO_PRINTER_PROBE_ADDRESSES", "127.0.80.254")
    }
    function init() {
        TestSupport.resetLocale()
        TestSupport.removeSetting("default_scanner")
        TestSupport.removeSetting("default_printer")
        shell = createTemporaryObject(shellComponent, testCase)
        KioskNavigator.stack = shell.stack
        KioskNavigator.messageBar = shell.messageBar
    }
    function cleanup() {
        BarcodeService.stopScanning()
        BarcodeService.scanTimeout = savedScanTimeout
        TestSupport.removeSetting("default_scanner")
        TestSupport.removeSetting("default_printer")
        KioskNavigator.stack = null
        KioskNavigator.messageBar = null
        TestSupport.resetLocale()
    }

    // ---- Layout -------------------------------------------------------------

    function test_layout_data() {
        return [
            { tag: "1280 x 800, French", width: 1280, height: 800, locale: "fr", sideBySide: true },
            { tag: "1920 x 1080, French", width: 1920, height: 1080, locale: "fr", sideBySide: true },
            { tag: "1280 x 800, Arabic kiosk", width: 1280, height: 800, locale: "ar", sideBySide: true },
            { tag: "800 x 1280 portrait", width: 800, height: 1280, locale: "fr", sideBySide: false }
        ]
    }
    function test_layout(data) {
        LocaleService.changeLocale(data.locale)
        ResponsiveHelper.windowWidth = data.width
        ResponsiveHelper.windowHeight = data.height
        shell.width = data.width
        shell.height = data.height
        const screen = openSettings()

        compare(find(screen, "hardwareSettingsTitle").text, "Configuration Matériel")
        // No kiosk server here that fails to listen: no band.
        compare(find(screen, "serverProblemText").text, "")
        verify(!find(screen, "serverProblem").visible)
        compare(find(screen, "printerCard").title, "Imprimante ESC/POS")
        compare(find(screen, "scannerCard").title, "Scanner Code-Barres")
        compare(find(screen, "printerPortField").text, "9100")
        compare(find(screen, "printerAddressField").text, "")
        // The hint is an address of the usual form (the screen's own, never used).
        verify(/^\d{1,3}(\.\d{1,3}){3}$/.test(find(screen, "printerAddressField").placeholderText))
        compare(find(screen, "connectPrinterButton").text, "Connecter Imprimante")
        compare(find(screen, "connectScannerButton").text, "Connecter")
        compare(find(screen, "testScannerButton").text, "Tester")
        compare(find(screen, "hardwareInstructionsText").text,
                "• Sélectionnez un périphérique dans la liste\n"
                + "• Cliquez \"Connecter\" pour le configurer par défaut\n"
                + "• Utilisez \"Tester\" pour vérifier le fonctionnement\n"
                + "• Pour imprimante réseau: entrez IP manuellement")

        // Close on the left, title, refresh on the right, in every language.
        const close = find(screen, "hardwareSettingsClose")
        const title = find(screen, "hardwareSettingsTitle")
        const refresh = find(screen, "hardwareSettingsRefresh")
        verify(sceneX(close) < sceneX(title))
        verify(sceneX(title) + title.width <= sceneX(refresh))
        verify(sceneX(refresh) + refresh.width <= data.width)
        // The address field is three times as wide as the port field.
        const address = find(screen, "printerAddressField")
        const port = find(screen, "printerPortField")
        verify(sceneX(address) < sceneX(port))
        fuzzyCompare(address.width / port.width, 3, 0.15)

        // Both cards fit the width; side by side on landscape screens, one
        // above the other on a narrow one.
        const printerCard = find(screen, "printerCard")
        const scannerCard = find(screen, "scannerCard")
        waitForItemPolished(scannerCard)
        for (const card of [printerCard, scannerCard]) {
            verify(sceneX(card) >= 0)
            verify(sceneX(card) + card.width <= data.width + 0.5)
        }
        if (data.sideBySide)
            compare(printerCard.y, scannerCard.y)
        else
            verify(scannerCard.y >= printerCard.y + printerCard.height)
        // So do the pairing code's and the PIN's cards, below them.
        const pairingCard = find(screen, "pairingCard")
        const pinCard = find(screen, "maintenancePinCard")
        compare(pairingCard.title, "Code d'appairage")
        compare(pinCard.title, "Code PIN de maintenance")
        compare(find(screen, "pairingCodeButton").text, "Créer un code")
        compare(find(screen, "changePinButton").text, "Changer le code PIN")
        waitForItemPolished(pinCard)
        for (const card of [pairingCard, pinCard]) {
            verify(sceneX(card) >= 0)
            verify(sceneX(card) + card.width <= data.width + 0.5)
            verify(card.mapToItem(scannerCard, 0, 0).y >= scannerCard.height)
        }
        if (data.sideBySide)
            compare(pairingCard.y, pinCard.y)
        else
            verify(pinCard.y >= pairingCard.y + pairingCard.height)
        // What does not fit scrolls.
        const content = find(screen, "hardwareSettingsContent")
        const instructions = find(screen, "hardwareInstructions")
        verify(content.contentHeight >= instructions.y + instructions.height)
    }

    // ---- Printers -----------------------------------------------------------

    function test_detectedPrinterIsListed() {
        const printer = TestSupport.startFakePrinter(probes[1], 9100)
        verify(printer, "fake printer on " + probes[1])
        const screen = openSettings()

        const heading = find(screen, "detectedPrintersHeading")
        verify(heading.visible)
        compare(heading.text, "Imprimantes détectées:")
        const line = find(screen, "detectedPrinter:0")
        compare(line.text, "Imprimante Réseau (" + probes[1] + ":9100)")
        compare(findByName(screen, "detectedPrinter:1"), null)
        compare(screen.controller.detectedPrinters.length, 1)
        tryCompare(printer, "closedCount", 1)

        click(line)
        verify(line.checked)
        compare(screen.controller.selectedPrinter, line.text)
        TestSupport.stopFakePrinter(printer)
    }

    function test_noPrinterAnswering() {
        const screen = openSettings()
        verify(!find(screen, "detectedPrintersHeading").visible)
        compare(findByName(screen, "detectedPrinter:0"), null)
        // Nothing typed: the connection fails at once, shown in red.
        click(find(screen, "connectPrinterButton"))
        const status = find(screen, "printerStatus")
        tryCompare(status, "text", "Échec - Imprimante non accessible")
        compare(colorName(status.color), "#ef5350")
        verify(find(screen, "connectPrinterButton").enabled)
    }

    function test_connectPrinterByAddress() {
        const printer = TestSupport.startFakePrinter(manualHost, 9100)
        verify(printer, "fake printer on " + manualHost)
        // The receipt service found another printer by itself: the test
        // ticket goes to the printer being tested all the same.
        const detected = TestSupport.startFakePrinter("127.0.80.41")
        verify(detected, "fake printer on 127.0.80.41")
        TestSupport.usePrinters(detected.host, detected.port)
        tryVerify(() => TestSupport.printersReady, 10000)
        verify(ReceiptService.isInitialized)
        tryVerify(() => detected.closedCount >= 1 && detected.closedCount === detected.connectionCount)
        detected.clear()

        const screen = openSettings()
        const button = find(screen, "connectPrinterButton")
        click(find(screen, "printerAddressField"))
        typeText(manualHost)
        compare(find(screen, "printerAddressField").text, manualHost)

        click(button)
        // At once: busy, until the test ticket has gone.
        compare(button.text, "Connexion...")
        verify(!button.enabled)

        const label = "Imprimante Réseau (" + manualHost + ":9100)"
        const status = find(screen, "printerStatus")
        tryCompare(status, "text", "Connecté: " + label, 10000)
        compare(colorName(status.color), "#66bb6a")
        const saved = find(screen, "defaultPrinterLabel")
        verify(saved.visible)
        compare(saved.text, "Imprimante par défaut: " + label)

        tryVerify(() => !screen.controller.printerBusy, 10000)
        compare(button.text, "Connecter Imprimante")
        verify(button.enabled)
        tryCompare(printer, "closedCount", 2)
        compare(printer.connectionCount, 2)
        const ticket = printer.decoded(1)
        verify(ticket.indexOf("TEST IMPRIMANTE") >= 0, ticket)
        verify(ticket.indexOf("Velmo Fast Food v1.0") >= 0, ticket)
        tryVerify(() => shell.messageBar.shown)
        compare(shell.messageBar.text, "Imprimante configurée et testée avec succès")
        compare(shell.messageBar.kind, "success")

        compare(detected.connectionCount, 0)

        TestSupport.usePrinters("", 0)
        TestSupport.stopFakePrinter(printer)
        TestSupport.stopFakePrinter(detected)
    }

    // ---- Scanners -----------------------------------------------------------

    function test_scannerSelectionAndTest() {
        const screen = openSettings()
        const controller = screen.controller
        const tester = find(screen, "testScannerButton")
        verify(!tester.enabled, "no scanner saved yet")

        // Nothing chosen: an orange message, nothing else.
        click(find(screen, "connectScannerButton"))
        tryVerify(() => shell.messageBar.shown)
        compare(shell.messageBar.text, "Veuillez sélectionner un périphérique")
        compare(shell.messageBar.kind, "warning")
        verify(!tester.enabled)

        // The candidates as detection would list them.
        controller.detectedScanners = [scannerA, scannerB]
        verify(find(screen, "detectedScannersHeading").visible)
        compare(find(screen, "detectedScannersHeading").text, "Périphériques détectés:")
        const lineA = find(screen, "scannerLine:0")
        const lineB = find(screen, "scannerLine:1")
        compare(find(lineA, "scannerTitle").text, scannerA)
        verify(!find(lineA, "scannerSubtitle").visible)
        compare(find(lineB, "scannerTitle").text, "Honeywell Barcode Reader")
        verify(find(lineB, "scannerSubtitle").visible)
        compare(find(lineB, "scannerSubtitle").text, "HID\\VID_0C2E&PID_0B61")
        compare(lineA.color.a, 0)
        compare(lineB.color.a, 0)

        // A tap on the line itself selects it and lights it up in green.
        waitForItemPolished(lineB)
        mouseClick(lineB, lineB.width * 0.7, lineB.height / 2)
        compare(controller.selectedScanner, scannerB)
        verify(lineB.selected)
        verify(lineB.color.a > 0)
        verify(lineB.color.g > lineB.color.r && lineB.color.g > lineB.color.b, "green")
        verify(find(lineB, "scannerRadio").checked)
        compare(lineA.color.a, 0)
        // So does its radio button; one line at a time.
        click(find(lineA, "scannerRadio"))
        compare(controller.selectedScanner, scannerA)
        verify(lineA.color.a > 0)
        compare(lineB.color.a, 0)
        verify(!find(lineB, "scannerRadio").checked)
        verify(!tester.enabled, "selected is not connected")
        verify(!find(screen, "defaultScannerLabel").visible)

        click(find(screen, "connectScannerButton"))
        const status = find(screen, "scannerStatus")
        tryCompare(status, "text", "Configuré: " + scannerA)
        compare(colorName(status.color), "#66bb6a")
        tryVerify(() => shell.messageBar.text === "Scanner configuré avec succès")
        compare(shell.messageBar.kind, "success")
        compare(controller.savedScanner, scannerA)
        const saved = find(screen, "defaultScannerLabel")
        verify(saved.visible)
        compare(saved.text, "Scanner par défaut: " + scannerA)
        tryVerify(() => tester.enabled, 3000, "a scanner is saved")

        // The test: waits for one code; "Simuler un scan", offered only
        // while it waits, gives it the test code.
        const simulate = find(screen, "simulateScanButton")
        verify(!simulate.visible, "no simulated scan without a test")
        BarcodeService.scanTimeout = 5000
        click(tester)
        compare(status.text, "Test en cours - Scannez un code...")
        compare(colorName(status.color), "#ffa726")
        verify(!tester.enabled)
        verify(!find(screen, "connectScannerButton").enabled)
        verify(find(screen, "connectPrinterButton").enabled, "the printer card is not held")
        compare(simulate.text, "Simuler un scan")
        click(simulate)
        tryCompare(status, "text", "Test réussi - Code: 1234567890123")
        tryVerify(() => tester.enabled)
        verify(!simulate.visible)
        // Outside a test it gives nobody a code.
        scannedSpy.clear()
        screen.controller.simulateScan()
        compare(scannedSpy.count, 0)

        // Nothing scanned: the time-out, in grey.
        BarcodeService.scanTimeout = 300
        click(tester)
        tryCompare(status, "text", "Timeout - Aucun code scanné", 5000)
        compare(colorName(status.color), "#9e9e9e")
    }

    // ---- Reinitializing -----------------------------------------------------

    function test_reinitialize() {
        const screen = openSettings()
        const refresh = find(screen, "hardwareSettingsRefresh")
        click(refresh)
        compare(find(screen, "printerStatus").text, "Réinitialisation...")
        compare(find(screen, "scannerStatus").text, "Réinitialisation...")
        compare(colorName(find(screen, "printerStatus").color), "#9e9e9e")
        tryVerify(() => shell.messageBar.text === "Matériel réinitialisé avec succès", 10000)
        compare(shell.messageBar.kind, "info")
        verify(!screen.controller.reinitializing)
        verify(refresh.enabled)
    }

    // ---- Left alone -----------------------------------------------------------

    // Staff who walk away leave the kiosk to customers: the page closes
    // after its wait without a touch; touches on it start the wait again.
    function test_inactivityReturnsToTheKiosk() {
        const screen = openSettings()
        compare(screen.controller.inactivityTimeout, 120000)
        screen.controller.inactivityTimeout = 400
        const title = find(screen, "hardwareSettingsTitle")
        // Three times the wait, with a touch every 80 ms.
        for (let i = 0; i < 15; ++i) {
            mouseClick(title)
            wait(80)
        }
        compare(shell.stack.depth, 2)
        compare(shell.stack.currentItem, screen)
        tryCompare(shell.stack, "depth", 1, 5000)
        compare(shell.stack.currentItem.objectName, "homeStandIn")
    }

    function test_closeWhileLoading() {
        const screen = KioskNavigator.pushScreen(settingsComponent)
        verify(screen.controller.loading)
        click(find(screen, "hardwareSettingsClose"))
        compare(shell.stack.depth, 1)
        compare(shell.stack.currentItem.objectName, "homeStandIn")
        // The probes it had started end without anyone to report to.
        wait(200)
        compare(shell.messageBar.shown, false)
    }
}
