pragma Singleton
import QtQuick

// One look for the whole program: red and orange on white, large type and
// large touch targets. Sizes are on the 1920 x 1080 design canvas; scale
// them with ResponsiveHelper (w, h, sp, r) where they are used.
QtObject {
    // Colours
    readonly property color red: "#E53E3E"
    readonly property color orange: "#FFA500"
    readonly property color slate: "#2D3748"
    readonly property color white: "#FFFFFF"
    readonly property color primary: red
    readonly property color secondary: orange
    readonly property color surface: white
    readonly property color error: red
    readonly property color success: "#38A169"
    readonly property color warning: "#DD6B20"
    // Secondary text; darker in the kiosk's accessible mode.
    readonly property color grey: highContrast ? "#4A5568" : "#718096"
    // Borders and separators on white: light lines, or dark and thicker
    // ones in the accessible mode.
    readonly property color line: highContrast ? "#4A5568" : "#E2E8F0"
    readonly property real lineWidth: highContrast ? 2 : 1
    // Raised contrast, for the kiosk's accessible mode: ResponsiveHelper
    // keeps it equal to KioskNavigator.accessibleMode (this singleton
    // imports no module of the program, so that it never waits for one).
    property bool highContrast: false
    readonly property color cardShadow: Qt.rgba(0, 0, 0, 0.10)

    // Theme mode is fixed to light; the dark scheme exists but is not shown.
    readonly property bool darkMode: false
    readonly property int themeAnimationMs: 200

    // Type scale (size, weight)
    readonly property var displayLarge: ({ size: 48, weight: Font.Bold })
    readonly property var displayMedium: ({ size: 36, weight: Font.Bold })
    readonly property var headlineLarge: ({ size: 32, weight: Font.DemiBold })
    readonly property var headlineMedium: ({ size: 24, weight: Font.DemiBold })
    readonly property var titleLarge: ({ size: 20, weight: Font.Medium })
    readonly property var bodyLarge: ({ size: 18, weight: Font.Normal })
    readonly property var bodyMedium: ({ size: 16, weight: Font.Normal })

    // Raised buttons
    readonly property int buttonMinWidth: 140
    readonly property int buttonMinHeight: 80
    readonly property int buttonPaddingH: 32
    readonly property int buttonPaddingV: 20
    readonly property int buttonRadius: 16
    readonly property int buttonTextSize: 22
    readonly property int buttonTextWeight: Font.DemiBold
    readonly property int buttonElevation: 8

    // Cards
    readonly property int cardElevation: 8
    readonly property int cardMargin: 12
    readonly property int cardRadius: 20

    // List rows
    readonly property int listPaddingH: 24
    readonly property int listPaddingV: 12
    readonly property int listMinVerticalPadding: 20

    // Title bars
    readonly property color titleBarBackground: red
    readonly property color titleBarForeground: white
    readonly property int titleBarTextSize: 24
    readonly property int titleBarTextWeight: Font.Bold

    // Text fields
    readonly property color fieldFill: white
    readonly property int fieldRadius: 16
    readonly property int fieldPadding: 16
}
