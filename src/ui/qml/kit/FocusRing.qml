import QtQuick
import QtQuick.Controls.Material

// The mark of the control that has the keyboard focus: a ring just inside its edge (inside, so a
// clipping card or list never cuts it). A child of the control, filling it; give it the control's
// corner radius. Controls show it while they have focus from the keyboard, other items while they
// have focus at all.
Rectangle {
    id: ring

    readonly property var theme: typeof Theme !== "undefined" ? Theme : null
    property Item control: parent
    readonly property bool shown: control !== null
                                  && (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus)

    objectName: "focusRing"
    anchors.fill: control
    z: 100
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: theme ? theme.primary : Material.accentColor

    // A line of the surface colour inside the ring, so it still shows on a control filled with
    // the ring's own colour (a filled button).
    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.radius - ring.border.width)
        color: "transparent"
        border.width: 1
        border.color: ring.theme ? ring.theme.surface : Material.background
    }
}
