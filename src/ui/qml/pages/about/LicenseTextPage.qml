import QtQuick
import QtQuick.Controls
import Loomtide

// One component's licence text, as its copyright file gives it; laid out block by block, since some
// files are long.
Item {
    id: textPage

    property LicensesModel model: null
    property int index: -1

    PageBackground { anchors.fill: parent }

    AboutAppBar {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: textPage.model ? textPage.model.name(textPage.index) : ""
        z: 1
    }

    ListView {
        id: blocks
        objectName: "licenseBlocks"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: textPage.model ? textPage.model.textBlocks(textPage.index) : []
        spacing: 12
        topMargin: 8
        bottomMargin: 24
        ScrollBar.vertical: ScrollBar {}

        delegate: AppText {
            required property string modelData
            x: (blocks.width - width) / 2
            width: Math.min(blocks.width - 32, 720)
            text: modelData
            languageFamily: false
            font.family: "monospace"
            font.pixelSize: 12
            color: Theme.onSurface
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            // Left-to-right in every language: these are the files as their authors wrote them.
            horizontalAlignment: Text.AlignLeft
            LayoutMirroring.enabled: false
        }
    }
}
