import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A page dimmed by a barrier with one dialog centred on it, or one sheet at its foot, as the
// window's routes show them, with the texts the window gives them.
ApplicationWindow {
    id: window
    visible: true
    width: 1000
    height: 800
    title: "Dialog gallery"
    Material.theme: galleryDark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    LayoutMirroring.enabled: galleryRtl
    LayoutMirroring.childrenInherit: true

    readonly property bool isSheet: galleryShow.indexOf("sheet") >= 0 || galleryShow === "camera"

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Repeater {
            model: 8
            AppText { width: parent.width; wrapMode: Text.Wrap; text: I18n.catalog.about.description; font.pixelSize: 18 }
        }
        InfoTooltip {
            visible: galleryShow === "info"
            text: I18n.catalog.discoverySettings.ipRangeExplanation
            Component.onCompleted: if (galleryShow === "info") toolTip.visible = true
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: galleryShow !== "info"
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    Loader {
        id: loader
        active: galleryShow !== "info"
        anchors.centerIn: window.isSheet ? undefined : parent
        anchors.horizontalCenter: window.isSheet ? parent.horizontalCenter : undefined
        anchors.bottom: window.isSheet ? parent.bottom : undefined
        width: window.isSheet ? Math.min(parent.width, 640) : (item ? item.implicitWidth : 0)
        height: item ? item.implicitHeight : 0
        sourceComponent: {
            switch (galleryShow) {
            case "confirm": return confirm
            case "confirm-plain": return confirmPlain
            case "confirm-tall": return confirmTall
            case "input": return input
            case "input-digits": return inputDigits
            case "textedit": return textEdit
            case "message-sheet": return messageSheet
            case "destructive-sheet": return destructiveSheet
            case "camera": return cameraSheet
            }
            return confirm
        }
    }

    Component {
        id: confirm
        ConfirmDialog {
            title: I18n.catalog.confirmations.deleteName("Kitchen PC")
            text: I18n.catalog.confirmations.cannotBeUndone
        }
    }
    Component { id: confirmPlain; ConfirmDialog { title: I18n.catalog.confirmations.clearHistory } }
    Component {
        id: confirmTall
        ConfirmDialog {
            title: I18n.catalog.confirmations.resetSettings
            text: (I18n.catalog.confirmations.resetSettingsWarning + "\n\n").repeat(6)
        }
    }
    Component { id: input; InputDialog { title: I18n.catalog.settings.deviceName; value: "  Laptop  " } }
    Component { id: inputDigits; InputDialog { title: I18n.catalog.settings.savedItems; value: "50"; digitsOnly: true } }
    Component { id: textEdit; TextEditDialog { initialText: "   indented first line\nsecond line" } }
    Component {
        id: messageSheet
        MessageSheet {
            title: I18n.catalog.pairingDialog.pairWith("Laptop")
            text: I18n.catalog.pairingDialog.explanation
            buttonLabel: I18n.catalog.pairingDialog.title
        }
    }
    Component {
        id: destructiveSheet
        MessageSheet {
            title: I18n.catalog.serverError.title
            text: I18n.catalog.serverError.explanation
            buttonLabel: I18n.catalog.serverError.restart
            destructive: true
        }
    }
    Component {
        id: cameraSheet
        MessageSheet {
            title: I18n.catalog.cameraAccess.title
            text: I18n.catalog.cameraAccess.explanation
            buttonLabel: I18n.catalog.cameraAccess.openSettings
            destructive: true
        }
    }
}
