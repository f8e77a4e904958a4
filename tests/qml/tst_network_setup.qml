import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// The network setup page as a staff device opens it: a kiosk that answers
// on loopback is found and the page closes with true, the kiosk's address
// becoming the current one; nothing found gives the manual card, from which
// "Rechercher" searches again; the quick addresses (injected, loopback)
// fill the field and enable "Connecter"; a wrong address leaves the page
// open with "Échec connexion à " and the address, which the client keeps.
// Discovery covers only 127.0.0.x (the runner's scan scope) on the fake
// kiosk's port, and the polls are shortened.
TestCase {
    id: testCase
    name: "NetworkSetup"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    property var fakeKiosk: null
    property Item screen: null

    Component {
        id: screenComponent
        NetworkSetupScreen {
            width: testCase.width
            height: testCase.height
            controller.pollInterval: 100
            controller.maxPolls: 4
        }
    }
    SignalSpy {
        id: finishedSpy
        signalName: "finished"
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
    function find(name) {
        let item = null
        tryVerify(() => (item = findByName(screen, name)) !== null, 3000, "no item named " + name)
        return item
    }
    function click(item) {
        verify(item.visible, item.objectName + " is shown")
        verify(item.enabled, item.objectName + " is enabled")
        mouseClick(item)
    }
    // Types like a person: a pause between keys, so that no key burst reads
    // as a barcode scanner.
    function typeSlowly(text) {
        for (let i = 0; i < text.length; ++i) {
            keyClick(text[i])
            wait(100)
        }
    }
    function open() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        finishedSpy.target = screen
        finishedSpy.clear()
        waitForItemPolished(screen)
        return screen
    }
    // A page whose search found nothing.
    function openToManualCard() {
        open()
        tryVerify(() => find("manualCard").visible, 15000, "the manual card appears")
        compare(screen.controller.statusText,
                "Serveur non trouvé. Configuration manuelle requise.")
    }

    // No kiosk known and none answering: a kiosk port with nothing behind
    // it, the current address cleared by a lost link, nothing remembered.
    function init() {
        const probe = TestSupport.startFakeKiosk("127.0.0.1")
        verify(probe, "a free port")
        TestSupport.stopFakeKiosk(probe)
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        TestSupport.setNetworkLink(true)
        // The quick choices are loopback addresses in every test: a test
        // never offers, let alone contacts, an address of a real network.
        TestSupport.setEnv("VELMO_NETWORK_QUICK_ADDRESSES", "127.0.0.140,127.0.0.141,127.0.0.142")
    }
    function cleanup() {
        if (fakeKiosk)
            TestSupport.stopFakeKiosk(fakeKiosk)
        fakeKiosk = null
        screen = null
        TestSupport.unsetEnv("VELMO_NETWORK_QUICK_ADDRESSES")
        TestSupport.removeSetting("kiosk/address")
    }
    function cleanupTestCase() {
        TestSupport.restoreNetworkLink()
    }

    function test_kioskFoundClosesWithTrue() {
        fakeKiosk = TestSupport.startFakeKiosk("127.0.0.110")
        verify(fakeKiosk, "the fake kiosk listens")
        open()
        compare(find("titleText").text, "Configuration Réseau")
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(finishedSpy.signalArguments[0][0], true)
        compare(screen.controller.statusText, "Serveur trouvé à: 127.0.0.110")
        verify(!find("manualCard").visible)
        // The one current kiosk address, which the opener reads again.
        compare(HttpClientService.kioskIp, "127.0.0.110")
        compare(NetworkDetectionService.kioskServerIP, "127.0.0.110")
    }

    function test_notFoundShowsManualCardAndSearchesAgain() {
        open()
        verify(find("searchProgress").visible, "the search shows while it runs")
        openToManualCard()
        verify(!screen.controller.searching)
        verify(!find("searchProgress").visible)
        verify(!find("connectButton").enabled, "nothing entered yet")
        compare(finishedSpy.count, 0)

        // A new search keeps the manual card and shows its progress.
        click(find("searchButton"))
        verify(find("searchProgress").visible)
        verify(find("manualCard").visible)
        compare(screen.controller.statusText, "Recherche du serveur kiosque...")
        tryVerify(() => !screen.controller.searching, 15000)
        compare(screen.controller.statusText,
                "Serveur non trouvé. Configuration manuelle requise.")
        compare(finishedSpy.count, 0)
    }

    function test_quickAddress_data() {
        return [
            { tag: "addresses from the environment", variable: "127.0.0.150, 127.0.0.151",
              labels: ["127.0.0.150", "127.0.0.151"] },
            { tag: "addresses given to the screen", given: ["127.0.0.160", "127.0.0.161", "127.0.0.162"],
              labels: ["127.0.0.160", "127.0.0.161", "127.0.0.162"] },
        ]
    }
    // A quick button only fills the field: nothing is contacted until
    // "Connecter".
    function test_quickAddress(data) {
        if (data.variable !== undefined)
            TestSupport.setEnv("VELMO_NETWORK_QUICK_ADDRESSES", data.variable)
        openToManualCard()
        if (data.given !== undefined)
            screen.controller.quickAddresses = data.given
        for (let i = 0; i < data.labels.length; ++i)
            compare(find("quickAddress" + i).text, data.labels[i])
        verify(findByName(screen, "quickAddress" + data.labels.length) === null)

        const connect = find("connectButton")
        const field = find("addressField")
        verify(!connect.enabled)
        const last = data.labels.length - 1
        click(find("quickAddress" + last))
        compare(field.text, data.labels[last])
        compare(screen.controller.enteredAddress, data.labels[last])
        verify(connect.enabled, "Connecter follows the field at once")

        // Clearing the field disables it again.
        field.forceActiveFocus()
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Backspace)
        compare(field.text, "")
        verify(!connect.enabled)
    }

    function test_wrongAddressShowsFailure() {
        openToManualCard()
        const field = find("addressField")
        mouseClick(field)
        typeSlowly("127.0.0.2")
        compare(screen.controller.enteredAddress, "127.0.0.2")
        click(find("connectButton"))
        tryCompare(screen.controller, "statusText", "Échec connexion à 127.0.0.2", 10000)
        verify(find("manualCard").visible)
        verify(!screen.controller.searching)
        compare(finishedSpy.count, 0)
        // The client keeps the address tried until the next attempt.
        compare(HttpClientService.kioskIp, "127.0.0.2")
        compare(field.text, "127.0.0.2")
    }

    // "Connecter" during a search ends that search: its later polls change
    // nothing, so the failure stays on screen.
    function test_connectDuringSearchEndsTheSearch() {
        openToManualCard()
        screen.controller.maxPolls = 8
        click(find("searchButton"))
        verify(screen.controller.searching)
        screen.controller.chooseQuickAddress("127.0.0.2")
        click(find("connectButton"))
        tryCompare(screen.controller, "statusText", "Échec connexion à 127.0.0.2", 10000)
        verify(!screen.controller.searching)
        wait(8 * screen.controller.pollInterval + 500)
        compare(screen.controller.statusText, "Échec connexion à 127.0.0.2")
        verify(!screen.controller.searching)
        compare(finishedSpy.count, 0)
    }

    // A page closed while its search runs: the rest of the search (the
    // polls, and the connection to a kiosk that appears meanwhile) runs
    // against a controller that is gone, and must touch nothing of it.
    function test_closedWhileSearching() {
        open()
        verify(screen.controller.searching)
        const pollInterval = screen.controller.pollInterval
        const polls = screen.controller.maxPolls
        screen.destroy()
        screen = null
        fakeKiosk = TestSupport.startFakeKiosk("127.0.0.110")
        verify(fakeKiosk)
        wait((polls + 2) * pollInterval + 500)
        // A new page still works after it.
        open()
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(finishedSpy.signalArguments[0][0], true)
    }

    // The link icon follows the kind of link the device has.
    function test_linkIcon() {
        openToManualCard()
        tryVerify(() => find("cableIcon").visible)
        verify(!find("wirelessIcon").visible)
    }
}
