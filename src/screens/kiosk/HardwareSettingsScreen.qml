import QtQuick
import QtQuick.Controls
import Velmo

// Hardware settings (printers, scanner) for staff, opened from the kiosk's
// home screen. For now only its frame: the dark page, its title and the way
// back. Staff pages are in French and laid out left to right.
Rectangle {
    id: settings

    objectName: "hardwareSettingsScreen"
    color: "#121212"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    function close() {
        KioskNavigator.closeScreen(settings)
    }

    Rectangle {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Math.max(64, ResponsiveHelper.h(96))
        color: "#1E1E1E"

        Label {
            objectName: "hardwareSettingsTitle"
            anchors.left: parent.left
            anchors.leftMargin: ResponsiveHelper.w(40)
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Paramètres matériels"
            color: AppTheme.white
            font.pixelSize: ResponsiveHelper.sp(34)
            font.weight: Font.Bold
            elide: Text.ElideRight
        }

        AbstractButton {
            id: closeButton
            objectName: "hardwareSettingsClose"
            anchors.right: parent.right
            anchors.rightMargin: ResponsiveHelper.w(32)
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(56, ResponsiveHelper.r(68))
            height: width
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            onClicked: settings.close()

            background: Rectangle {
                radius: width / 2
                color: closeButton.pressed ? "#4A4A4A" : "#333333"
            }
            contentItem: Item {
                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.5
                    height: width
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/Velmo/assets/icons/close-white.svg"
                }
            }
        }
    }
}
