import QtQuick
import QtQuick.Controls
import Velmo

// The pickup screen above the counter: the numbers of the day's open orders,
// "En préparation" on the left and "Prêt" on the right, each title in French
// with English and Arabic under it, in type read from across the room
// (light on dark, the ready numbers in green). A number that turns ready
// slides in from the preparing side while the chime rings; served and
// cancelled numbers fade out. When the kiosk does not answer a banner says
// so in the three languages, and the numbers it shows may be out of date
// (none at all when nothing was ever read). Nothing is touched here and
// nothing animates at rest. The numbers live in PickupBoardController; this
// page lays them out, left to right in every language.
Rectangle {
    id: screen

    property string path
    property Router router
    readonly property alias controller: controller

    // Sizes follow the screen itself: it fills a display of its own.
    readonly property real unit: Math.min(width / 16, height / 9)
    readonly property real margin: unit * 0.35
    readonly property real titleSize: unit * 0.62
    readonly property real subtitleSize: unit * 0.3
    // About 14 cm high on a 55" full HD display: read from well over 5 m.
    readonly property real numberSize: unit * 1.15
    readonly property int moveMs: 450
    // A number's cell, in number heights: wide enough for three digits.
    readonly property real cellRatio: 2.4
    readonly property real rowRatio: 1.4

    readonly property color background: "#0B0F14"
    readonly property color panel: "#161D26"
    readonly property color preparingColor: "#FFFFFF"
    readonly property color readyColor: "#4ADE80"
    readonly property color offlineColor: "#C53030"

    objectName: "pickupBoardScreen"
    color: background
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    PickupBoardController {
        id: controller
    }

    // One column: its titles and its numbers.
    component NumberColumn: Rectangle {
        id: column

        required property string key
        required property string titleFr
        required property string titleEn
        required property string titleAr
        required property color numberColor
        required property var numbers
        property Transition arrival: null
        readonly property alias view: grid
        // The largest type, up to the screen's, in which every number of
        // the column fits (a rush makes it smaller, never cut off).
        readonly property real numberSize: {
            const count = Math.max(1, numbers.count)
            const smallest = screen.numberSize * 0.35
            let size = screen.numberSize
            while (size > smallest) {
                const perRow = Math.max(1, Math.floor(grid.width / (size * screen.cellRatio)))
                if (Math.ceil(count / perRow) * size * screen.rowRatio <= grid.height)
                    break
                size *= 0.92
            }
            return Math.max(size, smallest)
        }

        objectName: "boardColumn:" + key
        color: screen.panel
        radius: screen.margin * 0.6

        Column {
            id: titles
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: screen.margin
            spacing: screen.margin * 0.15

            Label {
                objectName: "boardColumnTitle:" + column.key
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: column.titleFr
                color: column.numberColor
                font.pixelSize: screen.titleSize
                font.bold: true
            }
            Label {
                objectName: "boardColumnSubtitle:" + column.key
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: column.titleEn + "  ·  " + column.titleAr
                color: "#CBD5E0"
                font.pixelSize: screen.subtitleSize
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 2 * screen.margin
                height: Math.max(2, screen.unit * 0.05)
                color: column.numberColor
                opacity: 0.5
            }
        }

        GridView {
            id: grid

            readonly property int columns:
                Math.max(1, Math.floor(width / (column.numberSize * screen.cellRatio)))

            objectName: "boardNumbers:" + column.key
            anchors.top: titles.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: screen.margin
            interactive: false
            clip: true
            cellWidth: width / columns
            cellHeight: column.numberSize * screen.rowRatio
            model: column.numbers

            delegate: Item {
                required property string recordId
                required property var record

                objectName: "boardNumber:" + recordId
                width: grid.cellWidth
                height: grid.cellHeight

                Label {
                    objectName: "boardNumberText"
                    anchors.centerIn: parent
                    text: parent.record.number
                    color: column.numberColor
                    font.pixelSize: column.numberSize
                    font.bold: true
                }
            }

            add: column.arrival
            remove: Transition {
                NumberAnimation {
                    property: "opacity"
                    to: 0
                    duration: screen.moveMs
                }
            }
            displaced: Transition {
                NumberAnimation {
                    properties: "x,y"
                    duration: screen.moveMs
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    Row {
        id: columns

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: offlineBanner.visible ? offlineBanner.top : parent.bottom
        anchors.margins: screen.margin
        spacing: screen.margin

        NumberColumn {
            id: preparingColumn
            width: (columns.width - columns.spacing) / 2
            height: columns.height
            key: "preparing"
            titleFr: "En préparation"
            titleEn: "Preparing"
            titleAr: "قيد التحضير"
            numberColor: screen.preparingColor
            numbers: controller.preparingNumbers
        }
        NumberColumn {
            id: readyColumn
            width: (columns.width - columns.spacing) / 2
            height: columns.height
            key: "ready"
            titleFr: "Prêt"
            titleEn: "Ready"
            titleAr: "جاهز"
            numberColor: screen.readyColor
            numbers: controller.readyNumbers
            // From the preparing side, growing into place.
            arrival: Transition {
                NumberAnimation {
                    property: "x"
                    from: -readyColumn.width / 2
                    duration: screen.moveMs
                    easing.type: Easing.OutCubic
                }
                NumberAnimation {
                    property: "scale"
                    from: 0.5
                    to: 1
                    duration: screen.moveMs
                }
                NumberAnimation {
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: screen.moveMs
                }
            }
        }
    }

    Rectangle {
        id: offlineBanner

        objectName: "boardOfflineBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: offlineTexts.implicitHeight + 2 * screen.margin
        visible: controller.offline
        color: screen.offlineColor

        Column {
            id: offlineTexts
            anchors.centerIn: parent
            width: parent.width - 2 * screen.margin
            spacing: screen.margin * 0.1

            Label {
                objectName: "boardOfflineText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Écran hors ligne — les numéros ne sont pas à jour"
                color: "#FFFFFF"
                font.pixelSize: screen.subtitleSize * 1.3
                font.bold: true
            }
            Label {
                objectName: "boardOfflineTranslations"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Screen offline — the numbers are not up to date  ·  "
                      + "الشاشة غير متصلة — الأرقام ليست محدّثة"
                color: "#FFFFFF"
                font.pixelSize: screen.subtitleSize
            }
        }
    }

    Component.onCompleted: controller.open()
}
