import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The administration's accounts section: the staff accounts (the kiosk's
// once the device was given one, else this device's own) in a table with
// role and status chips, the dialog that adds or edits an account, and the
// status button that switches an account on or off. The accounts and their
// rules live in UserManagementController. French only.
Rectangle {
    id: page

    readonly property alias controller: controller
    readonly property alias userDialog: userDialog
    readonly property alias messageBar: messageBar
    readonly property real gap: Math.max(12, ResponsiveHelper.w(24))
    readonly property real bodySize: Math.max(13, ResponsiveHelper.sp(16))

    // A read of the kiosk ended (for the frame's banner).
    signal kioskRead(bool reached)

    // The role entries of the dialog, in order, and the chips' texts and
    // colours.
    readonly property var roles: [
        { role: "admin", entry: "Administrateur", chip: "Admin", color: AppTheme.red },
        { role: "restaurant", entry: "Gestionnaire Restaurant", chip: "Restaurant", color: "#3182CE" },
        { role: "kitchen", entry: "Personnel Cuisine", chip: "Cuisine", color: AppTheme.success },
        { role: "kiosk", entry: "Borne Client", chip: "Kiosk", color: AppTheme.warning }
    ]

    function roleInfo(role) {
        return roles.find(r => r.role === role) || { role: role, entry: role, chip: role, color: AppTheme.grey }
    }
    // Opens the dialog for `user` (a row of controller.users), or for a new
    // account without one.
    function showUserDialog(user) {
        userDialog.load(user || null)
        userDialog.open()
    }

    objectName: "restaurantManagementScreen"
    color: "#F7FAFC"

    Component.onCompleted: controller.loadUsers()

    UserManagementController {
        id: controller

        onNotice: (message, ok) => messageBar.show(message, ok ? "success" : "error", 4000)
        onSaveFinished: answer => userDialog.apply(answer)
        onKioskRead: reached => page.kioskRead(reached)
    }

    // A cell of the accounts table.
    component Cell: Label {
        Layout.preferredHeight: table.rowHeight
        leftPadding: 12
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.slate
        font.pixelSize: page.bodySize
        elide: Text.ElideRight
    }
    // A coloured chip with white text.
    component Chip: Item {
        id: chip

        property string text
        property color tint

        Layout.preferredHeight: table.rowHeight

        Rectangle {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(chip.width - 16, label.implicitWidth + 20)
            height: label.implicitHeight + 8
            radius: height / 2
            color: chip.tint

            Label {
                id: label

                objectName: "chipText"
                anchors.centerIn: parent
                text: chip.text
                color: "#FFFFFF"
                font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
                font.bold: true
            }
        }
    }
    // A small icon button of a table row.
    component RowButton: ToolButton {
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: "Gestion des Utilisateurs"
            localData: controller.localData

            Button {
                id: newUserButton

                objectName: "newUserButton"
                flat: true
                text: "Nouvel Utilisateur"
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                font.capitalization: Font.MixedCase
                Material.foreground: AppTheme.titleBarForeground
                icon.source: "qrc:/Velmo/assets/icons/add-white.svg"
                icon.color: AppTheme.titleBarForeground
                onClicked: page.showUserDialog(null)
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

            Flickable {
                id: flick

                objectName: "accountsBody"
                anchors.fill: parent
                visible: !controller.loading
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight + 2 * page.gap
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: body

                    x: page.gap
                    y: page.gap
                    width: flick.width - 2 * page.gap
                    spacing: Math.max(10, ResponsiveHelper.h(16))

                    Label {
                        objectName: "accountsHeading"
                        text: "Comptes Utilisateurs"
                        color: AppTheme.slate
                        font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                        font.bold: true
                    }
                    Label {
                        objectName: "accountsLoadError"
                        Layout.fillWidth: true
                        visible: controller.loadError !== ""
                        text: controller.loadError
                        color: AppTheme.red
                        font.pixelSize: page.bodySize
                        font.bold: true
                        wrapMode: Text.Wrap
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: table.implicitHeight + 2
                        radius: 10
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: "#E2E8F0"
                        clip: true

                        Flickable {
                            anchors.fill: parent
                            anchors.margins: 1
                            contentWidth: table.width
                            contentHeight: height
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.horizontal: ScrollBar {}

                            ColumnLayout {
                                id: table

                                objectName: "usersTable"
                                readonly property real rowHeight: Math.max(48, ResponsiveHelper.h(58))
                                readonly property var weights: [1.4, 2.0, 1.1, 1.3, 1.0, 1.0]
                                width: Math.max(900, flick.width - 2 * page.gap - 2)
                                spacing: 0

                                function columnWidth(i) {
                                    const total = weights.reduce((a, b) => a + b, 0)
                                    return width * weights[i] / total
                                }

                                RowLayout {
                                    objectName: "usersHeader"
                                    spacing: 0

                                    Repeater {
                                        model: ["Nom d'utilisateur", "Email", "Rôle", "Restaurant", "Statut", "Actions"]

                                        delegate: Cell {
                                            required property int index
                                            required property string modelData

                                            Layout.preferredWidth: table.columnWidth(index)
                                            text: modelData
                                            font.bold: true
                                            color: AppTheme.grey
                                        }
                                    }
                                }
                                Repeater {
                                    model: controller.users

                                    delegate: Rectangle {
                                        id: row

                                        required property int index
                                        required property var modelData
                                        readonly property var role: page.roleInfo(modelData.role)

                                        objectName: "userRow:" + modelData.username
                                        Layout.preferredWidth: table.width
                                        Layout.preferredHeight: table.rowHeight
                                        color: index % 2 === 0 ? "#F7FAFC" : "#FFFFFF"

                                        RowLayout {
                                            anchors.fill: parent
                                            spacing: 0

                                            Cell {
                                                objectName: "userName"
                                                Layout.preferredWidth: table.columnWidth(0)
                                                text: row.modelData.username
                                                font.bold: row.modelData.isCurrentUser
                                            }
                                            Cell {
                                                objectName: "userEmail"
                                                Layout.preferredWidth: table.columnWidth(1)
                                                text: row.modelData.email
                                            }
                                            Chip {
                                                objectName: "roleChip"
                                                Layout.preferredWidth: table.columnWidth(2)
                                                text: row.role.chip
                                                tint: row.role.color
                                            }
                                            Cell {
                                                objectName: "userRestaurant"
                                                Layout.preferredWidth: table.columnWidth(3)
                                                text: row.modelData.restaurantId !== "" ? row.modelData.restaurantId : "-"
                                            }
                                            Chip {
                                                objectName: "statusChip"
                                                Layout.preferredWidth: table.columnWidth(4)
                                                text: row.modelData.isActive ? "Actif" : "Inactif"
                                                tint: row.modelData.isActive ? AppTheme.success : AppTheme.grey
                                            }
                                            RowLayout {
                                                Layout.preferredWidth: table.columnWidth(5)
                                                Layout.leftMargin: 4
                                                spacing: 2

                                                RowButton {
                                                    objectName: "editButton"
                                                    iconName: "edit"
                                                    tint: "#3182CE"
                                                    tip: "Modifier"
                                                    onClicked: page.showUserDialog(row.modelData)
                                                }
                                                RowButton {
                                                    objectName: "statusButton"
                                                    iconName: row.modelData.isActive ? "block" : "check"
                                                    tint: row.modelData.isActive ? AppTheme.red : AppTheme.success
                                                    tip: row.modelData.isActive ? "Désactiver" : "Activer"
                                                    enabled: !controller.busy
                                                    onClicked: controller.toggleUserStatus(row.modelData.id)
                                                }
                                                Item { Layout.fillWidth: true }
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
    }

    MessageBar {
        id: messageBar
    }

    // Adds or edits an account. Stays open, saying what is wrong, until the
    // account is saved or the dialog is cancelled.
    Dialog {
        id: userDialog

        // The edited account's id; empty for a new account.
        property string userId

        function load(user) {
            userId = user ? user.id : ""
            usernameField.text = user ? user.username : ""
            emailField.text = user ? user.email : ""
            passwordField.text = ""
            restaurantField.text = user ? user.restaurantId : ""
            const role = user ? user.role : "restaurant"
            roleBox.currentIndex = Math.max(0, page.roles.findIndex(r => r.role === role))
            clearErrors()
        }
        function clearErrors() {
            usernameError.text = ""
            emailError.text = ""
            passwordError.text = ""
            dialogError.text = ""
        }
        // Shows a save's answer; closes once the account was saved.
        function apply(result) {
            usernameError.text = result.usernameError
            emailError.text = result.emailError
            passwordError.text = result.passwordError
            dialogError.text = result.error
            if (result.ok && opened)
                close()
        }
        // The form is refused at once, or sent: the store's answer comes
        // by the controller's saveFinished (maybe before this returns).
        function save() {
            const result = controller.saveUser(userId, usernameField.text, emailField.text,
                                               passwordField.text, page.roles[roleBox.currentIndex].role,
                                               restaurantField.text)
            if (!result.sent)
                apply(result)
        }

        objectName: "userDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 520, Math.max(460, ResponsiveHelper.w(560)))
        height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: Math.max(16, ResponsiveHelper.w(24))
        title: userId === "" ? "Nouvel Utilisateur" : "Modifier Utilisateur"
        font.pixelSize: Math.max(15, ResponsiveHelper.sp(19))
        // The overlay is outside the page: the page's colours are given again.
        Material.theme: Material.Light
        Material.accent: AppTheme.primary
        Material.primary: AppTheme.primary

        header: Label {
            objectName: "userDialogTitle"
            text: userDialog.title
            padding: userDialog.padding
            bottomPadding: 0
            color: AppTheme.slate
            font.pixelSize: Math.max(19, ResponsiveHelper.sp(26))
            font.bold: true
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
            font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
            wrapMode: Text.Wrap
        }

        contentItem: Flickable {
            implicitHeight: form.implicitHeight
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: form

                width: parent.width
                spacing: 4

                FieldLabel { objectName: "usernameLabel"; text: "Nom d'utilisateur" }

                TextField {
                    id: usernameField

                    objectName: "usernameField"
                    Layout.fillWidth: true
                                        onTextEdited: usernameError.text = ""
                }
                FieldError { id: usernameError; objectName: "usernameError" }
                FieldLabel { objectName: "emailLabel"; text: "Email" }
                TextField {
                    id: emailField

                    objectName: "emailField"
                    Layout.fillWidth: true
                                        inputMethodHints: Qt.ImhEmailCharactersOnly
                    onTextEdited: emailError.text = ""
                }
                FieldError { id: emailError; objectName: "emailError" }
                FieldLabel { objectName: "passwordLabel"; text: userDialog.userId === "" ? "Mot de passe" : "Nouveau mot de passe (optionnel)" }
                TextField {
                    id: passwordField

                    objectName: "passwordField"
                    Layout.fillWidth: true
                                        echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    onTextEdited: passwordError.text = ""
                }
                FieldError { id: passwordError; objectName: "passwordError" }
                FieldLabel { objectName: "roleLabel"; text: "Rôle" }
                ComboBox {
                    id: roleBox

                    objectName: "roleBox"
                    Layout.fillWidth: true
                    model: page.roles.map(r => r.entry)
                }
                FieldLabel { objectName: "restaurantLabel"; text: "ID Restaurant (pour Restaurant/Cuisine)" }
                TextField {
                    id: restaurantField

                    objectName: "restaurantField"
                    Layout.fillWidth: true
                                    }
                FieldError { id: dialogError; objectName: "dialogError" }
            }
        }

        footer: RowLayout {
            spacing: Math.max(8, ResponsiveHelper.w(12))

            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                Layout.bottomMargin: userDialog.padding / 2
                text: "Annuler"
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: userDialog.close()
            }
            Button {
                objectName: "saveButton"
                Layout.rightMargin: userDialog.padding
                Layout.bottomMargin: userDialog.padding / 2
                text: "Enregistrer"
                font.capitalization: Font.MixedCase
                font.bold: true
                highlighted: true
                enabled: !controller.busy
                onClicked: userDialog.save()
            }
        }
    }
}
