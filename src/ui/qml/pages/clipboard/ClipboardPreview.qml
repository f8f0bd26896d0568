import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The card's full preview, 180 px high: the text (a tap edits it), the image (busy while it is being
// worked on; a tap crops it) or the notice that files are not supported.
Item {
    id: preview

    property ClipboardCardModel model: null
    property color mutedText: Theme.onSurfaceVariant

    height: 180

    Loader {
        anchors.fill: parent
        sourceComponent: preview.model && preview.model.hasFiles ? filesPreview
                         : preview.model && preview.model.hasImage ? imagePreview : textPreview
    }

    Component {
        id: filesPreview
        AppText {
            objectName: "clipboardPreviewFiles"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: I18n.catalog.home.notSupportedYet
            font: Theme.bodySmall
            color: preview.mutedText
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
                visible: preview.model !== null && preview.model.busy
                running: visible
            }
            ClipboardImageView {
                anchors.fill: parent
                visible: !(preview.model !== null && preview.model.busy)
                model: preview.model
            }
        }
    }
    Component {
        id: textPreview
        ClipboardTextView {
            objectName: "clipboardTextView"
            clipboardText: preview.model ? preview.model.textPreview : ""
            onEditRequested: preview.model.editText()
        }
    }
}
