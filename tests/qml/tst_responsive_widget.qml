import QtQuick
import QtTest
import Velmo

// ResponsiveWidget follows the window width classes.
TestCase {
    id: testCase
    name: "ResponsiveWidget"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: widgetComponent
        ResponsiveWidget {
            width: 400
            height: 300
            mobile: Component { Item { objectName: "mobile" } }
            tablet: Component { Item { objectName: "tablet" } }
            desktop: Component { Item { objectName: "desktop" } }
        }
    }

    function cleanup() {
        ResponsiveHelper.windowWidth = 1920
    }

    function test_layoutByWidth_data() {
        return [
            { tag: "767", width: 767, shown: "mobile" },
            { tag: "768", width: 768, shown: "tablet" },
            { tag: "1023", width: 1023, shown: "tablet" },
            { tag: "1024", width: 1024, shown: "desktop" },
            { tag: "1920", width: 1920, shown: "desktop" }
        ]
    }

    function test_layoutByWidth(data) {
        ResponsiveHelper.windowWidth = data.width
        const widget = createTemporaryObject(widgetComponent, testCase)
        compare(widget.item.objectName, data.shown)
        // The layout follows a later change of the window too.
        ResponsiveHelper.windowWidth = data.width >= 1024 ? 700 : 1300
        compare(widget.item.objectName, data.width >= 1024 ? "mobile" : "desktop")
    }
}
