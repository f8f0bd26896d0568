import QtQuick
import Loomtide

// One line of text that stands still when it fits, and otherwise scrolls sideways in rounds: 3 s
// before the first, 30 px/s with 1 s to speed up and 1 s to slow down, 2 s rest after each, 40 px
// between the repetitions. The last tenth of the width fades out.
Item {
    id: marquee

    property string value
    property real fontSize: 28
    property color color: Theme.onSurface
    // What the faded end fades into.
    property color fadeColor: Theme.surface

    readonly property bool overflowing: measure.implicitWidth > width + 0.5
    readonly property real gap: 40
    readonly property real speed: 30

    clip: true
    // The text scrolls the same way in both directions of writing.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    implicitHeight: measure.implicitHeight

    AppText {
        id: measure
        visible: false
        text: marquee.value
        font.pixelSize: marquee.fontSize
    }

    Row {
        id: strip
        objectName: "marqueeStrip"
        anchors.verticalCenter: parent.verticalCenter
        spacing: marquee.gap
        x: 0

        AppText {
            objectName: "marqueeText"
            text: marquee.value
            font.pixelSize: marquee.fontSize
            color: marquee.color
            width: marquee.overflowing ? measure.implicitWidth : marquee.width
            elide: Text.ElideNone
        }
        AppText {
            visible: marquee.overflowing
            text: marquee.value
            font.pixelSize: marquee.fontSize
            color: marquee.color
        }
    }

    // The first round starts 3 s after the text is shown; later rounds follow each other's rest.
    // Nothing turns while the window is hidden in the tray: the animation clock would keep waking the app.
    Timer {
        id: firstDelay
        interval: 3000
        running: marquee.overflowing && marquee.visible && marquee.Window.visibility !== Window.Hidden
        onTriggered: rounds.start()
        onRunningChanged: if (!running) { rounds.stop(); strip.x = 0 }
    }

    SequentialAnimation {
        id: rounds
        loops: Animation.Infinite
        readonly property real distance: measure.implicitWidth + marquee.gap
        // Speeding up and slowing down each cover half a second's travel.
        readonly property real ramp: marquee.speed / 2

        NumberAnimation {
            target: strip; property: "x"; from: 0; to: -rounds.ramp
            duration: 1000; easing.type: Easing.InQuad
        }
        NumberAnimation {
            target: strip; property: "x"; from: -rounds.ramp; to: -(rounds.distance - rounds.ramp)
            duration: Math.max(0, (rounds.distance - 2 * rounds.ramp) / marquee.speed * 1000)
        }
        NumberAnimation {
            target: strip; property: "x"; from: -(rounds.distance - rounds.ramp); to: -rounds.distance
            duration: 1000; easing.type: Easing.OutQuad
        }
        PropertyAction { target: strip; property: "x"; value: 0 }
        PauseAnimation { duration: 2000 }
    }

    // The faded end, also while the text stands still.
    Rectangle {
        visible: marquee.overflowing
        width: marquee.width * 0.1
        height: marquee.height
        anchors.right: parent.right
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(marquee.fadeColor.r, marquee.fadeColor.g, marquee.fadeColor.b, 0) }
            GradientStop { position: 1; color: marquee.fadeColor }
        }
    }
}
