import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Loomtide

// Port & Discovery: the port, the multicast group (optionally ":port"), mDNS and the network scan
// with its range. OK or Enter in a field stores everything and closes with the port.
DialogFrame {
    id: dialog

    property NetworkSettingsDialogModel model: null

    readonly property var texts: I18n.catalog.discoverySettings

    title: dialog.texts.title

    titleExtras: [
        Item { width: 8; height: 1 },
        AppText {
            id: firewallLink
            objectName: "firewallLink"
            width: Math.min(implicitWidth, dialog.bodyWidth * 0.5)
            text: dialog.texts.updateFirewall
            color: dialog.style.primary
            font.underline: true
            font.pixelSize: 14
            // Long languages take two lines rather than lose the end of the label.
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight

            KeyTarget {
                objectName: "firewallLinkKey"
                anchors.fill: parent
                radius: 4
                onClicked: dialog.model.updateFirewallRules()
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.model.updateFirewallRules()
            }
        }
    ]

    function save() {
        if (dialog.answer.given || !dialog.model)
            return
        dialog.model.save()
    }

    Connections {
        target: dialog.model
        function onCloseRequested(port) { dialog.pop(port) }
    }

    component Field: RowLayout {
        id: row
        property alias field: input
        property string hint
        property alias explanation: info.text
        property bool digitsOnly: false
        signal edited(string text)

        width: parent ? parent.width : 0
        spacing: 8

        DigitsOnlyValidator { id: digits }

        TextField {
            id: input
            Layout.fillWidth: true
            // "IP[:port] ..." and "#port ..." start in Latin letters: in the interface's direction.
            placeholderText: TextKit.inLayoutDirection(row.hint, I18n.layoutDirection)
            selectByMouse: true
            validator: row.digitsOnly ? digits : null
            inputMethodHints: row.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
            Material.accent: dialog.style.primary
            color: dialog.style.contentSurface
            onTextEdited: row.edited(input.text)
            onAccepted: dialog.save()
        }
        InfoTooltip {
            id: info
            Layout.alignment: Qt.AlignVCenter
        }
    }

    component CheckTile: CheckBox {
        property string subtitle
        width: parent ? parent.width : 0
        Material.accent: dialog.style.primary
        leftPadding: 0
        font: dialog.style.bodyLarge
    }

    // The fields and tiles follow each other directly; only the gaps below set them apart.
    Column {
        objectName: "discoveryContent"
        width: parent ? parent.width : 0
        spacing: 0

        Field {
            id: portField
            objectName: "portField"
            hint: dialog.texts.portHint
            explanation: I18n.catalog.discoverySettings.portExplanation
            digitsOnly: true
            onEdited: (text) => dialog.model.portText = text
        }

        Item { width: 1; height: 16 }

        CheckTile {
            objectName: "multicastCheck"
            text: I18n.catalog.discoverySettings.multicast
            checked: dialog.model ? dialog.model.multicastScan : false
            onToggled: dialog.model.multicastScan = checked
        }

        Field {
            id: groupField
            objectName: "groupField"
            hint: dialog.texts.multicastHint
            explanation: I18n.catalog.discoverySettings.multicastExplanation
            field.enabled: dialog.model ? dialog.model.multicastScan : false
            onEdited: (text) => dialog.model.groupText = text
        }

        Item { width: 1; height: 16 }

        CheckTile {
            objectName: "mdnsCheck"
            text: I18n.catalog.discoverySettings.mdns
            checked: dialog.model ? dialog.model.mdnsScan : false
            onToggled: dialog.model.mdnsScan = checked
        }
        AppText {
            objectName: "mdnsSubtitle"
            width: parent.width
            // Under the tile's label, on the start side in either direction.
            leftPadding: LayoutMirroring.enabled ? 0 : 40
            rightPadding: LayoutMirroring.enabled ? 40 : 0
            text: dialog.texts.mdnsSubtitle
            font: dialog.style.bodyMedium
            color: dialog.style.contentSurfaceVariant
            wrapMode: Text.Wrap
        }

        Item { width: 1; height: 4 }

        CheckTile {
            objectName: "scanCheck"
            text: I18n.catalog.discoverySettings.networkScan
            checked: dialog.model ? dialog.model.fullNetScan : false
            onToggled: dialog.model.fullNetScan = checked
        }

        Field {
            id: rangeField
            objectName: "rangeField"
            hint: dialog.texts.ipRangeHint
            explanation: I18n.catalog.discoverySettings.ipRangeExplanation
            field.enabled: dialog.model ? dialog.model.fullNetScan : false
            onEdited: (text) => dialog.model.rangeText = text
        }

        Item { width: 1; height: 4 }
    }

    Component.onCompleted: {
        if (!dialog.model)
            return
        portField.field.text = dialog.model.portText
        groupField.field.text = dialog.model.groupText
        rangeField.field.text = dialog.model.rangeText
        portField.field.forceActiveFocus()
    }

    actions: [
        AppButton {
            objectName: "cancelButton"
            filled: false
            fillColor: dialog.style.primary
            text: I18n.catalog.common.cancel
            onClicked: dialog.pop(undefined)
        },
        AppButton {
            objectName: "okButton"
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.ok
            onClicked: dialog.save()
        }
    ]
}
