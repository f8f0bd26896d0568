import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The card of every shared dialog: the title (plain text, so it can hold a device name), the
// content, and the actions at the trailing end. Title and content are at most 372 px wide; a
// content taller than the window allows scrolls inside the card.
// The dialog answers once, through pop(): its route pops with the result (undefined is nothing).
FocusScope {
    id: frame

    property string title
    // Beside the title, after a gap of 4 px (the text edit dialog's buttons).
    property alias titleExtras: titleExtras.data
    default property alias content: contentColumn.data
    property alias actions: actionRow.data
    property real contentMaximumWidth: 372
    property real padding: 24
    // Room the card may take: the window less the route's margins.
    property real maximumHeight: Window.height > 0 ? Window.height - 48 : 560

    readonly property alias style: style
    readonly property alias answer: answer
    readonly property alias contentView: contentView

    signal popped(var result)

    function pop(result) {
        return answer.give(result)
    }

    DialogStyle {
        id: style
        dark: frame.Material.theme === Material.Dark
    }

    DialogAnswer {
        id: answer
        onPopped: (result) => frame.popped(result)
    }

    // As wide as allowed, narrower only in a narrow window (the route keeps 24 px to its edges).
    readonly property real bodyWidth: Math.max(0, Math.min(contentMaximumWidth,
                                                            (Window.width > 0 ? Window.width - 48 : contentMaximumWidth + 2 * padding) - 2 * padding))
    // A dialog without a title or title buttons has no header row (the colour dialog).
    readonly property bool hasHeader: title !== "" || titleExtras.children.length > 0
    readonly property real chromeHeight: header.height + (hasHeader && contentColumn.implicitHeight > 0 ? 16 : 0) + 24
                                         + actionRow.height + 2 * padding

    implicitWidth: bodyWidth + 2 * padding
    implicitHeight: Math.min(maximumHeight, chromeHeight + contentColumn.implicitHeight)

    Rectangle {
        anchors.fill: parent
        radius: 28
        color: style.dialogBackground
    }

    Item {
        id: header
        x: frame.padding
        y: frame.padding
        width: frame.bodyWidth
        height: frame.hasHeader ? Math.max(titleText.height, titleExtras.height) : 0
        visible: frame.hasHeader

        AppText {
            id: titleText
            objectName: "dialogTitle"
            anchors.left: parent.left
            anchors.right: titleExtras.left
            anchors.rightMargin: titleExtras.width > 0 ? 4 : 0
            text: frame.title
            wrapMode: Text.Wrap
            font: style.headlineSmall
            color: style.contentSurface
        }

        Row {
            id: titleExtras
            anchors.right: parent.right
            anchors.verticalCenter: titleText.verticalCenter
        }
    }

    Flickable {
        id: contentView
        objectName: "dialogContent"
        x: frame.padding
        y: header.y + header.height + (frame.hasHeader ? 16 : 0)
        width: frame.bodyWidth
        height: Math.max(0, frame.height - frame.chromeHeight)
        contentWidth: width
        contentHeight: contentColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: contentView.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: contentColumn
            width: contentView.width
            spacing: 8
        }
    }

    Row {
        id: actionRow
        objectName: "dialogActions"
        anchors.right: parent.right
        anchors.rightMargin: frame.padding
        anchors.bottom: parent.bottom
        anchors.bottomMargin: frame.padding
        spacing: 8
    }
}
