import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The cart panel: the lines of the cart with their controls (scrolling when
// they do not all fit), the total, the way to checkout, the way to empty the
// cart and a close button. It holds no data of its
// own: everything is drawn from AppState and follows it. It fills the
// dialog that holds it.
Item {
    id: summary

    readonly property bool empty: AppState.itemCount === 0
    readonly property url checkoutScreen: Qt.resolvedUrl("../screens/kiosk/CheckoutScreen.qml")
    // Depth of the screen stack under the checkout opened from this panel,
    // -1 when none is open. Dialogs are drawn above every screen: while the
    // checkout, or the confirmation that takes its place, is shown, this
    // panel's dialog stays open but hidden and out of the way, and it shows
    // again when the customer comes back.
    property int _depthUnderCheckout: -1
    property var _hiddenDialog: null

    // A new quantity for the line at `row`, its options kept: the line
    // moves to the end of the cart, as one taken out and added again; 0 or
    // less removes it.
    function _changeQuantity(row, quantity) {
        AppState.setLineQuantity(row, quantity)
    }
    function _close() {
        const dialog = _enclosingDialog()
        if (dialog)
            dialog.close()
    }
    function _showClearCartDialog() {
        return KioskNavigator.openDialog(clearCartDialog)
    }
    function _openCheckout() {
        const stack = KioskNavigator.stack
        if (!stack)
            return
        const depth = stack.depth
        if (KioskNavigator.pushScreen(checkoutScreen)) {
            _depthUnderCheckout = depth
            _hideDialog()
        }
    }
    // The kiosk dialog this panel is shown in, if any.
    function _enclosingDialog() {
        const dialogs = KioskNavigator._dialogs
        for (let item = summary.parent; item; item = item.parent) {
            for (let i = 0; i < dialogs.length; ++i) {
                if (dialogs[i].contentItem === item)
                    return dialogs[i]
            }
        }
        return null
    }
    // Out of sight and out of the way: a dialog still takes the touches
    // within its area, however transparent, so its box is also made empty.
    // Its own size bindings stay in place and apply again when it shows.
    function _hideDialog() {
        const dialog = _enclosingDialog()
        if (!dialog || _hiddenDialog)
            return
        const box = dialog.contentItem.parent
        _hiddenDialog = { dialog: dialog, box: box, width: box.width, height: box.height,
                          modal: dialog.modal, dim: dialog.dim, closePolicy: dialog.closePolicy,
                          exit: dialog.exit }
        // No fading out either when it is closed from above (back to home).
        dialog.exit = null
        dialog.closePolicy = Popup.NoAutoClose
        dialog.modal = false
        dialog.dim = false
        dialog.enabled = false
        dialog.opacity = 0
        box.width = 0
        box.height = 0
    }
    function _showDialog() {
        const hidden = _hiddenDialog
        _hiddenDialog = null
        if (!hidden || !hidden.dialog || !hidden.dialog.opened)
            return
        const dialog = hidden.dialog
        hidden.box.width = hidden.width
        hidden.box.height = hidden.height
        dialog.modal = hidden.modal
        dialog.dim = hidden.dim
        dialog.closePolicy = hidden.closePolicy
        dialog.exit = hidden.exit
        dialog.enabled = true
        dialog.opacity = 1
    }

    objectName: "cartSummary"
    anchors.fill: parent

    Connections {
        target: summary._depthUnderCheckout >= 0 ? KioskNavigator.stack : null
        function onDepthChanged() {
            // Back from checkout, by the back arrow or the modify button.
            if (KioskNavigator.stack.depth <= summary._depthUnderCheckout) {
                summary._depthUnderCheckout = -1
                summary._showDialog()
            }
        }
    }

    component PanelButton: AbstractButton {
        id: button

        property bool outlined: false

        font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
        font.bold: true
        background: Rectangle {
            radius: ResponsiveHelper.r(14)
            color: button.outlined ? (button.down ? "#FFF5F5" : AppTheme.white)
                                   : (button.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary)
            border.color: AppTheme.primary
            border.width: button.outlined ? 2 : 0
        }
        contentItem: Label {
            text: button.text
            font: button.font
            color: button.outlined ? AppTheme.primary : AppTheme.white
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: ResponsiveHelper.h(14)

        RowLayout {
            objectName: "cartHeader"
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)

            Image {
                Layout.preferredWidth: Math.max(24, ResponsiveHelper.r(36))
                Layout.preferredHeight: Layout.preferredWidth
                sourceSize: Qt.size(width, height)
                source: "qrc:/Velmo/assets/icons/cart-red.svg"
            }
            Label {
                objectName: "cartTitle"
                Layout.fillWidth: true
                text: I18n.pick("Mon Panier", "My Cart", "سلتي")
                font.pixelSize: Math.max(18, ResponsiveHelper.sp(28))
                font.bold: true
                color: AppTheme.slate
                horizontalAlignment: Text.AlignLeft
            }
            AbstractButton {
                id: closeButton
                objectName: "cartCloseButton"
                Layout.preferredWidth: Math.max(48, ResponsiveHelper.r(56))
                Layout.preferredHeight: Layout.preferredWidth
                background: Rectangle {
                    radius: width / 2
                    color: closeButton.down ? "#E2E8F0" : "#EDF2F7"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/Velmo/assets/icons/close-dark.svg"
                    }
                }
                onClicked: summary._close()
            }
        }

        // Empty cart: the two texts, nothing else.
        Item {
            objectName: "cartEmpty"
            visible: summary.empty
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: ResponsiveHelper.h(12)

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(64, ResponsiveHelper.r(110))
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/Velmo/assets/icons/cart-empty.svg"
                }
                Label {
                    objectName: "cartEmptyTitle"
                    width: parent.width
                    text: I18n.pick("Votre panier est vide", "Your cart is empty", "سلتك فارغة")
                    font.pixelSize: Math.max(17, ResponsiveHelper.sp(24))
                    font.bold: true
                    color: AppTheme.slate
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "cartEmptyHint"
                    width: parent.width
                    text: I18n.pick("Ajoutez des produits pour commencer", "Add products to get started",
                                    "أضف منتجات للبدء")
                    font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                    color: AppTheme.grey
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        ListView {
            id: lines
            objectName: "cartLines"
            visible: !summary.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: ResponsiveHelper.h(10)
            boundsBehavior: Flickable.StopAtBounds
            model: AppState.cartModel
            ScrollBar.vertical: ScrollBar {}

            delegate: CartItemWidget {
                // The line's roles. (A delegate property named "quantity"
                // would clash with the widget's quantityChanged signal.)
                required property var model
                required property int index

                width: ListView.view.width
                item: ({ productId: model.productId, nameFr: model.nameFr, nameEn: model.nameEn,
                         nameAr: model.nameAr, quantity: model.quantity, lineTotal: model.lineTotal,
                         price: model.price, options: model.options, lineKey: model.lineKey })
                onRemove: AppState.removeLine(index)
                onQuantityChanged: (quantity) => summary._changeQuantity(index, quantity)
            }
        }

        Rectangle {
            objectName: "cartDivider"
            visible: !summary.empty
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            color: "#CBD5E0"
        }

        RowLayout {
            objectName: "cartTotalRow"
            visible: !summary.empty
            Layout.fillWidth: true

            Label {
                objectName: "cartTotalLabel"
                Layout.fillWidth: true
                text: I18n.pick("Total", "Total", "المجموع")
                font.pixelSize: Math.max(17, ResponsiveHelper.sp(24))
                font.bold: true
                color: AppTheme.slate
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "cartTotal"
                text: Format.price(AppState.totalPrice)
                font.pixelSize: Math.max(18, ResponsiveHelper.sp(26))
                font.bold: true
                color: AppTheme.primary
            }
        }

        PanelButton {
            objectName: "cartOrderButton"
            visible: !summary.empty
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(56, ResponsiveHelper.h(80))
            text: I18n.pick("Commander (" + AppState.totalItems + " articles)",
                            "Order (" + AppState.totalItems + " items)",
                            "اطلب (" + AppState.totalItems + " عنصر)")
            onClicked: summary._openCheckout()
        }

        PanelButton {
            objectName: "cartClearButton"
            visible: !summary.empty
            outlined: true
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(50, ResponsiveHelper.h(70))
            text: I18n.pick("Vider le panier", "Clear Cart", "إفراغ السلة")
            onClicked: summary._showClearCartDialog()
        }
    }

    Component {
        id: clearCartDialog

        KioskDialog {
            id: confirm

            objectName: "clearCartDialog"
            designWidth: 560
            designHeight: 300

            ColumnLayout {
                anchors.fill: parent
                spacing: ResponsiveHelper.h(16)

                Label {
                    objectName: "clearCartTitle"
                    Layout.fillWidth: true
                    text: I18n.pick("Vider le panier", "Clear Cart", "إفراغ السلة")
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(28))
                    font.bold: true
                    color: AppTheme.slate
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    objectName: "clearCartText"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: I18n.pick("Êtes-vous sûr de vouloir vider votre panier ?",
                                    "Are you sure you want to clear your cart?",
                                    "هل أنت متأكد من رغبتك في إفراغ سلتك؟")
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(21))
                    color: AppTheme.slate
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveHelper.w(12)

                    Item { Layout.fillWidth: true }
                    AbstractButton {
                        id: cancelButton
                        objectName: "clearCartCancel"
                        Layout.preferredHeight: Math.max(48, ResponsiveHelper.h(64))
                        Layout.preferredWidth: Math.max(implicitContentWidth + ResponsiveHelper.w(48),
                                                        ResponsiveHelper.w(150))
                        text: I18n.pick("Annuler", "Cancel", "إلغاء")
                        font.pixelSize: Math.max(15, ResponsiveHelper.sp(21))
                        font.bold: true
                        background: Rectangle {
                            radius: ResponsiveHelper.r(12)
                            color: cancelButton.down ? "#EDF2F7" : "transparent"
                        }
                        contentItem: Label {
                            text: cancelButton.text
                            font: cancelButton.font
                            color: AppTheme.grey
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: confirm.close()
                    }
                    PanelButton {
                        objectName: "clearCartConfirm"
                        Layout.preferredHeight: Math.max(48, ResponsiveHelper.h(64))
                        Layout.preferredWidth: Math.max(implicitContentWidth + ResponsiveHelper.w(48),
                                                        ResponsiveHelper.w(150))
                        text: I18n.pick("Vider", "Clear", "إفراغ")
                        onClicked: {
                            AppState.clearCart()
                            confirm.close()
                        }
                    }
                }
            }
        }
    }
}
