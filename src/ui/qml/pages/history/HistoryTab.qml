import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The history tab: the sender chips (scrolling away with the list), the entries newest first or the
// empty view, and the floating selection bar. Its view model keeps the chosen chip for the whole run;
// this instance's selection ends with it.
Item {
    id: historyTab

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window.
    required property HistoryTabModel model

    readonly property bool wide: controller ? !controller.compact : !PageLayout.isCompact(width)
    readonly property bool cardStyle: wide || width >= 500
    // The centred column's side space, at least 16 px.
    readonly property real sideSpace: Math.max(16, (width - PageLayout.contentMaxWidth) / 2)
    readonly property bool selectionMode: model.selectionMode

    Component.onCompleted: model.attach()
    Component.onDestruction: model.detach()

    ListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: historyTab.model.rows

        header: Item {
            width: list.width
            height: chipRow.height + 3 + 4 + (historyTab.wide ? 8 : 0)

            Flickable {
                id: chipRow
                objectName: "chipRow"
                y: historyTab.wide ? 11 : 3
                width: parent.width
                height: 40
                contentWidth: chips.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                // Right to left the row starts at its right end.
                function showStart() {
                    if (LayoutMirroring.enabled) contentX = Math.max(0, contentWidth - width)
                }
                onContentWidthChanged: showStart()
                onWidthChanged: showStart()
                Component.onCompleted: showStart()

                // Over chips that overflow the wheel moves them sideways and the list stays put.
                WheelHandler {
                    objectName: "chipWheel"
                    enabled: chipRow.contentWidth > chipRow.width
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: (event) => {
                        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y
                                    : event.angleDelta.y !== 0 ? event.angleDelta.y / 120 * 48
                                    : event.angleDelta.x / 120 * 48
                        const maxX = chipRow.contentWidth - chipRow.width
                        chipRow.contentX = Math.max(0, Math.min(maxX, chipRow.contentX - delta))
                        event.accepted = true
                    }
                }

                Row {
                    id: chips
                    objectName: "chips"
                    // At least the view's width, so that right to left chips that fit stand at its
                    // right end rather than keep their place at the left.
                    width: Math.max(implicitWidth, chipRow.width)
                    height: parent.height
                    // A mirrored row keeps its paddings where they are: swap them so the start
                    // space stays at the start.
                    readonly property real startSpace: historyTab.cardStyle ? historyTab.sideSpace : 16
                    leftPadding: LayoutMirroring.enabled ? 10 : startSpace
                    rightPadding: LayoutMirroring.enabled ? startSpace : 10
                    spacing: 6

                    Repeater {
                        model: historyTab.model.chips
                        SenderChip {
                            required property var modelData
                            objectName: "senderChip"
                            anchors.verticalCenter: parent.verticalCenter
                            label: modelData.label
                            iconCodePoint: modelData.icon
                            chosen: modelData.chosen
                            onClicked: historyTab.model.selectSender(modelData.index)
                        }
                    }

                    AppButton {
                        objectName: "selectButton"
                        anchors.verticalCenter: parent.verticalCenter
                        filled: false
                        text: I18n.catalog.selection.select
                        enabled: historyTab.model.selectEnabled
                        opacity: enabled ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 350 } }
                        onClicked: historyTab.model.enterSelection("")
                    }
                }
            }
        }

        delegate: HistoryRow {
            width: list.width
            tabModel: historyTab.model
            selectionMode: historyTab.selectionMode
            cardStyle: historyTab.cardStyle
            sideSpace: historyTab.sideSpace
        }

        footer: Item {
            width: list.width
            readonly property bool empty: historyTab.model.visibleCount === 0
            readonly property real bottomSpace: Math.max(historyTab.wide ? 16 : 0, historyTab.selectionMode ? 88 : 0)
            height: empty ? Math.max(220, list.height - (list.headerItem ? list.headerItem.height : 0)) : bottomSpace

            Column {
                objectName: "historyEmpty"
                visible: parent.empty
                anchors.centerIn: parent
                spacing: 8

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    codePoint: AppIcons.ClipboardTextClockOutline
                    size: 128
                    color: Theme.onSurfaceHalf
                }
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: historyTab.model.emptyText
                    font: Theme.bodyLarge
                    color: Theme.onSurfaceHalf
                }
            }
        }

        ScrollBar.vertical: ScrollBar { }
    }

    HistorySelectionBar {
        id: selectionBar
        objectName: "selectionBar"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(500, parent.width - 32)
        shown: historyTab.selectionMode
        count: historyTab.model.barCount
        total: historyTab.model.barTotal
        canAct: historyTab.model.canActOnSelection
        canSelectAll: historyTab.model.canSelectAll
        onCloseRequested: historyTab.model.exitSelection()
        onSelectAllRequested: historyTab.model.selectAll()
        onInvertRequested: historyTab.model.invertSelection()
        onShareRequested: (origin) => historyTab.model.startShareSelected(origin)
        onDeleteRequested: historyTab.model.startDeleteSelected()
    }
}
