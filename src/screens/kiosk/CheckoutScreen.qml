import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// Checkout: the summary of the order with subtotal, discount and final
// total, and its placement. It draws everything from AppState. On success it
// gives its place to the confirmation screen; on failure it shows the error
// and keeps the cart; an empty cart is refused with a message. While an
// order is being placed (on this screen or an earlier one) the way back and
// the confirmation are out of use. 120 seconds without a touch anywhere on
// the kiosk (240 in the accessible mode) empty the cart and bring the
// attract screen back.
//
// Whether the order is eaten in or taken away shows above the buttons, as
// two choices the customer may change; a customer who was not asked yet
// (the order did not start from the attract screen) is asked when the
// screen opens, and at the latest on confirming. In the accessible mode
// every control lies in the lower part of the screen: the summary above,
// the choices, the scan button and the buttons, larger, below it.
Rectangle {
    id: checkout

    // Inactivity period of this screen.
    property int idleTimeoutMs: 120000
    readonly property alias isProcessing: controller.isProcessing
    readonly property url orderSuccessScreen: Qt.resolvedUrl("OrderSuccessScreen.qml")
    property Popup _serviceModeDialog: null

    function _processOrder() {
        if (AppState.serviceMode === "" && AppState.itemCount > 0) {
            // Placed once answered.
            const question = _askServiceMode()
            if (question)
                question.chosen.connect(() => controller.placeOrder())
            return
        }
        controller.placeOrder()
    }
    function _askServiceMode() {
        if (!_serviceModeDialog || !_serviceModeDialog.visible)
            _serviceModeDialog = KioskNavigator.openDialog(serviceModeDialogComponent)
        return _serviceModeDialog
    }
    // One more code before ordering: a product's code puts one piece in the
    // cart, a promotion's code applies it.
    function _showBarcodeScanner() {
        return KioskNavigator.openDialog(scannerDialogComponent)
    }
    function _close() {
        if (!controller.isProcessing)
            KioskNavigator.closeScreen(checkout)
    }
    function _onPlaced(order, ticketPrinted) {
        if (KioskNavigator.isOpen(checkout))
            KioskNavigator.replaceScreen(checkout, orderSuccessScreen,
                                         { order: order, ticketPrinted: ticketPrinted })
    }
    function _onEmptyCart() {
        KioskNavigator.showMessage(I18n.pick("Votre panier est vide", "Your cart is empty", "سلتك فارغة"),
                                   "error")
    }
    function _onFailed(error) {
        if (KioskNavigator.isOpen(checkout))
            KioskNavigator.showMessage("Erreur lors du traitement de la commande: " + error, "error")
    }

    objectName: "checkoutScreen"
    color: "#F4F6F8"

    // Asked here when it was not asked yet, and there is something to order.
    StackView.onActivated: {
        if (AppState.serviceMode === "" && AppState.itemCount > 0)
            _askServiceMode()
    }

    component SummaryRow: RowLayout {
        property alias label: labelText
        property alias amount: amountText
        property real textSize: Math.max(15, ResponsiveHelper.sp(24))

        Layout.fillWidth: true
        spacing: ResponsiveHelper.w(16)

        Label {
            id: labelText
            Layout.fillWidth: true
            font.pixelSize: parent.textSize
            color: AppTheme.slate
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            id: amountText
            font.pixelSize: parent.textSize
            font.bold: true
            color: AppTheme.slate
        }
    }

    CheckoutController {
        id: controller
        appState: AppState
        onPlaced: (order, ticketPrinted) => checkout._onPlaced(order, ticketPrinted)
        onFailed: (error) => checkout._onFailed(error)
        onEmptyCart: checkout._onEmptyCart()
    }

    // Messages show above the buttons while this screen is shown.
    Binding {
        target: KioskNavigator.messageBar
        property: "bottomInset"
        // From the window's bottom: the margin, the buttons, a small gap,
        // less the bar's own margin.
        value: Math.max(0, ResponsiveHelper.w(32) + buttonRow.height + ResponsiveHelper.h(12)
                           - ResponsiveHelper.h(32))
        when: !!KioskNavigator.messageBar && checkout.StackView.status === StackView.Active
        restoreMode: Binding.RestoreValue
    }

    ScannedCodeHandler {
        id: codeHandler
        appState: AppState
        addProductsToCart: true
        onMessage: (text, kind) => KioskNavigator.showMessage(text, kind)
    }

    Component {
        id: scannerDialogComponent
        BarcodeScannerDialog {
            onBarcodeScanned: (code) => codeHandler.handleCode(code)
        }
    }
    Component {
        id: serviceModeDialogComponent
        ServiceModeDialog {}
    }

    // One of the two service modes: the chosen one filled, the other
    // outlined; touching the other one changes the order's mode.
    component ModeChoice: AbstractButton {
        id: choice

        property string mode
        property string iconName
        readonly property bool chosen: AppState.serviceMode === mode

        Layout.preferredHeight: Math.max(48, ResponsiveHelper.touch(64))
        Layout.preferredWidth: implicitWidth
        leftPadding: ResponsiveHelper.w(24)
        rightPadding: ResponsiveHelper.w(28)
        checkable: false
        checked: chosen
        focusPolicy: Qt.NoFocus
        enabled: !controller.isProcessing
        font.pixelSize: Math.max(15, ResponsiveHelper.sp(24))
        font.bold: true
        onClicked: AppState.serviceMode = mode

        background: Rectangle {
            radius: ResponsiveHelper.r(14)
            color: choice.chosen ? (choice.down ? Qt.darker(AppTheme.slate, 1.2) : AppTheme.slate)
                                 : (choice.down ? "#EDF2F7" : AppTheme.white)
            border.color: AppTheme.slate
            border.width: Math.max(2, ResponsiveHelper.r(2.5))
        }
        contentItem: Row {
            spacing: ResponsiveHelper.w(10)
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.round(choice.availableHeight * 0.72)
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/Velmo/assets/icons/" + choice.iconName + (choice.chosen ? "-white.svg" : "-dark.svg")
            }
            Label {
                objectName: choice.objectName + "Text"
                anchors.verticalCenter: parent.verticalCenter
                text: choice.text
                font: choice.font
                color: choice.chosen ? AppTheme.white : AppTheme.slate
            }
        }
    }

    IdleTimer {
        id: idleTimer
        objectName: "checkoutIdleTimer"
        anchors.fill: parent
        timeoutMs: KioskNavigator.inactivityMs(checkout.idleTimeoutMs)
        onTimeout: {
            AppState.clearCart()
            KioskNavigator.startOver()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Title bar
            Rectangle {
                objectName: "checkoutTitleBar"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(56, ResponsiveHelper.h(96))
                color: AppTheme.titleBarBackground

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: ResponsiveHelper.w(16)
                    anchors.rightMargin: ResponsiveHelper.w(32)
                    spacing: ResponsiveHelper.w(16)

                    AbstractButton {
                        id: backButton
                        objectName: "checkoutBack"
                        Layout.preferredWidth: Math.max(48, ResponsiveHelper.r(72))
                        Layout.preferredHeight: Layout.preferredWidth
                        enabled: !controller.isProcessing
                        opacity: enabled ? 1 : 0.4
                        // Out of reach in the accessible mode: "Modifier",
                        // below, does the same.
                        visible: !ResponsiveHelper.accessible
                        background: Rectangle {
                            radius: width / 2
                            color: backButton.down ? Qt.rgba(1, 1, 1, 0.25) : "transparent"
                        }
                        contentItem: Item {
                            Image {
                                anchors.centerIn: parent
                                width: parent.width * 0.55
                                height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/Velmo/assets/icons/arrow-back-white.svg"
                                // The way back points to the start of the line.
                                mirror: LocaleService.rightToLeft
                            }
                        }
                        onClicked: checkout._close()
                    }
                    Label {
                        objectName: "checkoutTitle"
                        Layout.fillWidth: true
                        text: I18n.pick("Confirmation de commande", "Order Confirmation", "تأكيد الطلب")
                        color: AppTheme.titleBarForeground
                        font.pixelSize: Math.max(18, ResponsiveHelper.sp(AppTheme.titleBarTextSize + 6))
                        font.weight: AppTheme.titleBarTextWeight
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: ResponsiveHelper.w(32)
                spacing: ResponsiveHelper.h(22)

                Label {
                    objectName: "checkoutHeading"
                    Layout.fillWidth: true
                    text: I18n.pick("Récapitulatif de votre commande", "Your Order Summary", "ملخص طلبك")
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(32))
                    font.bold: true
                    color: AppTheme.slate
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }

                // The summary card
                Rectangle {
                    objectName: "checkoutSummary"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: ResponsiveHelper.r(AppTheme.cardRadius)
                    color: AppTheme.white
                    border.color: AppTheme.line
                    border.width: AppTheme.lineWidth

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: ResponsiveHelper.w(28)
                        spacing: ResponsiveHelper.h(14)

                        ListView {
                            id: lines
                            objectName: "checkoutLines"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            spacing: ResponsiveHelper.h(8)
                            boundsBehavior: Flickable.StopAtBounds
                            model: AppState.cartModel
                            ScrollBar.vertical: ScrollBar {}

                            delegate: RowLayout {
                                id: lineRow

                                required property string productId
                                required property string nameFr
                                required property string nameEn
                                required property string nameAr
                                required property real price
                                required property int quantity
                                required property real lineTotal
                                required property var options

                                objectName: "checkoutLine:" + productId
                                width: ListView.view.width
                                height: Math.max(60, ResponsiveHelper.h(100), implicitHeight)
                                spacing: ResponsiveHelper.w(20)

                                Rectangle {
                                    Layout.preferredWidth: Math.max(38, ResponsiveHelper.r(60))
                                    Layout.preferredHeight: Layout.preferredWidth
                                    radius: width / 2
                                    color: AppTheme.primary

                                    Label {
                                        objectName: "checkoutLineQuantity"
                                        anchors.centerIn: parent
                                        text: String(lineRow.quantity)
                                        color: AppTheme.white
                                        font.pixelSize: Math.max(15, ResponsiveHelper.sp(24))
                                        font.bold: true
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: ResponsiveHelper.h(2)

                                    Label {
                                        objectName: "checkoutLineName"
                                        Layout.fillWidth: true
                                        text: I18n.name(lineRow)
                                        font.pixelSize: Math.max(16, ResponsiveHelper.sp(26))
                                        font.weight: Font.DemiBold
                                        color: AppTheme.slate
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                    Label {
                                        objectName: "checkoutLineOptions"
                                        Layout.fillWidth: true
                                        visible: lineRow.options.length > 0
                                        text: Format.chosenOptions(lineRow.options)
                                        font.pixelSize: Math.max(12, ResponsiveHelper.sp(17))
                                        color: AppTheme.grey
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 3
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                    Label {
                                        objectName: "checkoutLineUnit"
                                        Layout.fillWidth: true
                                        text: Format.price(lineRow.price) + " × " + lineRow.quantity
                                        font.pixelSize: Math.max(13, ResponsiveHelper.sp(20))
                                        color: AppTheme.grey
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                }
                                Label {
                                    objectName: "checkoutLineTotal"
                                    text: Format.price(lineRow.lineTotal)
                                    font.pixelSize: Math.max(16, ResponsiveHelper.sp(26))
                                    font.bold: true
                                    color: AppTheme.slate
                                }
                            }
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 3
                            color: AppTheme.highContrast ? AppTheme.line : "#CBD5E0"
                        }

                        SummaryRow {
                            objectName: "checkoutSubtotalRow"
                            label.objectName: "checkoutSubtotalLabel"
                            label.text: I18n.pick("Sous-total", "Subtotal", "المجموع الفرعي")
                            amount.objectName: "checkoutSubtotal"
                            amount.text: Format.price(AppState.totalPrice)
                        }

                        SummaryRow {
                            objectName: "checkoutDiscountRow"
                            visible: AppState.hasPromotion
                            label.objectName: "checkoutDiscountLabel"
                            // The promotion's name once: "Remise (Promo midi)", or
                            // "Remise dix" alone when the name already says it.
                            label.text: {
                                const word = I18n.pick("Remise", "Discount", "خصم")
                                const name = AppState.appliedPromotion ? AppState.appliedPromotion.name : ""
                                return name.trim().toLowerCase().startsWith(word.toLowerCase())
                                        ? name.trim() : word + " (" + name + ")"
                            }
                            label.color: AppTheme.success
                            amount.objectName: "checkoutDiscount"
                            amount.text: "-" + Format.price(AppState.discountAmount)
                            amount.color: AppTheme.success
                        }

                        Rectangle {
                            objectName: "checkoutDiscountDivider"
                            visible: AppState.hasPromotion
                            Layout.fillWidth: true
                            Layout.preferredHeight: AppTheme.lineWidth
                            color: AppTheme.line
                        }

                        SummaryRow {
                            objectName: "checkoutFinalRow"
                            textSize: Math.max(20, ResponsiveHelper.sp(36))
                            label.objectName: "checkoutFinalLabel"
                            label.text: I18n.pick("Total final", "Final Total", "المجموع النهائي")
                            label.font.bold: true
                            amount.objectName: "checkoutFinalTotal"
                            amount.text: Format.price(AppState.finalTotal)
                            amount.color: AppTheme.primary
                        }
                    }
                }

                // How the order is served, and one more code to scan.
                RowLayout {
                    objectName: "checkoutServiceRow"
                    Layout.fillWidth: true
                    spacing: ResponsiveHelper.w(16)

                    ModeChoice {
                        objectName: "checkoutEatIn"
                        mode: "eatIn"
                        iconName: "eat-in"
                        text: I18n.pick("Sur place", "Eat in", "في المطعم")
                    }
                    ModeChoice {
                        objectName: "checkoutTakeAway"
                        mode: "takeAway"
                        iconName: "take-away"
                        text: I18n.pick("À emporter", "Take away", "سفري")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    AbstractButton {
                        id: scanButton
                        objectName: "checkoutScan"
                        Layout.preferredHeight: Math.max(48, ResponsiveHelper.touch(64))
                        Layout.preferredWidth: implicitWidth
                        leftPadding: ResponsiveHelper.w(24)
                        rightPadding: ResponsiveHelper.w(24)
                        font.pixelSize: Math.max(15, ResponsiveHelper.sp(22))
                        font.bold: true
                        text: I18n.pick("Scanner Code-barres", "Scan Barcode", "مسح الباركود")
                        background: Rectangle {
                            radius: ResponsiveHelper.r(14)
                            color: scanButton.down ? Qt.darker(AppTheme.orange, 1.12) : AppTheme.orange
                        }
                        contentItem: Row {
                            spacing: ResponsiveHelper.w(10)
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(22, ResponsiveHelper.r(32))
                                height: width
                                sourceSize: Qt.size(width, height)
                                source: "qrc:/Velmo/assets/icons/barcode-scan-white.svg"
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: scanButton.text
                                font: scanButton.font
                                color: AppTheme.white
                            }
                        }
                        onClicked: checkout._showBarcodeScanner()
                    }
                }

                RowLayout {
                    id: buttonRow
                    objectName: "checkoutButtons"
                    Layout.fillWidth: true
                    spacing: ResponsiveHelper.w(20)

                    AbstractButton {
                        id: modifyButton
                        objectName: "checkoutModify"
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(48, ResponsiveHelper.touch(60))
                        enabled: !controller.isProcessing
                        text: I18n.pick("Modifier", "Modify", "تعديل")
                        font.pixelSize: Math.max(16, ResponsiveHelper.sp(24))
                        font.bold: true
                        background: Rectangle {
                            radius: ResponsiveHelper.r(14)
                            color: modifyButton.down ? "#FFF5F5" : AppTheme.white
                            border.color: modifyButton.enabled ? AppTheme.primary : "#CBD5E0"
                            border.width: 2
                        }
                        contentItem: Label {
                            text: modifyButton.text
                            font: modifyButton.font
                            color: modifyButton.enabled ? AppTheme.primary : "#A0AEC0"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        onClicked: checkout._close()
                    }
                    AbstractButton {
                        id: confirmButton
                        objectName: "checkoutConfirm"
                        Layout.preferredWidth: 2
                        Layout.fillWidth: true
                        Layout.preferredHeight: modifyButton.Layout.preferredHeight
                        enabled: !controller.isProcessing
                        text: controller.isProcessing
                              ? I18n.pick("Traitement...", "Processing...", "جاري المعالجة...")
                              : I18n.pick("Confirmer la commande", "Confirm Order", "تأكيد الطلب")
                        font.pixelSize: Math.max(16, ResponsiveHelper.sp(24))
                        font.bold: true
                        background: Rectangle {
                            radius: ResponsiveHelper.r(14)
                            color: !confirmButton.enabled ? Qt.lighter(AppTheme.primary, 1.25)
                                 : confirmButton.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
                        }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: ResponsiveHelper.w(14)

                                SpinnerRing {
                                    objectName: "checkoutBusy"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: controller.isProcessing
                                    width: Math.max(20, ResponsiveHelper.r(30))
                                    height: width
                                    color: AppTheme.white
                                    strokeWidth: 3
                                }
                                Label {
                                    objectName: "checkoutConfirmText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: confirmButton.text
                                    font: confirmButton.font
                                    color: AppTheme.white
                                }
                            }
                        }
                        onClicked: checkout._processOrder()
                    }
                }
            }
        }
    }
}
