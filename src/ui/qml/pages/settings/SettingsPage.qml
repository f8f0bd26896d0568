import QtQuick
import Loomtide

// Settings, as a tab of the home page or as a page of its own, until its content arrives.
Item {
    id: settingsPage

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window (null until it exists).
    property var model: null
    // Shown as a page of its own (over the home page) rather than as a tab.
    property bool standalone: false

    PageBackground { anchors.fill: parent; visible: settingsPage.standalone }

    HomeIconButton {
        objectName: "standaloneClose"
        visible: settingsPage.standalone
        anchors.left: parent.left
        anchors.leftMargin: 8
        y: 12
        codePoint: 0xE16A
        onClicked: Navigator.pop()
    }

    HomeTabPlaceholder {
        anchors.fill: parent
        codePoint: settingsPage.controller ? settingsPage.controller.tabIcon(HomeTabs.Settings, true) : 0
        title: settingsPage.controller ? settingsPage.controller.tabLabel(HomeTabs.Settings) : ""
    }
}
