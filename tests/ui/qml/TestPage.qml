import QtQuick
import QtQuick.Controls
import Loomtide

// A page that closes itself with 42.
Item {
    objectName: "testPage"
    property string label: ""

    AppText {
        objectName: "testPageLabel"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 16
        text: parent.label
    }
    Button {
        objectName: "popButton"
        anchors.centerIn: parent
        text: "Done"
        onClicked: Navigator.popPage(42)
    }
}
