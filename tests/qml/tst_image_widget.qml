import QtQuick
import QtTest
import Velmo

// Pictures from local files and their placeholders: a real PNG, a missing
// file, an empty path, a file that is not a picture, a web address.
TestCase {
    id: testCase
    name: "ImageWidget"
    when: windowShown
    visible: true
    width: 400
    height: 400

    // Files next to this test, as the file-system paths products store.
    readonly property string imagesDir: localPath(Qt.resolvedUrl("../data/images"))
    readonly property string png: imagesDir + "/red-blue.png" // 80 x 20: left red, right blue
    readonly property string textFile: imagesDir + "/not-a-picture.txt"
    readonly property string missing: imagesDir + "/no-such-picture.png"

    readonly property var shownItem: ({
        none: "imageNone",
        busy: "imageBusy",
        picture: "imagePicture",
        broken: "imageBroken"
    })

    Component {
        id: widgetComponent
        ImageWidget {
            width: 100
            height: 100
        }
    }

    Component {
        id: recordingComponent
        ImageWidget {
            property var seen: [state]
            width: 100
            height: 100
            onStateChanged: seen.push(state)
        }
    }

    Component {
        id: gridComponent
        Grid {
            property alias repeater: repeater
            property var paths: []
            columns: 6
            Repeater {
                id: repeater
                model: parent.paths
                ImageWidget {
                    required property string modelData
                    width: 40
                    height: 40
                    path: modelData
                }
            }
        }
    }

    function localPath(url) {
        return decodeURIComponent(url.toString().replace(/^file:\/\//, ""))
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = findByName(kids[i], name)
            if (found)
                return found
        }
        return null
    }

    // Exactly the item of `state` is shown.
    function verifyShows(widget, state) {
        for (const key in shownItem) {
            const item = findByName(widget, shownItem[key])
            verify(item, shownItem[key])
            compare(item.visible, key === state, shownItem[key] + " visible in state " + state)
        }
    }

    function create(component, properties) {
        const widget = createTemporaryObject(component, testCase, properties)
        verify(widget)
        return widget
    }

    function test_referenceShows_data() {
        return [
            { tag: "picture", path: png, state: "picture" },
            { tag: "missing file", path: missing, state: "none" },
            { tag: "text file", path: textFile, state: "broken" },
            { tag: "web address", path: "https://example.com/images/burger.png", state: "none" },
            { tag: "directory", path: imagesDir, state: "none" }
        ]
    }

    function test_referenceShows(data) {
        if (data.state === "broken")
            ignoreWarning(/Error decoding: .*not-a-picture\.txt/)
        const widget = create(widgetComponent, { path: data.path })
        // The check answers on the event loop, never while the widget is built.
        compare(widget.state, "busy")
        verifyShows(widget, "busy")
        tryCompare(widget, "state", data.state)
        if (data.state === "picture")
            tryCompare(findByName(widget, "imagePicture"), "status", Image.Ready)
        verifyShows(widget, data.state)
    }

    function test_emptyPathNeverBusy() {
        const widget = create(recordingComponent, { path: "" })
        compare(widget.state, "none")
        verifyShows(widget, "none")
        // Let a check of another widget go round the event loop meanwhile.
        const other = create(widgetComponent, { path: missing })
        tryCompare(other, "state", "none")
        compare(widget.seen, ["none"])
        verifyShows(widget, "none")
    }

    function test_placeholderIcons_data() {
        return [
            { tag: "no image", path: missing, name: "imageNone", icon: "image-off.svg" },
            { tag: "broken image", path: textFile, name: "imageBroken", icon: "image-broken.svg" }
        ]
    }

    function test_placeholderIcons(data) {
        if (data.name === "imageBroken")
            ignoreWarning(/Error decoding: .*not-a-picture\.txt/)
        const widget = create(widgetComponent, { path: data.path })
        const placeholder = findByName(widget, data.name)
        tryVerify(() => placeholder.visible)
        const icon = placeholder.icon
        verify(icon.source.toString().endsWith(data.icon), icon.source)
        tryCompare(icon, "status", Image.Ready)
        compare(icon.width, ResponsiveHelper.r(40))
        compare(icon.height, ResponsiveHelper.r(40))
        // Centred, to the whole pixel.
        fuzzyCompare(icon.x + icon.width / 2, placeholder.width / 2, 0.5)
        fuzzyCompare(icon.y + icon.height / 2, placeholder.height / 2, 0.5)
        verify(Qt.colorEqual(placeholder.color, "#EEEEEE"))
    }

    function test_fit_data() {
        // The 80 x 20 picture in a 100 x 100 area.
        return [
            { tag: "cover", fit: "cover", fillMode: Image.PreserveAspectCrop, topIsPicture: true },
            { tag: "contain", fit: "contain", fillMode: Image.PreserveAspectFit, topIsPicture: false }
        ]
    }

    function test_fit(data) {
        const widget = create(widgetComponent, { path: png, fit: data.fit })
        const picture = findByName(widget, "imagePicture")
        tryCompare(picture, "status", Image.Ready)
        compare(picture.fillMode, data.fillMode)
        waitForRendering(widget)

        const grab = grabImage(widget)
        // Middle row: red on the left, blue on the right, either way.
        verify(Qt.colorEqual(grab.pixel(25, 50), "#FF0000"), grab.pixel(25, 50))
        verify(Qt.colorEqual(grab.pixel(75, 50), "#0000FF"), grab.pixel(75, 50))
        // Top row: covered by the picture only when it fills the whole area.
        const top = grab.pixel(25, 5)
        compare(Qt.colorEqual(top, "#FF0000"), data.topIsPicture, top)
    }

    function test_pathChangedWhileChecking_data() {
        return [
            { tag: "missing, then picture", first: missing, second: png, state: "picture" },
            { tag: "picture, then missing", first: png, second: missing, state: "none" },
            { tag: "picture, then empty", first: png, second: "", state: "none" },
            { tag: "text file, then picture", first: textFile, second: png, state: "picture" }
        ]
    }

    function test_pathChangedWhileChecking(data) {
        const widget = create(widgetComponent, { path: data.first })
        widget.path = data.second
        tryCompare(widget, "state", data.state)
        // A late answer for the first path would show up here.
        const other = create(widgetComponent, { path: missing })
        tryCompare(other, "state", "none")
        compare(widget.state, data.state)
        verifyShows(widget, data.state)
    }

    function test_newPathIsCheckedAgain() {
        const widget = create(widgetComponent, { path: png })
        tryCompare(widget, "state", "picture")
        widget.path = missing
        compare(widget.state, "busy")
        tryCompare(widget, "state", "none")
        widget.path = png
        compare(widget.state, "busy")
        tryCompare(widget, "state", "picture")
    }

    function test_manyWidgetsEachGetTheirOwnAnswer() {
        const paths = []
        for (let i = 0; i < 24; ++i)
            paths.push(i % 3 === 0 ? png : i % 3 === 1 ? missing + i : textFile)
        for (let i = 2; i < paths.length; i += 3)
            ignoreWarning(/Error decoding: .*not-a-picture\.txt/)
        const grid = create(gridComponent, { paths: paths })
        compare(grid.repeater.count, paths.length)
        for (let i = 0; i < paths.length; ++i)
            compare(grid.repeater.itemAt(i).state, "busy")
        for (let i = 0; i < paths.length; ++i) {
            const expected = i % 3 === 0 ? "picture" : i % 3 === 1 ? "none" : "broken"
            tryCompare(grid.repeater.itemAt(i), "state", expected)
        }
    }

    function test_fileUrlOfPaths_data() {
        return [
            { tag: "absolute", path: "/srv/images/burger.png", url: "file:///srv/images/burger.png" },
            // "#" is part of the name, not the start of a fragment.
            { tag: "space and hash", path: "/srv/my images/menu #2.png",
              url: "file:///srv/my images/menu %232.png" },
            { tag: "empty", path: "", url: "" }
        ]
    }

    function test_fileUrlOfPaths(data) {
        compare(ImageService.fileUrl(data.path).toString(), data.url)
    }
}
