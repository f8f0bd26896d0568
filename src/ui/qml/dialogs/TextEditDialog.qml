import QtQuick
import QtQuick.Controls.Material
import Loomtide

// Edits the text for the clipboard. OK answers the text exactly as written (blanks and an empty
// text included), Cancel answers nothing. Insert URL puts an example address in the field with
// its domain name selected, ready to be typed over; Clear empties the field.
DialogFrame {
    id: dialog

    property string initialText

    readonly property alias field: field

    function insertUrl() {
        field.text = DialogRules.exampleUrl
        const range = DialogRules.urlSelection(field.text)
        field.select(range.start, range.end)
        field.forceActiveFocus()
    }

    function clear() {
        field.clear()
        field.cursorPosition = 0
        field.forceActiveFocus()
    }

    title: I18n.catalog.textEditDialog.title
    contentMaximumWidth: DialogRules.textFieldWidth

    titleExtras: [
        DialogIconButton {
            objectName: "insertUrlButton"
            iconCodePoint: AppIcons.Link
            iconColor: dialog.style.contentSurfaceVariant
            toolTip: I18n.catalog.textEditDialog.insertUrl
            onClicked: dialog.insertUrl()
        },
        DialogIconButton {
            objectName: "clearButton"
            iconCodePoint: AppIcons.PlaylistRemove
            iconColor: dialog.style.contentSurfaceVariant
            toolTip: I18n.catalog.textEditDialog.clear
            onClicked: dialog.clear()
        }
    ]

    Flickable {
        id: fieldView
        objectName: "textFieldView"
        // 400 px where the dialog has room; narrower only where the window leaves it less.
        width: Math.min(DialogRules.textFieldWidth, parent ? parent.width : DialogRules.textFieldWidth)
        height: DialogRules.textFieldHeight(dialog.Window.height > 0 ? dialog.Window.height : 540)
        contentWidth: width
        contentHeight: field.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        TextArea.flickable: TextArea {
            id: field
            objectName: "textField"
            focus: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            placeholderText: I18n.catalog.textEditDialog.hint
            leftPadding: 12
            topPadding: 12
            bottomPadding: 12
            rightPadding: 0
            color: dialog.style.contentSurface
            Material.accent: dialog.style.primary
            background: Rectangle {
                color: "transparent"
                radius: 4
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? dialog.style.primary : dialog.style.outline
            }
            Component.onCompleted: {
                text = dialog.initialText
                forceActiveFocus()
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
            objectName: "okButton"
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.ok
            onClicked: dialog.pop(field.text)
        }
    ]
}
