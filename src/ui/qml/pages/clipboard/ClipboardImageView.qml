import QtQuick
import Loomtide

// The clipboard image in the card's full preview: centred, scaled to fit, over its shadow. Pointing
// at it shows the hand; a tap opens the cropper.
Item {
    id: view

    property ClipboardCardModel model: null

    ClipboardCardShadow {
        x: picture.x + picture.paintedRect.x
        y: picture.y + picture.paintedRect.y
        width: picture.paintedRect.width
        height: picture.paintedRect.height
        visible: picture.status === ClipboardCardImage.Ready
        offsetY: 4
        blur: 12
        color: Qt.rgba(0, 0, 0, Theme.dark ? 221 / 255 : 66 / 255)
    }

    ClipboardCardImage {
        id: picture
        objectName: "clipboardImageView"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        model: view.model
        decodeSize: 500
        smoothScaling: true

        Item {
            objectName: "clipboardImageTapArea"
            x: picture.paintedRect.x
            y: picture.paintedRect.y
            width: picture.paintedRect.width
            height: picture.paintedRect.height
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: if (view.model) view.model.crop() }
        }
    }

    AppIcon {
        objectName: "clipboardImageBroken"
        anchors.centerIn: parent
        visible: picture.status === ClipboardCardImage.Failed
        codePoint: AppIcons.BrokenImage
        size: 80
        color: Theme.onSurface
    }
}
