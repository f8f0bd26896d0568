import QtQuick
import Loomtide

// Text of the window. Plain by default: outside text (device names, clipboard text, a peer's
// message) is shown exactly as written and can never load anything.
Text {
    // Aligned to the layout's start whatever the script: right in a right-to-left window.
    horizontalAlignment: Text.AlignLeft
    color: Theme.onSurface
    font.pixelSize: 14
    textFormat: Text.PlainText
    elide: Text.ElideNone
}
