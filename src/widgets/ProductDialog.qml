import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One product, a quantity and the way into the cart: picture, name,
// description, unit price, the quantity (from 1, no upper limit), the line
// total and the confirm button. Confirm adds the quantity to the cart,
// closes the dialog and shows the "added" message for messageDurationMs.
// Closing it any other way (the cross, a touch outside) changes nothing.
KioskDialog {
    id: dialog

    // The product's record (id, nameFr..., descriptionFr..., price, imageUrl).
    property var product
    property int quantity: 1
    property int messageDurationMs: 2000

    readonly property real unitPrice: product ? Number(product.price) || 0 : 0
    readonly property real lineTotal: unitPrice * quantity

    readonly property real _buttonSize: Math.max(60, ResponsiveHelper.r(68))
    readonly property color _line: "#E2E8F0"

    function increment() {
        quantity += 1
    }
    function decrement() {
        if (quantity > 1)
            quantity -= 1
    }
    // The message shown once the product is in the cart.
    function addedMessage(name, count) {
        return I18n.pick(name + " x" + count + " ajouté au panier",
                         name + " x" + count + " added to cart",
                         "تم إضافة " + name + " x" + count + " إلى السلة")
    }
    function confirm() {
        const chosen = product
        const count = quantity
        const text = addedMessage(I18n.name(chosen), count)
        AppState.addToCart(chosen, count)
        close()
        KioskNavigator.showMessage(text, "success", messageDurationMs)
    }

    objectName: "productDialog"
    designWidth: 600
    designHeight: 700
    onAboutToShow: quantity = 1

    // A rectangle picture with rounded corners: the dialog's white is painted
    // over what lies outside the rounded outline.
    component RoundedPicture: Item {
        id: picture

        property string path
        property real radius
        property color backdrop

        ImageWidget {
            anchors.fill: parent
            path: picture.path
            fit: "cover"
        }
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                readonly property real band: picture.radius + 2
                x: -band
                y: -band
                width: parent.width + 2 * band
                height: parent.height + 2 * band
                radius: picture.radius + band
                color: "transparent"
                border.width: band
                border.color: picture.backdrop
            }
        }
    }

    // A round button with an icon, at least 60 x 60.
    component RoundIconButton: AbstractButton {
        id: round

        property url iconSource

        implicitWidth: dialog._buttonSize
        implicitHeight: dialog._buttonSize
        focusPolicy: Qt.NoFocus
        hoverEnabled: false
        scale: pressed ? 0.93 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }

        background: Rectangle {
            radius: width / 2
            color: !round.enabled ? "#CBD5E0" : round.pressed ? "#C53030" : AppTheme.primary
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: parent.width * 0.46
                height: width
                sourceSize: Qt.size(64, 64)
                source: round.iconSource
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: ResponsiveHelper.h(8)

        // Title and close cross.
        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)

            Label {
                objectName: "productDialogTitle"
                Layout.fillWidth: true
                text: I18n.pick("Détails du produit", "Product Details", "تفاصيل المنتج")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(26)
                font.weight: Font.Bold
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            AbstractButton {
                id: closeButton
                objectName: "productDialogClose"
                Layout.preferredWidth: Math.max(48, ResponsiveHelper.r(52))
                Layout.preferredHeight: Layout.preferredWidth
                focusPolicy: Qt.NoFocus
                hoverEnabled: false
                onClicked: dialog.close()

                background: Rectangle {
                    radius: width / 2
                    color: closeButton.pressed ? "#E2E8F0" : "#EDF2F7"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.55
                        height: width
                        sourceSize: Qt.size(48, 48)
                        source: "qrc:/Velmo/assets/icons/close-dark.svg"
                    }
                }
            }
        }

        RoundedPicture {
            objectName: "productDialogPicture"
            Layout.fillWidth: true
            Layout.preferredHeight: ResponsiveHelper.h(200)
            Layout.minimumHeight: ResponsiveHelper.h(200)
            path: dialog.product ? dialog.product.imageUrl || "" : ""
            radius: ResponsiveHelper.r(16)
            backdrop: AppTheme.white
        }

        Label {
            objectName: "productDialogName"
            Layout.fillWidth: true
            text: I18n.name(dialog.product) || ""
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(30)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }

        // Takes the height left over; what does not fit is cut with an
        // ellipsis.
        Label {
            id: descriptionLabel
            objectName: "productDialogDescription"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Math.ceil(fontMetrics.height)
            text: I18n.description(dialog.product) || ""
            color: AppTheme.grey
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(18))
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            clip: true
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop

            FontMetrics {
                id: fontMetrics
                font: descriptionLabel.font
            }
        }

        Label {
            objectName: "productDialogPrice"
            Layout.fillWidth: true
            text: Format.price(dialog.unitPrice)
            color: AppTheme.primary
            font.pixelSize: ResponsiveHelper.sp(32)
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignLeft
        }

        // Quantity: minus (not below 1), the number, plus (no limit).
        RowLayout {
            objectName: "productDialogQuantityRow"
            Layout.alignment: Qt.AlignHCenter
            spacing: ResponsiveHelper.w(16)

            Label {
                objectName: "productDialogQuantityLabel"
                text: I18n.pick("Quantité:", "Quantity:", "الكمية:")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(24)
                font.weight: Font.DemiBold
            }
            RoundIconButton {
                objectName: "productDialogMinus"
                enabled: dialog.quantity > 1
                iconSource: "qrc:/Velmo/assets/icons/remove-white.svg"
                onClicked: dialog.decrement()
            }
            Rectangle {
                objectName: "productDialogQuantityBox"
                Layout.preferredWidth: Math.max(72, ResponsiveHelper.r(92))
                Layout.preferredHeight: dialog._buttonSize
                radius: ResponsiveHelper.r(14)
                color: AppTheme.white
                border.width: Math.max(2, ResponsiveHelper.r(2))
                border.color: dialog._line

                Label {
                    objectName: "productDialogQuantity"
                    anchors.centerIn: parent
                    text: String(dialog.quantity)
                    color: AppTheme.slate
                    font.pixelSize: ResponsiveHelper.sp(30)
                    font.weight: Font.Bold
                }
            }
            RoundIconButton {
                objectName: "productDialogPlus"
                iconSource: "qrc:/Velmo/assets/icons/add-white.svg"
                onClicked: dialog.increment()
            }
        }

        // Line total.
        Rectangle {
            objectName: "productDialogTotalRow"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(48, ResponsiveHelper.h(60))
            radius: ResponsiveHelper.r(14)
            color: "#F7FAFC"
            border.width: Math.max(1, ResponsiveHelper.r(2))
            border.color: dialog._line

            Label {
                objectName: "productDialogTotalLabel"
                anchors.left: parent.left
                anchors.leftMargin: ResponsiveHelper.w(20)
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.pick("Total:", "Total:", "المجموع:")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(24)
                font.weight: Font.Bold
            }
            Label {
                objectName: "productDialogTotal"
                anchors.right: parent.right
                anchors.rightMargin: ResponsiveHelper.w(20)
                anchors.verticalCenter: parent.verticalCenter
                text: Format.price(dialog.lineTotal)
                color: AppTheme.primary
                font.pixelSize: ResponsiveHelper.sp(28)
                font.weight: Font.Bold
            }
        }

        AbstractButton {
            id: confirmButton
            objectName: "productDialogConfirm"
            Layout.fillWidth: true
            Layout.preferredHeight: ResponsiveHelper.h(80)
            Layout.minimumHeight: 56
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            onClicked: dialog.confirm()

            background: Rectangle {
                radius: ResponsiveHelper.r(16)
                color: confirmButton.pressed ? "#C53030" : AppTheme.primary
            }
            contentItem: Label {
                objectName: "productDialogConfirmLabel"
                text: I18n.pick("Confirmer", "Confirm", "تأكيد")
                color: AppTheme.white
                font.pixelSize: ResponsiveHelper.sp(28)
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
