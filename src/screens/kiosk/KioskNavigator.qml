pragma Singleton
import QtQuick
import QtQuick.Controls
import VelmoPlatform

// Navigation of the kiosk's customer screens. The home screen is the first
// screen of the stack; checkout, confirmation and hardware settings are full
// screens pushed above it; dialogs (product, cart, scanner) open over them.
// KioskShell attaches its stack and message bar here when it is created.
QtObject {
    id: navigator

    property StackView stack: null
    property Item messageBar: null
    property var _dialogs: []

    // The accessible mode of the current order, for a customer in a
    // wheelchair and anyone who needs it: every control within reach in the
    // lower part of the screen (below ResponsiveHelper.reachTop), larger
    // text and touch targets (ResponsiveHelper.sp, touch), stronger contrast
    // (AppTheme), twice the time before an idle customer is given up
    // (inactivityMs). Its button turns it on and off; the next order starts
    // without it.
    property bool accessibleMode: false

    // The kiosk is to wait for its next customer: the home screen shows the
    // attract screen and empties the visit.
    signal startOverRequested()
    // The customer of the last order starts another one from the menu.
    signal newOrderRequested()

    function toggleAccessibleMode() {
        accessibleMode = !accessibleMode
    }
    // An inactivity period of the customer screens (their base value), as
    // the current mode has it.
    function inactivityMs(baseMs) {
        return accessibleMode ? 2 * baseMs : baseMs
    }

    // Opens a full screen above the current one.
    function pushScreen(component, properties) {
        return stack ? stack.push(component, properties || {}) : null
    }
    // Puts `component` in the place of `screen` (checkout → confirmation).
    function replaceScreen(screen, component, properties) {
        if (!stack || !isOpen(screen))
            return null
        if (stack.currentItem === screen)
            return stack.replace(component, properties || {})
        return stack.replace(screen, component, properties || {})
    }
    // Closes `screen` and everything above it.
    function closeScreen(screen) {
        if (!stack || !isOpen(screen))
            return
        const index = screen.StackView.index
        if (index <= 0)
            return
        stack.pop(stack.get(index - 1))
    }
    function isOpen(screen) {
        return !!stack && !!screen && screen.StackView.view === stack
    }
    // Closes every dialog and every screen above the home screen.
    function backToHome() {
        closeAllDialogs()
        if (stack && stack.depth > 1)
            stack.pop(null)
    }

    // Back to the attract screen, in French and in the usual mode, for the
    // next customer: after a confirmation that nobody touched, or a
    // customer who left.
    function startOver() {
        backToHome()
        accessibleMode = false
        LocaleService.changeLocale("fr")
        startOverRequested()
    }
    // A new order from the confirmation: back to the menu at once, in the
    // customer's language; the order that ended took its mode with it.
    function startNewOrder() {
        backToHome()
        accessibleMode = false
        newOrderRequested()
    }

    // Opens a dialog made from `component` over everything; it is destroyed
    // when it closes.
    function openDialog(component, properties) {
        const dialog = component.createObject(stack ? stack.Overlay.overlay : null, properties || {})
        if (!dialog)
            return null
        // It may be gone already when its closing ends (the window went).
        dialog.closed.connect(() => {
            if (dialog)
                dialog.destroy()
        })
        dialog.open()
        return dialog
    }
    function rememberDialog(dialog) {
        if (_dialogs.indexOf(dialog) < 0)
            _dialogs.push(dialog)
    }
    function forgetDialog(dialog) {
        const index = _dialogs.indexOf(dialog)
        if (index >= 0)
            _dialogs.splice(index, 1)
    }
    function closeAllDialogs() {
        const open = _dialogs.slice()
        for (let i = open.length - 1; i >= 0; --i)
            open[i].close()
        _dialogs = []
    }
    function openDialogCount() {
        return _dialogs.length
    }

    // The transient message bar: kind "success" (green), "error" (red),
    // "warning" (orange) or "info" (dark grey).
    function showMessage(text, kind, durationMs) {
        if (messageBar)
            messageBar.show(text, kind, durationMs)
    }
}
