import QtQuick
import QtQuick.Templates as T
import Loomtide

// A choice chip of the history's sender row, without a check mark: the chosen one is filled, the
// others outlined. The label is a device name: plain text, one line, cut with an ellipsis.
T.AbstractButton {
    id: chip

    property string label
    property int iconCodePoint: 0
    property bool chosen: false

    // The label's own width decides the chip's, up to a limit; the label gives way when short.
    readonly property real iconSpace: iconCodePoint !== 0 ? 24 : 0
    implicitHeight: 32
    implicitWidth: Math.min(leftPadding + iconSpace + labelText.implicitWidth + rightPadding, 280)
    leftPadding: iconCodePoint !== 0 ? 8 : 12
    rightPadding: 12
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: 8
        color: chip.chosen ? Theme.secondaryContainer : "transparent"
        border.width: chip.chosen ? 0 : 1
        border.color: Theme.outline

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: chip.chosen ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            opacity: chip.down ? 0.12 : chip.hovered ? 0.08 : chip.visualFocus ? 0.12 : 0
        }
    }

    contentItem: Row {
        spacing: 4

        AppIcon {
            visible: chip.iconCodePoint !== 0
            codePoint: chip.iconCodePoint
            size: 20
            color: chip.chosen ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            id: labelText
            objectName: "chipLabel"
            width: Math.max(0, Math.min(implicitWidth, chip.availableWidth - chip.iconSpace))
            text: chip.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.labelLarge
            color: chip.chosen ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    FocusRing { radius: 8 }
}
