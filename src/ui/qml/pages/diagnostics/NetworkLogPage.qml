import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Loomtide

// Network log and information: the log of discovery and the peer protocol, and what this machine is;
// each can be copied, the log cleared and the stored data reset. Two tabs under the page's bar.
Item {
    id: diagnosticsPage

    property DiagnosticsPageModel model: null
    // The tab shown: 0 the log, 1 the information.
    property int currentTab: 0

    Component.onCompleted: if (model) model.refresh()

    PageBackground { anchors.fill: parent }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: appBar.height + tabBar.height
        z: 1

        GradientHeader { anchors.fill: parent }

        AboutAppBar {
            id: appBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            header: false
            title: I18n.catalog.diagnostics.title
        }

        Row {
            id: tabBar
            objectName: "diagnosticsTabs"
            anchors { left: parent.left; right: parent.right; top: appBar.bottom }
            height: 48

            Repeater {
                model: [AppIcons.History, AppIcons.InfoOutline]
                delegate: T_TabButton {}
            }
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.outlineVariant
            opacity: 0.6
        }
    }

    component T_TabButton: AbstractButton {
        id: tab
        required property int modelData
        required property int index
        objectName: index === 0 ? "logTab" : "infoTab"
        width: tabBar.width / 2
        height: tabBar.height
        hoverEnabled: true
        onClicked: diagnosticsPage.currentTab = index
        readonly property bool selected: diagnosticsPage.currentTab === index

        background: Rectangle {
            color: Theme.onSurface
            opacity: tab.down ? 0.1 : tab.hovered ? 0.05 : 0
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                codePoint: tab.modelData
                size: 24
                color: tab.selected ? Theme.primary : Theme.onSurfaceVariant
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 96)
            height: 3
            radius: 1.5
            color: Theme.primary
            visible: tab.selected
        }
    }

    // The log tab.
    ScrollablePageBody {
        id: logBody
        objectName: "logBody"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: diagnosticsPage.currentTab === 0
        maxWidth: 540
        padding: 16
        spacing: 4

        // One delegate per row: a new log line adds one, a dropped line takes its own away.
        Repeater {
            objectName: "logLines"
            // Rows are made once the page has its width, so no line is first laid out in no room.
            model: diagnosticsPage.model && logBody.width > 0 ? diagnosticsPage.model.logLines : null
            delegate: Item {
                id: logRow
                required property string prefix
                required property string line
                Layout.fillWidth: true
                // Made at the column's width, with the prefix laid out before the line that follows it
                // (declared last, it completes first): each line is then laid out once, not again for
                // every width it passes through.
                width: parent ? parent.width : 0
                implicitHeight: Math.max(prefixText.implicitHeight, lineText.implicitHeight)
                // Time first, then the line, left to right in every language: the lines are the
                // protocol's own English.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true

                AppText {
                    id: lineText
                    objectName: "logText"
                    anchors.left: prefixText.right
                    anchors.right: parent.right
                    text: logRow.line
                    font: Theme.bodyMedium
                    color: Theme.onSurface
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
                AppText {
                    id: prefixText
                    objectName: "logPrefix"
                    text: logRow.prefix
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: Theme.bodyMedium.pixelSize
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
            }
        }

        AppText {
            objectName: "logEmpty"
            visible: diagnosticsPage.model === null || diagnosticsPage.model.logEmpty
            Layout.fillWidth: true
            text: I18n.catalog.diagnostics.empty
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }

        Item { implicitHeight: 14; Layout.fillWidth: true }

        Flow {
            Layout.fillWidth: true
            spacing: 10
            AppButton {
                objectName: "copyLogButton"
                text: I18n.catalog.common.copy
                enabled: diagnosticsPage.model !== null && !diagnosticsPage.model.logEmpty
                onClicked: diagnosticsPage.model.copyLog()
            }
            AppButton {
                objectName: "clearLogButton"
                text: I18n.catalog.common.clear
                enabled: diagnosticsPage.model !== null && !diagnosticsPage.model.logEmpty
                onClicked: diagnosticsPage.model.clearLog()
            }
        }

        // The column is at least as tall as the view: what is left over stays below the buttons.
        Item { Layout.fillHeight: true; Layout.fillWidth: true }
    }

    // The information tab.
    ScrollablePageBody {
        id: infoBody
        objectName: "infoBody"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: diagnosticsPage.currentTab === 1
        maxWidth: 540
        padding: 16
        spacing: 0

        Repeater {
            objectName: "infoRows"
            model: diagnosticsPage.model ? diagnosticsPage.model.infoRows : []
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                Item { implicitHeight: 10 }
                AppText {
                    objectName: "infoLabel"
                    Layout.fillWidth: true
                    // The start side in every language, like the value below it ("IP" too, in Arabic).
                    horizontalAlignment: Text.AlignLeft
                    text: modelData.label
                    font.family: Theme.bodyMedium.family
                    font.pixelSize: Theme.bodyMedium.pixelSize
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
                AppText {
                    objectName: "infoValue"
                    Layout.fillWidth: true
                    text: modelData.value
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }

        Item { implicitHeight: 24; Layout.fillWidth: true }

        Flow {
            Layout.fillWidth: true
            spacing: 10
            AppButton {
                objectName: "copyInfoButton"
                text: I18n.catalog.common.copy
                onClicked: diagnosticsPage.model.copyInfo()
            }
            AppButton {
                objectName: "resetButton"
                text: I18n.catalog.common.reset
                onClicked: diagnosticsPage.model.resetAppData()
            }
        }

        Item { Layout.fillHeight: true; Layout.fillWidth: true }
    }
}
