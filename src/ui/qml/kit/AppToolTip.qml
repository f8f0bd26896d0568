import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Loomtide

// The window's tool tip: its text is plain, unlike the toolkit's, so it can carry any name.
// Its users show it only while their item is in a window: an item taken out of its window (a layout
// that gave way) can still count as hovered, and a tip whose delay ended then has no window to open in.
T.ToolTip {
    id: tip

    readonly property var theme: typeof Theme !== "undefined" ? Theme : null
    // Without the window's theme: the toolkit's theme of the item the tip belongs to (a popup does
    // not inherit it here).
    readonly property bool dark: parent ? parent.Material.theme === Material.Dark : false

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 8
    margins: 8
    padding: 8
    leftPadding: 10
    rightPadding: 10
    delay: 600
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    implicitWidth: Math.min(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                     implicitContentWidth + leftPadding + rightPadding), 300)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: AppText {
        text: tip.text
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: tip.theme ? tip.theme.onInverseSurface : tip.dark ? "#1b1b1f" : "#f2f0f4"
    }

    background: Rectangle {
        radius: 4
        color: tip.theme ? tip.theme.inverseSurface : tip.dark ? "#e4e2e6" : "#313033"
    }
}
