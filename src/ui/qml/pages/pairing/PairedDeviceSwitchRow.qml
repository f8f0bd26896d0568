import QtQuick
import QtQuick.Controls.Material
import Loomtide

// An icon, a text and a switch at the end.
Item {
    id: row

    property int codePoint: 0
    property string label
    property bool checked: false
    signal toggled(bool on)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(48, toggle.implicitHeight)

    AppIcon {
        id: icon
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        codePoint: row.codePoint
        size: 24
        color: Theme.onSurfaceVariant
    }
    AppText {
        anchors.left: icon.right
        anchors.leftMargin: 16
        anchors.right: toggle.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideRight
        font: Theme.bodyLarge
    }
    Switch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        Material.accent: Theme.primary
        onToggled: row.toggled(checked)
    }
}
