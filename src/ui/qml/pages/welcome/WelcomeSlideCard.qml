import QtQuick
import Loomtide

// One slide: a card with the slide's icon, title and text, inside its outer space (6 left and right,
// 12 above, 36 below).
Item {
    id: slide

    property int codePoint: 0
    property string title
    property string text

    // The height the slide needs at its width: outer space, padding, icon and gaps, title and text.
    readonly property real requiredHeight: Math.ceil(176 + titleText.implicitHeight + bodyText.implicitHeight)
    readonly property real textWidth: Math.max(0, Math.max(0, width - 12) - 48)

    // The shadow, in a few faint layers below the card (no blur effect is packaged).
    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: 3 + index * 5
            x: card.x - spread + 2
            y: card.y + 12 - spread + 4
            width: card.width + 2 * spread - 4
            height: card.height + 2 * spread - 8
            radius: card.radius + spread
            color: Theme.shadow
            opacity: (Theme.dark ? 0.20 : 0.10) / 4
        }
    }

    Rectangle {
        id: card
        objectName: "slideCard"
        anchors { fill: parent; leftMargin: 6; rightMargin: 6; topMargin: 12; bottomMargin: 36 }
        radius: 28
        color: Theme.surfaceTintedElevation3
        border.width: 1
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.25)

        Item {
            anchors { fill: parent; leftMargin: 24; rightMargin: 24; topMargin: 24; bottomMargin: 20 }

            Rectangle {
                id: iconSquare
                anchors { top: parent.top; left: parent.left }
                width: 56
                height: 56
                radius: 20
                color: Theme.secondaryContainer
                AppIcon {
                    anchors.centerIn: parent
                    codePoint: slide.codePoint
                    size: 28
                    color: Theme.onSecondaryContainer
                }
            }

            AppText {
                id: bodyText
                anchors { bottom: parent.bottom; left: parent.left }
                width: slide.textWidth
                text: slide.text
                font: Theme.bodyLarge
                lineHeightMode: Text.ProportionalHeight
                lineHeight: Theme.relaxedLineHeight
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            AppText {
                id: titleText
                anchors { bottom: bodyText.top; bottomMargin: 12; left: parent.left }
                width: slide.textWidth
                text: slide.title
                font: Theme.headlineSmallBold
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
        }
    }
}
