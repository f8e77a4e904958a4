import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmo

// Shown instead of the screens when the program cannot start, so that the
// reason is on screen and not only on the console.
ApplicationWindow {
    id: window

    property string message

    objectName: "startupErrorWindow"
    title: "Velmo Fast Food"
    width: 1200
    height: 800
    color: AppTheme.white
    Material.theme: Material.Light
    Material.accent: AppTheme.red

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 900)
        spacing: 24

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Démarrage impossible"
            color: AppTheme.red
            font.pixelSize: 36
            font.bold: true
        }
        Label {
            objectName: "startupErrorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: window.message
            color: AppTheme.slate
            font.pixelSize: 20
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Fermer"
            highlighted: true
            onClicked: Qt.quit()
        }
    }
}
