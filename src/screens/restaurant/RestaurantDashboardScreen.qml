import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmo

// The manager's dashboard: the figures of today, this week or this month
// (five cards, sales by hour, the best sellers) and the ten newest orders of
// the period, from the kiosk, refreshed every 15 seconds; the period menu,
// the network setup, the export of the period's orders, refresh and
// sign-out in the title bar. Figures it could not read are never shown as
// zeros: before a first good read the body says they are unknown; after
// one, a band across the screen says since when they are not current.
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
    readonly property color cancelledColor: "#9B2C2C"
    // How each card looks, in screen order; titles and values come from the
    // controller (the figures every staff screen labels the same way).
    readonly property var cardLooks: [
        { key: "revenue", icon: "money-green.svg", accent: screen.green },
        { key: "completed", icon: "receipt-blue.svg", accent: screen.blue },
        { key: "average", icon: "cart-orange.svg", accent: screen.orange },
        { key: "open", icon: "pending-red.svg", accent: screen.red },
        { key: "cancelled", icon: "close-red.svg", accent: screen.cancelledColor }
    ]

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
             : status === "ready" ? screen.green
             : status === "cancelled" ? screen.cancelledColor : screen.grey
    }
    // The card of `key` among the controller's figures.
    function figure(key) {
        const figures = controller.figures
        for (let i = 0; i < figures.length; ++i) {
            if (figures[i].key === key)
                return figures[i]
        }
        return { key: key, title: "", value: "—" }
    }

    objectName: "restaurantDashboardScreen"
    color: "#F7FAFC"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    // The dashboard reads whatever it can at once; a device without a
    // kiosk address also gets the network setup over it.
    Component.onCompleted: {
        controller.open()
        if (HttpClientService.kioskIp === "")
            showNetworkSetup()
    }
    Component.onDestruction: controller.stop()

    RestaurantDashboardController {
        id: controller

        onExportFinished: (ok, message) => messageBar.show(message, ok ? "success" : "error", 6000)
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
                // Figures of this device's own database, not a kiosk's.
                Rectangle {
                    objectName: "localDataLabel"
                    visible: controller.localData
                    implicitWidth: localDataText.implicitWidth + 24
                    implicitHeight: localDataText.implicitHeight + 12
                    radius: height / 2
                    color: "#FFFFFF"

                    Label {
                        id: localDataText

                        objectName: "localDataText"
                        anchors.centerIn: parent
                        text: "Données de cet appareil"
                        color: AppTheme.slate
                        font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                        font.bold: true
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

        // The figures shown are not current: said across the screen.
        OfflineBadge {
            Layout.fillWidth: true
            text: controller.stale ? controller.staleText : ""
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
            // Nothing was read: the figures are unknown, never zeros.
            Label {
                objectName: "noDataText"
                anchors.centerIn: parent
                width: parent.width - 2 * screen.gap
                visible: !controller.loading && !controller.hasData
                text: controller.unknownText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.slate
                font.pixelSize: Math.max(26, ResponsiveHelper.sp(40))
                font.bold: true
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

                    // Five cards of equal width.
                    RowLayout {
                        objectName: "statsCards"
                        Layout.fillWidth: true
                        spacing: screen.gap

                        Repeater {
                            model: screen.cardLooks

                            delegate: StatsCard {
                                required property var modelData

                                objectName: "statsCard:" + modelData.key
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: 1
                                title: screen.figure(modelData.key).title
                                value: screen.figure(modelData.key).value
                                icon: "qrc:/Velmo/assets/icons/" + modelData.icon
                                accent: modelData.accent
                            }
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
                        objectName: "recentOrdersCard"
                        Layout.fillWidth: true
                        heading: "Les 10 dernières commandes de la période"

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
