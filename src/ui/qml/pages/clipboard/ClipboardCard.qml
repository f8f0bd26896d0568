import QtQuick
import Loomtide

// The card of this device's clipboard: a summary that expands the card, the full preview (text,
// image or the files notice) and a row with the compact preview and the actions. Everything it
// shows and does comes from its model.
Item {
    id: card

    property ClipboardCardModel model: null

    readonly property bool hasContent: model !== null && model.hasContent
    readonly property bool expanded: model !== null && model.expanded
    readonly property color mutedText: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.5)

    implicitWidth: 400
    implicitHeight: frame.height + 8 + 12

    ClipboardCardShadow {
        anchors.fill: frame
        radius: frame.radius
        offsetY: 2
        blur: 8
        color: Qt.rgba(0, 0, 0, Theme.dark ? 138 / 255 : 31 / 255)
    }

    Rectangle {
        id: frame
        objectName: "clipboardCardFrame"
        x: 16
        y: 8
        width: card.width - 32
        height: column.implicitHeight
        radius: 16
        color: Theme.surface
        border.width: 2
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b,
                              Theme.dark ? 0.45 : 0.55)
        clip: true

        Column {
            id: column
            width: parent.width

            ClipboardCardHeader {
                width: parent.width
                enabled: card.hasContent
                summary: card.model ? card.model.summary : ""
                expanded: card.expanded
                onToggled: card.model.setExpanded(!card.expanded)
            }

            // The full preview: grows to 180 px while expanded, clipped as it moves.
            Item {
                id: preview
                objectName: "clipboardCardPreview"
                width: parent.width
                height: card.expanded ? 180 : 0
                clip: true
                Behavior on height {
                    NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
                }

                Loader {
                    width: parent.width
                    height: 180
                    // Kept while it closes, so the content slides away with it.
                    active: preview.height > 0 && card.hasContent
                    sourceComponent: ClipboardPreview {
                        model: card.model
                        mutedText: card.mutedText
                    }
                }
            }

            ClipboardCardActions {
                width: parent.width
                model: card.model
                expanded: card.expanded
                mutedText: card.mutedText
            }
        }
    }
}
