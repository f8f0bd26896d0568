import QtQuick
import Loomtide

// The ghost of a device card, shown while nothing is listed or a scan runs; a light sweeps over it
// while scanning.
Item {
    id: placeholder

    property bool scanning: false
    property bool shortenIp: false

    implicitWidth: card.implicitWidth + 32
    implicitHeight: card.implicitHeight + 10

    DeviceCard {
        id: card
        objectName: "placeholderCard"
        x: 16
        width: parent.width - 32
        height: implicitHeight
        placeholderMode: true
        iconCodePoint: AppIcons.Circle
        // A ghost's icon: as faint as its boxes, a little stronger.
        foreground: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.18)
        name: "PC, Mac, Windows"
        address: "192.168.0.1"
        shortenIp: placeholder.shortenIp
        background: Qt.tint(Theme.surface, Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                                                    Theme.surfaceContainerHighest.b, 0.3))
        ghostColor: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.07)
    }

    // The shimmer: a white band at 30 % from the top-left corner towards the middle of the right
    // edge, one sweep every 3 s, standing still unless scanning.
    Item {
        objectName: "placeholderShimmer"
        x: card.x
        width: card.width
        height: card.height
        clip: true

        Rectangle {
            id: band
            readonly property real travel: parent.width + parent.height + 2 * width
            width: Math.max(80, parent.width * 0.3)
            height: parent.height * 3
            y: -parent.height
            x: -width - parent.height + shimmer * travel
            rotation: 26.6
            property real shimmer: 0
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.3) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            // Nothing turns while the window is hidden in the tray: the animation clock would keep waking the app.
            NumberAnimation on shimmer {
                running: placeholder.scanning && placeholder.visible && placeholder.Window.visibility !== Window.Hidden
                from: 0
                to: 1
                duration: 3000
                loops: Animation.Infinite
            }
        }
    }
}
