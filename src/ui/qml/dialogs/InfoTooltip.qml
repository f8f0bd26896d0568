import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Loomtide

// An information icon that explains a setting: hover, or a tap, shows the text below it (above
// when there is no room below); a tap closes it.
Item {
    id: info

    property string text
    property real iconSize: 20

    readonly property alias toolTip: tip

    implicitWidth: iconSize
    implicitHeight: iconSize

    DialogStyle {
        id: style
        dark: info.Material.theme === Material.Dark
    }

    AppIcon {
        anchors.fill: parent
        codePoint: AppIcons.InfoOutline
        size: info.iconSize
        color: style.contentSurfaceVariant
    }

    HoverHandler {
        onHoveredChanged: tip.visible = hovered
    }

    // A tap, or Space or Enter from the keyboard, shows and hides the text.
    KeyTarget {
        objectName: "infoKey"
        anchors.fill: parent
        radius: width / 2
        onClicked: tip.visible = !tip.visible
    }

    AppToolTip {
        id: tip
        objectName: "infoToolTip"
        text: info.text
        delay: 0
        // 30 px between the icon and the tip; below it when the window has room.
        readonly property real below: info.height + 30
        readonly property bool roomBelow: {
            const w = info.Window.window
            if (!w) return true
            return info.mapToItem(null, 0, below).y + implicitHeight <= w.height
        }
        y: roomBelow ? below : -implicitHeight - 30
        padding: 10
        leftPadding: 10
        rightPadding: 10
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside | T.Popup.CloseOnReleaseInside
        contentItem: AppText {
            text: tip.text
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: style.contentInverseSurface
        }
        background: Rectangle {
            radius: 4
            color: style.inverseSurface
        }
    }
}
