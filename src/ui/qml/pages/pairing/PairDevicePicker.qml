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

    // The content as one list: the candidates, then the divider and the look-up row. It is as tall
    // as its content up to what the card allows and then scrolls itself, so only the rows in and
    // near its view are made. Rows come and go one by one as devices do.
    ListView {
        id: candidateList
        objectName: "candidateList"
        readonly property bool empty: count === 0
        width: parent.width
        height: Math.min(contentHeight, Math.max(0, dialog.maximumHeight - dialog.chromeHeight))
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        // The gap the card's content column keeps between its children.
        spacing: 8
        model: dialog.model ? dialog.model.candidates : null
        ScrollBar.vertical: ScrollBar { policy: candidateList.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        header: Item {
            width: candidateList.width
            height: candidateList.empty ? noCandidates.height + 8 : 0

            AppText {
                id: noCandidates
                objectName: "noCandidates"
                visible: candidateList.empty
                width: parent.width
                topPadding: 14
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                text: I18n.catalog.devicePicker.empty
                wrapMode: Text.Wrap
                color: dialog.style.contentSurface
            }
        }

        delegate: PickerDeviceRow {
            required property int index
            required property int deviceType
            required property string name
            objectName: "candidate" + index
            width: candidateList.width
            codePoint: DeviceTypes.icon(deviceType)
            label: name
            onClicked: {
                dialog.model.choose(index)
                dialog.pop("pair")
            }
        }

        footer: Column {
            width: candidateList.width
            topPadding: candidateList.empty ? 0 : 8
            spacing: 8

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

    // The scan starts once the dialog has drawn its first frame.
    Connections {
        target: dialog.Window.window
        enabled: dialog.model !== null
        function onFrameSwapped() {
            dialog.model.firstFrameShown()
        }
    }
}
