import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The maintenance PIN's keypad, over the kiosk's screen: large keys for a
// finger, a dot per digit typed, the refusals and the lock with its minutes
// left (MaintenancePinController). In unlock mode the right PIN emits
// pinAccepted() (the caller opens the maintenance screen and closes this);
// in change mode it takes the old PIN and the new one twice, and emits
// pinChanged() once stored. Digits typed on a keyboard count too. "Annuler"
// closes it, and so does inactivityTimeoutMs without a touch. Staff texts,
// French, laid out left to right in every language.
KioskDialog {
    id: dialog

    property alias mode: controller.mode
    property int inactivityTimeoutMs: 30000
    readonly property alias controller: controller

    readonly property real _keyHeight: Math.max(60, ResponsiveHelper.h(100))
    readonly property real _keyFont: Math.max(26, ResponsiveHelper.sp(44))
    readonly property real _bodyFont: Math.max(15, ResponsiveHelper.sp(22))

    signal pinAccepted()
    signal pinChanged()

    objectName: mode === MaintenancePinController.Change ? "changePinDialog" : "maintenancePinDialog"
    designWidth: 600
    designHeight: 1000
    height: Math.min(column.implicitHeight + topPadding + bottomPadding,
                     parent ? parent.height - 24 : column.implicitHeight)
    // Only its own buttons close it: a touch beside a key is harmless.
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: controller.refresh()
    onOpened: column.forceActiveFocus()

    MaintenancePinController {
        id: controller
        onAccepted: dialog.pinAccepted()
        onChanged: dialog.pinChanged()
    }

    // Left alone, the keypad gives the kiosk back to customers.
    IdleTimer {
        objectName: "maintenancePinIdle"
        timeoutMs: dialog.inactivityTimeoutMs
        active: dialog.opened && dialog.inactivityTimeoutMs > 0
        onTimeout: dialog.close()
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Math.max(10, ResponsiveHelper.h(20))
        focus: true
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        Keys.onPressed: (event) => {
            if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
                controller.press(String(event.key - Qt.Key_0))
                event.accepted = true
            } else if (event.key === Qt.Key_Backspace) {
                controller.erase()
                event.accepted = true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Math.max(8, ResponsiveHelper.w(14))
            Image {
                Layout.preferredWidth: Math.max(28, ResponsiveHelper.r(44))
                Layout.preferredHeight: Layout.preferredWidth
                sourceSize: Qt.size(48, 48)
                source: "qrc:/Velmo/assets/icons/lock-red.svg"
            }
            Label {
                objectName: "pinTitle"
                Layout.fillWidth: true
                text: dialog.mode === MaintenancePinController.Change ? "Changer le code PIN"
                                                                      : "Accès maintenance"
                font.pixelSize: Math.max(20, ResponsiveHelper.sp(32))
                font.bold: true
                color: AppTheme.slate
                elide: Text.ElideRight
            }
        }

        Label {
            objectName: "pinPrompt"
            Layout.fillWidth: true
            text: controller.prompt
            font.pixelSize: dialog._bodyFont
            color: "#4A5568"
            wrapMode: Text.WordWrap
        }

        // One dot per digit of the PIN, filled as they are typed.
        Row {
            objectName: "pinDots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
            spacing: Math.max(12, ResponsiveHelper.w(22))
            Repeater {
                model: controller.pinLength
                delegate: Rectangle {
                    required property int index
                    readonly property bool filled: index < controller.entered

                    objectName: "pinDot" + index
                    width: Math.max(18, ResponsiveHelper.r(30))
                    height: width
                    radius: width / 2
                    color: filled ? AppTheme.slate : "transparent"
                    border.width: 2
                    border.color: controller.locked ? "#CBD5E0" : AppTheme.slate
                }
            }
        }

        // Room for two lines, so that the keys never move.
        Label {
            id: messageLabel
            objectName: "pinMessage"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.ceil(fontMetrics.height * 2.3)
            text: controller.message
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            font.pixelSize: dialog._bodyFont
            font.bold: true
            color: controller.messageKind === "success" ? AppTheme.success : AppTheme.error
            FontMetrics {
                id: fontMetrics
                font: messageLabel.font
            }
        }

        GridLayout {
            objectName: "pinKeypad"
            Layout.fillWidth: true
            columns: 3
            rowSpacing: Math.max(8, ResponsiveHelper.h(14))
            columnSpacing: Math.max(8, ResponsiveHelper.w(14))

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫"]
                delegate: AbstractButton {
                    id: key
                    required property string modelData
                    readonly property bool isErase: modelData === "⌫"

                    objectName: isErase ? "pinKeyErase" : "pinKey" + modelData
                    Layout.fillWidth: true
                    Layout.preferredHeight: dialog._keyHeight
                    enabled: modelData !== "" && !controller.locked
                    opacity: modelData === "" ? 0 : 1
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: false
                    onClicked: isErase ? controller.erase() : controller.press(modelData)

                    background: Rectangle {
                        radius: Math.max(8, ResponsiveHelper.r(16))
                        color: !key.enabled ? "#F7FAFC" : key.down ? "#CBD5E0" : "#EDF2F7"
                        border.width: 1
                        border.color: "#E2E8F0"
                    }
                    contentItem: Item {
                        Label {
                            visible: !key.isErase
                            anchors.centerIn: parent
                            text: key.modelData
                            font.pixelSize: dialog._keyFont
                            font.bold: true
                            color: key.enabled ? AppTheme.slate : "#A0AEC0"
                        }
                        Image {
                            visible: key.isErase
                            anchors.centerIn: parent
                            width: Math.max(28, ResponsiveHelper.r(44))
                            height: width
                            sourceSize: Qt.size(64, 64)
                            source: "qrc:/Velmo/assets/icons/backspace-dark.svg"
                            opacity: key.enabled ? 1 : 0.4
                        }
                    }
                }
            }
        }

        Button {
            id: cancelButton
            objectName: "pinCancel"
            Layout.fillWidth: true
            Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
            Layout.preferredHeight: Math.max(56, ResponsiveHelper.h(84))
            text: "Annuler"
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            font.pixelSize: dialog._bodyFont
            font.bold: true
            onClicked: dialog.close()
            background: Rectangle {
                radius: Math.max(8, ResponsiveHelper.r(14))
                color: cancelButton.down ? "#EDF2F7" : AppTheme.white
                border.width: 2
                border.color: "#A0AEC0"
            }
            contentItem: Label {
                text: cancelButton.text
                font: cancelButton.font
                color: AppTheme.slate
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
