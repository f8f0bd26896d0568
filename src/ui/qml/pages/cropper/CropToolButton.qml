import QtQuick
import QtQuick.Templates as T
import Loomtide

// A tool of the cropper (flip, reset): an icon with its label, or only the icon and the label as a
// tool tip where the window is narrow.
T.AbstractButton {
    id: button

    property int iconCodePoint: 0
    property bool showLabel: true
    property bool active: false

    readonly property color contentColor: !enabled ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                                                   : active ? Theme.primary : Theme.onSurfaceVariant

    implicitHeight: 40
    implicitWidth: showLabel ? row.implicitWidth + 24 : 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: button.active ? Theme.primary : Theme.onSurfaceVariant
        opacity: button.down ? 0.12 : button.hovered ? 0.08 : button.visualFocus ? 0.12 : button.active ? 0.1 : 0
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                codePoint: button.iconCodePoint
                size: 22
                color: button.contentColor
            }
            AppText {
                visible: button.showLabel
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: Theme.labelLarge
                color: button.contentColor
            }
        }
    }

    AppToolTip {
        visible: !button.showLabel && button.hovered && button.text.length > 0 && button.Window.window !== null
        text: button.text
    }

    FocusRing { radius: height / 2 }
}
