import QtQuick
import Loomtide

// A thin round-ended ring: filled to `value` (0..1), or turning without end while indeterminate.
Item {
    id: ring

    property real value: 0
    property bool indeterminate: false
    property color color: Theme.primary
    property real strokeWidth: 3

    implicitWidth: 20
    implicitHeight: 20

    Canvas {
        id: canvas
        anchors.fill: parent
        // The indeterminate arc turns and breathes.
        property real sweep: ring.indeterminate ? 0.25 + 0.5 * breath : Math.max(0, Math.min(1, ring.value))
        property real breath: 0
        onSweepChanged: requestPaint()
        Connections {
            target: ring
            function onColorChanged() { canvas.requestPaint() }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (sweep <= 0) return
            const r = (Math.min(width, height) - ring.strokeWidth) / 2
            ctx.lineWidth = ring.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = ring.color
            ctx.beginPath()
            const start = -Math.PI / 2
            ctx.arc(width / 2, height / 2, r, start, start + sweep * 2 * Math.PI, false)
            ctx.stroke()
        }

        // Nothing turns while the window is hidden in the tray: the animation clock would keep waking the app.
        SequentialAnimation on breath {
            running: ring.indeterminate && ring.visible && ring.Window.visibility !== Window.Hidden
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1; to: 0; duration: 700; easing.type: Easing.InOutQuad }
        }
        RotationAnimator on rotation {
            running: ring.indeterminate && ring.visible && ring.Window.visibility !== Window.Hidden
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1100
        }
    }
}
