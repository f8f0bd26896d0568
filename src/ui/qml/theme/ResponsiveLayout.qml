import QtQuick
import QtQuick.Window
import Loomtide

// Lays its content out for a compact or a wide window. `compact` follows the window's width (not the
// space this item is given) through a binding, so it holds from the first frame on. Either bind
// children to `compact` or give the two components; a missing wide one uses the compact one.
Item {
    id: root

    readonly property bool compact: PageLayout.isCompact(Window.width)
    property Component compactContent
    property Component wideContent

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Loader {
        id: content
        anchors.fill: parent
        active: sourceComponent !== null
        sourceComponent: root.compact || !root.wideContent ? root.compactContent : root.wideContent
    }
}
