import QtQuick
import Loomtide

// The history tab until its page arrives.
Item {
    id: historyTab

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window (null until it exists).
    property var model: null

    HomeTabPlaceholder {
        anchors.fill: parent
        codePoint: historyTab.controller ? historyTab.controller.tabIcon(HomeTabs.History, true) : 0
        title: historyTab.controller ? historyTab.controller.tabLabel(HomeTabs.History) : ""
    }
}
