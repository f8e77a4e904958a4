import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// Hardware settings for staff, opened from the kiosk's home screen: the
// receipt printer (detected printers, manual address, default printer and
// test ticket), the barcode scanner (candidates, default scanner, scan test,
// with a simulated scan while the test waits) and the reinitialization of
// both; a red band says so while the kiosk's server does not listen; the
// pairing code that a staff device types to pair with the kiosk
// (PairingCodeController), and the change of the maintenance PIN that
// opens this page. The state and the operations live in the controllers;
// this page lays them out. Staff pages are in French only, dark, and laid out left to
// right in every language.
Rectangle {
    id: settings

    // Two cards side by side when the page is wide enough.
    readonly property bool wide: width >= 1100
    readonly property real gap: Math.max(12, ResponsiveHelper.w(28))
    readonly property real bodySize: Math.max(14, ResponsiveHelper.sp(21))
    readonly property real smallSize: Math.max(12, ResponsiveHelper.sp(17))
    readonly property real headingSize: Math.max(15, ResponsiveHelper.sp(22))
    readonly property real controlHeight: Math.max(44, ResponsiveHelper.h(64))
    readonly property alias controller: controller

    readonly property color cardColor: "#1E1E1E"
    readonly property color cardBorder: "#2E2E2E"
    readonly property color textColor: "#FFFFFF"
    readonly property color mutedText: "#B0B0B0"
    readonly property color okGreen: "#66BB6A"
    readonly property color blue: "#1E88E5"
    readonly property color green: "#43A047"

    property Popup _changePinDialog: null

    function close() {
        KioskNavigator.closeScreen(settings)
    }
    function openChangePin() {
        if (!_changePinDialog || !_changePinDialog.visible)
            _changePinDialog = KioskNavigator.openDialog(changePinComponent)
        return _changePinDialog
    }
    // The colour of a status text, by the controller's rule.
    function statusColor(status) {
        switch (controller.statusColorKind(status)) {
        case "green": return "#66BB6A"
        case "red": return "#EF5350"
        case "orange": return "#FFA726"
        default: return "#9E9E9E"
        }
    }

    objectName: "hardwareSettingsScreen"
    color: "#121212"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    // The window's light palette does not suit this page.
    Material.theme: Material.Dark
    Material.accent: "#64B5F6"
    Material.primary: "#64B5F6"
    Material.foreground: "#FFFFFF"
    Material.background: color

    Component.onCompleted: controller.loadHardwareStatus()
    // Its dialog and its pairing code go with the page.
    StackView.onRemoved: {
        pairing.withdraw()
        if (_changePinDialog)
            _changePinDialog.close()
    }
    Component.onDestruction: {
        if (_changePinDialog)
            _changePinDialog.close()
    }

    HardwareSettingsController {
        id: controller
        objectName: "hardwareSettingsController"
        onMessage: (text, kind, durationMs) => KioskNavigator.showMessage(text, kind, durationMs)
        // Left alone, the page gives the kiosk back to customers.
        onInactivityExpired: settings.close()
    }
    PairingCodeController {
        id: pairing
        objectName: "pairingCodeController"
    }
    Component {
        id: changePinComponent
        MaintenancePinDialog {
            mode: MaintenancePinController.Change
            onPinChanged: {
                close()
                KioskNavigator.showMessage("Code PIN de maintenance modifié", "success", 4000)
            }
        }
    }

    // ---- Pieces ------------------------------------------------------------

    // A dark card with an icon and a title above its content.
    component Card: Rectangle {
        id: card

        property string title
        property url iconSource
        default property alias content: body.data
        readonly property real padding: Math.max(14, ResponsiveHelper.w(28))

        implicitHeight: body.implicitHeight + 2 * padding
        color: settings.cardColor
        border.color: settings.cardBorder
        radius: Math.max(8, ResponsiveHelper.r(16))

        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: card.padding
            spacing: Math.max(8, ResponsiveHelper.h(16))

            RowLayout {
                spacing: Math.max(8, ResponsiveHelper.w(14))
                Layout.bottomMargin: Math.max(2, ResponsiveHelper.h(6))
                Image {
                    Layout.preferredWidth: Math.max(26, ResponsiveHelper.r(40))
                    Layout.preferredHeight: Layout.preferredWidth
                    sourceSize: Qt.size(48, 48)
                    source: card.iconSource
                }
                Label {
                    Layout.fillWidth: true
                    text: card.title
                    color: settings.textColor
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(28))
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
            }
        }
    }

    // "État:" and the status in its colour.
    component StatusRow: RowLayout {
        id: statusRow

        property string status
        property alias statusObjectName: statusLabel.objectName

        spacing: Math.max(6, ResponsiveHelper.w(10))
        Label {
            Layout.alignment: Qt.AlignTop
            text: "État:"
            color: settings.textColor
            font.pixelSize: settings.bodySize
            font.weight: Font.Bold
        }
        Label {
            id: statusLabel
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: statusRow.status
            color: settings.statusColor(statusRow.status)
            font.pixelSize: settings.bodySize
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
        color: settings.textColor
        font.pixelSize: settings.headingSize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    // A coloured button with an icon; while `busy` it shows a small
    // progress indicator instead of the icon.
    component ActionButton: AbstractButton {
        id: action

        property color tint: settings.blue
        property url iconSource
        property bool busy: false

        implicitHeight: settings.controlHeight
        implicitWidth: buttonContent.implicitWidth + 2 * Math.max(16, ResponsiveHelper.w(28))
        focusPolicy: Qt.NoFocus
        hoverEnabled: false

        background: Rectangle {
            radius: Math.max(6, ResponsiveHelper.r(12))
            color: !action.enabled ? "#3A3A3A"
                 : action.pressed ? Qt.darker(action.tint, 1.25) : action.tint
        }
        contentItem: Item {
            Row {
                id: buttonContent
                anchors.centerIn: parent
                spacing: Math.max(8, ResponsiveHelper.w(12))
                Item {
                    width: Math.max(20, ResponsiveHelper.r(28))
                    height: width
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        visible: !action.busy
                        sourceSize: Qt.size(48, 48)
                        source: action.iconSource
                        opacity: action.enabled ? 1 : 0.5
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: parent.width * 1.3
                        height: width
                        padding: 0
                        visible: action.busy
                        running: action.busy
                        Material.accent: settings.textColor
                    }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.text
                    color: action.enabled ? settings.textColor : "#9A9A9A"
                    font.pixelSize: settings.bodySize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // A round icon button of the title bar.
    component TitleButton: AbstractButton {
        id: titleButton

        property url iconSource

        width: Math.max(48, ResponsiveHelper.r(64))
        height: width
        focusPolicy: Qt.NoFocus
        hoverEnabled: false

        background: Rectangle {
            radius: width / 2
            color: titleButton.pressed ? "#3A3A3A" : "transparent"
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: parent.width * 0.55
                height: width
                sourceSize: Qt.size(48, 48)
                source: titleButton.iconSource
                opacity: titleButton.enabled ? 1 : 0.4
            }
        }
    }

    // ---- Title bar ---------------------------------------------------------

    Rectangle {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Math.max(64, ResponsiveHelper.h(96))
        color: "#000000"
        z: 1

        TitleButton {
            id: closeButton
            objectName: "hardwareSettingsClose"
            anchors.left: parent.left
            anchors.leftMargin: Math.max(8, ResponsiveHelper.w(20))
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/Velmo/assets/icons/close-white.svg"
            onClicked: settings.close()
        }

        Label {
            objectName: "hardwareSettingsTitle"
            anchors.left: closeButton.right
            anchors.leftMargin: Math.max(8, ResponsiveHelper.w(20))
            anchors.right: busyMark.left
            anchors.rightMargin: Math.max(8, ResponsiveHelper.w(20))
            anchors.verticalCenter: parent.verticalCenter
            text: "Configuration Matériel"
            color: settings.textColor
            font.pixelSize: Math.max(20, ResponsiveHelper.sp(32))
            font.weight: Font.Bold
            elide: Text.ElideRight
        }

        // Detection and reinitialization take seconds: a quiet sign that
        // the page is still at work.
        BusyIndicator {
            id: busyMark
            objectName: "hardwareSettingsLoading"
            anchors.right: refreshButton.left
            anchors.rightMargin: Math.max(4, ResponsiveHelper.w(8))
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(32, ResponsiveHelper.r(44))
            height: width
            padding: 0
            running: controller.loading || controller.reinitializing
            visible: running
            Material.accent: settings.textColor
        }

        TitleButton {
            id: refreshButton
            objectName: "hardwareSettingsRefresh"
            anchors.right: parent.right
            anchors.rightMargin: Math.max(8, ResponsiveHelper.w(20))
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/Velmo/assets/icons/refresh-white.svg"
            enabled: !controller.reinitializing
            onClicked: controller.reinitializeHardware()
        }
    }

    // ---- Content -----------------------------------------------------------

    Flickable {
        id: page
        objectName: "hardwareSettingsContent"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 2 * settings.gap
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: page.contentHeight > page.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content
            x: settings.gap
            y: settings.gap
            width: page.width - 2 * settings.gap
            spacing: settings.gap

            // The kiosk's server does not listen: staff devices cannot
            // reach the kiosk until it does. Nothing while it listens.
            Rectangle {
                objectName: "serverProblem"
                Layout.fillWidth: true
                visible: controller.serverProblem !== ""
                implicitHeight: serverProblemText.implicitHeight + 2 * settings.gap * 0.6
                radius: 8
                color: "#3B1A1A"
                border.color: "#EF5350"
                border.width: 1

                Label {
                    id: serverProblemText
                    objectName: "serverProblemText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: settings.gap * 0.6
                    text: controller.serverProblem
                    color: "#FFCDD2"
                    font.pixelSize: settings.bodySize
                    font.weight: Font.Medium
                    wrapMode: Text.WordWrap
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: settings.wide ? 2 : 1
                columnSpacing: settings.gap
                rowSpacing: settings.gap

                // ---- Printer ----------------------------------------------
                Card {
                    id: printerCard
                    objectName: "printerCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: "Imprimante ESC/POS"
                    iconSource: "qrc:/Velmo/assets/icons/printer-white.svg"

                    StatusRow {
                        Layout.fillWidth: true
                        status: controller.printerStatus
                        statusObjectName: "printerStatus"
                    }

                    Heading {
                        objectName: "detectedPrintersHeading"
                        visible: controller.detectedPrinters.length > 0
                        text: "Imprimantes détectées:"
                    }
                    Repeater {
                        model: controller.detectedPrinters
                        delegate: RadioButton {
                            required property string modelData
                            required property int index

                            objectName: "detectedPrinter:" + index
                            Layout.fillWidth: true
                            text: modelData
                            checked: controller.selectedPrinter === modelData
                            font.pixelSize: settings.bodySize
                            focusPolicy: Qt.NoFocus
                            onClicked: controller.selectedPrinter = modelData
                        }
                    }

                    Heading {
                        text: "Configuration Réseau Manuelle:"
                    }
                    RowLayout {
                        id: manualRow
                        Layout.fillWidth: true
                        spacing: Math.max(10, ResponsiveHelper.w(18))

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 3
                            spacing: Math.max(2, ResponsiveHelper.h(4))
                            Label {
                                text: "Adresse IP"
                                color: settings.mutedText
                                font.pixelSize: settings.smallSize
                            }
                            TextField {
                                id: addressField
                                objectName: "printerAddressField"
                                Layout.fillWidth: true
                                placeholderText: "192.168.1.200"
                                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                font.pixelSize: settings.bodySize
                                selectByMouse: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: Math.max(2, ResponsiveHelper.h(4))
                            Label {
                                text: "Port"
                                color: settings.mutedText
                                font.pixelSize: settings.smallSize
                            }
                            TextField {
                                id: portField
                                objectName: "printerPortField"
                                Layout.fillWidth: true
                                text: "9100"
                                inputMethodHints: Qt.ImhDigitsOnly
                                font.pixelSize: settings.bodySize
                                selectByMouse: true
                            }
                        }
                    }

                    Label {
                        objectName: "defaultPrinterLabel"
                        Layout.fillWidth: true
                        visible: controller.savedPrinterDisplay !== ""
                        text: "Imprimante par défaut: " + controller.savedPrinterDisplay
                        color: settings.okGreen
                        font.pixelSize: settings.bodySize
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }

                    ActionButton {
                        objectName: "connectPrinterButton"
                        Layout.fillWidth: true
                        Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
                        tint: settings.blue
                        iconSource: "qrc:/Velmo/assets/icons/link-white.svg"
                        busy: controller.printerBusy
                        enabled: !controller.printerBusy
                        text: controller.printerBusy ? "Connexion..." : "Connecter Imprimante"
                        onClicked: controller.connectToPrinter(addressField.text, portField.text)
                    }
                }

                // ---- Scanner ----------------------------------------------
                Card {
                    id: scannerCard
                    objectName: "scannerCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: "Scanner Code-Barres"
                    iconSource: "qrc:/Velmo/assets/icons/scanner-white.svg"

                    StatusRow {
                        Layout.fillWidth: true
                        status: controller.scannerStatus
                        statusObjectName: "scannerStatus"
                    }

                    Heading {
                        objectName: "detectedScannersHeading"
                        visible: controller.detectedScanners.length > 0
                        text: "Périphériques détectés:"
                    }
                    Rectangle {
                        objectName: "scannerListFrame"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(170, ResponsiveHelper.h(280))
                        visible: controller.detectedScanners.length > 0
                        color: "transparent"
                        border.color: "#555555"
                        border.width: 1
                        radius: Math.max(4, ResponsiveHelper.r(8))

                        ListView {
                            id: scannerList
                            objectName: "scannerList"
                            anchors.fill: parent
                            anchors.margins: 1
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: controller.detectedScanners
                            ScrollBar.vertical: ScrollBar {
                                policy: scannerList.contentHeight > scannerList.height
                                        ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                            }

                            delegate: Rectangle {
                                id: scannerLine

                                required property string modelData
                                required property int index
                                readonly property bool selected: controller.selectedScanner === modelData
                                readonly property string subtitle: controller.scannerSubtitle(modelData)

                                objectName: "scannerLine:" + index
                                width: ListView.view.width
                                height: Math.max(52, lineContent.implicitHeight + ResponsiveHelper.h(20))
                                color: selected ? Qt.rgba(0.51, 0.78, 0.52, 0.28) : "transparent"

                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: 1
                                    color: "#333333"
                                }
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.top: parent.top
                                    anchors.bottom: parent.bottom
                                    width: 4
                                    visible: scannerLine.selected
                                    color: "#A5D6A7"
                                }
                                TapHandler {
                                    onTapped: controller.selectedScanner = scannerLine.modelData
                                }
                                RowLayout {
                                    id: lineContent
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.rightMargin: Math.max(12, ResponsiveHelper.w(20))
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 0
                                    RadioButton {
                                        objectName: "scannerRadio"
                                        checked: scannerLine.selected
                                        focusPolicy: Qt.NoFocus
                                        onClicked: controller.selectedScanner = scannerLine.modelData
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label {
                                            objectName: "scannerTitle"
                                            Layout.fillWidth: true
                                            text: controller.scannerTitle(scannerLine.modelData)
                                            color: settings.textColor
                                            font.pixelSize: settings.bodySize
                                            elide: Text.ElideRight
                                        }
                                        Label {
                                            objectName: "scannerSubtitle"
                                            Layout.fillWidth: true
                                            visible: text !== ""
                                            text: scannerLine.subtitle
                                            color: settings.mutedText
                                            font.pixelSize: settings.smallSize
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "defaultScannerLabel"
                        Layout.fillWidth: true
                        visible: controller.detectedScanners.length > 0 && controller.savedScanner !== ""
                        text: "Scanner par défaut: "
                              + controller.scannerTitle(controller.savedScanner)
                        color: settings.okGreen
                        font.pixelSize: settings.bodySize
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
                        spacing: Math.max(10, ResponsiveHelper.w(18))
                        ActionButton {
                            objectName: "connectScannerButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: settings.blue
                            iconSource: "qrc:/Velmo/assets/icons/link-white.svg"
                            busy: controller.scannerBusy
                            enabled: !controller.scannerBusy
                            text: controller.scannerBusy ? "Connexion..." : "Connecter"
                            onClicked: controller.connectToScanner()
                        }
                        ActionButton {
                            objectName: "testScannerButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: settings.green
                            iconSource: "qrc:/Velmo/assets/icons/scanner-white.svg"
                            enabled: controller.savedScanner !== "" && !controller.scannerBusy
                            text: "Tester"
                            onClicked: controller.testSelectedDevice()
                        }
                    }
                    // While the test waits: the scanner's test code, to
                    // check the way a code goes without one at hand.
                    ActionButton {
                        objectName: "simulateScanButton"
                        Layout.fillWidth: true
                        visible: controller.scannerTesting
                        tint: "#546E7A"
                        iconSource: "qrc:/Velmo/assets/icons/barcode-scan-white.svg"
                        text: "Simuler un scan"
                        onClicked: controller.simulateScan()
                    }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: settings.wide ? 2 : 1
                columnSpacing: settings.gap
                rowSpacing: settings.gap

                // ---- Pairing code -----------------------------------------
                Card {
                    id: pairingCard
                    objectName: "pairingCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: "Code d'appairage"
                    iconSource: "qrc:/Velmo/assets/icons/lan-white.svg"

                    Label {
                        Layout.fillWidth: true
                        text: "Sur l'appareil du personnel (cuisine, gérant, administration), "
                              + "saisissez ce code dans l'écran de configuration réseau. "
                              + "Valable 2 minutes, pour un seul appareil."
                        color: settings.mutedText
                        font.pixelSize: settings.bodySize
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        objectName: "pairingCodeBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: codeColumn.implicitHeight + 2 * settings.gap * 0.6
                        visible: pairing.code !== ""
                        radius: Math.max(6, ResponsiveHelper.r(12))
                        color: "#0D2137"
                        border.color: "#1E88E5"
                        border.width: 2

                        ColumnLayout {
                            id: codeColumn
                            anchors.centerIn: parent
                            width: parent.width - 2 * settings.gap * 0.6
                            spacing: Math.max(4, ResponsiveHelper.h(8))
                            Label {
                                objectName: "pairingCodeText"
                                Layout.alignment: Qt.AlignHCenter
                                text: pairing.code
                                color: settings.textColor
                                font.family: "monospace"
                                font.pixelSize: Math.max(40, ResponsiveHelper.sp(76))
                                font.weight: Font.Bold
                                font.letterSpacing: Math.max(2, ResponsiveHelper.w(6))
                            }
                            Label {
                                objectName: "pairingCountdown"
                                Layout.alignment: Qt.AlignHCenter
                                text: "Expire dans " + pairing.countdown
                                color: pairing.secondsLeft <= 20 ? "#FFA726" : "#90CAF9"
                                font.pixelSize: settings.headingSize
                                font.weight: Font.DemiBold
                            }
                            // The time left, as a bar that shortens.
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.max(4, ResponsiveHelper.h(8))
                                radius: height / 2
                                color: "#24384F"
                                Rectangle {
                                    objectName: "pairingTimeBar"
                                    width: parent.width * Math.min(1, pairing.secondsLeft / 120)
                                    height: parent.height
                                    radius: height / 2
                                    color: pairing.secondsLeft <= 20 ? "#FFA726" : "#64B5F6"
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "pairingExpired"
                        Layout.fillWidth: true
                        visible: pairing.expired && pairing.code === ""
                        text: "Le code a expiré : créez-en un autre si besoin."
                        color: "#FFA726"
                        font.pixelSize: settings.bodySize
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "pairingError"
                        Layout.fillWidth: true
                        visible: pairing.error !== ""
                        text: pairing.error
                        color: "#EF5350"
                        font.pixelSize: settings.bodySize
                        wrapMode: Text.Wrap
                    }
                    ActionButton {
                        objectName: "pairingCodeButton"
                        Layout.fillWidth: true
                        Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
                        tint: settings.blue
                        iconSource: "qrc:/Velmo/assets/icons/add-white.svg"
                        text: pairing.code !== "" ? "Nouveau code" : "Créer un code"
                        onClicked: pairing.make()
                    }
                }

                // ---- Maintenance PIN --------------------------------------
                Card {
                    id: pinCard
                    objectName: "maintenancePinCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: "Code PIN de maintenance"
                    iconSource: "qrc:/Velmo/assets/icons/lock-white.svg"

                    Label {
                        Layout.fillWidth: true
                        text: "Ce code à 6 chiffres ouvre cet écran (F12 ou cinq touches dans "
                              + "le coin). Cinq codes faux verrouillent le clavier 5 minutes."
                        color: settings.mutedText
                        font.pixelSize: settings.bodySize
                        wrapMode: Text.Wrap
                    }
                    ActionButton {
                        objectName: "changePinButton"
                        Layout.fillWidth: true
                        Layout.topMargin: Math.max(4, ResponsiveHelper.h(8))
                        tint: "#546E7A"
                        iconSource: "qrc:/Velmo/assets/icons/lock-white.svg"
                        text: "Changer le code PIN"
                        onClicked: settings.openChangePin()
                    }
                }
            }

            // ---- Instructions ---------------------------------------------
            Rectangle {
                objectName: "hardwareInstructions"
                Layout.fillWidth: true
                implicitHeight: instructions.implicitHeight + 2 * Math.max(12, ResponsiveHelper.h(24))
                color: "#17212B"
                border.color: "#2A3A4A"
                radius: Math.max(8, ResponsiveHelper.r(16))

                ColumnLayout {
                    id: instructions
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: Math.max(14, ResponsiveHelper.w(28))
                    spacing: Math.max(4, ResponsiveHelper.h(8))
                    Label {
                        text: "Instructions:"
                        color: settings.textColor
                        font.pixelSize: settings.headingSize
                        font.weight: Font.Bold
                    }
                    Label {
                        objectName: "hardwareInstructionsText"
                        Layout.fillWidth: true
                        text: "• Sélectionnez un périphérique dans la liste\n"
                              + "• Cliquez \"Connecter\" pour le configurer par défaut\n"
                              + "• Utilisez \"Tester\" pour vérifier le fonctionnement\n"
                              + "• Pour imprimante réseau: entrez IP manuellement"
                        color: "#D0D7DE"
                        font.pixelSize: settings.bodySize
                        lineHeight: 1.25
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
