import QtQuick
import QtQuick.Controls.Material

// The window's text: plain by default, so a device name, clipboard text or peer message shows
// exactly as written and never loads anything.
Text {
    // The window's theme object when there is one, the toolkit's colours otherwise.
    readonly property var theme: typeof Theme !== "undefined" ? Theme : null

    textFormat: Text.PlainText
    color: theme ? theme.onSurface : Material.foreground
    font.pixelSize: 14
    linkColor: Material.accent
}
