import QtQuick
import QtQuick.Controls
import Velmo

// A modal dialog of the kiosk: centred, dimmed background, closed by a touch
// outside it, laid out right to left in Arabic. Give it a size on the design
// canvas (designWidth x designHeight) and content as its children.
Popup {
    id: dialog

    property real designWidth: 600
    property real designHeight: 700
    default property alias content: body.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(ResponsiveHelper.w(designWidth), parent ? parent.width - 24 : ResponsiveHelper.w(designWidth))
    height: Math.min(ResponsiveHelper.h(designHeight), parent ? parent.height - 24 : ResponsiveHelper.h(designHeight))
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
