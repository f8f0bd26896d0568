import QtQuick
import QtQuick.Window
import Loomtide

// Sits behind an app bar or a drawer header and continues the page's gradient beneath it without a
// seam: the gradient is laid out over the whole page and the header shows the part it covers.
GradientHeaderPainter {
    // The page's size and where the header lies in it; the page is the window unless told otherwise.
    property real pageWidth: Window.width
    property real pageHeight: Window.height
    property real offsetX: 0
    property real offsetY: 0

    gradient: LayoutMirroring.enabled ? Theme.pageGradientRightToLeft : Theme.pageGradientLeftToRight
    pageSize: Qt.size(pageWidth, pageHeight)
    offset: Qt.point(offsetX, offsetY)
    backgroundColor: Theme.surface
    opacity: Theme.gradientHeaderOpacity
}
