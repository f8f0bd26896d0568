import QtQuick
import QtQuick.Controls
import Loomtide

// A page opened while a dialog or sheet is shown: the page lies above them, as a popup of its own
// over the whole window that takes all input, and comes and goes the way its route says. Escape
// closes the top route, as it does over the page stack.
Popup {
    id: popup

    property var route: ({})
    property Item host: null
    readonly property int routeId: route.id !== undefined ? route.id : 0
    readonly property string transition: route.transition !== undefined ? route.transition : "none"
    readonly property alias routeItem: routeItem
    property bool closedByNavigator: false
    readonly property real direction: host ? host.direction : 1
    readonly property bool moving: (enter !== null && enter.running) || (exit !== null && exit.running)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: null

    enter: transition === "fade" ? fadeEnter : transition === "slide" ? slideEnter
         : transition === "standard" ? standardEnter : null
    exit: transition === "fade" ? fadeExit : transition === "slide" ? slideExit
        : transition === "standard" ? standardExit : null

    contentItem: FocusScope {
        focus: true
        Keys.onEscapePressed: (event) => { event.accepted = Navigator.back() }

        PageRoute {
            id: routeItem
            anchors.fill: parent
            focus: true
            route: popup.route
        }
    }

    // The page stack's transitions, on the popup: fade, zoom and fade, slide from the trailing edge.
    Transition {
        id: fadeEnter
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
    }
    Transition {
        id: fadeExit
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300 }
    }
    Transition {
        id: standardEnter
        NumberAnimation { property: "scale"; from: 0.85; to: 1; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    Transition {
        id: standardExit
        NumberAnimation { property: "scale"; from: 1; to: 0.9; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 }
    }
    Transition {
        id: slideEnter
        NumberAnimation { property: "x"; from: popup.direction * popup.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slideExit
        NumberAnimation { property: "x"; from: 0; to: popup.direction * popup.width; duration: 350; easing.type: Easing.OutCubic }
    }

    onMovingChanged: if (host) host.popupMoving(routeId, moving)

    onClosed: {
        if (host)
            host.popupClosed(popup)
        popup.destroy()
    }
}
