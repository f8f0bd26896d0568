import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A vertical list whose rows are dragged into a new order. It keeps a working copy of the items:
// a drop changes the copy at once and reports (old index, adjusted new index); a different items
// list replaces the copy. Rows call beginDrag, dragTo and endDrag from their drag handles. A pointer
// held near the top or bottom edge scrolls the list, so a row reaches any place in one drag.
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

    // The row being dragged (-1: none) and how far it has moved in the list, scrolling included.
    property int dragIndex: -1
    property real dragOffset: 0
    property real dragStartY: 0
    property real dragStartContentY: 0
    // Where the pointer is now (scene coordinates).
    property real dragPointerY: 0
    // The row that carries the raised surface: the dragged one, then the one where it landed until
    // the surface has settled. liftProgress is the drag animation (0 resting, 1 lifted).
    property int liftIndex: -1
    property real liftProgress: dragIndex >= 0 ? 1 : 0
    Behavior on liftProgress {
        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }
    onLiftProgressChanged: if (liftProgress === 0 && dragIndex < 0) liftIndex = -1
    // Pixels per frame the list scrolls by itself while the pointer is held near an edge.
    readonly property real autoScrollStep: dragIndex < 0 ? 0 : ReorderRules.autoScrollStep(mapFromItem(null, 0, dragPointerY).y, height)
    // While dragging, where the row would land (as it will be reported, before the row was taken out).
    readonly property int dropReport: dragIndex < 0 ? -1 : reportFor(dragIndex, dragOffset)
    readonly property int dropTarget: dragIndex < 0 ? -1 : ReorderRules.reorderTarget(dragIndex, dropReport)

    // old index, adjusted new index
    signal reordered(int from, int to)

    function sameItems(a, b) {
        return JSON.stringify(a) === JSON.stringify(b)
    }
    onItemsChanged: if (!sameItems(items, rows)) showRows(items.slice())
    Component.onCompleted: showRows(items.slice())
    // The view makes the rows of a new list at once but places them only in its next layout pass,
    // before the next frame; until then it holds them back from drawing and from the pointer, and
    // a press on a handle falls through to the list, which scrolls. Placed at once, they take it.
    function showRows(next) {
        rows = next
        forceLayout()
    }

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
        dragStartY = sceneY
        dragStartContentY = contentY
        dragPointerY = sceneY
        dragOffset = 0
        dragIndex = index
        liftIndex = index
    }
    function dragTo(sceneY) {
        dragPointerY = sceneY
        followPointer()
    }
    function followPointer() {
        if (dragIndex < 0)
            return
        // Up to half a row past the first and the last row.
        const lowest = -(dragIndex + 0.5) * rowHeight
        const highest = (rows.length - dragIndex - 0.5) * rowHeight
        const moved = dragPointerY - dragStartY + contentY - dragStartContentY
        dragOffset = Math.max(lowest, Math.min(highest, moved))
    }
    onContentYChanged: followPointer()
    function endDrag() {
        if (dragIndex < 0)
            return
        const from = dragIndex
        const reported = dropReport
        // The surface settles on the row where it landed (at once when it had not risen yet).
        liftIndex = liftProgress > 0 ? ReorderRules.reorderTarget(from, reported) : -1
        dragIndex = -1
        dragOffset = 0
        drop(from, reported)
    }
    // A drop reported as (from, to), to counted before the row was taken out.
    function drop(from, to) {
        const target = ReorderRules.reorderTarget(from, to)
        const next = rows.slice()
        const moved = next.splice(from, 1)
        next.splice(target, 0, moved[0])
        // A new model puts the view back at its top: keep it where the row was dropped.
        const y = contentY
        showRows(next)
        contentY = y
        reordered(from, target)
    }

    Timer {
        interval: 16
        repeat: true
        running: list.autoScrollStep !== 0
        onTriggered: {
            const top = list.originY - list.topMargin
            const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
            list.contentY = Math.max(top, Math.min(bottom, list.contentY + list.autoScrollStep))
        }
    }

    model: rows
    clip: true
    interactive: dragIndex < 0
    // While dragging every row stays built: the dragged one holds the pointer even when the list
    // scrolls its place far out of view.
    cacheBuffer: dragIndex >= 0 ? Math.max(320, contentHeight) : 320
    boundsBehavior: Flickable.StopAtBounds
    topMargin: padTop
    bottomMargin: padBottom
    ScrollBar.vertical: ScrollBar {}
}
