import QtQuick
import QtQuick.Templates as T
import Loomtide

// One of a device card's two actions: the whole 55 px area is the button, always enabled (a press
// during a transfer reaches the operation, which offers to cancel). In the corner its icon, or the
// transfer's ring with its per cent while a transfer with the device exists.
T.AbstractButton {
    id: button

    property string label
    property int iconCodePoint: 0
    // 0..1, or negative while no transfer exists.
    property real progress: -1

    readonly property bool hasProgress: progress >= 0

    implicitHeight: 55
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        color: Theme.onSurface
        opacity: button.down ? 0.1 : button.hovered ? 0.06 : button.visualFocus ? 0.1 : 0
    }

    contentItem: Item {
        AppText {
            objectName: "actionLabel"
            anchors.centerIn: parent
            text: button.label
            color: Theme.onSurface
            elide: Text.ElideRight
            width: Math.min(implicitWidth, parent.width - 64)
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // The corner slot: the icon and the ring cross-fade.
    Item {
        id: slot
        objectName: "progressSlot"
        x: button.mirrored ? button.width - 8 - width : 8
        y: 8
        width: 20
        height: 20

        AppIcon {
            objectName: "actionIcon"
            anchors.centerIn: parent
            codePoint: button.iconCodePoint
            size: 20
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
            opacity: button.hasProgress ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }

        Item {
            objectName: "actionProgress"
            anchors.fill: parent
            opacity: button.hasProgress ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250 } }

            ProgressRing {
                anchors.fill: parent
                indeterminate: button.progress <= 0
                value: Math.max(0, button.progress)
                color: Theme.primary
            }
            AppText {
                objectName: "progressPercent"
                anchors.centerIn: parent
                visible: button.progress > 0
                // Never 100: a finished transfer reads 99 until its session is gone.
                text: Math.min(Math.round(button.progress * 100), 99).toString()
                font.pixelSize: 9
                color: Theme.primary
            }
        }
    }

    FocusRing {}
}
