import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A round icon button with its name as a plain-text tool tip.
ToolButton {
    id: button

    property int iconCodePoint: 0
    property string toolTip
    property color iconColor: Material.foreground

    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    focusPolicy: Qt.StrongFocus
    Accessible.name: toolTip

    contentItem: AppIcon {
        codePoint: button.iconCodePoint
        size: 24
        color: button.iconColor
    }

    AppToolTip {
        text: button.toolTip
        visible: button.hovered && button.toolTip !== "" && button.Window.window !== null
    }

    FocusRing { radius: width / 2 }
}
