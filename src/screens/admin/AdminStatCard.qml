import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One figure of the administration pages: its icon in the card's colour,
// the value in bold type in the colour and the title in grey, on a diagonal
// gradient of the colour, 10% to 5% opaque. `centered` puts the three in
// one centred column (monitoring); otherwise they are left-aligned.
Rectangle {
    id: card

    property string title
    property string value
    property string iconName
    property color accent: AppTheme.success
    property bool centered: false
    property real valueSize: Math.max(20, ResponsiveHelper.sp(32))
    readonly property real pad: Math.max(12, ResponsiveHelper.w(20))

    implicitHeight: content.implicitHeight + 2 * pad
    radius: 12
    color: "#FFFFFF"
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.25)

    // Painted again only when the size or colour changes.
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
        spacing: Math.max(4, ResponsiveHelper.h(8))

        AdminIcon {
            Layout.preferredWidth: Math.max(28, ResponsiveHelper.w(36))
            Layout.preferredHeight: Layout.preferredWidth
            Layout.alignment: card.centered ? Qt.AlignHCenter : Qt.AlignLeft
            name: card.iconName
            color: card.accent
        }
        Label {
            objectName: "statValue"
            Layout.fillWidth: true
            horizontalAlignment: card.centered ? Text.AlignHCenter : Text.AlignLeft
            text: card.value
            color: card.accent
            font.pixelSize: card.valueSize
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 12
            elide: Text.ElideRight
        }
        Label {
            objectName: "statTitle"
            Layout.fillWidth: true
            horizontalAlignment: card.centered ? Text.AlignHCenter : Text.AlignLeft
            text: card.title
            color: AppTheme.grey
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(16))
            elide: Text.ElideRight
        }
    }
}
