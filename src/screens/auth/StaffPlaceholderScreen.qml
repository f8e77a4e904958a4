import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// The page of a staff route whose screen this build does not have yet: an
// empty page behind sign-in, with a title bar naming the signed-in account
// and its sign-out, which returns to the sign-in page. French only.
Rectangle {
    id: page

    property string path
    property Router router

    objectName: "emptyRoute:" + path
    color: AppTheme.white
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light

    SessionController {
        id: session
    }

    Rectangle {
        objectName: "staffTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(48, ResponsiveHelper.h(72))
        color: AppTheme.titleBarBackground

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Math.max(12, ResponsiveHelper.w(24))
            anchors.rightMargin: Math.max(12, ResponsiveHelper.w(24))
            spacing: Math.max(8, ResponsiveHelper.w(16))

            Label {
                objectName: "staffTitle"
                Layout.fillWidth: true
                text: page.path === "/kitchen" ? "Cuisine"
                    : page.path === "/restaurant" ? "Restaurant"
                    : page.path === "/admin" ? "Administration" : ""
                color: AppTheme.titleBarForeground
                font.pixelSize: Math.max(18, ResponsiveHelper.sp(AppTheme.titleBarTextSize))
                font.weight: AppTheme.titleBarTextWeight
                elide: Text.ElideRight
            }
            Label {
                objectName: "staffUser"
                text: session.username
                color: AppTheme.titleBarForeground
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
            }
            Button {
                objectName: "signOutButton"
                text: "Déconnexion"
                flat: true
                font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                font.capitalization: Font.MixedCase
                Material.foreground: AppTheme.titleBarForeground
                onClicked: {
                    session.signOut()
                    if (page.router)
                        page.router.go("/login")
                }
            }
        }
    }
}
