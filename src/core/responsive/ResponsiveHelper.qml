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

    // The kiosk's accessible mode (KioskNavigator.accessibleMode) enlarges
    // text and touch targets by accessibleScale, and keeps the customer's
    // controls below reachTop: the lower 60 % of the window, within reach
    // of a seated customer; AppTheme raises its contrast. Without it the
    // scale is 1 and reachTop 0.
    readonly property bool accessible: KioskNavigator.accessibleMode
    readonly property real accessibleScale: accessible ? 1.25 : 1
    readonly property real reachTop: accessible ? windowHeight * 0.4 : 0

    // Design-canvas widths, heights, text sizes (enlarged in the accessible
    // mode) and corner radii.
    function w(designWidth) { return designWidth * ScreenMetrics.widthFactor }
    function h(designHeight) { return designHeight * ScreenMetrics.heightFactor }
    function sp(designTextSize) { return designTextSize * ScreenMetrics.textFactor * accessibleScale }
    function r(designRadius) { return designRadius * ScreenMetrics.radiusFactor }
    // A touch target's design height, enlarged in the accessible mode.
    function touch(designHeight) { return h(designHeight) * accessibleScale }

    onAccessibleChanged: AppTheme.highContrast = accessible
    onWindowWidthChanged: ScreenMetrics.windowWidth = windowWidth
    onWindowHeightChanged: ScreenMetrics.windowHeight = windowHeight
}
