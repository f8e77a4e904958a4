import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The best-selling products, best first: a round rank badge, the name on
// one line and the quantity sold below it ("1 vendu", "2 vendus"). The first row stands
// out in the primary colour with a trophy. An empty list shows "Aucun
// produit vendu".
Item {
    id: list

    // [{"name", "quantity"}], in rank order.
    property var products: []
    readonly property real rowGap: Math.max(6, ResponsiveHelper.h(8))

    objectName: "topProductsList"

    Label {
        objectName: "topProductsEmpty"
        anchors.centerIn: parent
        visible: !list.products || list.products.length === 0
        text: "Aucun produit vendu"
        color: AppTheme.grey
        font.pixelSize: Math.max(14, ResponsiveHelper.sp(16))
    }

    ListView {
        anchors.fill: parent
        clip: true
        spacing: list.rowGap
        model: list.products
        boundsBehavior: Flickable.StopAtBounds

        delegate: Rectangle {
            id: row

            required property int index
            required property var modelData
            readonly property bool first: index === 0

            objectName: "topProduct:" + index
            width: ListView.view.width
            // Five rows always fit the list's height.
            height: Math.max(36, Math.min(ResponsiveHelper.h(56), (ListView.view.height - 4 * list.rowGap) / 5))
            radius: 8
            color: first ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08) : "#F7FAFC"
            border.width: first ? 1 : 0
            border.color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.4)

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 10

                Rectangle {
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    radius: 15
                    color: row.first ? AppTheme.primary : "#A0AEC0"

                    Label {
                        objectName: "rank"
                        anchors.centerIn: parent
                        text: row.index + 1
                        color: "#FFFFFF"
                        font.bold: true
                        font.pixelSize: 14
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Label {
                        objectName: "productName"
                        Layout.fillWidth: true
                        text: row.modelData.name
                        color: row.first ? AppTheme.primary : AppTheme.slate
                        font.bold: true
                        font.pixelSize: Math.max(14, ResponsiveHelper.sp(16))
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "productQuantity"
                        // French: singular for 0 and 1.
                        text: row.modelData.quantity + (row.modelData.quantity >= 2 ? " vendus" : " vendu")
                        color: AppTheme.grey
                        font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                    }
                }
                Image {
                    objectName: "trophy"
                    visible: row.first
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    source: "qrc:/Velmo/assets/icons/trophy-red.svg"
                    sourceSize: Qt.size(48, 48)
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }
}
