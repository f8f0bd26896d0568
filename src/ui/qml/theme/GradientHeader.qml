import QtQuick
import QtQuick.Window
import Loomtide

// Sits behind an app bar or a side panel and continues the page's gradient beneath it without a
// seam: the gradient is laid out over the whole page and the header shows the part it covers.
Item {
    id: header

    property real pageWidth: Window.width
    property real pageHeight: Window.height
    property real offsetX: 0
    property real offsetY: 0

    clip: true
    opacity: Theme.gradientHeaderOpacity

    Rectangle {
        x: -header.offsetX
        y: -header.offsetY
        width: header.pageWidth
        height: header.pageHeight
        color: Theme.surface
        PageBackground { anchors.fill: parent }
    }
}
