import QtQuick
import Loomtide

// The card's action row: the compact preview (while collapsed; a tap expands the card), the
// primary action (add, crop or edit) and clear, aligned to the end.
Item {
    id: actions

    property ClipboardCardModel model: null
    property bool expanded: false
    readonly property bool hasContent: model !== null && model.hasContent
    property color mutedText: Theme.onSurfaceVariant

    objectName: "clipboardCardActions"
    height: actionRow.implicitHeight + 4 + 8

    MouseArea {
        objectName: "clipboardCardActionsTap"
        anchors.fill: parent
        enabled: !actions.expanded && actions.hasContent
        onClicked: actions.model.setExpanded(true)
    }

    Row {
        id: actionRow
        y: 4
        x: 16
        width: parent.width - 16 - 8

        Item {
            width: actionRow.width - primaryButton.width - clearButton.width
            height: Math.max(32, primaryButton.height)
            Loader {
                objectName: "clipboardCompactPreview"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                active: !actions.expanded && actions.hasContent
                sourceComponent: actions.model && actions.model.hasFiles ? filesNotice
                                 : actions.model && actions.model.hasImage ? thumbnail : compactText
            }
        }

        AppButton {
            id: primaryButton
            objectName: "clipboardCardPrimary"
            anchors.verticalCenter: parent.verticalCenter
            filled: false
            iconCodePoint: actions.model ? actions.model.primaryIcon : AppIcons.Add
            enabled: actions.model !== null && actions.model.primaryEnabled
            text: {
                switch (actions.model ? actions.model.primaryAction : ClipboardCardModel.Add) {
                case ClipboardCardModel.Crop: return I18n.catalog.common.crop
                case ClipboardCardModel.Edit:
                case ClipboardCardModel.EditUnavailable: return I18n.catalog.common.edit
                }
                return I18n.catalog.common.add
            }
            onClicked: actions.model.primary()
        }

        AppButton {
            id: clearButton
            objectName: "clipboardCardClear"
            anchors.verticalCenter: parent.verticalCenter
            filled: false
            fillColor: Theme.error
            iconCodePoint: AppIcons.Clear
            enabled: actions.hasContent
            text: I18n.catalog.common.clear
            onClicked: actions.model.clear()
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
            color: actions.mutedText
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
                model: actions.model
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
                text: actions.model ? actions.model.textPreview : ""
                maxLines: 3
                font.family: Theme.bodyMedium.family
                font.pixelSize: 10
                font.weight: Font.Normal
                color: actions.mutedText
            }
        }
    }
}
