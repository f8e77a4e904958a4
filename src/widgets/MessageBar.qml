import QtQuick
import QtQuick.Controls
import Velmo

// The transient message bar at the bottom of the screen: green for success,
// red for failure, orange for a refused promotion, dark grey for a neutral
// notice.
Item {
    id: bar

    property string text
    property string kind: "success" // "success", "error", "warning" or "info"
    property int defaultDurationMs: 3000
    // Room kept free under the message: a screen whose buttons lie at the
    // bottom (checkout) sets it while it is shown, so that a message never
    // covers them.
    property real bottomInset: 0
    readonly property bool shown: box.opacity > 0

    function show(message, messageKind, durationMs) {
        text = message
        kind = messageKind || "success"
        hideTimer.interval = durationMs || defaultDurationMs
        hideTimer.restart()
        box.opacity = 1
    }
    function hide() {
        hideTimer.stop()
        box.opacity = 0
    }

    objectName: "messageBar"
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: box.height + ResponsiveHelper.h(48) + bottomInset
    z: 1000

    Rectangle {
        id: box
        objectName: "messageBox"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ResponsiveHelper.h(32) + bar.bottomInset
        width: Math.min(parent.width - ResponsiveHelper.w(64), label.implicitWidth + ResponsiveHelper.w(64))
        height: label.implicitHeight + ResponsiveHelper.h(36)
        radius: ResponsiveHelper.r(14)
        opacity: 0
        visible: opacity > 0
        color: bar.kind === "error" ? AppTheme.red
             : bar.kind === "warning" ? AppTheme.warning
             : bar.kind === "info" ? "#323232" : AppTheme.success

        Behavior on opacity { NumberAnimation { duration: 180 } }

        Label {
            id: label
            objectName: "messageText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bar.width - ResponsiveHelper.w(128))
            text: bar.text
            color: AppTheme.white
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Math.max(14, ResponsiveHelper.sp(22))
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
            onClicked: bar.hide()
        }
    }

    Timer {
        id: hideTimer
        onTriggered: box.opacity = 0
    }
}
