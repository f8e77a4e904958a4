import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The staff screens' offline badge: a crossed-out network sign and "Hors
// ligne" in red, shown only while the kiosk does not answer, with the time
// of the last good update when there was one. French only.
RowLayout {
    id: badge

    // True while the kiosk does not answer.
    property bool offline: false
    // The time of the last good update; an invalid date when none yet.
    property date lastUpdate: new Date(NaN)

    readonly property bool hasLastUpdate: !isNaN(badge.lastUpdate.getTime())

    objectName: "offlineBadge"
    visible: offline
    spacing: 6

    Image {
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
        source: "qrc:/Velmo/assets/icons/wifi-off-red.svg"
        sourceSize: Qt.size(44, 44)
        fillMode: Image.PreserveAspectFit
    }
    Label {
        objectName: "offlineBadgeText"
        text: "Hors ligne"
        color: AppTheme.red
        font.bold: true
        font.pixelSize: 16
    }
    Label {
        objectName: "offlineBadgeLastUpdate"
        visible: badge.hasLastUpdate
        text: badge.hasLastUpdate
              ? "· dernière mise à jour " + Qt.formatTime(badge.lastUpdate, "HH:mm:ss")
              : ""
        color: AppTheme.red
        font.pixelSize: 14
    }
}
