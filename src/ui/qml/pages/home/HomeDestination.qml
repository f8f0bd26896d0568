import QtQuick
import QtQuick.Templates as T
import Loomtide

// One destination of the drawer or the side panel: its icon and label in a rounded tile that is
// filled while selected.
T.AbstractButton {
    id: tile

    property int codePoint: 0
    property int selectedCodePoint: codePoint
    property string label
    property bool selected: false
    property color accent: Theme.onSecondaryContainer
    property bool errorTone: false

    readonly property color foreground: errorTone ? Theme.error
                                                  : selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant

    implicitHeight: 48
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: height / 2
        color: tile.errorTone ? Theme.errorContainer : tile.selected ? Theme.secondaryContainer : "transparent"
        opacity: tile.errorTone ? 0.55 : 1
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: tile.foreground
            opacity: tile.down ? 0.12 : tile.hovered ? 0.08 : tile.visualFocus ? 0.12 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Row {
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            codePoint: tile.selected ? tile.selectedCodePoint : tile.codePoint
            size: 24
            color: tile.foreground
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            width: tile.availableWidth - 36
            text: tile.label
            color: tile.foreground
            font.pixelSize: 14
            font.weight: tile.selected || tile.errorTone ? Font.DemiBold : Font.Medium
            // A long label (German "Zwischenablage" in bold) shrinks a little before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 11
            elide: Text.ElideRight
        }
    }

    FocusRing { radius: height / 2 }
}
