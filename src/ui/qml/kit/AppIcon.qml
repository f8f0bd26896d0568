import QtQuick
import Loomtide

// One icon by the code point the pages name it with, drawn from the installed icon font.
Text {
    property int codePoint: 0
    property real size: 24

    text: AppIcons.glyph(codePoint)
    font.family: AppIcons.fontFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    color: Theme.onSurface
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
