import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Loomtide

// The window's button, label as written (no capitals). Filled by default: the solid style, whose
// overlay is the foreground colour at 0.1 pressed, 0.08 hovered and 0.1 focused. With filled false
// it is a text button. The label is plain text.
T.Button {
    id: button

    readonly property var theme: typeof Theme !== "undefined" ? Theme : null

    property bool filled: true
    property color fillColor: theme ? theme.primary : Material.accentColor
    property color disabledFillColor: Qt.rgba(foregroundDefault.r, foregroundDefault.g, foregroundDefault.b, 0.12)
    property color foreground: filled ? (theme ? theme.onPrimary : "#ffffff") : fillColor
    property int iconCodePoint: 0
    property real radius: height / 2

    readonly property color foregroundDefault: theme ? theme.onSurface : Material.foreground
    readonly property real overlayOpacity: down ? 0.1 : hovered ? 0.08 : visualFocus ? 0.1 : 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // The theme's padding on every side, filled or not.
    padding: theme ? theme.buttonPadding : 16
    spacing: 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    font.pixelSize: 14
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase

    readonly property color contentColor: enabled ? foreground
                                                  : Qt.rgba(foregroundDefault.r, foregroundDefault.g, foregroundDefault.b, 0.38)

    contentItem: Row {
        spacing: button.spacing
        AppIcon {
            visible: button.iconCodePoint !== 0
            codePoint: button.iconCodePoint
            size: 18
            color: button.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: button.text
            font: button.font
            color: button.contentColor
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: button.radius
        color: !button.filled ? "transparent" : button.enabled ? button.fillColor : button.disabledFillColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foreground
            opacity: button.overlayOpacity
        }
    }

    FocusRing { radius: button.radius }
}
