import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// Shown for a location that matches no route; its only action goes to "/".
Rectangle {
    id: page

    property string path

    signal home()

    objectName: "routeError"
    color: AppTheme.white

    ColumnLayout {
        anchors.centerIn: parent
        spacing: ResponsiveHelper.h(24)

        Label {
            objectName: "routeErrorTitle"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Page introuvable")
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(AppTheme.headlineLarge.size)
            font.weight: AppTheme.headlineLarge.weight
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.path
            color: AppTheme.grey
            font.pixelSize: ResponsiveHelper.sp(AppTheme.bodyLarge.size)
        }
        Button {
            objectName: "routeErrorHome"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(ResponsiveHelper.w(AppTheme.buttonMinWidth * 2), implicitWidth)
            Layout.preferredHeight: ResponsiveHelper.h(AppTheme.buttonMinHeight)
            text: qsTr("Accueil")
            highlighted: true
            font.pixelSize: ResponsiveHelper.sp(AppTheme.buttonTextSize)
            onClicked: page.home()
        }
    }
}
