import QtQuick
import Velmo

// Checkout: order summary and placement.
Rectangle {
    id: checkout
    objectName: "checkoutScreen"
    color: AppTheme.white
}
