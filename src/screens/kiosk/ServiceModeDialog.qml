import QtQuick
import QtQuick.Controls
import Velmo

// The question asked once per order: eat in or take away, two large buttons
// with a pictogram and a word. The answer goes to the visit
// (AppState.serviceMode), which the checkout stores with the order; the
// dialog then closes and emits chosen(). Nothing else closes it: the
// customer answers, or the kiosk gives up on an idle customer.
KioskDialog {
    id: question

    signal chosen(string mode)

    function choose(mode) {
        AppState.serviceMode = mode
        question.close()
        question.chosen(mode)
    }

    objectName: "serviceModeDialog"
    designWidth: 980
    designHeight: 560
    withinReach: true
    closePolicy: Popup.NoAutoClose

    component ModeButton: AbstractButton {
        id: button

        property string mode
        property url iconSource
        property color fill

        focusPolicy: Qt.NoFocus
        hoverEnabled: false
        scale: pressed ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }

        onClicked: question.choose(mode)

        background: Rectangle {
            radius: ResponsiveHelper.r(AppTheme.cardRadius)
            color: button.pressed ? Qt.darker(button.fill, 1.15) : button.fill
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: ResponsiveHelper.h(14)

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    // What the word leaves of the button's height.
                    width: Math.max(0, Math.min(button.width * 0.45,
                                                button.height - word.height - parent.spacing
                                                - 2 * ResponsiveHelper.h(20)))
                    height: width
                    sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                    source: button.iconSource
                    smooth: true
                }
                Label {
                    id: word
                    objectName: button.objectName + "Text"
                    width: parent.width
                    leftPadding: ResponsiveHelper.w(12)
                    rightPadding: ResponsiveHelper.w(12)
                    text: button.text
                    color: AppTheme.white
                    font.pixelSize: ResponsiveHelper.sp(40)
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                }
            }
        }
    }

    Label {
        id: title
        objectName: "serviceModeTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        text: I18n.pick("Sur place ou à emporter ?", "Eat in or take away?", "في المطعم أم سفري؟")
        color: AppTheme.slate
        font.pixelSize: ResponsiveHelper.sp(40)
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    Row {
        id: choices
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: ResponsiveHelper.h(28)
        spacing: ResponsiveHelper.w(28)

        ModeButton {
            objectName: "serviceModeEatIn"
            width: (choices.width - choices.spacing) / 2
            height: choices.height
            mode: "eatIn"
            text: I18n.pick("Sur place", "Eat in", "في المطعم")
            iconSource: "qrc:/Velmo/assets/icons/eat-in-white.svg"
            fill: AppTheme.primary
        }
        ModeButton {
            objectName: "serviceModeTakeAway"
            width: (choices.width - choices.spacing) / 2
            height: choices.height
            mode: "takeAway"
            text: I18n.pick("À emporter", "Take away", "سفري")
            iconSource: "qrc:/Velmo/assets/icons/take-away-white.svg"
            fill: "#C05621"
        }
    }
}
