import QtQuick
import QtQuick.Controls
import Loomtide

// A dialog route: the dialog the route names, centred over a dimming barrier. Escape and a press on
// the barrier close it with nothing. The dialog draws its own card.
Popup {
    id: popup

    property var route: ({})
    property Item host: null
    readonly property int routeId: route.id !== undefined ? route.id : 0
    readonly property alias dialog: loader.item
    property bool closedByNavigator: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    margins: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: null

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    contentItem: Loader {
        id: loader
        focus: true
        Component.onCompleted: setSource(popup.route.source, popup.route.properties)
    }

    // The dialog answers once through its popped signal; its own route completes with that answer,
    // whatever was opened above it since.
    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onPopped(result) { Navigator.close(popup.routeId, result) }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    onClosed: {
        if (host)
            host.popupClosed(popup)
        popup.destroy()
    }
}
