import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Loomtide

// The two clipboard settings, switched at once; Close only closes the sheet.
SheetFrame {
    id: sheet

    property ClipboardCardModel model: null

    title: I18n.catalog.clipboardOptions.title
    maximumWidth: 440
    leftPadding: 0
    rightPadding: 0
    topPadding: 16
    bottomPadding: Math.max(0, 16 - bottomViewPadding)

    component OptionSwitch: T.AbstractButton {
        id: option
        property string label
        property bool on: false
        signal toggled(bool value)

        width: parent.width
        leftPadding: 26
        rightPadding: 22
        topPadding: 4
        bottomPadding: 4
        hoverEnabled: true
        implicitHeight: Math.max(56, labelText.implicitHeight + topPadding + bottomPadding)
        Accessible.name: label
        onClicked: option.toggled(!option.on)

        background: Rectangle {
            color: Theme.onSurface
            opacity: option.down ? 0.1 : option.hovered ? 0.06 : 0
        }
        contentItem: Item {
            AppText {
                id: labelText
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: option.label
                font: Theme.bodyLarge
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Switch {
                id: toggle
                objectName: option.objectName + "Switch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: option.on
                Material.accent: Theme.primary
                onToggled: {
                    option.toggled(checked)
                    // The model decides: the switch shows the stored value again.
                    checked = Qt.binding(() => option.on)
                }
            }
        }
    }

    Item { width: 1; height: 10 }

    OptionSwitch {
        objectName: "clipboardPreserveFormatting"
        label: I18n.catalog.settings.preserveFormatting
        on: sheet.model !== null && sheet.model.preserveFormatting
        onToggled: (value) => { if (sheet.model) sheet.model.setPreserveFormatting(value) }
    }
    OptionSwitch {
        objectName: "clipboardSaveHistory"
        label: I18n.catalog.settings.saveToHistory
        on: sheet.model !== null && sheet.model.saveHistory
        onToggled: (value) => { if (sheet.model) sheet.model.setSaveHistory(value) }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }
    Item { width: 1; height: 5 }
    AppButton {
        objectName: "clipboardOptionsClose"
        anchors.horizontalCenter: parent.horizontalCenter
        text: I18n.catalog.common.close
        onClicked: sheet.pop(undefined)
    }
}
