import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The floating bar of the selection mode: close, the number selected, share, delete and a menu
// (select all, invert). Hidden it sinks a little and fades out, ignoring input; its figures are the
// ones it last showed.
Item {
    id: bar

    property bool shown: false
    property int count: 0
    property int total: 0
    property bool canAct: false
    property bool canSelectAll: false
    // The share button, whose rectangle is the share's origin.
    readonly property Item shareButton: shareButton

    signal closeRequested()
    signal selectAllRequested()
    signal invertRequested()
    signal shareRequested(rect origin)
    signal deleteRequested()

    readonly property color surfaceColor: Theme.dark ? Theme.primaryContainer : Theme.primary
    readonly property color contentColor: Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary
    readonly property color iconColor: Qt.rgba(contentColor.r, contentColor.g, contentColor.b, 205 / 255)

    height: 56
    enabled: shown
    opacity: shown ? 1 : 0
    // Hidden: 2/7 of its height lower.
    transform: Translate { y: bar.shown ? 0 : bar.height * 2 / 7; Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } } }
    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

    // Elevation 6: a soft shadow below the surface.
    Rectangle {
        anchors.fill: surface
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: 16
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.18)
    }

    Rectangle {
        id: surface
        objectName: "selectionBarSurface"
        anchors.fill: parent
        radius: 16
        color: bar.surfaceColor

        // Clicks on the bar never reach the list below.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4

            HomeIconButton {
                objectName: "selectionClose"
                anchors.verticalCenter: parent.verticalCenter
                codePoint: AppIcons.Close
                iconColor: bar.iconColor
                toolTip: I18n.catalog.common.cancel
                onClicked: bar.closeRequested()
            }
            Item { width: 4; height: 1 }
            AppText {
                objectName: "selectionCount"
                width: parent.width - 4 - 4 * 40
                anchors.verticalCenter: parent.verticalCenter
                text: bar.count.toString()
                font.pixelSize: 22
                color: bar.contentColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            HomeIconButton {
                id: shareButton
                objectName: "selectionShare"
                anchors.verticalCenter: parent.verticalCenter
                codePoint: AppIcons.Share
                enabled: bar.canAct
                opacity: enabled ? 1 : 80 / 205
                iconColor: bar.iconColor
                toolTip: I18n.catalog.selection.share
                onClicked: bar.shareRequested(shareButton.mapToItem(null, 0, 0, shareButton.width, shareButton.height))
            }
            HomeIconButton {
                objectName: "selectionDelete"
                anchors.verticalCenter: parent.verticalCenter
                codePoint: AppIcons.TrashCanOutline
                enabled: bar.canAct
                opacity: enabled ? 1 : 80 / 205
                iconColor: bar.iconColor
                toolTip: I18n.catalog.selection.delete
                onClicked: bar.deleteRequested()
            }
            HomeIconButton {
                id: menuButton
                objectName: "selectionMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                codePoint: AppIcons.MoreVert
                iconColor: bar.iconColor
                toolTip: I18n.catalog.common.menu
                onClicked: selectionMenu.open()

                Menu {
                    id: selectionMenu
                    objectName: "selectionMenu"
                    // Over the button, without animation.
                    y: -108
                    enter: null
                    exit: null
                    HistoryMenuItem {
                        objectName: "selectionSelectAll"
                        text: I18n.catalog.selection.selectAll
                        enabled: bar.canSelectAll
                        onTriggered: bar.selectAllRequested()
                    }
                    HistoryMenuItem {
                        objectName: "selectionInvert"
                        text: I18n.catalog.selection.invertSelection
                        onTriggered: bar.invertRequested()
                    }
                }
            }
        }
    }
}
