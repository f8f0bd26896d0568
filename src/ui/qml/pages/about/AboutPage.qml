import QtQuick
import Loomtide

// About, as a tab of the home page or as a page of its own, until its content arrives.
Item {
    id: aboutPage

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window (null until it exists).
    property var model: null
    // Shown as a page of its own (over the home page) rather than as a tab.
    property bool standalone: false
    // The application icon for the device pixel ratio.
    property url appIcon

    PageBackground { anchors.fill: parent; visible: aboutPage.standalone }

    HomeIconButton {
        objectName: "standaloneClose"
        visible: aboutPage.standalone
        anchors.left: parent.left
        anchors.leftMargin: 8
        y: 12
        codePoint: 0xE16A
        onClicked: Navigator.pop()
    }

    HomeTabPlaceholder {
        anchors.fill: parent
        codePoint: aboutPage.controller ? aboutPage.controller.tabIcon(HomeTabs.About, true) : 0
        title: aboutPage.controller ? aboutPage.controller.tabLabel(HomeTabs.About) : ""
    }
}
