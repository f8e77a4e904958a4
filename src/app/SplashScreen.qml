import QtQuick
import QtQuick.Controls
import Velmo

// White page with the logo, the name and a progress ring while the
// services start.
Rectangle {
    id: splash

    property url logoSource: AppShell.logoSource
    // Why the start stopped; empty while the services are starting.
    property string failure
    readonly property bool logoShown: logo.status === Image.Ready

    objectName: "splash"
    color: AppTheme.white

    Column {
        anchors.centerIn: parent
        spacing: 0

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: ResponsiveHelper.w(200)
            height: ResponsiveHelper.h(200)

            Image {
                id: logo
                objectName: "splashLogo"
                anchors.fill: parent
                source: splash.logoSource
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 400
                sourceSize.height: 400
                smooth: true
                // Shown once: not kept in the picture cache afterwards.
                cache: false
                visible: splash.logoShown
            }
            // Shown when the logo picture cannot be loaded.
            Rectangle {
                objectName: "splashLogoFallback"
                anchors.fill: parent
                visible: !splash.logoShown
                color: AppTheme.orange
                radius: ResponsiveHelper.r(20)

                Image {
                    anchors.centerIn: parent
                    width: ResponsiveHelper.w(100)
                    height: ResponsiveHelper.h(100)
                    source: "qrc:/Velmo/assets/icons/restaurant.svg"
                    sourceSize.width: 200
                    sourceSize.height: 200
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
        Item { width: 1; height: ResponsiveHelper.h(40) }
        Label {
            objectName: "splashTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velmo Fast Food"
            color: AppTheme.orange
            font.pixelSize: ResponsiveHelper.sp(32)
            font.bold: true
        }
        Item { width: 1; height: ResponsiveHelper.h(20) }
        SpinnerRing {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(ResponsiveHelper.w(48), 24)
            height: width
            strokeWidth: 4
            running: splash.visible && splash.failure === ""
            visible: splash.failure === ""
        }
        Item { width: 1; height: ResponsiveHelper.h(20) }
        Label {
            objectName: "splashMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.failure === "" ? "Initialisation en cours..." : "Démarrage impossible"
            color: splash.failure === "" ? AppTheme.grey : AppTheme.red
            font.pixelSize: ResponsiveHelper.sp(splash.failure === "" ? 16 : 24)
            font.bold: splash.failure !== ""
        }
        Label {
            objectName: "splashFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(splash.width - 80, 900)
            visible: splash.failure !== ""
            topPadding: ResponsiveHelper.h(12)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: splash.failure
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(16)
        }
    }
}
