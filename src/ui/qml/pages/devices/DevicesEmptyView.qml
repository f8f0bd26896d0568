import QtQuick
import QtQuick.Controls.Material
import Loomtide

// No paired device yet: this device's card, and below it the hint.
Flickable {
    id: view

    property real padLeft: 0
    property real padRight: 0
    property real padTop: 0
    // This device's card.
    property Component card

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        x: view.padLeft
        y: view.padTop
        width: view.width - view.padLeft - view.padRight

        Loader {
            id: cardSlot
            width: parent.width
            sourceComponent: view.card
        }
        AppText {
            objectName: "emptyHint"
            width: parent.width
            height: Math.max(implicitHeight, view.height - view.padTop - cardSlot.height)
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: I18n.catalog.devices.empty
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.5)
        }
    }
}
