import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmo

// The root screen of the kiosk, first in the stack: every other customer
// screen opens above it and it stays alive underneath. Two states replace
// each other in place: idle (the attract screen) and ordering (the menu,
// watched by an inactivity timer that brings the idle state back and empties
// the cart). Leaving the attract screen starts an order: the customer is
// asked first whether it is to eat in or take away (ServiceModeDialog), and
// so is the customer who starts another one from the confirmation. In the
// accessible mode (KioskNavigator.accessibleMode) the menu's header fills
// the upper part of the screen and everything to touch lies below it, and
// the inactivity period is twice as long. The categories are read at
// creation and every
// reloadIntervalMs, in place and without a busy indicator after the first
// read; so are the restaurant's details, whose logo the menu's header shows
// (also read again at each change of state).
//
// Staff open the hardware settings (the maintenance screen) with F12, or
// with five taps within secretTapWindowMs on the hidden target of the
// current state: the invisible bottom-right square when idle, the version
// text when ordering. Either brings the maintenance PIN's keypad first; the
// screen opens only after the right PIN.
Rectangle {
    id: home

    property bool showIdleScreen: true
    // Inactivity period of the ordering state (twice as long in the
    // accessible mode).
    property int idleTimeoutMs: 120000
    property alias reloadIntervalMs: controller.reloadIntervalMs
    property alias secretTapWindowMs: controller.secretTapWindowMs

    readonly property alias controller: controller
    readonly property alias categories: controller.categories
    readonly property alias isLoading: controller.isLoading
    readonly property alias secretTapCount: controller.secretTapCount
    // The state's item: the idle screen's holder or the ordering state.
    readonly property Item currentState: stateLoader.item
    readonly property bool isTopScreen: StackView.view ? StackView.status === StackView.Active : true

    readonly property real _margin: ResponsiveHelper.w(32)
    property Popup _pinDialog: null
    property Popup _serviceModeDialog: null

    function _loadCategories() {
        controller.loadCategories()
    }
    // The order starts: eat in or take away, asked over the menu.
    function _showKioskInterface() {
        showIdleScreen = false
        AppState.serviceMode = ""
        _askServiceMode()
    }
    function _askServiceMode() {
        if (!_serviceModeDialog || !_serviceModeDialog.visible)
            _serviceModeDialog = KioskNavigator.openDialog(serviceModeDialogComponent)
        return _serviceModeDialog
    }
    // The next customer starts from the attract screen, in French.
    function _returnToIdleScreen() {
        KioskNavigator.startOver()
    }
    function _handleSecretTap() {
        controller.handleSecretTap()
    }
    function _showCartDialog() {
        return KioskNavigator.openDialog(cartDialogComponent)
    }
    function _showCheckout() {
        return KioskNavigator.pushScreen(checkoutComponent)
    }
    // The PIN's keypad (one at a time), or the maintenance screen when it
    // is open already.
    function _openHardwareSettings() {
        const stack = KioskNavigator.stack
        if (stack && stack.currentItem && stack.currentItem.objectName === "hardwareSettingsScreen")
            return stack.currentItem
        // A keypad that is closing is gone for the next one.
        if (!_pinDialog || !_pinDialog.visible)
            _pinDialog = KioskNavigator.openDialog(pinDialogComponent)
        return _pinDialog
    }
    function _pinAccepted() {
        if (_pinDialog)
            _pinDialog.close()
        return KioskNavigator.pushScreen(hardwareSettingsComponent)
    }
    // Keyboard focus stays here while this is the top screen, so that F12
    // arrives whatever was touched last.
    function _takeFocus() {
        if (isTopScreen)
            home.forceActiveFocus()
    }
    function _reclaimFocus() {
        if (!isTopScreen || home.activeFocus || !home.Window.window)
            return
        const holder = home.Window.window.activeFocusItem
        let above = !holder
        for (let item = home.parent; item && !above; item = item.parent)
            above = item === holder
        if (above)
            home.forceActiveFocus()
    }

    objectName: "kioskHomeScreen"
    color: "#F4F5F7"
    focus: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F12 && !event.isAutoRepeat) {
            event.accepted = true
            home._openHardwareSettings()
        } else {
            event.accepted = false
        }
    }

    onIsTopScreenChanged: Qt.callLater(home._takeFocus)
    onShowIdleScreenChanged: {
        // Each state shows the details as they are stored now.
        controller.restaurant.reload()
        Qt.callLater(home._takeFocus)
    }
    Component.onCompleted: {
        controller.start()
        _takeFocus()
    }

    // After a dialog has closed the window's focus may be left on one of
    // the containers above this screen, or nowhere: take it back then.
    Connections {
        target: home.Window.window
        function onActiveFocusItemChanged() {
            Qt.callLater(home._reclaimFocus)
        }
    }

    // Whoever asked for it (this screen's timer, the checkout's, the
    // confirmation's): the visit is over.
    Connections {
        target: KioskNavigator
        function onStartOverRequested() {
            home.showIdleScreen = true
            AppState.clearCart()
            AppState.serviceMode = ""
        }
        function onNewOrderRequested() {
            home.showIdleScreen = false
            home._askServiceMode()
        }
    }

    KioskHomeController {
        id: controller
        onSecretAccessRequested: home._openHardwareSettings()
    }

    Component {
        id: cartDialogComponent
        KioskDialog {
            objectName: "cartDialog"
            // Five lines and more at 1920 x 1080; more scroll.
            designWidth: 720
            designHeight: 860
            // Its lines scroll.
            withinReach: true
            CartSummary {
                anchors.fill: parent
            }
        }
    }
    Component {
        id: checkoutComponent
        CheckoutScreen {}
    }
    Component {
        id: serviceModeDialogComponent
        ServiceModeDialog {}
    }
    Component {
        id: hardwareSettingsComponent
        HardwareSettingsScreen {}
    }
    Component {
        id: pinDialogComponent
        MaintenancePinDialog {
            onPinAccepted: home._pinAccepted()
        }
    }

    Loader {
        id: stateLoader
        anchors.fill: parent
        sourceComponent: home.showIdleScreen ? idleState : orderingState
    }

    // ---- Idle state --------------------------------------------------------

    Component {
        id: idleState

        Item {
            objectName: "idleState"

            IdleScreen {
                anchors.fill: parent
                onStart: home._showKioskInterface()
            }

            // The staff's hidden target, in the bottom-right corner in every
            // language.
            MouseArea {
                objectName: "secretCornerTarget"
                LayoutMirroring.enabled: false
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: ResponsiveHelper.w(80)
                height: width
                onClicked: home._handleSecretTap()
            }
        }
    }

    // ---- Ordering state ----------------------------------------------------

    Component {
        id: orderingState

        IdleTimer {
            objectName: "orderingState"
            timeoutMs: KioskNavigator.inactivityMs(home.idleTimeoutMs)
            // A screen above (checkout) watches the customer itself.
            active: home.isTopScreen
            onTimeout: home._returnToIdleScreen()

            // The restaurant's logo (the stored one, else the program's
            // own) beside the welcome.
            Item {
                id: header
                objectName: "menuHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: home._margin
                anchors.rightMargin: home._margin
                // In the accessible mode: in the middle of the part above
                // the customer's reach.
                anchors.topMargin: ResponsiveHelper.accessible
                                   ? Math.max(ResponsiveHelper.h(26), (ResponsiveHelper.reachTop - height) / 2)
                                   : ResponsiveHelper.h(26)
                height: headerTexts.height

                Item {
                    id: logoBox
                    objectName: "menuLogoBox"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    height: headerTexts.height
                    width: height

                    // The stored logo, when one is stored and decodes.
                    Image {
                        id: storedLogo
                        objectName: "menuLogo"
                        anchors.fill: parent
                        source: width > 0 ? home.controller.restaurant.logoSource : ""
                        asynchronous: true
                        cache: false
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: Math.ceil(width)
                        sourceSize.height: Math.ceil(height)
                        smooth: true
                        visible: status === Image.Ready
                    }
                    Image {
                        objectName: "menuBuiltInLogo"
                        anchors.fill: parent
                        source: AppShell.logoSource
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: Math.ceil(width)
                        sourceSize.height: Math.ceil(height)
                        smooth: true
                        visible: !storedLogo.visible
                    }
                }

                Column {
                    id: headerTexts
                    anchors.left: logoBox.right
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: ResponsiveHelper.w(20)
                    spacing: ResponsiveHelper.h(4)

                    Label {
                        objectName: "welcomeText"
                        width: parent.width
                        text: I18n.key("welcome")
                        color: AppTheme.primary
                        font.pixelSize: ResponsiveHelper.sp(AppTheme.displayLarge.size)
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "selectCategoryText"
                        width: parent.width
                        text: I18n.key("select_category")
                        color: AppTheme.grey
                        font.pixelSize: ResponsiveHelper.sp(22)
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                    }
                }
            }

            Item {
                id: body
                objectName: "menuBody"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: footer.top
                anchors.leftMargin: home._margin
                anchors.rightMargin: home._margin
                // Within the customer's reach in the accessible mode.
                anchors.topMargin: Math.max(ResponsiveHelper.h(22),
                                            ResponsiveHelper.reachTop - header.y - header.height)
                anchors.bottomMargin: ResponsiveHelper.h(8)

                BusyIndicator {
                    objectName: "categoriesBusy"
                    anchors.centerIn: parent
                    running: home.isLoading
                    visible: running
                }
                Loader {
                    anchors.fill: parent
                    active: !home.isLoading
                    sourceComponent: KioskMainContent {
                        categories: home.categories
                        bottomInset: floatingButtons.visible && !ResponsiveHelper.accessible
                                     ? floatingButtons.height + ResponsiveHelper.h(16) : 0
                    }
                }
            }

            Item {
                id: footer
                objectName: "menuFooter"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: home._margin
                anchors.rightMargin: home._margin
                // In the accessible mode it holds the cart's buttons too.
                height: Math.max(ResponsiveHelper.h(58), accessibleButton.height + ResponsiveHelper.h(16),
                                 ResponsiveHelper.accessible ? floatingButtons.height + ResponsiveHelper.h(16) : 0)

                AccessibleModeButton {
                    id: accessibleButton
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    designHeight: 56
                }

                // Only while the kiosk has no network link.
                Row {
                    objectName: "offlineIndicator"
                    visible: !Connectivity.hasLink
                    anchors.left: accessibleButton.right
                    anchors.leftMargin: ResponsiveHelper.w(24)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: ResponsiveHelper.w(10)

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: ResponsiveHelper.r(32)
                        height: width
                        sourceSize: Qt.size(48, 48)
                        source: "qrc:/Velmo/assets/icons/wifi-off-red.svg"
                    }
                    Label {
                        objectName: "offlineText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.pick("Hors ligne", "Offline", "غير متصل")
                        color: AppTheme.red
                        font.pixelSize: Math.max(13, ResponsiveHelper.sp(18))
                        font.weight: Font.DemiBold
                    }
                }

                Label {
                    id: versionText
                    objectName: "versionText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Velmo Fast Food v1.0"
                    color: AppTheme.grey
                    font.pixelSize: Math.max(12, ResponsiveHelper.sp(16))

                    // A little larger than the text, for fingers.
                    MouseArea {
                        objectName: "versionTapTarget"
                        anchors.fill: parent
                        anchors.margins: -ResponsiveHelper.r(12)
                        onClicked: home._handleSecretTap()
                    }
                }
            }

            // The way to the cart and to checkout, while the cart has lines:
            // one above the other over the menu, or side by side in the
            // footer in the accessible mode (lower, and over no card).
            Grid {
                id: floatingButtons
                objectName: "floatingButtons"
                anchors.right: parent.right
                anchors.rightMargin: ResponsiveHelper.accessible
                                     ? home._margin + versionText.width + ResponsiveHelper.w(32) : home._margin
                anchors.bottom: footer.top
                // Down into the footer's middle in the accessible mode.
                anchors.bottomMargin: ResponsiveHelper.accessible ? -(footer.height + height) / 2
                                                                  : ResponsiveHelper.h(18)
                columns: ResponsiveHelper.accessible ? 2 : 1
                spacing: ResponsiveHelper.h(16)
                columnSpacing: ResponsiveHelper.w(20)
                horizontalItemAlignment: Grid.AlignRight
                opacity: AppState.itemCount > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 160 } }

                FloatingButton {
                    objectName: "cartButton"
                    fill: AppTheme.primary
                    pressedFill: "#C53030"
                    iconSource: "qrc:/Velmo/assets/icons/cart-white.svg"
                    label: String(AppState.totalItems)
                    onClicked: home._showCartDialog()
                }
                FloatingButton {
                    objectName: "checkoutButton"
                    fill: AppTheme.success
                    pressedFill: "#2F855A"
                    iconSource: "qrc:/Velmo/assets/icons/payment-white.svg"
                    label: Format.price(AppState.totalPrice)
                    onClicked: home._showCheckout()
                }
            }
        }
    }

    // A large rounded button with an icon and a label, floating over the menu.
    component FloatingButton: AbstractButton {
        id: button

        property color fill
        property color pressedFill
        property url iconSource
        property string label

        height: Math.max(60, ResponsiveHelper.touch(78))
        width: Math.max(height * 1.6, buttonRow.implicitWidth + 2 * ResponsiveHelper.w(30))
        focusPolicy: Qt.NoFocus
        hoverEnabled: false
        scale: pressed ? 0.96 : 1
        Behavior on scale { NumberAnimation { duration: 100 } }

        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: ResponsiveHelper.r(4)
                anchors.bottomMargin: -ResponsiveHelper.r(6)
                anchors.leftMargin: -ResponsiveHelper.r(1)
                anchors.rightMargin: -ResponsiveHelper.r(1)
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.10)
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: button.pressed ? button.pressedFill : button.fill
            }
        }
        contentItem: Item {
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: ResponsiveHelper.w(12)

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: ResponsiveHelper.r(36) * ResponsiveHelper.accessibleScale
                    height: width
                    sourceSize: Qt.size(64, 64)
                    source: button.iconSource
                }
                Label {
                    objectName: button.objectName + "Label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.label
                    color: AppTheme.white
                    font.pixelSize: ResponsiveHelper.sp(26)
                    font.weight: Font.Bold
                }
            }
        }
    }
}
