import QtQuick
import QtQuick.Controls
import Velmo

// The page of "/kiosk": the stack of customer screens with the home screen
// at its bottom, and the message bar over them.
Item {
    id: shell

    property string path
    readonly property alias stack: stack

    objectName: "kioskShell"

    StackView {
        id: stack
        objectName: "kioskStack"
        anchors.fill: parent
        initialItem: KioskHomeScreen {}
        // Screens replace each other at once: no sliding on a kiosk screen.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null
    }

    MessageBar {
        id: messageBar
    }

    Component.onCompleted: {
        KioskNavigator.stack = stack
        KioskNavigator.messageBar = messageBar
    }
    Component.onDestruction: {
        if (KioskNavigator.stack === stack) {
            KioskNavigator.closeAllDialogs()
            KioskNavigator.stack = null
            KioskNavigator.messageBar = null
        }
    }
}
