import QtQuick
import QtQuick.Templates as T
import Loomtide

// A round icon button with a hover and press veil and a plain tool tip.
T.AbstractButton {
    id: button

    property int codePoint: 0
    property color iconColor: Theme.onSurfaceVariant
    property string toolTip

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: width / 2
        color: button.iconColor
        opacity: button.down ? 0.12 : button.hovered ? 0.08 : button.visualFocus ? 0.12 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            codePoint: button.codePoint
            size: 24
            color: button.iconColor
        }
    }

    AppToolTip {
        visible: button.hovered && button.toolTip.length > 0 && button.Window.window !== null
        text: button.toolTip
    }

    FocusRing { radius: width / 2 }
}
