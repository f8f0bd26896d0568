import QtQuick
import Loomtide

// A sheet card of a chosen height.
Rectangle {
    objectName: "testSheet"
    property real wantedHeight: 200
    implicitHeight: wantedHeight
    implicitWidth: 400
    radius: 28
    color: Theme.surfaceContainerLow
}
