import QtQuick
import QtQuick.Controls
import QtTest
import Velmo
import TestSupport

// Pairing a staff device from the network setup page, as a person does it:
// a device that is not paired, given the address of a kiosk that speaks TLS
// (a fake on loopback with a certificate of its own), gets the pairing card
// instead of a connection; the code typed pairs it and the page closes with
// true, the device now paired. Each refusal of the kiosk is said in French
// and leaves the card, nothing stored. The gate over the screens says
// "Appairage requis" on a staff device given a kiosk but not paired.
TestCase {
    id: testCase
    name: "NetworkPairing"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    property var fakeKiosk: null
    property Item screen: null
    readonly property string kioskHost: "127.0.0.121"

    Component {
        id: screenComponent
        NetworkSetupScreen {
            width: testCase.width
            height: testCase.height
            controller.pollInterval: 100
            controller.maxPolls: 2
        }
    }
    Component {
        id: gateComponent
        PairingGate {
            width: testCase.width
            height: testCase.height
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
    function find(name, from) {
        let item = null
        tryVerify(() => (item = findByName(from || screen, name)) !== null, 3000,
                  "no item named " + name)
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
    function pairAnswer(status, body) {
        TestSupport.setKioskAnswer(fakeKiosk, "POST", "/api/pair", status, body)
    }
    function pairedBody(fingerprint) {
        return JSON.stringify({ token: "tok_qml", deviceId: "device_qml",
                                certificateSha256: fingerprint })
    }
    // The page opened, its search over (nothing answers discovery there),
    // the kiosk's address given by hand: the pairing card shows.
    function openToPairingCard() {
        screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        finishedSpy.target = screen
        finishedSpy.clear()
        tryVerify(() => find("manualCard").visible, 15000, "the manual card appears")
        const field = find("addressField")
        mouseClick(field)
        typeSlowly(kioskHost)
        click(find("connectButton"))
        tryVerify(() => find("pairingCard").visible, 5000, "the pairing card appears")
        compare(screen.controller.statusText, "Borne à " + kioskHost + " : appairage requis")
        compare(find("pairingTitle").text, "Appairage requis")
        compare(screen.controller.pairingAddress, kioskHost)
        verify(!find("pairButton").enabled, "no code typed yet")
        compare(finishedSpy.count, 0)
    }
    function typeCode(code) {
        const field = find("pairingCodeField")
        // The card's row laid out: the field takes the room the button
        // leaves.
        tryVerify(() => field.width > find("pairButton").width, 3000, "the code field is laid out")
        mouseClick(field)
        tryVerify(() => field.activeFocus, 2000, "the code field takes the keys")
        typeSlowly(code)
        compare(field.text, code)
        compare(screen.controller.pairingCode, code)
    }
    function pairRequests() {
        return TestSupport.kioskRequests(fakeKiosk).filter(r => r.path === "/api/pair")
    }

    function init() {
        TestSupport.requirePairing(true)
        TestSupport.forgetPairing()
        TestSupport.removeSetting("kiosk/address")
        TestSupport.setNetworkLink(false)
        tryCompare(NetworkDetectionService, "kioskServerIP", "", 5000)
        TestSupport.setNetworkLink(true)
        fakeKiosk = TestSupport.startTlsFakeKiosk(kioskHost)
        verify(fakeKiosk, "the TLS fake kiosk listens")
    }
    function cleanup() {
        if (fakeKiosk)
            TestSupport.stopFakeKiosk(fakeKiosk)
        fakeKiosk = null
        screen = null
        TestSupport.forgetPairing()
        TestSupport.unsetEnv("DEVICE_ROLE")
        TestSupport.removeSetting("kiosk/address")
        TestSupport.requirePairing(false)
    }
    function cleanupTestCase() {
        TestSupport.restoreNetworkLink()
    }

    function test_pairingThenConnecting() {
        pairAnswer(200, pairedBody(TestSupport.kioskFingerprint()))
        openToPairingCard()
        verify(!HttpClientService.paired)
        typeCode("k7pm q2xd")
        click(find("pairButton"))
        tryCompare(finishedSpy, "count", 1, 10000)
        compare(finishedSpy.signalArguments[0][0], true)
        verify(HttpClientService.paired)
        compare(screen.controller.pairingMessage, "Appareil appairé avec la borne " + kioskHost)
        verify(!screen.controller.pairingFailed)
        const sent = pairRequests()
        compare(sent.length, 1)
        compare(JSON.parse(sent[0].body).code, "K7PMQ2XD")
        // The connection test that closed the page went over the pairing.
        verify(TestSupport.kioskRequests(fakeKiosk).some(r => r.path === "/api/statistics"))
        compare(HttpClientService.kioskIp, kioskHost)
    }

    function test_refusals_data() {
        return [
            { tag: "bad code", status: 401,
              body: JSON.stringify({ error: "Invalid pairing code", reason: "badCode" }),
              message: "Code d'appairage refusé (faux, expiré ou déjà utilisé) : demander un "
                       + "nouveau code à la borne" },
            { tag: "too many tries", status: 429,
              body: JSON.stringify({ error: "Too many attempts" }),
              message: "Trop d'essais de code : réessayer dans une minute" },
            { tag: "an answer naming another certificate", status: 200, otherCertificate: true,
              message: "Le certificat vu à 127.0.0.121 n'est pas celui de la borne : appairage "
                       + "refusé, rien n'a été enregistré" },
        ]
    }
    function test_refusals(data) {
        pairAnswer(data.status, data.otherCertificate ? pairedBody("ab".repeat(32)) : data.body)
        openToPairingCard()
        typeCode("K7PMQ2XD")
        click(find("pairButton"))
        tryVerify(() => !screen.controller.pairingBusy && screen.controller.pairingFailed, 10000)
        compare(screen.controller.pairingMessage, data.message)
        compare(find("pairingMessage").text, data.message)
        verify(find("pairingMessage").visible)
        verify(find("pairingCard").visible, "the card stays for another code")
        verify(!HttpClientService.paired)
        compare(finishedSpy.count, 0)
        compare(pairRequests().length, 1)
        // The code stays in the field; "Appairer" may be pressed again.
        verify(find("pairButton").enabled)
    }

    // A staff device given a kiosk (remembered) but not paired: the gate
    // says so over the screens and holds the network setup.
    function test_gateOfADeviceGivenAKiosk() {
        TestSupport.setEnv("DEVICE_ROLE", "kitchen")
        TestSupport.putSetting("kiosk/address", "127.0.0.2")
        const gate = createTemporaryObject(gateComponent, testCase)
        verify(gate)
        tryVerify(() => gate.requirement.required)
        verify(gate.visible)
        compare(findByName(gate, "pairingRequiredText").text,
                "Appairage requis — Cet appareil n'est pas encore appairé avec la borne")
        const setup = find("networkSetupScreen", gate)
        verify(setup, "the network setup below the band")

        // Paired through it: the gate goes.
        pairAnswer(200, pairedBody(TestSupport.kioskFingerprint()))
        setup.controller.connectToKiosk(kioskHost)
        tryVerify(() => setup.controller.pairingShown, 5000)
        setup.controller.pairingCode = "K7PMQ2XD"
        setup.controller.pairWithKiosk()
        tryVerify(() => !gate.requirement.required, 10000)
        verify(!gate.visible)
        verify(HttpClientService.paired)
    }

    // The kiosk itself never asks to be paired.
    function test_noGateOnTheKiosk() {
        TestSupport.setEnv("DEVICE_ROLE", "kiosk")
        TestSupport.putSetting("kiosk/address", "127.0.0.2")
        const gate = createTemporaryObject(gateComponent, testCase)
        verify(gate)
        wait(50)
        verify(!gate.requirement.required)
        verify(!gate.visible)
    }
}
