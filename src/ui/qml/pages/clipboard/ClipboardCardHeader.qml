import QtQuick
import QtQuick.Templates as T
import Loomtide

// The card's summary, centred between the expand arrow and a box as wide as the arrow's button.
// The whole row toggles the card; without content (disabled) it does nothing.
T.AbstractButton {
    id: header

    property string summary
    property bool expanded: false
    // The row was pressed: the card asks to expand or collapse.
    signal toggled()

    objectName: "clipboardCardHeader"
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 4
    implicitHeight: Math.max(48, summaryText.implicitHeight) + topPadding + bottomPadding
    Accessible.name: summaryText.text
    onClicked: header.toggled()

    background: Rectangle {
        radius: 16
        color: Theme.onSurface
        opacity: header.down ? 0.1 : header.hovered ? 0.05 : 0
    }

    contentItem: Item {
        implicitHeight: Math.max(48, summaryText.implicitHeight)
        Item {
            id: arrow
            objectName: "clipboardCardArrow"
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            AppIcon {
                anchors.centerIn: parent
                codePoint: header.expanded ? AppIcons.ExpandLess : AppIcons.ExpandMore
                size: 24
                color: Theme.onSurfaceVariant
                opacity: header.enabled ? 1 : 0.38
            }
            HoverHandler { id: arrowHover }
            AppToolTip {
                visible: arrowHover.hovered && arrow.Window.window !== null
                text: header.expanded ? I18n.catalog.home.showLess : I18n.catalog.home.showMore
            }
        }
        AppText {
            id: summaryText
            objectName: "clipboardCardSummary"
            anchors.left: arrow.right
            anchors.right: parent.right
            anchors.rightMargin: 48
            anchors.verticalCenter: parent.verticalCenter
            text: header.summary
            font: Theme.bodyLarge
            color: header.enabled ? Theme.onSurface
                                  : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    FocusRing { radius: 16 }
}
