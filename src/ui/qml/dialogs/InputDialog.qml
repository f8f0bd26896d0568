import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One line of text (a device name, a number): OK or Enter answers it without blanks at either end,
// Cancel answers nothing. With digitsOnly, nothing but 0 to 9 gets into the field, typed or pasted.
DialogFrame {
    id: dialog

    property string value
    property string hint
    property bool digitsOnly: false

    readonly property alias field: field

    function submit() {
        if (dialog.answer.given || !dialog.visible)
            return
        dialog.pop(DialogRules.submittedInput(field.text))
    }

    DigitsOnlyValidator {
        id: digits
    }

    TextField {
        id: field
        objectName: "inputField"
        width: parent.width
        focus: true
        placeholderText: TextKit.inLayoutDirection(dialog.hint, I18n.layoutDirection)
        validator: dialog.digitsOnly ? digits : null
        inputMethodHints: dialog.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
        selectByMouse: true
        Material.accent: dialog.style.primary
        color: dialog.style.contentSurface
        // Enter submits; focus stays in the field (editingFinished would also fire on focus loss).
        onAccepted: dialog.submit()
        Component.onCompleted: {
            text = dialog.value
            forceActiveFocus()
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
            objectName: "okButton"
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.ok
            onClicked: dialog.submit()
        }
    ]
}
