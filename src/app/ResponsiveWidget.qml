import QtQuick
import Velmo

// Shows `desktop` on windows at least 1024 wide, else `tablet` from 768,
// else `mobile`.
Item {
    id: root

    property Component mobile
    property Component tablet
    property Component desktop
    readonly property string layout: ResponsiveHelper.desktop ? "desktop"
                                   : ResponsiveHelper.tablet ? "tablet" : "mobile"
    readonly property alias item: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.layout === "desktop" ? root.desktop
                       : root.layout === "tablet" ? root.tablet : root.mobile
    }
}
