import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// Sales by hour: 24 bars for the hours 0 to 23, each as high as its amount
// against the day's largest (200 units for the largest), the rounded amount
// above every bar with sales (never over a neighbour's), the hour under
// each; a legend below. An empty
// map shows "Aucune donnée disponible".
Item {
    id: chart

    // Hour (0 to 23, as a number or a text key) → amount.
    property var sales: ({})
    readonly property var amounts: {
        const values = []
        for (let hour = 0; hour < 24; ++hour) {
            const value = chart.sales ? Number(chart.sales[hour] ?? chart.sales[String(hour)] ?? 0) : 0
            values.push(isFinite(value) ? value : 0)
        }
        return values
    }
    readonly property real maximum: Math.max(0, ...amounts)
    readonly property bool empty: !chart.sales || Object.keys(chart.sales).length === 0
    // The tallest bar, in design units.
    readonly property real fullBarHeight: 200
    readonly property real labelSize: Math.max(9, Math.min(ResponsiveHelper.sp(12), bars.width / 24 / 4))

    objectName: "salesChart"

    Label {
        objectName: "salesChartEmpty"
        anchors.centerIn: parent
        visible: chart.empty
        text: "Aucune donnée disponible"
        color: AppTheme.grey
        font.pixelSize: Math.max(14, ResponsiveHelper.sp(16))
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !chart.empty
        spacing: 6

        Row {
            id: bars

            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Repeater {
                model: 24

                Item {
                    id: slot

                    required property int index
                    readonly property real amount: chart.amounts[index]
                    // The room a full bar may take: the slot less the hour and
                    // two label heights (a label may be raised by one).
                    readonly property real room: Math.max(0, bars.height - 2 * amountLabel.height - hourLabel.height - 10)
                    // A bar's height in this room.
                    function barHeight(amount) {
                        return chart.maximum > 0 ? amount / chart.maximum * room : 0
                    }
                    // The tallest of this bar and its two neighbours.
                    readonly property real tallestAround: Math.max(
                        barHeight(amount), barHeight(index > 0 ? chart.amounts[index - 1] : 0),
                        barHeight(index < 23 ? chart.amounts[index + 1] : 0))

                    objectName: "salesBar:" + index
                    width: bars.width / 24
                    height: bars.height

                    Label {
                        id: hourLabel
                        objectName: "hourLabel"
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: (slot.index < 10 ? "0" : "") + slot.index + "h"
                        color: AppTheme.grey
                        font.pixelSize: chart.labelSize
                    }
                    Rectangle {
                        id: bar
                        objectName: "bar"
                        anchors.bottom: hourLabel.top
                        anchors.bottomMargin: 4
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(3, parent.width * 0.6)
                        // The design's 200 units, scaled into the room at hand.
                        readonly property real designHeight: chart.maximum > 0
                            ? slot.amount / chart.maximum * chart.fullBarHeight : 0
                        height: designHeight / chart.fullBarHeight * slot.room
                        radius: 2
                        color: slot.amount > 0 ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.8)
                                               : "#E2E8F0"
                    }
                    Label {
                        id: amountLabel
                        objectName: "amountLabel"
                        anchors.bottom: bar.top
                        anchors.bottomMargin: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: slot.amount > 0
                        text: slot.amount > 0 ? Format.wholePrice(slot.amount) : ""
                        color: AppTheme.slate
                        font.pixelSize: chart.labelSize
                        // When a slot is too narrow for its label, the labels
                        // of neighbouring bars take turns: an odd hour's goes
                        // one label above the taller of its neighbours', so
                        // that bars of unlike heights never bring them together.
                        transform: Translate {
                            y: amountLabel.implicitWidth > slot.width && slot.index % 2 === 1
                               ? -(slot.tallestAround - bar.height) - (amountLabel.implicitHeight + 2) : 0
                        }
                    }
                }
            }
        }
        RowLayout {
            objectName: "salesLegend"
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Rectangle {
                width: 12
                height: 12
                radius: 2
                color: AppTheme.primary
            }
            Label {
                text: "Ventes par heure"
                color: AppTheme.grey
                font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
            }
        }
    }
}
