import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The devices tab: this device's card and the paired devices in the user's order. A tap on a row
// edits it, its delete button unpairs it, its handle drags it into a new place.
Item {
    id: devicesTab

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window.
    required property DevicesTabModel model

    readonly property bool wide: !PageLayout.isCompact(Window.width > 0 ? Window.width : width)
    readonly property real contentWidth: Math.min(500, width)
    readonly property bool cardStyle: wide || contentWidth >= 500
    readonly property real sidePadding: Math.max(16, (width - contentWidth) / 2)
    readonly property real listSide: cardStyle ? sidePadding : 0
    readonly property real listTopBottom: cardStyle ? (wide ? 16 : 8) : 0
    readonly property var favorites: model.favorites

    // The dragged row's surface in the secondary container colour, with its shadow.
    component LiftSurface: Rectangle {
        id: surface
        property real elevation: 0
        radius: devicesTab.cardStyle ? 16 : 0
        color: Theme.secondaryContainer

        // Deeper and darker as it rises.
        Rectangle {
            z: -1
            width: parent.width
            height: parent.height
            y: surface.elevation / 2
            radius: parent.radius
            color: "black"
            opacity: surface.elevation / 6 * (Theme.dark ? 0.5 : 0.18)
        }
    }

    Component {
        id: thisDeviceCard
        ThisDeviceCard {
            objectName: "thisDeviceCard"
            width: parent ? parent.width : 0
            alias: devicesTab.model.ownAlias
            cardStyle: devicesTab.cardStyle
            onRenameRequested: devicesTab.model.rename()
        }
    }

    DevicesEmptyView {
        objectName: "devicesEmptyView"
        anchors.fill: parent
        visible: devicesTab.favorites.length === 0
        padLeft: devicesTab.listSide
        padRight: devicesTab.listSide
        padTop: devicesTab.listTopBottom
        card: thisDeviceCard
    }

    ReorderableItemList {
        id: list
        objectName: "favoritesList"
        anchors.fill: parent
        visible: devicesTab.favorites.length > 0
        items: devicesTab.favorites
        padTop: devicesTab.listTopBottom
        padBottom: devicesTab.listTopBottom + 72
        header: Item {
            x: devicesTab.listSide
            width: list.width - 2 * devicesTab.listSide
            height: cardLoader.height
            Loader {
                id: cardLoader
                width: parent.width
                sourceComponent: thisDeviceCard
            }
        }
        onReordered: (from, to) => devicesTab.model.move(from, to)

        delegate: Item {
            id: slot
            required property int index
            required property var modelData
            readonly property bool dragged: list.dragIndex === index
            readonly property bool lifted: list.liftIndex === index
            width: list.width
            height: list.rowHeight
            z: lifted ? 2 : 1

            // After the drop the raised surface settles on the row where it landed.
            LiftSurface {
                objectName: "liftSurface"
                x: devicesTab.listSide
                width: parent.width - 2 * devicesTab.listSide
                height: parent.height
                visible: slot.lifted && !slot.dragged
                elevation: visible ? 6 * list.liftProgress : 0
            }

            DeviceFavoriteRow {
                objectName: "favoriteRow" + slot.index
                x: devicesTab.listSide
                width: parent.width - 2 * devicesTab.listSide
                height: parent.height
                // Drawn by the drag proxy while dragged; this one keeps the pointer.
                opacity: slot.dragged ? 0 : 1
                device: slot.modelData
                rowIndex: slot.index
                cardStyle: devicesTab.cardStyle
                transform: Translate {
                    y: slot.dragged ? list.dragOffset : list.shiftOf(slot.index)
                    Behavior on y { enabled: !slot.dragged; NumberAnimation { duration: 150 } }
                }
                onClicked: devicesTab.model.edit(slot.index)
                onUnpairRequested: devicesTab.model.unpair(slot.index)
                onDragStarted: (index, sceneY) => list.beginDrag(index, sceneY)
                onDragMoved: (sceneY) => list.dragTo(sceneY)
                onDragDropped: list.endDrag()
            }
        }
    }

    // The dragged row, drawn over the list where the pointer holds it: the view leaves out rows
    // whose own place has scrolled out of sight.
    LiftSurface {
        id: dragProxy
        objectName: "dragProxy"
        readonly property bool dragging: list.dragIndex >= 0
        x: devicesTab.listSide
        y: list.y + list.dragIndex * list.rowHeight - list.contentY + list.dragOffset
        width: list.width - 2 * devicesTab.listSide
        height: list.rowHeight
        z: 3
        visible: dragging
        // Rises to 6 with the drag.
        elevation: dragging ? 6 * list.liftProgress : 0

        DeviceFavoriteRow {
            anchors.fill: parent
            hoverEnabled: false
            device: (dragProxy.dragging ? list.rows[list.dragIndex] : null) ?? ({})
            rowIndex: list.dragIndex
            cardStyle: devicesTab.cardStyle
        }
    }
}
