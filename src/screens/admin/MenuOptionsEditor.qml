import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The product dialog's "Options et menus" and "Allergènes": the product's
// option groups in order, each with its names in the three languages, its
// minimum and maximum of choices and its options (names, supplement,
// default, and the product of the menu an option stands for, which is how
// a meal is made); then the fourteen allergens, each "Non", "Contient" or
// "Peut contenir". Edits go to `editor` (ProductOptionsEditor), which keeps
// the ids and tells why the groups cannot be saved.
ColumnLayout {
    id: optionsView

    // The dialog's ProductOptionsEditor.
    property ProductOptionsEditor editor: null
    // The menu's products, in their record form: what an option may stand for.
    property var products: []
    // The edited product's id (empty for a new one): never one of its options.
    property string productId
    property bool wide: true
    readonly property real labelSize: Math.max(13, ResponsiveHelper.sp(15))
    // The products an option may stand for, "Aucun" first.
    readonly property var choices: [{ id: "", nameFr: "Aucun" }].concat(
                                       products.filter(p => p.id !== productId))
    readonly property var presences: ["", "contains", "mayContain"]

    spacing: 8

    component SectionTitle: Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        color: AppTheme.slate
        font.pixelSize: Math.max(16, ResponsiveHelper.sp(20))
        font.bold: true
        elide: Text.ElideRight
    }
    component SmallLabel: Label {
        color: AppTheme.grey
        font.pixelSize: optionsView.labelSize
        elide: Text.ElideRight
    }
    component RowButton: ToolButton {
        id: rowButton

        property string iconName
        property color tint: AppTheme.slate
        property string tip

        implicitWidth: Math.max(40, ResponsiveHelper.h(44))
        implicitHeight: implicitWidth
        ToolTip.visible: hovered
        ToolTip.text: tip
        ToolTip.delay: 400
        contentItem: Item {
            AdminIcon {
                anchors.centerIn: parent
                width: Math.round(rowButton.height * 0.55)
                height: width
                name: rowButton.iconName
                color: rowButton.enabled ? rowButton.tint : "#CBD5E0"
            }
        }
    }
    // A name in French, English and Arabic; `edited(field, text)` on a change.
    component NameFields: GridLayout {
        id: names

        property string prefix
        property var record

        signal edited(string field, string text)

        // Gives the fields left empty the names of `source`.
        function fillEmpty(source) {
            for (let i = 0; i < fieldRepeater.count; ++i) {
                const field = fieldRepeater.itemAt(i).field
                if (field.text === "")
                    field.text = source[fieldRepeater.model[i].key]
            }
        }

        Layout.fillWidth: true
        columns: optionsView.wide ? 3 : 1
        columnSpacing: 12
        rowSpacing: 2

        Repeater {
            id: fieldRepeater

            model: [{ key: "nameFr", label: "Français", rightToLeft: false },
                    { key: "nameEn", label: "English", rightToLeft: false },
                    { key: "nameAr", label: "العربية", rightToLeft: true }]

            delegate: ColumnLayout {
                required property var modelData
                readonly property Item field: nameField

                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 0

                SmallLabel {
                    Layout.fillWidth: true
                    text: modelData.label
                }
                TextField {
                    id: nameField

                    objectName: names.prefix + modelData.key
                    Layout.fillWidth: true
                    text: names.record ? names.record[modelData.key] : ""
                    horizontalAlignment: modelData.rightToLeft ? TextInput.AlignRight
                                                               : TextInput.AlignLeft
                    placeholderText: modelData.key === "nameFr" ? "" : "Vide : le nom français"
                    onTextChanged: names.edited(modelData.key, text)
                }
            }
        }
    }

    SectionTitle {
        objectName: "optionsTitle"
        text: "Options et menus"
    }
    Label {
        Layout.fillWidth: true
        visible: optionsView.editor.groups.length === 0
        text: "Aucun groupe d'options : le produit se commande tel quel."
        color: AppTheme.grey
        font.pixelSize: optionsView.labelSize
        wrapMode: Text.Wrap
    }

    Repeater {
        objectName: "groupRepeater"
        model: optionsView.editor ? optionsView.editor.groups : []

        delegate: Rectangle {
            id: groupCard

            required property var modelData
            required property int index
            readonly property int groupIndex: index
            readonly property int groupCount: optionsView.editor.groups.length

            objectName: "group:" + index
            Layout.fillWidth: true
            implicitHeight: groupColumn.implicitHeight + 24
            radius: 10
            color: "#F8FAFC"
            border.width: 1
            border.color: "#E2E8F0"

            ColumnLayout {
                id: groupColumn

                anchors.fill: parent
                anchors.margins: 12
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        Layout.fillWidth: true
                        text: "Groupe " + (groupCard.index + 1)
                        color: AppTheme.slate
                        font.pixelSize: optionsView.labelSize + 1
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    RowButton {
                        objectName: "groupUpButton"
                        iconName: "up"
                        tip: "Monter"
                        enabled: groupCard.index > 0
                        onClicked: optionsView.editor.moveGroup(groupCard.index, -1)
                    }
                    RowButton {
                        objectName: "groupDownButton"
                        iconName: "down"
                        tip: "Descendre"
                        enabled: groupCard.index < groupCard.groupCount - 1
                        onClicked: optionsView.editor.moveGroup(groupCard.index, 1)
                    }
                    RowButton {
                        objectName: "groupRemoveButton"
                        iconName: "delete"
                        tint: AppTheme.red
                        tip: "Supprimer le groupe"
                        onClicked: optionsView.editor.removeGroup(groupCard.index)
                    }
                }
                NameFields {
                    prefix: "group_"
                    record: groupCard.modelData
                    onEdited: (field, text) => optionsView.editor.setGroupField(
                                  groupCard.index, field, text)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    SmallLabel { text: "Minimum" }
                    SpinBox {
                        objectName: "minChoicesBox"
                        from: 0
                        to: 50
                        value: groupCard.modelData.minChoices
                        onValueChanged: optionsView.editor.setGroupField(groupCard.index,
                                                                         "minChoices", value)
                    }
                    SmallLabel { text: "Maximum" }
                    SpinBox {
                        objectName: "maxChoicesBox"
                        from: 0
                        to: 50
                        value: groupCard.modelData.maxChoices
                        onValueChanged: optionsView.editor.setGroupField(groupCard.index,
                                                                         "maxChoices", value)
                    }
                    Item { Layout.fillWidth: true }
                }

                Repeater {
                    model: groupCard.modelData.options

                    delegate: Rectangle {
                        id: optionCard

                        required property var modelData
                        required property int index
                        readonly property var edit: (field, value) =>
                            optionsView.editor.setOptionField(groupCard.groupIndex, index,
                                                              field, value)

                        objectName: "option:" + index
                        Layout.fillWidth: true
                        implicitHeight: optionColumn.implicitHeight + 16
                        radius: 8
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: "#E2E8F0"

                        ColumnLayout {
                            id: optionColumn

                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 4

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 4

                                NameFields {
                                    id: optionNames

                                    prefix: "option_"
                                    record: optionCard.modelData
                                    onEdited: (field, text) => optionCard.edit(field, text)
                                }
                                RowButton {
                                    objectName: "optionUpButton"
                                    Layout.alignment: Qt.AlignBottom
                                    iconName: "up"
                                    tip: "Monter"
                                    enabled: optionCard.index > 0
                                    onClicked: optionsView.editor.moveOption(
                                                   groupCard.groupIndex, optionCard.index, -1)
                                }
                                RowButton {
                                    objectName: "optionDownButton"
                                    Layout.alignment: Qt.AlignBottom
                                    iconName: "down"
                                    tip: "Descendre"
                                    enabled: optionCard.index < groupCard.modelData.options.length - 1
                                    onClicked: optionsView.editor.moveOption(
                                                   groupCard.groupIndex, optionCard.index, 1)
                                }
                                RowButton {
                                    objectName: "optionRemoveButton"
                                    Layout.alignment: Qt.AlignBottom
                                    iconName: "delete"
                                    tint: AppTheme.red
                                    tip: "Supprimer l'option"
                                    onClicked: optionsView.editor.removeOption(
                                                   groupCard.groupIndex, optionCard.index)
                                }
                            }
                            GridLayout {
                                Layout.fillWidth: true
                                columns: optionsView.wide ? 5 : 2
                                columnSpacing: 12
                                rowSpacing: 2

                                SmallLabel { text: "Supplément" }
                                TextField {
                                    objectName: "priceDeltaField"
                                    Layout.preferredWidth: Math.max(110, ResponsiveHelper.w(140))
                                    text: Number.isFinite(optionCard.modelData.priceDelta)
                                          ? String(optionCard.modelData.priceDelta) : ""
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    onTextChanged: optionCard.edit("priceDelta", text)
                                }
                                CheckBox {
                                    objectName: "defaultBox"
                                    Layout.columnSpan: optionsView.wide ? 1 : 2
                                    text: "Par défaut"
                                    checked: optionCard.modelData.isDefault
                                    onCheckedChanged: optionCard.edit("isDefault", checked)
                                }
                                SmallLabel { text: "Produit" }
                                ComboBox {
                                    objectName: "optionProductBox"
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 160
                                    textRole: "nameFr"
                                    model: optionsView.choices
                                    currentIndex: Math.max(0, optionsView.choices.findIndex(
                                        p => p.id === (optionCard.modelData.productId || "")))
                                    onActivated: index => {
                                        const product = optionsView.choices[index]
                                        optionCard.edit("productId", product.id)
                                        // An option named after the product it
                                        // stands for, unless named already.
                                        if (product.id !== "")
                                            optionNames.fillEmpty(product)
                                    }
                                }
                            }
                        }
                    }
                }
                Button {
                    objectName: "addOptionButton"
                    text: "Ajouter une option"
                    flat: true
                    font.capitalization: Font.MixedCase
                    icon.source: AdminIcons.url("add", AppTheme.primary)
                    icon.color: AppTheme.primary
                    onClicked: optionsView.editor.addOption(groupCard.index)
                }
            }
        }
    }
    Button {
        objectName: "addGroupButton"
        text: "Ajouter un groupe"
        font.capitalization: Font.MixedCase
        icon.source: AdminIcons.url("add", AppTheme.primary)
        icon.color: AppTheme.primary
        flat: true
        onClicked: optionsView.editor.addGroup()
    }

    SectionTitle {
        objectName: "allergensTitle"
        text: "Allergènes"
    }
    Label {
        objectName: "allergensNote"
        Layout.fillWidth: true
        text: "Sans déclaration, le produit est affiché « allergènes non déclarés »."
        color: AppTheme.grey
        font.pixelSize: optionsView.labelSize
        wrapMode: Text.Wrap
    }
    GridLayout {
        Layout.fillWidth: true
        columns: optionsView.wide ? 2 : 1
        columnSpacing: 24
        rowSpacing: 2

        Repeater {
            model: optionsView.editor ? optionsView.editor.allergenList : []

            delegate: RowLayout {
                id: allergenRow

                required property var modelData

                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    text: allergenRow.modelData.nameFr
                    color: AppTheme.slate
                    font.pixelSize: optionsView.labelSize
                    elide: Text.ElideRight
                }
                ComboBox {
                    objectName: "allergen:" + allergenRow.modelData.key
                    Layout.preferredWidth: Math.max(170, ResponsiveHelper.w(200))
                    model: ["Non", "Contient", "Peut contenir"]
                    currentIndex: Math.max(0, optionsView.presences.indexOf(
                        optionsView.editor.allergens[allergenRow.modelData.key] || ""))
                    onActivated: index => optionsView.editor.setAllergen(
                                     allergenRow.modelData.key, optionsView.presences[index])
                }
            }
        }
    }
}
