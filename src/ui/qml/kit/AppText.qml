import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The window's text: plain by default, so a device name, clipboard text or peer message shows
// exactly as written and never loads anything.
Text {
    id: appText

    // The window's theme object when there is one, the toolkit's colours otherwise.
    readonly property var theme: typeof Theme !== "undefined" ? Theme : null
    // False for a text that keeps a family of its own (monospaced licence texts).
    property bool languageFamily: true

    textFormat: Text.PlainText
    color: theme ? theme.onSurface : Material.foreground
    font.pixelSize: 14
    linkColor: Material.accent

    // The language's family, whatever size or weight a text sets: Japanese and Chinese share
    // characters but not their shapes, so a text in the default font would draw them in another
    // script's forms. Set only where the text's own font differs: a text that takes a whole style
    // from the theme keeps it (the theme's styles differ by family alone).
    readonly property string wantedFamily: languageFamily && theme ? theme.textFamily : ""
    function applyLanguageFamily() {
        if (wantedFamily !== "" && font.family !== wantedFamily)
            font.family = wantedFamily
    }
    onWantedFamilyChanged: applyLanguageFamily()
    Component.onCompleted: applyLanguageFamily()
}
