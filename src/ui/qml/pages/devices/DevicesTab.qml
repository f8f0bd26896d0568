import QtQuick
import Loomtide

// The devices tab until its page arrives.
Item {
    id: devicesTab

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window (null until it exists).
    property var model: null

    HomeTabPlaceholder {
        anchors.fill: parent
        codePoint: devicesTab.controller ? devicesTab.controller.tabIcon(HomeTabs.Devices, true) : 0
        title: devicesTab.controller ? devicesTab.controller.tabLabel(HomeTabs.Devices) : ""
    }
}
