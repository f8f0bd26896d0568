import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Loomtide

// A page body that scrolls vertically, mouse drags included, with bouncing ends: a column of its
// children, centred, at most maxWidth wide and at least as tall as the view, padded on every side
// (the bottom also by the window's bottom inset, none on desktop).
Flickable {
    id: body

    property real maxWidth: PageLayout.bodyMaxWidth
    property real padding: PageLayout.bodyPadding
    property real bottomInset: 0
    property alias spacing: column.spacing
    default property alias content: column.data

    clip: true
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    contentWidth: width
    contentHeight: frame.height

    ScrollBar.vertical: ScrollBar {}

    Item {
        id: frame
        x: (body.width - width) / 2
        width: Math.min(body.width, body.maxWidth)
        height: Math.max(body.height, column.implicitHeight + body.padding * 2 + body.bottomInset)

        ColumnLayout {
            id: column
            spacing: 0
            anchors {
                fill: parent
                leftMargin: body.padding
                topMargin: body.padding
                rightMargin: body.padding
                bottomMargin: body.padding + body.bottomInset
            }
        }
    }
}
