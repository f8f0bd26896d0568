import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One entry of the history's menus, 48 px high, drawn by HistoryMenuLabel.
MenuItem {
    id: item

    property int codePoint: 0
    property color labelColor: Theme.onSurface

    height: 48
    implicitHeight: 48
    contentItem: HistoryMenuLabel {
        label: item.text
        codePoint: item.codePoint
        color: item.labelColor
        opacity: item.enabled ? 1 : 0.38
    }
}
