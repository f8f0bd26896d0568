import QtQuick
import Loomtide

// Where the tabs are shown: the current tab's body, made afresh on each switch, its floating button
// and, while files are dragged over the window, the drop layer.
Item {
    id: area

    property HomePageController controller: null
    property var device: null
    // Space the floating button keeps from the bottom edge.
    property real fabBottomMargin: 16

    Loader {
        id: body
        objectName: "tabBody"
        anchors.fill: parent
        // A new body for every tab: a tab's state goes when the user leaves it.
        sourceComponent: {
            switch (area.controller ? area.controller.tab : 0) {
            case HomeTabs.History: return historyTab
            case HomeTabs.Devices: return devicesTab
            case HomeTabs.Settings: return settingsTab
            case HomeTabs.About: return aboutTab
            default: return clipboardTab
            }
        }
    }

    Component {
        id: clipboardTab
        ClipboardTabPlaceholder { objectName: "clipboardTab"; device: area.device }
    }
    Component {
        id: historyTab
        HomeTabPlaceholder {
            objectName: "historyTab"
            codePoint: area.controller.tabIcon(HomeTabs.History, true)
            title: area.controller.tabLabels[HomeTabs.History]
        }
    }
    Component {
        id: devicesTab
        HomeTabPlaceholder {
            objectName: "devicesTab"
            codePoint: area.controller.tabIcon(HomeTabs.Devices, true)
            title: area.controller.tabLabels[HomeTabs.Devices]
        }
    }
    Component {
        id: settingsTab
        HomeTabPlaceholder {
            objectName: "settingsTab"
            codePoint: area.controller.tabIcon(HomeTabs.Settings, true)
            title: area.controller.tabLabels[HomeTabs.Settings]
        }
    }
    Component {
        id: aboutTab
        HomeTabPlaceholder {
            objectName: "aboutTab"
            codePoint: area.controller.tabIcon(HomeTabs.About, true)
            title: area.controller.tabLabels[HomeTabs.About]
        }
    }

    HomeFab {
        objectName: "homeFab"
        visible: area.controller !== null && area.controller.fabVisible
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: area.fabBottomMargin
        codePoint: area.controller ? area.controller.fabIcon : 0
        toolTip: area.controller ? area.controller.fabToolTip : ""
        onClicked: area.controller.fabPressed()
    }

    HomeDropLayer {
        objectName: "dropLayer"
        anchors.fill: parent
        visible: area.controller !== null && area.controller.dragging
    }
}
