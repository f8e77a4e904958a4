import QtQuick
import Velmo

// Shows the page of the router's location: the sign-in page, the kiosk's
// screens or the staff screen of the route; unknown locations the error
// page. Pages with a `router` property are given the router.
Item {
    id: view

    required property Router router
    readonly property Item page: loader.item
    readonly property string location: router.location

    // The screen of each route; null until the screen exists.
    readonly property var screens: ({
        "/login": loginScreen,
        "/kiosk": kioskShell,
        "/kitchen": kitchenScreen,
        "/restaurant": restaurantDashboard,
        "/admin": adminDashboard,
        "/board": pickupBoard
    })

    function componentFor(path) {
        if (!(path in screens))
            return errorPage
        return screens[path] ?? emptyPage
    }

    // Creates the page of `path` without showing it; returns "" or the
    // reason it cannot be created. Used by the start-up self-test.
    function tryCreate(path) {
        const component = componentFor(path)
        if (component.status !== Component.Ready)
            return component.errorString()
        const page = component.createObject(null, { path: path })
        if (!page)
            return "cannot create the page of " + path
        page.destroy()
        return ""
    }

    objectName: "routerView"

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: view.location === "" ? null : view.componentFor(view.location)
        onLoaded: item.path = view.location
    }

    Component {
        id: kioskShell
        KioskShell {}
    }
    Component {
        id: loginScreen
        LoginScreen { router: view.router }
    }
    Component {
        id: kitchenScreen
        KitchenDisplayScreen { router: view.router }
    }
    Component {
        id: restaurantDashboard
        RestaurantDashboardScreen { router: view.router }
    }
    Component {
        id: adminDashboard
        AdminDashboardScreen { router: view.router }
    }
    Component {
        id: pickupBoard
        PickupBoardScreen { router: view.router }
    }
    Component {
        id: emptyPage
        EmptyRoutePage {}
    }
    Component {
        id: errorPage
        RouteErrorPage {
            onHome: view.router.go("/")
        }
    }
}
