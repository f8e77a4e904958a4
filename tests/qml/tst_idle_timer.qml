import QtQuick
import QtQuick.Controls
import QtTest
import Velmo

// The inactivity watchdog around a screen with the usual controls: touches
// anywhere in the window (the screen, a dialog or a screen above it) restart
// the countdown and still reach their controls; keys do not; an inactive
// watchdog does not count.
TestCase {
    id: testCase
    name: "IdleTimer"
    when: windowShown
    visible: true
    width: 800
    height: 600

    property int firedAfterDestruction: 0
    property int aboveClicks: 0

    Component {
        id: screenComponent

        IdleTimer {
            id: watchdog

            property int buttonClicks: 0
            property int rowClicks: 0
            property int keys: 0
            property int dialogClicks: 0
            readonly property alias dialog: dialog

            anchors.fill: parent
            timeoutMs: 60000

            Button {
                objectName: "button"
                x: 20
                y: 20
                width: 200
                height: 80
                text: "Ajouter"
                onClicked: watchdog.buttonClicks++
            }
            ListView {
                objectName: "list"
                x: 300
                y: 20
                width: 200
                height: 300
                clip: true
                model: 30
                delegate: Rectangle {
                    width: 200
                    height: 60
                    color: index % 2 ? "#EEEEEE" : "#DDDDDD"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: watchdog.rowClicks++
                    }
                }
            }
            Item {
                objectName: "keyTarget"
                focus: true
                Keys.onPressed: watchdog.keys++
            }
            Popup {
                id: dialog
                x: 100
                y: 100
                width: 300
                height: 300
                modal: true
                closePolicy: Popup.NoAutoClose
                contentItem: Item {
                    Button {
                        objectName: "dialogButton"
                        width: 200
                        height: 80
                        text: "OK"
                        onClicked: watchdog.dialogClicks++
                    }
                }
            }
        }
    }

    Component {
        id: plainComponent
        IdleTimer {}
    }

    Component {
        id: timeoutSpyComponent
        SignalSpy {
            signalName: "timeout"
        }
    }

    // A screen opened above the watched one, outside the watchdog's items.
    Rectangle {
        id: screenAbove
        objectName: "screenAbove"
        x: 550
        y: 350
        z: 10
        width: 200
        height: 200
        visible: false
        color: "steelblue"
        MouseArea {
            anchors.fill: parent
            onClicked: testCase.aboveClicks++
        }
    }

    // A screen that holds a watchdog while it is active, as a screen state.
    Loader {
        id: stateLoader
        active: false
        width: 200
        height: 200
        sourceComponent: IdleTimer {
            timeoutMs: 150
            onTimeout: testCase.firedAfterDestruction++
            Rectangle {
                anchors.fill: parent
                color: "orange"
            }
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

    function makeScreen(properties) {
        const screen = createTemporaryObject(screenComponent, testCase, properties || {})
        verify(screen)
        waitForItemPolished(screen)
        return screen
    }

    function spyOn(watchdog) {
        return createTemporaryObject(timeoutSpyComponent, testCase, { target: watchdog })
    }

    // The countdown left now, after some time has surely passed since the
    // last restart (a restart brings it back up to timeoutMs).
    function remainingAfterAWhile(watchdog) {
        const before = watchdog.remainingMs()
        wait(40)
        const after = watchdog.remainingMs()
        verify(after < before, "the countdown runs")
        return after
    }

    function test_countsFromCreationWithTheDefaultPeriod() {
        const watchdog = createTemporaryObject(plainComponent, testCase)
        compare(watchdog.timeoutMs, 120000)
        verify(watchdog.running)
        verify(watchdog.remainingMs() > 110000)
        verify(watchdog.remainingMs() <= 120000)
    }

    function test_contentIsTheWatchedScreen() {
        const screen = makeScreen()
        const button = findByName(screen, "button")
        verify(button)
        compare(button.parent, screen)
        compare(screen.content.length, screen.data.length)
    }

    function test_touchRestartsAndReachesTheControl_data() {
        return [
            { tag: "button", target: "button", x: 100, y: 40, counter: "buttonClicks" },
            { tag: "list row", target: "list", x: 100, y: 90, counter: "rowClicks" },
            { tag: "empty space", target: "", x: 650, y: 500, counter: "" }
        ]
    }

    function test_touchRestartsAndReachesTheControl(data) {
        const screen = makeScreen()
        const target = data.target ? findByName(screen, data.target) : screen
        const before = remainingAfterAWhile(screen)
        mouseClick(target, data.x, data.y)
        verify(screen.remainingMs() > before, "restarted by the touch")
        if (data.counter)
            compare(screen[data.counter], 1, "the control got its click")
    }

    function test_pressAloneRestarts() {
        const screen = makeScreen()
        const button = findByName(screen, "button")
        const before = remainingAfterAWhile(screen)
        mousePress(button, 50, 40)
        verify(screen.remainingMs() > before)
        mouseRelease(button, 50, 40)
        compare(screen.buttonClicks, 1)
    }

    function test_listStillScrolls() {
        const screen = makeScreen()
        const list = findByName(screen, "list")
        const before = remainingAfterAWhile(screen)
        mouseDrag(list, 100, 250, 0, -200)
        verify(screen.remainingMs() > before)
        tryVerify(() => list.contentY > 0, 2000, "the list scrolled")
    }

    function test_touchesAndGestures() {
        const screen = makeScreen()
        const list = findByName(screen, "list")

        // A finger going down.
        let before = remainingAfterAWhile(screen)
        let touches = touchEvent(list)
        touches.press(0, list, 50, 50).commit()
        verify(screen.remainingMs() > before, "finger down")

        // A second finger starting a two-finger gesture.
        before = remainingAfterAWhile(screen)
        touches.stationary(0).press(1, list, 120, 150).commit()
        verify(screen.remainingMs() > before, "second finger down")

        touches.release(0, list, 50, 50).release(1, list, 120, 150).commit()

        // A tap completes where it began.
        touches = touchEvent(list)
        touches.press(0, list, 60, 60).commit()
        before = remainingAfterAWhile(screen)
        touches.release(0, list, 60, 60).commit()
        verify(screen.remainingMs() > before, "tap completed")
    }

    function test_keyboardDoesNotRestart() {
        const screen = makeScreen()
        const keyTarget = findByName(screen, "keyTarget")
        keyTarget.forceActiveFocus()
        const before = remainingAfterAWhile(screen)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_F12)
        compare(screen.keys, 3, "the keys were delivered")
        verify(screen.remainingMs() <= before, "keys leave the countdown alone")
    }

    function test_expiresOnceUntilTheNextTouch() {
        const screen = makeScreen({ timeoutMs: 100 })
        const spy = spyOn(screen)
        spy.wait(5000)
        compare(spy.count, 1)
        verify(!screen.running)

        // Nothing restarts it but a touch.
        wait(300)
        compare(spy.count, 1)
        compare(screen.remainingMs(), -1)
        keyClick(Qt.Key_Space)
        wait(200)
        compare(spy.count, 1)

        mouseClick(findByName(screen, "button"), 50, 40)
        verify(screen.running)
        spy.wait(5000)
        compare(spy.count, 2)
        verify(!screen.running)
    }

    function test_touchesAboveTheScreenCount_data() {
        return [
            { tag: "button of a dialog", where: "dialog" },
            { tag: "dimmed area of a modal dialog", where: "dim" },
            { tag: "screen above", where: "above" }
        ]
    }

    function test_touchesAboveTheScreenCount(data) {
        aboveClicks = 0
        const screen = makeScreen()
        if (data.where === "above") {
            screenAbove.visible = true
        } else {
            screen.dialog.open()
            tryCompare(screen.dialog, "opened", true)
        }
        const dialogButton = findByName(screen.dialog.contentItem, "dialogButton")
        waitForItemPolished(dialogButton)

        const before = remainingAfterAWhile(screen)
        if (data.where === "dialog")
            mouseClick(dialogButton)
        else if (data.where === "dim")
            mouseClick(testCase, 650, 500)
        else
            mouseClick(screenAbove)
        verify(screen.remainingMs() > before, "restarted by a touch above the screen")

        // The touch went where it was meant, never to the screen below.
        compare(screen.dialogClicks, data.where === "dialog" ? 1 : 0)
        compare(aboveClicks, data.where === "above" ? 1 : 0)
        compare(screen.buttonClicks, 0)
        screenAbove.visible = false
        screen.dialog.close()
    }

    // The countdown expires under an open dialog when nobody touches it.
    function test_expiresUnderAnUntouchedDialog() {
        const screen = makeScreen()
        screen.dialog.open()
        tryCompare(screen.dialog, "opened", true)
        const spy = spyOn(screen)
        screen.timeoutMs = 150
        spy.wait(5000)
        compare(spy.count, 1)
        verify(screen.dialog.opened)
        screen.dialog.close()
    }

    function test_inactiveDoesNotCount() {
        const screen = makeScreen({ timeoutMs: 100 })
        const spy = spyOn(screen)
        screen.active = false
        verify(!screen.running)
        compare(screen.remainingMs(), -1)
        mouseClick(findByName(screen, "button"), 50, 40)
        compare(screen.buttonClicks, 1, "the control still gets its touch")
        verify(!screen.running, "a touch does not start an inactive countdown")
        wait(300)
        compare(spy.count, 0)

        // Active again: a whole period from now.
        screen.timeoutMs = 60000
        screen.active = true
        verify(screen.running)
        verify(screen.remainingMs() > 50000)
        screen.timeoutMs = 100
        spy.wait(5000)
        compare(spy.count, 1)
    }

    function test_newPeriodAppliesToTheRunningCountdown() {
        const screen = makeScreen()
        verify(screen.remainingMs() > 50000)
        screen.timeoutMs = 2000
        verify(screen.remainingMs() <= 2000)
        verify(screen.running)
    }

    function test_goneWithItsScreenNeverExpires() {
        firedAfterDestruction = 0
        stateLoader.active = true
        verify(stateLoader.item)
        verify(stateLoader.item.running)
        stateLoader.active = false
        wait(400)
        compare(firedAfterDestruction, 0)
    }
}
