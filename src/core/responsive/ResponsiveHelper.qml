pragma Singleton
import QtQuick
import Velmo

// Width classes of the window and the design canvas (1920 x 1080) scaled to
// it, for bindings: width: ResponsiveHelper.w(200) follows the window.
QtObject {
    // The root window keeps these two up to date.
    property real windowWidth: ScreenMetrics.windowWidth
    property real windowHeight: ScreenMetrics.windowHeight

    readonly property real widthFactor: ScreenMetrics.widthFactor
    readonly property real heightFactor: ScreenMetrics.heightFactor
    readonly property real textFactor: ScreenMetrics.textFactor
    readonly property real radiusFactor: ScreenMetrics.radiusFactor
    readonly property bool tablet: ScreenMetrics.tablet
    readonly property bool desktop: ScreenMetrics.desktop
    readonly property bool kiosk: ScreenMetrics.kiosk
    readonly property int gridColumns: ScreenMetrics.gridColumns
    readonly property real padding: ScreenMetrics.padding
    readonly property string breakpoint: ScreenMetrics.breakpoint

    // Design-canvas widths, heights, text sizes and corner radii.
    function w(designWidth) { return designWidth * ScreenMetrics.widthFactor }
    function h(designHeight) { return designHeight * ScreenMetrics.heightFactor }
    function sp(designTextSize) { return designTextSize * ScreenMetrics.textFactor }
    function r(designRadius) { return designRadius * ScreenMetrics.radiusFactor }

    onWindowWidthChanged: ScreenMetrics.windowWidth = windowWidth
    onWindowHeightChanged: ScreenMetrics.windowHeight = windowHeight
}
