import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A page dimmed by a barrier with one dialog centred on it, or one sheet at its foot, as the
// window's routes show them.
ApplicationWindow {
    id: window
    visible: true
    width: 1000
    height: 800
    title: "Dialog gallery"
    Material.theme: galleryDark ? Material.Dark : Material.Light
    LayoutMirroring.enabled: galleryRtl
    LayoutMirroring.childrenInherit: true

    readonly property bool isSheet: galleryShow.indexOf("sheet") >= 0 || galleryShow === "camera"

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Repeater {
            model: 8
            AppText { text: "A line of the page below the dialog " + (index + 1); font.pixelSize: 18 }
        }
        InfoTooltip {
            visible: galleryShow === "info"
            text: "Devices on other subnets are found by probing every address of this subnet."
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
            title: "Unpair <b>Kitchen PC</b>?"
            text: "It will need your approval again before it can share its clipboard with you."
        }
    }
    Component { id: confirmPlain; ConfirmDialog { title: "Clear the history?" } }
    Component {
        id: confirmTall
        ConfirmDialog { title: "A long explanation"; text: "Every entry on every device goes. ".repeat(120) }
    }
    Component { id: input; InputDialog { title: "Device name"; value: "  Laptop  "; hint: "Name" } }
    Component { id: inputDigits; InputDialog { title: "History depth"; value: "50"; digitsOnly: true } }
    Component { id: textEdit; TextEditDialog { initialText: "   indented first line\nsecond line" } }
    Component {
        id: messageSheet
        MessageSheet { title: "Pair with Laptop?"; text: "Laptop wants to share its clipboard with you."; buttonLabel: "Accept" }
    }
    Component {
        id: destructiveSheet
        MessageSheet {
            title: "Server Error"
            text: "The server could not start: port 53317 is in use."
            buttonLabel: "Retry"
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
