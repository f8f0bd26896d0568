import QtQuick
import Loomtide

// The clipboard card at the top of a page, as the clipboard tab holds it.
Item {
    objectName: "clipboardCardPage"
    property var model: null

    ClipboardCard {
        objectName: "clipboardCard"
        width: 500
        model: parent.model
    }
}
