import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// A month calendar offering the days from `first` to `last` ("yyyy-MM-dd");
// the others are shown but cannot be chosen. A chosen day is reported by
// picked(day) and closes it; "Cancel" or a tap outside changes nothing.
Dialog {
    id: picker

    property string first
    property string last
    property int month: 0 // 0-11, as in JavaScript
    property int year: 2000

    signal picked(string day)

    // Opens on `current`'s month, or on the nearest month of the range when
    // `current` lies outside it.
    function show(firstDay, lastDay, current) {
        first = firstDay
        last = lastDay
        let shown = current || firstDay
        if (shown < firstDay)
            shown = firstDay
        if (lastDay !== "" && shown > lastDay)
            shown = lastDay
        year = Number(shown.substring(0, 4))
        month = Number(shown.substring(5, 7)) - 1
        open()
    }
    function pad(n) {
        return (n < 10 ? "0" : "") + n
    }
    function step(months) {
        const index = year * 12 + month + months
        year = Math.floor(index / 12)
        month = index % 12
    }

    objectName: "datePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 32 : 380, 380)
    padding: 16
    Material.theme: Material.Light
    Material.accent: AppTheme.primary

    ColumnLayout {
        width: parent.width
        spacing: 6

        RowLayout {
            Layout.fillWidth: true

            ToolButton {
                objectName: "previousMonthButton"
                text: "‹"
                font.pixelSize: 22
                enabled: picker.year * 100 + picker.month + 1 > Number(picker.first.substring(0, 4)) * 100 + Number(picker.first.substring(5, 7))
                onClicked: picker.step(-1)
            }
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale("en_GB").standaloneMonthName(picker.month) + " " + picker.year
                font.bold: true
                color: AppTheme.slate
            }
            ToolButton {
                objectName: "nextMonthButton"
                text: "›"
                font.pixelSize: 22
                enabled: picker.year * 100 + picker.month + 1 < Number(picker.last.substring(0, 4)) * 100 + Number(picker.last.substring(5, 7))
                onClicked: picker.step(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: Qt.locale("en_GB")
        }
        MonthGrid {
            id: grid

            Layout.fillWidth: true
            month: picker.month
            year: picker.year
            locale: Qt.locale("en_GB")

            delegate: Label {
                required property var model

                readonly property string day: model.year + "-" + picker.pad(model.month + 1) + "-" + picker.pad(model.day)
                readonly property bool offered: model.month === picker.month && day >= picker.first && day <= picker.last

                objectName: "day_" + day
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: model.day
                opacity: offered ? 1 : 0.3
                color: AppTheme.slate
                padding: 6
            }
            onClicked: date => {
                const day = date.getFullYear() + "-" + picker.pad(date.getMonth() + 1) + "-" + picker.pad(date.getDate())
                if (date.getMonth() !== picker.month || day < picker.first || day > picker.last)
                    return
                picker.picked(day)
                picker.close()
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "datePickerCancelButton"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
