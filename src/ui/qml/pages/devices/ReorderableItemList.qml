import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A vertical list whose rows are dragged into a new order. It keeps a working copy of the items:
// a drop changes the copy at once and reports (old index, adjusted new index); a different items
// list replaces the copy. Rows call beginDrag, dragTo and endDrag from their drag handles.
ListView {
    id: list

    property var items: []
    // The rows as shown: the copy of `items` a drop rearranges.
    property var rows: []
    property real rowHeight: 64
    property real padLeft: 0
    property real padRight: 0
    property real padTop: 0
    property real padBottom: 0

    // The row being dragged (-1: none) and how far it has moved.
    property int dragIndex: -1
    property real dragOffset: 0
    property real dragStartY: 0
    // While dragging, where the row would land (as it will be reported, before the row was taken out).
    readonly property int dropReport: dragIndex < 0 ? -1 : reportFor(dragIndex, dragOffset)
    readonly property int dropTarget: dragIndex < 0 ? -1 : (dropReport > dragIndex ? dropReport - 1 : dropReport)

    // old index, adjusted new index
    signal reordered(int from, int to)

    function sameItems(a, b) {
        return JSON.stringify(a) === JSON.stringify(b)
    }
    onItemsChanged: if (!sameItems(items, rows)) rows = items.slice()
    Component.onCompleted: rows = items.slice()

    function reportFor(from, offset) {
        const centre = from * rowHeight + rowHeight / 2 + offset
        let slot = 0
        for (let j = 0; j < rows.length; ++j)
            if (j !== from && j * rowHeight + rowHeight / 2 < centre)
                ++slot
        return slot <= from ? slot : slot + 1
    }
    // How far a resting row makes way for the dragged one.
    function shiftOf(index) {
        if (dragIndex < 0 || index === dragIndex)
            return 0
        if (dragIndex < index && index <= dropTarget)
            return -rowHeight
        if (dropTarget <= index && index < dragIndex)
            return rowHeight
        return 0
    }
    function beginDrag(index, sceneY) {
        dragIndex = index
        dragStartY = sceneY
        dragOffset = 0
    }
    function dragTo(sceneY) {
        if (dragIndex < 0)
            return
        // Up to half a row past the first and the last row.
        const lowest = -(dragIndex + 0.5) * rowHeight
        const highest = (rows.length - dragIndex - 0.5) * rowHeight
        dragOffset = Math.max(lowest, Math.min(highest, sceneY - dragStartY))
    }
    function endDrag() {
        if (dragIndex < 0)
            return
        const from = dragIndex
        const reported = dropReport
        dragIndex = -1
        dragOffset = 0
        drop(from, reported)
    }
    // A drop reported as (from, to), to counted before the row was taken out.
    function drop(from, to) {
        const target = from < to ? to - 1 : to
        const next = rows.slice()
        const moved = next.splice(from, 1)
        next.splice(target, 0, moved[0])
        rows = next
        reordered(from, target)
    }

    model: rows
    clip: true
    interactive: dragIndex < 0
    boundsBehavior: Flickable.StopAtBounds
    topMargin: padTop
    bottomMargin: padBottom
    ScrollBar.vertical: ScrollBar {}
}
