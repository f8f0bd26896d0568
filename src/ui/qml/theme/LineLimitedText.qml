import QtQuick
import Loomtide

// A plain text cut to maxLines lines that shows more lines follow: where the last shown line ends at
// the text's own line break it ends in "…", where it wraps it gets the usual ellipsis. It wraps softly
// at maximumWidth and is as wide as its longest line.
Item {
    id: root

    property string text
    property font font: Theme.bodyMedium
    property color color: Theme.onSurface
    property int maxLines: 1
    property real maximumWidth: parent ? parent.width : 0
    readonly property var cut: PageLayout.lineLimited(text, font, maxLines, maximumWidth)

    implicitWidth: cut.width
    implicitHeight: label.implicitHeight

    AppText {
        id: label
        width: root.width
        text: root.cut.text
        wrapMode: Text.Wrap
        maximumLineCount: Math.max(1, root.maxLines)
        // Where the cut is already marked, the item's own ellipsis would make it "……".
        elide: root.cut.text === root.text ? Text.ElideRight : Text.ElideNone
        font: root.font
        color: root.color
    }
}
