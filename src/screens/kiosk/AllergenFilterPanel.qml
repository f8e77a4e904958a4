import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// The customer's allergen filter: the fourteen allergens as toggles, in the
// customer's language. A touch adds the allergen to the menu's filter or
// takes it out, and the grid behind follows at once; "Show all" empties the
// filter. The menu's controller keeps the filter (it ends with the visit);
// this panel only shows and changes it.
KioskDialog {
    id: panel

    // The menu's KioskMenuController.
    property QtObject menu: null

    readonly property var _chosen: menu ? menu.allergenFilter : []
    readonly property real _fontSize: Math.max(14, ResponsiveHelper.sp(20))
    readonly property real _toggleHeight: Math.max(48, ResponsiveHelper.r(60))

    objectName: "allergenPanel"
    designWidth: 760
    designHeight: 860
    height: Math.min(column.implicitHeight + topPadding + bottomPadding,
                     parent ? parent.height - 24 : column.implicitHeight)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: ResponsiveHelper.h(16)

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)

            Label {
                objectName: "allergenPanelTitle"
                Layout.fillWidth: true
                text: I18n.pick("Allergènes", "Allergens", "مسببات الحساسية")
                font.pixelSize: Math.max(17, ResponsiveHelper.sp(28))
                font.bold: true
                color: AppTheme.slate
                elide: Text.ElideRight
            }
            AbstractButton {
                id: closeButton
                objectName: "allergenPanelClose"
                Layout.preferredWidth: Math.max(44, ResponsiveHelper.r(52))
                Layout.preferredHeight: Layout.preferredWidth
                focusPolicy: Qt.NoFocus
                onClicked: panel.close()
                background: Rectangle {
                    radius: width / 2
                    color: closeButton.pressed ? "#E2E8F0" : "#EDF2F7"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: width
                        sourceSize: Qt.size(48, 48)
                        source: "qrc:/Velmo/assets/icons/close-dark.svg"
                    }
                }
            }
        }

        Label {
            objectName: "allergenPanelHint"
            Layout.fillWidth: true
            text: I18n.pick("Touchez les allergènes à éviter", "Touch the allergens to avoid",
                            "المس مسببات الحساسية التي تريد تجنبها")
            font.pixelSize: panel._fontSize
            color: "#4A5568"
            wrapMode: Text.WordWrap
        }

        GridLayout {
            objectName: "allergenToggles"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: ResponsiveHelper.w(12)
            rowSpacing: ResponsiveHelper.h(10)

            Repeater {
                model: panel.menu ? panel.menu.allergenChoices : []

                delegate: AbstractButton {
                    id: toggle

                    required property var modelData
                    readonly property bool chosen: panel._chosen.indexOf(modelData.key) >= 0

                    objectName: "allergenToggle_" + modelData.key
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: panel._toggleHeight
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: false
                    text: I18n.name(modelData)

                    onClicked: panel.menu.toggleAllergen(modelData.key)

                    background: Rectangle {
                        radius: ResponsiveHelper.r(14)
                        color: toggle.chosen ? Qt.rgba(0.898, 0.243, 0.243, 0.08)
                                             : (toggle.pressed ? "#EDF2F7" : AppTheme.white)
                        border.width: toggle.chosen ? Math.max(2, ResponsiveHelper.r(3)) : Math.max(1, ResponsiveHelper.r(1.5))
                        border.color: toggle.chosen ? AppTheme.primary : "#E2E8F0"
                    }
                    contentItem: RowLayout {
                        spacing: ResponsiveHelper.w(10)

                        // The tick of a chosen allergen.
                        Rectangle {
                            Layout.leftMargin: ResponsiveHelper.w(14)
                            Layout.preferredWidth: Math.max(20, ResponsiveHelper.r(26))
                            Layout.preferredHeight: Layout.preferredWidth
                            radius: ResponsiveHelper.r(6)
                            color: toggle.chosen ? AppTheme.primary : AppTheme.white
                            border.width: toggle.chosen ? 0 : Math.max(1, ResponsiveHelper.r(2))
                            border.color: "#A0AEC0"

                            Label {
                                anchors.centerIn: parent
                                visible: toggle.chosen
                                text: "✓"
                                color: AppTheme.white
                                font.pixelSize: parent.height * 0.8
                                font.bold: true
                            }
                        }
                        Label {
                            objectName: "allergenName"
                            Layout.fillWidth: true
                            Layout.rightMargin: ResponsiveHelper.w(10)
                            text: toggle.text
                            color: toggle.chosen ? AppTheme.primary : AppTheme.slate
                            font.pixelSize: panel._fontSize
                            font.weight: toggle.chosen ? Font.Bold : Font.DemiBold
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }
        }

        Label {
            objectName: "allergenNote"
            Layout.fillWidth: true
            text: I18n.pick("Les produits sans déclaration sont masqués",
                            "Products without a declaration are hidden",
                            "تُخفى المنتجات غير المصرح بها")
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(18))
            font.italic: true
            color: AppTheme.grey
            wrapMode: Text.WordWrap
        }

        Button {
            id: showAll
            objectName: "allergenShowAll"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(52, ResponsiveHelper.r(64))
            enabled: panel._chosen.length > 0
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            text: I18n.pick("Tout afficher", "Show all", "عرض الكل")
            font.pixelSize: panel._fontSize
            font.bold: true

            onClicked: panel.menu.clearAllergenFilter()

            background: Rectangle {
                radius: ResponsiveHelper.r(12)
                color: showAll.down ? "#EDF2F7" : AppTheme.white
                border.width: 2
                border.color: showAll.enabled ? AppTheme.primary : "#CBD5E0"
            }
            contentItem: Label {
                text: showAll.text
                font: showAll.font
                color: showAll.enabled ? AppTheme.primary : "#A0AEC0"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
}
