import QtQuick
import QtQuick.Controls.Material
import Loomtide

// Runs a forced scan; while a scan runs it shows a ring instead of its icon and stays enabled.
DialogIconButton {
    id: button

    property bool scanning: false

    iconCodePoint: AppIcons.Refresh
    toolTip: I18n.catalog.home.refresh
    iconColor: Theme.onSurfaceVariant
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        AppIcon {
            anchors.centerIn: parent
            visible: !button.scanning
            codePoint: AppIcons.Refresh
            size: 24
            color: button.iconColor
        }
        BusyIndicator {
            objectName: "scanningRing"
            anchors.centerIn: parent
            visible: button.scanning
            running: visible
            width: 24
            height: 24
            padding: 4
            Material.accent: Theme.onSurfaceVariant
        }
    }
}
