import QtQuick
import QtQuick.Controls
import Loomtide

// A modal bottom sheet: the sheet the route names, at most 640 px wide and 9/16 of the window high,
// on a transparent ground (the sheet draws its own card). The barrier, Escape and dragging the
// sheet down close it with nothing.
Popup {
    id: sheet

    property var route: ({})
    property Item host: null
    readonly property int routeId: route.id !== undefined ? route.id : 0
    readonly property alias content: loader.item
    property bool closedByNavigator: false
    // 0 hidden below the window .. 1 fully up.
    property real shown: 0
    // How far the sheet has been dragged down.
    property real dragOffset: 0
    readonly property real maximumHeight: parent ? parent.height * 9 / 16 : 0

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: null
    width: parent ? Math.min(parent.width, 640) : 0
    height: Math.min(loader.implicitHeight, maximumHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height * shown + dragOffset : 0

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    enter: Transition {
        NumberAnimation { property: "shown"; from: 0; to: 1; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "shown"; to: 0; duration: 200; easing.type: Easing.InCubic }
    }

    contentItem: Item {
        clip: true

        // Behind the sheet's own controls: presses that reach it drag the sheet.
        MouseArea {
            id: dragArea
            objectName: "sheetDragArea"
            // Past a third of the height, or this speed (px/s) downwards, the drag closes the sheet.
            readonly property real flingSpeed: 700
            property real startY: 0
            property real lastY: 0
            property real lastTime: 0
            property real speed: 0
            anchors.fill: parent
            preventStealing: true

            function windowY(mouse) { return mapToItem(null, mouse.x, mouse.y).y }

            onPressed: (mouse) => {
                startY = lastY = windowY(mouse)
                lastTime = Date.now()
                speed = 0
            }
            onPositionChanged: (mouse) => {
                const y = windowY(mouse)
                const now = Date.now()
                if (now - lastTime >= 10) {
                    speed = (y - lastY) * 1000 / (now - lastTime)
                    lastY = y
                    lastTime = now
                }
                sheet.dragOffset = Math.max(0, y - startY)
            }
            onReleased: finish()
            onCanceled: finish()

            function finish() {
                if (sheet.dragOffset > sheet.height / 3 || (sheet.dragOffset > 0 && speed > flingSpeed))
                    sheet.close()
                else
                    springBack.start()
            }
        }

        Loader {
            id: loader
            width: parent.width
            height: parent.height
            focus: true
            Component.onCompleted: setSource(sheet.route.source, sheet.route.properties)
        }
    }

    // The sheet answers once through its popped signal; its own route completes with that answer,
    // whatever was opened above it since.
    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onPopped(result) { Navigator.close(sheet.routeId, result) }
    }

    NumberAnimation {
        id: springBack
        target: sheet
        property: "dragOffset"
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }

    onClosed: {
        if (host)
            host.popupClosed(sheet)
        sheet.destroy()
    }
}
