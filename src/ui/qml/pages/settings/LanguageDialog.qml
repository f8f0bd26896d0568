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
            iconCodePoint: 0xF102E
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

        delegate: RadioButton {
            id: entry
            required property int index
            required property string modelData

            objectName: "languageEntry" + index
            width: parent ? parent.width : 0
            ButtonGroup.group: choices
            checked: dialog.model !== null && dialog.model.selectedIndex === index
            Material.accent: dialog.style.primary
            font: dialog.style.bodyLarge
            // The names are the catalogues' own; shown as plain text.
            contentItem: AppText {
                leftPadding: entry.indicator && !entry.mirrored ? entry.indicator.width + entry.spacing : 0
                rightPadding: entry.indicator && entry.mirrored ? entry.indicator.width + entry.spacing : 0
                text: entry.modelData
                font: entry.font
                color: dialog.style.contentSurface
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
            }
            onClicked: dialog.model.select(index)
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
