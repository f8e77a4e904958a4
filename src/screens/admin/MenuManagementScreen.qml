import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmo

// The administration's menu section: the categories on the left third, the
// products as a grid of cards on the right, the dialogs that add and edit
// them, the availability button and the delete confirmations. The menu is
// the kiosk's when a kiosk address is known (MenuManagementController says
// how), else this device's. French only.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property alias messageBar: messageBar
    readonly property alias productDialog: productDialog
    readonly property alias categoryDialog: categoryDialog
    readonly property alias confirmDialog: confirmDialog
    readonly property alias pictureDialog: pictureDialog
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real bodySize: Math.max(13, ResponsiveHelper.sp(16))
    readonly property real headingSize: Math.max(19, ResponsiveHelper.sp(26))

    // A price with two decimals and the currency.
    function priceText(price) {
        return Number(price).toFixed(2) + " DZD"
    }
    // A price as the dialog shows it: its plain decimal form (450.0, 12.5).
    function plainPrice(price) {
        const value = Number(price)
        return Number.isInteger(value) ? value.toFixed(1) : String(value)
    }
    function showProductDialog(product) {
        productDialog.load(product || null)
        productDialog.open()
    }
    function showCategoryDialog(category) {
        categoryDialog.load(category || null)
        categoryDialog.open()
    }
    function deleteProduct(product) {
        confirmDialog.ask("Supprimer le produit \"" + product.nameFr + "\" ?",
                          () => controller.deleteProduct(product.id))
    }
    function deleteCategory(category) {
        confirmDialog.ask("Supprimer la catégorie \"" + category.nameFr + "\" ?",
                          () => controller.deleteCategory(category.id))
    }
    // Opens the file chooser for the picture field `field`.
    function choosePicture(field) {
        pictureDialog.field = field
        pictureDialog.open()
    }

    objectName: "menuManagementScreen"
    color: "#F7FAFC"

    Component.onCompleted: controller.loadData()

    MenuManagementController {
        id: controller

        onNotice: (message, kind) => messageBar.show(message, kind, 4000)
    }

    FileDialog {
        id: pictureDialog

        // The text field that receives the chosen path.
        property Item field: null

        objectName: "pictureDialog"
        title: "Choisir Image"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"]
        onAccepted: {
            if (field)
                field.text = controller.localPath(selectedFile)
        }
    }

    // A product's or category's picture: the kiosk's copy when the menu is
    // the kiosk's, else the file of this device.
    component MenuPicture: Item {
        id: picture

        property string path
        readonly property url remote: controller.onKiosk ? controller.remotePicture(path) : ""
        readonly property bool isRemote: remote.toString() !== ""

        ImageWidget {
            anchors.fill: parent
            visible: !picture.isRemote
            path: picture.isRemote ? "" : picture.path
        }
        Rectangle {
            anchors.fill: parent
            visible: picture.isRemote
            color: "#EEEEEE"

            Image {
                id: remoteImage

                objectName: "remotePicture"
                anchors.fill: parent
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                source: picture.remote
            }
            Image {
                anchors.centerIn: parent
                width: ResponsiveHelper.r(40)
                height: width
                visible: remoteImage.status === Image.Error
                source: "qrc:/Velmo/assets/icons/image-broken.svg"
                sourceSize: Qt.size(width, height)
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: ResponsiveHelper.r(40)
                height: width
                running: visible
                visible: remoteImage.status === Image.Loading
            }
        }
    }
    // A small icon button of a card.
    component CardButton: ToolButton {
        id: button

        property string iconName
        property color tint
        property string tip

        implicitWidth: Math.max(40, ResponsiveHelper.h(48))
        implicitHeight: implicitWidth
        ToolTip.visible: hovered
        ToolTip.text: tip
        ToolTip.delay: 400
        contentItem: Item {
            AdminIcon {
                anchors.centerIn: parent
                width: Math.round(button.height * 0.55)
                height: width
                name: button.iconName
                color: button.tint
            }
        }
    }
    component PaneHeading: RowLayout {
        property alias text: heading.text
        default property alias actions: actionRow.data

        spacing: 8

        Label {
            id: heading

            Layout.fillWidth: true
            color: AppTheme.slate
            font.pixelSize: page.headingSize
            font.bold: true
            elide: Text.ElideRight
        }
        RowLayout {
            id: actionRow
        }
    }
    component AddButton: Button {
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(16))
        font.capitalization: Font.MixedCase
        highlighted: true
        icon.source: "qrc:/Velmo/assets/icons/add-white.svg"
        icon.color: "#FFFFFF"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Gestion du Menu"

            ToolButton {
                id: refreshButton

                objectName: "refreshButton"
                implicitWidth: Math.max(48, ResponsiveHelper.h(60))
                implicitHeight: implicitWidth
                ToolTip.visible: hovered
                ToolTip.text: "Actualiser"
                contentItem: Item {
                    AdminIcon {
                        anchors.centerIn: parent
                        width: Math.round(refreshButton.height * 0.5)
                        height: width
                        name: "refresh"
                        color: AppTheme.titleBarForeground
                    }
                }
                onClicked: controller.loadData()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                running: visible
                visible: controller.loading
            }

            RowLayout {
                objectName: "menuPanes"
                anchors.fill: parent
                visible: !controller.loading
                spacing: 0

                // ---- Categories ----------------------------------------------
                ColumnLayout {
                    readonly property real paneWidth: Math.max(0, parent.width / 3 - 2 * page.gap)

                    objectName: "categoriesPane"
                    Layout.preferredWidth: paneWidth
                    Layout.minimumWidth: paneWidth
                    Layout.maximumWidth: paneWidth
                    Layout.fillHeight: true
                    Layout.margins: page.gap
                    spacing: Math.max(8, ResponsiveHelper.h(12))

                    PaneHeading {
                        Layout.fillWidth: true
                        text: "Catégories"

                        AddButton {
                            objectName: "addCategoryButton"
                            text: "Ajouter"
                            onClicked: page.showCategoryDialog(null)
                        }
                    }
                    ListView {
                        id: categoryList

                        objectName: "categoryList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: Math.max(6, ResponsiveHelper.h(10))
                        model: controller.categories
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}

                        delegate: Rectangle {
                            id: categoryCard

                            required property var modelData

                            objectName: "categoryCard:" + modelData.id
                            width: ListView.view.width
                            implicitHeight: Math.max(64, ResponsiveHelper.h(80))
                            radius: 10
                            color: "#FFFFFF"
                            border.width: 1
                            border.color: "#E2E8F0"

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 4
                                spacing: 10

                                Rectangle {
                                    Layout.preferredWidth: Math.max(36, ResponsiveHelper.h(44))
                                    Layout.preferredHeight: Layout.preferredWidth
                                    radius: 8
                                    color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g,
                                                   AppTheme.primary.b, 0.12)

                                    AdminIcon {
                                        anchors.centerIn: parent
                                        width: parent.width * 0.6
                                        height: width
                                        name: "menu"
                                        color: AppTheme.primary
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    Label {
                                        objectName: "categoryName"
                                        Layout.fillWidth: true
                                        text: categoryCard.modelData.nameFr
                                        color: AppTheme.slate
                                        font.pixelSize: page.bodySize
                                        font.bold: true
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        objectName: "categoryOrder"
                                        Layout.fillWidth: true
                                        text: "Ordre: " + categoryCard.modelData.sortOrder
                                        color: AppTheme.grey
                                        font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                                    }
                                }
                                CardButton {
                                    objectName: "editCategoryButton"
                                    iconName: "edit"
                                    tint: "#3182CE"
                                    tip: "Modifier"
                                    onClicked: page.showCategoryDialog(categoryCard.modelData)
                                }
                                CardButton {
                                    objectName: "deleteCategoryButton"
                                    iconName: "delete"
                                    tint: AppTheme.red
                                    tip: "Supprimer"
                                    onClicked: page.deleteCategory(categoryCard.modelData)
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    color: "#E2E8F0"
                }

                // ---- Products ------------------------------------------------
                ColumnLayout {
                    objectName: "productsPane"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: page.gap
                    spacing: Math.max(8, ResponsiveHelper.h(12))

                    PaneHeading {
                        Layout.fillWidth: true
                        text: "Produits"

                        AddButton {
                            objectName: "addProductButton"
                            text: "Ajouter Produit"
                            onClicked: page.showProductDialog(null)
                        }
                    }
                    GridView {
                        id: productGrid

                        readonly property real spacing: Math.max(8, ResponsiveHelper.w(16))

                        objectName: "productGrid"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        cellWidth: Math.floor(width / 3)
                        cellHeight: Math.floor(cellWidth / 0.8)
                        model: controller.products
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}

                        delegate: Item {
                            id: productCell

                            required property var modelData

                            objectName: "productCard:" + modelData.id
                            width: productGrid.cellWidth
                            height: productGrid.cellHeight

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: productGrid.spacing / 2
                                radius: 12
                                color: "#FFFFFF"
                                border.width: 1
                                border.color: "#E2E8F0"
                                clip: true

                                ColumnLayout {
                                    anchors.fill: parent
                                    anchors.margins: 1
                                    spacing: 4

                                    MenuPicture {
                                        objectName: "productPicture"
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: Math.round(productCell.height * 0.55)
                                        path: productCell.modelData.imageUrl
                                    }
                                    Label {
                                        objectName: "productName"
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 10
                                        Layout.rightMargin: 10
                                        text: productCell.modelData.nameFr
                                        color: AppTheme.slate
                                        font.pixelSize: page.bodySize
                                        font.bold: true
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Label {
                                        objectName: "productDescription"
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 10
                                        Layout.rightMargin: 10
                                        text: productCell.modelData.descriptionFr
                                        color: AppTheme.grey
                                        font.pixelSize: Math.max(12, ResponsiveHelper.sp(13))
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                    Item { Layout.fillHeight: true }
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 10
                                        Layout.rightMargin: 2
                                        spacing: 0

                                        Label {
                                            objectName: "productPrice"
                                            Layout.fillWidth: true
                                            text: page.priceText(productCell.modelData.price)
                                            color: AppTheme.primary
                                            font.pixelSize: page.bodySize
                                            font.bold: true
                                            elide: Text.ElideRight
                                        }
                                        CardButton {
                                            objectName: "editProductButton"
                                            iconName: "edit"
                                            tint: "#3182CE"
                                            tip: "Modifier"
                                            onClicked: page.showProductDialog(productCell.modelData)
                                        }
                                        CardButton {
                                            objectName: "deleteProductButton"
                                            iconName: "delete"
                                            tint: AppTheme.red
                                            tip: "Supprimer"
                                            onClicked: page.deleteProduct(productCell.modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    MessageBar {
        id: messageBar
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: AppTheme.grey
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
    }
    component FormDialog: Dialog {
        id: formDialog

        parent: Overlay.overlay
        anchors.centerIn: parent
        height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: Math.max(16, ResponsiveHelper.w(24))
        font.pixelSize: Math.max(15, ResponsiveHelper.sp(19))
        // The overlay is outside the page: the page's colours are given again.
        Material.theme: Material.Light
        Material.accent: AppTheme.primary
        Material.primary: AppTheme.primary

        header: Label {
            objectName: "dialogTitle"
            text: formDialog.title
            padding: formDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(26))
            font.bold: true
        }
    }
    component DialogFooter: RowLayout {
        id: footer

        property Dialog dialog

        signal save()

        spacing: Math.max(8, ResponsiveHelper.w(12))

        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            Layout.bottomMargin: footer.dialog.padding / 2
            text: "Annuler"
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: footer.dialog.close()
        }
        Button {
            objectName: "saveButton"
            Layout.rightMargin: footer.dialog.padding
            Layout.bottomMargin: footer.dialog.padding / 2
            text: "Enregistrer"
            font.capitalization: Font.MixedCase
            font.bold: true
            highlighted: true
            onClicked: {
                footer.save()
                footer.dialog.close()
            }
        }
    }

    // Adds or edits a product. Saving closes it whatever the outcome; the
    // message bar tells the outcome.
    FormDialog {
        id: productDialog

        // The edited product; null for a new one.
        property var product: null
        // The chosen category's id, kept when it matches no entry.
        property string categoryId

        function load(record) {
            product = record
            nameField.text = record ? record.nameFr : ""
            descriptionField.text = record ? record.descriptionFr : ""
            priceField.text = record ? page.plainPrice(record.price) : ""
            imageField.text = record ? record.imageUrl : ""
            const categories = controller.categories
            categoryId = record ? record.categoryId
                                : (categories.length > 0 ? categories[0].id : "")
            categoryBox.currentIndex = categories.findIndex(c => c.id === categoryId)
        }
        function save() {
            controller.saveProduct(product ? product.id : "", nameField.text,
                                   descriptionField.text, priceField.text, categoryId,
                                   imageField.text)
        }

        objectName: "productDialog"
        width: Math.min(parent ? parent.width - 32 : 500, Math.max(460, ResponsiveHelper.w(500)))
        title: product ? "Modifier Produit" : "Nouveau Produit"

        contentItem: Flickable {
            implicitHeight: productForm.implicitHeight
            contentHeight: productForm.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: productForm

                width: parent.width
                spacing: 4

                FieldLabel { text: "Nom du produit" }
                TextField {
                    id: nameField

                    objectName: "productNameField"
                    Layout.fillWidth: true
                }
                FieldLabel { text: "Description" }
                TextArea {
                    id: descriptionField

                    objectName: "productDescriptionField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(implicitHeight,
                                                     3 * font.pixelSize * 1.4 + topPadding + bottomPadding)
                    wrapMode: TextEdit.Wrap
                }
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
                FieldLabel { text: "Catégorie" }
                ComboBox {
                    id: categoryBox

                    objectName: "productCategoryBox"
                    Layout.fillWidth: true
                    model: controller.categories.map(c => c.nameFr)
                    onActivated: index => productDialog.categoryId = controller.categories[index].id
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
                        onClicked: page.choosePicture(imageField)
                    }
                    Button {
                        readonly property bool available: productDialog.product
                                                          ? productDialog.product.isAvailable : true

                        objectName: "availabilityButton"
                        visible: productDialog.product !== null
                        text: available ? "Masquer" : "Afficher"
                        font.capitalization: Font.MixedCase
                        icon.source: AdminIcons.url(available ? "eyeOff" : "eye", "#FFFFFF")
                        icon.color: "#FFFFFF"
                        Material.background: available ? AppTheme.warning : AppTheme.success
                        Material.foreground: "#FFFFFF"
                        onClicked: {
                            controller.setProductAvailable(productDialog.product.id, !available)
                            productDialog.close()
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
        footer: DialogFooter {
            dialog: productDialog
            onSave: productDialog.save()
        }
    }

    // Adds or edits a category.
    FormDialog {
        id: categoryDialog

        property var category: null

        function load(record) {
            category = record
            categoryNameField.text = record ? record.nameFr : ""
            orderField.text = record ? String(record.sortOrder)
                                     : String(controller.categories.length + 1)
            categoryImageField.text = record ? record.imageUrl : ""
        }
        function save() {
            controller.saveCategory(category ? category.id : "", categoryNameField.text,
                                    orderField.text, categoryImageField.text)
        }

        objectName: "categoryDialog"
        width: Math.min(parent ? parent.width - 32 : 400, Math.max(380, ResponsiveHelper.w(400)))
        title: category ? "Modifier Catégorie" : "Nouvelle Catégorie"

        contentItem: ColumnLayout {
            spacing: 4

            FieldLabel { text: "Nom de la catégorie" }
            TextField {
                id: categoryNameField

                objectName: "categoryNameField"
                Layout.fillWidth: true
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
                id: categoryImageField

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
                onClicked: page.choosePicture(categoryImageField)
            }
        }
        footer: DialogFooter {
            dialog: categoryDialog
            onSave: categoryDialog.save()
        }
    }

    // Asks before a deletion; dismissing it answers no.
    Dialog {
        id: confirmDialog

        property string question
        property var onYes: null

        function ask(text, action) {
            question = text
            onYes = action
            open()
        }

        objectName: "confirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 440, Math.max(380, ResponsiveHelper.w(480)))
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: Math.max(16, ResponsiveHelper.w(24))
        title: "Confirmer la suppression"
        Material.theme: Material.Light
        Material.accent: AppTheme.primary

        onClosed: onYes = null

        header: Label {
            objectName: "confirmTitle"
            text: confirmDialog.title
            padding: confirmDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(24))
            font.bold: true
        }
        contentItem: Label {
            objectName: "confirmQuestion"
            text: confirmDialog.question
            color: AppTheme.slate
            font.pixelSize: page.bodySize
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8

            Item { Layout.fillWidth: true }
            Button {
                objectName: "confirmNoButton"
                Layout.bottomMargin: confirmDialog.padding / 2
                text: "Annuler"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: confirmDialog.close()
            }
            Button {
                objectName: "confirmYesButton"
                Layout.rightMargin: confirmDialog.padding
                Layout.bottomMargin: confirmDialog.padding / 2
                text: "Supprimer"
                font.capitalization: Font.MixedCase
                font.bold: true
                Material.background: AppTheme.red
                Material.foreground: "#FFFFFF"
                onClicked: {
                    const action = confirmDialog.onYes
                    confirmDialog.close()
                    if (action)
                        action()
                }
            }
        }
    }
}
