import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Loomtide

// The device-type filter: a menu of four check boxes (Android, iOS, Mac, Windows) that stays open
// while the user ticks several in a row. Every tap hands the whole list of hidden types on.
T.AbstractButton {
    id: button

    // Indexes of the hidden device types.
    property var hiddenTypes: []
    // The menu's whole list after a tap.
    signal hiddenTypesPicked(var types)

    readonly property alias menu: menu

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    onClicked: menu.open()

    background: Rectangle {
        radius: width / 2
        color: Theme.onSurfaceVariant
        opacity: button.down ? 0.12 : button.hovered ? 0.08 : button.visualFocus ? 0.12 : 0
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            codePoint: AppIcons.FilterListOutlined
            size: 24
            color: Theme.onSurfaceVariant
        }
    }

    AppToolTip {
        visible: button.hovered && !menu.visible && button.Window.window !== null
        text: I18n.catalog.home.filterDevices
    }

    Popup {
        id: menu
        objectName: "deviceTypeMenu"
        // The list the open menu works on: a copy taken when it opens.
        property var working: []

        y: button.height
        x: button.mirrored ? 0 : button.width - width
        padding: 0
        topPadding: 8
        bottomPadding: 8
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        onAboutToShow: working = Array.from(button.hiddenTypes)

        background: Rectangle {
            radius: 4
            color: Theme.surfaceContainer
            border.width: 1
            border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)
        }

        contentItem: Column {
            Repeater {
                // android, ios, mac, windows: the others are never offered.
                model: [0, 1, 2, 3]

                T.AbstractButton {
                    id: entry
                    required property int modelData
                    readonly property bool hidden: menu.working.indexOf(modelData) >= 0

                    objectName: "deviceTypeEntry" + modelData
                    implicitWidth: Math.max(180, row.implicitWidth + 24)
                    implicitHeight: 48
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus

                    onClicked: {
                        const next = Array.from(menu.working)
                        const at = next.indexOf(modelData)
                        if (at >= 0) next.splice(at, 1)
                        else next.push(modelData)
                        menu.working = next
                        button.hiddenTypesPicked(next)
                    }

                    background: Rectangle {
                        color: Theme.onSurface
                        opacity: entry.down ? 0.1 : entry.hovered ? 0.06 : 0
                    }
                    contentItem: Item {
                        Row {
                            id: row
                            // At the start side: the anchor mirrors right to left, a plain x would not.
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 16
                            AppIcon {
                                objectName: "checkIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                codePoint: entry.hidden ? AppIcons.CheckBoxOutlineBlank : AppIcons.CheckBoxOutlined
                                size: 24
                                color: entry.hidden ? Theme.onSurfaceVariant : Theme.primary
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: DeviceTypes.name(entry.modelData)
                                font: Theme.bodyLarge
                                color: Theme.onSurface
                            }
                        }
                    }

                    FocusRing {}
                }
            }
        }
    }

    FocusRing { radius: width / 2 }
}
