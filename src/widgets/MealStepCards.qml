import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One step of a meal: the choices of its group as cards, three a row, each
// with the picture of the product it stands for, the option's name and its
// supplement. A touch chooses the card (the selection's rules).
GridLayout {
    id: cards

    // The ProductSelection, and the index of the step's group in `groups`.
    property var selection
    property int groupIndex: -1
    readonly property var group: selection && groupIndex >= 0 ? selection.groups[groupIndex] : null

    objectName: "productDialogMealStep_" + (group ? group.id : "")
    columns: 3
    columnSpacing: ResponsiveHelper.w(14)
    rowSpacing: ResponsiveHelper.h(14)

    Repeater {
        model: cards.group ? cards.group.options.length : 0

        delegate: AbstractButton {
            id: card

            required property int index
            readonly property var option: cards.group ? cards.group.options[index] : null
            readonly property bool chosen: option ? option.chosen : false

            objectName: "productDialogMealCard_" + (cards.group ? cards.group.id : "") + "_"
                        + (option ? option.id : "")
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: Math.max(150, ResponsiveHelper.h(240))
            enabled: option ? option.enabled : false
            checked: chosen
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            onClicked: cards.selection.toggle(cards.group.id, option.id)

            background: Rectangle {
                radius: ResponsiveHelper.r(16)
                color: card.chosen ? "#FFF5F5" : AppTheme.white
                border.width: card.chosen ? Math.max(3, ResponsiveHelper.r(4)) : Math.max(1, ResponsiveHelper.r(2))
                border.color: card.chosen ? AppTheme.primary : "#E2E8F0"
            }
            contentItem: ColumnLayout {
                spacing: ResponsiveHelper.h(6)
                opacity: card.enabled ? 1 : 0.45

                ImageWidget {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: ResponsiveHelper.r(8)
                    path: card.option ? card.option.imageUrl : ""
                    fit: "contain"
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: ResponsiveHelper.w(8)
                    Layout.rightMargin: ResponsiveHelper.w(8)
                    text: I18n.name(card.option)
                    color: AppTheme.slate
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(20))
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Label {
                    objectName: "productDialogMealCardPrice_" + (cards.group ? cards.group.id : "") + "_"
                                + (card.option ? card.option.id : "")
                    Layout.fillWidth: true
                    Layout.bottomMargin: ResponsiveHelper.h(8)
                    text: !card.option ? " "
                          : card.option.soldOut ? I18n.pick("Épuisé", "Sold out", "نفد")
                          : card.option.priceDelta > 0 ? "+" + Format.price(card.option.priceDelta) : " "
                    color: card.option && card.option.soldOut ? AppTheme.grey : AppTheme.primary
                    font.pixelSize: Math.max(14, ResponsiveHelper.sp(19))
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
}
