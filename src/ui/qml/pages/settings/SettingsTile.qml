import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Loomtide

// A list tile: leading icon, title, an optional one-line subtitle (ellipsis) and a trailing item.
// Tapping anywhere on it runs clicked(); a dimmed tile ignores taps.
T.AbstractButton {
    id: tile

    property int codePoint: 0
    property string title
    property string subtitle
    property color contentColor: Theme.onSurface
    property bool dimmed: false
    default property alias trailing: trailingRow.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(56, row.implicitHeight + 16)
    hoverEnabled: !dimmed
    focusPolicy: dimmed ? Qt.NoFocus : Qt.StrongFocus

    Accessible.name: title

    background: Rectangle {
        color: tile.contentColor
        opacity: tile.dimmed ? 0 : tile.down ? 0.1 : tile.hovered ? 0.06 : tile.visualFocus ? 0.1 : 0
    }

    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 16
            opacity: tile.dimmed ? 0.5 : 1

            AppIcon {
                codePoint: tile.codePoint
                size: 24
                color: tile.contentColor
                Layout.alignment: Qt.AlignVCenter
            }

            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                AppText {
                    objectName: "tileTitle"
                    width: parent.width
                    text: tile.title
                    font: Theme.bodyLarge
                    color: tile.contentColor
                    wrapMode: Text.Wrap
                    // Names and numbers follow the layout's direction, not their own script's.
                    horizontalAlignment: Text.AlignLeft
                }
                AppText {
                    objectName: "tileSubtitle"
                    visible: tile.subtitle.length > 0
                    width: parent.width
                    text: tile.subtitle
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }

            Row {
                id: trailingRow
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
            }
        }

        // Over the whole tile, not only its padded content (the tile's own children go to the
        // trailing row).
        FocusRing {
            parent: tile
            control: tile
        }
    }
}
