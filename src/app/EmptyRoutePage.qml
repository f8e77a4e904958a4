import QtQuick
import Velmo

// The page of a route whose screen this build does not have yet.
Rectangle {
    property string path
    objectName: "emptyRoute:" + path
    color: AppTheme.white
}
