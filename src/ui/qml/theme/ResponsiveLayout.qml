import QtQuick
import QtQuick.Window
import Loomtide

// Lays its content out for a compact or a wide window. `compact` follows the window's width (not the
// space this item is given) through a binding, so it holds from the first frame on.
Item {
    id: root

    readonly property bool compact: Window.width < 700
    property Component compactContent
    property Component wideContent

    Loader {
        id: content
        anchors.fill: parent
        active: sourceComponent !== null
        sourceComponent: root.compact || !root.wideContent ? root.compactContent : root.wideContent
    }
}
