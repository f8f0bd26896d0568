import QtQuick
import Loomtide

// A box the size of a text that does not show the text: the stand-in of a placeholder card.
Rectangle {
    id: box

    property string content
    property color boxColor: Theme.onSurfaceVariant
    property real fontSize: 14

    color: boxColor
    radius: 5
    implicitWidth: ghost.implicitWidth + 10
    implicitHeight: ghost.implicitHeight

    AppText {
        id: ghost
        x: 5
        text: box.content
        font.pixelSize: box.fontSize
        // The text only gives the box its size.
        color: "transparent"
    }
}
