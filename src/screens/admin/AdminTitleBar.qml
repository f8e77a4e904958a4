import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The title bar of an administration section: its title on the theme's
// primary colour, without a back button, and the section's own buttons on
// the right (children).
Rectangle {
    id: bar

    property string title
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
        RowLayout {
            id: actionRow

            spacing: Math.max(4, ResponsiveHelper.w(8))
        }
    }
}
