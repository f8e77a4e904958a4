import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One line of the cart panel: the product's name with its chosen options
// under it (each with its supplement) and its unit price, minus, the
// quantity, plus, the line total and a remove cross. It changes nothing itself:
// it asks for the removal or for a new quantity (which may be 0).
Rectangle {
    id: line

    // The line: { productId, nameFr, nameEn, nameAr, quantity, lineTotal,
    // price (one piece with its options), options ([{nameFr, nameEn,
    // nameAr, priceDelta, ...}]), lineKey }.
    property var item: ({})
    readonly property real padding: ResponsiveHelper.w(10)
    // Touch targets, never below 44 and 48 real pixels.
    readonly property real removeSize: Math.max(44, ResponsiveHelper.r(48))
    readonly property real stepSize: Math.max(48, ResponsiveHelper.r(56))

    signal remove()
    signal quantityChanged(int quantity)

    readonly property var options: item.options ?? []

    // With options, the chosen option ids too: "cartItem:prod_burger:large+cheese".
    objectName: "cartItem:" + (item.productId ?? "")
                + (options.length > 0 ? ":" + options.map(o => o.optionId).join("+") : "")
    implicitHeight: content.implicitHeight + 2 * padding
    radius: ResponsiveHelper.r(16)
    color: "#F7FAFC"
    border.color: "#E2E8F0"
    border.width: 1

    component StepButton: AbstractButton {
        id: step

        property string iconSource: ""
        property color fill: "#EDF2F7"

        implicitWidth: line.stepSize
        implicitHeight: line.stepSize
        background: Rectangle {
            radius: width / 2
            color: step.fill
            opacity: step.down ? 0.7 : 1
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: parent.width * 0.5
                height: width
                sourceSize: Qt.size(width, height)
                source: step.iconSource
            }
        }
    }

    // One row, so that the panel shows several lines at once: name, minus,
    // quantity, plus, line total, remove.
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: line.padding
        spacing: ResponsiveHelper.w(10)

        ColumnLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.h(2)

            Label {
                objectName: "cartItemName"
                Layout.fillWidth: true
                text: I18n.name(line.item)
                font.pixelSize: Math.max(15, ResponsiveHelper.sp(20))
                font.bold: true
                color: AppTheme.slate
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "cartItemOptions"
                Layout.fillWidth: true
                visible: line.options.length > 0
                text: Format.chosenOptions(line.options)
                font.pixelSize: Math.max(12, ResponsiveHelper.sp(15))
                color: AppTheme.grey
                elide: Text.ElideRight
                maximumLineCount: 3
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                objectName: "cartItemUnitPrice"
                Layout.fillWidth: true
                visible: line.options.length > 0
                text: Format.price(line.item.price) + I18n.pick(" l'unité", " each", " للوحدة")
                font.pixelSize: Math.max(12, ResponsiveHelper.sp(15))
                color: AppTheme.grey
                horizontalAlignment: Text.AlignLeft
            }
        }
        StepButton {
            objectName: "cartItemMinus"
            iconSource: "qrc:/Velmo/assets/icons/minus-dark.svg"
            onClicked: line.quantityChanged(line.item.quantity - 1)
        }
        Rectangle {
            objectName: "cartItemQuantityBox"
            implicitWidth: Math.max(line.stepSize, quantityLabel.implicitWidth + ResponsiveHelper.w(20))
            implicitHeight: line.stepSize
            radius: ResponsiveHelper.r(10)
            color: AppTheme.white
            border.color: "#CBD5E0"
            border.width: 2

            Label {
                id: quantityLabel
                objectName: "cartItemQuantity"
                anchors.centerIn: parent
                text: String(line.item.quantity ?? 0)
                font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
                font.bold: true
                color: AppTheme.slate
            }
        }
        StepButton {
            objectName: "cartItemPlus"
            iconSource: "qrc:/Velmo/assets/icons/plus-white.svg"
            fill: AppTheme.primary
            onClicked: line.quantityChanged(line.item.quantity + 1)
        }
        Label {
            objectName: "cartItemTotal"
            // The same width on every line, so that the steppers line up.
            Layout.minimumWidth: Math.max(implicitWidth, ResponsiveHelper.w(150))
            text: Format.price(line.item.lineTotal)
            font.pixelSize: Math.max(15, ResponsiveHelper.sp(20))
            font.bold: true
            color: AppTheme.primary
            horizontalAlignment: Text.AlignRight
        }
        AbstractButton {
            id: removeButton
            objectName: "cartItemRemove"
            implicitWidth: line.removeSize
            implicitHeight: line.removeSize
            background: Rectangle {
                radius: width / 2
                color: removeButton.down ? "#FED7D7" : "#FFF5F5"
            }
            contentItem: Item {
                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.5
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/Velmo/assets/icons/close-red.svg"
                }
            }
            onClicked: line.remove()
        }
    }
}
