import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// Adds or edits a category: its name in French, English and Arabic (the
// Arabic one written right to left), its place in the list and its picture.
// The save sends the controller the record the dialog was opened on with
// what the fields hold, so that only what changed is stored.
MenuFormDialog {
    id: dialog

    // The section's MenuManagementController.
    property var controller: null
    // The edited category; null for a new one.
    property var category: null

    signal choosePicture(Item field)

    function load(record) {
        category = record
        nameField.text = record ? record.nameFr : ""
        nameEnField.text = record ? record.nameEn : ""
        nameArField.text = record ? record.nameAr : ""
        orderField.text = record ? String(record.sortOrder)
                                 : String(controller.categories.length + 1)
        imageField.text = record ? record.imageUrl : ""
        contentItem.contentY = 0
    }
    function save() {
        controller.saveCategory(category || {}, {
            nameFr: nameField.text,
            nameEn: nameEnField.text,
            nameAr: nameArField.text,
            sortOrder: orderField.text,
            imageUrl: imageField.text
        })
    }

    objectName: "categoryDialog"
    width: Math.min(parent ? parent.width - 32 : 480, Math.max(480, ResponsiveHelper.w(560)))
    title: category ? "Modifier Catégorie" : "Nouvelle Catégorie"

    onSaveRequested: save()

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: AppTheme.grey
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
        elide: Text.ElideRight
    }

    FieldLabel { text: "Nom (français)" }
    TextField {
        id: nameField

        objectName: "categoryNameField"
        Layout.fillWidth: true
    }
    FieldLabel { text: "Nom (anglais)" }
    TextField {
        id: nameEnField

        objectName: "categoryNameEnField"
        Layout.fillWidth: true
        placeholderText: "Vide : le nom français"
    }
    FieldLabel { text: "Nom (arabe)" }
    TextField {
        id: nameArField

        objectName: "categoryNameArField"
        Layout.fillWidth: true
        horizontalAlignment: TextInput.AlignRight
        placeholderText: "Vide : le nom français"
    }
    FieldLabel { text: "Ordre d'affichage" }
    TextField {
        id: orderField

        objectName: "categoryOrderField"
        Layout.fillWidth: true
        inputMethodHints: Qt.ImhDigitsOnly
    }
    FieldLabel { text: "URL de l'image (optionnel)" }
    TextField {
        id: imageField

        objectName: "categoryImageField"
        Layout.fillWidth: true
        placeholderText: "ex. C:\\Images\\burgers.jpg"
    }
    Button {
        objectName: "chooseImageButton"
        Layout.topMargin: 8
        text: "Choisir Image"
        font.capitalization: Font.MixedCase
        icon.source: AdminIcons.url("image", AppTheme.primary)
        icon.color: AppTheme.primary
        flat: true
        onClicked: dialog.choosePicture(imageField)
    }
}
