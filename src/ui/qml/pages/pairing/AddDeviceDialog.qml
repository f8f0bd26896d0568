import QtQuick
import QtQuick.Controls.Material
import Loomtide

// Looks a device up by its address ("host" or "host:port"); a device that answers is paired after
// the usual confirmation. A failed look-up leaves its line until the dialog closes.
DialogFrame {
    id: dialog

    property AddDeviceLookup lookup: null
    readonly property alias field: field

    title: I18n.catalog.addressDialog.title

    function submit() {
        if (!dialog.lookup || dialog.lookup.busy || dialog.answer.given)
            return
        dialog.lookup.submit(field.text)
    }

    Connections {
        target: dialog.lookup
        function onFound() {
            dialog.pop(true)
        }
    }

    Column {
        width: parent.width

        AppText {
            objectName: "portNote"
            width: parent.width
            text: I18n.catalog.addressDialog.portNote(dialog.lookup ? dialog.lookup.defaultPort() : 0)
            wrapMode: Text.Wrap
            font: dialog.style.bodyMedium
            color: dialog.style.contentSurfaceVariant
        }

        Item { width: 1; height: 10 }

        TextField {
            id: field
            objectName: "addressField"
            width: parent.width
            focus: true
            enabled: !dialog.lookup || !dialog.lookup.busy
            placeholderText: TextKit.inLayoutDirection(I18n.catalog.addressDialog.hint, I18n.layoutDirection)
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            selectByMouse: true
            Material.accent: dialog.style.primary
            color: dialog.style.contentSurface
            // Enter submits (editingFinished would also fire on focus loss).
            onAccepted: dialog.submit()
            Component.onCompleted: forceActiveFocus()
        }

        Row {
            objectName: "failedLine"
            visible: dialog.lookup !== null && dialog.lookup.failed
            topPadding: 10
            spacing: 5
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                codePoint: AppIcons.WarningAmberRounded
                size: 24
                color: dialog.style.error
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.catalog.addressDialog.failedToConnect
                color: dialog.style.error
            }
        }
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
            objectName: "submitButton"
            enabled: !dialog.lookup || !dialog.lookup.busy
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.submit
            onClicked: dialog.submit()
        }
    ]
}
