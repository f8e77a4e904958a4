import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmo

// The administration's settings section: the restaurant's name, address,
// phone, contact e-mail and description, with its banner and logo
// pictures, as the kiosk keeps them (it prints them on the customer's
// ticket and shows them on the attract screen and the menu), or as this
// device keeps them when it was never given a kiosk, which the title bar
// then says. The record is read when the section opens; until it was read
// the form is not shown and nothing can be saved. Side by side from 768
// units wide (a wider gap from 1024), one below the other under that.
// English texts.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property alias messageBar: messageBar
    readonly property alias pictureDialog: pictureDialog
    readonly property bool sideBySide: width >= 768
    readonly property real gap: width >= 1024 ? Math.max(24, ResponsiveHelper.w(32))
                                              : Math.max(12, ResponsiveHelper.w(16))

    // A read of the kiosk ended; `reached` is false when it did not answer.
    signal kioskRead(bool reached)

    function fields() {
        return {
            name: nameField.text, address: addressField.text, phone: phoneField.text,
            email: emailField.text, description: descriptionField.text
        }
    }
    function showErrors(errors) {
        nameError.text = errors.name || ""
        addressError.text = errors.address || ""
        phoneError.text = errors.phone || ""
        emailError.text = errors.email || ""
        descriptionError.text = errors.description || ""
    }
    function fill(record) {
        nameField.text = record.name
        addressField.text = record.address
        phoneField.text = record.phone
        emailField.text = record.email
        descriptionField.text = record.description
        showErrors({})
    }
    function saveSettings() {
        const errors = controller.fieldErrors(fields())
        showErrors(errors)
        if (Object.keys(errors).length > 0)
            return
        controller.save(fields())
    }
    // Takes the file at `path` as the banner or the logo; a file that is
    // not a picture is said under its card.
    function choosePicture(kind, path) {
        const error = controller.choosePicture(kind, path)
        if (kind === "banner")
            bannerCard.error = error
        else
            logoCard.error = error
        return error
    }

    objectName: "restaurantSettingsScreen"
    color: "#F7FAFC"

    Component.onCompleted: controller.load()

    RestaurantSettingsController {
        id: controller

        onRecordChanged: {
            if (loaded)
                page.fill(record)
        }
        onSaved: message => {
            bannerCard.error = ""
            logoCard.error = ""
            messageBar.show(message, "success", 3000)
        }
        onFailed: message => messageBar.show(message, "error", 5000)
        onKioskRead: reached => page.kioskRead(reached)
    }

    FileDialog {
        id: pictureDialog

        // true: the banner; false: the logo.
        property bool forBanner: true

        objectName: "pictureDialog"
        title: forBanner ? "Upload Banner" : "Upload Logo"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"]
        onAccepted: page.choosePicture(forBanner ? "banner" : "logo",
                                       controller.localPath(selectedFile))
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        color: AppTheme.grey
        font.pixelSize: Math.max(13, ResponsiveHelper.sp(15))
    }
    component FieldError: Label {
        Layout.fillWidth: true
        visible: text !== ""
        color: AppTheme.red
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    component Card: Rectangle {
        default property alias content: column.data
        property string heading

        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 40
        radius: 12
        color: "#FFFFFF"
        border.width: 1
        border.color: "#E2E8F0"

        ColumnLayout {
            id: column

            anchors.fill: parent
            anchors.margins: 20
            spacing: 8

            Label {
                text: parent.parent.heading
                color: AppTheme.slate
                font.pixelSize: Math.max(17, ResponsiveHelper.sp(22))
                font.bold: true
            }
        }
    }
    // A picture card: the frame with the picture or its placeholder, the
    // upload button, the remove button when set, and the advice lines.
    component PictureCard: Card {
        id: card

        required property string kind // "banner" or "logo"
        property bool hasPicture
        property url source
        // Why the last chosen file was not taken.
        property string error
        property real frameHeight
        property string fit
        property string placeholder
        property string placeholderIcon
        property string uploadText
        property string removeTip
        property var advice: []

        signal upload()
        signal remove()

        objectName: "pictureCard:" + kind

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: card.frameHeight
            radius: 8
            color: "#EDF2F7"
            clip: true

            Image {
                id: pictureImage

                objectName: "picture"
                anchors.fill: parent
                visible: card.hasPicture
                asynchronous: true
                smooth: true
                source: card.hasPicture ? card.source : ""
                fillMode: card.fit === "contain" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: card.hasPicture && pictureImage.status === Image.Loading
                running: visible
            }
            Image {
                objectName: "pictureBroken"
                anchors.centerIn: parent
                width: 40
                height: 40
                visible: card.hasPicture && pictureImage.status === Image.Error
                source: "qrc:/Velmo/assets/icons/image-broken.svg"
                sourceSize: Qt.size(width, height)
            }
            ColumnLayout {
                objectName: "placeholder"
                anchors.centerIn: parent
                visible: !card.hasPicture
                spacing: 6

                AdminIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    name: card.placeholderIcon
                    color: AppTheme.grey
                }
                Label {
                    objectName: "placeholderText"
                    Layout.alignment: Qt.AlignHCenter
                    text: card.placeholder
                    color: AppTheme.grey
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "uploadButton"
                Layout.fillWidth: true
                text: card.uploadText
                font.capitalization: Font.MixedCase
                icon.source: AdminIcons.url("upload", "#FFFFFF")
                icon.color: "#FFFFFF"
                highlighted: true
                onClicked: card.upload()
            }
            ToolButton {
                objectName: "removeButton"
                visible: card.hasPicture
                ToolTip.visible: hovered
                ToolTip.text: card.removeTip
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 28
                    AdminIcon {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        name: "delete"
                        color: AppTheme.red
                    }
                }
                onClicked: card.remove()
            }
        }
        FieldError {
            objectName: "pictureError"
            text: card.error
        }
        Repeater {
            model: card.advice

            delegate: Label {
                required property string modelData

                Layout.fillWidth: true
                text: modelData
                color: AppTheme.grey
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Restaurant Settings"

            Rectangle {
                objectName: "localDataLabel"
                visible: controller.localData && controller.loaded
                implicitWidth: localDataText.implicitWidth + 20
                implicitHeight: localDataText.implicitHeight + 10
                radius: height / 2
                color: "transparent"
                border.color: AppTheme.titleBarForeground

                Label {
                    id: localDataText

                    anchors.centerIn: parent
                    text: "This device's own data"
                    color: AppTheme.titleBarForeground
                    font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                }
            }
            ToolButton {
                objectName: "saveButton"
                implicitWidth: Math.max(44, ResponsiveHelper.w(56))
                implicitHeight: implicitWidth
                // Nothing is saved before the record was read.
                enabled: controller.loaded && !controller.busy
                ToolTip.visible: hovered
                ToolTip.text: "Save Settings"
                ToolTip.delay: 400
                contentItem: Item {
                    AdminIcon {
                        anchors.centerIn: parent
                        width: Math.max(22, ResponsiveHelper.w(28))
                        height: width
                        visible: !controller.saving
                        name: "save"
                        color: AppTheme.titleBarForeground
                        opacity: parent.parent.enabled ? 1 : 0.5
                    }
                    BusyIndicator {
                        objectName: "savingIndicator"
                        anchors.centerIn: parent
                        width: Math.max(28, ResponsiveHelper.w(36))
                        height: width
                        visible: controller.saving
                        running: visible
                        Material.accent: AppTheme.titleBarForeground
                    }
                }
                onClicked: page.saveSettings()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                running: visible
                visible: controller.loading
            }

            // A record that could not be read: why, and another try.
            ColumnLayout {
                objectName: "loadErrorPane"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * page.gap, 560)
                visible: !controller.loading && !controller.loaded
                spacing: 16

                Label {
                    objectName: "loadErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.loadError
                    color: AppTheme.red
                    font.pixelSize: Math.max(15, ResponsiveHelper.sp(18))
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    highlighted: true
                    onClicked: controller.load()
                }
            }

            Flickable {
                id: flick

                objectName: "settingsBody"
                anchors.fill: parent
                visible: !controller.loading && controller.loaded
                // While a save runs the form stays in view, unchanged.
                enabled: !controller.saving
                clip: true
                contentWidth: width
                contentHeight: layout.implicitHeight + 2 * page.gap
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                GridLayout {
                    id: layout

                    objectName: "settingsLayout"
                    x: page.gap
                    y: page.gap
                    width: flick.width - 2 * page.gap
                    columns: page.sideBySide ? 2 : 1
                    columnSpacing: page.gap
                    rowSpacing: page.gap

                    Card {
                        id: formCard

                        objectName: "formCard"
                        heading: "Restaurant Information"
                        Layout.preferredWidth: page.sideBySide ? 2 : -1
                        Layout.alignment: Qt.AlignTop

                        FieldLabel { objectName: "nameLabel"; text: "Restaurant Name" }

                        TextField {
                            id: nameField
                            objectName: "nameField"
                            Layout.fillWidth: true
                            onTextEdited: nameError.text = ""
                        }
                        FieldError { id: nameError; objectName: "nameError" }
                        FieldLabel { objectName: "addressLabel"; text: "Address" }
                        TextArea {
                            id: addressField
                            objectName: "addressField"
                            Layout.fillWidth: true
                            Layout.minimumHeight: 2 * font.pixelSize * 1.5 + topPadding + bottomPadding
                            wrapMode: TextEdit.Wrap
                            onTextChanged: if (activeFocus) addressError.text = ""
                        }
                        FieldError { id: addressError; objectName: "addressError" }
                        FieldLabel { objectName: "phoneLabel"; text: "Phone Number" }
                        TextField {
                            id: phoneField
                            objectName: "phoneField"
                            Layout.fillWidth: true
                            inputMethodHints: Qt.ImhDialableCharactersOnly
                            onTextEdited: phoneError.text = ""
                        }
                        FieldError { id: phoneError; objectName: "phoneError" }
                        FieldLabel { objectName: "emailLabel"; text: "Email" }
                        TextField {
                            id: emailField
                            objectName: "emailField"
                            Layout.fillWidth: true
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            onTextEdited: emailError.text = ""
                        }
                        FieldError { id: emailError; objectName: "emailError" }
                        FieldLabel { objectName: "descriptionLabel"; text: "Description" }
                        TextArea {
                            id: descriptionField
                            objectName: "descriptionField"
                            Layout.fillWidth: true
                            Layout.minimumHeight: 3 * font.pixelSize * 1.5 + topPadding + bottomPadding
                            wrapMode: TextEdit.Wrap
                            onTextChanged: if (activeFocus) descriptionError.text = ""
                        }
                        FieldError { id: descriptionError; objectName: "descriptionError" }
                    }

                    ColumnLayout {
                        objectName: "pictureColumn"
                        Layout.preferredWidth: page.sideBySide ? 1 : -1
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: page.gap

                        PictureCard {
                            id: bannerCard

                            kind: "banner"
                            heading: "Idle Screen Banner"
                            hasPicture: controller.hasBanner
                            source: controller.bannerSource
                            frameHeight: Math.max(140, ResponsiveHelper.h(200))
                            fit: "cover"
                            placeholder: "Banner Image"
                            placeholderIcon: "image"
                            uploadText: "Upload Banner"
                            removeTip: "Remove Banner"
                            advice: ["Any size supported - Auto-scales for 50-90cm tablets",
                                     "Recommended: Landscape orientation for best results"]
                            onUpload: {
                                pictureDialog.forBanner = true
                                pictureDialog.open()
                            }
                            onRemove: {
                                error = ""
                                controller.removePicture("banner")
                            }
                        }
                        PictureCard {
                            id: logoCard

                            kind: "logo"
                            heading: "Restaurant Logo"
                            hasPicture: controller.hasLogo
                            source: controller.logoSource
                            frameHeight: Math.max(110, ResponsiveHelper.h(150))
                            fit: "contain"
                            placeholder: "Logo"
                            placeholderIcon: "store"
                            uploadText: "Upload Logo"
                            removeTip: "Remove Logo"
                            advice: ["Recommended: 512x512px (Square)"]
                            onUpload: {
                                pictureDialog.forBanner = false
                                pictureDialog.open()
                            }
                            onRemove: {
                                error = ""
                                controller.removePicture("logo")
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
}
