import QtQuick
import Velmo

// One of the administration icons (AdminIcons), in a colour, square.
Image {
    property string name
    property color color: AppTheme.slate

    source: AdminIcons.url(name, color)
    sourceSize: Qt.size(Math.max(24, Math.ceil(width * 1.5)), Math.max(24, Math.ceil(height * 1.5)))
    fillMode: Image.PreserveAspectFit
    smooth: true
}
