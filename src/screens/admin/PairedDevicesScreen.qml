import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The administration's devices section: the staff devices paired with the
// kiosk (name, role, paired, last seen), each with "Révoquer", which asks
// first; a revoked device must be paired again before the kiosk answers it.
// The list and the revocation live in PairedDevicesController. French only.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property alias revokeDialog: revokeDialog
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real bodySize: Math.max(13, ResponsiveHelper.sp(16))

    // A read of the kiosk ended (for the frame's banner).
    signal kioskRead(bool reached)

    function askRevoke(device) {
        revokeDialog.deviceId = device.id
        revokeDialog.deviceName = device.name
        revokeDialog.open()
    }

    objectName: "pairedDevicesScreen"
    color: "#F7FAFC"

    Component.onCompleted: controller.load()

    PairedDevicesController {
        id: controller

        onNotice: (message, ok) => messageBar.show(message, ok ? "success" : "error", 4000)
        onKioskRead: reached => page.kioskRead(reached)
    }

    component Cell: Label {
        Layout.preferredHeight: table.rowHeight
        leftPadding: 12
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.slate
        font.pixelSize: page.bodySize
        elide: Text.ElideRight
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Appareils appairés"
            localData: controller.localData

            Button {
                objectName: "refreshDevicesButton"
                flat: true
                text: "Actualiser"
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                font.capitalization: Font.MixedCase
                Material.foreground: AppTheme.titleBarForeground
                enabled: !controller.loading
                onClicked: controller.load()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "devicesLoading"
                anchors.centerIn: parent
                running: visible
                visible: controller.loading && controller.devices.length === 0
            }

            Flickable {
                id: flick

                objectName: "devicesBody"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight + 2 * page.gap
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: body

                    x: page.gap
                    y: page.gap
                    width: flick.width - 2 * page.gap
                    spacing: Math.max(10, ResponsiveHelper.h(16))

                    Label {
                        objectName: "devicesHeading"
                        text: "Appareils du personnel"
                        color: AppTheme.slate
                        font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Un appareil révoqué ne reçoit plus rien de la borne tant qu'il n'est pas appairé de nouveau."
                        color: AppTheme.grey
                        font.pixelSize: page.bodySize
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "devicesLoadError"
                        Layout.fillWidth: true
                        visible: controller.loadError !== ""
                        text: controller.loadError
                        color: AppTheme.red
                        font.pixelSize: page.bodySize
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "noDevices"
                        visible: !controller.loading && controller.loadError === ""
                                 && controller.devices.length === 0
                        text: "Aucun appareil appairé"
                        color: AppTheme.grey
                        font.pixelSize: page.bodySize
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        visible: controller.devices.length > 0
                        implicitHeight: table.implicitHeight + 2
                        radius: 10
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: "#E2E8F0"
                        clip: true

                        ColumnLayout {
                            id: table

                            objectName: "devicesTable"
                            readonly property real rowHeight: Math.max(48, ResponsiveHelper.h(58))
                            readonly property var weights: [1.6, 1.4, 1.2, 1.2, 1.0]

                            function columnWidth(i) {
                                const total = weights.reduce((a, b) => a + b, 0)
                                return width * weights[i] / total
                            }

                            x: 1
                            y: 1
                            width: parent.width - 2
                            spacing: 0

                            RowLayout {
                                spacing: 0

                                Repeater {
                                    model: ["Nom", "Rôle", "Appairé le", "Vu pour la dernière fois", ""]

                                    delegate: Cell {
                                        required property int index
                                        required property string modelData

                                        Layout.preferredWidth: table.columnWidth(index)
                                        text: modelData
                                        font.bold: true
                                        color: AppTheme.grey
                                    }
                                }
                            }
                            Repeater {
                                model: controller.devices

                                delegate: Rectangle {
                                    id: row

                                    required property int index
                                    required property var modelData

                                    objectName: "deviceRow:" + modelData.id
                                    Layout.preferredWidth: table.width
                                    Layout.preferredHeight: table.rowHeight
                                    color: index % 2 === 0 ? "#F7FAFC" : "#FFFFFF"

                                    RowLayout {
                                        anchors.fill: parent
                                        spacing: 0

                                        Cell {
                                            objectName: "deviceName"
                                            Layout.preferredWidth: table.columnWidth(0)
                                            text: row.modelData.name
                                            font.bold: true
                                        }
                                        Cell {
                                            objectName: "deviceRole"
                                            Layout.preferredWidth: table.columnWidth(1)
                                            text: row.modelData.roleText
                                        }
                                        Cell {
                                            objectName: "devicePaired"
                                            Layout.preferredWidth: table.columnWidth(2)
                                            text: row.modelData.pairedText
                                        }
                                        Cell {
                                            objectName: "deviceLastSeen"
                                            Layout.preferredWidth: table.columnWidth(3)
                                            text: row.modelData.lastSeenText
                                        }
                                        Item {
                                            Layout.preferredWidth: table.columnWidth(4)
                                            Layout.preferredHeight: table.rowHeight

                                            Button {
                                                objectName: "revokeButton"
                                                anchors.verticalCenter: parent.verticalCenter
                                                x: 8
                                                text: "Révoquer"
                                                font.capitalization: Font.MixedCase
                                                enabled: !controller.busy
                                                Material.background: AppTheme.red
                                                Material.foreground: "#FFFFFF"
                                                onClicked: page.askRevoke(row.modelData)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    MessageBar {
        id: messageBar
    }

    // Asks before a device is revoked.
    Dialog {
        id: revokeDialog

        property string deviceId
        property string deviceName

        objectName: "revokeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 480, Math.max(420, ResponsiveHelper.w(520)))
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: Math.max(16, ResponsiveHelper.w(24))
        Material.theme: Material.Light
        Material.accent: AppTheme.primary

        header: Label {
            objectName: "revokeDialogTitle"
            text: "Révoquer « " + revokeDialog.deviceName + " » ?"
            padding: revokeDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(24))
            font.bold: true
            wrapMode: Text.Wrap
        }
        contentItem: Label {
            objectName: "revokeDialogText"
            text: "La borne refusera cet appareil jusqu'à ce qu'il soit appairé de nouveau avec un code d'appairage."
            color: AppTheme.slate
            font.pixelSize: page.bodySize
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: Math.max(8, ResponsiveHelper.w(12))

            Item { Layout.fillWidth: true }
            Button {
                objectName: "revokeCancelButton"
                Layout.bottomMargin: revokeDialog.padding / 2
                text: "Annuler"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: revokeDialog.close()
            }
            Button {
                objectName: "revokeConfirmButton"
                Layout.rightMargin: revokeDialog.padding
                Layout.bottomMargin: revokeDialog.padding / 2
                text: "Révoquer"
                font.capitalization: Font.MixedCase
                font.bold: true
                Material.background: AppTheme.red
                Material.foreground: "#FFFFFF"
                onClicked: {
                    revokeDialog.close()
                    controller.revoke(revokeDialog.deviceId)
                }
            }
        }
    }
}
