import QtQuick
import QtQuick.Templates as T
import Loomtide

// The floating action button of the current tab: round, 56 across, with a soft shadow.
T.AbstractButton {
    id: fab

    property int codePoint: 0
    property string toolTip

    implicitWidth: 56
    implicitHeight: 56
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Item {
        // A soft shadow of two faint, slightly lower discs.
        Repeater {
            model: [{ "grow": 4, "drop": 4, "alpha": 0.06 }, { "grow": 1, "drop": 2, "alpha": 0.12 }]
            delegate: Rectangle {
                required property var modelData
                x: -modelData.grow
                y: -modelData.grow + modelData.drop + (fab.hovered ? 1 : 0)
                width: fab.width + 2 * modelData.grow
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, modelData.alpha * (Theme.dark ? 2.2 : 1))
            }
        }
        Rectangle {
            id: circle
            anchors.fill: parent
            radius: width / 2
            color: Theme.fabBackground
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.fabForeground
                opacity: fab.down ? 0.12 : fab.hovered ? 0.08 : fab.visualFocus ? 0.12 : 0
                Behavior on opacity { NumberAnimation { duration: 120 } }
            }
        }
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            codePoint: fab.codePoint
            size: 24
            color: Theme.fabForeground
        }
    }

    AppToolTip {
        visible: fab.hovered && fab.toolTip.length > 0 && fab.Window.window !== null
        text: fab.toolTip
    }

    FocusRing { radius: width / 2 }
}
