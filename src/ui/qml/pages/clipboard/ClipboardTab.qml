import QtQuick
import QtQuick.Controls
import Loomtide

// The clipboard tab: the clipboard card, then the nearby devices with their header, the placeholder
// card, one card per listed device and the other devices behind an expander, all in one list that
// makes only the cards in and near its view. Pulling the list down rescans and reads the clipboard
// again.
Item {
    id: tab

    property HomePageController controller: null
    // The tab's view model, made by the window.
    required property ClipboardTabViewModel model
    // The clipboard card's model (null where the window has no clipboard).
    property ClipboardCardModel cardModel: null

    readonly property bool wide: controller ? !controller.compact : !PageLayout.isCompact(width)
    // Cards bring their own 16 px margins: the list is the 500 px content column plus those.
    readonly property real listWidth: Math.min(width, 500 + 32)
    // How far the list must be pulled past its top to refresh.
    readonly property real pullThreshold: 80

    Component.onCompleted: model.tabOpened()

    // Once the first frame is on screen: a quick scan unless a smart scan runs.
    Connections {
        id: firstFrame
        target: tab.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            tab.model.firstFrame()
        }
    }

    Connections {
        target: tab.model
        function onScrollToEndRequested() {
            scrollToEnd.startY = list.contentY
            scrollToEnd.restart()
        }
    }

    // The other devices' section fades in and out over 500 ms; its rows stay while it fades out.
    Item {
        id: otherFade
        readonly property bool open: tab.model.otherDevicesExpanded
        property real level: open ? 1 : 0
        readonly property bool shown: open || level > 0
        Behavior on level { NumberAnimation { duration: 500 } }
    }

    // To the list's end over 1000 ms, the end taken anew every frame: cards made on the way can
    // change the list's height.
    NumberAnimation {
        id: scrollToEnd
        property real startY: 0
        property real progress: 0
        target: scrollToEnd
        property: "progress"
        from: 0
        to: 1
        duration: 1000
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        onProgressChanged: if (running) list.contentY = startY + (list.endY - startY) * progress
        onFinished: {
            list.contentY = list.endY
            list.forceLayout()
            list.contentY = list.endY
        }
    }

    // The clipboard card and the list header lead the list; below them a card per listed device,
    // the expander and the other devices. Only the cards in and near the view are made.
    ListView {
        id: list
        objectName: "clipboardList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        topMargin: tab.wide ? 8 : 0
        bottomMargin: tab.wide ? 8 : 0
        // Where the content starts and the largest scroll offset.
        readonly property real topY: originY - topMargin
        readonly property real endY: Math.max(topY, originY + contentHeight + bottomMargin - height)
        // Cards bring their own margins; the column is centred.
        readonly property real columnX: (width - tab.listWidth) / 2

        ScrollBar.vertical: ScrollBar {}

        // Pulled past the top and let go: refresh.
        property bool armed: false
        onContentYChanged: if (dragging && contentY < topY - tab.pullThreshold) armed = true
        onDraggingChanged: {
            if (!dragging && armed) {
                armed = false
                tab.model.refresh()
            }
        }

        model: ClipboardTabRows {
            visibleDevices: tab.model.visibleDevices
            otherDevices: tab.model.otherDevices
            otherDevicesShown: otherFade.shown
        }

        header: Item {
            width: list.width
            height: column.height

            Column {
                id: column
                x: list.columnX
                width: tab.listWidth

                // This device's clipboard.
                Item {
                    id: clipboardCardSlot
                    objectName: "clipboardCardSlot"
                    width: parent.width
                    height: childrenRect.height

                    ClipboardCard {
                        objectName: "clipboardCard"
                        width: parent.width
                        visible: tab.cardModel !== null
                        model: tab.cardModel
                    }
                }

                // "Nearby devices", rescan and the type filter.
                Item {
                    objectName: "nearbyDevicesHeader"
                    width: parent.width
                    height: 48

                    AppText {
                        objectName: "nearbyDevicesTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 20
                        anchors.right: headerButtons.left
                        text: I18n.catalog.home.nearbyDevices
                        font: Theme.titleMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Row {
                        id: headerButtons
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        RescanButton {
                            objectName: "rescanButton"
                            scanning: tab.model.scanningNow
                            onClicked: tab.model.rescan()
                        }
                        DeviceTypeFilterButton {
                            objectName: "deviceTypeFilter"
                            hiddenTypes: tab.model.hiddenDeviceTypes
                            onHiddenTypesPicked: types => tab.model.setHiddenDeviceTypes(types)
                        }
                    }
                }

                // The placeholder while nothing is listed or a scan runs; it slides in and out only
                // while devices stay listed.
                Item {
                    id: placeholderSlot
                    objectName: "devicePlaceholderSlot"
                    readonly property bool shown: tab.model.showPlaceholder
                    width: parent.width
                    height: shown ? placeholder.implicitHeight : 0
                    opacity: shown ? 1 : 0
                    visible: height > 0
                    clip: true
                    Behavior on height {
                        enabled: tab.model.animatePlaceholder
                        NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
                    }
                    Behavior on opacity {
                        enabled: tab.model.animatePlaceholder
                        NumberAnimation { duration: 350 }
                    }

                    DevicePlaceholder {
                        id: placeholder
                        objectName: "device-placeholder"
                        width: parent.width
                        height: implicitHeight
                        scanning: tab.model.scanningNow
                        shortenIp: tab.model.shortenIp
                    }
                }
            }
        }

        // A device's card, or the expander between the listed and the other devices.
        delegate: Item {
            id: row
            readonly property int kind: model.kind
            width: list.width
            height: rowLoader.height
            opacity: kind === ClipboardTabRows.OtherDevice ? otherFade.level : 1

            Loader {
                id: rowLoader
                x: list.columnX
                width: tab.listWidth
                sourceComponent: row.kind === ClipboardTabRows.Expander ? expanderRow : deviceRow
            }

            Component {
                id: deviceRow
                NearbyDeviceItem {
                    tabModel: tab.model
                }
            }

            // The other devices' expander, then a 10 px gap.
            Component {
                id: expanderRow
                Item {
                    height: expander.height + 10
                    HomeIconButton {
                        id: expander
                        objectName: "otherDevicesExpander"
                        anchors.horizontalCenter: parent.horizontalCenter
                        readonly property bool open: tab.model.otherDevicesExpanded
                        codePoint: AppIcons.ExpandMore
                        rotation: open ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                        toolTip: open ? I18n.catalog.home.showLess : I18n.catalog.home.showMore
                        onClicked: tab.model.toggleOtherDevices()
                    }
                }
            }
        }

        // Below the other devices: the hint and the help link, shown and faded with them.
        footer: Item {
            width: list.width
            height: otherSection.height

            Item {
                id: otherSection
                objectName: "otherDevicesSection"
                x: list.columnX
                width: tab.listWidth
                height: otherFade.shown ? otherColumn.implicitHeight : 0
                opacity: otherFade.level
                visible: height > 0

                Column {
                    id: otherColumn
                    width: parent.width

                    Item {
                        width: parent.width
                        height: hint.implicitHeight + 10
                        AppText {
                            id: hint
                            objectName: "otherDevicesHint"
                            x: 20
                            y: 5
                            width: parent.width - 40
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: I18n.catalog.home.hiddenDevicesHint
                            font: Theme.bodySmall
                            lineHeight: 1.6
                            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                        }
                    }
                    Item { width: 1; height: 10 }
                    AppButton {
                        objectName: "needHelpButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        filled: false
                        text: I18n.catalog.home.needHelp
                        onClicked: tab.model.openHelp()
                    }
                    Item { width: 1; height: 16 }
                }
            }
        }
    }

    // Pull to refresh: a ring 40 px below the top that follows the pull and spins while refreshing.
    Rectangle {
        id: pullIndicator
        objectName: "pullIndicator"
        readonly property real pull: Math.max(0, list.topY - list.contentY)
        readonly property bool refreshing: tab.model.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        radius: 20
        y: refreshing ? 40 : Math.min(pull, tab.pullThreshold) / tab.pullThreshold * 40 + 40 - height
        visible: refreshing || pull > 4
        opacity: refreshing ? 1 : Math.min(1, pull / tab.pullThreshold)
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)

        ProgressRing {
            anchors.centerIn: parent
            width: 22
            height: 22
            strokeWidth: 2.5
            indeterminate: pullIndicator.refreshing
            value: Math.min(1, pullIndicator.pull / tab.pullThreshold) * 0.8
            color: Theme.primary
        }
    }
}
