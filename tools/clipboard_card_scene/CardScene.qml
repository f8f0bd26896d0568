import QtQuick
import Loomtide

// The clipboard card alone at the top of a page, as the clipboard tab shows it.
Item {
    id: page

    property var model: null
    property bool mirrored: false

    LayoutMirroring.enabled: mirrored
    LayoutMirroring.childrenInherit: true

    PageBackground { anchors.fill: parent }

    ClipboardCard {
        objectName: "sceneCard"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(parent.width, 532)
        model: page.model
    }
}
