import QtQuick
import QtQuick.Controls
import Velmo

// The menu: the category column on the start side, the selected category's
// title with the allergen and scan buttons, and its products as a grid of
// three columns (those the customer's allergen filter leaves).
// It selects the first category when it is created (once: with an empty
// list nothing is selected until the customer touches a category). The
// category list belongs to the home screen, which reloads it in place; the
// selection and the products shown do not change with a reload. In the
// accessible mode its targets and text are larger, its lines darker, and
// the cards lower, so that a whole row shows in the lower part of the
// screen where the home screen puts the menu then.
Item {
    id: content

    // The categories to show (the home screen's list model).
    property QtObject categories: null
    // Room kept free under the last row of cards (for the floating buttons).
    property real bottomInset: 0

    readonly property alias menu: menu
    readonly property var selectedCategory: menu.selectedCategory
    readonly property bool isLoadingProducts: menu.isLoadingProducts

    readonly property real _gap: ResponsiveHelper.w(24)
    readonly property color _backdrop: "#F4F5F7"
    readonly property color _line: AppTheme.line

    function _selectCategory(category) {
        menu.selectCategory(category)
        productGrid.positionViewAtBeginning()
    }
    function _showProductDialog(product) {
        return KioskNavigator.openDialog(productDialogComponent, { product: product })
    }
    // Entry of a product or promotion code: a product's code opens its
    // dialog, a promotion's code applies it to the visit.
    function _showBarcodeScanner() {
        return KioskNavigator.openDialog(scannerDialogComponent)
    }
    function _showAllergenPanel() {
        return KioskNavigator.openDialog(allergenPanelComponent, { menu: menu })
    }

    objectName: "kioskMainContent"

    Component.onCompleted: menu.start()

    KioskMenuController {
        id: menu
        categories: content.categories
    }

    Component {
        id: productDialogComponent
        ProductDialog {}
    }

    ScannedCodeHandler {
        id: codeHandler
        appState: AppState
        onProductFound: (product) => content._showProductDialog(product)
        onMessage: (text, kind) => KioskNavigator.showMessage(text, kind)
    }

    Component {
        id: allergenPanelComponent
        AllergenFilterPanel {}
    }

    Component {
        id: scannerDialogComponent
        BarcodeScannerDialog {
            onBarcodeScanned: (code) => codeHandler.handleCode(code)
        }
    }

    // ---- Category column ---------------------------------------------------

    Rectangle {
        id: categoryColumn
        objectName: "categoryColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // Wide enough for "Accompagnements" on one line, at the larger
        // size of the accessible mode too.
        width: ResponsiveHelper.w(340) * ResponsiveHelper.accessibleScale
        radius: ResponsiveHelper.r(20)
        color: AppTheme.white
        border.width: AppTheme.lineWidth
        border.color: AppTheme.highContrast ? AppTheme.line : "#E9ECF1"

        Rectangle {
            id: categoryHeader
            objectName: "categoryHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: ResponsiveHelper.h(76)
            radius: categoryColumn.radius
            color: AppTheme.primary

            // Square lower corners.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
            Label {
                objectName: "categoriesTitle"
                anchors.fill: parent
                anchors.leftMargin: ResponsiveHelper.w(20)
                anchors.rightMargin: ResponsiveHelper.w(20)
                text: I18n.key("categories")
                color: AppTheme.white
                font.pixelSize: ResponsiveHelper.sp(26)
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        ListView {
            id: categoryList
            objectName: "categoryList"
            anchors.top: categoryHeader.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: ResponsiveHelper.w(14)
            spacing: ResponsiveHelper.h(12)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: content.categories

            delegate: AbstractButton {
                id: tile

                required property var record
                required property string recordId
                readonly property bool selected: recordId === menu.selectedCategoryId

                objectName: "categoryTile_" + recordId
                width: ListView.view.width
                height: ResponsiveHelper.touch(92)
                focusPolicy: Qt.NoFocus
                hoverEnabled: false
                padding: 0
                scale: pressed ? 0.98 : 1
                Behavior on scale { NumberAnimation { duration: 100 } }

                onClicked: content._selectCategory(tile.record)

                background: Rectangle {
                    radius: ResponsiveHelper.r(16)
                    color: tile.selected ? Qt.rgba(0.898, 0.243, 0.243, 0.08) : AppTheme.white
                    border.width: tile.selected ? Math.max(2, ResponsiveHelper.r(3))
                                                 : Math.max(AppTheme.lineWidth, ResponsiveHelper.r(1.5))
                    border.color: tile.selected ? AppTheme.primary : content._line
                    Behavior on color { ColorAnimation { duration: 150 } }
                }

                contentItem: Item {
                    Rectangle {
                        id: iconSquare
                        objectName: "categoryIcon"
                        anchors.left: parent.left
                        anchors.leftMargin: ResponsiveHelper.w(12)
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(parent.height - ResponsiveHelper.h(24), ResponsiveHelper.w(60))
                        height: width
                        radius: ResponsiveHelper.r(12)
                        color: tile.selected ? AppTheme.primary : "#EDF2F7"
                        Behavior on color { ColorAnimation { duration: 150 } }

                        // The category's own picture, framed by the square;
                        // the generic food icon when it has none or it
                        // cannot be read.
                        Image {
                            id: picture
                            objectName: "categoryPicture"
                            anchors.fill: parent
                            anchors.margins: tile.selected ? Math.max(2, ResponsiveHelper.r(3)) : 0
                            visible: status === Image.Ready
                            source: tile.record && tile.record.imageUrl
                                    ? ImageService.fileUrl(tile.record.imageUrl) : ""
                            sourceSize: Qt.size(128, 128)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            smooth: true
                        }
                        Image {
                            objectName: "categoryFallbackIcon"
                            anchors.centerIn: parent
                            visible: !picture.visible
                            width: parent.width * 0.68
                            height: width
                            sourceSize: Qt.size(64, 64)
                            source: tile.selected ? "qrc:/Velmo/assets/icons/food-white.svg"
                                                  : "qrc:/Velmo/assets/icons/food-grey.svg"
                        }
                    }
                    Label {
                        objectName: "categoryName"
                        anchors.left: iconSquare.right
                        anchors.leftMargin: ResponsiveHelper.w(12)
                        anchors.right: parent.right
                        anchors.rightMargin: ResponsiveHelper.w(10)
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.topMargin: ResponsiveHelper.h(8)
                        anchors.bottomMargin: ResponsiveHelper.h(8)
                        text: I18n.name(tile.record) || ""
                        color: tile.selected ? AppTheme.primary : AppTheme.slate
                        // One size for every category: a name is never
                        // drawn smaller because it is long. Two lines at
                        // most; a word longer than the line breaks.
                        font.pixelSize: ResponsiveHelper.sp(21)
                        font.weight: tile.selected ? Font.Bold : Font.DemiBold
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    // ---- Title row ---------------------------------------------------------

    Item {
        id: titleRow
        anchors.left: categoryColumn.right
        anchors.leftMargin: content._gap
        anchors.right: parent.right
        anchors.top: parent.top
        height: scanButton.height

        Label {
            id: titleLabel
            objectName: "menuTitle"
            anchors.left: parent.left
            anchors.right: allergenButton.left
            anchors.rightMargin: content._gap
            anchors.verticalCenter: parent.verticalCenter
            text: content.selectedCategory ? I18n.name(content.selectedCategory)
                                           : I18n.pick("Sélectionnez une catégorie", "Select a category", "اختر فئة")
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(38)
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }

        // Opens the allergen filter; while it holds allergens their number
        // shows on the button.
        AbstractButton {
            id: allergenButton

            readonly property int chosenCount: menu.allergenFilter.length

            objectName: "allergenButton"
            anchors.right: scanButton.left
            anchors.rightMargin: ResponsiveHelper.w(16)
            anchors.verticalCenter: parent.verticalCenter
            height: scanButton.height
            width: allergenRow.implicitWidth + 2 * ResponsiveHelper.w(24)
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            scale: pressed ? 0.97 : 1
            Behavior on scale { NumberAnimation { duration: 100 } }

            onClicked: content._showAllergenPanel()

            background: Rectangle {
                radius: ResponsiveHelper.r(16)
                color: allergenButton.chosenCount > 0 ? AppTheme.primary
                                                      : (allergenButton.pressed ? "#EDF2F7" : AppTheme.white)
                border.width: Math.max(2, ResponsiveHelper.r(2))
                border.color: allergenButton.chosenCount > 0 ? AppTheme.primary : "#CBD5E0"
            }
            contentItem: Item {
                Row {
                    id: allergenRow
                    anchors.centerIn: parent
                    spacing: ResponsiveHelper.w(10)

                    Label {
                        objectName: "allergenButtonLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.pick("Allergènes", "Allergens", "مسببات الحساسية")
                        color: allergenButton.chosenCount > 0 ? AppTheme.white : AppTheme.slate
                        font.pixelSize: ResponsiveHelper.sp(22)
                        font.weight: Font.Bold
                    }
                    // How many allergens the filter holds.
                    Rectangle {
                        objectName: "allergenCount"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: allergenButton.chosenCount > 0
                        width: Math.max(height, countLabel.implicitWidth + ResponsiveHelper.w(14))
                        height: Math.max(26, ResponsiveHelper.r(34))
                        radius: height / 2
                        color: AppTheme.white

                        Label {
                            id: countLabel
                            objectName: "allergenCountLabel"
                            anchors.centerIn: parent
                            text: allergenButton.chosenCount
                            color: AppTheme.primary
                            font.pixelSize: ResponsiveHelper.sp(20)
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }

        AbstractButton {
            id: scanButton
            objectName: "scanButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: Math.max(56, ResponsiveHelper.touch(72))
            width: scanRow.implicitWidth + 2 * ResponsiveHelper.w(28)
            focusPolicy: Qt.NoFocus
            hoverEnabled: false
            scale: pressed ? 0.97 : 1
            Behavior on scale { NumberAnimation { duration: 100 } }

            onClicked: content._showBarcodeScanner()

            background: Item {
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: ResponsiveHelper.r(3)
                    anchors.bottomMargin: -ResponsiveHelper.r(4)
                    radius: ResponsiveHelper.r(16)
                    color: Qt.rgba(0.85, 0.45, 0, 0.18)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: ResponsiveHelper.r(16)
                    color: scanButton.pressed ? "#E69500" : AppTheme.orange
                }
            }
            contentItem: Item {
                Row {
                    id: scanRow
                    anchors.centerIn: parent
                    spacing: ResponsiveHelper.w(12)

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: ResponsiveHelper.r(34)
                        height: width
                        sourceSize: Qt.size(64, 64)
                        source: "qrc:/Velmo/assets/icons/scanner-white.svg"
                    }
                    Label {
                        objectName: "scanButtonLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.pick("Scanner Code-barres", "Scan Barcode", "مسح الباركود")
                        color: AppTheme.white
                        font.pixelSize: ResponsiveHelper.sp(22)
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    // ---- Products ----------------------------------------------------------

    Item {
        id: productArea
        objectName: "productArea"
        anchors.left: categoryColumn.right
        anchors.leftMargin: content._gap
        anchors.right: parent.right
        anchors.top: titleRow.bottom
        anchors.topMargin: ResponsiveHelper.h(20)
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "productsBusy"
            anchors.centerIn: parent
            running: menu.isLoadingProducts
            visible: running
        }

        Label {
            objectName: "noProducts"
            anchors.centerIn: parent
            width: parent.width
            visible: !menu.isLoadingProducts && menu.products.count === 0
            text: menu.hiddenProductCount > 0
                  ? I18n.pick("Aucun produit de cette catégorie sans ces allergènes",
                              "No product of this category without these allergens",
                              "لا يوجد منتج في هذه الفئة خالٍ من مسببات الحساسية هذه")
                  : I18n.pick("Aucun produit dans cette catégorie", "No products in this category",
                              "لا توجد منتجات في هذه الفئة")
            color: AppTheme.grey
            font.pixelSize: ResponsiveHelper.sp(24)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        // Three columns with a gap between cells; the view is one gap wider
        // than the area, so that the gap after the last column falls outside.
        // It also reaches a little above the area, so that the first row's
        // shadows are not cut.
        GridView {
            id: productGrid

            readonly property real cardWidth: Math.max(1, cellWidth - content._gap)
            // In the accessible mode the cards are lower, and as many whole
            // rows as fit fill the view: no row shows cut at the bottom.
            readonly property real _rowsRoom: height - topMargin - bottomMargin + content._gap
            readonly property int _rows: Math.max(1, Math.floor(_rowsRoom / (cardWidth / 1.15 + content._gap)))
            readonly property real cardHeight: ResponsiveHelper.accessible
                                               ? Math.max(1, Math.min(cardWidth / 0.85, _rowsRoom / _rows - content._gap))
                                               : cardWidth / 0.85
            readonly property real shadowRoom: ResponsiveHelper.r(8)

            function toFirstRow() {
                contentY = originY - topMargin
            }

            objectName: "productGrid"
            anchors.fill: parent
            anchors.rightMargin: -content._gap
            anchors.topMargin: -shadowRoom
            visible: !menu.isLoadingProducts && menu.products.count > 0
            topMargin: shadowRoom
            bottomMargin: content.bottomInset + shadowRoom
            // Whole pixels, so that three cells always fit in a row.
            cellWidth: Math.floor(width / 3)
            cellHeight: cardHeight + content._gap
            clip: true
            boundsBehavior: Flickable.OvershootBounds
            // Another category's cards take the places of the last ones
            // instead of being built anew.
            reuseItems: true
            model: menu.products
            // Rows of another height (the mode changed, the window was laid
            // out): from the first row again, not from a row cut in two.
            onCellHeightChanged: Qt.callLater(productGrid.toFirstRow)

            delegate: Item {
                id: cell

                required property var record
                required property string recordId

                width: productGrid.cellWidth
                height: productGrid.cellHeight

                ProductCard {
                    objectName: "productCard_" + cell.recordId
                    anchors.left: parent.left
                    anchors.top: parent.top
                    width: productGrid.cardWidth
                    height: productGrid.cardHeight
                    product: cell.record
                    backdrop: content._backdrop
                    onTapped: content._showProductDialog(cell.record)
                }
            }
        }

        // Cards scrolled up fade out under the title instead of being cut.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: productGrid.top
            height: ResponsiveHelper.h(18)
            visible: productGrid.visible && !productGrid.atYBeginning
            gradient: Gradient {
                GradientStop { position: 0.0; color: content._backdrop }
                GradientStop { position: 1.0; color: Qt.rgba(0.957, 0.961, 0.969, 0) }
            }
        }
    }
}
