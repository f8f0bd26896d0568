import QtQuick
import Loomtide

// A tab whose page is still to come: its icon in a tinted tile and its name.
Item {
    id: placeholder

    property int codePoint: 0
    property string title

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 20

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 32
            color: Theme.secondaryContainer
            AppIcon {
                anchors.centerIn: parent
                codePoint: placeholder.codePoint
                size: 48
                color: Theme.onSecondaryContainer
            }
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.title
            font: Theme.headlineSmall
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.catalog.home.notSupportedYet
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
}
