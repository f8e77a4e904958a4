import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// Connects a staff device to the kiosk: an automatic search when the page
// opens, then, when it finds nothing, the kiosk's address by hand with a
// few quick choices. The page asks its opener to close it with `finished`
// (true once the kiosk answered); the opener then checks its connection
// again. A device that must be paired first gets the pairing card: the
// code the kiosk shows ("Code d'appairage") and "Appairer", with what the
// pairing gave. The state and the steps live in NetworkSetupController.
// French only, laid out left to right in every language.
Rectangle {
    id: setup

    readonly property alias controller: controller
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real bodySize: Math.max(14, ResponsiveHelper.sp(20))
    readonly property real headingSize: Math.max(16, ResponsiveHelper.sp(24))
    readonly property real controlHeight: Math.max(44, ResponsiveHelper.h(60))
    readonly property color cardColor: "#FFFFFF"
    readonly property color cardBorder: "#E2E8F0"
    readonly property color textColor: AppTheme.slate

    // The page is done: true after a successful connection.
    signal finished(bool result)

    objectName: "networkSetupScreen"
    color: "#F7FAFC"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    Component.onCompleted: controller.startAutoDiscovery()

    NetworkSetupController {
        id: controller

        onCloseRequested: result => setup.finished(result)
    }

    // A button drawn by the page: filled (the primary colour) or outlined,
    // greyed while disabled; its text as written.
    component SetupButton: Button {
        id: button

        property bool filled: false

        implicitHeight: setup.controlHeight
        leftPadding: setup.gap
        rightPadding: setup.gap
        font.pixelSize: setup.bodySize
        font.capitalization: Font.MixedCase
        contentItem: Label {
            text: button.text
            font: button.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.filled ? "#FFFFFF" : (button.enabled ? AppTheme.primary : AppTheme.grey)
        }
        background: Rectangle {
            radius: 8
            color: button.filled ? (button.enabled ? AppTheme.primary : "#CBD5E0")
                                 : (button.down ? "#FED7D7" : "transparent")
            border.width: button.filled ? 0 : 2
            border.color: button.enabled ? AppTheme.primary : "#CBD5E0"
        }
    }

    // The link the device has: a cable when wired, otherwise waves.
    component LinkIcon: Item {
        required property bool wired
        readonly property color tint: AppTheme.success

        implicitWidth: 48
        implicitHeight: 48

        Item {
            objectName: "cableIcon"
            anchors.fill: parent
            visible: parent.wired
            Rectangle { x: 18; y: 4; width: 12; height: 20; radius: 2; color: parent.parent.tint }
            Rectangle { x: 20; y: 0; width: 2; height: 6; color: parent.parent.tint }
            Rectangle { x: 26; y: 0; width: 2; height: 6; color: parent.parent.tint }
            Rectangle { x: 22; y: 24; width: 4; height: 24; color: parent.parent.tint }
        }
        Item {
            objectName: "wirelessIcon"
            anchors.fill: parent
            visible: !parent.wired
            clip: true
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    readonly property real size: 16 + index * 14
                    x: 24 - size / 2
                    y: 44 - size / 2
                    width: size
                    height: size
                    radius: size / 2
                    color: index === 0 ? parent.parent.tint : "transparent"
                    border.width: index === 0 ? 0 : 4
                    border.color: parent.parent.tint
                }
            }
            // Only the upper half of the circles shows.
            Rectangle { x: 0; y: 44; width: 48; height: 4; color: "#FFFFFF" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(56, ResponsiveHelper.h(80))
            color: AppTheme.titleBarBackground

            Label {
                objectName: "titleText"
                anchors.centerIn: parent
                text: "Configuration Réseau"
                color: AppTheme.titleBarForeground
                font.pixelSize: Math.max(18, ResponsiveHelper.sp(AppTheme.titleBarTextSize))
                font.weight: AppTheme.titleBarTextWeight
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: content.implicitHeight + 2 * setup.gap
            clip: true

            ColumnLayout {
                id: content

                x: Math.max(setup.gap, (parent.width - width) / 2)
                y: setup.gap
                width: Math.min(parent.width - 2 * setup.gap, 900)
                spacing: setup.gap

                // The status card.
                Rectangle {
                    objectName: "statusCard"
                    Layout.fillWidth: true
                    implicitHeight: statusRow.implicitHeight + 2 * setup.gap
                    radius: 12
                    color: setup.cardColor
                    border.color: setup.cardBorder

                    RowLayout {
                        id: statusRow

                        anchors.fill: parent
                        anchors.margins: setup.gap
                        spacing: setup.gap

                        LinkIcon {
                            objectName: "linkIcon"
                            wired: controller.wired
                        }
                        Label {
                            objectName: "statusText"
                            Layout.fillWidth: true
                            text: controller.statusText
                            color: setup.textColor
                            font.pixelSize: setup.bodySize
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The search in progress.
                RowLayout {
                    objectName: "searchProgress"
                    Layout.alignment: Qt.AlignHCenter
                    visible: controller.searching
                    spacing: setup.gap

                    BusyIndicator {
                        objectName: "searchIndicator"
                        running: controller.searching
                    }
                    Label {
                        text: "Recherche en cours..."
                        color: setup.textColor
                        font.pixelSize: setup.bodySize
                    }
                }

                // The pairing with the kiosk found or given.
                Rectangle {
                    objectName: "pairingCard"
                    Layout.fillWidth: true
                    visible: controller.pairingShown
                    implicitHeight: pairingColumn.implicitHeight + 2 * setup.gap
                    radius: 12
                    color: setup.cardColor
                    border.color: AppTheme.primary
                    border.width: 2

                    ColumnLayout {
                        id: pairingColumn

                        anchors.fill: parent
                        anchors.margins: setup.gap
                        spacing: setup.gap

                        Label {
                            objectName: "pairingTitle"
                            text: "Appairage requis"
                            color: setup.textColor
                            font.pixelSize: setup.headingSize
                            font.weight: Font.DemiBold
                        }
                        Label {
                            objectName: "pairingHint"
                            Layout.fillWidth: true
                            text: "Saisir le code d'appairage que montre l'écran de maintenance "
                                  + "de la borne " + controller.pairingAddress
                            color: AppTheme.grey
                            font.pixelSize: setup.bodySize * 0.85
                            wrapMode: Text.Wrap
                        }
                        Label {
                            text: "Code d'appairage"
                            color: AppTheme.grey
                            font.pixelSize: setup.bodySize * 0.85
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: setup.gap

                            TextField {
                                objectName: "pairingCodeField"
                                Layout.fillWidth: true
                                Layout.preferredHeight: setup.controlHeight
                                placeholderText: "K7PM Q2XD"
                                font.pixelSize: setup.bodySize
                                font.capitalization: Font.AllUppercase
                                inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                                maximumLength: 16
                                enabled: !controller.pairingBusy
                                text: controller.pairingCode
                                onTextEdited: controller.pairingCode = text
                                onAccepted: {
                                    if (pairButton.enabled)
                                        controller.pairWithKiosk()
                                }
                            }
                            SetupButton {
                                id: pairButton

                                objectName: "pairButton"
                                text: "Appairer"
                                filled: true
                                enabled: !controller.pairingBusy
                                         && controller.pairingCode.trim().length > 0
                                onClicked: controller.pairWithKiosk()
                            }
                        }
                        Label {
                            objectName: "pairingMessage"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: controller.pairingMessage
                            color: controller.pairingFailed ? AppTheme.red : AppTheme.success
                            font.pixelSize: setup.bodySize
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The manual entry.
                Rectangle {
                    objectName: "manualCard"
                    Layout.fillWidth: true
                    visible: controller.manualEntryShown
                    implicitHeight: manualColumn.implicitHeight + 2 * setup.gap
                    radius: 12
                    color: setup.cardColor
                    border.color: setup.cardBorder

                    ColumnLayout {
                        id: manualColumn

                        anchors.fill: parent
                        anchors.margins: setup.gap
                        spacing: setup.gap

                        Label {
                            text: "Configuration Manuelle"
                            color: setup.textColor
                            font.pixelSize: setup.headingSize
                            font.weight: Font.DemiBold
                        }
                        Label {
                            text: "IP du serveur kiosque"
                            color: AppTheme.grey
                            font.pixelSize: setup.bodySize * 0.85
                        }
                        TextField {
                            id: addressField

                            objectName: "addressField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: setup.controlHeight
                            placeholderText: "192.168.1.100"
                            font.pixelSize: setup.bodySize
                            inputMethodHints: Qt.ImhPreferNumbers
                            text: controller.enteredAddress
                            onTextEdited: controller.enteredAddress = text
                        }
                        Flow {
                            objectName: "quickAddresses"
                            Layout.fillWidth: true
                            spacing: setup.gap / 2

                            Repeater {
                                model: controller.quickAddresses
                                SetupButton {
                                    required property string modelData
                                    required property int index

                                    objectName: "quickAddress" + index
                                    text: modelData
                                    onClicked: controller.chooseQuickAddress(modelData)
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: setup.gap

                            SetupButton {
                                objectName: "searchButton"
                                Layout.fillWidth: true
                                text: "Rechercher"
                                onClicked: controller.startAutoDiscovery()
                            }
                            SetupButton {
                                objectName: "connectButton"
                                Layout.fillWidth: true
                                text: "Connecter"
                                filled: true
                                enabled: controller.enteredAddress.length > 0
                                onClicked: controller.connectToKiosk(controller.enteredAddress)
                            }
                        }
                    }
                }
            }
        }
    }
}
