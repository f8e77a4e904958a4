import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmo

// The administration's menu section: the categories on the left third, the
// products as a grid of cards on the right (a hidden product dimmed, with
// its "Masqué" badge; a product with options marked "Options", a meal
// "Menu", and the number of declared allergens), the dialogs that add and
// edit them in the three languages, the availability buttons and the delete
// confirmations. The
// menu is the kiosk's once the device was given a kiosk, else this device's
// own, which the title bar then says (MenuManagementController tells how).
// Each read of the kiosk's menu is reported (kioskRead) for the frame's
// offline band. French only.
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
    // The kiosk did not answer and nothing of its menu was read yet.
    readonly property bool menuUnread: !controller.loading && controller.unreachable
                                       && controller.categories.length === 0
                                       && controller.products.length === 0

    // A read of the kiosk's menu ended: whether the kiosk answered.
    signal kioskRead(bool reached)

    // A price with two decimals and the currency.
    function priceText(price) {
        return Number(price).toFixed(2) + " DZD"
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
        onKioskRead: reached => page.kioskRead(reached)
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

    // A product's or category's picture, from where the menu's data shows
    // it (the kiosk's copy for the kiosk's menu); a placeholder when there
    // is none to show.
    component MenuPicture: Rectangle {
        id: picture

        property string path
        // Asked again when the data's source changes (another source shows
        // its own pictures).
        readonly property url source: {
            void controller.localData
            return controller.pictureUrl(path)
        }

        color: "#EEEEEE"

        Image {
            id: pictureImage

            objectName: "pictureImage"
            anchors.fill: parent
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: picture.source
        }
        Image {
            objectName: "pictureMissing"
            anchors.centerIn: parent
            width: ResponsiveHelper.r(40)
            height: width
            visible: pictureImage.status === Image.Error || picture.source.toString() === ""
            source: pictureImage.status === Image.Error ? "qrc:/Velmo/assets/icons/image-broken.svg"
                                                        : "qrc:/Velmo/assets/icons/image-off.svg"
            sourceSize: Qt.size(width, height)
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: ResponsiveHelper.r(40)
            height: width
            running: visible
            visible: pictureImage.status === Image.Loading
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
    // A short state said in the title bar.
    component TitleChip: Rectangle {
        property alias text: chipText.text

        implicitWidth: chipText.implicitWidth + 20
        implicitHeight: chipText.implicitHeight + 10
        radius: height / 2
        color: "transparent"
        border.color: AppTheme.titleBarForeground

        Label {
            id: chipText

            anchors.centerIn: parent
            color: AppTheme.titleBarForeground
            font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
        }
    }
    // A small mark on a product's card.
    component CardMark: Rectangle {
        property alias text: markText.text

        width: markText.implicitWidth + 16
        height: markText.implicitHeight + 8
        radius: height / 2

        Label {
            id: markText

            objectName: "markText"
            anchors.centerIn: parent
            color: "#FFFFFF"
            font.pixelSize: Math.max(12, ResponsiveHelper.sp(13))
            font.bold: true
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

            // Nothing shown or saved here reaches a kiosk.
            TitleChip {
                objectName: "localDataLabel"
                visible: controller.localData
                text: "Données de cet appareil"
            }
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
            // A kiosk that did not answer and nothing read from it yet.
            Label {
                objectName: "unreadMessage"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * page.gap, implicitWidth)
                visible: page.menuUnread
                text: "La borne ne répond pas : le menu n'a pas pu être lu.\n"
                      + "« Actualiser » pour réessayer."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.red
                font.pixelSize: page.bodySize
            }

            RowLayout {
                objectName: "menuPanes"
                anchors.fill: parent
                visible: !controller.loading && !page.menuUnread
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
                            // Not offered on the kiosk: the card is dimmed
                            // and says so.
                            readonly property bool hidden: !modelData.isAvailable
                            readonly property real dim: hidden ? 0.45 : 1
                            readonly property string optionsMark:
                                controller.optionsMark(modelData)
                            readonly property int allergenCount:
                                Object.keys(modelData.allergens || {}).length

                            objectName: "productCard:" + modelData.id
                            width: productGrid.cellWidth
                            height: productGrid.cellHeight

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: productGrid.spacing / 2
                                radius: 12
                                color: productCell.hidden ? "#F1F5F9" : "#FFFFFF"
                                border.width: 1
                                border.color: productCell.hidden ? "#CBD5E0" : "#E2E8F0"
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
                                        opacity: productCell.dim
                                    }
                                    Label {
                                        objectName: "productName"
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 10
                                        Layout.rightMargin: 10
                                        text: productCell.modelData.nameFr
                                        opacity: productCell.dim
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
                                        opacity: productCell.dim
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
                                            opacity: productCell.dim
                                            color: AppTheme.primary
                                            font.pixelSize: page.bodySize
                                            font.bold: true
                                            elide: Text.ElideRight
                                        }
                                        CardButton {
                                            objectName: "cardAvailabilityButton"
                                            text: productCell.hidden ? "Afficher" : "Masquer"
                                            iconName: productCell.hidden ? "eye" : "eyeOff"
                                            tint: productCell.hidden ? AppTheme.success
                                                                     : AppTheme.warning
                                            tip: text
                                            onClicked: controller.setProductAvailable(
                                                           productCell.modelData.id,
                                                           productCell.hidden)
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
                                // What the product offers besides itself.
                                Row {
                                    anchors.top: parent.top
                                    anchors.right: parent.right
                                    anchors.margins: 12
                                    spacing: 6

                                    CardMark {
                                        objectName: "optionsBadge"
                                        visible: productCell.optionsMark !== ""
                                        text: productCell.optionsMark
                                        color: AppTheme.primary
                                    }
                                    CardMark {
                                        objectName: "allergensBadge"
                                        visible: productCell.allergenCount > 0
                                        text: productCell.allergenCount
                                              + (productCell.allergenCount > 1 ? " allergènes"
                                                                               : " allergène")
                                        color: AppTheme.warning
                                    }
                                }
                                Rectangle {
                                    objectName: "hiddenBadge"
                                    x: 12
                                    y: 12
                                    visible: productCell.hidden
                                    width: badgeRow.implicitWidth + 20
                                    height: badgeRow.implicitHeight + 10
                                    radius: height / 2
                                    color: AppTheme.slate

                                    Row {
                                        id: badgeRow

                                        anchors.centerIn: parent
                                        spacing: 6

                                        AdminIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: hiddenText.font.pixelSize + 2
                                            height: width
                                            name: "eyeOff"
                                            color: "#FFFFFF"
                                        }
                                        Label {
                                            id: hiddenText

                                            text: "Masqué"
                                            color: "#FFFFFF"
                                            font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                                            font.bold: true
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

    MenuProductDialog {
        id: productDialog

        controller: controller
        onChoosePicture: field => page.choosePicture(field)
    }
    MenuCategoryDialog {
        id: categoryDialog

        controller: controller
        onChoosePicture: field => page.choosePicture(field)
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
