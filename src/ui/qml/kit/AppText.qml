import QtQuick
import QtQuick.Controls.Material

// The window's text: plain by default, so a device name, clipboard text or peer message shows
// exactly as written and never loads anything.
Text {
    // The window's theme object when there is one, the toolkit's colours otherwise.
    readonly property var theme: typeof Theme !== "undefined" ? Theme : null

    textFormat: Text.PlainText
    color: theme ? theme.onSurface : Material.foreground
    // The language's family, whatever style a text sets: Japanese and Chinese share characters but
    // not their shapes, so a text in the default font would draw them in another script's forms.
    font.family: theme ? theme.textFamily : Qt.application.font.family
    font.pixelSize: 14
    linkColor: Material.accent
}
