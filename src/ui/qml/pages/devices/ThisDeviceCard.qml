import QtQuick
import QtQuick.Controls.Material
import Loomtide

// This device's name as other devices see it, with the button that renames it.
Item {
    id: card

    property string alias
    property bool cardStyle: false
    signal renameRequested()

    readonly property real marginLeft: cardStyle ? 0 : 16
    readonly property real marginTop: cardStyle ? 0 : 8
    readonly property real marginRight: cardStyle ? 0 : 16

    implicitHeight: marginTop + surface.height + 8

    // The card's shadow: two soft layers below it.
    Repeater {
        model: 2
        Rectangle {
            x: surface.x - index
            y: surface.y + 2 + index
            width: surface.width + 2 * index
            height: surface.height + index
            radius: 16 + index
            color: Qt.rgba(0, 0, 0, (Theme.dark ? 138 : 31) / 255 / (index + 1))
        }
    }

    Rectangle {
        id: surface
        x: card.marginLeft
        y: card.marginTop
        width: card.width - card.marginLeft - card.marginRight
        height: content.implicitHeight + 16
        radius: 16
        color: Theme.surfaceContainerLow
        border.width: 2
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, Theme.dark ? 0.45 : 0.55)

        Column {
            id: content
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 4

            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: I18n.catalog.devices.thisDeviceLabel
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 0
                Item { width: 12; height: 1 }
                AppText {
                    objectName: "ownAlias"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, content.width - 12 - 40)
                    text: card.alias
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.bodyLarge
                }
                DialogIconButton {
                    objectName: "renameButton"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 36
                    implicitHeight: 36
                    iconCodePoint: AppIcons.Edit
                    toolTip: I18n.catalog.deviceActions.editName
                    iconColor: Theme.onSurfaceVariant
                    contentItem: AppIcon { codePoint: AppIcons.Edit; size: 18; color: Theme.onSurfaceVariant }
                    onClicked: card.renameRequested()
                }
            }
        }
    }
}
