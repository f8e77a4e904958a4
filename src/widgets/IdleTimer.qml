import QtQuick
import Velmo

// Watches its children for touches; emits timeout() after timeoutMs without one.
Item {
    id: watcher

    property int timeoutMs: 120000
    default property alias content: holder.data

    signal timeout()

    objectName: "idleTimer"

    Item {
        id: holder
        anchors.fill: parent
    }
}
