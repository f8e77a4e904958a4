import QtQuick
import Velmo

// A turning arc: the splash's progress indicator. The arc is drawn once and
// only its rotation is animated, which costs little on software rendering.
Item {
    id: ring

    property color color: AppTheme.orange
    property real strokeWidth: 4
    property bool running: visible

    implicitWidth: 40
    implicitHeight: 40

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = ring.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = ring.color
            const r = Math.min(width, height) / 2 - ring.strokeWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: ring.running
    }
}
