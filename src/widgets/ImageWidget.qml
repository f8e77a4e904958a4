import QtQuick
import QtQuick.Controls
import Velmo

// A picture from a local file, filling whatever area it is given, or a
// placeholder when there is nothing to show. The file is looked for every
// time the widget is built (ImageService answers asynchronously, so many
// widgets never hold up the screen); decoded pictures stay in Qt Quick's
// image cache.
//
// state: "none" (no path, or no file at it), "busy" (looking for the file),
// "picture" (the file is shown, or being decoded), "broken" (the file
// exists but is not a picture that can be decoded).
Item {
    id: root

    // File-system path as stored with the record; may be empty. A web
    // address is a path at which no file exists.
    property string path: ""
    // "cover" fills the area and crops what overflows (product pictures,
    // banner); "contain" shows the whole picture inside the area (logo).
    property string fit: "cover"

    // The path whose existence check has answered, and its answer.
    property string _checkedPath: ""
    property bool _exists: false
    property var _check: null
    property bool _completed: false

    readonly property color _background: "#EEEEEE"
    readonly property real _iconSize: ResponsiveHelper.r(40)

    function _startCheck() {
        _checkedPath = ""
        _exists = false
        _check = path === "" ? null : ImageService.imageExists(path)
    }

    state: path === "" ? "none"
         : _checkedPath !== path ? "busy"
         : !_exists ? "none"
         : picture.status === Image.Error ? "broken" : "picture"

    onPathChanged: {
        if (_completed)
            _startCheck()
    }
    Component.onCompleted: {
        _completed = true
        _startCheck()
    }

    states: [
        State {
            name: "none"
            PropertyChanges { target: noImage; visible: true }
        },
        State {
            name: "busy"
            PropertyChanges { target: busy; visible: true }
        },
        State {
            name: "picture"
            PropertyChanges { target: picture; visible: true }
        },
        State {
            name: "broken"
            PropertyChanges { target: brokenImage; visible: true }
        }
    ]

    component Placeholder: Rectangle {
        id: placeholder

        property alias icon: icon
        property alias iconSource: icon.source
        property real iconSize: 40

        visible: false

        Image {
            id: icon
            anchors.centerIn: parent
            width: placeholder.iconSize
            height: placeholder.iconSize
            sourceSize: Qt.size(width, height)
            fillMode: Image.PreserveAspectFit
        }
    }

    Connections {
        target: root._check
        function onFinished(exists) {
            root._exists = exists
            root._checkedPath = root._check.path
            root._check = null
        }
    }

    Placeholder {
        id: noImage
        objectName: "imageNone"
        anchors.fill: parent
        color: root._background
        iconSize: root._iconSize
        iconSource: "qrc:/Velmo/assets/icons/image-off.svg"
    }

    Placeholder {
        id: brokenImage
        objectName: "imageBroken"
        anchors.fill: parent
        color: root._background
        iconSize: root._iconSize
        iconSource: "qrc:/Velmo/assets/icons/image-broken.svg"
    }

    Rectangle {
        id: busy
        objectName: "imageBusy"
        anchors.fill: parent
        visible: false
        color: root._background

        BusyIndicator {
            anchors.centerIn: parent
            width: root._iconSize
            height: root._iconSize
            running: busy.visible
        }
    }

    Rectangle {
        // Behind the picture while it is decoded.
        anchors.fill: parent
        visible: picture.visible && picture.status !== Image.Ready
        color: root._background
    }

    Image {
        id: picture
        objectName: "imagePicture"
        anchors.fill: parent
        visible: false
        asynchronous: true
        smooth: true
        source: root._exists && root._checkedPath === root.path && root.path !== ""
                ? ImageService.fileUrl(root.path) : ""
        fillMode: root.fit === "contain" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
    }
}
