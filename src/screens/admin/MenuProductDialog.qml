import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// Adds or edits a product: its name and description in French, English and
// Arabic (the Arabic ones written right to left), its price, category and
// picture, and, for a shown product, the button that hides it (or shows it
// again); its option groups and allergens (MenuOptionsEditor), and on a
// product that is not a meal "Créer un menu", which turns the dialog into a
// new meal made of it. The save sends the controller the record the dialog
// was opened on with what the fields hold, so that only what changed is
// stored; groups that cannot be saved keep "Enregistrer" off and say why.
MenuFormDialog {
    id: dialog

    // The section's MenuManagementController.
    property var controller: null
    // The edited product; null for a new one.
    property var product: null
    // The chosen category's id, kept when it matches no entry.
    property string categoryId
    readonly property bool wide: formWidth >= 720
    readonly property alias optionsEditor: optionsEditor

    // "Choisir Image": the section opens its file chooser for `field`.
    signal choosePicture(Item field)

    // A price as the dialog shows it: its plain decimal form (450.0, 12.5).
    function plainPrice(price) {
        const value = Number(price)
        return Number.isInteger(value) ? value.toFixed(1) : String(value)
    }
    function load(record) {
        product = record
        french.name.text = record ? record.nameFr : ""
        english.name.text = record ? record.nameEn : ""
        arabic.name.text = record ? record.nameAr : ""
        french.description.text = record ? record.descriptionFr : ""
        english.description.text = record ? record.descriptionEn : ""
        arabic.description.text = record ? record.descriptionAr : ""
        priceField.text = record ? plainPrice(record.price) : ""
        imageField.text = record ? record.imageUrl : ""
        const categories = controller.categories
        categoryId = record ? record.categoryId
                            : (categories.length > 0 ? categories[0].id : "")
        categoryBox.currentIndex = categories.findIndex(c => c.id === categoryId)
        optionsEditor.load(record ? record.optionGroups || [] : [],
                           record ? record.allergens || {} : {}, record ? record.id : "")
        scrollToTop()
    }
    // A new meal of `burger`: named after it, at its price, in its
    // category, with the usual groups to fill.
    function loadMeal(burger) {
        load(null)
        french.name.text = "Menu " + burger.nameFr
        english.name.text = burger.nameEn + " meal"
        arabic.name.text = "وجبة " + burger.nameAr
        priceField.text = plainPrice(burger.price)
        categoryId = burger.categoryId
        categoryBox.currentIndex = controller.categories.findIndex(c => c.id === categoryId)
        optionsEditor.addMealGroups(burger)
    }
    function scrollToTop() {
        contentItem.contentY = 0
    }
    function save() {
        controller.saveProduct(product || {}, {
            nameFr: french.name.text,
            nameEn: english.name.text,
            nameAr: arabic.name.text,
            descriptionFr: french.description.text,
            descriptionEn: english.description.text,
            descriptionAr: arabic.description.text,
            price: priceField.text,
            categoryId: categoryId,
            imageUrl: imageField.text,
            optionGroups: optionsEditor.groups,
            allergens: optionsEditor.allergens
        })
    }

    objectName: "productDialog"
    width: Math.min(parent ? parent.width - 32 : 900, Math.max(900, ResponsiveHelper.w(1100)))
    title: product ? "Modifier Produit" : "Nouveau Produit"
    problem: optionsEditor.problem

    onSaveRequested: save()

    ProductOptionsEditor {
        id: optionsEditor
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: AppTheme.grey
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
        elide: Text.ElideRight
    }
    // The name and description in one language.
    component LanguageFields: ColumnLayout {
        id: language

        // "français", "anglais", "arabe".
        property string languageName
        // The fields' object names: "productName" + suffix, and so on.
        property string suffix
        property bool rightToLeft: false
        // Whether an empty field takes the French text.
        property bool followsFrench: false
        property alias name: nameField
        property alias description: descriptionField

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: 4

        FieldLabel { text: "Nom (" + language.languageName + ")" }
        TextField {
            id: nameField

            objectName: "productName" + language.suffix + "Field"
            Layout.fillWidth: true
            horizontalAlignment: language.rightToLeft ? TextInput.AlignRight : TextInput.AlignLeft
            // An empty English or Arabic name is the French one.
            placeholderText: language.followsFrench ? "Vide : le nom français" : ""
        }
        FieldLabel { text: "Description (" + language.languageName + ")" }
        TextArea {
            id: descriptionField

            objectName: "productDescription" + language.suffix + "Field"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(implicitHeight,
                                             3 * font.pixelSize * 1.4 + topPadding + bottomPadding)
            wrapMode: TextEdit.Wrap
            horizontalAlignment: language.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
            // A new product's empty English or Arabic description is the
            // French one.
            placeholderText: language.followsFrench && dialog.product === null
                             ? "Vide : la description française" : ""
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: dialog.wide ? 3 : 1
        columnSpacing: Math.max(12, ResponsiveHelper.w(20))
        rowSpacing: 4

        LanguageFields {
            id: french

            languageName: "français"
            suffix: ""
        }
        LanguageFields {
            id: english

            languageName: "anglais"
            suffix: "En"
            followsFrench: true
        }
        LanguageFields {
            id: arabic

            languageName: "arabe"
            suffix: "Ar"
            rightToLeft: true
            followsFrench: true
        }
    }
    GridLayout {
        Layout.fillWidth: true
        columns: dialog.wide ? 2 : 1
        columnSpacing: Math.max(12, ResponsiveHelper.w(20))
        rowSpacing: 4

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 4

            FieldLabel { text: "Prix (DZD)" }
            TextField {
                id: priceField

                objectName: "productPriceField"
                Layout.fillWidth: true
                leftPadding: pricePrefix.implicitWidth + 12
                inputMethodHints: Qt.ImhFormattedNumbersOnly

                Label {
                    id: pricePrefix

                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: "DZD "
                    color: AppTheme.grey
                    font: priceField.font
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 4

            FieldLabel { text: "Catégorie" }
            ComboBox {
                id: categoryBox

                objectName: "productCategoryBox"
                Layout.fillWidth: true
                model: dialog.controller ? dialog.controller.categories.map(c => c.nameFr) : []
                onActivated: index => dialog.categoryId = dialog.controller.categories[index].id
            }
        }
    }
    FieldLabel { text: "URL de l'image (optionnel)" }
    TextField {
        id: imageField

        objectName: "productImageField"
        Layout.fillWidth: true
        placeholderText: "ex. C:\\Images\\burger.jpg"
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8

        Button {
            objectName: "chooseImageButton"
            text: "Choisir Image"
            font.capitalization: Font.MixedCase
            icon.source: AdminIcons.url("image", AppTheme.primary)
            icon.color: AppTheme.primary
            flat: true
            onClicked: dialog.choosePicture(imageField)
        }
        Button {
            readonly property bool available: dialog.product ? dialog.product.isAvailable : true

            objectName: "availabilityButton"
            visible: dialog.product !== null
            text: available ? "Masquer" : "Afficher"
            font.capitalization: Font.MixedCase
            icon.source: AdminIcons.url(available ? "eyeOff" : "eye", "#FFFFFF")
            icon.color: "#FFFFFF"
            Material.background: available ? AppTheme.warning : AppTheme.success
            Material.foreground: "#FFFFFF"
            // The dialog's other edits are dropped.
            onClicked: {
                dialog.controller.setProductAvailable(dialog.product.id, !available)
                dialog.close()
            }
        }
        Button {
            objectName: "createMealButton"
            visible: dialog.product !== null && dialog.controller.optionsMark(dialog.product) !== "Menu"
            text: "Créer un menu"
            font.capitalization: Font.MixedCase
            icon.source: AdminIcons.url("menu", AppTheme.primary)
            icon.color: AppTheme.primary
            flat: true
            // The dialog's other edits are dropped.
            onClicked: dialog.loadMeal(dialog.product)
        }
        Item { Layout.fillWidth: true }
    }
    MenuOptionsEditor {
        objectName: "optionsView"
        Layout.fillWidth: true
        editor: optionsEditor
        products: dialog.controller ? dialog.controller.products : []
        productId: dialog.product ? dialog.product.id : ""
        wide: dialog.wide
    }
}
