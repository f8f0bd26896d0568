import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A paired device: its icon and name; a tap edits it; unpair and drag at the end.
ItemDelegate {
    id: row

    property var device: ({})
    property int rowIndex: -1
    property bool cardStyle: false
    signal unpairRequested()
    signal dragStarted(int index, real sceneY)
    signal dragMoved(real sceneY)
    signal dragDropped()

    implicitHeight: 64
    leftPadding: 16
    rightPadding: 0
    background: Rectangle {
        radius: row.cardStyle ? 16 : 0
        color: Theme.onSurface
        opacity: row.down ? 0.1 : row.hovered ? 0.08 : 0
    }

    contentItem: Item {
        AppIcon {
            id: typeIcon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            codePoint: DeviceTypes.icon(row.device.deviceType ?? 0)
            size: 40
            color: Theme.onSurfaceVariant
        }
        AppText {
            objectName: "favoriteName"
            anchors.left: typeIcon.right
            anchors.leftMargin: 16
            anchors.right: unpairButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.device.name ?? ""
            // At the start edge of the interface, whatever script the name is in.
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
            font: Theme.bodyLarge
        }
        DialogIconButton {
            id: unpairButton
            objectName: "unpairButton"
            anchors.right: handle.left
            anchors.verticalCenter: parent.verticalCenter
            iconCodePoint: AppIcons.TrashCanOutline
            iconColor: Theme.error
            toolTip: I18n.catalog.selection.delete
            onClicked: row.unpairRequested()
        }
        DragHandle {
            id: handle
            objectName: "dragHandle"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            index: row.rowIndex
            onStarted: (index, sceneY) => row.dragStarted(index, sceneY)
            onMoved: (sceneY) => row.dragMoved(sceneY)
            onDropped: row.dragDropped()
        }
    }

    FocusRing { radius: row.cardStyle ? 16 : 0 }
}
