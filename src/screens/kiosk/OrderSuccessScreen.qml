import QtQuick
import QtQuick.Controls
import Velmo

// The confirmation of a placed order, with the number that will be called,
// big, and a word to the customer when the ticket could not be printed.
// "Nouvelle commande" goes back to the menu at once, in the customer's
// language, for a new order (asked again whether to eat in or take away,
// in the usual mode); without it the screen goes back by itself after
// returnDelayMs (twice as long in the accessible mode), to the attract
// screen in French for the next customer.
Rectangle {
    id: success

    // The placed order (its id at least).
    property var order
    // False when the customer got no ticket: the number is then shown at
    // the counter.
    property bool ticketPrinted: true
    // How long the confirmation stays without a touch.
    property int returnDelayMs: 10000
    // The short number of the day, else the part of the order id after its
    // last "_".
    readonly property string orderNumber: Format.orderNumber(order)

    function _backToHome() {
        KioskNavigator.startNewOrder()
    }
    function _startOver() {
        KioskNavigator.startOver()
    }

    objectName: "orderSuccessScreen"
    LayoutMirroring.enabled: LocaleService.rightToLeft
    LayoutMirroring.childrenInherit: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#48BB78" }
        GradientStop { position: 1.0; color: "#276749" }
    }

    Timer {
        id: returnTimer
        objectName: "orderSuccessTimer"
        interval: KioskNavigator.inactivityMs(success.returnDelayMs)
        running: true
        onTriggered: {
            // Only while this confirmation is still shown.
            if (KioskNavigator.isOpen(success))
                success._startOver()
        }
    }

    Column {
        id: page
        anchors.centerIn: parent
        width: Math.min(parent.width - ResponsiveHelper.w(120), ResponsiveHelper.w(1100))
        spacing: ResponsiveHelper.h(30)

        Rectangle {
            objectName: "orderSuccessDisc"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(110, ResponsiveHelper.r(190))
            height: width
            radius: width / 2
            color: AppTheme.white

            Image {
                anchors.centerIn: parent
                width: parent.width * 0.62
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/Velmo/assets/icons/check-green.svg"
            }
        }

        Label {
            objectName: "orderSuccessTitle"
            width: parent.width
            text: I18n.pick("Commande confirmée !", "Order Confirmed!", "تم تأكيد الطلب!")
            color: AppTheme.white
            font.pixelSize: Math.max(28, ResponsiveHelper.sp(64))
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Column {
            width: parent.width
            spacing: ResponsiveHelper.h(12)

            Label {
                objectName: "orderSuccessNumber"
                width: parent.width
                text: I18n.pick("Numéro de commande: ", "Order Number: ", "رقم الطلب: ").trim()
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: Math.max(22, ResponsiveHelper.sp(42))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            // The number that will be called out.
            Label {
                objectName: "orderSuccessBigNumber"
                width: parent.width
                height: Math.max(80, ResponsiveHelper.sp(150))
                text: "N° " + success.orderNumber
                color: AppTheme.white
                font.pixelSize: Math.max(64, ResponsiveHelper.sp(150))
                font.bold: true
                // A long number (an order without a number of the day) stays
                // on one line.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(20, ResponsiveHelper.sp(40))
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // The number reads left to right in every language.
                LayoutMirroring.enabled: false
            }
            Rectangle {
                objectName: "orderSuccessNoTicket"
                visible: !success.ticketPrinted
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, noTicketText.implicitWidth + ResponsiveHelper.w(60))
                height: noTicketText.implicitHeight + ResponsiveHelper.h(30)
                radius: ResponsiveHelper.r(16)
                color: AppTheme.warning

                Label {
                    id: noTicketText
                    objectName: "orderSuccessNoTicketText"
                    anchors.centerIn: parent
                    // Inside its box, at the larger text of the accessible mode too.
                    width: Math.min(implicitWidth, page.width - ResponsiveHelper.w(60))
                    text: I18n.pick("Votre ticket n'a pas pu être imprimé. Présentez ce numéro au comptoir.",
                                    "Your ticket could not be printed. Please show this number at the counter.",
                                    "تعذرت طباعة تذكرتك. يرجى إظهار هذا الرقم عند الشباك.")
                    color: AppTheme.white
                    font.pixelSize: Math.max(17, ResponsiveHelper.sp(28))
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        Rectangle {
            objectName: "orderSuccessInfo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, infoColumn.implicitWidth + ResponsiveHelper.w(80))
            height: infoColumn.implicitHeight + ResponsiveHelper.h(56)
            radius: ResponsiveHelper.r(20)
            color: Qt.rgba(1, 1, 1, 0.18)
            border.color: Qt.rgba(1, 1, 1, 0.35)
            border.width: 1

            Column {
                id: infoColumn
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - ResponsiveHelper.w(80))
                spacing: ResponsiveHelper.h(10)

                Label {
                    objectName: "orderSuccessPreparing"
                    width: Math.min(implicitWidth, page.width - ResponsiveHelper.w(80))
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.pick("Votre commande est en préparation", "Your order is being prepared",
                                    "طلبك قيد التحضير")
                    color: AppTheme.white
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(30))
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "orderSuccessTicket"
                    // No ticket to take: the message above says so.
                    visible: success.ticketPrinted
                    width: Math.min(implicitWidth, page.width - ResponsiveHelper.w(80))
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: I18n.pick("Veuillez récupérer votre ticket et attendre l'appel de votre numéro",
                                    "Please take your ticket and wait for your number to be called",
                                    "يرجى أخذ التذكرة وانتظار استدعاء رقمك")
                    color: Qt.rgba(1, 1, 1, 0.92)
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(24))
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        AbstractButton {
            id: newOrderButton
            objectName: "orderSuccessNewOrder"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(200, implicitContentWidth + ResponsiveHelper.w(96), ResponsiveHelper.w(320))
            height: Math.max(60, ResponsiveHelper.touch(84))
            text: I18n.pick("Nouvelle commande", "New Order", "طلب جديد")
            font.pixelSize: Math.max(18, ResponsiveHelper.sp(28))
            font.bold: true
            background: Rectangle {
                radius: height / 2
                color: newOrderButton.down ? "#E6FFFA" : AppTheme.white
            }
            contentItem: Label {
                text: newOrderButton.text
                font: newOrderButton.font
                color: AppTheme.success
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: success._backToHome()
        }
    }
}
