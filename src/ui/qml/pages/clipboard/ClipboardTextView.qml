import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The clipboard text in the card's full preview. The one view that shows styled text: the text is
// escaped first and only its web and mail addresses become links (ClipboardLinks), so nothing in
// the clipboard can become markup. Links open on a tap; a double tap opens the editor.
Flickable {
    id: view

    property string clipboardText
    signal editRequested()

    clip: true
    contentWidth: width
    contentHeight: Math.max(height, body.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: view.contentHeight > view.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Text {
        id: body
        objectName: "clipboardTextBody"
        x: 16
        width: view.width - 32
        // Shorter than the area: centred in it.
        y: Math.max(0, (view.height - implicitHeight) / 2)
        topPadding: 8
        bottomPadding: 8
        textFormat: Text.RichText
        text: ClipboardLinks.richText(view.clipboardText, Theme.primary)
        wrapMode: Text.Wrap
        font: Theme.bodyMedium
        color: Theme.onSurface
        onLinkActivated: (link) => Links.open(link)

        HoverHandler {
            cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    TapHandler {
        objectName: "clipboardTextDoubleTap"
        onDoubleTapped: view.editRequested()
    }
}
