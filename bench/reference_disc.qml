// The yardstick of the attract screen benchmark: a bare Qt Quick window,
// full screen, animating one disc of the start disc's size (400 px at
// 1920 x 1080) up and down for ever. Run by Qt's own `qml` tool.
import QtQuick
import QtQuick.Window

Window {
    // The whole screen, also where no window manager handles full screen.
    x: 0; y: 0; width: Screen.width; height: Screen.height
    visible: true
    visibility: Window.FullScreen
    color: "#1F2D4B"
    Rectangle {
        id: disc
        width: 400 * parent.width / 1920
        height: width
        radius: width / 2
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#3182CE"
        SequentialAnimation on y {
            loops: Animation.Infinite
            NumberAnimation { from: 300; to: 320; duration: 3000; easing.type: Easing.InOutSine }
            NumberAnimation { from: 320; to: 300; duration: 3000; easing.type: Easing.InOutSine }
        }
    }
}
