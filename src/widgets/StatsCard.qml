import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One figure of the dashboard: its icon in the card's colour; below, the
// value in large bold type in the colour, then the title in grey. The
// background is a diagonal gradient of the colour, 10% to 5% opaque.
Rectangle {
    id: card

    property string title
    property string value
    // An icon file of assets/icons, drawn in the card's colour.
    property url icon
    property color accent: AppTheme.success
    readonly property real pad: Math.max(12, ResponsiveHelper.w(20))

    implicitHeight: content.implicitHeight + 2 * pad
    radius: 12
    color: "#FFFFFF"
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.25)

    // The diagonal gradient, from the top left corner to the bottom right
    // one; painted again only when the size or colour changes.
    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const accent = card.accent
            const fill = ctx.createLinearGradient(0, 0, width, height)
            fill.addColorStop(0, Qt.rgba(accent.r, accent.g, accent.b, 0.10))
            fill.addColorStop(1, Qt.rgba(accent.r, accent.g, accent.b, 0.05))
            ctx.fillStyle = fill
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, card.radius, card.radius)
            ctx.fill()
        }
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: card.pad
        spacing: Math.max(6, ResponsiveHelper.h(10))

        Image {
            Layout.preferredWidth: Math.max(28, ResponsiveHelper.w(36))
            Layout.preferredHeight: Layout.preferredWidth
            source: card.icon
            sourceSize: Qt.size(72, 72)
            fillMode: Image.PreserveAspectFit
        }
        Label {
            objectName: "statsValue"
            Layout.fillWidth: true
            text: card.value
            color: card.accent
            font.pixelSize: Math.max(20, ResponsiveHelper.sp(32))
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            elide: Text.ElideRight
        }
        Label {
            objectName: "statsTitle"
            Layout.fillWidth: true
            text: card.title
            color: AppTheme.grey
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(16))
            elide: Text.ElideRight
        }
    }
}
