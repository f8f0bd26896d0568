import QtQuick
import Loomtide

// A long list: mouse drags must scroll it.
Item {
    ListView {
        objectName: "testList"
        anchors.fill: parent
        model: 100
        delegate: AppText {
            width: ListView.view.width
            height: 48
            text: "Row " + index
            verticalAlignment: Text.AlignVCenter
        }
    }
}
