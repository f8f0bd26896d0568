import QtQuick
import QtQuick.Controls.Material
import Loomtide

// Asks before something is deleted, cleared, unpaired or cancelled: OK answers true, Cancel false.
DialogFrame {
    id: dialog

    property string text

    AppText {
        objectName: "confirmText"
        visible: dialog.text !== ""
        width: parent.width
        text: dialog.text
        wrapMode: Text.Wrap
        font: dialog.style.bodyMedium
        color: dialog.style.contentSurfaceVariant
    }

    actions: [
        AppButton {
            objectName: "cancelButton"
            filled: false
            fillColor: dialog.style.primary
            text: I18n.catalog.common.cancel
            onClicked: dialog.pop(false)
        },
        AppButton {
            objectName: "okButton"
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.ok
            onClicked: dialog.pop(true)
        }
    ]
}
