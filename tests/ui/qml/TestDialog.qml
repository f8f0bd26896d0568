import QtQuick
import QtQuick.Controls
import Loomtide

// A dialog card that answers "ok".
Rectangle {
    objectName: "testDialog"
    implicitWidth: 320
    implicitHeight: 180
    radius: 28
    color: Theme.surfaceContainerHigh

    Button {
        objectName: "okButton"
        anchors.centerIn: parent
        text: "OK"
        onClicked: Navigator.popPage("ok")
    }
}
