import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// One product, its options, a quantity and the way into the cart. On open
// the product is read whole (its option groups and allergens) into a
// ProductSelection, which holds the rules: picture, name, description, the
// declared allergens, the unit price with the chosen supplements, each
// option group with its rule, the quantity (from 1, no upper limit), the
// running total and the confirm button, which waits until every required
// group has its choices (a short text says what is missing).
//
// A meal goes in steps, one per group of products (its burger, its side,
// its drink, in the groups' order), each as cards with the products'
// pictures; its other groups come with the last step, which has the
// confirm button.
//
// Confirm adds the quantity with the options to the cart and shows the
// "added" message for messageDurationMs. When the product is a choice of a
// meal, the dialog then offers, once, to make it that meal ("En menu ?"):
// accepted, the meal opens at its next step with the product chosen, and
// confirming it puts the meal in place of one piece of the line just
// added. Declined, or closed any other way (the cross, a touch outside),
// nothing more changes.
KioskDialog {
    id: dialog

    // The product's record (a menu tile or a whole product: its "id" is
    // what counts; a product the menu does not hold is taken as given).
    property var product
    property alias quantity: selection.quantity
    property int messageDurationMs: 2000
    // "choose" (the product or meal), or "offer" (the meal question).
    property string page: "choose"
    // The meal step shown (an index in the selection's mealSteps).
    property int step: 0
    // The offer made after an addition (ProductSelection.mealOffer), and
    // the cart line it would replace a piece of.
    property var mealOffer: null
    property string offerLineKey: ""
    // Set while choosing the meal accepted: the line a piece of which the
    // meal replaces.
    property string replacesLineKey: ""

    readonly property alias selection: selection
    readonly property real unitPrice: selection.unitPrice
    readonly property real lineTotal: selection.totalPrice
    readonly property var steps: selection.mealSteps
    readonly property bool isMeal: steps.length > 0
    readonly property bool onLastStep: !isMeal || step >= steps.length - 1
    readonly property var stepGroup: isMeal ? selection.groups[steps[Math.min(step, steps.length - 1)]] : null
    readonly property bool hasGroups: selection.groupCount > 0

    readonly property real _buttonSize: Math.max(60, ResponsiveHelper.r(68))
    readonly property color _line: "#E2E8F0"

    function increment() {
        selection.quantity = selection.quantity + 1
    }
    function decrement() {
        if (selection.quantity > 1)
            selection.quantity = selection.quantity - 1
    }
    function next() {
        if (!onLastStep && stepGroup && stepGroup.complete)
            step += 1
    }
    function back() {
        if (step > 0)
            step -= 1
    }
    // The message shown once the product is in the cart.
    function addedMessage(name, count) {
        return I18n.pick(name + " x" + count + " ajouté au panier",
                         name + " x" + count + " added to cart",
                         "تم إضافة " + name + " x" + count + " إلى السلة")
    }
    // What the customer still has to choose.
    function missingText(missing) {
        const names = missing.map(group => I18n.name(group)).join(", ")
        return I18n.pick("À choisir : " + names, "Still to choose: " + names, "يرجى اختيار: " + names)
    }
    function confirm() {
        if (!selection.complete)
            return
        const record = selection.product
        const count = selection.quantity
        const text = addedMessage(I18n.name(record), count)
        const added = replacesLineKey !== ""
                ? AppState.replaceOne(replacesLineKey, record, count, selection.chosenOptions)
                : AppState.addToCart(record, count, selection.chosenOptions)
        if (!added)
            return
        KioskNavigator.showMessage(text, "success", messageDurationMs)
        const offer = replacesLineKey === "" ? selection.mealOffer() : null
        if (offer && offer.meal) {
            mealOffer = offer
            offerLineKey = selection.lineKey
            page = "offer"
            return
        }
        close()
    }
    // The meal of the offer, its first choice made: its next step shows.
    function acceptMeal() {
        const offer = mealOffer
        if (!offer)
            return
        replacesLineKey = offerLineKey
        selection.load(offer.meal)
        selection.choose(offer.groupId, offer.optionId)
        const at = steps.indexOf(selection.groupIndex(offer.groupId))
        step = Math.min(Math.max(at + 1, 0), Math.max(steps.length - 1, 0))
        page = "choose"
        flick.contentY = 0
    }
    function _start() {
        page = "choose"
        mealOffer = null
        offerLineKey = ""
        replacesLineKey = ""
        step = 0
        selection.load(product)
        flick.contentY = 0
    }

    objectName: "productDialog"
    // Its choices scroll: in the accessible mode it keeps within reach.
    withinReach: true
    designWidth: page === "offer" ? 640 : hasGroups ? 900 : 600
    designHeight: page === "offer" ? 560 : hasGroups ? 1000 : 760
    onAboutToShow: _start()
    onStepChanged: flick.contentY = 0

    ProductSelection {
        id: selection
    }

    // A rectangle picture with rounded corners: the dialog's white is painted
    // over what lies outside the rounded outline.
    component RoundedPicture: Item {
        id: picture

        property string path
        property real radius
        property color backdrop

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
                height: parent.height + 2 * band
                radius: picture.radius + band
                color: "transparent"
                border.width: band
                border.color: picture.backdrop
            }
        }
    }

    // A round button with an icon, at least 60 x 60.
    component RoundIconButton: AbstractButton {
        id: round

        property url iconSource

        implicitWidth: dialog._buttonSize
        implicitHeight: dialog._buttonSize
        focusPolicy: Qt.NoFocus
        hoverEnabled: false
        scale: pressed ? 0.93 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }

        background: Rectangle {
            radius: width / 2
            color: !round.enabled ? "#CBD5E0" : round.pressed ? "#C53030" : AppTheme.primary
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: parent.width * 0.46
                height: width
                sourceSize: Qt.size(64, 64)
                source: round.iconSource
            }
        }
    }

    // A wide button: filled in the primary colour, or outlined.
    component WideButton: AbstractButton {
        id: wide

        property string label
        property string labelName
        property bool outlined: false

        focusPolicy: Qt.NoFocus
        hoverEnabled: false

        background: Rectangle {
            radius: ResponsiveHelper.r(16)
            color: wide.outlined ? (wide.pressed ? "#EDF2F7" : AppTheme.white)
                                 : !wide.enabled ? "#CBD5E0" : wide.pressed ? "#C53030" : AppTheme.primary
            border.width: wide.outlined ? Math.max(2, ResponsiveHelper.r(2)) : 0
            border.color: AppTheme.primary
        }
        contentItem: Label {
            objectName: wide.labelName
            text: wide.label
            color: wide.outlined ? AppTheme.primary : AppTheme.white
            font.pixelSize: ResponsiveHelper.sp(28)
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // ---- Choosing the product or the meal ---------------------------------

    // The two pages are shown and hidden by opacity: layouts held
    // invisible while their contents change are not laid out again when
    // shown.
    ColumnLayout {
        objectName: "productDialogChoose"
        anchors.fill: parent
        spacing: ResponsiveHelper.h(8)
        opacity: dialog.page === "choose" ? 1 : 0
        enabled: dialog.page === "choose"

        // Title and close cross.
        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)

            Label {
                objectName: "productDialogTitle"
                Layout.fillWidth: true
                text: I18n.pick("Détails du produit", "Product Details", "تفاصيل المنتج")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(26)
                font.weight: Font.Bold
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            // Empty rather than hidden for a product: a row layout keeps the
            // old place of an item that shows.
            Label {
                objectName: "productDialogStepIndicator"
                text: dialog.isMeal ? I18n.pick("Étape ", "Step ", "الخطوة ") + (dialog.step + 1) + " / "
                                      + dialog.steps.length : ""
                color: AppTheme.grey
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(20))
                font.weight: Font.DemiBold
            }
            AbstractButton {
                id: closeButton
                objectName: "productDialogClose"
                Layout.preferredWidth: Math.max(48, ResponsiveHelper.r(52))
                Layout.preferredHeight: Layout.preferredWidth
                focusPolicy: Qt.NoFocus
                hoverEnabled: false
                onClicked: dialog.close()

                background: Rectangle {
                    radius: width / 2
                    color: closeButton.pressed ? "#E2E8F0" : "#EDF2F7"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.55
                        height: width
                        sourceSize: Qt.size(48, 48)
                        source: "qrc:/Velmo/assets/icons/close-dark.svg"
                    }
                }
            }
        }

        // Everything between the title and the quantity scrolls when it
        // does not fit (many groups).
        Flickable {
            id: flick
            objectName: "productDialogScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            readonly property bool scrolls: contentHeight > height + 1
            readonly property real barRoom: scrolls ? Math.max(18, ResponsiveHelper.w(18)) : 0
            ScrollBar.vertical: ScrollBar { policy: flick.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            // Clear of the scroll bar, which is on the left in Arabic.
            ColumnLayout {
                id: body
                x: LocaleService.rightToLeft ? flick.barRoom : 0
                width: flick.width - flick.barRoom
                spacing: ResponsiveHelper.h(8)

                RoundedPicture {
                    objectName: "productDialogPicture"
                    // A meal's cards show its parts' pictures instead.
                    visible: !dialog.isMeal
                    Layout.fillWidth: true
                    Layout.preferredHeight: ResponsiveHelper.h(dialog.hasGroups ? 170 : 180)
                    path: selection.product.imageUrl || ""
                    radius: ResponsiveHelper.r(16)
                    backdrop: AppTheme.white
                }
                Label {
                    objectName: "productDialogName"
                    Layout.fillWidth: true
                    text: I18n.name(selection.product) || I18n.name(dialog.product) || ""
                    color: AppTheme.slate
                    font.pixelSize: ResponsiveHelper.sp(30)
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    objectName: "productDialogDescription"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: I18n.description(selection.product) || ""
                    color: AppTheme.grey
                    font.pixelSize: Math.max(13, ResponsiveHelper.sp(18))
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                AllergenList {
                    Layout.fillWidth: true
                    allergens: selection.allergens
                }
                Label {
                    objectName: "productDialogPrice"
                    Layout.fillWidth: true
                    text: Format.price(dialog.unitPrice)
                    color: AppTheme.primary
                    font.pixelSize: ResponsiveHelper.sp(32)
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignLeft
                }

                // A meal's step: its group's name and rule, then its cards.
                OptionGroupView {
                    id: stepHeader
                    visible: dialog.isMeal
                    Layout.fillWidth: true
                    Layout.topMargin: ResponsiveHelper.h(6)
                    selection: dialog.selection
                    groupIndex: dialog.isMeal ? dialog.steps[Math.min(dialog.step, dialog.steps.length - 1)] : -1
                    // Only the header: the cards below take the touches.
                    showOptions: false
                }
                MealStepCards {
                    visible: dialog.isMeal
                    Layout.fillWidth: true
                    selection: dialog.selection
                    groupIndex: stepHeader.groupIndex
                }

                // The groups of a product, or those of a meal that are not
                // steps, with its last step.
                Repeater {
                    model: !dialog.isMeal || dialog.onLastStep ? selection.otherGroups : []
                    delegate: OptionGroupView {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.topMargin: ResponsiveHelper.h(6)
                        selection: dialog.selection
                        groupIndex: modelData
                    }
                }
            }
        }

        Label {
            objectName: "productDialogMissing"
            Layout.fillWidth: true
            visible: dialog.hasGroups && text !== ""
            text: {
                if (dialog.isMeal && !dialog.onLastStep)
                    return dialog.stepGroup && !dialog.stepGroup.complete
                            ? dialog.missingText([dialog.stepGroup]) : ""
                return selection.complete ? "" : dialog.missingText(selection.missingGroups)
            }
            color: AppTheme.primary
            font.pixelSize: Math.max(14, ResponsiveHelper.sp(20))
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }

        // Quantity: minus (not below 1), the number, plus (no limit), and
        // with options the running total on the same row.
        RowLayout {
            objectName: "productDialogQuantityRow"
            Layout.alignment: Qt.AlignHCenter
            spacing: ResponsiveHelper.w(16)

            Label {
                objectName: "productDialogQuantityLabel"
                text: I18n.pick("Quantité:", "Quantity:", "الكمية:")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(24)
                font.weight: Font.DemiBold
            }
            RoundIconButton {
                objectName: "productDialogMinus"
                enabled: dialog.quantity > 1
                iconSource: "qrc:/Velmo/assets/icons/remove-white.svg"
                onClicked: dialog.decrement()
            }
            Rectangle {
                objectName: "productDialogQuantityBox"
                Layout.preferredWidth: Math.max(72, ResponsiveHelper.r(92))
                Layout.preferredHeight: dialog._buttonSize
                radius: ResponsiveHelper.r(14)
                color: AppTheme.white
                border.width: Math.max(2, ResponsiveHelper.r(2))
                border.color: dialog._line

                Label {
                    objectName: "productDialogQuantity"
                    anchors.centerIn: parent
                    text: String(dialog.quantity)
                    color: AppTheme.slate
                    font.pixelSize: ResponsiveHelper.sp(30)
                    font.weight: Font.Bold
                }
            }
            RoundIconButton {
                objectName: "productDialogPlus"
                iconSource: "qrc:/Velmo/assets/icons/add-white.svg"
                onClicked: dialog.increment()
            }
        }

        // Line total.
        Rectangle {
            objectName: "productDialogTotalRow"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(48, ResponsiveHelper.h(60))
            radius: ResponsiveHelper.r(14)
            color: "#F7FAFC"
            border.width: Math.max(1, ResponsiveHelper.r(2))
            border.color: dialog._line

            Label {
                objectName: "productDialogTotalLabel"
                anchors.left: parent.left
                anchors.leftMargin: ResponsiveHelper.w(20)
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.pick("Total:", "Total:", "المجموع:")
                color: AppTheme.slate
                font.pixelSize: ResponsiveHelper.sp(24)
                font.weight: Font.Bold
            }
            Label {
                objectName: "productDialogTotal"
                anchors.right: parent.right
                anchors.rightMargin: ResponsiveHelper.w(20)
                anchors.verticalCenter: parent.verticalCenter
                text: Format.price(dialog.lineTotal)
                color: AppTheme.primary
                font.pixelSize: ResponsiveHelper.sp(28)
                font.weight: Font.Bold
            }
        }

        // Back (a meal after its first step), then next or confirm in the
        // same place. Placed by anchors: a row layout whose buttons all
        // change their visibility at once (the meal accepted) keeps their
        // old places.
        Item {
            id: buttons

            readonly property bool withBack: dialog.isMeal && dialog.step > 0
            readonly property real gap: ResponsiveHelper.w(12)

            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(60, ResponsiveHelper.h(80))

            WideButton {
                id: backButton
                objectName: "productDialogBack"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: buttons.withBack ? (parent.width - buttons.gap) * 0.4 : 0
                visible: buttons.withBack
                outlined: true
                label: I18n.pick("Retour", "Back", "رجوع")
                labelName: "productDialogBackLabel"
                onClicked: dialog.back()
            }
            WideButton {
                objectName: "productDialogNext"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width - (buttons.withBack ? backButton.width + buttons.gap : 0)
                visible: !dialog.onLastStep
                enabled: dialog.stepGroup ? dialog.stepGroup.complete : false
                label: I18n.pick("Suivant", "Next", "التالي")
                labelName: "productDialogNextLabel"
                onClicked: dialog.next()
            }
            WideButton {
                objectName: "productDialogConfirm"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width - (buttons.withBack ? backButton.width + buttons.gap : 0)
                visible: dialog.onLastStep
                enabled: selection.complete
                // A product with choices is added once they are made.
                label: dialog.hasGroups ? I18n.pick("Ajouter", "Add", "إضافة")
                                        : I18n.pick("Confirmer", "Confirm", "تأكيد")
                labelName: "productDialogConfirmLabel"
                onClicked: dialog.confirm()
            }
        }
    }

    // ---- "En menu ?" ---------------------------------------------------------

    ColumnLayout {
        objectName: "mealOffer"
        anchors.fill: parent
        spacing: ResponsiveHelper.h(12)
        opacity: dialog.page === "offer" ? 1 : 0
        enabled: dialog.page === "offer"

        Label {
            objectName: "mealOfferQuestion"
            Layout.fillWidth: true
            text: I18n.pick("En menu ?", "Make it a meal?", "وجبة كاملة؟")
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(34)
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
        }
        RoundedPicture {
            Layout.fillWidth: true
            Layout.fillHeight: true
            path: dialog.mealOffer ? dialog.mealOffer.meal.imageUrl || "" : ""
            radius: ResponsiveHelper.r(16)
            backdrop: AppTheme.white
        }
        Label {
            objectName: "mealOfferName"
            Layout.fillWidth: true
            text: dialog.mealOffer ? I18n.name(dialog.mealOffer.meal) : ""
            color: AppTheme.slate
            font.pixelSize: ResponsiveHelper.sp(28)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "mealOfferDifference"
            Layout.fillWidth: true
            text: dialog.mealOffer ? (dialog.mealOffer.difference >= 0 ? "+" : "−")
                                     + Format.price(Math.abs(dialog.mealOffer.difference)) : ""
            color: AppTheme.primary
            font.pixelSize: ResponsiveHelper.sp(32)
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveHelper.w(12)

            WideButton {
                objectName: "mealOfferDecline"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Math.max(60, ResponsiveHelper.h(80))
                outlined: true
                label: I18n.pick("Non merci", "No thanks", "لا، شكرا")
                onClicked: dialog.close()
            }
            WideButton {
                objectName: "mealOfferAccept"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Math.max(60, ResponsiveHelper.h(80))
                label: I18n.pick("Oui, en menu", "Yes, make it a meal", "نعم، وجبة كاملة")
                onClicked: dialog.acceptMeal()
            }
        }
    }
}
