import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The staff screens' sign that what they show is not current: a band the
// whole width of its place, dark type on yellow, large enough to be read
// from across the room, with a crossed-out network sign and the screen's
// own words ("Borne injoignable — chiffres de 15:36:09"). Shown only while
// `text` is not empty. French only.
Rectangle {
    id: banner

    property string text
    // The type size; the band is as high as its text needs.
    property real textSize: Math.max(24, ResponsiveHelper.sp(34))

    objectName: "offlineBanner"
    visible: text !== ""
    implicitHeight: visible ? row.implicitHeight + 2 * Math.max(8, ResponsiveHelper.h(14)) : 0
    color: "#FAF089"

    // A dark edge below, so the band stands apart from what follows.
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 3
        color: "#B7791F"
    }

    RowLayout {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Math.max(12, ResponsiveHelper.w(24))
        anchors.rightMargin: Math.max(12, ResponsiveHelper.w(24))
        spacing: Math.max(10, ResponsiveHelper.w(16))

        Image {
            Layout.preferredWidth: Math.round(banner.textSize * 1.2)
            Layout.preferredHeight: Layout.preferredWidth
            source: "qrc:/Velmo/assets/icons/wifi-off-red.svg"
            sourceSize: Qt.size(96, 96)
            fillMode: Image.PreserveAspectFit
        }
        Label {
            objectName: "offlineBannerText"
            Layout.fillWidth: true
            text: banner.text
            color: "#1A202C"
            font.pixelSize: banner.textSize
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
