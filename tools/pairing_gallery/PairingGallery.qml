import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One pairing screen: a dialog centred over a dimmed page, the request page or the devices tab.
ApplicationWindow {
    id: window
    visible: true
    width: 1000
    height: 800
    title: "Pairing gallery"
    color: Theme.surface
    Material.theme: galleryDark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    LayoutMirroring.enabled: galleryRtl
    LayoutMirroring.childrenInherit: true

    readonly property bool isDialog: ["picker", "picker-empty", "lookup", "lookup-failed", "paired"].indexOf(galleryShow) >= 0

    Loader {
        anchors.fill: parent
        active: galleryShow.startsWith("request")
        sourceComponent: PairingRequestPage { model: requestModel }
    }

    SnackBarHost {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 1
    }

    Loader {
        anchors.fill: parent
        active: galleryShow === "devices" || galleryShow === "devices-empty"
        sourceComponent: DevicesTab { model: devicesModel }
    }

    Rectangle {
        anchors.fill: parent
        visible: window.isDialog
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    Loader {
        id: dialogLoader
        active: window.isDialog
        anchors.centerIn: parent
        width: item ? item.implicitWidth : 0
        height: item ? item.implicitHeight : 0
        sourceComponent: {
            switch (galleryShow) {
            case "lookup":
            case "lookup-failed": return lookup
            case "paired": return paired
            default: return picker
            }
        }
    }

    Component { id: picker; PairDevicePicker { model: pickerModel } }
    Component { id: lookup; AddDeviceDialog { lookup: lookupModel } }
    Component { id: paired; PairedDeviceDialog { editor: editorModel; deviceType: pairedType } }
}
