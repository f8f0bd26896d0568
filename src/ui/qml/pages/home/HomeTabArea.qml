import QtQuick
import Loomtide

// Where the tabs are shown: the current tab's body, made afresh on each switch, its floating button
// and, while files are dragged over the window, the drop layer.
Item {
    id: area

    property HomePageController controller: null
    // Space the floating button keeps from the bottom edge.
    property real fabBottomMargin: 16
    // While a snack bar shows, the button rises with it by its height and comes down after it.
    readonly property real fabLift: typeof SnackBarMessenger !== "undefined" && SnackBarMessenger
                                    ? SnackBarMessenger.coveredHeight : 0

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

    // One file per tab; each gets the home page's controller and its own view model.
    Component {
        id: clipboardTab
        ClipboardTab {
            objectName: "clipboardTab"
            controller: area.controller
            model: WindowModels.clipboardTab
            cardModel: WindowModels.clipboardCard
        }
    }
    Component {
        id: historyTab
        HistoryTab { objectName: "historyTab"; controller: area.controller; model: WindowModels.history }
    }
    Component {
        id: devicesTab
        DevicesTab { objectName: "devicesTab"; controller: area.controller; model: WindowModels.devices }
    }
    Component {
        id: settingsTab
        SettingsPage { objectName: "settingsTab"; controller: area.controller; model: WindowModels.settings }
    }
    Component {
        id: aboutTab
        AboutPage { objectName: "aboutTab"; controller: area.controller; model: WindowModels.about }
    }

    HomeFab {
        objectName: "homeFab"
        visible: area.controller !== null && area.controller.fabVisible
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: area.fabBottomMargin + area.fabLift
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
