import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One order on the kitchen display: its number and time, its kiosk, its
// lines with their quantities, and the buttons of its status. A card late
// by more than fifteen whole minutes turns light red, stands out with a
// deeper shadow and shows its number and time in red. The card holds no
// state: what it shows comes from `record` (KitchenDisplayController's
// card form of an order), and its buttons ask the screen for a change.
// French only.
Item {
    id: card

    // {"id", "displayNumber", "time", "kioskId", "status", "urgent",
    // "items": [{"quantity", "name"}]}
    required property var record
    // Sizes chosen by the screen (readable from a few steps away).
    property real textSize: 22
    property real buttonHeight: 56
    property real padding: 16
    readonly property bool urgent: record.urgent === true
    readonly property int elevation: urgent ? 8 : 2
    readonly property string status: record.status

    // "ready" or "completed".
    signal statusRequested(string orderId, string status)
    // "Annuler": the screen asks for confirmation.
    signal cancelRequested(string orderId, string displayNumber)

    objectName: "kitchenOrderCard:" + record.id
    implicitHeight: content.implicitHeight + 2 * padding

    // A coloured button with white text, as large as a finger needs.
    component CardButton: Button {
        id: button

        property color fill

        Layout.preferredHeight: card.buttonHeight
        font.pixelSize: card.textSize * 0.9
        font.bold: true
        font.capitalization: Font.MixedCase
        contentItem: Label {
            text: button.text
            font: button.font
            color: AppTheme.white
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 10
            color: button.down ? Qt.darker(button.fill, 1.2) : button.fill
        }
    }

    // The shadow, drawn once: deeper and wider for an urgent card.
    Rectangle {
        anchors.fill: box
        anchors.topMargin: card.elevation / 2
        anchors.bottomMargin: -card.elevation
        anchors.leftMargin: -card.elevation / 4
        anchors.rightMargin: -card.elevation / 4
        radius: box.radius + card.elevation / 2
        color: Qt.rgba(0, 0, 0, card.urgent ? 0.16 : 0.10)
    }
    Rectangle {
        id: box

        objectName: "cardBackground"
        anchors.fill: parent
        radius: 12
        color: card.urgent ? "#FFE3E3" : AppTheme.white
        border.width: card.urgent ? 2 : 1
        border.color: card.urgent ? "#FC8181" : "#E2E8F0"

        ColumnLayout {
            id: content

            anchors.fill: parent
            anchors.margins: card.padding
            spacing: card.padding * 0.6

            RowLayout {
                Layout.fillWidth: true
                spacing: card.padding

                Label {
                    objectName: "orderNumber"
                    Layout.fillWidth: true
                    text: "N° " + card.record.displayNumber
                    color: card.urgent ? AppTheme.red : AppTheme.slate
                    font.pixelSize: card.textSize * 1.35
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "orderTime"
                    text: card.record.time
                    color: card.urgent ? AppTheme.red : AppTheme.grey
                    font.pixelSize: card.textSize * 1.1
                    font.bold: card.urgent
                }
            }
            Label {
                objectName: "orderKiosk"
                Layout.fillWidth: true
                visible: card.record.kioskId !== ""
                text: "Borne: " + card.record.kioskId
                color: AppTheme.grey
                font.pixelSize: Math.max(15, card.textSize * 0.75)
                elide: Text.ElideRight
            }
            Repeater {
                model: card.record.items

                RowLayout {
                    id: line

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: card.padding * 0.75

                    Rectangle {
                        objectName: "quantityBadge"
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: Math.max(card.textSize * 1.7, quantity.implicitWidth + 12)
                        Layout.preferredHeight: card.textSize * 1.5
                        radius: 8
                        color: AppTheme.primary

                        Label {
                            id: quantity

                            anchors.centerIn: parent
                            text: line.modelData.quantity
                            color: AppTheme.white
                            font.pixelSize: card.textSize
                            font.bold: true
                        }
                    }
                    Label {
                        objectName: "lineName"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: line.modelData.name
                        color: AppTheme.slate
                        font.pixelSize: card.textSize
                        wrapMode: Text.Wrap
                    }
                }
            }
            // The card's next step takes the larger part of the row; "Annuler"
            // asks for confirmation anyway.
            RowLayout {
                id: actions

                readonly property real mainWidth: (width - spacing) * 0.6

                Layout.fillWidth: true
                Layout.topMargin: card.padding * 0.25
                spacing: card.padding * 0.75

                CardButton {
                    objectName: "readyButton"
                    Layout.preferredWidth: actions.mainWidth
                    visible: card.status === "pending" || card.status === "preparing"
                    text: "Prêt"
                    fill: AppTheme.success
                    onClicked: card.statusRequested(card.record.id, "ready")
                }
                CardButton {
                    objectName: "servedButton"
                    Layout.preferredWidth: actions.mainWidth
                    visible: card.status === "ready"
                    text: "Servie"
                    fill: AppTheme.grey
                    onClicked: card.statusRequested(card.record.id, "completed")
                }
                CardButton {
                    objectName: "cancelButton"
                    Layout.fillWidth: true
                    text: "Annuler"
                    fill: AppTheme.red
                    onClicked: card.cancelRequested(card.record.id, card.record.displayNumber)
                }
            }
        }
    }
}
