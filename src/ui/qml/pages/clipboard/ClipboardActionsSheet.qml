import QtQuick
import Loomtide

// Adds a text or an image to the clipboard. The sheet only answers the entry chosen; the card's
// model runs it once the sheet has closed.
SheetFrame {
    id: sheet

    property ClipboardCardModel model: null
    // Phones only: the camera entry.
    property bool cameraOffered: false

    title: I18n.catalog.clipboardActions.add
    maximumWidth: 440
    leftPadding: 0
    rightPadding: 0
    topPadding: 16
    bottomPadding: Math.max(0, 8 - bottomViewPadding)

    Item { width: 1; height: 10 }

    ClipboardCardSheetEntry {
        objectName: "clipboardAddText"
        width: parent.width
        iconCodePoint: AppIcons.TextFields
        title: I18n.catalog.clipboardActions.text
        subtitle: I18n.catalog.clipboardActions.textHint
        onClicked: sheet.pop("text")
    }
    ClipboardCardSheetEntry {
        objectName: "clipboardAddImage"
        width: parent.width
        iconCodePoint: AppIcons.Image
        title: I18n.catalog.clipboardActions.image
        subtitle: I18n.catalog.clipboardActions.imageHint
        onClicked: sheet.pop("gallery")
    }
    ClipboardCardSheetEntry {
        objectName: "clipboardAddPhoto"
        visible: sheet.cameraOffered
        width: parent.width
        iconCodePoint: AppIcons.PhotoCamera
        title: I18n.catalog.clipboardActions.photo
        subtitle: I18n.catalog.clipboardActions.photoHint
        onClicked: sheet.pop("camera")
    }
}
