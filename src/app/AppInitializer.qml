import QtQuick
import QtQuick.Window
import Velmo

// The splash while the start order runs, then the router's view.
Item {
    id: initializer

    required property Router router
    property bool servicesReady: false
    readonly property Item routerView: servicesReady ? content.item : null
    readonly property alias startOrder: startOrder

    function _showRouter() {
        servicesReady = true
        router.start()
        AppShell.announceReady(Window.window)
    }

    objectName: "appInitializer"

    StartOrder {
        id: startOrder
        onFinished: {
            if (holdTimer.running)
                holdTimer.pendingReady = true
            else
                initializer._showRouter()
        }
    }

    // Keeps the splash on for a minimum time when the program is asked to.
    Timer {
        id: holdTimer
        property bool pendingReady: false
        interval: AppShell.splashMinimumMs
        running: AppShell.splashMinimumMs > 0
        onTriggered: {
            if (pendingReady)
                initializer._showRouter()
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: initializer.servicesReady ? routerViewComponent : splashComponent
    }

    Component {
        id: splashComponent
        SplashScreen { failure: startOrder.failure }
    }
    Component {
        id: routerViewComponent
        RouterView { router: initializer.router }
    }

    Component.onCompleted: startOrder.run()
}
