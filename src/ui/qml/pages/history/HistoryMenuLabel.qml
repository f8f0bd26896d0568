import QtQuick
import Loomtide

// A menu entry of the history: its icon centred in a 24 px box and its label, 12 px apart, both in
// the given colour (the theme's when none is given).
Row {
    id: menuLabel

    property string label
    property int codePoint: 0
    property color color: Theme.onSurface

    spacing: 12

    Item {
        visible: menuLabel.codePoint !== 0
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        AppIcon {
            anchors.centerIn: parent
            codePoint: menuLabel.codePoint
            size: 24
            color: menuLabel.color
        }
    }
    AppText {
        text: menuLabel.label
        font: Theme.bodyLarge
        color: menuLabel.color
        anchors.verticalCenter: parent.verticalCenter
    }
}
