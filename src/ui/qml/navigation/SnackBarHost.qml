import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Loomtide

// The snack bar along the bottom edge of the window, full width, above the pages. A new bar takes
// the place of the one shown at once, without its closing animation; a bar ends when its time is
// up, by its close icon, its action or a swipe down.
Item {
    id: host

    // What is on screen: a copy, so that an ended bar can finish its closing animation.
    property int serial: -1
    property string message
    property int icon: 0
    property string backgroundRole
    property string foregroundRole
    property string actionLabel
    property bool showCloseIcon: false
    // 0 below the window .. 1 fully up.
    property real shown: 0
    // How far the bar has been swiped down.
    property real dragOffset: 0
    // How many bars left with their closing animation.
    property int closingAnimations: 0
    readonly property bool closing: exitAnimation.running
    readonly property color background: backgroundRole !== "" ? Theme[backgroundRole] : Theme.inverseSurface
    readonly property color foreground: foregroundRole !== "" ? Theme[foregroundRole] : Theme.onInverseSurface

    visible: serial >= 0
    height: bar.height

    function take(serial) {
        enterAnimation.stop()
        exitAnimation.stop()
        swipeAnimation.stop()
        springBack.stop()
        host.serial = serial
        message = SnackBarMessenger.message
        icon = SnackBarMessenger.icon
        backgroundRole = SnackBarMessenger.backgroundRole
        foregroundRole = SnackBarMessenger.foregroundRole
        actionLabel = SnackBarMessenger.actionLabel
        showCloseIcon = SnackBarMessenger.showCloseIcon
        dragOffset = 0
        shown = 0
        enterAnimation.start()
    }

    function clear() {
        serial = -1
        shown = 0
        dragOffset = 0
    }

    Connections {
        target: SnackBarMessenger
        function onBarShown(serial, replacing) { host.take(serial) }
        function onBarEnded(serial, animated) {
            if (serial !== host.serial)
                return
            enterAnimation.stop()
            if (animated) {
                host.closingAnimations++
                exitAnimation.start()
            } else {
                host.clear()
            }
        }
    }

    NumberAnimation {
        id: enterAnimation
        target: host
        property: "shown"
        to: 1
        duration: 250
        easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: exitAnimation
        NumberAnimation { target: host; property: "shown"; to: 0; duration: 250; easing.type: Easing.InCubic }
        ScriptAction { script: host.clear() }
    }

    SequentialAnimation {
        id: swipeAnimation
        NumberAnimation { target: host; property: "dragOffset"; to: bar.height; duration: 150; easing.type: Easing.OutCubic }
        ScriptAction {
            script: {
                const serial = host.serial
                host.clear()
                SnackBarMessenger.swipedAway(serial)
            }
        }
    }

    NumberAnimation {
        id: springBack
        target: host
        property: "dragOffset"
        to: 0
        duration: 200
        easing.type: Easing.OutCubic
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        width: parent.width
        height: Math.max(48, row.implicitHeight)
        y: (1 - host.shown) * height + host.dragOffset
        color: host.background
        clip: true

        // Swipe down to dismiss: presses that no button takes drag the bar.
        MouseArea {
            id: swipeArea
            objectName: "snackBarSwipeArea"
            // Past 40 % of the height, or this speed (px/s) downwards, the swipe dismisses the bar.
            readonly property real flingSpeed: 700
            property real startY: 0
            property real lastY: 0
            property real lastTime: 0
            property real speed: 0
            anchors.fill: parent
            preventStealing: true

            function windowY(mouse) { return mapToItem(null, mouse.x, mouse.y).y }

            onPressed: (mouse) => {
                startY = lastY = windowY(mouse)
                lastTime = Date.now()
                speed = 0
            }
            onPositionChanged: (mouse) => {
                const y = windowY(mouse)
                const now = Date.now()
                if (now - lastTime >= 10) {
                    speed = (y - lastY) * 1000 / (now - lastTime)
                    lastY = y
                    lastTime = now
                }
                host.dragOffset = Math.max(0, y - startY)
            }
            onReleased: finish()
            onCanceled: finish()

            function finish() {
                if (host.dragOffset > bar.height * 0.4 || (host.dragOffset > 0 && speed > flingSpeed))
                    swipeAnimation.start()
                else if (host.dragOffset > 0)
                    springBack.start()
            }
        }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: host.showCloseIcon || host.actionLabel !== "" ? 4 : 16
            spacing: 0

            AppIcon {
                objectName: "snackBarIcon"
                codePoint: host.icon
                color: host.foreground
                Layout.alignment: Qt.AlignVCenter
            }

            AppText {
                id: messageText
                objectName: "snackBarMessage"
                // In the interface's direction, and at its start edge (an explicit alignment mirrors),
                // whatever script the message or a name in it starts with.
                text: TextKit.inLayoutDirection(host.message, I18n.layoutDirection)
                horizontalAlignment: Text.AlignLeft
                color: host.foreground
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                Layout.alignment: Qt.AlignVCenter
            }

            AbstractButton {
                id: actionButton
                objectName: "snackBarAction"
                visible: host.actionLabel !== ""
                Accessible.name: host.actionLabel
                focusPolicy: Qt.TabFocus
                leftPadding: 12
                rightPadding: 12
                implicitHeight: 40
                implicitWidth: actionText.implicitWidth + leftPadding + rightPadding
                Layout.leftMargin: 8
                Layout.alignment: Qt.AlignVCenter
                contentItem: AppText {
                    id: actionText
                    objectName: "snackBarActionLabel"
                    text: host.actionLabel
                    color: host.foregroundRole !== "" ? host.foreground : Theme.inversePrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: height / 2
                    color: actionText.color
                    opacity: actionButton.pressed ? 0.1 : actionButton.hovered ? 0.08 : 0
                }
                onClicked: SnackBarMessenger.actionPressed()

                FocusRing { radius: height / 2 }
            }

            AbstractButton {
                id: closeButton
                objectName: "snackBarClose"
                visible: host.showCloseIcon
                focusPolicy: Qt.TabFocus
                implicitWidth: 48
                implicitHeight: 48
                Layout.alignment: Qt.AlignVCenter
                contentItem: AppIcon {
                    codePoint: AppIcons.Close
                    color: host.foregroundRole !== "" ? host.foreground : Theme.onInverseSurface
                }
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    radius: 20
                    color: closeButton.contentItem.color
                    opacity: closeButton.pressed ? 0.1 : closeButton.hovered ? 0.08 : 0
                }
                onClicked: SnackBarMessenger.closePressed()

                FocusRing { radius: width / 2 }
            }
        }
    }
}
