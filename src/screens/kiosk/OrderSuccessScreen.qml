import QtQuick
import Velmo

// Confirmation with the order number.
Rectangle {
    id: success

    property var order

    objectName: "orderSuccessScreen"
    color: AppTheme.success
}
