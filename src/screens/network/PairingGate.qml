import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmo

// Over every screen of a staff device that must be paired with its kiosk
// (PairingRequirement): a red band "Appairage requis" with the reason, and
// the network setup below it, which asks for the code the kiosk shows. It
// goes once the device is paired and the kiosk answers. French only.
Item {
    id: gate

    // Off until the first screen shows.
    property bool active: true
    readonly property alias requirement: requirement
    readonly property bool shown: active && requirement.required

    objectName: "pairingGate"
    visible: shown
    z: 10000

    PairingRequirement {
        id: requirement
    }

    Rectangle {
        anchors.fill: parent
        color: "#F7FAFC"
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        // Nothing under the gate takes a touch.
        MouseArea {
            anchors.fill: parent
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                objectName: "pairingRequiredBand"
                Layout.fillWidth: true
                implicitHeight: bandText.implicitHeight + 2 * Math.max(10, ResponsiveHelper.h(16))
                color: AppTheme.red

                Label {
                    id: bandText

                    objectName: "pairingRequiredText"
                    anchors.centerIn: parent
                    width: parent.width - 2 * Math.max(12, ResponsiveHelper.w(24))
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Appairage requis — " + requirement.reason
                    color: AppTheme.white
                    font.pixelSize: Math.max(18, ResponsiveHelper.sp(26))
                    font.bold: true
                }
            }
            Loader {
                objectName: "pairingSetupLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: gate.shown
                sourceComponent: NetworkSetupScreen {}
            }
        }
    }
}
