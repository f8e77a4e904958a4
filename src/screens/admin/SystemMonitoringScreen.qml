import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The administration's monitoring section: the kiosk's figures of today
// as every staff screen labels them (each status counted, cancelled orders
// apart), the cloud synchronisation (rows waiting, rows set aside with their
// order and reason, "Renvoyer" to send them again) and the 20 newest orders,
// from the kiosk (or, on a device never given one, from this device's
// database), read when the section opens and by the refresh button. Nothing
// read shows "—", never a 0. French only.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real bodySize: Math.max(13, ResponsiveHelper.sp(16))
    readonly property color blue: "#3182CE"
    readonly property color green: AppTheme.success
    readonly property color orange: AppTheme.warning
    readonly property color purple: "#805AD5"
    readonly property color red: AppTheme.red
    readonly property color amber: "#D69E2E"
    readonly property color cancelledColor: "#9B2C2C"

    // A read of the kiosk ended: whether it answered.
    signal kioskRead(bool reached)

    function statusColor(status) {
        return status === "pending" ? page.orange
             : status === "preparing" ? page.blue
             : status === "ready" ? page.green
             : status === "cancelled" ? page.cancelledColor : AppTheme.grey
    }
    function figure(key) {
        const figures = controller.figures
        for (let i = 0; i < figures.length; ++i) {
            if (figures[i].key === key)
                return figures[i]
        }
        return { key: key, title: "", value: "—" }
    }

    objectName: "systemMonitoringScreen"
    color: "#F7FAFC"

    // Once the frame holds the section, so that it hears the first read.
    Component.onCompleted: Qt.callLater(controller.refresh)

    SystemMonitoringController {
        id: controller

        onKioskRead: reached => page.kioskRead(reached)
    }

    // A cell of the recent orders table.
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
            title: "Surveillance Système"
            localData: controller.localData

            ToolButton {
                objectName: "refreshButton"
                implicitWidth: Math.max(44, ResponsiveHelper.w(56))
                implicitHeight: implicitWidth
                enabled: !controller.loading
                ToolTip.visible: hovered
                ToolTip.text: "Actualiser"
                ToolTip.delay: 400
                contentItem: Item {
                    AdminIcon {
                        anchors.centerIn: parent
                        width: Math.max(22, ResponsiveHelper.w(28))
                        height: width
                        name: "refresh"
                        color: AppTheme.titleBarForeground
                        opacity: parent.parent.enabled ? 1 : 0.5
                    }
                }
                onClicked: controller.refresh()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                running: visible
                visible: controller.loading
            }

            Flickable {
                id: flick

                objectName: "monitoringBody"
                anchors.fill: parent
                visible: !controller.loading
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
                        objectName: "statsHeading"
                        Layout.fillWidth: true
                        text: controller.periodTitle
                        color: AppTheme.slate
                        font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    GridLayout {
                        objectName: "statsGrid"
                        Layout.fillWidth: true
                        columns: 4
                        rowSpacing: page.gap
                        columnSpacing: page.gap

                        Repeater {
                            // The cards stay while their values change.
                            model: [
                                { key: "revenue", icon: "money", color: page.purple },
                                { key: "completed", icon: "receipt", color: page.blue },
                                { key: "average", icon: "cart", color: page.green },
                                { key: "cancelled", icon: "block", color: page.cancelledColor },
                                { key: "open", icon: "analytics", color: page.red },
                                { key: "pending", icon: "pending", color: page.orange },
                                { key: "preparing", icon: "kitchen", color: page.blue },
                                { key: "ready", icon: "check", color: page.green }
                            ]

                            delegate: AdminStatCard {
                                required property var modelData

                                objectName: "statCard:" + modelData.key
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                centered: true
                                valueSize: Math.max(20, ResponsiveHelper.sp(26))
                                // Unknown until a read succeeded, never a 0.
                                title: page.figure(modelData.key).title
                                value: page.figure(modelData.key).value
                                iconName: modelData.icon
                                accent: modelData.color
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: Math.max(6, ResponsiveHelper.h(12))
                        spacing: page.gap

                        Label {
                            objectName: "syncHeading"
                            Layout.fillWidth: true
                            text: "Synchronisation cloud"
                            color: AppTheme.slate
                            font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Button {
                            id: resendButton

                            objectName: "resendButton"
                            leftPadding: 20
                            rightPadding: 20
                            implicitHeight: Math.max(40, ResponsiveHelper.h(48))
                            text: controller.resending ? "Renvoi…" : "Renvoyer"
                            enabled: controller.syncSetAsideCount > 0 && !controller.resending
                            font.pixelSize: page.bodySize
                            font.bold: true
                            font.capitalization: Font.MixedCase
                            ToolTip.visible: hovered
                            ToolTip.text: "Remettre les opérations mises de côté en file d'envoi"
                            ToolTip.delay: 400
                            // Drawn here, so that every renderer shows it.
                            background: Rectangle {
                                radius: 8
                                color: !resendButton.enabled ? "#CBD5E0"
                                     : resendButton.down ? Qt.darker(AppTheme.primary, 1.2)
                                     : AppTheme.primary
                            }
                            contentItem: Label {
                                text: resendButton.text
                                font: resendButton.font
                                color: "#FFFFFF"
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: controller.resend()
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: page.gap

                        AdminStatCard {
                            objectName: "syncCard:waiting"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            centered: true
                            valueSize: Math.max(20, ResponsiveHelper.sp(26))
                            title: "En attente d'envoi"
                            value: controller.syncWaitingText
                            iconName: "upload"
                            accent: page.blue
                        }
                        AdminStatCard {
                            objectName: "syncCard:setAside"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            centered: true
                            valueSize: Math.max(20, ResponsiveHelper.sp(26))
                            title: "Mises de côté"
                            value: controller.syncSetAsideText
                            iconName: "block"
                            accent: controller.syncSetAsideCount > 0 ? page.red : AppTheme.grey
                        }
                    }

                    Label {
                        objectName: "syncStatus"
                        Layout.fillWidth: true
                        text: controller.syncStatus
                        color: AppTheme.slate
                        font.pixelSize: page.bodySize
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "resendMessage"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: controller.resendMessage
                        color: AppTheme.grey
                        font.pixelSize: page.bodySize
                        wrapMode: Text.Wrap
                    }

                    // The rows set aside, oldest first.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: setAsideTable.implicitHeight + 2
                        radius: 10
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: "#E2E8F0"
                        clip: true

                        ColumnLayout {
                            id: setAsideTable

                            objectName: "setAsideTable"
                            readonly property real rowHeight: Math.max(44, ResponsiveHelper.h(54))
                            // Order, operation, reason, time.
                            readonly property var weights: [1.2, 1.5, 4.2, 1.1]
                            x: 1
                            y: 1
                            width: parent.width - 2
                            spacing: 0

                            function columnWidth(i) {
                                const total = weights.reduce((a, b) => a + b, 0)
                                return width * weights[i] / total
                            }

                            RowLayout {
                                objectName: "setAsideHeader"
                                spacing: 0

                                Repeater {
                                    model: ["N° Commande", "Opération", "Raison", "Écrite le"]

                                    delegate: Cell {
                                        required property int index
                                        required property string modelData

                                        Layout.preferredWidth: setAsideTable.columnWidth(index)
                                        Layout.preferredHeight: setAsideTable.rowHeight
                                        text: modelData
                                        font.bold: true
                                        color: AppTheme.grey
                                    }
                                }
                            }
                            Label {
                                objectName: "noSetAside"
                                Layout.preferredHeight: setAsideTable.rowHeight
                                visible: controller.setAsideRows.length === 0
                                leftPadding: 12
                                verticalAlignment: Text.AlignVCenter
                                text: controller.syncKnown ? "Aucune opération mise de côté"
                                                           : "Données indisponibles"
                                color: AppTheme.grey
                                font.pixelSize: page.bodySize
                            }
                            Repeater {
                                model: controller.setAsideRows

                                delegate: Rectangle {
                                    id: asideRow

                                    required property int index
                                    required property var modelData

                                    objectName: "setAsideRow:" + modelData.rowId
                                    Layout.preferredWidth: setAsideTable.width
                                    Layout.preferredHeight: Math.max(setAsideTable.rowHeight,
                                                                     reasonCell.implicitHeight)
                                    color: index % 2 === 0 ? "#F7FAFC" : "#FFFFFF"

                                    RowLayout {
                                        anchors.fill: parent
                                        spacing: 0

                                        Cell {
                                            objectName: "setAsideOrder"
                                            Layout.preferredWidth: setAsideTable.columnWidth(0)
                                            Layout.fillHeight: true
                                            text: asideRow.modelData.order
                                            font.bold: true
                                        }
                                        Cell {
                                            objectName: "setAsideOperation"
                                            Layout.preferredWidth: setAsideTable.columnWidth(1)
                                            Layout.fillHeight: true
                                            text: asideRow.modelData.operation
                                        }
                                        Cell {
                                            id: reasonCell

                                            objectName: "setAsideReason"
                                            Layout.preferredWidth: setAsideTable.columnWidth(2)
                                            Layout.fillHeight: true
                                            topPadding: 6
                                            bottomPadding: 6
                                            text: asideRow.modelData.reason
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 3
                                        }
                                        Cell {
                                            objectName: "setAsideTime"
                                            Layout.preferredWidth: setAsideTable.columnWidth(3)
                                            Layout.fillHeight: true
                                            text: asideRow.modelData.time
                                        }
                                    }
                                }
                            }
                            Label {
                                objectName: "setAsideMore"
                                Layout.preferredHeight: setAsideTable.rowHeight
                                visible: text !== ""
                                leftPadding: 12
                                verticalAlignment: Text.AlignVCenter
                                text: controller.setAsideMore
                                color: AppTheme.grey
                                font.pixelSize: page.bodySize
                            }
                        }
                    }

                    Label {
                        objectName: "recentHeading"
                        Layout.topMargin: Math.max(6, ResponsiveHelper.h(12))
                        text: "Les 20 dernières commandes"
                        color: AppTheme.slate
                        font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                        font.bold: true
                    }

                    // The table, scrolling sideways when narrower than its
                    // columns.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: table.implicitHeight + 2
                        radius: 10
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: "#E2E8F0"
                        clip: true

                        Flickable {
                            anchors.fill: parent
                            anchors.margins: 1
                            contentWidth: table.width
                            contentHeight: height
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.horizontal: ScrollBar {}

                            ColumnLayout {
                                id: table

                                objectName: "recentOrdersTable"
                                readonly property real rowHeight: Math.max(44, ResponsiveHelper.h(54))
                                // Relative column widths, then the least width.
                                readonly property var weights: [1.3, 1.3, 1.5, 0.9, 1.3, 1.6, 1.1]
                                readonly property real minWidth: 900
                                width: Math.max(minWidth, flick.width - 2 * page.gap - 2)
                                spacing: 0

                                function columnWidth(i) {
                                    const total = weights.reduce((a, b) => a + b, 0)
                                    return width * weights[i] / total
                                }

                                RowLayout {
                                    objectName: "recentOrdersHeader"
                                    spacing: 0

                                    Repeater {
                                        model: ["N° Commande", "Heure", "Restaurant", "Articles", "Total", "Statut", "Borne"]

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
                                Label {
                                    objectName: "noOrders"
                                    Layout.preferredHeight: table.rowHeight
                                    visible: controller.recentOrders.length === 0
                                    leftPadding: 12
                                    verticalAlignment: Text.AlignVCenter
                                    text: controller.hasData ? "Aucune commande" : "Données indisponibles"
                                    color: AppTheme.grey
                                    font.pixelSize: page.bodySize
                                }
                                Repeater {
                                    model: controller.recentOrders

                                    delegate: Rectangle {
                                        id: row

                                        required property int index
                                        required property var modelData

                                        objectName: "orderRow:" + modelData.id
                                        Layout.preferredWidth: table.width
                                        Layout.preferredHeight: table.rowHeight
                                        color: index % 2 === 0 ? "#F7FAFC" : "#FFFFFF"

                                        RowLayout {
                                            anchors.fill: parent
                                            spacing: 0

                                            Cell {
                                                objectName: "orderNumber"
                                                Layout.preferredWidth: table.columnWidth(0)
                                                text: row.modelData.number
                                                font.bold: true
                                            }
                                            Cell {
                                                objectName: "orderTime"
                                                Layout.preferredWidth: table.columnWidth(1)
                                                text: row.modelData.time
                                            }
                                            Cell {
                                                objectName: "orderRestaurant"
                                                Layout.preferredWidth: table.columnWidth(2)
                                                text: row.modelData.restaurantId
                                            }
                                            Cell {
                                                objectName: "orderArticles"
                                                Layout.preferredWidth: table.columnWidth(3)
                                                text: String(row.modelData.articles)
                                            }
                                            Cell {
                                                objectName: "orderTotal"
                                                Layout.preferredWidth: table.columnWidth(4)
                                                text: row.modelData.totalText
                                            }
                                            Item {
                                                Layout.preferredWidth: table.columnWidth(5)
                                                Layout.preferredHeight: table.rowHeight

                                                Rectangle {
                                                    objectName: "statusChip"
                                                    x: 12
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    width: Math.min(parent.width - 16, chipText.implicitWidth + 20)
                                                    height: chipText.implicitHeight + 8
                                                    radius: height / 2
                                                    color: page.statusColor(row.modelData.status)

                                                    Label {
                                                        id: chipText

                                                        objectName: "statusChipText"
                                                        anchors.centerIn: parent
                                                        text: row.modelData.statusText
                                                        color: "#FFFFFF"
                                                        font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                                                        font.bold: true
                                                    }
                                                }
                                            }
                                            Cell {
                                                objectName: "orderKiosk"
                                                Layout.preferredWidth: table.columnWidth(6)
                                                text: row.modelData.kioskId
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
}
