import QtQuick

// A soft shadow under a rounded box, drawn as a few widening rings that fade out (no shader, so it
// looks the same on every renderer).
Item {
    id: shadow

    property real radius: 0
    property color color: "black"
    property real offsetY: 0
    property real blur: 6

    readonly property int rings: Math.max(2, Math.round(blur / 2))

    Repeater {
        model: shadow.rings
        Rectangle {
            readonly property real grow: shadow.blur * (index + 1) / shadow.rings / 2
            x: -grow
            y: shadow.offsetY - grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: shadow.radius + grow
            color: "transparent"
            border.width: 0
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: shadow.color
                // The rings lie on one another: inner parts add up, the edge fades.
                opacity: (shadow.color.a > 0 ? 1 : 0) * (1 - index / shadow.rings) * 2 / shadow.rings
            }
        }
    }
}
