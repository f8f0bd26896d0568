import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One icon by name (`codePoint: AppIcons.Close`; the names are AppIcons' Icon values, the code points
// the pages name icons with): a glyph of an icon font, or one of the application's own glyphs. Icons
// that point somewhere turn around in right-to-left layouts.
Item {
    id: icon

    property int codePoint: 0
    property real size: 24
    property color color: typeof Theme !== "undefined" ? Theme.onSurface : Material.foreground

    readonly property bool own: AppIcons.isOwn(codePoint)

    implicitWidth: size
    implicitHeight: size

    transform: Scale {
        origin.x: icon.width / 2
        xScale: AppIcons.isMirrored(icon.codePoint) && icon.LayoutMirroring.enabled ? -1 : 1
    }

    Text {
        visible: !icon.own
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: AppIcons.glyph(icon.codePoint)
        font.family: AppIcons.family(icon.codePoint)
        font.pixelSize: icon.size
        color: icon.color
    }

    OwnGlyph {
        visible: icon.own
        anchors.fill: parent
        codePoint: icon.own ? icon.codePoint : 0
        color: icon.color
    }
}
