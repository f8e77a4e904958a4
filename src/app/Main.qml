import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmo

// The root of the screen tree. The program shows the window in the mode
// that KIOSK_MODE asks for.
ApplicationWindow {
    id: window

    readonly property alias router: router
    readonly property alias initializer: initializer
    readonly property bool kioskMode: AppShell.kioskMode

    objectName: "mainWindow"
    title: "Velmo Fast Food"
    width: 1200
    height: 800
    color: AppTheme.white
    locale: Qt.locale(LocaleService.currentLocale)

    Material.theme: Material.Light
    Material.primary: AppTheme.red
    Material.accent: AppTheme.orange
    Material.foreground: AppTheme.slate
    Material.background: AppTheme.white

    Binding {
        target: ResponsiveHelper
        property: "windowWidth"
        value: window.width
    }
    Binding {
        target: ResponsiveHelper
        property: "windowHeight"
        value: window.height
    }

    Router {
        id: router
    }

    // Arabic lays the whole window out right to left.
    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: LocaleService.rightToLeft
        LayoutMirroring.childrenInherit: true

        AppInitializer {
            id: initializer
            anchors.fill: parent
            router: router
        }
    }

    // A staff device that must be paired with its kiosk sees that first.
    PairingGate {
        anchors.fill: parent
        active: initializer.servicesReady
    }
}
