import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One option group of the product dialog: its name and its rule, then its
// options as large touch buttons, two a row: round marks for a single
// choice, square ones for several; each with its supplement. It draws the
// selection's state of the group and hands touches to the selection.
ColumnLayout {
    id: view

    // The ProductSelection, and the index of the group in its `groups`.
    property var selection
    property int groupIndex: -1
    // False: the name and rule only (a meal's step shows its own cards).
    property bool showOptions: true
    readonly property var group: selection && groupIndex >= 0 ? selection.groups[groupIndex] : null
    readonly property bool single: group ? group.maxChoices === 1 : true
    readonly property real buttonHeight: Math.max(60, ResponsiveHelper.h(72))

    // The group's rule as the customer reads it.
    function ruleText(min, max) {
        if (min >= 1 && min === max) {
            if (max === 1)
                return I18n.pick("Obligatoire · 1 choix", "Required · choose 1", "إلزامي · اختيار واحد")
            return I18n.pick("Obligatoire · " + max + " choix", "Required · choose " + max,
                             "إلزامي · اختيار " + max)
        }
        if (min >= 1)
            return I18n.pick("Obligatoire · de " + min + " à " + max, "Required · choose " + min + " to " + max,
                             "إلزامي · من " + min + " إلى " + max)
        if (max === 1)
            return I18n.pick("Facultatif · 1 choix", "Optional · choose 1", "اختياري · اختيار واحد")
        return I18n.pick("Jusqu'à " + max, "Up to " + max, "حتى " + max)
    }

    objectName: "productDialogGroup_" + (group ? group.id : "")
    spacing: ResponsiveHelper.h(8)

    RowLayout {
        Layout.fillWidth: true
        spacing: ResponsiveHelper.w(12)

        Label {
            objectName: "productDialogGroupName_" + (view.group ? view.group.id : "")
            Layout.fillWidth: true
            text: I18n.name(view.group)
            color: AppTheme.slate
            font.pixelSize: Math.max(16, ResponsiveHelper.sp(24))
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: "productDialogGroupRule_" + (view.group ? view.group.id : "")
            text: view.group ? view.ruleText(view.group.minChoices, view.group.maxChoices) : ""
            // A required group still to choose shows its rule in the
            // primary colour.
            color: view.group && !view.group.complete ? AppTheme.primary : AppTheme.grey
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(18))
            font.weight: Font.DemiBold
        }
    }

    GridLayout {
        visible: view.showOptions
        Layout.fillWidth: true
        columns: 2
        columnSpacing: ResponsiveHelper.w(12)
        rowSpacing: ResponsiveHelper.h(10)

        Repeater {
            model: view.group ? view.group.options.length : 0

            delegate: AbstractButton {
                id: optionButton

                required property int index
                readonly property var option: view.group ? view.group.options[index] : null
                readonly property bool chosen: option ? option.chosen : false

                objectName: "productDialogOption_" + (view.group ? view.group.id : "") + "_"
                            + (option ? option.id : "")
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: view.buttonHeight
                enabled: option ? option.enabled : false
                checkable: false
                checked: chosen
                focusPolicy: Qt.NoFocus
                hoverEnabled: false
                onClicked: view.selection.toggle(view.group.id, option.id)

                background: Rectangle {
                    radius: ResponsiveHelper.r(14)
                    color: optionButton.chosen ? "#FFF5F5" : optionButton.enabled ? AppTheme.white : "#F7FAFC"
                    border.width: optionButton.chosen ? Math.max(2, ResponsiveHelper.r(3)) : Math.max(1, ResponsiveHelper.r(2))
                    border.color: optionButton.chosen ? AppTheme.primary : "#E2E8F0"
                }
                contentItem: RowLayout {
                    spacing: ResponsiveHelper.w(12)
                    opacity: optionButton.enabled ? 1 : 0.45

                    // The mark: a round one for a single choice, a square
                    // one for several.
                    Rectangle {
                        Layout.leftMargin: ResponsiveHelper.w(12)
                        Layout.preferredWidth: Math.max(22, ResponsiveHelper.r(28))
                        Layout.preferredHeight: Layout.preferredWidth
                        radius: view.single ? width / 2 : ResponsiveHelper.r(6)
                        color: optionButton.chosen ? AppTheme.primary : AppTheme.white
                        border.width: Math.max(2, ResponsiveHelper.r(2))
                        border.color: optionButton.chosen ? AppTheme.primary : "#A0AEC0"

                        Rectangle {
                            visible: optionButton.chosen && view.single
                            anchors.centerIn: parent
                            width: parent.width * 0.4
                            height: width
                            radius: width / 2
                            color: AppTheme.white
                        }
                        Image {
                            visible: optionButton.chosen && !view.single
                            anchors.centerIn: parent
                            width: parent.width * 0.8
                            height: width
                            sourceSize: Qt.size(48, 48)
                            source: "qrc:/Velmo/assets/icons/check-white.svg"
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: I18n.name(optionButton.option)
                        color: AppTheme.slate
                        font.pixelSize: Math.max(15, ResponsiveHelper.sp(21))
                        font.weight: optionButton.chosen ? Font.Bold : Font.Normal
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Label {
                        objectName: "productDialogOptionPrice_" + (view.group ? view.group.id : "") + "_"
                                    + (optionButton.option ? optionButton.option.id : "")
                        Layout.rightMargin: ResponsiveHelper.w(12)
                        visible: text !== ""
                        text: optionButton.option && optionButton.option.priceDelta > 0
                              ? "+" + Format.price(optionButton.option.priceDelta) : ""
                        color: AppTheme.primary
                        font.pixelSize: Math.max(14, ResponsiveHelper.sp(19))
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
