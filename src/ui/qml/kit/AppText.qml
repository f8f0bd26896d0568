import QtQuick
import Loomtide

// Text of the window. Plain by default: outside text (device names, clipboard text, a peer's
// message) is shown exactly as written and can never load anything.
Text {
    color: Theme.onSurface
    font.pixelSize: 14
    textFormat: Text.PlainText
    elide: Text.ElideNone
}
