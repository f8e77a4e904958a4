import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The kitchen display: the kiosk's open orders in three columns by status
// ("En attente", "En préparation", "Prêt"), oldest first, with the buttons
// that move an order along. The title bar holds the kiosk filter, the
// network setup, refresh, the new-order chime's mute and sign-out, and says
// when the orders are this device's own. The board never claims what it
// cannot see: a spinner while the first list is read, "Borne injoignable —
// commandes inconnues" when it could not be, and a banner across the board,
// readable from a distance, while the list shown may be out of date. Cards
// whose change is still being sent say so. After "Servie" or "Annuler" a
// bar in the title bar offers the undo for a few seconds. The orders, the pending changes,
// the filter and the chime live in KitchenDisplayController; this page lays
// them out. "Ruptures" opens the menu's products by category, each with a
// switch that marks it sold out on the kiosk or available again
// (KitchenStockController). "Rappel" lists the last served or cancelled
// orders and brings one back to ready; "Poste" chooses the categories whose
// lines this screen shows. French only, laid out left to right in every
// language.
//
// A rush: with more than a few orders the cards turn compact, and a column
// with more cards than one lane holds takes more lanes (narrower columns
// give theirs up), so that a full HD board shows a dozen orders and more
// without scrolling; each column's cards scroll under its header, never
// over it. A bump bar (any keyboard) works the board while it has the
// focus: 1 to 9 pick the n-th card in reading order (pending, then
// preparing, then ready, oldest first in each), the arrows move the pick
// along that order, Enter moves the picked order one step on, R brings the
// last served order back to ready, "?" or "Touches" shows the keys.
// "Totaux" shows the all-day counts of the orders still to make.
Rectangle {
    id: screen

    property string path
    property Router router
    readonly property alias controller: controller
    readonly property alias cancelDialog: cancelDialog
    readonly property alias filterMenu: filterMenu
    readonly property alias messageBar: messageBar
    readonly property alias undoBar: undoBar
    readonly property alias stock: stock
    readonly property alias stockDialog: stockDialog
    readonly property alias recallDialog: recallDialog
    readonly property alias stationDialog: stationDialog
    readonly property bool networkSetupShown: setupLoader.active
    readonly property alias keysLegend: keysLegend
    readonly property alias allDayPanel: allDayPanel
    // The bump bar's pick: the id of the picked card, "" for none.
    property string pickedId: ""

    readonly property real gap: Math.max(10, ResponsiveHelper.w(16))
    readonly property real titleBarHeight: Math.max(60, ResponsiveHelper.h(84))
    readonly property real titleSize: Math.max(20, ResponsiveHelper.sp(30))
    readonly property real headerSize: Math.max(20, ResponsiveHelper.sp(26))
    readonly property real cardTextSize: Math.max(20, ResponsiveHelper.sp(24))
    readonly property real buttonHeight: Math.max(56, ResponsiveHelper.h(68))
    // A rush: compact cards.
    readonly property bool compact: controller.shownCount > 6
    readonly property real boardTextSize: compact ? Math.max(17, ResponsiveHelper.sp(20))
                                                  : cardTextSize
    readonly property real boardButtonHeight: compact ? Math.max(44, ResponsiveHelper.h(50))
                                                      : buttonHeight
    readonly property real boardPadding: compact ? Math.max(8, ResponsiveHelper.w(10))
                                                 : Math.max(12, ResponsiveHelper.w(18))
    // Read from across the kitchen: about 44 px on a full HD screen.
    readonly property real alertSize: Math.max(30, ResponsiveHelper.sp(44))

    readonly property color pendingColor: "#DD6B20"
    readonly property color preparingColor: "#3182CE"
    readonly property color readyColor: AppTheme.success

    // Pushes the network setup as a full page; closed with true, the
    // screen connects again.
    function showNetworkSetup() {
        setupLoader.active = true
    }
    function closeNetworkSetup(result) {
        // Deferred: the page asking to close is the one being removed.
        Qt.callLater(() => {
            setupLoader.active = false
            screen.forceActiveFocus()
            if (result)
                controller.open()
        })
    }
    // "1 modification en attente d'envoi", "2 modifications ...".
    function pendingText(count) {
        return count === 1 ? "1 modification en attente d'envoi"
                           : count + " modifications en attente d'envoi"
    }
    function askCancel(orderId, displayNumber) {
        cancelDialog.orderId = orderId
        cancelDialog.displayNumber = displayNumber
        cancelDialog.open()
    }
    // The lanes of the three columns: one each, and each lane left to the
    // column whose cards overflow their lanes the most.
    function lanesFor(counts, totalLanes, perLane) {
        const lanes = [1, 1, 1]
        for (let extra = totalLanes - 3; extra > 0; --extra) {
            let best = -1
            for (let i = 0; i < 3; ++i) {
                if (counts[i] > lanes[i] * perLane
                        && (best < 0 || counts[i] / lanes[i] > counts[best] / lanes[best]))
                    best = i
            }
            if (best < 0)
                break
            ++lanes[best]
        }
        return lanes
    }
    // The ids of the cards in reading order.
    function boardOrder() {
        const ids = []
        for (const model of [controller.pendingOrders, controller.preparingOrders,
                             controller.readyOrders])
            for (let i = 0; i < model.count; ++i)
                ids.push(model.get(i).id)
        return ids
    }
    function movePick(step) {
        const ids = boardOrder()
        if (ids.length === 0)
            return
        const at = ids.indexOf(pickedId)
        pickedId = at < 0 ? ids[step > 0 ? 0 : ids.length - 1]
                          : ids[Math.max(0, Math.min(ids.length - 1, at + step))]
    }
    // The bump bar: true when the key was one of its own.
    function bumpKey(key, text) {
        // A French keyboard's digit row without Shift counts as its digits.
        const azerty = text.length === 1 ? "&é\"'(-è_ç".indexOf(text) : -1
        if ((key >= Qt.Key_1 && key <= Qt.Key_9) || azerty >= 0) {
            const ids = boardOrder()
            const n = azerty >= 0 ? azerty : key - Qt.Key_1
            if (n < ids.length)
                pickedId = ids[n]
        } else if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            if (pickedId !== "")
                controller.advanceOrder(pickedId)
        } else if (key === Qt.Key_R) {
            controller.recallLastServed()
        } else if (key === Qt.Key_Up || key === Qt.Key_Left) {
            movePick(-1)
        } else if (key === Qt.Key_Down || key === Qt.Key_Right) {
            movePick(1)
        } else if (text === "?" || key === Qt.Key_Question) {
            keysLegend.visible = !keysLegend.visible
        } else if (key === Qt.Key_Escape && keysLegend.visible) {
            keysLegend.visible = false
        } else {
            return false
        }
        return true
    }
    function signOut() {
        session.signOut()
        if (screen.router)
            screen.router.go("/login")
    }

    objectName: "kitchenDisplayScreen"
    color: "#EDF2F7"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary
    focus: true
    // Keys the page's controls leave come here; none while the network
    // setup is over the board (its fields take digits and Enter).
    Keys.onPressed: event => {
        if (!setupLoader.active && !controller.loading)
            event.accepted = screen.bumpKey(event.key, event.text)
    }

    // The board reads whatever it can at once; a device without a kiosk
    // address also gets the network setup over it.
    Component.onCompleted: {
        forceActiveFocus()
        controller.open()
        if (HttpClientService.kioskIp === "")
            showNetworkSetup()
    }

    KitchenDisplayController {
        id: controller

        onNotice: (message, ok) => messageBar.show(message, ok ? "success" : "error")
    }
    SessionController {
        id: session
    }
    KitchenStockController {
        id: stock

        onNotice: (message, ok) => {
            // Said in the list too: the message bar lies under the dialog.
            stockDialog.message = message
            stockDialog.messageOk = ok
            messageBar.show(message, ok ? "success" : "error")
        }
    }

    // An icon button of the title bar, with its tooltip.
    component TitleButton: ToolButton {
        id: button

        property url iconSource
        property string tip

        implicitWidth: screen.titleBarHeight
        implicitHeight: screen.titleBarHeight
        Material.foreground: AppTheme.titleBarForeground
        ToolTip.visible: tip !== "" && hovered
        ToolTip.text: tip
        ToolTip.delay: 500
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: Math.round(screen.titleBarHeight * 0.5)
                height: width
                source: button.iconSource
                sourceSize: Qt.size(96, 96)
                fillMode: Image.PreserveAspectFit
            }
        }
    }

    // A word in the title bar (the cooks look for words), lit while on.
    component TextTitleButton: ToolButton {
        implicitHeight: screen.titleBarHeight
        leftPadding: screen.gap
        rightPadding: screen.gap
        checkable: false
        font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
        font.bold: true
        font.capitalization: Font.MixedCase
        contentItem: Label {
            text: parent.text
            font: parent.font
            color: AppTheme.titleBarForeground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: AppTheme.titleBarForeground
            opacity: parent.checked ? 0.2 : parent.down ? 0.1 : 0
        }
    }

    // One status column: its header in the status colour with the number
    // of orders, and its cards on a pale tint of that colour.
    component OrderColumn: Rectangle {
        id: column

        required property string status
        required property string title
        required property color accent
        required property var orders
        // Cards side by side.
        property int lanes: 1

        objectName: "kitchenColumn:" + status
        radius: 12
        color: Qt.rgba(accent.r, accent.g, accent.b, 0.10)
        clip: true

        Rectangle {
            id: header

            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.max(52, ResponsiveHelper.h(68))
            radius: column.radius
            color: column.accent

            // Square lower corners.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
            Label {
                objectName: "kitchenColumnTitle:" + column.status
                anchors.centerIn: parent
                width: parent.width - 2 * screen.gap
                horizontalAlignment: Text.AlignHCenter
                text: column.title + " (" + column.orders.count + ")"
                color: AppTheme.white
                font.pixelSize: screen.headerSize
                font.bold: true
                elide: Text.ElideRight
            }
        }
        // Clipped: scrolled cards pass under the header, not over it.
        Flickable {
            id: list

            objectName: "kitchenColumnList:" + column.status
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            clip: true
            contentWidth: width
            contentHeight: flow.height + 2 * screen.gap
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { width: 10 }

            // Oldest first, in reading order across the lanes.
            Flow {
                id: flow

                x: screen.gap
                y: screen.gap
                width: list.width - 2 * screen.gap
                spacing: screen.gap

                Repeater {
                    model: column.orders

                    delegate: KitchenOrderCard {
                        width: (flow.width - (column.lanes - 1) * flow.spacing) / column.lanes
                        textSize: screen.boardTextSize
                        buttonHeight: screen.boardButtonHeight
                        padding: screen.boardPadding
                        picked: record.id === screen.pickedId
                        onStatusRequested: (orderId, status) => controller.updateOrderStatus(orderId, status)
                        onLineToggled: (orderId, lineId, done) => controller.setLineDone(orderId, lineId, done)
                        onReprintRequested: orderId => controller.reprint(orderId)
                        onCancelRequested: (orderId, displayNumber) => screen.askCancel(orderId, displayNumber)
                    }
                }
            }
        }
        Label {
            objectName: "kitchenColumnEmpty:" + column.status
            anchors.centerIn: parent
            visible: column.orders.count === 0
            text: "Aucune commande"
            color: AppTheme.grey
            font.pixelSize: screen.headerSize * 0.85
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: screen.titleBarHeight
            color: AppTheme.titleBarBackground

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: screen.gap * 1.5
                anchors.rightMargin: screen.gap
                spacing: Math.max(4, screen.gap / 2)

                Label {
                    objectName: "titleText"
                    text: "Écran Cuisine (KDS)"
                    color: AppTheme.titleBarForeground
                    font.pixelSize: screen.titleSize
                    font.weight: AppTheme.titleBarTextWeight
                }
                Label {
                    objectName: "filterText"
                    Layout.leftMargin: screen.gap
                    Layout.maximumWidth: ResponsiveHelper.w(260)
                    visible: text !== ""
                    text: controller.kioskFilter !== "" ? "· Borne " + controller.kioskFilter : ""
                    color: AppTheme.titleBarForeground
                    font.pixelSize: screen.titleSize * 0.7
                    elide: Text.ElideRight
                }
                // The undo of the last "Servie" or "Annuler", for a few
                // seconds, in the bar where it covers no card.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Rectangle {
                        id: undoBar

                        readonly property bool shown: controller.undoAvailable

                        objectName: "undoBar"
                        anchors.centerIn: parent
                        visible: shown
                        width: Math.min(parent.width, undoRow.implicitWidth + 1.5 * screen.gap)
                        height: parent.height - Math.max(8, screen.gap)
                        radius: 10
                        color: AppTheme.slate

                        RowLayout {
                            id: undoRow

                            anchors.fill: parent
                            anchors.leftMargin: screen.gap
                            anchors.rightMargin: screen.gap / 2
                            spacing: screen.gap

                            Label {
                                objectName: "undoText"
                                Layout.fillWidth: true
                                text: controller.undoText
                                color: AppTheme.white
                                font.pixelSize: screen.cardTextSize
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Button {
                                id: undoButton

                                objectName: "undoButton"
                                Layout.preferredHeight: undoBar.height - Math.max(8, screen.gap / 2)
                                Layout.minimumWidth: implicitWidth
                                leftPadding: screen.gap
                                rightPadding: screen.gap
                                topInset: 0
                                bottomInset: 0
                                text: "Annuler l'action"
                                font.pixelSize: screen.cardTextSize
                                font.bold: true
                                font.capitalization: Font.MixedCase
                                contentItem: Label {
                                    text: undoButton.text
                                    font: undoButton.font
                                    color: AppTheme.slate
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: undoButton.down ? "#CBD5E0" : AppTheme.white
                                }
                                onClicked: controller.undo()
                            }
                        }
                    }
                }
                // This device's own orders, not a kiosk's: on a white plate,
                // readable on the red bar.
                Rectangle {
                    objectName: "localDataLabel"
                    visible: controller.localData
                    Layout.rightMargin: screen.gap
                    implicitWidth: localDataText.implicitWidth + 2 * screen.gap
                    implicitHeight: localDataText.implicitHeight + screen.gap
                    radius: height / 2
                    color: "#F4F5F7"

                    Label {
                        id: localDataText

                        objectName: "localDataText"
                        anchors.centerIn: parent
                        text: "Données de cet appareil"
                        color: AppTheme.slate
                        font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
                        font.bold: true
                    }
                }
                Label {
                    objectName: "staffUser"
                    text: session.username
                    color: AppTheme.titleBarForeground
                    opacity: 0.85
                    font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                    elide: Text.ElideRight
                    Layout.maximumWidth: ResponsiveHelper.w(240)
                    Layout.rightMargin: screen.gap
                }
                TextTitleButton {
                    objectName: "keysButton"
                    text: "Touches"
                    checked: keysLegend.visible
                    onClicked: keysLegend.visible = !keysLegend.visible
                }
                TextTitleButton {
                    objectName: "allDayButton"
                    text: "Totaux"
                    checked: allDayPanel.visible
                    onClicked: allDayPanel.visible = !allDayPanel.visible
                }
                // This screen's station: the categories whose lines it shows.
                ToolButton {
                    objectName: "stationButton"
                    implicitHeight: screen.titleBarHeight
                    leftPadding: screen.gap
                    rightPadding: screen.gap
                    text: "Poste"
                    font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.titleBarForeground
                    onClicked: {
                        controller.loadStationChoices()
                        stationDialog.open()
                    }
                }
                // The last served or cancelled orders, to bring one back.
                ToolButton {
                    objectName: "recallButton"
                    implicitHeight: screen.titleBarHeight
                    leftPadding: screen.gap
                    rightPadding: screen.gap
                    text: "Rappel"
                    font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.titleBarForeground
                    onClicked: {
                        controller.loadRecall()
                        recallDialog.open()
                    }
                }
                // The sold-out switches: a word rather than an icon, the
                // cooks look for it.
                ToolButton {
                    id: stockButton

                    objectName: "stockButton"
                    implicitHeight: screen.titleBarHeight
                    leftPadding: screen.gap
                    rightPadding: screen.gap
                    text: "Ruptures"
                    font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppTheme.titleBarForeground
                    onClicked: {
                        stockDialog.message = ""
                        stock.load()
                        stockDialog.open()
                    }
                }
                TitleButton {
                    id: filterButton

                    objectName: "filterButton"
                    iconSource: "qrc:/Velmo/assets/icons/filter-white.svg"
                    tip: "Filtrer par borne"
                    onClicked: filterMenu.open()

                    Menu {
                        id: filterMenu

                        objectName: "filterMenu"
                        // Under the button, its right edge on the button's.
                        x: filterButton.width - width
                        y: filterButton.height
                        width: Math.max(320, ResponsiveHelper.w(380))
                        font.pixelSize: Math.max(16, ResponsiveHelper.sp(22))

                        MenuItem {
                            objectName: "filterEntry:all"
                            text: "Toutes les bornes"
                            checkable: true
                            checked: controller.kioskFilter === ""
                            implicitHeight: Math.max(48, ResponsiveHelper.h(60))
                            onTriggered: controller.kioskFilter = ""
                        }
                        Instantiator {
                            model: controller.kioskIds

                            delegate: MenuItem {
                                required property string modelData

                                objectName: "filterEntry:" + modelData
                                text: "Borne " + modelData
                                checkable: true
                                checked: controller.kioskFilter === modelData
                                implicitHeight: Math.max(48, ResponsiveHelper.h(60))
                                onTriggered: controller.kioskFilter = modelData
                            }
                            onObjectAdded: (index, entry) => filterMenu.insertItem(index + 1, entry)
                            onObjectRemoved: (index, entry) => filterMenu.removeItem(entry)
                        }
                    }
                }
                TitleButton {
                    objectName: "networkButton"
                    iconSource: "qrc:/Velmo/assets/icons/lan-white.svg"
                    tip: "Configuration réseau"
                    onClicked: screen.showNetworkSetup()
                }
                TitleButton {
                    objectName: "refreshButton"
                    iconSource: "qrc:/Velmo/assets/icons/refresh-white.svg"
                    onClicked: controller.refresh()
                }
                TitleButton {
                    objectName: "muteButton"
                    iconSource: controller.muted ? "qrc:/Velmo/assets/icons/volume-off-white.svg"
                                                 : "qrc:/Velmo/assets/icons/volume-on-white.svg"
                    tip: controller.muted ? "Activer le son" : "Couper le son"
                    onClicked: controller.muted = !controller.muted
                }
                TitleButton {
                    objectName: "signOutButton"
                    iconSource: "qrc:/Velmo/assets/icons/logout-white.svg"
                    tip: "Déconnexion"
                    onClicked: screen.signOut()
                }

            }
        }

        // The list shown may be out of date: across the whole board, in
        // large bold text, until the next good read.
        Rectangle {
            objectName: "staleBanner"
            Layout.fillWidth: true
            Layout.preferredHeight: staleColumn.implicitHeight + screen.gap * 1.5
            visible: controller.stale
            // Warning yellow under the red bar, dark text: read from afar.
            color: "#F6C026"

            Column {
                id: staleColumn

                anchors.centerIn: parent
                width: parent.width - 2 * screen.gap
                spacing: Math.max(2, screen.gap / 4)

                Label {
                    objectName: "staleBannerText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Borne injoignable — dernière mise à jour "
                          + Qt.formatTime(controller.lastUpdate, "HH:mm:ss")
                    color: "#1A202C"
                    font.pixelSize: screen.alertSize
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "staleBannerPending"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: controller.pendingChangeCount > 0
                    text: screen.pendingText(controller.pendingChangeCount)
                    color: "#1A202C"
                    font.pixelSize: screen.alertSize * 0.6
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
        }

        Item {
            objectName: "kitchenBody"
            Layout.fillWidth: true
            Layout.fillHeight: true

            SpinnerRing {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                width: Math.max(48, ResponsiveHelper.h(72))
                height: width
                visible: controller.loading
                color: AppTheme.primary
                strokeWidth: 5
            }
            // No list could be read: the orders are unknown, not absent.
            ColumnLayout {
                objectName: "unknownOrders"
                anchors.centerIn: parent
                width: parent.width - 4 * screen.gap
                visible: !controller.loading && controller.unknown
                spacing: screen.gap * 1.5

                Label {
                    objectName: "unknownOrdersText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Borne injoignable — commandes inconnues"
                    color: AppTheme.red
                    font.pixelSize: screen.alertSize * 1.2
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "unknownOrdersHint"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Les commandes s'afficheront dès que la borne répondra."
                    color: AppTheme.slate
                    font.pixelSize: screen.titleSize
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "unknownOrdersPending"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    visible: controller.pendingChangeCount > 0
                    text: screen.pendingText(controller.pendingChangeCount)
                    color: AppTheme.slate
                    font.pixelSize: screen.titleSize
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
            ColumnLayout {
                objectName: "emptyOrders"
                anchors.centerIn: parent
                visible: !controller.loading && !controller.unknown && controller.shownCount === 0
                spacing: screen.gap * 1.5

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: Math.max(120, ResponsiveHelper.h(180))
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: "#CBD5E0"

                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.6
                        height: width
                        source: "qrc:/Velmo/assets/icons/restaurant.svg"
                        sourceSize: Qt.size(192, 192)
                        fillMode: Image.PreserveAspectFit
                    }
                }
                Label {
                    objectName: "emptyOrdersText"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Aucune commande en cours"
                    color: AppTheme.grey
                    font.pixelSize: screen.titleSize
                }
            }
            Row {
                id: columns

                // The narrowest a lane may be, and what one compact card
                // takes in height, about.
                readonly property real laneWidth: Math.max(280, ResponsiveHelper.w(300))
                readonly property real cardHeight: Math.max(200, ResponsiveHelper.h(270))
                readonly property int totalLanes: Math.max(3, Math.floor((width + spacing)
                                                                         / (laneWidth + spacing)))
                readonly property var lanes: screen.lanesFor(
                    [controller.pendingOrders.count, controller.preparingOrders.count,
                     controller.readyOrders.count],
                    totalLanes, Math.max(1, Math.floor(height / cardHeight)))
                readonly property real laneShare: (width - 2 * spacing)
                                                  / (lanes[0] + lanes[1] + lanes[2])

                objectName: "kitchenColumns"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: allDayPanel.visible ? allDayPanel.left : parent.right
                anchors.margins: screen.gap
                spacing: screen.gap
                visible: !controller.loading && !controller.unknown && controller.shownCount > 0

                OrderColumn {
                    lanes: columns.lanes[0]
                    width: columns.laneShare * lanes
                    height: columns.height
                    status: "pending"
                    title: "En attente"
                    accent: screen.pendingColor
                    orders: controller.pendingOrders
                }
                OrderColumn {
                    lanes: columns.lanes[1]
                    width: columns.laneShare * lanes
                    height: columns.height
                    status: "preparing"
                    title: "En préparation"
                    accent: screen.preparingColor
                    orders: controller.preparingOrders
                }
                OrderColumn {
                    lanes: columns.lanes[2]
                    width: columns.laneShare * lanes
                    height: columns.height
                    status: "ready"
                    title: "Prêt"
                    accent: screen.readyColor
                    orders: controller.readyOrders
                }
            }
            // What is still to make over the orders shown, beside the board.
            Rectangle {
                id: allDayPanel

                objectName: "allDayPanel"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.margins: screen.gap
                width: Math.max(280, ResponsiveHelper.w(340))
                visible: false
                radius: 12
                color: AppTheme.white
                border.color: "#CBD5E0"

                Label {
                    id: allDayTitle

                    objectName: "allDayTitle"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: screen.gap
                    text: "Totaux"
                    color: AppTheme.slate
                    font.pixelSize: screen.headerSize
                    font.bold: true
                }
                ListView {
                    objectName: "allDayList"
                    anchors.top: allDayTitle.bottom
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: screen.gap
                    clip: true
                    spacing: Math.max(4, screen.gap / 3)
                    model: controller.allDayCounts
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: Column {
                        id: countRow

                        required property var record
                        required property int index

                        width: ListView.view.width

                        // The options, over all lines, after the products.
                        Label {
                            objectName: "allDayOptionsTitle"
                            visible: countRow.record.option
                                     && (countRow.index === 0
                                         || !controller.allDayCounts.get(countRow.index - 1).option)
                            topPadding: screen.gap / 2
                            text: "Options"
                            color: AppTheme.grey
                            font.pixelSize: screen.cardTextSize * 0.85
                            font.bold: true
                        }
                        Label {
                            objectName: "allDayCount:" + countRow.record.id
                            width: parent.width
                            text: countRow.record.text
                            color: AppTheme.slate
                            font.pixelSize: countRow.record.option ? screen.cardTextSize * 0.9
                                                                   : screen.cardTextSize
                            font.bold: !countRow.record.option
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Label {
                    objectName: "allDayEmpty"
                    anchors.centerIn: parent
                    visible: controller.allDayCounts.count === 0
                    text: "Rien à préparer"
                    color: AppTheme.grey
                    font.pixelSize: screen.cardTextSize
                }
            }
            // The bump bar's keys, over the board until asked away.
            Rectangle {
                id: keysLegend

                objectName: "keysLegend"
                anchors.centerIn: parent
                width: legendColumn.implicitWidth + 3 * screen.gap
                height: legendColumn.implicitHeight + 3 * screen.gap
                visible: false
                z: 10
                radius: 12
                color: AppTheme.slate

                Column {
                    id: legendColumn

                    anchors.centerIn: parent
                    spacing: screen.gap / 2

                    Repeater {
                        model: ["Touches", "1 – 9 : choisir une commande",
                                "Flèches : déplacer le choix", "Entrée : étape suivante",
                                "R : rappeler la dernière servie", "? : afficher ou masquer"]

                        Label {
                            required property string modelData
                            required property int index

                            text: modelData
                            color: AppTheme.white
                            font.pixelSize: index === 0 ? screen.headerSize : screen.cardTextSize
                            font.bold: index === 0
                        }
                    }
                }
                TapHandler {
                    onTapped: keysLegend.visible = false
                }
            }
        }
    }

    MessageBar {
        id: messageBar
    }

    Dialog {
        id: cancelDialog

        property string orderId
        property string displayNumber

        objectName: "cancelDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 760, Math.max(660, ResponsiveHelper.w(820)))
        modal: true
        padding: Math.max(16, ResponsiveHelper.w(28))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        header: Label {
            objectName: "cancelDialogTitle"
            text: "Annuler la commande"
            padding: Math.max(16, ResponsiveHelper.w(28))
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: screen.headerSize
            font.bold: true
        }
        contentItem: Label {
            objectName: "cancelDialogText"
            text: "Voulez-vous vraiment annuler la commande N° " + cancelDialog.displayNumber + " ?"
            color: AppTheme.slate
            font.pixelSize: screen.cardTextSize
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: screen.gap

            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelNoButton"
                Layout.preferredHeight: screen.buttonHeight
                Layout.preferredWidth: Math.max(120, implicitWidth)
                Layout.bottomMargin: screen.gap
                text: "Non"
                flat: true
                font.pixelSize: screen.cardTextSize
                font.capitalization: Font.MixedCase
                onClicked: cancelDialog.close()
            }
            Button {
                objectName: "cancelYesButton"
                Layout.preferredHeight: screen.buttonHeight
                Layout.preferredWidth: Math.max(180, implicitWidth)
                Layout.rightMargin: screen.gap * 1.5
                Layout.bottomMargin: screen.gap
                text: "Oui, annuler"
                font.pixelSize: screen.cardTextSize
                font.bold: true
                font.capitalization: Font.MixedCase
                contentItem: Label {
                    text: parent.text
                    font: parent.font
                    color: AppTheme.white
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 10
                    color: parent.down ? Qt.darker(AppTheme.red, 1.2) : AppTheme.red
                }
                onClicked: {
                    const orderId = cancelDialog.orderId
                    cancelDialog.close()
                    controller.updateOrderStatus(orderId, "cancelled")
                }
            }
        }
    }

    // The menu's products by category, each with its switch: on, the kiosk
    // offers it; off, it is sold out and the kiosk hides it.
    // "Poste": the menu's categories, each with a check; the screen shows
    // the lines of the checked ones, every line when none is.
    Dialog {
        id: stationDialog

        objectName: "stationDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 640, Math.max(520, ResponsiveHelper.w(640)))
        height: parent ? parent.height * 0.75 : 700
        modal: true
        padding: Math.max(16, ResponsiveHelper.w(24))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        header: Label {
            objectName: "stationDialogTitle"
            text: "Poste : catégories affichées"
            padding: Math.max(16, ResponsiveHelper.w(24))
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: screen.headerSize
            font.bold: true
        }
        contentItem: ColumnLayout {
            spacing: screen.gap

            Label {
                objectName: "stationAll"
                Layout.fillWidth: true
                text: controller.stationCategories.length === 0 ? "Toutes les catégories"
                                                                : "Seulement les catégories cochées"
                color: AppTheme.grey
                font.pixelSize: screen.cardTextSize * 0.85
            }
            ListView {
                objectName: "stationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: controller.stationChoices
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { width: 10 }

                delegate: CheckBox {
                    required property var record

                    objectName: "stationCheck:" + record.id
                    width: ListView.view.width - 16
                    height: Math.max(56, screen.buttonHeight)
                    text: record.name
                    font.pixelSize: screen.cardTextSize
                    checked: record.checked
                    onToggled: {
                        const wanted = checked
                        checked = Qt.binding(() => record.checked)
                        controller.setStationCategory(record.id, wanted)
                    }
                }
            }
        }
    }

    // "Rappel": the last ten served or cancelled orders, newest first, each
    // with its number, time and lines; "Rappeler" brings it back to ready.
    Dialog {
        id: recallDialog

        objectName: "recallDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 760, Math.max(620, ResponsiveHelper.w(760)))
        height: parent ? parent.height * 0.85 : 800
        modal: true
        padding: Math.max(16, ResponsiveHelper.w(24))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        header: Label {
            objectName: "recallDialogTitle"
            text: "Rappel"
            padding: Math.max(16, ResponsiveHelper.w(24))
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: screen.headerSize
            font.bold: true
        }
        contentItem: ListView {
            objectName: "recallList"
            clip: true
            spacing: screen.gap
            model: controller.recallOrders
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { width: 10 }

            Label {
                objectName: "recallEmpty"
                anchors.centerIn: parent
                visible: !controller.recallLoading && controller.recallOrders.count === 0
                text: "Aucune commande servie ou annulée"
                color: AppTheme.grey
                font.pixelSize: screen.cardTextSize
            }

            delegate: RowLayout {
                id: recallEntry

                required property var record

                objectName: "recallEntry:" + record.id
                width: ListView.view.width - 16
                spacing: screen.gap

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        objectName: "recallTitle"
                        Layout.fillWidth: true
                        text: "N° " + recallEntry.record.displayNumber + " · "
                              + recallEntry.record.time + " · " + recallEntry.record.statusText
                        color: AppTheme.slate
                        font.pixelSize: screen.cardTextSize
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "recallLines"
                        Layout.fillWidth: true
                        text: recallEntry.record.items.map(item => item.quantity + "× " + item.name)
                                                      .join(", ")
                        color: AppTheme.grey
                        font.pixelSize: screen.cardTextSize * 0.85
                        wrapMode: Text.Wrap
                    }
                }
                Button {
                    id: recallOrderButton

                    objectName: "recallOrderButton"
                    Layout.preferredHeight: screen.buttonHeight
                    Layout.minimumWidth: implicitWidth
                    text: "Rappeler"
                    font.pixelSize: screen.cardTextSize * 0.9
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    contentItem: Label {
                        text: recallOrderButton.text
                        font: recallOrderButton.font
                        color: AppTheme.white
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 10
                        color: recallOrderButton.down ? Qt.darker(AppTheme.primary, 1.2)
                                                      : AppTheme.primary
                    }
                    onClicked: {
                        controller.recall(recallEntry.record.id)
                        recallDialog.close()
                    }
                }
            }
        }
    }
    Dialog {
        id: stockDialog

        // What became of the last switch.
        property string message
        property bool messageOk: true

        objectName: "stockDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 760, Math.max(620, ResponsiveHelper.w(760)))
        height: parent ? parent.height * 0.85 : 800
        modal: true
        padding: Math.max(16, ResponsiveHelper.w(24))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        header: Label {
            objectName: "stockDialogTitle"
            text: "Ruptures de stock"
            padding: Math.max(16, ResponsiveHelper.w(24))
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: screen.headerSize
            font.bold: true
        }
        contentItem: ColumnLayout {
            spacing: screen.gap

            Label {
                objectName: "stockMessage"
                Layout.fillWidth: true
                visible: stockDialog.message !== ""
                text: stockDialog.message
                color: stockDialog.messageOk ? AppTheme.success : AppTheme.red
                font.pixelSize: screen.cardTextSize * 0.9
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "stockUnreachable"
                Layout.fillWidth: true
                visible: stock.unreachable && !stock.loading
                text: stock.products.count > 0 ? "Borne injoignable — liste peut-être pas à jour"
                                               : "Borne injoignable — produits inconnus"
                color: AppTheme.red
                font.pixelSize: screen.cardTextSize
                font.bold: true
                wrapMode: Text.Wrap
            }
            ListView {
                id: stockList

                objectName: "stockList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: stock.products
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { width: 10 }

                SpinnerRing {
                    objectName: "stockLoading"
                    anchors.centerIn: parent
                    width: Math.max(48, ResponsiveHelper.h(64))
                    height: width
                    visible: stock.loading && stock.products.count === 0
                    color: AppTheme.primary
                    strokeWidth: 5
                }

                delegate: ColumnLayout {
                    id: entry

                    required property var record

                    width: ListView.view.width - 16
                    spacing: 0

                    Label {
                        objectName: "stockCategory:" + entry.record.categoryName
                        Layout.fillWidth: true
                        Layout.topMargin: screen.gap
                        visible: entry.record.firstOfCategory === true
                        text: entry.record.categoryName
                        color: AppTheme.grey
                        font.pixelSize: screen.cardTextSize * 0.85
                        font.bold: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(56, screen.buttonHeight)
                        spacing: screen.gap

                        Label {
                            objectName: "stockName:" + entry.record.id
                            Layout.fillWidth: true
                            text: entry.record.name
                            color: AppTheme.slate
                            font.pixelSize: screen.cardTextSize
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "stockState:" + entry.record.id
                            text: entry.record.available ? "Disponible" : "Épuisé"
                            color: entry.record.available ? AppTheme.success : AppTheme.red
                            font.pixelSize: screen.cardTextSize * 0.85
                            font.bold: !entry.record.available
                        }
                        Switch {
                            objectName: "stockSwitch:" + entry.record.id
                            checked: entry.record.available
                            enabled: entry.record.sending !== true
                            // The controller's record says what is shown.
                            onToggled: {
                                const wanted = checked
                                checked = Qt.binding(() => entry.record.available)
                                stock.setAvailable(entry.record.id, wanted)
                            }
                        }
                    }
                }
            }
        }
        footer: RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "stockCloseButton"
                Layout.preferredHeight: screen.buttonHeight
                Layout.preferredWidth: Math.max(140, implicitWidth)
                Layout.rightMargin: screen.gap * 1.5
                Layout.bottomMargin: screen.gap
                text: "Fermer"
                flat: true
                font.pixelSize: screen.cardTextSize
                font.capitalization: Font.MixedCase
                onClicked: stockDialog.close()
            }
        }
    }

    // The network setup as a full page over the screen, with a way back.
    Loader {
        id: setupLoader

        objectName: "networkSetupPage"
        anchors.fill: parent
        z: 2000
        active: false

        sourceComponent: Item {
            NetworkSetupScreen {
                anchors.fill: parent
                onFinished: result => screen.closeNetworkSetup(result)
            }
            ToolButton {
                objectName: "networkSetupBackButton"
                width: Math.max(56, ResponsiveHelper.h(80))
                height: width
                Material.foreground: AppTheme.titleBarForeground
                ToolTip.visible: hovered
                ToolTip.text: "Retour"
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: Math.round(parent.height * 0.5)
                        height: width
                        source: "qrc:/Velmo/assets/icons/arrow-back-white.svg"
                        sourceSize: Qt.size(96, 96)
                        fillMode: Image.PreserveAspectFit
                    }
                }
                onClicked: screen.closeNetworkSetup(false)
            }
        }
    }
}
