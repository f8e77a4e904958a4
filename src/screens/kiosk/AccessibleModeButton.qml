import QtQuick
import QtQuick.Controls
import Velmo

// The button of the accessible mode: the wheelchair symbol and the words,
// blue as the symbol's signs are. A touch turns the mode on for the rest of
// the order, another one turns it off; while on, a white ring and a tick
// show it.
AbstractButton {
    id: button

    // Its height on the design canvas, before the mode's enlargement.
    property real designHeight: 72

    readonly property bool on: KioskNavigator.accessibleMode
    readonly property real _padding: ResponsiveHelper.w(22)

    objectName: "accessibleModeButton"
    checkable: false
    checked: on
    focusPolicy: Qt.NoFocus
    hoverEnabled: false
    height: Math.max(48, ResponsiveHelper.touch(designHeight))
    width: buttonRow.implicitWidth + 2 * _padding
    text: I18n.pick("Mode accessible", "Accessible mode", "وضع سهل الوصول")
    scale: pressed ? 0.96 : 1
    Behavior on scale { NumberAnimation { duration: 90 } }
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on

    onClicked: KioskNavigator.toggleAccessibleMode()

    background: Rectangle {
        radius: height / 2
        color: button.pressed ? "#1E4E8C" : button.on ? "#1F5AA6" : "#2B6CB0"
        border.color: AppTheme.white
        border.width: button.on ? Math.max(3, ResponsiveHelper.r(5)) : Math.max(1, ResponsiveHelper.r(2))
    }
    contentItem: Item {
        Row {
            id: buttonRow
            anchors.centerIn: parent
            spacing: ResponsiveHelper.w(12)

            Image {
                objectName: "accessibleModeIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.round(button.height * 0.62)
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/Velmo/assets/icons/accessible-white.svg"
                smooth: true
            }
            Label {
                objectName: "accessibleModeText"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: AppTheme.white
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(24))
                font.weight: Font.Bold
            }
            // The tick of the mode turned on.
            Rectangle {
                objectName: "accessibleModeOn"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.on
                width: Math.round(button.height * 0.42)
                height: width
                radius: width / 2
                color: AppTheme.white

                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.8
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/Velmo/assets/icons/check-green.svg"
                }
            }
        }
    }
}
