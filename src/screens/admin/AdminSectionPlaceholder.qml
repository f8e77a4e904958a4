import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmo

// A section of the administration that this version does not have yet: its
// title bar and a plain notice. French only.
Rectangle {
    id: page

    property string title

    objectName: "sectionPlaceholder"
    color: "#F7FAFC"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AdminTitleBar {
            Layout.fillWidth: true
            title: page.title
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 640)
                spacing: Math.max(10, ResponsiveHelper.h(16))

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: Math.max(88, ResponsiveHelper.h(120))
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: "#E2E8F0"

                    AdminIcon {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: width
                        name: "build"
                        color: AppTheme.grey
                    }
                }
                Label {
                    objectName: "placeholderText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Section bientôt disponible"
                    color: AppTheme.slate
                    font.pixelSize: Math.max(20, ResponsiveHelper.sp(28))
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Cette section n'est pas disponible dans cette version."
                    color: AppTheme.grey
                    font.pixelSize: Math.max(14, ResponsiveHelper.sp(18))
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
