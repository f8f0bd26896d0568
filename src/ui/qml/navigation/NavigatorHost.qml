import QtQuick
import QtQuick.Controls
import Loomtide

// Shows the navigator's stack in the order of its routes: pages in a StackView, dialogs and sheets
// as popups above them, and a page opened while a popup is shown as a popup of its own above that
// one. Escape closes the top route; a page that slid in can be dragged back from the leading edge.
FocusScope {
    id: host

    // The transition of the route that comes in or goes out; each page leaves the way it came.
    property string activeTransition: "none"
    readonly property alias stack: stack
    readonly property real direction: LayoutMirroring.enabled ? -1 : 1
    // Route id → the popup that shows it (dialogs, sheets and the pages above them).
    property var popups: ({})
    property int popupCount: 0
    // Route ids of the popup pages in their transition.
    property var movingPopups: ({})
    property int movingPopupCount: 0
    // Pages pushed while a page is dragged back: the stack takes them once the drag has settled, so
    // closing the dragged page takes nothing else off the screen.
    property var heldPages: []
    // How far the top page has been dragged back (0..1).
    property real backProgress: 0
    readonly property bool dragging: backDrag.dragging || settle.running
    readonly property bool busy: stack.busy || dragging || movingPopupCount > 0

    Keys.onEscapePressed: (event) => { event.accepted = Navigator.back() }

    function indexOfRoute(routeId) {
        for (let i = 0; i < stack.depth; ++i) {
            const item = stack.get(i, StackView.DontLoad)
            if (item && item.routeId === routeId)
                return i
        }
        return -1
    }

    // What a page looks like at rest; an immediate pop can reveal one left mid-transition.
    function resetLook(item) {
        if (!item)
            return
        item.x = 0
        item.opacity = 1
        item.scale = 1
        item.dim = 0
    }

    function pushPage(route) {
        // Over a dialog or sheet: above it, where the page stack cannot reach.
        if (popupCount > 0) {
            openPopup(route)
            return
        }
        if (dragging) {
            heldPages.push(route)
            return
        }
        showPage(route)
    }

    function showPage(route) {
        activeTransition = route.transition
        stack.push(pageRoute, { route: route },
                   route.transition === "none" ? StackView.Immediate : StackView.PushTransition)
    }

    function openPopup(route) {
        const kind = route.kind === "dialog" ? dialogRoute : route.kind === "sheet" ? sheetRoute : overlayPageRoute
        // Made as the host's own: the navigator closes every other popup when a route opens.
        const popup = kind.createObject(host, { route: route, host: host })
        popups[route.id] = popup
        popupCount = Object.keys(popups).length
        popup.open()
    }

    function closePopup(routeId, animated) {
        const popup = popups[routeId]
        if (!popup)
            return
        delete popups[routeId]
        popupCount = Object.keys(popups).length
        popup.closedByNavigator = true
        if (!animated)
            popup.exit = null
        popup.close()
    }

    function popupMoving(routeId, moving) {
        if (moving)
            movingPopups[routeId] = true
        else
            delete movingPopups[routeId]
        movingPopupCount = Object.keys(movingPopups).length
    }

    // The popup of the newest route still shown: the top one.
    function topPopup() {
        let top = null
        for (const id of Object.keys(popups)) {
            if (top === null || Number(id) > top.routeId)
                top = popups[id]
        }
        return top
    }

    // A popup closed by the user (Escape, the barrier, a drag): its route completes with nothing.
    function popupClosed(popup) {
        popupMoving(popup.routeId, false)
        if (!popup.closedByNavigator) {
            delete popups[popup.routeId]
            popupCount = Object.keys(popups).length
            Navigator.dismissed(popup.routeId)
        }
        // The keys go to the route now on top.
        const top = topPopup()
        if (top)
            top.forceActiveFocus()
        else
            stack.forceActiveFocus()
    }

    function showHeldPages() {
        const held = heldPages
        heldPages = []
        for (const route of held)
            showPage(route)
    }

    function popRoutes(routes, animated) {
        const pages = []
        for (const route of routes) {
            const heldAt = heldPages.findIndex((held) => held.id === route.id)
            if (heldAt >= 0)
                heldPages.splice(heldAt, 1)
            else if (popups[route.id] !== undefined)
                closePopup(route.id, animated)
            else if (route.kind === "page")
                pages.push(route)
        }
        if (pages.length === 0)
            return
        const index = indexOfRoute(pages[pages.length - 1].id)
        if (index <= 0)
            return
        const below = stack.get(index - 1)
        const top = pages[0]
        const immediate = !animated || top.transition === "none"
        activeTransition = top.transition
        stack.pop(below, immediate ? StackView.Immediate : StackView.PopTransition)
        if (immediate)
            resetLook(below)
        stack.forceActiveFocus()
    }

    Connections {
        target: Navigator
        function onRoutePushed(route) {
            if (route.kind === "page")
                host.pushPage(route)
            else
                host.openPopup(route)
        }
        function onRoutesPopped(routes, animated) { host.popRoutes(routes, animated) }
        function onStackReplaced(route) {
            for (const id of Object.keys(host.popups))
                host.closePopup(Number(id), false)
            host.heldPages = []
            host.activeTransition = "none"
            stack.clear(StackView.Immediate)
            stack.push(pageRoute, { route: route }, StackView.Immediate)
            stack.forceActiveFocus()
        }
    }

    Component.onCompleted: {
        const start = Navigator.attachHost(host)
        stack.push(pageRoute, { route: start }, StackView.Immediate)
    }

    Component {
        id: pageRoute
        PageRoute {}
    }
    Component {
        id: dialogRoute
        DialogRoute {}
    }
    Component {
        id: sheetRoute
        SheetRoute {}
    }
    Component {
        id: overlayPageRoute
        OverlayPageRoute {}
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        focus: true

        pushEnter: host.activeTransition === "fade" ? fadePushEnter
                 : host.activeTransition === "slide" ? slidePushEnter : standardPushEnter
        pushExit: host.activeTransition === "fade" ? fadePushExit
                : host.activeTransition === "slide" ? slidePushExit : standardPushExit
        popEnter: host.activeTransition === "fade" ? fadePopEnter
                : host.activeTransition === "slide" ? slidePopEnter : standardPopEnter
        popExit: host.activeTransition === "fade" ? fadePopExit
               : host.activeTransition === "slide" ? slidePopExit : standardPopExit
    }

    // Fade: 300 ms in over the page below, 300 ms out.
    Transition {
        id: fadePushEnter
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
    }
    Transition {
        id: fadePushExit
        PauseAnimation { duration: 300 }
    }
    Transition {
        id: fadePopEnter
    }
    Transition {
        id: fadePopExit
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300 }
    }

    // Standard: the new page zooms and fades in while the old one grows a little; back the same way.
    Transition {
        id: standardPushEnter
        NumberAnimation { property: "scale"; from: 0.85; to: 1; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    Transition {
        id: standardPushExit
        NumberAnimation { property: "scale"; from: 1; to: 1.05; duration: 300; easing.type: Easing.OutCubic }
    }
    Transition {
        id: standardPopEnter
        NumberAnimation { property: "scale"; from: 1.05; to: 1; duration: 300; easing.type: Easing.OutCubic }
    }
    Transition {
        id: standardPopExit
        NumberAnimation { property: "scale"; from: 1; to: 0.9; duration: 300; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 }
    }

    // Slide: in from the trailing edge over the page below, which moves a third aside and dims.
    Transition {
        id: slidePushEnter
        NumberAnimation { property: "x"; from: host.direction * host.width; to: 0; duration: 400; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slidePushExit
        NumberAnimation { property: "x"; from: 0; to: -host.direction * host.width / 3; duration: 400; easing.type: Easing.OutCubic }
        NumberAnimation { property: "dim"; from: 0; to: 1; duration: 400; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slidePopEnter
        NumberAnimation { property: "x"; from: -host.direction * host.width / 3; to: 0; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { property: "dim"; from: 1; to: 0; duration: 350; easing.type: Easing.OutCubic }
    }
    Transition {
        id: slidePopExit
        NumberAnimation { property: "x"; from: 0; to: host.direction * host.width; duration: 350; easing.type: Easing.OutCubic }
    }

    // Dragging a slid-in page back: the page follows the pointer and the page below comes back
    // into view; past half the width (or a quick flick) the page closes with nothing.
    onBackProgressChanged: {
        const top = backDrag.topItem
        const below = backDrag.belowItem
        if (top)
            top.x = direction * backProgress * width
        if (below) {
            below.x = -direction * width / 3 * (1 - backProgress)
            below.dim = 1 - backProgress
        }
    }

    NumberAnimation {
        id: settle
        target: host
        property: "backProgress"
        duration: 200
        easing.type: Easing.OutCubic
        property bool closes: false
        onFinished: {
            const top = backDrag.topItem
            const below = backDrag.belowItem
            backDrag.topItem = null
            backDrag.belowItem = null
            host.backProgress = 0
            if (closes && top) {
                Navigator.dismissed(top.routeId)
            } else {
                host.resetLook(top)
                if (below) {
                    host.resetLook(below)
                    below.visible = false
                }
            }
            host.showHeldPages()
        }
    }

    MouseArea {
        id: backDrag
        objectName: "backDragArea"
        // Where a drag back starts.
        readonly property real edgeWidth: 20
        // Past this speed towards the trailing edge (one window width a second), a short drag
        // still closes the page.
        readonly property real flingSpeed: host.width
        property bool dragging: false
        property real startX: 0
        property real lastX: 0
        property real lastTime: 0
        property real speed: 0
        property Item topItem: null
        property Item belowItem: null

        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: edgeWidth
        z: 10
        preventStealing: true
        enabled: Navigator.depth > 1 && Navigator.topKind === "page" && host.popupCount === 0 && stack.depth > 1 && !stack.busy
                 && !settle.running && stack.currentItem !== null && stack.currentItem.transition === "slide"

        function hostX(mouse) { return mapToItem(host, mouse.x, mouse.y).x }

        onPressed: (mouse) => {
            startX = lastX = hostX(mouse)
            lastTime = Date.now()
            speed = 0
            dragging = false
        }
        onPositionChanged: (mouse) => {
            const x = hostX(mouse)
            const now = Date.now()
            if (now - lastTime >= 10) {
                speed = (x - lastX) * host.direction * 1000 / (now - lastTime)
                lastX = x
                lastTime = now
            }
            const distance = (x - startX) * host.direction
            if (!dragging && distance > Qt.styleHints.startDragDistance) {
                dragging = true
                topItem = stack.currentItem
                belowItem = stack.get(stack.depth - 2)
                belowItem.visible = true
            }
            if (dragging)
                host.backProgress = Math.max(0, Math.min(1, distance / host.width))
        }
        onReleased: finish()
        onCanceled: finish()

        function finish() {
            if (!dragging)
                return
            dragging = false
            settle.closes = host.backProgress > 0.5 || speed > flingSpeed
            settle.to = settle.closes ? 1 : 0
            settle.start()
        }
    }
}
