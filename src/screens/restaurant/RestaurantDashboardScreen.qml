import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmo

// The manager's dashboard: the figures of today, this week or this month
// (four cards, sales by hour, the best sellers) and the recent orders, from
// the kiosk, refreshed every 15 seconds; the period menu, the network setup,
// the export of the period's orders, refresh and sign-out in the title bar.
// The state, the loads and the export live in RestaurantDashboardController.
// French only, laid out left to right in every language.
Rectangle {
    id: screen

    property string path
    property Router router
    readonly property alias controller: controller
    readonly property alias periodMenu: periodMenu
    readonly property alias messageBar: messageBar
    readonly property bool networkSetupShown: setupLoader.active
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real cardPad: Math.max(12, ResponsiveHelper.w(20))
    readonly property real headingSize: Math.max(16, ResponsiveHelper.sp(20))
    readonly property real bodySize: Math.max(13, ResponsiveHelper.sp(16))
    readonly property color cardBorder: "#E2E8F0"
    readonly property color green: AppTheme.success
    readonly property color blue: "#3182CE"
    readonly property color orange: AppTheme.warning
    readonly property color red: AppTheme.red
    readonly property color grey: AppTheme.grey

    function showNetworkSetup() {
        setupLoader.active = true
    }
    function closeNetworkSetup(result) {
        setupLoader.active = false
        controller.networkSetupClosed(result)
    }
    function statusColor(status) {
        return status === "pending" ? screen.orange
             : status === "preparing" ? screen.blue
             : status === "ready" ? screen.green : screen.grey
    }

    objectName: "restaurantDashboardScreen"
    color: "#F7FAFC"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    Component.onCompleted: controller.checkNetworkAndConnect()
    Component.onDestruction: controller.stop()

    RestaurantDashboardController {
        id: controller

        onNetworkSetupRequested: screen.showNetworkSetup()
        onExportFinished: (ok, message) => messageBar.show(message, ok ? "success" : "error", 4000)
    }
    SessionController {
        id: session
    }

    // A round title bar button with its icon and tooltip.
    component TitleButton: ToolButton {
        id: button

        property url iconSource
        property string tip

        implicitWidth: Math.max(44, ResponsiveHelper.w(56))
        implicitHeight: implicitWidth
        Material.foreground: AppTheme.titleBarForeground
        // Not over the period menu or the network setup page.
        ToolTip.visible: tip !== "" && hovered && !periodMenu.visible && !exportDialog.visible
                         && !screen.networkSetupShown
        ToolTip.text: tip
        ToolTip.delay: 500
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: Math.max(22, ResponsiveHelper.w(28))
                height: width
                source: button.iconSource
                sourceSize: Qt.size(56, 56)
                fillMode: Image.PreserveAspectFit
                opacity: button.enabled ? 1 : 0.5
            }
        }
    }

    // An entry of the period menu.
    component PeriodEntry: MenuItem {
        property string period

        objectName: "periodEntry:" + period
        font.bold: controller.period === period
        onTriggered: controller.period = period
    }

    // A cell of the recent orders table.
    component Cell: Label {
        height: table.rowHeight
        leftPadding: 8
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.slate
        font.pixelSize: screen.bodySize
        elide: Text.ElideRight
    }

    // A white card with a heading.
    component SectionCard: Rectangle {
        id: section

        property string heading
        default property alias content: body.data

        implicitHeight: column.implicitHeight + 2 * screen.cardPad
        radius: 12
        color: "#FFFFFF"
        border.width: 1
        border.color: screen.cardBorder

        ColumnLayout {
            id: column

            anchors.fill: parent
            anchors.margins: screen.cardPad
            spacing: Math.max(8, ResponsiveHelper.h(12))

            Label {
                objectName: "sectionHeading"
                Layout.fillWidth: true
                text: section.heading
                color: AppTheme.slate
                font.pixelSize: screen.headingSize
                font.bold: true
                elide: Text.ElideRight
            }
            ColumnLayout {
                id: body

                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar.
        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(56, ResponsiveHelper.h(80))
            color: AppTheme.titleBarBackground

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: screen.gap
                anchors.rightMargin: Math.max(6, ResponsiveHelper.w(12))
                spacing: Math.max(4, ResponsiveHelper.w(8))

                Label {
                    objectName: "titleText"
                    Layout.fillWidth: true
                    text: "Tableau de Bord Restaurant"
                    color: AppTheme.titleBarForeground
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(AppTheme.titleBarTextSize))
                    font.weight: AppTheme.titleBarTextWeight
                    elide: Text.ElideRight
                }
                // The badge in red on a white pill, readable on the red bar.
                Rectangle {
                    objectName: "offlinePill"
                    visible: controller.offline
                    Layout.preferredWidth: badge.implicitWidth + 20
                    Layout.preferredHeight: badge.implicitHeight + 10
                    radius: height / 2
                    color: "#FFFFFF"

                    OfflineBadge {
                        id: badge
                        anchors.centerIn: parent
                        offline: controller.offline
                        lastUpdate: controller.lastUpdate
                    }
                }
                TitleButton {
                    objectName: "periodButton"
                    iconSource: "qrc:/Velmo/assets/icons/date-range-white.svg"
                    tip: "Période"
                    onClicked: periodMenu.popup(this, 0, height)

                    Menu {
                        id: periodMenu
                        objectName: "periodMenu"

                        PeriodEntry { period: "today"; text: "Aujourd'hui" }
                        PeriodEntry { period: "week"; text: "Cette semaine" }
                        PeriodEntry { period: "month"; text: "Ce mois" }
                    }
                }
                TitleButton {
                    objectName: "networkButton"
                    iconSource: "qrc:/Velmo/assets/icons/lan-white.svg"
                    tip: "Configuration réseau"
                    onClicked: screen.showNetworkSetup()
                }
                TitleButton {
                    objectName: "exportButton"
                    iconSource: "qrc:/Velmo/assets/icons/download-white.svg"
                    tip: "Exporter les données"
                    enabled: !controller.exporting
                    onClicked: {
                        exportDialog.selectedFile = controller.defaultExportUrl
                        exportDialog.open()
                    }
                }
                TitleButton {
                    objectName: "refreshButton"
                    iconSource: "qrc:/Velmo/assets/icons/refresh-white.svg"
                    onClicked: controller.loadData()
                }
                TitleButton {
                    objectName: "signOutButton"
                    iconSource: "qrc:/Velmo/assets/icons/logout-white.svg"
                    tip: "Déconnexion"
                    onClicked: {
                        controller.stop()
                        session.signOut()
                        if (screen.router)
                            screen.router.go("/login")
                    }
                }
            }
        }

        // Body.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                running: controller.loading
                visible: controller.loading
            }
            Label {
                objectName: "noDataText"
                anchors.centerIn: parent
                width: parent.width - 2 * screen.gap
                visible: !controller.loading && !controller.hasData
                text: "Aucune donnée: la borne ne répond pas"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: screen.grey
                font.pixelSize: screen.headingSize
            }

            Flickable {
                id: page

                objectName: "dashboardBody"
                anchors.fill: parent
                visible: !controller.loading && controller.hasData
                contentWidth: width
                contentHeight: content.implicitHeight + 2 * screen.gap
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: content

                    x: screen.gap
                    y: screen.gap
                    width: page.width - 2 * screen.gap
                    spacing: screen.gap

                    Label {
                        objectName: "periodTitle"
                        Layout.fillWidth: true
                        text: controller.periodTitle
                        color: AppTheme.slate
                        font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                        font.bold: true
                        elide: Text.ElideRight
                    }

                    // Four cards of equal width.
                    Item {
                        id: cards

                        readonly property real cardWidth: (width - 3 * screen.gap) / 4

                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(revenueCard.implicitHeight, ordersCard.implicitHeight,
                                                         averageCard.implicitHeight, pendingCard.implicitHeight)

                        StatsCard {
                            id: revenueCard
                            objectName: "statsCard:revenue"
                            x: 0 * (cards.cardWidth + screen.gap)
                            width: cards.cardWidth
                            height: cards.height
                            title: "Chiffre d'Affaires"
                            value: controller.totalRevenueText
                            icon: "qrc:/Velmo/assets/icons/money-green.svg"
                            trendIcon: "qrc:/Velmo/assets/icons/trending-up-green.svg"
                            accent: screen.green
                        }
                        StatsCard {
                            id: ordersCard
                            objectName: "statsCard:orders"
                            x: 1 * (cards.cardWidth + screen.gap)
                            width: cards.cardWidth
                            height: cards.height
                            title: "Commandes"
                            value: String(controller.totalOrders)
                            icon: "qrc:/Velmo/assets/icons/receipt-blue.svg"
                            trendIcon: "qrc:/Velmo/assets/icons/trending-up-blue.svg"
                            accent: screen.blue
                        }
                        StatsCard {
                            id: averageCard
                            objectName: "statsCard:average"
                            x: 2 * (cards.cardWidth + screen.gap)
                            width: cards.cardWidth
                            height: cards.height
                            title: "Panier Moyen"
                            value: controller.averageOrderValueText
                            icon: "qrc:/Velmo/assets/icons/cart-orange.svg"
                            trendIcon: "qrc:/Velmo/assets/icons/trending-up-orange.svg"
                            accent: screen.orange
                        }
                        StatsCard {
                            id: pendingCard
                            objectName: "statsCard:pending"
                            x: 3 * (cards.cardWidth + screen.gap)
                            width: cards.cardWidth
                            height: cards.height
                            title: "En Attente"
                            value: String(controller.pendingOrders)
                            icon: "qrc:/Velmo/assets/icons/pending-red.svg"
                            trendIcon: "qrc:/Velmo/assets/icons/trending-up-red.svg"
                            accent: screen.red
                        }
                    }

                    // Two thirds for the chart, one third for the best sellers.
                    Item {
                        id: charts

                        readonly property real panelHeight: Math.max(240, ResponsiveHelper.h(300))
                        readonly property real chartWidth: (width - screen.gap) * 2 / 3

                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(chartCard.implicitHeight, topCard.implicitHeight)

                        SectionCard {
                            id: chartCard

                            width: charts.chartWidth
                            height: parent.height
                            heading: "Ventes par Heure"

                            SalesChart {
                                Layout.fillWidth: true
                                Layout.preferredHeight: charts.panelHeight
                                sales: controller.hourlySales
                            }
                        }
                        SectionCard {
                            id: topCard

                            x: charts.chartWidth + screen.gap
                            width: charts.width - x
                            height: parent.height
                            heading: "Top Produits"

                            TopProductsList {
                                Layout.fillWidth: true
                                Layout.preferredHeight: charts.panelHeight
                                products: controller.topProducts
                            }
                        }
                    }

                    SectionCard {
                        Layout.fillWidth: true
                        heading: "Commandes Récentes"

                        Label {
                            objectName: "noRecentOrders"
                            Layout.fillWidth: true
                            Layout.topMargin: screen.gap
                            Layout.bottomMargin: screen.gap
                            visible: controller.recentOrders.length === 0
                            text: "Aucune commande pour cette période"
                            horizontalAlignment: Text.AlignHCenter
                            color: screen.grey
                            font.pixelSize: screen.bodySize
                        }

                        // The table scrolls sideways when the card is narrower
                        // than its columns.
                        Flickable {
                            id: table

                            readonly property real tableWidth: Math.max(width, 760)
                            readonly property var columns: [
                                { title: "N° Commande", share: 0.16 },
                                { title: "Heure", share: 0.12 },
                                { title: "Articles", share: 0.12 },
                                { title: "Total", share: 0.18 },
                                { title: "Statut", share: 0.24 },
                                { title: "Borne", share: 0.18 }
                            ]
                            readonly property real rowHeight: Math.max(40, ResponsiveHelper.h(52))

                            function columnWidth(index) {
                                return tableWidth * columns[index].share
                            }

                            objectName: "recentOrdersTable"
                            visible: controller.recentOrders.length > 0
                            Layout.fillWidth: true
                            Layout.preferredHeight: rows.implicitHeight
                            contentWidth: tableWidth
                            contentHeight: rows.implicitHeight
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            ScrollBar.horizontal: ScrollBar {}

                            Column {
                                id: rows

                                width: table.tableWidth

                                Row {
                                    objectName: "tableHeader"
                                    height: table.rowHeight

                                    Repeater {
                                        model: table.columns

                                        Label {
                                            required property var modelData
                                            required property int index

                                            width: table.columnWidth(index)
                                            height: parent.height
                                            leftPadding: 8
                                            verticalAlignment: Text.AlignVCenter
                                            text: modelData.title
                                            color: AppTheme.slate
                                            font.bold: true
                                            font.pixelSize: screen.bodySize
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                                Rectangle {
                                    width: parent.width
                                    height: 1
                                    color: screen.cardBorder
                                }
                                Repeater {
                                    model: controller.recentOrders

                                    Rectangle {
                                        id: orderRow

                                        required property var modelData
                                        required property int index

                                        objectName: "recentOrder:" + index
                                        width: rows.width
                                        height: table.rowHeight
                                        color: index % 2 === 0 ? "#FFFFFF" : "#F7FAFC"

                                        Row {
                                            anchors.fill: parent

                                            Cell {
                                                objectName: "cellNumber"
                                                width: table.columnWidth(0)
                                                text: orderRow.modelData.number
                                                font.bold: true
                                            }
                                            Cell {
                                                objectName: "cellTime"
                                                width: table.columnWidth(1)
                                                text: orderRow.modelData.time
                                            }
                                            Cell {
                                                objectName: "cellArticles"
                                                width: table.columnWidth(2)
                                                text: orderRow.modelData.articles
                                            }
                                            Cell {
                                                objectName: "cellTotal"
                                                width: table.columnWidth(3)
                                                text: orderRow.modelData.total
                                            }
                                            Item {
                                                width: table.columnWidth(4)
                                                height: orderRow.height

                                                Rectangle {
                                                    objectName: "statusChip"
                                                    x: 8
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    width: chipText.implicitWidth + 20
                                                    height: chipText.implicitHeight + 8
                                                    radius: height / 2
                                                    color: screen.statusColor(orderRow.modelData.status)

                                                    Label {
                                                        id: chipText
                                                        objectName: "statusChipText"
                                                        anchors.centerIn: parent
                                                        text: orderRow.modelData.statusText
                                                        color: "#FFFFFF"
                                                        font.bold: true
                                                        font.pixelSize: Math.max(12, screen.bodySize - 2)
                                                    }
                                                }
                                            }
                                            Cell {
                                                objectName: "cellKiosk"
                                                width: table.columnWidth(5)
                                                text: orderRow.modelData.kiosk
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

    FileDialog {
        id: exportDialog

        objectName: "exportDialog"
        title: "Exporter les données"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: ["Fichiers CSV (*.csv)"]
        acceptLabel: "Enregistrer"
        rejectLabel: "Annuler"
        onAccepted: controller.exportTo(selectedFile)
    }

    MessageBar {
        id: messageBar
    }

    // The network setup as a full page over the dashboard, with a way back.
    Loader {
        id: setupLoader

        anchors.fill: parent
        z: 100
        active: false
        sourceComponent: Item {
            NetworkSetupScreen {
                anchors.fill: parent
                onFinished: result => screen.closeNetworkSetup(result)
            }
            ToolButton {
                objectName: "networkSetupBack"
                x: Math.max(6, ResponsiveHelper.w(12))
                y: (Math.max(56, ResponsiveHelper.h(80)) - height) / 2
                implicitWidth: Math.max(44, ResponsiveHelper.w(56))
                implicitHeight: implicitWidth
                ToolTip.visible: hovered
                ToolTip.text: "Retour"
                onClicked: screen.closeNetworkSetup(false)
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        source: "qrc:/Velmo/assets/icons/arrow-back-white.svg"
                        sourceSize: Qt.size(56, 56)
                    }
                }
            }
        }
    }
}
