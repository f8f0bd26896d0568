import QtQuick
import Loomtide

// Pressing it starts dragging its row at once; it reports where the pointer is in the list.
Item {
    id: handle

    property int index: -1
    signal started(int index, real sceneY)
    signal moved(real sceneY)
    signal dropped()

    implicitWidth: 48
    implicitHeight: 48

    AppIcon {
        anchors.centerIn: parent
        codePoint: AppIcons.DragHandle
        size: 28
        color: Theme.onSurfaceVariant
    }

    MouseArea {
        objectName: "dragArea"
        anchors.fill: parent
        cursorShape: Qt.OpenHandCursor
        preventStealing: true
        onPressed: (mouse) => handle.started(handle.index, mapToItem(null, mouse.x, mouse.y).y)
        onPositionChanged: (mouse) => handle.moved(mapToItem(null, mouse.x, mouse.y).y)
        onReleased: handle.dropped()
        onCanceled: handle.dropped()
    }
}
