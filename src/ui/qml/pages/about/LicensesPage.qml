import QtQuick
import QtQuick.Controls
import Loomtide

// The licences of the components the application ships or links: one row per component with its
// licence's name; a row opens the licence's text.
Item {
    id: licensesPage

    property LicensesModel model: null

    PageBackground { anchors.fill: parent }

    AboutAppBar {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: I18n.catalog.about.licenses
        z: 1
    }

    ListView {
        id: list
        objectName: "licensesList"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: licensesPage.model ? licensesPage.model.components : []
        topMargin: 8
        bottomMargin: 16
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: list.width
            height: entry.height

            ItemDelegate {
                id: entry
                objectName: "licenseEntry"
                x: (row.width - width) / 2
                width: Math.min(row.width - 16, PageLayout.bodyMaxWidth)
                height: Math.max(64, labels.implicitHeight + 20)
                onClicked: licensesPage.model.open(row.index)

                background: Rectangle {
                    radius: 12
                    color: Theme.onSurface
                    opacity: entry.down ? 0.12 : entry.hovered ? 0.06 : entry.visualFocus ? 0.12 : 0
                }
                contentItem: Item {
                    Column {
                        id: labels
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.right: chevron.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        AppText {
                            width: parent.width
                            text: row.modelData.name
                            font: Theme.titleMedium
                            color: Theme.onSurface
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            width: parent.width
                            text: row.modelData.license
                            font: Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                    AppIcon {
                        id: chevron
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        codePoint: AppIcons.ArrowForwardIos
                        size: 16
                        color: Theme.onSurfaceVariant
                    }
                }

                FocusRing { radius: 12 }
            }
        }
    }
}
