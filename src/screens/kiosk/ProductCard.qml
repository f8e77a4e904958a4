import QtQuick
import QtQuick.Controls
import Velmo

// One product of the menu's grid: a raised card whose upper three fifths
// show the picture and whose lower two fifths show the name (one line), the
// description (two lines at most) and, at the bottom, the price. The whole
// card is one touch target; tapped() runs when it is touched.
AbstractButton {
    id: card

    // The product's record (id, nameFr..., descriptionFr..., price, imageUrl).
    property var product: null
    // The colour around the card, which its rounded corners show.
    property color backdrop: "#F4F5F7"

    readonly property real _radius: ResponsiveHelper.r(AppTheme.cardRadius)
    readonly property real _padding: ResponsiveHelper.w(18)

    signal tapped()

    objectName: "productCard"
    focusPolicy: Qt.NoFocus
    hoverEnabled: false
    padding: 0
    scale: pressed ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 110; easing.type: Easing.OutQuad } }

    onClicked: card.tapped()

    // A rectangle picture whose corners follow a rounded outline: the
    // backdrop is painted over what lies outside it.
    component RoundedPicture: Item {
        id: picture

        property string path
        property real radius
        property color backdrop
        property bool roundBottom: true

        ImageWidget {
            anchors.fill: parent
            path: picture.path
            fit: "cover"
        }
        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                readonly property real band: picture.radius + 2
                x: -band
                y: -band
                width: parent.width + 2 * band
                height: parent.height + 2 * band + (picture.roundBottom ? 0 : picture.radius + 2)
                radius: picture.radius + band
                color: "transparent"
                border.width: band
                border.color: picture.backdrop
            }
        }
    }

    background: Item {
        // A soft shadow under the card, drawn once.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: ResponsiveHelper.r(3)
            anchors.bottomMargin: -ResponsiveHelper.r(7)
            anchors.leftMargin: -ResponsiveHelper.r(2)
            anchors.rightMargin: -ResponsiveHelper.r(2)
            radius: card._radius + ResponsiveHelper.r(3)
            color: Qt.rgba(0.1, 0.12, 0.2, 0.05)
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: ResponsiveHelper.r(1)
            anchors.bottomMargin: -ResponsiveHelper.r(3)
            radius: card._radius + ResponsiveHelper.r(1)
            color: Qt.rgba(0.1, 0.12, 0.2, 0.07)
        }
        Rectangle {
            anchors.fill: parent
            radius: card._radius
            color: AppTheme.white
            border.width: AppTheme.lineWidth
            border.color: AppTheme.highContrast ? AppTheme.line : "#E9ECF1"
        }
    }

    contentItem: Item {
        RoundedPicture {
            id: picture
            objectName: "productCardPicture"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 1
            height: (parent.height - 1) * 3 / 5
            path: card.product ? card.product.imageUrl || "" : ""
            radius: card._radius - 1
            backdrop: card.backdrop
            roundBottom: false
        }

        Label {
            id: nameLabel
            objectName: "productCardName"
            anchors.top: picture.bottom
            anchors.topMargin: card._padding * 0.8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: card._padding
            anchors.rightMargin: card._padding
            text: I18n.name(card.product) || ""
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(24)
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }

        Label {
            id: descriptionLabel
            objectName: "productCardDescription"
            anchors.top: nameLabel.bottom
            anchors.topMargin: ResponsiveHelper.h(4)
            anchors.left: nameLabel.left
            anchors.right: nameLabel.right
            anchors.bottom: priceLabel.top
            anchors.bottomMargin: ResponsiveHelper.h(4)
            text: I18n.description(card.product) || ""
            color: AppTheme.grey
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(17))
            lineHeight: 1.1
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            clip: true
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignTop
        }

        Label {
            id: priceLabel
            objectName: "productCardPrice"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: card._padding * 0.8
            anchors.left: nameLabel.left
            anchors.right: nameLabel.right
            text: Format.price(card.product ? card.product.price : 0)
            color: AppTheme.primary
            font.pixelSize: ResponsiveHelper.sp(24)
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
