import QtQuick
import Velmo

// The product dialog (600 x 700): quantity and confirmation.
KioskDialog {
    id: dialog

    property var product

    objectName: "productDialog"
    designWidth: 600
    designHeight: 700
}
