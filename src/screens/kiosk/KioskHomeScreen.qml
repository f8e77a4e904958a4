import QtQuick
import Velmo

// The root screen of the kiosk (idle and ordering states).
Rectangle {
    id: home
    objectName: "kioskHomeScreen"
    color: AppTheme.white
}
