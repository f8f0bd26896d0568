import QtQuick
import Loomtide

// Settings and about as pages of their own, until their content arrives: the title and a way back.
Item {
    id: page

    property bool standalone: true
    property string title
    property url appIcon

    PageBackground { anchors.fill: parent }

    Item {
        id: bar
        width: parent.width
        height: 64

        HomeIconButton {
            id: closeButton
            objectName: "standaloneClose"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            codePoint: 0xE16A
            onClicked: Navigator.pop()
        }
        AppText {
            anchors.left: closeButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            font: Theme.headlineSmall
            elide: Text.ElideRight
        }
    }
}
