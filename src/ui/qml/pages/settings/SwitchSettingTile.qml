import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A setting that is on or off: the switch and a tap on the tile both ask for the opposite value;
// the tile never writes the setting itself.
SettingsTile {
    id: tile

    property bool value: false

    signal toggled(bool value)

    onClicked: tile.toggled(!tile.value)

    Switch {
        objectName: "tileSwitch"
        checked: tile.value
        Material.accent: Theme.primary
        focusPolicy: Qt.NoFocus
        // The switch shows the setting; a move asks for the change, which comes back through value.
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => tile.value)
            tile.toggled(wanted)
        }
    }
}
