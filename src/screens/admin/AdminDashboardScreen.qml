import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The administrator's screen: a navigation rail on the left (the
// administrator badge, the seven sections, the network setup, sign-out and
// the offline badge) and the chosen section on the right, built anew at
// each choice, under a band across it while the kiosk does not answer
// ("Borne injoignable — dernière lecture 15:36"). Every section that reads
// the kiosk reports its reads (its kioskRead signal). The section, the
// kiosk connection and the offline state live in AdminDashboardController.
// French only, laid out left to right in every language.
Rectangle {
    id: screen

    property string path
    property Router router
    readonly property alias controller: controller
    property alias networkSetupDelayMs: controller.networkSetupDelayMs
    readonly property bool networkSetupShown: setupLoader.active
    readonly property Item section: sectionLoader.item

    readonly property real railWidth: Math.max(104, ResponsiveHelper.w(128))
    readonly property real railGap: Math.max(6, ResponsiveHelper.h(10))
    readonly property color railSelected: AppTheme.primary
    readonly property color networkBlue: "#3182CE"

    // The rail's sections, in order.
    readonly property var sections: [
        { label: "Vue d'ensemble", icon: "dashboard" },
        { label: "Gestion Menu", icon: "menu" },
        { label: "Promotions", icon: "tag" },
        { label: "Paramètres", icon: "settings" },
        { label: "Restaurants", icon: "store" },
        { label: "Surveillance", icon: "monitor" },
        { label: "Appareils", icon: "computer" }
    ]

    // Pushes the network setup as a full page; closed with true, the frame
    // checks its connection again.
    function showNetworkSetup() {
        setupLoader.active = true
    }
    function closeNetworkSetup(result) {
        // Deferred: the page asking to close is the one being removed.
        Qt.callLater(() => {
            setupLoader.active = false
            controller.networkSetupClosed(result === true)
        })
    }
    function selectSection(index) {
        controller.selectedSection = index
    }
    function signOut() {
        controller.stop()
        session.signOut()
        if (screen.router)
            screen.router.go("/login")
    }

    objectName: "adminDashboardScreen"
    color: "#F7FAFC"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    Component.onCompleted: controller.checkNetworkConnection()

    AdminDashboardController {
        id: controller

        onNetworkSetupRequested: screen.showNetworkSetup()
    }
    SessionController {
        id: session
    }

    // A square button of the rail's foot: an icon in `accent` on a pale
    // tint of it, with its tooltip.
    component RailButton: ToolButton {
        id: button

        property string iconName
        property color accent
        property string tip

        Layout.alignment: Qt.AlignHCenter
        implicitWidth: Math.max(48, ResponsiveHelper.h(60))
        implicitHeight: implicitWidth
        ToolTip.visible: hovered && !screen.networkSetupShown
        ToolTip.text: tip
        ToolTip.delay: 400
        background: Rectangle {
            radius: 12
            color: button.down ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.28)
                               : Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.14)
        }
        contentItem: Item {
            AdminIcon {
                anchors.centerIn: parent
                width: Math.round(button.height * 0.5)
                height: width
                name: button.iconName
                color: button.accent
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Navigation rail.
        Rectangle {
            objectName: "navigationRail"
            Layout.preferredWidth: screen.railWidth
            Layout.fillHeight: true
            color: "#FFFFFF"

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: "#E2E8F0"
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: Math.max(12, ResponsiveHelper.h(20))
                anchors.bottomMargin: Math.max(10, ResponsiveHelper.h(16))
                spacing: screen.railGap

                // The administrator badge and the signed-in account.
                Rectangle {
                    objectName: "adminBadge"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: Math.max(48, ResponsiveHelper.h(60))
                    implicitHeight: implicitWidth
                    radius: 14
                    color: AppTheme.primary

                    AdminIcon {
                        anchors.centerIn: parent
                        width: parent.width * 0.6
                        height: width
                        name: "admin"
                        color: "#FFFFFF"
                    }
                }
                Label {
                    objectName: "adminBadgeText"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Admin"
                    color: AppTheme.slate
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(18))
                    font.bold: true
                }
                Label {
                    objectName: "staffUser"
                    Layout.fillWidth: true
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: session.username
                    color: AppTheme.grey
                    font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                    elide: Text.ElideRight
                }
                Item { Layout.preferredHeight: screen.railGap }

                Repeater {
                    model: screen.sections

                    delegate: ItemDelegate {
                        id: entry

                        required property int index
                        required property var modelData
                        readonly property bool selected: controller.selectedSection === index

                        objectName: "railItem:" + index
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        implicitHeight: entryColumn.implicitHeight + Math.max(12, ResponsiveHelper.h(16))
                        padding: 0
                        background: Rectangle {
                            radius: 14
                            color: entry.selected ? Qt.rgba(screen.railSelected.r, screen.railSelected.g,
                                                            screen.railSelected.b, 0.12)
                                 : entry.down ? "#EDF2F7" : "transparent"
                        }
                        contentItem: Item {
                            ColumnLayout {
                                id: entryColumn

                                anchors.centerIn: parent
                                width: parent.width
                                spacing: 4

                                AdminIcon {
                                    Layout.alignment: Qt.AlignHCenter
                                    Layout.preferredWidth: Math.max(24, ResponsiveHelper.h(30))
                                    Layout.preferredHeight: Layout.preferredWidth
                                    name: entry.modelData.icon
                                    color: entry.selected ? screen.railSelected : AppTheme.grey
                                }
                                Label {
                                    objectName: "railLabel:" + entry.index
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: entry.modelData.label
                                    color: entry.selected ? screen.railSelected : AppTheme.slate
                                    font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                                    font.bold: entry.selected
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                }
                            }
                        }
                        onClicked: screen.selectSection(index)
                    }
                }

                Item { Layout.fillHeight: true }

                RailButton {
                    objectName: "networkButton"
                    iconName: "lan"
                    accent: screen.networkBlue
                    tip: "Configuration réseau"
                    onClicked: screen.showNetworkSetup()
                }
                RailButton {
                    objectName: "signOutButton"
                    iconName: "logout"
                    accent: AppTheme.red
                    tip: "Déconnexion"
                    onClicked: screen.signOut()
                }
                // Shown only while the kiosk does not answer.
                ColumnLayout {
                    objectName: "offlineBadge"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    visible: controller.offline
                    spacing: 2

                    AdminIcon {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        name: "offline"
                        color: AppTheme.red
                    }
                    Label {
                        objectName: "offlineBadgeText"
                        Layout.alignment: Qt.AlignHCenter
                        text: "Hors ligne"
                        color: AppTheme.red
                        font.pixelSize: 13
                        font.bold: true
                    }
                    Label {
                        objectName: "offlineBadgeLastUpdate"
                        Layout.alignment: Qt.AlignHCenter
                        visible: !isNaN(controller.lastUpdate.getTime())
                        text: visible ? "màj " + Qt.formatTime(controller.lastUpdate, "HH:mm") : ""
                        color: AppTheme.red
                        font.pixelSize: 12
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // What the section shows is not current, or not known.
            OfflineBadge {
                Layout.fillWidth: true
                text: controller.bannerText
            }
            // The chosen section, built anew at each choice.
            Loader {
                id: sectionLoader

                objectName: "sectionArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: [overview, menuSection, promotionsSection, settingsSection,
                                  accountsSection, monitoringSection, devicesSection][controller.selectedSection]
            }
        }
    }
    // Each read of the shown section: whether the kiosk answered.
    Connections {
        target: sectionLoader.item
        ignoreUnknownSignals: true

        function onKioskRead(reached) {
            controller.noteKioskRead(reached)
        }
    }

    Component {
        id: overview
        AdminOverviewScreen {
            onNavigate: index => screen.selectSection(index)
        }
    }
    Component {
        id: menuSection
        MenuManagementScreen {}
    }
    Component {
        id: promotionsSection
        PromotionsManagementScreen {}
    }
    Component {
        id: settingsSection
        RestaurantSettingsScreen {}
    }
    Component {
        id: accountsSection
        RestaurantManagementScreen {}
    }
    Component {
        id: monitoringSection
        SystemMonitoringScreen {}
    }
    Component {
        id: devicesSection
        PairedDevicesScreen {}
    }

    // The network setup as a full page over the frame, with a way back.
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
