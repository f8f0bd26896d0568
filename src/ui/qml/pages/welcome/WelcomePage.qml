import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Loomtide

// The welcome page: language selector and close button, title and subtitle, three slides with their
// dots, and a bottom button that leads from slide to slide and completes the flow. Opened again from
// the settings (fromSettings), completing only closes the page.
Item {
    id: page
    objectName: "welcomePage"

    property bool fromSettings: false
    readonly property alias controller: logic

    // The flow is complete: the gate lets the page go.
    signal completed()

    readonly property var insets: PageLayout.insetsFromWidth(width)
    readonly property real slideWidth: Math.max(1, logic.viewportFraction * width)
    readonly property real slideHeight: Math.ceil(Math.max(slide0.requiredHeight, slide1.requiredHeight,
                                                           slide2.requiredHeight))
    readonly property real buttonHeight: Math.max(48, Math.ceil(labelMetrics.height) + 32)
    readonly property real bottomPadding: 16
    readonly property color barColor: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                                              (Theme.dark ? 234 : 243) / 255)

    WelcomePageController {
        id: logic
        flow: WelcomeFlow
        fromSettings: page.fromSettings
        onCompleted: {
            page.completed()
            if (page.fromSettings) Navigator.popPage()
        }
        onAnimateTo: (target, alsoScroll) => pager.animateTo(target, alsoScroll)
    }

    // Each width may bring a new viewport fraction; a tiny change keeps the slides as they are.
    readonly property real fraction: logic.fractionFor(width)
    onFractionChanged: logic.updateViewportFraction(fraction)
    Component.onCompleted: logic.updateViewportFraction(fraction)

    FontMetrics {
        id: labelMetrics
        font.family: Theme.bodyLarge.family
        font.pixelSize: 22
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }
    PageBackground { anchors.fill: parent }

    // Wheel turns that the scroll view leaves (it cannot scroll) page the slides. It also keeps the
    // pointer's hover from the home page beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        onWheel: (wheel) => page.handleWheel(wheel)
    }

    function handleWheel(wheel) {
        const usePixels = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0
        const delta = usePixels ? wheel.pixelDelta : wheel.angleDelta
        wheel.accepted = logic.wheel(delta.x, delta.y, scroll.canScroll)
    }

    Flickable {
        id: scroll
        objectName: "welcomeScroll"
        anchors.fill: parent
        readonly property bool canScroll: contentHeight - height > 0
        readonly property real maxContentY: Math.max(0, contentHeight - height)
        contentWidth: width
        contentHeight: topBar.height + body.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: topBar
            objectName: "welcomeTopBar"
            width: scroll.width
            height: 56

            GradientHeader {
                anchors.fill: parent
                offsetY: -scroll.contentY
            }

            LanguageSelector {
                anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                roomWidth: topBar.width - 72
                onLanguageChosen: (tag) => logic.changeLanguage(tag)
            }

            HomeIconButton {
                objectName: "welcomeCloseButton"
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                codePoint: AppIcons.Close
                toolTip: I18n.catalog.common.close
                enabled: !logic.busy
                opacity: enabled ? 1 : 0.38
                onClicked: logic.finish()
            }
        }

        Item {
            id: body
            y: topBar.height
            width: scroll.width
            readonly property real reserved: page.buttonHeight + page.bottomPadding + 8
            readonly property real needed: title.height + subtitle.height + pager.height + dots.height
            height: Math.max(scroll.height - topBar.height, needed + reserved)
            // Spread evenly: the free space in equal gaps around the four parts.
            readonly property real gap: Math.max(0, (height - reserved - needed) / 5)

            Column {
                width: parent.width
                topPadding: body.gap
                spacing: body.gap

                Item {
                    id: title
                    width: parent.width
                    height: titleText.height + 8
                    AppText {
                        id: titleText
                        objectName: "welcomeTitle"
                        x: page.insets.leading + 24
                        width: parent.width - page.insets.leading - page.insets.trailing - 48
                        text: I18n.catalog.welcome.heading
                        font.family: Theme.bodyLarge.family
                        font.pixelSize: 36
                        font.weight: Font.Bold
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }

                Item {
                    id: subtitle
                    width: parent.width
                    height: subtitleText.height
                    AppText {
                        id: subtitleText
                        x: page.insets.leading + 24
                        width: parent.width - page.insets.leading - page.insets.trailing - 48
                        text: I18n.catalog.welcome.subheading
                        font: Theme.bodyLarge
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: Theme.relaxedLineHeight
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }

                Flickable {
                    id: pager
                    objectName: "welcomePager"
                    width: page.width
                    height: page.slideHeight
                    readonly property int count: logic.slideCount
                    readonly property real side: (width - page.slideWidth) / 2
                    readonly property bool mirrored: LayoutMirroring.enabled
                    property int dragStartPage: 0

                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    contentWidth: page.slideWidth * count
                    contentHeight: height
                    leftMargin: side
                    rightMargin: side
                    // Slides snap by their own animation, not by a free flick.
                    maximumFlickVelocity: 0
                    clip: false

                    // Where the content stands with a slide in the middle, and which slide stands there.
                    function offsetOf(index) {
                        const slot = mirrored ? count - 1 - index : index
                        return slot * page.slideWidth - side
                    }
                    function slideAt(x) {
                        const slot = Math.round((x + side) / page.slideWidth)
                        const index = mirrored ? count - 1 - slot : slot
                        return Math.max(0, Math.min(count - 1, index))
                    }
                    function animateTo(target, alsoScroll) {
                        snap.stop()
                        slideAnimation.to = offsetOf(target)
                        const scrollTo = scroll.maxContentY
                        scrollAnimation.to = scrollTo
                        scrollAnimation.enabled = alsoScroll && scroll.canScroll
                                                  && Math.abs(scroll.contentY - scrollTo) >= 1
                        pageAnimation.start()
                    }
                    // After a resize or a remade slide view the slide shown stays in the middle. Later,
                    // so it comes after the Flickable's own shift of a right-to-left resize.
                    function settle() { Qt.callLater(settleNow) }
                    function settleNow() {
                        if (pageAnimation.running || snap.running || dragging) return
                        contentX = offsetOf(logic.page)
                    }

                    onContentXChanged: {
                        if (moving || pageAnimation.running || snap.running) logic.page = slideAt(contentX)
                    }
                    onDragStarted: {
                        snap.stop()
                        dragStartPage = logic.page
                    }
                    onDragEnded: {
                        // A fifth of a slide is enough to turn to the next one.
                        const moved = (contentX - offsetOf(dragStartPage)) / page.slideWidth
                        let target = dragStartPage
                        if (Math.abs(moved) > 0.2)
                            target = dragStartPage + (moved > 0 ? 1 : -1) * (mirrored ? -1 : 1) * Math.max(1, Math.round(Math.abs(moved)))
                        target = Math.max(0, Math.min(count - 1, target))
                        snap.to = offsetOf(target)
                        snap.start()
                    }
                    Component.onCompleted: {
                        contentX = offsetOf(logic.page)
                        logic.pagerAttached = true
                    }
                    Component.onDestruction: logic.pagerAttached = false
                    onSideChanged: settle()
                    onWidthChanged: settle()
                    Connections {
                        target: logic
                        function onViewportFractionChanged() { pager.settle() }
                    }

                    NumberAnimation {
                        id: snap
                        target: pager
                        property: "contentX"
                        duration: 300
                        easing.type: Easing.OutCubic
                    }

                    ParallelAnimation {
                        id: pageAnimation
                        onRunningChanged: if (!running) logic.pageAnimationFinished()
                        NumberAnimation {
                            id: slideAnimation
                            target: pager
                            property: "contentX"
                            duration: logic.pageMillis
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
                        }
                        NumberAnimation {
                            id: scrollAnimation
                            property bool enabled: false
                            target: enabled ? scroll : null
                            property: "contentY"
                            duration: logic.pageMillis
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
                        }
                    }

                    // Placed by hand: the first slide stands at the start, right in right-to-left layouts.
                    Item {
                        width: pager.contentWidth
                        height: pager.height
                        WelcomeSlideCard {
                            id: slide0
                            objectName: "welcomeSlide0"
                            x: pager.offsetOf(0) + pager.side
                            width: page.slideWidth
                            height: pager.height
                            codePoint: AppIcons.ContentPasteGoOutlined
                            title: I18n.catalog.welcome.slides.copyPaste.title
                            text: I18n.catalog.welcome.slides.copyPaste.body
                        }
                        WelcomeSlideCard {
                            id: slide1
                            objectName: "welcomeSlide1"
                            x: pager.offsetOf(1) + pager.side
                            width: page.slideWidth
                            height: pager.height
                            codePoint: AppIcons.VerifiedUserOutlined
                            title: I18n.catalog.welcome.slides.pairing.title
                            text: I18n.catalog.welcome.slides.pairing.body
                        }
                        WelcomeSlideCard {
                            id: slide2
                            objectName: "welcomeSlide2"
                            x: pager.offsetOf(2) + pager.side
                            width: page.slideWidth
                            height: pager.height
                            codePoint: AppIcons.History
                            title: I18n.catalog.welcome.slides.history.title
                            text: I18n.catalog.welcome.slides.history.body
                        }
                    }

                    // The mouse over the slides: wheel turns page them before anything else sees them.
                    MouseArea {
                        objectName: "welcomePagerWheel"
                        x: pager.contentX
                        width: pager.width
                        height: pager.height
                        acceptedButtons: Qt.NoButton
                        hoverEnabled: true
                        onContainsMouseChanged: logic.hoveringPager = containsMouse
                        onWheel: (wheel) => page.handleWheel(wheel)
                    }
                }

                Row {
                    id: dots
                    objectName: "welcomeDots"
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 8
                    Repeater {
                        model: logic.slideCount
                        Item {
                            required property int index
                            readonly property bool current: index === logic.page
                            width: dot.width + 8
                            height: 8
                            Rectangle {
                                id: dot
                                x: 4
                                width: parent.current ? 24 : 8
                                height: 8
                                radius: 4
                                color: parent.current ? Theme.primary
                                                      : Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g,
                                                                Theme.onSurfaceVariant.b, 0.28)
                                Behavior on width { NumberAnimation { duration: 250 } }
                                Behavior on color { ColorAnimation { duration: 250 } }
                            }
                        }
                    }
                }
            }
        }
    }

    WelcomeBottomBar {
        objectName: "welcomeBottomBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        insets: page.insets
        barColor: page.barColor
        isLast: logic.isLast
        busy: logic.busy
        buttonHeight: page.buttonHeight
        bottomPadding: page.bottomPadding
        onPressed: logic.next()
    }
}
