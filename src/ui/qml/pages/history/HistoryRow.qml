import QtQuick
import QtQuick.Controls.Material
import QtQuick.Window
import Loomtide

// One history entry: the info line (sender, direction, date and time) with the row menu or, in
// selection mode, the check button; below it the text preview (at most four lines) or the image.
Item {
    id: row

    required property int index
    required property string entryId
    required property string preview
    required property bool hasImage
    required property url imageUrl
    required property string subtitle
    required property bool selected

    required property HistoryTabModel tabModel
    property bool selectionMode: false
    property bool cardStyle: false
    property real sideSpace: 16

    // Four lines of the medium body text.
    readonly property real previewHeight: 4 * Theme.bodyMedium.pixelSize * 1.43

    implicitHeight: tile.height + 1

    Rectangle {
        id: tile
        objectName: "historyRowTile"
        x: row.cardStyle ? row.sideSpace : 0
        width: row.width - (row.cardStyle ? 2 * row.sideSpace : 0)
        height: content.implicitHeight
        radius: row.cardStyle ? 16 : 0
        color: row.selected ? Theme.secondaryContainer : "transparent"

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: tapArea.pressed || keyTarget.down ? 0.1 : tapArea.containsMouse ? 0.05 : 0
        }

        // The keyboard's way to the row: Space or Enter does what a tap does.
        KeyTarget {
            id: keyTarget
            objectName: "historyRowKey"
            anchors.fill: parent
            radius: parent.radius
            onClicked: row.tabModel.tap(row.index)
        }

        MouseArea {
            id: tapArea
            objectName: "historyRowTap"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            pressAndHoldInterval: 500
            onClicked: row.tabModel.tap(row.index)
            onPressAndHold: row.tabModel.longPress(row.index)
        }

        Column {
            id: content
            width: parent.width

            // The info line with its trailing control.
            Item {
                width: parent.width
                height: 48

                AppText {
                    objectName: "historyRowSubtitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: trailing.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.subtitle
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Item {
                    id: trailing
                    width: 40
                    height: 40
                    anchors.right: parent.right
                    anchors.rightMargin: row.cardStyle ? 0 : 4
                    anchors.verticalCenter: parent.verticalCenter

                    HomeIconButton {
                        id: menuButton
                        objectName: "historyRowMenuButton"
                        anchors.fill: parent
                        codePoint: AppIcons.MoreHoriz
                        opacity: row.selectionMode ? 0 : 1
                        visible: opacity > 0
                        enabled: !row.selectionMode
                        Behavior on opacity { NumberAnimation { duration: 350 } }
                        onClicked: rowMenu.open()

                        Menu {
                            id: rowMenu
                            objectName: "historyRowMenu"
                            y: menuButton.height
                            HistoryMenuItem {
                                objectName: "rowCopy"
                                text: I18n.catalog.selection.copy
                                codePoint: AppIcons.ContentCopy
                                onTriggered: row.tabModel.copyEntry(row.index)
                            }
                            HistoryMenuItem {
                                objectName: "rowShare"
                                text: I18n.catalog.selection.share
                                codePoint: AppIcons.Share
                                onTriggered: {
                                    const origin = tile.mapToItem(null, 0, 0, tile.width, tile.height)
                                    row.tabModel.shareEntry(row.index, origin)
                                }
                            }
                            MenuSeparator {
                                leftPadding: 12
                                rightPadding: 12
                                contentItem: Rectangle {
                                    implicitHeight: 1
                                    color: Theme.outlineVariant
                                }
                            }
                            HistoryMenuItem {
                                objectName: "rowDelete"
                                text: I18n.catalog.selection.delete
                                codePoint: AppIcons.TrashCanOutline
                                labelColor: Theme.error
                                onTriggered: row.tabModel.deleteEntry(row.index)
                            }
                        }
                    }

                    HomeIconButton {
                        objectName: "historyRowCheck"
                        anchors.fill: parent
                        codePoint: row.selected ? AppIcons.CheckCircleOutlined : AppIcons.CircleOutlined
                        iconColor: row.selected ? Theme.primary : Theme.onSurfaceVariant
                        opacity: row.selectionMode ? 1 : 0
                        visible: opacity > 0
                        enabled: row.selectionMode
                        Behavior on opacity { NumberAnimation { duration: 350 } }
                        onClicked: row.tabModel.toggleSelected(row.index)
                    }
                }
            }

            // The preview, centred in a box four lines high.
            Item {
                x: 16
                width: parent.width - 32
                height: row.previewHeight

                LineLimitedText {
                    objectName: "historyRowPreview"
                    visible: !row.hasImage
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    maximumWidth: parent.width
                    text: row.preview
                    maxLines: 4
                    font: Theme.bodyMedium
                    color: Theme.onSurface
                }

                Rectangle {
                    // A soft edge under the image.
                    visible: image.status === Image.Ready
                    anchors.centerIn: image
                    width: image.paintedWidth + 2
                    height: image.paintedHeight + 2
                    radius: 2
                    color: Qt.rgba(0, 0, 0, Theme.dark ? 138 / 255 : 66 / 255)
                    opacity: image.opacity * 0.6
                }

                Image {
                    id: image
                    objectName: "historyRowImage"
                    visible: row.hasImage && status !== Image.Error
                    anchors.fill: parent
                    source: row.hasImage ? row.imageUrl : ""
                    sourceSize.width: Math.floor(500 * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                    smooth: true
                    mipmap: false
                    opacity: status === Image.Ready ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 350 } }
                }

                AppIcon {
                    objectName: "historyRowImageError"
                    visible: row.hasImage && (image.status === Image.Error || row.imageUrl.toString() === "")
                    anchors.centerIn: parent
                    codePoint: AppIcons.BrokenImage
                    size: 80
                    color: Theme.error
                }
            }

            Item { width: 1; height: 12 }
        }
    }
}
