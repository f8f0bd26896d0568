import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Loomtide

// The card of this device's clipboard: a summary that expands the card, the full preview (text,
// image or the files notice) and a row with the compact preview and the actions. Everything it
// shows and does comes from its model.
Item {
    id: card

    property ClipboardCardModel model: null

    readonly property bool hasContent: model !== null && model.hasContent
    readonly property bool expanded: model !== null && model.expanded
    readonly property color mutedText: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.5)

    implicitWidth: 400
    implicitHeight: frame.height + 8 + 12

    ClipboardCardShadow {
        anchors.fill: frame
        radius: frame.radius
        offsetY: 2
        blur: 8
        color: Qt.rgba(0, 0, 0, Theme.dark ? 138 / 255 : 31 / 255)
    }

    Rectangle {
        id: frame
        objectName: "clipboardCardFrame"
        x: 16
        y: 8
        width: card.width - 32
        height: column.implicitHeight
        radius: 16
        color: Theme.surface
        border.width: 2
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b,
                              Theme.dark ? 0.45 : 0.55)
        clip: true

        Column {
            id: column
            width: parent.width

            // Header: the summary, centred between the arrow and a box as wide as the arrow's button.
            T.AbstractButton {
                id: header
                objectName: "clipboardCardHeader"
                width: parent.width
                enabled: card.hasContent
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                padding: 4
                implicitHeight: Math.max(48, summary.implicitHeight) + topPadding + bottomPadding
                Accessible.name: summary.text
                onClicked: card.model.setExpanded(!card.expanded)

                background: Rectangle {
                    radius: 16
                    color: Theme.onSurface
                    opacity: header.down ? 0.1 : header.hovered ? 0.05 : 0
                }

                contentItem: Item {
                    implicitHeight: Math.max(48, summary.implicitHeight)
                    Item {
                        id: arrow
                        objectName: "clipboardCardArrow"
                        width: 48
                        height: 48
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        AppIcon {
                            anchors.centerIn: parent
                            codePoint: card.expanded ? AppIcons.ExpandLess : AppIcons.ExpandMore
                            size: 24
                            color: Theme.onSurfaceVariant
                            opacity: card.hasContent ? 1 : 0.38
                        }
                        HoverHandler { id: arrowHover }
                        AppToolTip {
                            visible: arrowHover.hovered
                            text: card.expanded ? I18n.catalog.home.showLess : I18n.catalog.home.showMore
                        }
                    }
                    AppText {
                        id: summary
                        objectName: "clipboardCardSummary"
                        anchors.left: arrow.right
                        anchors.right: parent.right
                        anchors.rightMargin: 48
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.model ? card.model.summary : ""
                        font: Theme.bodyLarge
                        color: card.hasContent ? Theme.onSurface
                                               : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                FocusRing { radius: 16 }
            }

            // The full preview: grows to 180 px while expanded, clipped as it moves.
            Item {
                id: preview
                objectName: "clipboardCardPreview"
                width: parent.width
                height: card.expanded ? 180 : 0
                clip: true
                Behavior on height {
                    NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
                }

                Loader {
                    id: previewLoader
                    width: parent.width
                    height: 180
                    // Kept while it closes, so the content slides away with it.
                    active: preview.height > 0 && card.hasContent
                    sourceComponent: card.model && card.model.hasFiles ? filesPreview
                                     : card.model && card.model.hasImage ? imagePreview : textPreview
                }
            }

            // The action row.
            Item {
                id: actions
                objectName: "clipboardCardActions"
                width: parent.width
                height: actionRow.implicitHeight + 4 + 8

                MouseArea {
                    objectName: "clipboardCardActionsTap"
                    anchors.fill: parent
                    enabled: !card.expanded && card.hasContent
                    onClicked: card.model.setExpanded(true)
                }

                Row {
                    id: actionRow
                    y: 4
                    x: 16
                    width: parent.width - 16 - 8

                    Item {
                        id: compact
                        width: actionRow.width - primaryButton.width - clearButton.width
                        height: Math.max(32, primaryButton.height)
                        Loader {
                            objectName: "clipboardCompactPreview"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            height: 32
                            active: !card.expanded && card.hasContent
                            sourceComponent: card.model && card.model.hasFiles ? filesNotice
                                             : card.model && card.model.hasImage ? thumbnail : compactText
                        }
                    }

                    AppButton {
                        id: primaryButton
                        objectName: "clipboardCardPrimary"
                        anchors.verticalCenter: parent.verticalCenter
                        filled: false
                        iconCodePoint: card.model ? card.model.primaryIcon : AppIcons.Add
                        enabled: card.model !== null && card.model.primaryEnabled
                        text: {
                            switch (card.model ? card.model.primaryAction : ClipboardCardModel.Add) {
                            case ClipboardCardModel.Crop: return I18n.catalog.common.crop
                            case ClipboardCardModel.Edit:
                            case ClipboardCardModel.EditUnavailable: return I18n.catalog.common.edit
                            }
                            return I18n.catalog.common.add
                        }
                        onClicked: card.model.primary()
                    }

                    AppButton {
                        id: clearButton
                        objectName: "clipboardCardClear"
                        anchors.verticalCenter: parent.verticalCenter
                        filled: false
                        fillColor: Theme.error
                        iconCodePoint: AppIcons.Clear
                        enabled: card.hasContent
                        text: I18n.catalog.common.clear
                        onClicked: card.model.clear()
                    }
                }
            }
        }
    }

    Component {
        id: filesNotice
        AppText {
            objectName: "clipboardCompactFiles"
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            text: I18n.catalog.home.notSupportedYet
            font.family: Theme.bodySmall.family
            font.pixelSize: 10
            color: card.mutedText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Component {
        id: thumbnail
        Item {
            ClipboardImagePreview {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                model: card.model
            }
        }
    }
    Component {
        id: compactText
        Item {
            LineLimitedText {
                objectName: "clipboardCompactText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                maximumWidth: parent.width - 8
                width: Math.min(implicitWidth, parent.width - 8)
                text: card.model ? card.model.textPreview : ""
                maxLines: 3
                font.family: Theme.bodyMedium.family
                font.pixelSize: 10
                font.weight: Font.Normal
                color: card.mutedText
            }
        }
    }

    Component {
        id: filesPreview
        AppText {
            objectName: "clipboardPreviewFiles"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: I18n.catalog.home.notSupportedYet
            font: Theme.bodySmall
            color: card.mutedText
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: imagePreview
        Item {
            BusyIndicator {
                objectName: "clipboardPreviewBusy"
                anchors.centerIn: parent
                width: 40
                height: 40
                visible: card.model !== null && card.model.busy
                running: visible
            }
            ClipboardImageView {
                anchors.fill: parent
                visible: !(card.model !== null && card.model.busy)
                model: card.model
            }
        }
    }
    Component {
        id: textPreview
        ClipboardTextView {
            objectName: "clipboardTextView"
            clipboardText: card.model ? card.model.textPreview : ""
            onEditRequested: card.model.editText()
        }
    }
}
