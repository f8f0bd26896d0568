import QtQuick

// The L drawn at a corner of the selection; its two arms point into the selection.
Item {
    id: mark

    // +1 when the arms run right (down), -1 when they run left (up) from the corner.
    property int xDirection: 1
    property int yDirection: 1
    property real length: 22
    property real thickness: 4
    property color color: "white"

    width: 0
    height: 0

    Rectangle {
        color: mark.color
        antialiasing: true
        width: mark.length
        height: mark.thickness
        x: mark.xDirection > 0 ? -mark.thickness / 2 : -mark.length + mark.thickness / 2
        y: mark.yDirection > 0 ? -mark.thickness / 2 : -mark.thickness / 2
    }
    Rectangle {
        color: mark.color
        antialiasing: true
        width: mark.thickness
        height: mark.length
        x: -mark.thickness / 2
        y: mark.yDirection > 0 ? -mark.thickness / 2 : -mark.length + mark.thickness / 2
    }
}
