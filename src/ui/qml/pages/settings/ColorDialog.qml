import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The accent colour: a palette of swatches with their shades, or a colour wheel; the code as hex
// with a copy button; "Dynamic color" follows the system. Every change shows at once; Cancel
// brings back the colour the dialog opened with.
DialogFrame {
    id: dialog

    property ColorDialogModel model: null
    // 0 palette, 1 wheel.
    property int pickerKind: 0

    readonly property color current: dialog.model ? dialog.model.color : "#315aae"
    readonly property int swatchSize: 40
    readonly property int columns: 6
    readonly property real gap: Math.floor((dialog.bodyWidth - columns * swatchSize) / (columns - 1))

    contentMaximumWidth: 258

    // The swatch that holds the current colour among its shades (or is it), if any.
    readonly property int chosenSwatch: {
        if (!dialog.model)
            return -1
        const palette = dialog.model.palette
        for (let i = 0; i < palette.length; ++i) {
            if (Qt.colorEqual(palette[i].color, dialog.current))
                return i
            const shades = palette[i].shades
            for (let j = 0; j < shades.length; ++j)
                if (Qt.colorEqual(shades[j], dialog.current))
                    return i
        }
        return -1
    }
    property int shownSwatch: -1
    onChosenSwatchChanged: if (chosenSwatch >= 0) shownSwatch = chosenSwatch
    Component.onCompleted: {
        shownSwatch = chosenSwatch
        pickerKind = chosenSwatch >= 0 || !dialog.model ? 0 : 1
        hexField.text = dialog.model ? dialog.model.hex : ""
    }

    Connections {
        target: dialog.model
        function onColorChanged() {
            if (!hexField.activeFocus)
                hexField.text = dialog.model.hex
        }
    }

    component Swatch: Rectangle {
        id: swatch
        property color swatchColor
        property bool selected: false
        signal chosen()
        width: dialog.swatchSize
        height: dialog.swatchSize
        radius: width / 2
        color: swatchColor
        border.width: 1
        border.color: dialog.style.outline
        AppIcon {
            anchors.centerIn: parent
            visible: swatch.selected
            codePoint: AppIcons.Check
            size: 22
            color: swatch.swatchColor.hslLightness > 0.6 ? "black" : "white"
        }
        KeyTarget {
            anchors.fill: parent
            radius: width / 2
            onClicked: swatch.chosen()
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: swatch.chosen()
        }
    }

    // The two kinds of picker.
    Row {
        id: kinds
        objectName: "pickerKinds"
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        spacing: 0
        Repeater {
            model: [I18n.catalog.colorPicker.palette, I18n.catalog.colorPicker.custom]
            delegate: Rectangle {
                id: kind
                required property int index
                required property string modelData
                objectName: "pickerKind" + index
                width: Math.floor(dialog.bodyWidth / 2)
                height: 36
                radius: 8
                color: dialog.pickerKind === index ? Theme.secondaryContainer : "transparent"
                border.width: 1
                border.color: dialog.pickerKind === index ? Theme.secondaryContainer : dialog.style.outline
                AppText {
                    anchors.fill: parent
                    anchors.margins: 4
                    text: kind.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font: dialog.style.bodyMedium
                    color: dialog.pickerKind === kind.index ? Theme.onSecondaryContainer : dialog.style.contentSurface
                }
                KeyTarget {
                    anchors.fill: parent
                    radius: 8
                    onClicked: dialog.pickerKind = kind.index
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.pickerKind = kind.index
                }
            }
        }
    }

    Item { width: 1; height: 4 }

    // Palette: the swatches, then the shades of the one chosen.
    Grid {
        objectName: "swatches"
        visible: dialog.pickerKind === 0
        columns: dialog.columns
        columnSpacing: dialog.gap
        rowSpacing: 8
        Repeater {
            model: dialog.model ? dialog.model.palette : []
            delegate: Swatch {
                required property int index
                required property var modelData
                objectName: "swatch_" + modelData.name
                swatchColor: modelData.color
                selected: dialog.chosenSwatch === index
                onChosen: {
                    dialog.shownSwatch = index
                    dialog.model.pick(modelData.color, true)
                }
            }
        }
    }

    Rectangle {
        visible: dialog.pickerKind === 0 && shadeGrid.count > 0
        width: parent ? parent.width : 0
        height: 1
        color: dialog.style.outline
        opacity: 0.4
    }

    Grid {
        id: shadesView
        objectName: "shades"
        visible: dialog.pickerKind === 0 && shadeGrid.count > 0
        columns: dialog.columns
        columnSpacing: dialog.gap
        rowSpacing: 8
        Repeater {
            id: shadeGrid
            model: dialog.model && dialog.shownSwatch >= 0 ? dialog.model.palette[dialog.shownSwatch].shades : []
            delegate: Swatch {
                required property int index
                required property color modelData
                objectName: "shade" + index
                swatchColor: modelData
                selected: Qt.colorEqual(modelData, dialog.current)
                onChosen: dialog.model.pick(modelData, true)
            }
        }
    }

    // Custom: the wheel.
    ColorWheel {
        objectName: "colorWheel"
        visible: dialog.pickerKind === 1
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        width: 216
        height: 216
        color: dialog.current
        onPicked: (picked, released) => dialog.model.pick(picked, released)
    }

    // The code, as RRGGBB, with its copy button.
    Row {
        width: parent ? parent.width : 0
        spacing: 8
        Rectangle {
            objectName: "currentSwatch"
            width: 32; height: 32; radius: 6
            anchors.verticalCenter: parent.verticalCenter
            color: dialog.current
            border.width: 1
            border.color: dialog.style.outline
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "#"
            font: dialog.style.bodyLarge
            color: dialog.style.contentSurfaceVariant
        }
        TextField {
            id: hexField
            objectName: "hexField"
            width: parent.width - 32 - 16 - 40 - 3 * 8
            anchors.verticalCenter: parent.verticalCenter
            font.family: "monospace"
            maximumLength: 7
            selectByMouse: true
            validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{0,6}/ }
            Material.accent: dialog.style.primary
            color: dialog.style.contentSurface
            onAccepted: {
                if (!dialog.model.pickHex(hexField.text))
                    hexField.text = dialog.model.hex
            }
            onActiveFocusChanged: if (!activeFocus && dialog.model) hexField.text = dialog.model.hex
        }
        DialogIconButton {
            objectName: "copyHexButton"
            anchors.verticalCenter: parent.verticalCenter
            iconCodePoint: AppIcons.ContentCopy
            iconColor: dialog.style.contentSurfaceVariant
            toolTip: I18n.catalog.common.copy
            onClicked: dialog.model.copyHex()
        }
    }

    // Follow the system's colour, or not.
    AppButton {
        objectName: "dynamicColorButton"
        filled: false
        fillColor: dialog.style.primary
        iconCodePoint: dialog.model && dialog.model.dynamic ? AppIcons.CheckBoxOutlined : AppIcons.CheckBoxOutlineBlank
        text: I18n.catalog.colorSource.dynamicColor
        onClicked: dialog.model.toggleDynamic()
    }

    actions: [
        AppButton {
            objectName: "cancelButton"
            filled: false
            fillColor: dialog.style.primary
            text: I18n.catalog.common.cancel
            onClicked: {
                const model = dialog.model
                dialog.pop(undefined)
                model.cancel()
            }
        },
        AppButton {
            objectName: "okButton"
            fillColor: dialog.style.primary
            foreground: dialog.style.contentPrimary
            text: I18n.catalog.common.ok
            onClicked: {
                dialog.model.accept()
                dialog.pop(true)
            }
        }
    ]
}
