import QtQuick
import QtQuick.Templates as T
import Loomtide

// One entry of the clipboard's actions sheet: icon, title, subtitle and a forward chevron.
T.AbstractButton {
    id: entry

    property int iconCodePoint: 0
    property string title
    property string subtitle

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 26
    rightPadding: 26
    topPadding: 8
    bottomPadding: 8
    implicitHeight: Math.max(56, texts.implicitHeight + topPadding + bottomPadding)
    Accessible.name: title

    background: Rectangle {
        color: Theme.onSurface
        opacity: entry.down ? 0.1 : entry.hovered ? 0.06 : entry.visualFocus ? 0.1 : 0
    }

    contentItem: Item {
        AppIcon {
            id: leading
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            codePoint: entry.iconCodePoint
            size: 24
            color: Theme.onSurfaceVariant
        }
        Column {
            id: texts
            anchors.left: leading.right
            anchors.leftMargin: 16
            anchors.right: chevron.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            AppText {
                width: parent.width
                text: entry.title
                font: Theme.bodyLarge
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            AppText {
                width: parent.width
                text: entry.subtitle
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            codePoint: AppIcons.ArrowForwardIos
            size: 18
            color: Theme.onSurfaceVariant
        }
    }

    FocusRing {}
}
