import QtQuick
import Velmo

// The cart panel; fills the dialog that holds it.
Item {
    id: summary
    objectName: "cartSummary"
}
