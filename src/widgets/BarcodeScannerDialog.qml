import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The customer's way to give a code: while it is open a scan period runs
// and the scanner's code arrives through barcodeScanned; "I have a code"
// lets the customer type a five-digit promotion code on a keypad instead.
// The dialog closes itself once it has handed over a code. After 10 seconds
// without a code it shows the time-out and offers "Try Again". Its texts
// are the customer's language, laid out right to left in Arabic; the keypad
// and the code keep their left-to-right order. It offers no simulated scan:
// that belongs to staff, on the hardware settings screen.
KioskDialog {
    id: dialog

    // The status line under the picture.
    readonly property string statusText: error
        ? I18n.pick("Délai dépassé - aucun code-barres détecté", "Scan timeout - no barcode detected",
                    "انتهت المهلة - لم يتم اكتشاف أي باركود")
        : I18n.pick("Placez le code-barres près du scanner...", "Place barcode near scanner...",
                    "ضع الباركود بالقرب من الماسح...")
    // True after a scan period ended without a code, until "Try Again".
    property bool error: false
    readonly property color _blue: "#2B6CB0"
    readonly property color _darkGrey: "#4A5568"
    readonly property real _buttonHeight: Math.max(52, ResponsiveHelper.r(64))
    readonly property real _fontSize: Math.max(14, ResponsiveHelper.sp(19))

    // The code the dialog obtained, scanned or typed. The dialog closes just
    // after.
    signal barcodeScanned(string code)

    function _deliver(code) {
        if (!opened && !visible)
            return
        barcodeScanned(code)
        close()
    }
    function _retryScanning() {
        error = false
        session.retry()
    }
    function _showCodeEntryDialog() {
        codeEntry.open()
    }

    objectName: "barcodeScannerDialog"
    designWidth: 620
    designHeight: 600
    height: Math.min(column.implicitHeight + topPadding + bottomPadding,
                     parent ? parent.height - 24 : column.implicitHeight)

    onAboutToShow: session.open()
    onClosed: {
        codeEntry.close()
        session.close()
    }
    Component.onDestruction: session.close()

    ScanSession {
        id: session
        onCodeScanned: (code) => dialog._deliver(code)
        // The one way a scan period fails is its time-out, told in the
        // customer's language by statusText.
        onScanFailed: dialog.error = true
    }

    component DialogButton: Button {
        id: button
        property color fill: AppTheme.white
        property color ink: AppTheme.white
        property bool outlined: false
        property string iconSource

        // Shares the row's width in proportion to what each button holds.
        Layout.fillWidth: true
        Layout.preferredHeight: dialog._buttonHeight
        Layout.preferredWidth: implicitWidth
        focusPolicy: Qt.NoFocus
        hoverEnabled: false
        font.pixelSize: dialog._fontSize
        font.bold: true
        leftPadding: ResponsiveHelper.w(10)
        rightPadding: ResponsiveHelper.w(10)
        background: Rectangle {
            radius: ResponsiveHelper.r(12)
            color: button.outlined ? (button.down ? "#EDF2F7" : AppTheme.white)
                                   : (button.down ? Qt.darker(button.fill, 1.15) : button.fill)
            border.width: button.outlined ? 2 : 0
            border.color: "#A0AEC0"
        }
        contentItem: Item {
            implicitHeight: buttonRow.implicitHeight
            implicitWidth: (buttonIcon.visible ? buttonIcon.width + buttonRow.spacing : 0)
                           + buttonLabel.implicitWidth
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: ResponsiveHelper.w(8)
                Image {
                    id: buttonIcon
                    visible: button.iconSource !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(18, ResponsiveHelper.r(24))
                    height: width
                    sourceSize: Qt.size(48, 48)
                    source: button.iconSource
                }
                Label {
                    id: buttonLabel
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, button.availableWidth
                                    - (buttonIcon.visible ? buttonIcon.width + buttonRow.spacing : 0))
                    text: button.text
                    font: button.font
                    color: button.ink
                    elide: Text.ElideRight
                }
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: ResponsiveHelper.h(20)

        // Title row
        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)
            Image {
                Layout.preferredWidth: Math.max(26, ResponsiveHelper.r(34))
                Layout.preferredHeight: Layout.preferredWidth
                sourceSize: Qt.size(48, 48)
                source: "qrc:/Velmo/assets/icons/scanner-dark.svg"
            }
            Label {
                objectName: "scannerDialogTitle"
                Layout.fillWidth: true
                text: I18n.pick("Scanner un code-barres / QR code", "Scan Barcode/QR Code",
                                "مسح الباركود / رمز QR")
                font.pixelSize: Math.max(17, ResponsiveHelper.sp(26))
                font.bold: true
                color: AppTheme.slate
                elide: Text.ElideRight
            }
            AbstractButton {
                id: closeButton
                objectName: "scannerDialogClose"
                Layout.preferredWidth: Math.max(44, ResponsiveHelper.r(52))
                Layout.preferredHeight: Layout.preferredWidth
                focusPolicy: Qt.NoFocus
                onClicked: dialog.close()
                background: Rectangle {
                    radius: width / 2
                    color: closeButton.pressed ? "#E2E8F0" : "#EDF2F7"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: width
                        sourceSize: Qt.size(48, 48)
                        source: "qrc:/Velmo/assets/icons/close-dark.svg"
                    }
                }
            }
        }

        // The scan picture: pulsing while scanning, still and red after a
        // time-out.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(150, ResponsiveHelper.r(230))

            Rectangle {
                id: picture
                objectName: "scanPicture"
                readonly property bool showsError: dialog.error

                anchors.centerIn: parent
                width: Math.max(110, ResponsiveHelper.r(170))
                height: width
                radius: ResponsiveHelper.r(18)
                color: showsError ? "#FFF5F5" : "#EBF8FF"
                border.width: Math.max(3, ResponsiveHelper.r(4))
                border.color: showsError ? AppTheme.red : dialog._blue
                scale: 1

                Image {
                    objectName: picture.showsError ? "scanErrorIcon" : "scanQrIcon"
                    anchors.centerIn: parent
                    width: parent.width * 0.6
                    height: width
                    sourceSize: Qt.size(192, 192)
                    source: picture.showsError ? "qrc:/Velmo/assets/icons/scan-error-red.svg"
                                               : "qrc:/Velmo/assets/icons/scan-qr-blue.svg"
                }

                NumberAnimation on scale {
                    id: pulse
                    objectName: "scanPulse"
                    from: 0.8
                    to: 1.2
                    duration: 2000
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                    loops: Animation.Infinite
                    running: dialog.visible && !dialog.error
                    onRunningChanged: if (!running) picture.scale = 1
                }
            }
        }

        Label {
            objectName: "scannerStatus"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog.statusText
            color: dialog.error ? AppTheme.red : dialog._darkGrey
            font.pixelSize: Math.max(15, ResponsiveHelper.sp(21))
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: ResponsiveHelper.h(4)
            spacing: ResponsiveHelper.w(10)

            DialogButton {
                objectName: "scannerTryAgain"
                visible: dialog.error
                text: I18n.pick("Réessayer", "Try Again", "إعادة المحاولة")
                fill: dialog._blue
                iconSource: "qrc:/Velmo/assets/icons/scan-retry-white.svg"
                onClicked: dialog._retryScanning()
            }
            DialogButton {
                objectName: "scannerCancel"
                text: I18n.pick("Annuler", "Cancel", "إلغاء")
                outlined: true
                ink: AppTheme.slate
                onClicked: dialog.close()
            }
            DialogButton {
                objectName: "scannerEnterCode"
                text: I18n.pick("J'ai un code", "I have a code", "لدي رمز")
                fill: AppTheme.orange
                iconSource: "qrc:/Velmo/assets/icons/keyboard-white.svg"
                onClicked: dialog._showCodeEntryDialog()
            }
        }
    }

    // ---- Code entry ---------------------------------------------------------

    KioskDialog {
        id: codeEntry

        readonly property string code: codeField.text

        function confirm() {
            if (codeField.text.length !== 5)
                return
            const code = codeField.text
            dialog.barcodeScanned(code)
            codeEntry.close()
            dialog.close()
        }
        function press(digit) {
            if (codeField.text.length < codeField.maximumLength)
                codeField.text += digit
        }
        function erase() {
            codeField.text = codeField.text.slice(0, -1)
        }

        objectName: "codeEntryDialog"
        designWidth: 480
        designHeight: 760
        height: Math.min(entryColumn.implicitHeight + topPadding + bottomPadding,
                         parent ? parent.height - 24 : entryColumn.implicitHeight)
        // Only its own buttons close it; a touch outside stays harmless.
        closePolicy: Popup.CloseOnEscape
        onAboutToShow: codeField.text = ""
        onOpened: codeField.forceActiveFocus()

        ColumnLayout {
            id: entryColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: ResponsiveHelper.h(16)

            Label {
                objectName: "codeEntryTitle"
                Layout.fillWidth: true
                text: I18n.pick("Saisir le code", "Enter Code", "أدخل الرمز")
                font.pixelSize: Math.max(17, ResponsiveHelper.sp(26))
                font.bold: true
                color: AppTheme.slate
            }
            Label {
                Layout.fillWidth: true
                objectName: "codeEntryPrompt"
                text: I18n.pick("Saisissez votre code promo à 5 chiffres:",
                                "Enter your 5-digit promotion code:",
                                "أدخل رمز العرض المكوّن من 5 أرقام:")
                wrapMode: Text.WordWrap
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(19))
                color: dialog._darkGrey
            }
            Label {
                objectName: "codeFieldLabel"
                Layout.fillWidth: true
                text: I18n.pick("Code (5 chiffres)", "Code (5 digits)", "الرمز (5 أرقام)")
                font.pixelSize: Math.max(12, ResponsiveHelper.sp(16))
                color: dialog._blue
            }
            TextField {
                id: codeField
                objectName: "codeField"
                Layout.fillWidth: true
                maximumLength: 5
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}/ }
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.max(22, ResponsiveHelper.sp(36))
                font.letterSpacing: ResponsiveHelper.w(8)
                font.bold: true
                placeholderText: "• • • • •"
                onAccepted: codeEntry.confirm()
            }

            // A keypad of its own: kiosks have no keyboard.
            GridLayout {
                objectName: "codeKeypad"
                Layout.fillWidth: true
                columns: 3
                rowSpacing: ResponsiveHelper.h(10)
                columnSpacing: ResponsiveHelper.w(10)
                LayoutMirroring.enabled: false

                Repeater {
                    model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫"]
                    delegate: AbstractButton {
                        id: key
                        required property string modelData
                        objectName: modelData === "⌫" ? "keypadErase" : "keypad" + modelData
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(48, ResponsiveHelper.r(70))
                        enabled: modelData !== ""
                        opacity: modelData === "" ? 0 : 1
                        focusPolicy: Qt.NoFocus
                        onClicked: modelData === "⌫" ? codeEntry.erase() : codeEntry.press(modelData)
                        background: Rectangle {
                            radius: ResponsiveHelper.r(12)
                            color: key.down ? "#CBD5E0" : "#EDF2F7"
                        }
                        contentItem: Item {
                            Label {
                                visible: key.modelData !== "⌫"
                                anchors.centerIn: parent
                                text: key.modelData
                                font.pixelSize: Math.max(20, ResponsiveHelper.sp(30))
                                font.bold: true
                                color: AppTheme.slate
                            }
                            Image {
                                visible: key.modelData === "⌫"
                                anchors.centerIn: parent
                                width: Math.max(24, ResponsiveHelper.r(34))
                                height: width
                                sourceSize: Qt.size(48, 48)
                                source: "qrc:/Velmo/assets/icons/backspace-dark.svg"
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: ResponsiveHelper.h(6)
                spacing: ResponsiveHelper.w(12)
                DialogButton {
                    objectName: "codeEntryCancel"
                    text: I18n.pick("Annuler", "Cancel", "إلغاء")
                    outlined: true
                    ink: AppTheme.slate
                    onClicked: codeEntry.close()
                }
                DialogButton {
                    objectName: "codeEntryConfirm"
                    text: I18n.pick("Confirmer", "Confirm", "تأكيد")
                    fill: AppTheme.orange
                    onClicked: codeEntry.confirm()
                }
            }
        }
    }
}
