import QtQuick
import Loomtide

// The wide layout's panel at the start edge: the destinations (with the server's while it is down)
// over the page gradient, which it continues behind the tabs, and a line towards them.
Item {
    id: panel

    property HomePageController controller: null
    // The page the gradient spans, and whether it is laid out right to left.
    property real pageWidth
    property real pageHeight
    property bool mirrored: false

    objectName: "sidePanel"
    width: 220

    GradientHeader {
        anchors.fill: parent
        pageWidth: panel.pageWidth
        pageHeight: panel.pageHeight
        offsetX: panel.mirrored ? panel.pageWidth - panel.width : 0
    }
    Rectangle {
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
        width: 1
        color: Theme.outlineVariant
        opacity: 0.5
    }

    Flickable {
        anchors.fill: parent
        anchors.rightMargin: 1
        contentHeight: rail.y + rail.height + 12
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        HomeDestinationList {
            id: rail
            objectName: "rail"
            x: 12
            y: 12
            width: parent.width - 24
            controller: panel.controller
            withServerDestination: true
            onChosen: (index) => panel.controller.destinationSelected(index, false)
        }
    }
}
