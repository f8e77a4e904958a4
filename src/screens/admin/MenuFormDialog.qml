import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The frame of the menu section's product and category dialogs: a modal
// dialog over the window, centred, never taller than the window (the form
// scrolls inside), with its title and the "Annuler" / "Enregistrer" buttons.
// "Enregistrer" asks for the save and closes the dialog whatever the
// outcome: the message bar tells it. While the form says why it cannot be
// saved (`problem`), that reason shows beside the buttons and
// "Enregistrer" is off.
Dialog {
    id: formDialog

    // The form itself; it scrolls when the window is too short for it.
    default property alias form: formArea.data
    readonly property real formWidth: formArea.width
    // Why the form cannot be saved as it is; empty when it can.
    property string problem

    signal saveRequested()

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
        elide: Text.ElideRight
    }
    contentItem: Flickable {
        id: scroller

        objectName: "dialogScroller"
        implicitHeight: formArea.implicitHeight
        contentHeight: formArea.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "dialogScrollBar"
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn
                                                              : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: formArea

            // Room for the scroll bar when it shows.
            width: scroller.width - (scroller.contentHeight > scroller.height ? 16 : 0)
            spacing: 4
        }
    }
    footer: RowLayout {
        spacing: Math.max(8, ResponsiveHelper.w(12))

        Label {
            objectName: "formProblem"
            Layout.fillWidth: true
            Layout.leftMargin: formDialog.padding
            Layout.bottomMargin: formDialog.padding / 2
            visible: formDialog.problem !== ""
            text: formDialog.problem
            color: AppTheme.red
            font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item {
            Layout.fillWidth: true
            visible: formDialog.problem === ""
        }
        Button {
            objectName: "cancelButton"
            Layout.bottomMargin: formDialog.padding / 2
            text: "Annuler"
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: formDialog.close()
        }
        Button {
            objectName: "saveButton"
            Layout.rightMargin: formDialog.padding
            Layout.bottomMargin: formDialog.padding / 2
            text: "Enregistrer"
            font.capitalization: Font.MixedCase
            font.bold: true
            highlighted: true
            enabled: formDialog.problem === ""
            onClicked: {
                formDialog.saveRequested()
                formDialog.close()
            }
        }
    }
}
