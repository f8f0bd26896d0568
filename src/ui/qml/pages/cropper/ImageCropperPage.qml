import QtQuick
import QtQuick.Window
import Loomtide

// The image cropper: the image fitted to the page with a selection that is dragged by its body,
// edges and corners; the aspects, flips and reset below it; Cancel and Done in the page's bar.
// Done hands the controller's crop back (true); Cancel and Escape close with nothing.
Item {
    id: page
    objectName: "imageCropperPage"

    property ImageCropperController controller: null
    // Labels beside the tool icons only where the window is wide enough for them.
    readonly property bool wide: width >= 640

    focus: true
    Component.onCompleted: {
        if (controller) controller.adopt(page)
        // Arrows and Enter work at once, once the page stands in the stack.
        Qt.callLater(() => { if (page) page.forceActiveFocus() })
    }

    function done() {
        if (!controller) return
        controller.accept()
        Navigator.popPage(true)
    }
    function cancel() { Navigator.popPage(false) }

    Keys.onPressed: (event) => {
        if (!controller) return
        const step = (event.modifiers & Qt.ControlModifier) ? 10 : 1
        const resize = (event.modifiers & Qt.ShiftModifier) !== 0
        let dx = 0, dy = 0
        switch (event.key) {
        case Qt.Key_Left: dx = -step; break
        case Qt.Key_Right: dx = step; break
        case Qt.Key_Up: dy = -step; break
        case Qt.Key_Down: dy = step; break
        case Qt.Key_Return:
        case Qt.Key_Enter: page.done(); event.accepted = true; return
        default: return
        }
        controller.nudge(dx, dy, resize)
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    // The page's bar: Cancel at the start, Done at the end (mirrored right to left).
    Rectangle {
        id: bar
        objectName: "cropperBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 60
        color: Theme.surfaceContainer

        AppButton {
            id: cancelButton
            objectName: "cropperCancelButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            filled: false
            fillColor: Theme.primary
            text: I18n.catalog.cropEditor.cancel
            onClicked: page.cancel()
        }
        AppButton {
            id: doneButton
            objectName: "cropperDoneButton"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            iconCodePoint: AppIcons.Check
            text: I18n.catalog.cropEditor.done
            enabled: page.controller !== null
            onClicked: page.done()
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.outlineVariant
        }
    }

    // The image and the selection. Image geometry is the same in every language, so nothing here
    // is mirrored.
    Item {
        id: stage
        objectName: "cropperStage"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: tools.top }
        clip: true
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        // Room around the image so the outer halves of the grips stay on the page.
        readonly property real margin: 28
        readonly property int imageWidth: page.controller ? page.controller.imageWidth : 1
        readonly property int imageHeight: page.controller ? page.controller.imageHeight : 1
        readonly property real scale: Math.max(0.0001, Math.min((width - 2 * margin) / imageWidth,
                                                                (height - 2 * margin) / imageHeight))
        readonly property rect selection: page.controller ? page.controller.selection : Qt.rect(0, 0, 1, 1)
        // The selection on screen, in the image view's coordinates.
        readonly property real selX: selection.x * scale
        readonly property real selY: selection.y * scale
        readonly property real selW: selection.width * scale
        readonly property real selH: selection.height * scale
        readonly property color markColor: "white"

        Rectangle {
            anchors.fill: parent
            color: Theme.dark ? Qt.darker(Theme.surfaceContainerLowest, 1.4) : Theme.surfaceContainerHighest
        }

        // The selection stays at least 48 px across on screen, so its grips never cover each other.
        Binding {
            target: page.controller
            property: "minimumSide"
            value: Math.max(1, Math.ceil(48 / stage.scale))
            when: page.controller !== null
        }

        CropImageView {
            id: imageView
            objectName: "cropperImage"
            controller: page.controller
            width: stage.imageWidth * stage.scale
            height: stage.imageHeight * stage.scale
            x: Math.round((stage.width - width) / 2)
            y: Math.round((stage.height - height) / 2)

            // Everything outside the selection is dimmed.
            Item {
                anchors.fill: parent
                Rectangle { color: "#8c000000"; x: 0; y: 0; width: parent.width; height: stage.selY }
                Rectangle {
                    color: "#8c000000"; x: 0; y: stage.selY + stage.selH
                    width: parent.width; height: parent.height - y
                }
                Rectangle { color: "#8c000000"; x: 0; y: stage.selY; width: stage.selX; height: stage.selH }
                Rectangle {
                    color: "#8c000000"; x: stage.selX + stage.selW; y: stage.selY
                    width: parent.width - x; height: stage.selH
                }
            }

            Item {
                id: frame
                objectName: "cropperSelection"
                x: stage.selX
                y: stage.selY
                width: stage.selW
                height: stage.selH

                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 1.5
                    border.color: Qt.rgba(1, 1, 1, 0.9)
                }
                // Thirds while the selection is being dragged.
                Repeater {
                    model: page.controller && page.controller.dragging ? 2 : 0
                    delegate: Item {
                        anchors.fill: parent
                        Rectangle { x: frame.width * (index + 1) / 3; width: 1; height: frame.height; color: Qt.rgba(1, 1, 1, 0.55) }
                        Rectangle { y: frame.height * (index + 1) / 3; height: 1; width: frame.width; color: Qt.rgba(1, 1, 1, 0.55) }
                    }
                }

                CropCornerMark { x: 0; y: 0; color: stage.markColor }
                CropCornerMark { x: frame.width; y: 0; xDirection: -1; color: stage.markColor }
                CropCornerMark { x: 0; y: frame.height; yDirection: -1; color: stage.markColor }
                CropCornerMark { x: frame.width; y: frame.height; xDirection: -1; yDirection: -1; color: stage.markColor }
                // Edge grips at the middle of each side.
                Rectangle { color: stage.markColor; radius: 2; width: 24; height: 4; x: (frame.width - width) / 2; y: -2; visible: frame.width > 72 }
                Rectangle { color: stage.markColor; radius: 2; width: 24; height: 4; x: (frame.width - width) / 2; y: frame.height - 2; visible: frame.width > 72 }
                Rectangle { color: stage.markColor; radius: 2; width: 4; height: 24; x: -2; y: (frame.height - height) / 2; visible: frame.height > 72 }
                Rectangle { color: stage.markColor; radius: 2; width: 4; height: 24; x: frame.width - 2; y: (frame.height - height) / 2; visible: frame.height > 72 }

                // Grips: the body under the edges under the corners.
                readonly property real grip: 32
                CropDragArea {
                    objectName: "cropGripBody"
                    anchors.fill: parent
                    handle: ImageCropperController.Body
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                }
                CropDragArea {
                    objectName: "cropGripLeft"
                    x: -frame.grip / 2; y: frame.grip / 2; width: frame.grip; height: Math.max(0, frame.height - frame.grip)
                    handle: ImageCropperController.Left
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeHorCursor
                }
                CropDragArea {
                    objectName: "cropGripRight"
                    x: frame.width - frame.grip / 2; y: frame.grip / 2; width: frame.grip; height: Math.max(0, frame.height - frame.grip)
                    handle: ImageCropperController.Right
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeHorCursor
                }
                CropDragArea {
                    objectName: "cropGripTop"
                    x: frame.grip / 2; y: -frame.grip / 2; width: Math.max(0, frame.width - frame.grip); height: frame.grip
                    handle: ImageCropperController.Top
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeVerCursor
                }
                CropDragArea {
                    objectName: "cropGripBottom"
                    x: frame.grip / 2; y: frame.height - frame.grip / 2; width: Math.max(0, frame.width - frame.grip); height: frame.grip
                    handle: ImageCropperController.Bottom
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeVerCursor
                }
                CropDragArea {
                    objectName: "cropGripTopLeft"
                    x: -frame.grip / 2; y: -frame.grip / 2; width: frame.grip; height: frame.grip
                    handle: ImageCropperController.TopLeft
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeFDiagCursor
                }
                CropDragArea {
                    objectName: "cropGripTopRight"
                    x: frame.width - frame.grip / 2; y: -frame.grip / 2; width: frame.grip; height: frame.grip
                    handle: ImageCropperController.TopRight
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeBDiagCursor
                }
                CropDragArea {
                    objectName: "cropGripBottomLeft"
                    x: -frame.grip / 2; y: frame.height - frame.grip / 2; width: frame.grip; height: frame.grip
                    handle: ImageCropperController.BottomLeft
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeBDiagCursor
                }
                CropDragArea {
                    objectName: "cropGripBottomRight"
                    x: frame.width - frame.grip / 2; y: frame.height - frame.grip / 2; width: frame.grip; height: frame.grip
                    handle: ImageCropperController.BottomRight
                    controller: page.controller; surface: imageView; scale: stage.scale
                    cursorShape: Qt.SizeFDiagCursor
                }
            }
        }
    }

    // The aspects and the tools, centred; on two lines where the window is narrow.
    Rectangle {
        id: tools
        objectName: "cropperTools"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: toolFlow.implicitHeight + 24
        color: Theme.surfaceContainer

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.outlineVariant
        }

        Grid {
            id: toolFlow
            // One line where both groups fit, else the tools centred under the aspects.
            columns: aspects.implicitWidth + columnSpacing + actions.implicitWidth <= tools.width - 24 ? 2 : 1
            anchors { top: parent.top; topMargin: 12; horizontalCenter: parent.horizontalCenter }
            columnSpacing: 24
            rowSpacing: 8
            horizontalItemAlignment: Grid.AlignHCenter

            Row {
                id: aspects
                spacing: 8
                height: 40
                CropAspectChip {
                    objectName: "cropAspectFree"
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.catalog.cropEditor.free
                    iconCodePoint: AppIcons.CropFree
                    selected: page.controller !== null && page.controller.aspect === ImageCropperController.Free
                    onClicked: page.controller.setAspect(ImageCropperController.Free)
                }
                CropAspectChip {
                    objectName: "cropAspectSquare"
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.catalog.cropEditor.square
                    iconCodePoint: AppIcons.CropSquare
                    selected: page.controller !== null && page.controller.aspect === ImageCropperController.Square
                    onClicked: page.controller.setAspect(ImageCropperController.Square)
                }
                CropAspectChip {
                    objectName: "cropAspectOriginal"
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.catalog.cropEditor.original
                    iconCodePoint: AppIcons.ImageOutline
                    selected: page.controller !== null && page.controller.aspect === ImageCropperController.Original
                    onClicked: page.controller.setAspect(ImageCropperController.Original)
                }
            }

            Row {
                id: actions
                spacing: 4
                height: 40
                CropToolButton {
                    objectName: "cropFlipHorizontally"
                    text: I18n.catalog.cropEditor.flipHorizontally
                    iconCodePoint: AppIcons.FlipHorizontal
                    showLabel: page.wide
                    active: page.controller !== null && page.controller.flippedHorizontally
                    onClicked: page.controller.flipHorizontally()
                }
                CropToolButton {
                    objectName: "cropFlipVertically"
                    text: I18n.catalog.cropEditor.flipVertically
                    iconCodePoint: AppIcons.FlipVertical
                    showLabel: page.wide
                    active: page.controller !== null && page.controller.flippedVertically
                    onClicked: page.controller.flipVertically()
                }
                CropToolButton {
                    objectName: "cropReset"
                    text: I18n.catalog.cropEditor.reset
                    iconCodePoint: AppIcons.Restore
                    showLabel: page.wide
                    enabled: page.controller !== null && !page.controller.pristine
                    onClicked: page.controller.reset()
                }
            }
        }
    }
}
