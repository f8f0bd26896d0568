import QtQuick
import QtQuick.Templates as T
import Loomtide

// Makes an area that the mouse uses through a MouseArea reachable from the keyboard: Tab stops on
// it, it shows the focus ring, and Space or Enter click it like any button. Declare it before the
// mouse area it stands beside, filling the same space: the mouse still reaches that one first.
// Without a mouse area, it takes the clicks itself (a click does not take the focus).
T.AbstractButton {
    id: target

    property alias radius: ring.radius

    focusPolicy: Qt.TabFocus
    hoverEnabled: false

    FocusRing {
        id: ring
    }
}
