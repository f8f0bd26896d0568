import QtQuick
import QtQuick.Templates as T
import Loomtide

// The compact layout's bottom bar: clipboard, history and devices, the selected one under a pill.
// Transparent: it lies over the page background.
Item {
    id: bar

    property HomePageController controller: null

    implicitHeight: 80

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.outlineVariant
        opacity: 0.5
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: 3
            delegate: T.AbstractButton {
                id: item
                required property int index
                readonly property bool selected: bar.controller !== null && bar.controller.bottomBarIndex === index
                objectName: "bottomDestination" + index
                width: bar.width / 3
                height: bar.height
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                onClicked: bar.controller.selectTab(index)

                Rectangle {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: item.selected ? Theme.secondaryContainer : Theme.onSurface
                    opacity: item.selected ? 1 : item.down ? 0.12 : item.hovered ? 0.08 : 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                }
                AppIcon {
                    anchors.centerIn: pill
                    codePoint: bar.controller ? bar.controller.tabIcon(item.index, item.selected) : 0
                    size: 24
                    color: item.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                }
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: bar.controller ? bar.controller.tabLabels[item.index] : ""
                    color: item.selected ? Theme.onSurface : Theme.onSurfaceVariant
                    font.pixelSize: 12
                    font.weight: item.selected ? Font.DemiBold : Font.Medium
                    elide: Text.ElideRight
                }
                FocusRing {
                    anchors.fill: pill
                    radius: pill.radius
                }
            }
        }
    }
}
