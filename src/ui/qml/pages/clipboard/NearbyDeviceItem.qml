import QtQuick
import Loomtide

// One nearby device of the clipboard tab as a card, padded like every card of the list: the delegate
// of the tab's device lists.
Item {
    id: item

    // The tab's view model (set by the list that shows the item).
    property ClipboardTabViewModel tabModel: null
    // The roles of the device's row, from the list's delegate context (kept current on every change).
    readonly property string ip: model.ip
    readonly property string name: model.name
    readonly property int icon: model.icon
    readonly property bool paired: model.paired
    readonly property real receiveProgress: model.receiveProgress
    readonly property real sendProgress: model.sendProgress

    implicitHeight: card.implicitHeight + 10

    DeviceCard {
        id: card
        objectName: "deviceCard"
        x: 16
        width: parent.width - 32
        height: implicitHeight
        iconCodePoint: item.icon
        // The marquee keeps its own direction: the interface's comes with the text.
        name: TextKit.inLayoutDirection(item.paired ? item.name : item.name + " *", I18n.layoutDirection)
        address: item.ip
        shortenIp: item.tabModel.shortenIp
        paired: item.paired
        receiveProgress: item.receiveProgress
        sendProgress: item.sendProgress
        // The surface tint of elevation 3 over the paired or unpaired colour.
        background: Qt.tint(item.paired ? Theme.secondaryContainer : Theme.surfaceContainer,
                            Qt.rgba(Theme.surfaceTint.r, Theme.surfaceTint.g, Theme.surfaceTint.b, 0.08))
        foreground: Theme.onSurface
        onCopyPressed: item.tabModel.requestClipboard(item.ip)
        onPastePressed: item.tabModel.sendClipboard(item.ip)
        onAddressTapped: item.tabModel.toggleShortenIp()
    }
}
