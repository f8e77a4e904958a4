import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The staff sign-in page: a centred card with the user name and password,
// the sign-in button and the user names of the seeded accounts (never a
// password). Signing in goes to the screen of the account's role; the
// validation, the request and its outcome live in LoginController. A
// session the kiosk ended is said on opening. French only, laid out left
// to right in every language.
Rectangle {
    id: screen

    property string path
    property Router router
    readonly property alias controller: controller
    readonly property real gap: Math.max(10, ResponsiveHelper.h(20))
    readonly property real bodySize: Math.max(14, ResponsiveHelper.sp(18))
    readonly property real fieldHeight: Math.max(48, ResponsiveHelper.h(64))
    readonly property real buttonHeight: Math.max(48, ResponsiveHelper.h(56))

    // Validates, signs in and navigates: run by the button and by Enter in
    // either field.
    function _login() {
        controller.login(usernameField.text, passwordField.text)
    }

    objectName: "loginScreen"
    color: "#F7FAFC"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary

    // Why the last session ended, when the kiosk ended it.
    Component.onCompleted: {
        const notice = controller.takeNotice()
        if (notice !== "")
            messageBar.show(notice, "error", 10000)
    }

    LoginController {
        id: controller

        onSignedIn: route => {
            if (screen.router)
                screen.router.go(route)
        }
        onFailed: message => messageBar.show(message, "error", 4000)
    }

    // A field of the card with its icon and, under it, its validation error.
    component CredentialField: ColumnLayout {
        id: credential

        property alias field: input
        property alias text: input.text
        property string label
        property string error
        property Component icon

        signal accepted()

        spacing: 4

        TextField {
            id: input

            Layout.fillWidth: true
            Layout.preferredHeight: screen.fieldHeight
            placeholderText: credential.label
            font.pixelSize: screen.bodySize
            leftPadding: screen.fieldHeight * 0.8
            Material.accent: credential.error !== "" ? AppTheme.error : AppTheme.primary
            onAccepted: credential.accepted()

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                x: screen.fieldHeight * 0.22
                width: screen.fieldHeight * 0.38
                height: width
                sourceComponent: credential.icon
            }
        }
        Label {
            objectName: input.objectName + "Error"
            Layout.fillWidth: true
            visible: credential.error !== ""
            text: credential.error
            color: AppTheme.error
            font.pixelSize: Math.max(12, ResponsiveHelper.sp(14))
            wrapMode: Text.Wrap
        }
    }

    component PersonIcon: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.45
            height: width
            radius: width / 2
            color: AppTheme.grey
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * 0.42
            radius: height / 2
            color: AppTheme.grey
        }
    }

    component LockIcon: Item {
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.62
            height: parent.height * 0.62
            radius: width / 2
            color: "transparent"
            border.width: Math.max(2, parent.width * 0.11)
            border.color: AppTheme.grey
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * 0.58
            radius: 3
            color: AppTheme.grey
        }
    }

    // One row of the demonstration panel: the role and the seeded account's
    // user name.
    component CredentialRow: RowLayout {
        required property string roleLabel
        required property string username

        spacing: screen.gap / 2

        Label {
            Layout.preferredWidth: Math.max(96, ResponsiveHelper.w(120))
            text: parent.roleLabel + ":"
            color: AppTheme.slate
            font.pixelSize: screen.bodySize * 0.9
        }
        Label {
            objectName: "demoUser:" + parent.username
            text: parent.username
            color: AppTheme.slate
            font.family: "monospace"
            font.pixelSize: screen.bodySize * 0.9
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 2 * screen.gap)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: card

            objectName: "loginCard"
            anchors.centerIn: parent
            width: Math.min(screen.width - 2 * screen.gap, Math.max(360, ResponsiveHelper.w(480)))
            height: content.implicitHeight + 2 * padding
            radius: 16
            color: AppTheme.white
            border.color: "#E2E8F0"

            readonly property real padding: Math.max(20, ResponsiveHelper.w(40))

            ColumnLayout {
                id: content

                x: card.padding
                y: card.padding
                width: card.width - 2 * card.padding
                spacing: screen.gap

                Rectangle {
                    objectName: "loginIcon"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.max(72, ResponsiveHelper.h(96))
                    Layout.preferredHeight: Layout.preferredWidth
                    radius: width / 2
                    color: AppTheme.primary

                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.66
                        height: width
                        source: "qrc:/Velmo/assets/icons/restaurant.svg"
                        sourceSize.width: 128
                        sourceSize.height: 128
                        fillMode: Image.PreserveAspectFit
                    }
                }
                Label {
                    objectName: "loginTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Velmo Fast Food"
                    color: AppTheme.primary
                    font.pixelSize: Math.max(22, ResponsiveHelper.sp(32))
                    font.bold: true
                }
                Label {
                    objectName: "loginSubtitle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: screen.gap / 2
                    text: "Connexion au système"
                    color: AppTheme.grey
                    font.pixelSize: screen.bodySize
                }
                CredentialField {
                    id: usernameField

                    Layout.fillWidth: true
                    field.objectName: "usernameField"
                    label: "Nom d'utilisateur"
                    error: controller.usernameError
                    icon: PersonIcon {}
                    onAccepted: screen._login()
                    Component.onCompleted: field.forceActiveFocus()
                }
                CredentialField {
                    id: passwordField

                    Layout.fillWidth: true
                    field.objectName: "passwordField"
                    field.echoMode: TextInput.Password
                    field.inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    label: "Mot de passe"
                    error: controller.passwordError
                    icon: LockIcon {}
                    onAccepted: screen._login()
                }
                Button {
                    id: loginButton

                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: screen.buttonHeight
                    Layout.topMargin: screen.gap / 2
                    topInset: 0
                    bottomInset: 0
                    enabled: !controller.loading
                    text: "Se connecter"
                    font.pixelSize: screen.bodySize
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    onClicked: screen._login()
                    contentItem: Item {
                        Label {
                            objectName: "loginButtonLabel"
                            anchors.centerIn: parent
                            visible: !controller.loading
                            text: loginButton.text
                            font: loginButton.font
                            color: AppTheme.white
                        }
                        SpinnerRing {
                            objectName: "loginProgress"
                            anchors.centerIn: parent
                            width: parent.height * 0.6
                            height: width
                            visible: controller.loading
                            running: visible
                            color: AppTheme.white
                        }
                    }
                    background: Rectangle {
                        radius: 10
                        color: loginButton.enabled ? (loginButton.down ? Qt.darker(AppTheme.primary, 1.15)
                                                                        : AppTheme.primary)
                                                   : "#E08A8A"
                    }
                }
                Rectangle {
                    objectName: "demoPanel"
                    Layout.fillWidth: true
                    Layout.topMargin: screen.gap / 2
                    implicitHeight: demoColumn.implicitHeight + screen.gap * 1.5
                    radius: 10
                    color: "#EBF8FF"
                    border.color: "#BEE3F8"

                    ColumnLayout {
                        id: demoColumn

                        anchors.fill: parent
                        anchors.margins: screen.gap * 0.75
                        spacing: 4

                        Label {
                            text: "Comptes de démonstration:"
                            color: AppTheme.slate
                            font.pixelSize: screen.bodySize * 0.9
                            font.bold: true
                        }
                        CredentialRow { roleLabel: "Admin"; username: "admin" }
                        CredentialRow { roleLabel: "Restaurant"; username: "restaurant" }
                        CredentialRow { roleLabel: "Cuisine"; username: "cuisine" }
                    }
                }
            }
        }
    }

    MessageBar {
        id: messageBar
    }
}
