import QtQuick
import Loomtide

// A hue ring around a saturation and value square. picked(color, released) reports every move of the
// pointer (released false) and its release (released true).
Item {
    id: wheel

    property color color: "#315aae"
    property real ringWidth: 16

    signal picked(color color, bool released)

    implicitWidth: 216
    implicitHeight: 216

    // The wheel's own reading of the colour: a grey keeps the hue it had.
    property real hue: 0
    property real saturation: 0
    property real value: 1
    property bool dragging: false

    function takeColor() {
        if (wheel.dragging)
            return
        if (wheel.color.hsvHue >= 0)
            wheel.hue = wheel.color.hsvHue
        wheel.saturation = wheel.color.hsvSaturation
        wheel.value = wheel.color.hsvValue
    }
    onColorChanged: takeColor()
    Component.onCompleted: takeColor()

    readonly property real radius: Math.min(width, height) / 2
    readonly property real innerRadius: radius - ringWidth
    // The square inside the ring, with a little room to it.
    readonly property real squareSide: Math.floor((innerRadius - 6) * Math.SQRT2)

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const cx = width / 2, cy = height / 2
            const outer = wheel.radius, inner = wheel.innerRadius
            const steps = 360
            for (let i = 0; i < steps; ++i) {
                const a0 = (i - 0.6) * Math.PI / 180
                const a1 = (i + 0.6) * Math.PI / 180
                ctx.beginPath()
                ctx.arc(cx, cy, outer, a0, a1, false)
                ctx.arc(cx, cy, inner, a1, a0, true)
                ctx.closePath()
                ctx.fillStyle = Qt.hsva(i / steps, 1, 1, 1)
                ctx.fill()
            }
        }
    }

    Rectangle {
        id: square
        objectName: "wheelSquare"
        width: wheel.squareSide
        height: wheel.squareSide
        anchors.centerIn: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1; color: Qt.hsva(wheel.hue, 1, 1, 1) }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle {
            objectName: "squareKnob"
            width: 14; height: 14; radius: 7
            x: wheel.saturation * square.width - width / 2
            y: (1 - wheel.value) * square.height - height / 2
            color: "transparent"
            border.width: 2
            border.color: wheel.value > 0.5 && wheel.saturation < 0.5 ? "black" : "white"
        }
    }

    Rectangle {
        objectName: "ringKnob"
        readonly property real angle: wheel.hue * 2 * Math.PI
        readonly property real middle: wheel.radius - wheel.ringWidth / 2
        width: wheel.ringWidth + 4; height: width; radius: width / 2
        x: wheel.width / 2 + Math.cos(angle) * middle - width / 2
        y: wheel.height / 2 + Math.sin(angle) * middle - height / 2
        color: "transparent"
        border.width: 2
        border.color: "white"
    }

    MouseArea {
        id: area
        objectName: "wheelArea"
        anchors.fill: parent
        // What the press grabbed: the ring (1) or the square (2).
        property int grabbed: 0

        function update(mx, my) {
            const dx = mx - wheel.width / 2, dy = my - wheel.height / 2
            if (grabbed === 1) {
                let degrees = Math.atan2(dy, dx) * 180 / Math.PI
                if (degrees < 0) degrees += 360
                wheel.hue = degrees / 360
            } else if (grabbed === 2) {
                const p = mapToItem(square, mx, my)
                wheel.saturation = Math.max(0, Math.min(1, p.x / square.width))
                wheel.value = Math.max(0, Math.min(1, 1 - p.y / square.height))
            }
        }

        onPressed: (mouse) => {
            const dx = mouse.x - wheel.width / 2, dy = mouse.y - wheel.height / 2
            const distance = Math.sqrt(dx * dx + dy * dy)
            const p = mapToItem(square, mouse.x, mouse.y)
            if (distance >= wheel.innerRadius - 4 && distance <= wheel.radius + 4)
                grabbed = 1
            else if (p.x >= 0 && p.y >= 0 && p.x <= square.width && p.y <= square.height)
                grabbed = 2
            else
                grabbed = 0
            if (grabbed === 0) {
                mouse.accepted = false
                return
            }
            wheel.dragging = true
            update(mouse.x, mouse.y)
            wheel.picked(Qt.hsva(wheel.hue, wheel.saturation, wheel.value, 1), false)
        }
        onPositionChanged: (mouse) => {
            if (grabbed === 0)
                return
            update(mouse.x, mouse.y)
            wheel.picked(Qt.hsva(wheel.hue, wheel.saturation, wheel.value, 1), false)
        }
        onReleased: {
            if (grabbed === 0)
                return
            grabbed = 0
            wheel.dragging = false
            wheel.picked(Qt.hsva(wheel.hue, wheel.saturation, wheel.value, 1), true)
        }
        onCanceled: {
            grabbed = 0
            wheel.dragging = false
            wheel.picked(Qt.hsva(wheel.hue, wheel.saturation, wheel.value, 1), true)
        }
    }
}
