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

    // The kiosk is to wait for its next customer: the home screen shows the
    // attract screen and empties the visit.
    signal startOverRequested()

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

    // Back to the attract screen, in French, for the next customer: after a
    // confirmation that nobody touched, or a customer who left.
    function startOver() {
        backToHome()
        LocaleService.changeLocale("fr")
        startOverRequested()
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
