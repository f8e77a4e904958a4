import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One order on the kitchen display: its number, time and age in minutes,
// its kiosk, its lines with their quantities, and the buttons of its
// status. A card waiting longer than the warning minutes turns amber; one
// late (longer than the late minutes) turns light red, stands out with a
// deeper shadow and shows its number, time and age in red. The card the
// bump bar picked is outlined. A card whose change
// the kiosk has not confirmed yet says so ("Prêt — envoi…") with its
// buttons dimmed and inactive; it stays where the kiosk's list puts it.
// The next step ("Commencer" on a pending card, "Prêt" on one being
// prepared, "Servie" on a ready one) is twice as wide as "Annuler", and
// each is at least as wide as its text. Under each line its options in
// smaller type, in the line's order: a meal's parts ("> Frites"), extras
// ("+ Cheddar") and removals in red capitals ("- SANS OIGNONS"). How the
// customer is served shows as a badge, "Sur place" or "À emporter", when
// the customer was asked. Tapping a line crosses it off (struck through
// and greyed) or back, for every kitchen screen; "Réimprimer" prints its
// kitchen ticket again on the kiosk, headed "COPIE". The card holds no state: what it
// shows comes from `record` (KitchenDisplayController's card form of an
// order), and its buttons ask the screen for a change. French only.
Item {
    id: card

    // {"id", "displayNumber", "time", "kioskId", "status", "serviceMode",
    // "ageMinutes", "urgency", "urgent", "items": [{"quantity", "name", "options": [{"text",
    // "removal", "part"}], "lineId", "done"}], "pending", "pendingStatus"}
    required property var record
    // Sizes chosen by the screen (readable from a few steps away).
    property real textSize: 22
    property real buttonHeight: 56
    property real padding: 16
    // The bump bar's pick.
    property bool picked: false
    readonly property bool urgent: record.urgent === true
    // "", "warn" or "late".
    readonly property string urgency: record.urgency || ""
    readonly property bool warned: urgency === "warn"
    readonly property color warnColor: "#B7791F"
    readonly property int elevation: urgent ? 8 : 2
    readonly property string status: record.status
    readonly property string serviceMode: record.serviceMode || ""
    readonly property string serviceModeText: serviceMode === "eatIn" ? "Sur place"
                                              : serviceMode === "takeAway" ? "À emporter" : ""
    // The cook's change is on its way to the kiosk.
    readonly property bool pending: record.pending === true
    readonly property string pendingText: {
        const labels = { pending: "En attente", preparing: "En préparation", ready: "Prêt",
                         completed: "Servie", cancelled: "Annulée" }
        return pending ? (labels[record.pendingStatus] || record.pendingStatus) + " — envoi…" : ""
    }

    // "preparing", "ready" or "completed".
    signal statusRequested(string orderId, string status)
    // "Réimprimer": the kitchen ticket again.
    signal reprintRequested(string orderId)
    // A line tapped: crossed off (done) or back.
    signal lineToggled(string orderId, string lineId, bool done)
    // "Annuler": the screen asks for confirmation.
    signal cancelRequested(string orderId, string displayNumber)

    objectName: "kitchenOrderCard:" + record.id
    implicitHeight: content.implicitHeight + 2 * padding

    // A coloured button with white text, as large as a finger needs.
    component CardButton: Button {
        id: button

        property color fill

        height: card.buttonHeight
        // Keys stay with the board (its bump bar), a tap needs no focus.
        focusPolicy: Qt.NoFocus
        leftPadding: card.padding * 0.5
        rightPadding: card.padding * 0.5
        enabled: !card.pending
        opacity: card.pending ? 0.35 : 1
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
        color: card.urgent ? "#FFE3E3" : card.warned ? "#FEF3C7" : AppTheme.white
        border.width: card.urgent || card.warned ? 2 : 1
        border.color: card.urgent ? "#FC8181" : card.warned ? "#F6AD55" : "#E2E8F0"

        // The bump bar's pick, around the card.
        Rectangle {
            objectName: "pickOutline"
            anchors.fill: parent
            anchors.margins: -5
            visible: card.picked
            radius: parent.radius + 5
            color: "transparent"
            border.width: 5
            border.color: "#1A202C"
        }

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
                // The change being sent, on a plate of its own.
                Rectangle {
                    objectName: "pendingBadge"
                    visible: card.pending
                    implicitWidth: pendingLabel.implicitWidth + card.padding
                    implicitHeight: pendingLabel.implicitHeight + card.padding * 0.4
                    radius: height / 2
                    color: "#2B6CB0"

                    Label {
                        id: pendingLabel

                        objectName: "pendingBadgeText"
                        anchors.centerIn: parent
                        text: card.pendingText
                        color: AppTheme.white
                        font.pixelSize: Math.max(16, card.textSize * 0.9)
                        font.bold: true
                    }
                }
                // The kitchen ticket again, printed on the kiosk as a copy.
                Button {
                    id: reprintButton

                    objectName: "reprintButton"
                    flat: true
                    padding: card.padding * 0.4
                    text: "Réimprimer"
                    font.pixelSize: Math.max(15, card.textSize * 0.75)
                    font.capitalization: Font.MixedCase
                    contentItem: Label {
                        text: reprintButton.text
                        font: reprintButton.font
                        color: AppTheme.primary
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: card.reprintRequested(card.record.id)
                }
                Label {
                    objectName: "orderTime"
                    text: card.record.time
                    color: card.urgent ? AppTheme.red : AppTheme.grey
                    font.pixelSize: card.textSize * 1.1
                    font.bold: card.urgent
                }
                Label {
                    objectName: "orderAge"
                    text: (card.record.ageMinutes || 0) + " min"
                    color: card.urgent ? AppTheme.red : card.warned ? card.warnColor : AppTheme.grey
                    font.pixelSize: card.textSize * 1.1
                    font.bold: card.urgent || card.warned
                }
            }
            // How the customer is served: what the order is packed in.
            Rectangle {
                objectName: "serviceModeBadge"
                visible: card.serviceModeText !== ""
                implicitWidth: serviceModeLabel.implicitWidth + card.padding * 1.5
                implicitHeight: serviceModeLabel.implicitHeight + card.padding * 0.5
                radius: 8
                color: card.serviceMode === "takeAway" ? AppTheme.warning : AppTheme.success

                Label {
                    id: serviceModeLabel

                    objectName: "serviceModeText"
                    anchors.centerIn: parent
                    text: card.serviceModeText
                    color: AppTheme.white
                    font.pixelSize: card.textSize
                    font.bold: true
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

                Item {
                    id: line

                    required property var modelData
                    required property int index
                    readonly property bool done: modelData.done === true

                    objectName: "orderLine:" + index
                    Layout.fillWidth: true
                    implicitHeight: lineRow.implicitHeight
                    opacity: done ? 0.45 : 1

                    RowLayout {
                        id: lineRow

                        width: parent.width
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
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 2

                            Label {
                                objectName: "lineName"
                                Layout.fillWidth: true
                                text: line.modelData.name
                                color: line.done ? AppTheme.grey : AppTheme.slate
                                font.pixelSize: card.textSize
                                font.strikeout: line.done
                                wrapMode: Text.Wrap
                            }
                            Repeater {
                                model: line.modelData.options || []

                                Label {
                                    required property var modelData

                                    objectName: "lineOption"
                                    Layout.fillWidth: true
                                    text: modelData.text
                                    color: modelData.removal ? AppTheme.red : AppTheme.slate
                                    font.pixelSize: Math.max(15, card.textSize * 0.8)
                                    font.bold: modelData.removal
                                    font.strikeout: line.done
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                    MouseArea {
                        objectName: "orderLineArea"
                        anchors.fill: parent
                        enabled: (line.modelData.lineId || "") !== ""
                        onClicked: card.lineToggled(card.record.id, line.modelData.lineId, !line.done)
                    }
                }
            }
            // The card's next step, twice as wide as "Annuler" (which asks for
            // confirmation anyway); neither narrower than its text.
            Item {
                id: actions

                readonly property real spacing: card.padding * 0.75
                readonly property bool isPending: card.status === "pending"
                readonly property bool isReady: card.status === "ready"
                readonly property Item mainButton: isReady ? servedButton
                                                           : isPending ? startButton : readyButton
                readonly property real cancelWidth: Math.max(cancelButton.implicitWidth,
                                                             (width - spacing) / 3)
                readonly property real mainWidth: Math.max(mainButton.implicitWidth,
                                                           width - spacing - cancelWidth)

                Layout.fillWidth: true
                Layout.topMargin: card.padding * 0.25
                implicitHeight: card.buttonHeight

                CardButton {
                    id: startButton

                    objectName: "startButton"
                    width: actions.mainWidth
                    visible: actions.isPending
                    text: "Commencer"
                    fill: "#3182CE"
                    onClicked: card.statusRequested(card.record.id, "preparing")
                }
                CardButton {
                    id: readyButton

                    objectName: "readyButton"
                    width: actions.mainWidth
                    visible: !actions.isReady && !actions.isPending
                    text: "Prêt"
                    fill: AppTheme.success
                    onClicked: card.statusRequested(card.record.id, "ready")
                }
                CardButton {
                    id: servedButton

                    objectName: "servedButton"
                    width: actions.mainWidth
                    visible: actions.isReady
                    text: "Servie"
                    fill: AppTheme.grey
                    onClicked: card.statusRequested(card.record.id, "completed")
                }
                CardButton {
                    id: cancelButton

                    objectName: "cancelButton"
                    x: actions.mainWidth + actions.spacing
                    width: actions.cancelWidth
                    text: "Annuler"
                    fill: AppTheme.red
                    onClicked: card.cancelRequested(card.record.id, card.record.displayNumber)
                }
            }
        }
    }
}
