import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One paired device: its own name for the user, the two permissions and whether the clipboard
// tab hides it. OK answers true (the editor holds the result), Cancel nothing.
DialogFrame {
    id: dialog

    property PairedDeviceEditor editor: null
    property int deviceType: 0

    // 16 px from every window edge.
    contentMaximumWidth: Math.min(372, Math.max(0, (Window.width > 0 ? Window.width - 32 : 420) - 2 * padding))
    maximumHeight: Window.height > 0 ? Window.height - 32 : 560

    titleExtras: [
        Row {
            spacing: 4
            width: dialog.bodyWidth
            AppText {
                objectName: "nameText"
                visible: dialog.editor && !dialog.editor.editing
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44
                text: dialog.editor ? dialog.editor.shownName : ""
                // At the start edge of the interface, whatever script the name is in.
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: dialog.style.headlineSmall
                color: dialog.style.contentSurface
            }
            TextField {
                id: nameField
                objectName: "nameField"
                visible: dialog.editor && dialog.editor.editing
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44
                selectByMouse: true
                Material.accent: dialog.style.primary
                color: dialog.style.contentSurface
                onTextEdited: dialog.editor.fieldText = text
                onAccepted: dialog.editor.finishEditing()
                // The field starts from the editor's text each time editing starts (an editable
                // field, set here rather than bound, as the plain-text check asks of every control).
                onVisibleChanged: {
                    if (!visible) return
                    text = dialog.editor ? dialog.editor.fieldText : ""
                    forceActiveFocus()
                }
            }
            DialogIconButton {
                objectName: dialog.editor && dialog.editor.editing ? "doneButton" : "editNameButton"
                anchors.verticalCenter: parent.verticalCenter
                iconCodePoint: dialog.editor && dialog.editor.editing ? AppIcons.CheckCircle : AppIcons.Edit
                toolTip: dialog.editor && dialog.editor.editing ? I18n.catalog.deviceActions.done
                                                                  : I18n.catalog.deviceActions.editName
                iconColor: dialog.style.contentSurfaceVariant
                onClicked: dialog.editor.editing ? dialog.editor.finishEditing() : dialog.editor.startEditing()
            }
        }
    ]

    AppText {
        width: parent.width
        text: I18n.catalog.deviceActions.permissions
        font: dialog.style.bodyMedium
        color: dialog.style.contentSurfaceVariant
    }

    PairedDeviceSwitchRow {
        objectName: "copySwitch"
        codePoint: AppIcons.ContentCopy
        label: I18n.catalog.deviceActions.copy
        checked: dialog.editor ? dialog.editor.allowCopy : false
        onToggled: (on) => dialog.editor.allowCopy = on
    }

    PairedDeviceSwitchRow {
        objectName: "pasteSwitch"
        codePoint: AppIcons.ContentPaste
        label: I18n.catalog.deviceActions.paste
        checked: dialog.editor ? dialog.editor.allowPaste : false
        onToggled: (on) => dialog.editor.allowPaste = on
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    Item {
        width: parent.width
        height: Math.max(hideLabel.implicitHeight, hideBox.implicitHeight)
        AppText {
            id: hideLabel
            anchors.left: parent.left
            anchors.right: hideBox.left
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.catalog.deviceActions.hideFromList
            wrapMode: Text.Wrap
            font: dialog.style.bodyLarge
            color: dialog.style.contentSurface
        }
        CheckBox {
            id: hideBox
            objectName: "hideCheckBox"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: dialog.editor ? dialog.editor.hideDevice : false
            Material.accent: dialog.style.primary
            onToggled: dialog.editor.hideDevice = checked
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
            onClicked: dialog.pop(true)
        }
    ]
}
