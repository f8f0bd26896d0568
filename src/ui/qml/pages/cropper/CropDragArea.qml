import QtQuick
import Loomtide

// One grip of the cropper's selection: a press starts a drag of the handle, and the pointer's way
// from there, measured on the image and turned into image pixels, moves it.
MouseArea {
    id: area

    property int handle: ImageCropperController.Body
    property ImageCropperController controller: null
    // The item the image is drawn on, and how many of its pixels make one image pixel.
    property Item surface: null
    property real scale: 1
    property point origin

    hoverEnabled: true
    preventStealing: true
    acceptedButtons: Qt.LeftButton

    onPressed: (mouse) => {
        if (!controller || !surface) return
        origin = mapToItem(surface, mouse.x, mouse.y)
        controller.beginDrag(handle)
    }
    onPositionChanged: (mouse) => {
        if (!pressed || !controller || !surface || scale <= 0) return
        const point = mapToItem(surface, mouse.x, mouse.y)
        controller.dragTo((point.x - origin.x) / scale, (point.y - origin.y) / scale)
    }
    onReleased: if (controller) controller.endDrag()
    onCanceled: if (controller) controller.endDrag()
}
