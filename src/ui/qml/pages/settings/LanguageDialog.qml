import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The interface language: "System" follows the device, then each language by its own name.
// Choosing one switches at once and closes the dialog; the title's button saves the language's
// translation file somewhere of the user's choosing.
DialogFrame {
    id: dialog

    property LanguageDialogModel model: null

    title: I18n.catalog.settings.language

    titleExtras: [
        DialogIconButton {
            objectName: "editTranslationButton"
            visible: dialog.model !== null && dialog.model.canEditTranslation
            iconCodePoint: AppIcons.FileExportOutline
            iconColor: dialog.style.contentSurfaceVariant
            toolTip: I18n.catalog.languageDialog.editTranslation
            onClicked: dialog.model.saveTranslationFile()
        }
    ]

    Connections {
        target: dialog.model
        function onCloseRequested() { dialog.pop(undefined) }
    }

    ButtonGroup { id: choices }

    Repeater {
        model: dialog.model ? dialog.model.labels : []

        delegate: Item {
            id: entry
            required property int index
            required property string modelData

            objectName: "languageEntry" + index
            width: parent ? parent.width : 0
            height: Math.max(radio.implicitHeight, label.implicitHeight)
            readonly property bool checked: radio.checked

            RadioButton {
                id: radio
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                ButtonGroup.group: choices
                checked: dialog.model !== null && dialog.model.selectedIndex === entry.index
                Material.accent: dialog.style.primary
                onClicked: dialog.model.select(entry.index)
            }
            // The names are the catalogues' own, shown as plain text.
            AppText {
                id: label
                anchors.left: radio.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData
                font: dialog.style.bodyLarge
                color: dialog.style.contentSurface
                elide: Text.ElideRight
                // Each name in the dialog's direction, whatever its own script.
                horizontalAlignment: Text.AlignLeft
            }
            TapHandler {
                onTapped: dialog.model.select(entry.index)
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
        }
    ]
}
