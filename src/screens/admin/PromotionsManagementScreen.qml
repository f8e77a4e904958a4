import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The promotions page of the administration (English texts): every
// promotion as a card with its switch, value badge (green while it can be
// used, red otherwise), scope, the five-digit code customers type and four
// actions (details, codes, edit, delete); the title bar's button opens the
// form for a new one. The data is the kiosk's once the device was given a
// kiosk, else the device's own, which the title bar then says.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property alias messageBar: messageBar
    readonly property alias formDialog: formDialog
    readonly property alias detailsDialog: detailsDialog
    readonly property alias codesDialog: codesDialog
    readonly property alias deleteDialog: deleteDialog

    // A read of the kiosk ended; `reached` is false when it did not answer.
    signal kioskRead(bool reached)

    function showCreatePromotionDialog() {
        formDialog.load(null)
        formDialog.open()
    }
    function showEditPromotionDialog(promotion) {
        formDialog.load(promotion)
        formDialog.open()
    }
    function showPromotionDetails(promotion) {
        detailsDialog.promotion = promotion
        detailsDialog.open()
    }
    function showBarcodeDialog(promotion) {
        codesDialog.promotion = promotion
        codesDialog.open()
    }
    function deletePromotion(promotion) {
        deleteDialog.promotion = promotion
        deleteDialog.open()
    }

    objectName: "promotionsManagementScreen"
    color: "#F7FAFC"

    Component.onCompleted: controller.load()

    PromotionsManagementController {
        id: controller

        onMessage: (text, error) => messageBar.show(text, error ? "error" : "success", 4000)
        onKioskRead: reached => page.kioskRead(reached)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Promotions Management"

            LocalDataLabel {
                visible: controller.localData
            }
            ToolButton {
                objectName: "createPromotionButton"
                implicitWidth: Math.max(44, ResponsiveHelper.h(60))
                implicitHeight: implicitWidth
                ToolTip.visible: hovered
                ToolTip.text: "Create Promotion"
                onClicked: page.showCreatePromotionDialog()

                AdminIcon {
                    anchors.centerIn: parent
                    width: parent.width * 0.55
                    height: width
                    name: "add"
                    color: AppTheme.titleBarForeground
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "promotionsLoading"
                anchors.centerIn: parent
                running: controller.loading && grid.count === 0
                visible: running
            }
            Label {
                objectName: "noPromotionsText"
                anchors.centerIn: parent
                visible: !controller.loading && grid.count === 0 && controller.loadError === ""
                text: "No promotions yet"
                color: AppTheme.grey
                font.pixelSize: Math.max(16, ResponsiveHelper.sp(20))
            }
            // Nothing shown because nothing could be read: why, and
            // another try.
            ColumnLayout {
                objectName: "loadErrorPane"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                visible: !controller.loading && grid.count === 0 && controller.loadError !== ""
                spacing: 16

                Label {
                    objectName: "loadErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.loadError
                    color: AppTheme.red
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(18))
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    highlighted: true
                    onClicked: controller.load()
                }
            }

            GridView {
                id: grid

                // A list on small screens, two columns on tablets, the
                // screen class's columns on desktops.
                readonly property int columns: ResponsiveHelper.desktop
                                               ? Math.max(1, ResponsiveHelper.gridColumns)
                                               : ResponsiveHelper.tablet ? 2 : 1
                readonly property real gap: Math.max(12, ResponsiveHelper.w(16))

                objectName: "promotionGrid"
                anchors.fill: parent
                anchors.margins: ResponsiveHelper.padding
                // A reload keeps the cards shown until the new list is
                // read; without cards the page's notices show (and take the
                // clicks).
                visible: count > 0
                clip: true
                model: controller.promotions
                cellWidth: Math.floor(width / columns)
                cellHeight: columns === 1
                            ? cardHeightForList
                            : Math.round((cellWidth - gap) / (ResponsiveHelper.desktop ? 1.1 : 1.2)) + gap
                readonly property real cardHeightForList: Math.max(220, ResponsiveHelper.h(260))
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: cell

                    required property var modelData
                    required property int index

                    width: grid.cellWidth
                    height: grid.cellHeight

                    PromotionCard {
                        anchors.fill: parent
                        anchors.rightMargin: grid.gap
                        anchors.bottomMargin: grid.gap
                        objectName: "promotionCard_" + cell.modelData.id
                        promotion: cell.modelData
                        onToggled: controller.toggle(cell.modelData.id, cell.modelData.isActive)
                        onDetails: page.showPromotionDetails(cell.modelData)
                        onCodes: page.showBarcodeDialog(cell.modelData)
                        onEdit: page.showEditPromotionDialog(cell.modelData)
                        onRemove: page.deletePromotion(cell.modelData)
                    }
                }
            }
        }
    }

    // Said in the title bar while the data is this device's own (a device
    // never given a kiosk): nothing shown or saved reaches the kiosk.
    component LocalDataLabel: Rectangle {
        objectName: "localDataLabel"
        implicitWidth: localDataText.implicitWidth + 20
        implicitHeight: localDataText.implicitHeight + 10
        radius: height / 2
        color: "transparent"
        border.color: AppTheme.titleBarForeground

        Label {
            id: localDataText

            anchors.centerIn: parent
            text: "This device's own data"
            color: AppTheme.titleBarForeground
            font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
        }
    }

    component CardAction: ToolButton {
        id: action

        property string iconName: ""
        property color tint: AppTheme.slate
        property string tip: ""

        Layout.fillWidth: true
        implicitHeight: Math.max(40, ResponsiveHelper.h(48))
        enabled: !controller.busy
        ToolTip.visible: hovered
        ToolTip.text: tip

        AdminIcon {
            anchors.centerIn: parent
            width: Math.max(22, ResponsiveHelper.h(26))
            height: width
            name: action.iconName
            color: action.tint
            opacity: action.enabled ? 1 : 0.4
        }
    }

    component PromotionCard: Rectangle {
        id: card

        required property var promotion

        signal toggled()
        signal details()
        signal codes()
        signal edit()
        signal remove()

        radius: Math.max(8, ResponsiveHelper.r(12))
        color: "white"
        border.color: "#E2E8F0"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Math.max(12, ResponsiveHelper.w(18))
            spacing: Math.max(6, ResponsiveHelper.h(10))

            RowLayout {
                Layout.fillWidth: true

                Label {
                    objectName: "promotionName"
                    Layout.fillWidth: true
                    text: card.promotion.name
                    color: AppTheme.slate
                    font.pixelSize: Math.max(16, ResponsiveHelper.sp(20))
                    font.bold: true
                    elide: Text.ElideRight
                }
                Switch {
                    objectName: "promotionSwitch"
                    checked: card.promotion.isActive
                    enabled: !controller.busy
                    // The stored state is flipped; the reload shows it.
                    onToggled: {
                        checked = Qt.binding(() => card.promotion.isActive)
                        card.toggled()
                    }
                }
            }
            Label {
                objectName: "promotionDescription"
                Layout.fillWidth: true
                text: card.promotion.description
                color: AppTheme.grey
                font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true

                Rectangle {
                    objectName: "valueBadge"
                    readonly property bool valid: card.promotion.isValid
                    implicitWidth: badgeText.implicitWidth + 20
                    implicitHeight: badgeText.implicitHeight + 10
                    radius: height / 2
                    color: valid ? AppTheme.success : AppTheme.red

                    Label {
                        id: badgeText

                        objectName: "valueText"
                        anchors.centerIn: parent
                        text: card.promotion.valueText
                        color: "white"
                        font.bold: true
                        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "scopeText"
                    text: card.promotion.scopeText
                    color: AppTheme.grey
                    font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                }
            }
            // The digits a customer types at the kiosk.
            Label {
                objectName: "promotionCode"
                Layout.fillWidth: true
                visible: !!card.promotion.code
                text: "Code: " + (card.promotion.code || "")
                color: AppTheme.slate
                font.pixelSize: Math.max(15, ResponsiveHelper.sp(18))
                font.bold: true
                font.letterSpacing: 1
                elide: Text.ElideRight
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true

                CardAction {
                    objectName: "detailsButton"
                    iconName: "visibility"
                    tip: "View Details"
                    onClicked: card.details()
                }
                CardAction {
                    objectName: "codesButton"
                    iconName: "qr"
                    tip: "Show Codes"
                    onClicked: card.codes()
                }
                CardAction {
                    objectName: "editButton"
                    iconName: "edit"
                    tip: "Edit"
                    // A promotion that cannot be read can only be deleted.
                    visible: card.promotion.readable
                    onClicked: card.edit()
                }
                CardAction {
                    objectName: "deleteButton"
                    iconName: "delete"
                    tint: AppTheme.red
                    tip: "Delete"
                    onClicked: card.remove()
                }
            }
        }
    }

    component DialogBase: Dialog {
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: Math.max(16, ResponsiveHelper.w(24))
        Material.theme: Material.Light
        Material.accent: AppTheme.primary
        Material.primary: AppTheme.primary
    }

    DialogBase {
        id: detailsDialog

        property var promotion: ({})

        objectName: "detailsDialog"
        width: Math.min(parent ? parent.width - 32 : 520, Math.max(420, ResponsiveHelper.w(560)))
        header: Label {
            objectName: "detailsTitle"
            text: detailsDialog.promotion.name || ""
            padding: detailsDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
            font.bold: true
            elide: Text.ElideRight
        }

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 8

            Repeater {
                model: {
                    const p = detailsDialog.promotion
                    return [["Description", p.description], ["Code", p.code || "None"],
                            ["Type", p.typeName],
                            ["Value", p.valueText], ["Scope", p.scopeText],
                            ["Start Date", controller.dayText(p.startDate || "") || p.startDate],
                            ["End Date", controller.dayText(p.endDate || "") || p.endDate],
                            ["Status", p.statusText], ["Usage", p.usageText]]
                }
                delegate: Label {
                    required property var modelData
                    required property int index

                    text: modelData[0] + ":"
                    Layout.preferredWidth: 110
                    Layout.row: index
                    Layout.column: 0
                    color: AppTheme.grey
                    font.bold: true
                }
            }
            Repeater {
                model: {
                    const p = detailsDialog.promotion
                    return [["description", p.description], ["code", p.code || "None"],
                            ["type", p.typeName],
                            ["value", p.valueText], ["scope", p.scopeText],
                            ["startDate", controller.dayText(p.startDate || "") || p.startDate],
                            ["endDate", controller.dayText(p.endDate || "") || p.endDate],
                            ["status", p.statusText], ["usage", p.usageText]]
                }
                delegate: Label {
                    required property var modelData
                    required property int index

                    objectName: "detail_" + modelData[0]
                    text: modelData[1] === undefined ? "" : String(modelData[1])
                    Layout.fillWidth: true
                    Layout.row: index
                    Layout.column: 1
                    color: AppTheme.slate
                    wrapMode: Text.Wrap
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "detailsCloseButton"
                text: "Close"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    DialogBase {
        id: codesDialog

        property var promotion: ({})

        objectName: "codesDialog"
        title: "Promotion Codes"
        width: Math.min(parent ? parent.width - 32 : 480, Math.max(380, ResponsiveHelper.w(460)))
        header: Label {
            text: codesDialog.title
            padding: codesDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(26))
            font.bold: true
        }

        ColumnLayout {
            width: parent.width
            spacing: 10

            Label {
                objectName: "codesCodeTitle"
                text: "Code to type:"
                font.bold: true
                color: AppTheme.slate
            }
            Label {
                objectName: "codesCode"
                Layout.alignment: Qt.AlignHCenter
                text: codesDialog.promotion.code || "None"
                color: AppTheme.slate
                font.pixelSize: Math.max(28, ResponsiveHelper.sp(40))
                font.bold: true
                font.letterSpacing: 4
            }
            Label {
                Layout.topMargin: 8
                visible: !!codesDialog.promotion.barcode
                text: "Barcode:"
                font.bold: true
                color: AppTheme.slate
            }
            PromotionCodeItem {
                objectName: "barcodePicture"
                visible: !!codesDialog.promotion.barcode
                Layout.alignment: Qt.AlignHCenter
                // Never narrower than two pixels a bar, so that a reader
                // can still take it off a small screen.
                Layout.preferredWidth: Math.max(ResponsiveHelper.w(200), 300)
                Layout.preferredHeight: Layout.preferredWidth * 0.4
                symbology: "code128"
                text: codesDialog.promotion.barcode || ""
            }
            Label {
                visible: !!codesDialog.promotion.qrCode
                Layout.topMargin: 8
                text: "QR Code:"
                font.bold: true
                color: AppTheme.slate
            }
            PromotionCodeItem {
                objectName: "qrPicture"
                visible: !!codesDialog.promotion.qrCode
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.max(ResponsiveHelper.w(150), 180)
                Layout.preferredHeight: Layout.preferredWidth
                symbology: "qr"
                margin: 10 * Layout.preferredWidth / 150
                text: codesDialog.promotion.qrCode || ""
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "codesCloseButton"
                text: "Close"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    DialogBase {
        id: deleteDialog

        property var promotion: ({})

        objectName: "deleteDialog"
        width: Math.min(parent ? parent.width - 32 : 440, 440)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        header: Label {
            text: "Delete Promotion"
            padding: deleteDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(26))
            font.bold: true
        }

        Label {
            width: parent.width
            text: "Are you sure you want to delete this promotion?"
            wrapMode: Text.Wrap
            color: AppTheme.slate
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancelButton"
                text: "Cancel"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteConfirmButton"
                text: "Delete"
                flat: true
                Material.foreground: AppTheme.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        // Only the "Delete" button deletes.
        onAccepted: controller.remove(promotion.id)
    }

    PromotionFormDialog {
        id: formDialog

        controller: controller
    }

    MessageBar {
        id: messageBar
    }
}
