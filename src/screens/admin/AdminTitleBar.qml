import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The title bar of an administration section: its title on the theme's
// primary colour, without a back button, "Données de cet appareil" when
// `localData` (what the section shows is this device's own, not a
// kiosk's), and the section's own buttons on the right (children).
Rectangle {
    id: bar

    property string title
    property bool localData: false
    default property alias actions: actionRow.data

    objectName: "sectionTitleBar"
    implicitHeight: Math.max(56, ResponsiveHelper.h(80))
    color: AppTheme.titleBarBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Math.max(16, ResponsiveHelper.w(28))
        anchors.rightMargin: Math.max(8, ResponsiveHelper.w(16))
        spacing: Math.max(8, ResponsiveHelper.w(12))

        Label {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            text: bar.title
            color: AppTheme.titleBarForeground
            font.pixelSize: Math.max(18, ResponsiveHelper.sp(AppTheme.titleBarTextSize))
            font.weight: AppTheme.titleBarTextWeight
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "localDataLabel"
            visible: bar.localData
            implicitWidth: localDataText.implicitWidth + 24
            implicitHeight: localDataText.implicitHeight + 12
            radius: height / 2
            color: "#FFFFFF"

            Label {
                id: localDataText

                objectName: "localDataText"
                anchors.centerIn: parent
                text: "Données de cet appareil"
                color: AppTheme.slate
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                font.bold: true
            }
        }
        RowLayout {
            id: actionRow

            spacing: Math.max(4, ResponsiveHelper.w(8))
        }
    }
}
