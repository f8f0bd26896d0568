import QtQuick
import Loomtide

// One page of the stack: the page the route names, on the theme's surface, with the dimming that a
// sliding page casts on the page it covers and a soft shadow along its own leading edge.
Item {
    id: routeItem

    property var route: ({})
    readonly property int routeId: route.id !== undefined ? route.id : 0
    readonly property string transition: route.transition !== undefined ? route.transition : "none"
    readonly property alias page: loader.item
    // 0..1: how far the page above has slid over this one.
    property real dim: 0

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        Component.onCompleted: {
            if (routeItem.route.source && routeItem.route.source.toString() !== "")
                setSource(routeItem.route.source, routeItem.route.properties)
        }
    }

    // Black at alpha 0x18 over the covered page.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0x18 / 255)
        opacity: routeItem.dim
        visible: routeItem.dim > 0
    }

    // The shadow a sliding page casts on the page it slides over.
    Rectangle {
        id: edgeShadow
        readonly property bool leading: !routeItem.LayoutMirroring.enabled
        visible: routeItem.transition === "slide" && routeItem.x !== 0
        width: 16
        height: parent.height
        x: leading ? -width : parent.width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, edgeShadow.leading ? 0 : 0.12) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, edgeShadow.leading ? 0.12 : 0) }
        }
    }
}
