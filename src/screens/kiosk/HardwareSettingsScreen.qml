import QtQuick
import Velmo

// Hardware settings (printers, scanner) for staff.
Rectangle {
    id: settings
    objectName: "hardwareSettingsScreen"
    color: AppTheme.slate
}
