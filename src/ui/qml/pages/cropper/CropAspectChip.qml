import QtQuick
import QtQuick.Templates as T
import Loomtide

// One aspect of the selection as a chip: outlined, or filled with a check mark while chosen.
T.AbstractButton {
    id: chip

    property bool selected: false
    property int iconCodePoint: 0

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.checked: selected
    Accessible.name: text

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.secondaryContainer : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: Theme.outline

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            opacity: chip.down ? 0.12 : chip.hovered ? 0.08 : chip.visualFocus ? 0.12 : 0
        }
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                codePoint: chip.selected ? AppIcons.Check : chip.iconCodePoint
                size: 18
                color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                font: Theme.labelLarge
                color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            }
        }
    }

    FocusRing { radius: 8 }
}
