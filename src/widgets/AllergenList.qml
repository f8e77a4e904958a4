import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// A product's declared allergens: what it contains, then what it may
// contain, each allergen as its picture and its name in the customer's
// language. Nothing declared says so: it never reads as free of allergens.
ColumnLayout {
    id: list

    // The selection's `allergens`: [{key, presence, nameFr, nameEn, nameAr, icon}].
    property var allergens: []
    readonly property var contained: allergens.filter(a => a.presence === "contains")
    readonly property var possible: allergens.filter(a => a.presence === "mayContain")
    readonly property real iconSize: Math.max(20, ResponsiveHelper.r(26))
    readonly property real textSize: Math.max(13, ResponsiveHelper.sp(17))

    component AllergenRow: Flow {
        id: row

        property string title
        property var entries: []
        property string titleName

        Layout.fillWidth: true
        spacing: ResponsiveHelper.w(12)

        Label {
            objectName: row.titleName
            height: list.iconSize
            verticalAlignment: Text.AlignVCenter
            text: row.title
            color: AppTheme.slate
            font.pixelSize: list.textSize
            font.weight: Font.Bold
        }
        Repeater {
            model: row.entries
            delegate: Row {
                required property var modelData

                objectName: "productDialogAllergen_" + modelData.key
                spacing: ResponsiveHelper.w(4)

                Image {
                    width: list.iconSize
                    height: width
                    sourceSize: Qt.size(48, 48)
                    source: modelData.icon
                }
                Label {
                    height: list.iconSize
                    verticalAlignment: Text.AlignVCenter
                    text: I18n.name(modelData)
                    color: AppTheme.slate
                    font.pixelSize: list.textSize
                }
            }
        }
    }

    objectName: "productDialogAllergens"
    spacing: ResponsiveHelper.h(4)

    AllergenRow {
        visible: list.contained.length > 0
        title: I18n.pick("Contient :", "Contains:", "يحتوي على:")
        titleName: "productDialogContainsLabel"
        entries: list.contained
    }
    AllergenRow {
        visible: list.possible.length > 0
        title: I18n.pick("Peut contenir :", "May contain:", "قد يحتوي على:")
        titleName: "productDialogMayContainLabel"
        entries: list.possible
    }
    Row {
        visible: list.allergens.length === 0
        spacing: ResponsiveHelper.w(6)

        Image {
            width: list.iconSize
            height: width
            sourceSize: Qt.size(48, 48)
            source: "qrc:/Velmo/assets/icons/allergen-warning.svg"
        }
        Label {
            objectName: "productDialogAllergensUndeclared"
            height: list.iconSize
            verticalAlignment: Text.AlignVCenter
            text: I18n.pick("Allergènes non déclarés", "Allergens not declared",
                            "مسببات الحساسية غير مصرح بها")
            color: AppTheme.grey
            font.pixelSize: list.textSize
        }
    }
}
