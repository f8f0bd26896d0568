import QtQuick
import Loomtide

// The first page of the stack: the welcome pages on a user's first start, else the home page.
// Until the welcome pages exist it shows the home page at once.
Item {
    id: gate

    property HomePlaceholderModel home: null

    HomePlaceholderPage {
        anchors.fill: parent
        model: gate.home
    }
}
