import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The administration's first section: a welcome heading, the figures of
// today (active restaurants, connected kiosks, and the kiosk's figures as
// every staff screen labels them; "—" while unknown) and six action cards
// that lead to the other sections (the frame selects the section asked for
// with `navigate`). French only.
Rectangle {
    id: page

    readonly property alias controller: controller

    // Asks the frame to show section `index` (0 to 5).
    signal navigate(int index)
    // A read of the kiosk ended: whether it answered.
    signal kioskRead(bool reached)

    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property color blue: "#3182CE"
    readonly property color green: AppTheme.success
    readonly property color orange: AppTheme.warning
    readonly property color purple: "#805AD5"
    readonly property color red: AppTheme.red

    readonly property color cancelledColor: "#9B2C2C"

    // The quick figures of today, in screen order; their titles and values
    // ("—" while unknown) are the controller's (the cards stay while the
    // values change).
    readonly property var quickStats: [
        { key: "revenue", icon: "money", color: page.purple },
        { key: "completed", icon: "receipt", color: page.blue },
        { key: "open", icon: "pending", color: page.orange },
        { key: "cancelled", icon: "block", color: page.cancelledColor },
        { key: "restaurants", icon: "store", color: page.blue },
        { key: "kiosks", icon: "computer", color: page.green }
    ]
    function figure(key) {
        const figures = controller.figures
        for (let i = 0; i < figures.length; ++i) {
            if (figures[i].key === key)
                return figures[i]
        }
        return { key: key, title: "", value: "—" }
    }
    // The action cards, three per row; `section` -1 does nothing.
    readonly property var actions: [
        { title: "Gérer les Menus", description: "Ajouter, modifier ou supprimer des produits",
          icon: "menu", color: page.red, section: 1 },
        { title: "Promotions", description: "Créer et gérer les promotions avec codes-barres",
          icon: "tag", color: page.green, section: 2 },
        { title: "Paramètres Restaurant", description: "Configurer bannière et informations",
          icon: "settings", color: page.blue, section: 3 },
        { title: "Rapports Globaux", description: "Consulter les statistiques générales",
          icon: "analytics", color: page.purple, section: -1 },
        { title: "Gestion Restaurants", description: "Créer et gérer les restaurants",
          icon: "store", color: page.orange, section: 4 },
        { title: "Surveillance Système", description: "Monitorer les bornes et performances",
          icon: "monitor", color: page.purple, section: 5 }
    ]

    objectName: "adminOverviewScreen"
    color: "#F7FAFC"

    // Once the frame holds the section, so that it hears the first read.
    Component.onCompleted: Qt.callLater(controller.refresh)

    AdminOverviewController {
        id: controller

        onKioskRead: reached => page.kioskRead(reached)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Vue d'ensemble - Administration"
            localData: controller.localData
        }

        Flickable {
            id: flick

            objectName: "overviewBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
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
                    objectName: "overviewHeading"
                    Layout.fillWidth: true
                    text: "Tableau de Bord Administrateur"
                    color: AppTheme.slate
                    font.pixelSize: Math.max(26, ResponsiveHelper.sp(40))
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "overviewSubtitle"
                    Layout.fillWidth: true
                    text: "Gestion centralisée du système de bornes fast-food"
                    color: AppTheme.grey
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(20))
                    wrapMode: Text.Wrap
                }

                Label {
                    objectName: "figuresTitle"
                    Layout.fillWidth: true
                    Layout.topMargin: Math.max(6, ResponsiveHelper.h(10))
                    text: controller.periodTitle
                    color: AppTheme.slate
                    font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                    font.bold: true
                    elide: Text.ElideRight
                }
                // One row when there is room, else two of three.
                GridLayout {
                    objectName: "quickStats"
                    Layout.fillWidth: true
                    columns: width >= 1000 ? 6 : 3
                    rowSpacing: page.gap
                    columnSpacing: page.gap

                    Repeater {
                        model: page.quickStats

                        delegate: AdminStatCard {
                            required property int index
                            required property var modelData

                            objectName: "quickStat:" + index
                            // Equal widths whatever the texts.
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            title: page.figure(modelData.key).title
                            value: page.figure(modelData.key).value
                            iconName: modelData.icon
                            accent: modelData.color
                        }
                    }
                }

                Label {
                    objectName: "actionsHeading"
                    Layout.topMargin: Math.max(8, ResponsiveHelper.h(16))
                    text: "Actions Rapides"
                    color: AppTheme.slate
                    font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                    font.bold: true
                }

                GridLayout {
                    objectName: "actionGrid"
                    Layout.fillWidth: true
                    columns: 3
                    rowSpacing: page.gap
                    columnSpacing: page.gap

                    Repeater {
                        model: page.actions

                        delegate: ItemDelegate {
                            id: action

                            required property int index
                            required property var modelData

                            objectName: "actionCard:" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.preferredHeight: Math.max(150, ResponsiveHelper.h(190))
                            padding: Math.max(12, ResponsiveHelper.w(18))
                            background: Rectangle {
                                radius: 12
                                color: action.down ? "#EDF2F7" : action.hovered ? "#FBFCFD" : "#FFFFFF"
                                border.width: 1
                                border.color: "#E2E8F0"
                            }
                            contentItem: ColumnLayout {
                                spacing: Math.max(6, ResponsiveHelper.h(10))

                                Item { Layout.fillHeight: true }
                                Rectangle {
                                    Layout.alignment: Qt.AlignHCenter
                                    implicitWidth: Math.max(48, ResponsiveHelper.h(64))
                                    implicitHeight: implicitWidth
                                    radius: 12
                                    color: Qt.rgba(action.modelData.color.r, action.modelData.color.g,
                                                   action.modelData.color.b, 0.12)

                                    AdminIcon {
                                        anchors.centerIn: parent
                                        width: parent.width * 0.55
                                        height: width
                                        name: action.modelData.icon
                                        color: action.modelData.color
                                    }
                                }
                                Label {
                                    objectName: "actionTitle"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: action.modelData.title
                                    color: AppTheme.slate
                                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(20))
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "actionDescription"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: action.modelData.description
                                    color: AppTheme.grey
                                    font.pixelSize: Math.max(13, ResponsiveHelper.sp(16))
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Item { Layout.fillHeight: true }
                            }
                            onClicked: {
                                if (modelData.section >= 0)
                                    page.navigate(modelData.section)
                            }
                        }
                    }
                }
            }
        }
    }
}
