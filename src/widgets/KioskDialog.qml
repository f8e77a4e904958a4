import QtQuick
import QtQuick.Controls
import Velmo

// A modal dialog of the kiosk: centred, dimmed background, closed by a touch
// outside it, laid out right to left in Arabic. Give it a size on the design
// canvas (designWidth x designHeight) and content as its children. In the
// accessible mode it stands on the bottom of the window and is a quarter
// wider, for its larger text; a dialog whose content takes any height (it
// scrolls or stretches) sets withinReach, and then keeps within the reach
// of a seated customer (no higher than ResponsiveHelper.reachTop).
Popup {
    id: dialog

    property real designWidth: 600
    property real designHeight: 700
    // The content holds in less than its design height: in the accessible
    // mode the dialog is then no taller than the reach leaves.
    property bool withinReach: false
    default property alias content: body.data

    readonly property bool accessible: ResponsiveHelper.accessible
    readonly property real _edge: 12
    readonly property real _parentWidth: parent ? parent.width : ResponsiveHelper.windowWidth
    readonly property real _parentHeight: parent ? parent.height : ResponsiveHelper.windowHeight
    // Room from the bottom in the accessible mode.
    readonly property real _bottomGap: Math.max(_edge, ResponsiveHelper.h(24))

    parent: Overlay.overlay
    x: Math.round((_parentWidth - width) / 2)
    y: Math.round(accessible ? _parentHeight - height - _bottomGap : (_parentHeight - height) / 2)
    width: Math.min(ResponsiveHelper.w(designWidth) * ResponsiveHelper.accessibleScale, _parentWidth - 2 * _edge)
    height: Math.min(ResponsiveHelper.h(designHeight),
                     accessible && withinReach ? _parentHeight - ResponsiveHelper.reachTop - _bottomGap
                                               : _parentHeight - 2 * _edge)
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: ResponsiveHelper.w(24)

    background: Rectangle {
        color: AppTheme.white
        radius: ResponsiveHelper.r(AppTheme.cardRadius)
    }

    contentItem: Item {
        id: body
        LayoutMirroring.enabled: LocaleService.rightToLeft
        LayoutMirroring.childrenInherit: true
    }

    // Open dialogs are known to the navigator, which closes them all when the
    // kiosk goes back to its first screen.
    onAboutToShow: KioskNavigator.rememberDialog(dialog)
    onClosed: KioskNavigator.forgetDialog(dialog)
    Component.onDestruction: KioskNavigator.forgetDialog(dialog)
}
