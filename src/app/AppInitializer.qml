import QtQuick
import Velmo

// The splash while the start order runs, then the router's view.
Item {
    id: initializer

    required property Router router
    property bool servicesReady: false
    readonly property Item routerView: servicesReady ? content.item : null
    readonly property alias startOrder: startOrder

    objectName: "appInitializer"

    StartOrder {
        id: startOrder
        onFinished: {
            initializer.servicesReady = true
            initializer.router.start()
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: initializer.servicesReady ? routerViewComponent : splashComponent
    }

    Component {
        id: splashComponent
        SplashScreen {}
    }
    Component {
        id: routerViewComponent
        RouterView { router: initializer.router }
    }

    Component.onCompleted: startOrder.run()
}
