import QtQuick
import Loomtide

// The page gradient over the surface: a breath of the primary colour at the top that fades out.
Rectangle {
    color: Theme.surface
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.10) }
        GradientStop { position: 0.32; color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 1.0) }
        GradientStop { position: 1.0; color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, Theme.dark ? 0.05 : 0.03) }
    }
    Rectangle {
        anchors.fill: parent
        z: -1
        color: Theme.surface
    }
}
