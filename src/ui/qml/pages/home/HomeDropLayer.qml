import QtQuick
import Loomtide

// Shown over the tab area while files are dragged over the window.
Rectangle {
    id: layer

    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.92)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 16
        radius: 28
        color: Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.35)
        border.width: 2
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.6)
    }

    Column {
        anchors.centerIn: parent
        spacing: 30
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            codePoint: AppIcons.ContentCopy
            size: 128
            color: Theme.primary
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.catalog.home.copyToClipboard
            color: Theme.onSurface
            font.pixelSize: 22
        }
    }
}
