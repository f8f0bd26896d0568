import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The nearby devices that are not paired yet: a tap pairs with one (choosing it is the
// confirmation); the last row looks a device up by its address.
DialogFrame {
    id: dialog

    property PairDevicePickerModel model: null

    title: I18n.catalog.devicePicker.addDevice
    // 40 px from the window's sides; 80 px from top and bottom in a window taller than 500 px.
    contentMaximumWidth: Math.min(372, Math.max(0, (Window.width > 0 ? Window.width - 80 : 420) - 2 * padding))
    maximumHeight: Window.height > 500 ? Window.height - 160 : Math.max(0, Window.height - 48)

    titleExtras: [
        PickerRescanButton {
            objectName: "rescanButton"
            scanning: dialog.model ? dialog.model.scanning : false
            onClicked: dialog.model.rescan()
        }
    ]

    AppText {
        objectName: "noCandidates"
        visible: !dialog.model || dialog.model.candidates.count === 0
        width: parent.width
        topPadding: 14
        bottomPadding: 14
        horizontalAlignment: Text.AlignHCenter
        text: I18n.catalog.devicePicker.empty
        wrapMode: Text.Wrap
        color: dialog.style.contentSurface
    }

    // Rows come and go one by one as devices do; the others stay as they are.
    Repeater {
        model: dialog.model ? dialog.model.candidates : null
        PickerDeviceRow {
            required property int index
            required property int deviceType
            required property string name
            objectName: "candidate" + index
            codePoint: DeviceTypes.icon(deviceType)
            label: name
            onClicked: {
                dialog.model.choose(index)
                dialog.pop("pair")
            }
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    PickerDeviceRow {
        objectName: "lookUpRow"
        codePoint: AppIcons.Search
        label: I18n.catalog.devicePicker.lookUpIp
        onClicked: dialog.pop("lookUp")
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

    // The scan starts once the dialog has drawn its first frame.
    Connections {
        target: dialog.Window.window
        enabled: dialog.model !== null
        function onFrameSwapped() {
            dialog.model.firstFrameShown()
        }
    }
}
