import QtQuick
import Loomtide

// The 32 px thumbnail of the clipboard image in the card's action row: it fades in once decoded,
// on a box of the surface colour with a small shadow; an image that does not decode shows the
// broken-image icon.
Item {
    id: thumbnail

    property ClipboardCardModel model: null
    // Desktop: 350 ms.
    property int fadeDuration: 350

    implicitWidth: 32
    implicitHeight: 32

    readonly property bool ready: picture.status === ClipboardCardImage.Ready

    Item {
        id: framed
        x: picture.paintedRect.x
        y: picture.paintedRect.y
        width: picture.paintedRect.width
        height: picture.paintedRect.height
        opacity: thumbnail.ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: thumbnail.fadeDuration } }

        ClipboardCardShadow {
            anchors.fill: parent
            offsetY: 2
            blur: 6
            color: Qt.rgba(0, 0, 0, Theme.dark ? 221 / 255 : 66 / 255)
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.surface
        }
    }

    ClipboardCardImage {
        id: picture
        objectName: "clipboardThumbnailImage"
        anchors.fill: parent
        model: thumbnail.model
        decodeSize: 64
        smoothScaling: true
        opacity: framed.opacity
    }

    AppIcon {
        objectName: "clipboardThumbnailBroken"
        anchors.centerIn: parent
        visible: picture.status === ClipboardCardImage.Failed
        codePoint: AppIcons.BrokenImage
        size: 20
        color: Theme.onSurface
    }

    HoverHandler { id: hover }
    AppToolTip {
        visible: hover.hovered && thumbnail.Window.window !== null
        text: I18n.catalog.home.imagePreviewLabel
    }
}
