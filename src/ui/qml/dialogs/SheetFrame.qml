import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The card of every bottom sheet: centred, at most 440 px wide, top corners rounded. An optional
// header (title, text) in plain text, then the child. Destructive sheets wear the error colours.
// A tap on the sheet's free area beside the card closes it with nothing.
Item {
    id: sheet

    property string title
    property string text
    property bool destructive: false
    property real maximumWidth: 440
    property real leftPadding: 16
    property real topPadding: 16
    property real rightPadding: 16
    property real bottomPadding: 16
    // The window's bottom inset (none on the desktop).
    property real bottomViewPadding: 0
    default property alias child: childHolder.data

    readonly property alias style: style
    readonly property alias answer: answer
    readonly property alias card: card
    readonly property bool hasHeader: title !== "" || text !== ""

    signal popped(var result)

    function pop(result) {
        return answer.give(result)
    }

    DialogStyle {
        id: style
        dark: sheet.Material.theme === Material.Dark
    }

    DialogAnswer {
        id: answer
        onPopped: (result) => sheet.popped(result)
    }

    implicitWidth: maximumWidth
    implicitHeight: card.height

    Flickable {
        id: view
        objectName: "sheetView"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height)
        boundsBehavior: Flickable.StopAtBounds
        interactive: card.height > height
        clip: true

        Item {
            id: freeArea
            width: view.width
            height: view.contentHeight

            // Not a MouseArea: the route's drag-to-close must still see presses here.
            TapHandler {
                onTapped: (eventPoint) => {
                    const p = card.mapFromItem(freeArea, eventPoint.position)
                    if (!card.contains(p))
                        sheet.pop(undefined)
                }
            }
        }

        Rectangle {
            id: card
            objectName: "sheetCard"
            width: Math.min(sheet.maximumWidth, view.width)
            height: body.implicitHeight + sheet.bottomViewPadding
            x: (view.width - width) / 2
            y: view.contentHeight - height
            radius: 24
            color: sheet.destructive ? style.errorContainer : style.surfaceContainerLow

            // Square bottom corners.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Math.min(parent.height, parent.radius)
                color: parent.color
            }

            Column {
                id: body
                width: parent.width

                Column {
                    id: header
                    visible: sheet.hasHeader
                    x: sheet.leftPadding
                    width: parent.width - sheet.leftPadding - sheet.rightPadding
                    topPadding: sheet.topPadding

                    AppText {
                        objectName: "sheetTitle"
                        visible: sheet.title !== ""
                        width: parent.width
                        text: sheet.title
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font: style.headlineSmallBold
                        color: sheet.destructive ? style.contentErrorContainer : style.contentSurface
                    }

                    AppText {
                        objectName: "sheetText"
                        visible: sheet.text !== ""
                        x: 10
                        width: parent.width - 20
                        topPadding: 16
                        bottomPadding: 20
                        text: sheet.text
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font: style.bodyLarge
                        color: sheet.destructive ? style.contentErrorContainer : style.contentSurface
                    }
                }

                Item {
                    width: parent.width
                    height: childHolder.implicitHeight + (sheet.hasHeader ? 0 : sheet.topPadding) + sheet.bottomPadding

                    Column {
                        id: childHolder
                        objectName: "sheetChild"
                        x: sheet.leftPadding
                        y: sheet.hasHeader ? 0 : sheet.topPadding
                        width: parent.width - sheet.leftPadding - sheet.rightPadding
                        Behavior on height { NumberAnimation { duration: 200 } }
                    }
                }
            }
        }
    }
}
