import QtQuick
import Loomtide

// The first page of the stack: the welcome pages on a user's first start, else the home page.
// Until the welcome pages exist it shows the home page at once.
Item {
    id: gate

    property HomePlaceholderModel home: null
    property HomePageController controller: null
    property var tabs: ({})

    HomePage {
        anchors.fill: parent
        controller: gate.controller
        device: gate.home
        tabs: gate.tabs
    }
}
