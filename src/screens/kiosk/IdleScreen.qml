import QtQuick
import Velmo

// The attract screen. Emits start() when the customer starts an order.
Rectangle {
    id: idle

    signal start()

    objectName: "idleScreen"
    color: AppTheme.slate
}
