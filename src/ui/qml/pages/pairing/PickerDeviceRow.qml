import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One row of the picker: an icon and a text; a tap chooses it.
ItemDelegate {
    id: row

    property int codePoint: 0
    property string label

    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    contentItem: Row {
        spacing: 16
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            codePoint: row.codePoint
            size: 24
            color: Theme.onSurfaceVariant
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            width: row.availableWidth - 40
            text: row.label
            // At the start edge of the interface, whatever script the name is in.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.bodyLarge
        }
    }

    FocusRing {}
}
