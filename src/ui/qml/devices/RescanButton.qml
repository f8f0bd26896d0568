import QtQuick
import QtQuick.Templates as T
import Loomtide

// Rescan: a refresh icon, or a turning ring while a scan runs. It stays enabled while scanning; the
// scan itself ignores a second start.
T.AbstractButton {
    id: button

    property bool scanning: false

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    checked: scanning

    background: Rectangle {
        radius: width / 2
        color: Theme.onSurfaceVariant
        opacity: button.down ? 0.12 : button.hovered ? 0.08 : button.visualFocus ? 0.12 : 0
    }

    contentItem: Item {
        AppIcon {
            objectName: "rescanIcon"
            anchors.centerIn: parent
            visible: !button.scanning
            codePoint: AppIcons.Refresh
            size: 24
            color: Theme.onSurfaceVariant
        }
        ProgressRing {
            objectName: "rescanRing"
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            visible: button.scanning
            width: 16
            height: 16
            indeterminate: true
            strokeWidth: 3
            color: Theme.onSurfaceVariant
        }
    }

    AppToolTip {
        visible: button.hovered && button.Window.window !== null
        text: I18n.catalog.home.refresh
    }

    FocusRing { radius: width / 2 }
}
