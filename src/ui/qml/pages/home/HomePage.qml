import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Loomtide

// The main page: the five tabs with their navigation, compact (app bar, drawer, bottom bar) below
// 700 px and wide (the side panel) from 700 px on, the floating button of the tab, the server-down
// indicator and the layer shown while files are dragged over the window.
Item {
    id: page

    property HomePageController controller: null
    // The compact bottom bar stays clear of snack bars while this page is the one shown.
    readonly property real snackBarInset: page.visible && layout.compact ? 80 : 0
    function publishSnackBarInset(inset) {
        if (typeof SnackBarMessenger !== "undefined" && SnackBarMessenger) SnackBarMessenger.bottomInset = inset
    }
    onSnackBarInsetChanged: publishSnackBarInset(snackBarInset)
    Component.onCompleted: publishSnackBarInset(snackBarInset)
    Component.onDestruction: publishSnackBarInset(0)

    Binding {
        target: page.controller
        property: "windowWidth"
        value: page.Window.width
        when: page.controller !== null && page.Window.width > 0
    }

    PageBackground { anchors.fill: parent }

    // Files dragged onto the window are refused: the drop shows why and nothing is read.
    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        onEntered: (drag) => {
            if (!drag.hasUrls) { drag.accepted = false; return }
            drag.accept(Qt.CopyAction)
            page.controller.dragEntered()
        }
        onExited: page.controller.dragLeft()
        onDropped: (drop) => {
            drop.accept(Qt.CopyAction)
            page.controller.filesDropped(drop.urls.length)
        }
    }

    ResponsiveLayout {
        id: layout
        anchors.fill: parent
        compactContent: compactLayout
        wideContent: wideLayout
    }

    Component {
        id: compactLayout

        Item {
            objectName: "compactLayout"

            HomeTabArea {
                anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: navigationBar.top }
                controller: page.controller
            }

            Item {
                id: appBar
                objectName: "homeAppBar"
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 56

                GradientHeader { anchors.fill: parent }

                HomeIconButton {
                    id: menuButton
                    objectName: "menuButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    codePoint: AppIcons.Menu
                    toolTip: I18n.catalog.common.navigationBar
                    onClicked: drawer.open()
                }
                AppText {
                    objectName: "homeTitle"
                    anchors.left: menuButton.right
                    anchors.leftMargin: 12
                    anchors.right: action.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.controller ? page.controller.tabTitle : ""
                    font.pixelSize: 22
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }
                HomeIconButton {
                    id: action
                    objectName: page.controller && page.controller.serverDown ? "serverIndicator" : "settingsButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    codePoint: page.controller && page.controller.serverDown ? AppIcons.WarningRounded : AppIcons.Settings
                    iconColor: page.controller && page.controller.serverDown ? Theme.error : Theme.onSurfaceVariant
                    toolTip: page.controller && page.controller.serverDown ? I18n.catalog.common.serverIndicator
                                                                           : I18n.catalog.settings.title
                    onClicked: page.controller.serverDown ? page.controller.showServerErrorSheet()
                                                          : page.controller.openSettings()
                }
            }

            HomeNavigationBar {
                id: navigationBar
                objectName: "bottomBar"
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 80
                controller: page.controller
            }

            T.Drawer {
                id: drawer
                objectName: "homeDrawer"
                width: Math.min(300, page.width - 56)
                height: page.height
                // The drawer's edge does not follow the layout's mirroring by itself.
                edge: page.LayoutMirroring.enabled ? Qt.RightEdge : Qt.LeftEdge
                modal: true
                dim: true
                enter: Transition { SmoothedAnimation { velocity: 5 } }
                exit: Transition { SmoothedAnimation { velocity: 5 } }
                T.Overlay.modal: Rectangle {
                    color: Qt.rgba(0, 0, 0, 0.32)
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }

                background: Rectangle {
                    color: Theme.surfaceContainerLow
                    radius: 0
                    Rectangle {
                        width: 1
                        height: parent.height
                        x: drawer.edge === Qt.LeftEdge ? parent.width - 1 : 0
                        color: Theme.outlineVariant
                        opacity: 0.5
                    }
                }

                Column {
                    width: parent.width
                    AppText {
                        objectName: "drawerHeader"
                        x: page.LayoutMirroring.enabled ? parent.width - width - 28 : 28
                        topPadding: 32
                        bottomPadding: 16
                        text: I18n.catalog.appName
                        font: Theme.headlineSmall
                        color: Theme.onSurface
                    }
                    HomeDestinationList {
                        x: 12
                        width: parent.width - 24
                        controller: page.controller
                        withServerDestination: false
                        onChosen: (index) => {
                            drawer.close()
                            page.controller.destinationSelected(index, true)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: wideLayout

        Item {
            objectName: "wideLayout"

            SidePanel {
                id: sidePanel
                anchors { top: parent.top; bottom: parent.bottom; left: parent.left }
                controller: page.controller
                pageWidth: page.width
                pageHeight: page.height
                mirrored: page.LayoutMirroring.enabled
            }

            HomeTabArea {
                anchors { top: parent.top; bottom: parent.bottom; left: sidePanel.right; right: parent.right }
                controller: page.controller
            }
        }
    }
}
