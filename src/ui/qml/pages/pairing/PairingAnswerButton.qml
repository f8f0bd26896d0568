import QtQuick
import Loomtide

// Approve or Decline: a large solid button, white icon and label.
AppButton {
    id: button

    property bool compact: false
    property font labelFont

    foreground: "#ffffff"
    radius: 16
    implicitWidth: Math.max(compact ? 200 : 280, contentRow.implicitWidth + leftPadding + rightPadding)
    implicitHeight: compact ? 70 : 100
    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight
        Row {
            id: contentRow
            anchors.centerIn: parent
            spacing: 12
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                codePoint: button.iconCodePoint
                size: button.compact ? 28 : 40
                color: "#ffffff"
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.labelFont
                color: "#ffffff"
            }
        }
    }
}
