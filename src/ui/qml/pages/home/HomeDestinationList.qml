import QtQuick
import Loomtide

// The five tab destinations with a divider before settings, and, where asked and while the server is
// down, a divider and an error-coloured sixth destination for the server. Used by the compact drawer
// and by the wide layout's side panel.
Column {
    id: list

    property HomePageController controller: null
    property bool withServerDestination: false
    property real tilePadding: 12
    // A destination was chosen (its index; 5 is the server).
    signal chosen(int index)

    spacing: 2

    component Divider: Item {
        width: list.width
        height: 36
        property color lineColor: Theme.outlineVariant
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            x: 28 - list.tilePadding
            width: parent.width - 2 * (28 - list.tilePadding)
            height: 1
            color: parent.lineColor
        }
    }

    Repeater {
        model: 5
        delegate: Column {
            required property int index
            width: list.width
            Divider { visible: index === HomeTabs.Settings }
            HomeDestination {
                objectName: "destination" + index
                width: list.width
                codePoint: list.controller ? list.controller.tabIcon(index, false) : 0
                selectedCodePoint: list.controller ? list.controller.tabIcon(index, true) : 0
                label: list.controller ? list.controller.tabLabels[index] : ""
                selected: list.controller !== null && list.controller.tab === index
                onClicked: list.chosen(index)
            }
        }
    }

    Divider {
        visible: serverDestination.visible
        lineColor: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.5)
    }
    HomeDestination {
        id: serverDestination
        objectName: "serverDestination"
        visible: list.withServerDestination && list.controller !== null && list.controller.serverDown
        width: list.width
        codePoint: AppIcons.WarningRounded
        label: I18n.catalog.common.serverIndicator
        errorTone: true
        onClicked: list.chosen(HomeTabs.About + 1)
    }
}
