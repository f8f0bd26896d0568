import QtQuick
import Loomtide

// A card of tiles with the section's title above it.
Column {
    id: section

    property string title
    default property alias tiles: card.data

    spacing: 8

    AppText {
        x: 16
        width: section.width - 32
        text: section.title
        font: Theme.titleMedium
        color: Theme.primary
        elide: Text.ElideRight
    }

    Rectangle {
        width: section.width
        height: card.implicitHeight
        radius: 16
        color: Theme.surfaceContainerLow
        clip: true

        Column {
            id: card
            width: parent.width
        }
    }
}
